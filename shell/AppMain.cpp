// The console program's entry: application object, batch mode, prompt.
#include "shell/AppMain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "binfile/BinaryFile.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"
#include "foundation/ProcessHeap.h"
#include "foundation/String.h"
#include "shell/ConsoleApp.h"
#include "shell/DecompileCommands.h"
#include "shell/Project.h"
#include "shell/QuarnApp.h"
#include "shell/ServerApp.h"
#include "shell/TreeView.h"
#include "shell/Workspace.h"

bool ReadCommandLine(FILE *in, String &line)
{
    std::string text;
    int c = EOF;
    bool any = false;
    while ((c = std::fgetc(in)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        text += static_cast<char>(c);
    }
    if (!any) {
        line.Clear();
        return false;
    }
    // One line ending: "\r\n" or "\n" (taken above), or a lone final "\r".
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    line.Assign(text.c_str());
    return true;
}

int RunPromptLoop(FILE *in, FILE *out)
{
    String line;
    for (;;) {
        std::fputs("ZAV> ", out);
        std::fflush(out);
        if (!ReadCommandLine(in, line))
            return 0;
        if (line == "quit")
            return 0;
        String caller("");
        gApp->Execute(line, &caller);
        std::fputs(caller.Text(), out);
        std::fputc('\n', out);
        std::fflush(out);
    }
}

namespace {

// The project view of a batch run. "open" writes its failure text into
// its view, and the console's own views keep no text: this one, registered
// under the title "Project" for the batch "open", keeps it so that a
// failure can be told on standard error.
class BatchProjectView : public TreeView {
public:
    BatchProjectView() : TreeView("Project") {}
    BatchProjectView &Assign(const char *text) override
    {
        text_ = text ? text : "";
        return *this;
    }
    BatchProjectView &Append(const char *text) override
    {
        text_ += text ? text : "";
        return *this;
    }
    const std::string &Text() const { return text_; }

private:
    std::string text_;
};

// Writes why a batch line failed to standard error: the text its command
// wrote (or, when it wrote none, the line itself), ended by a newline.
void ReportBatchFailure(const std::string &line, const std::string &text)
{
    std::string message = text.empty() ? line + ": failed" : text;
    if (message.back() != '\n')
        message += '\n';
    std::fputs(message.c_str(), stderr);
    std::fflush(stderr);
}

// Runs "open <path>" through the application object and prints what it
// wrote to its caller's stream and a newline; on failure the reason goes
// to standard error.
bool RunBatchOpen(const char *path)
{
    const std::string text = std::string("open ") + path;
    BatchProjectView *projectView = new BatchProjectView;
    gWorkspace.RegisterView(projectView);
    String caller("");
    const bool ok = gApp->Execute(String(text.c_str()), &caller);
    std::fputs(caller.Text(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (!ok)
        ReportBatchFailure(text, projectView->Text() + caller.Text());
    delete projectView; // leaves the registry and hands its tree back
    return ok;
}

// The number of procedures the analysis found in the project's main file
// that "decompile" writes (those with an entry address; a procedure at 0
// is passed over).
int WrittenProcCount()
{
    Project *project = gWorkspace.project;
    BinaryFile *file = project ? project->MainFile() : nullptr;
    if (!file)
        return 0;
    int count = 0;
    for (Proc *proc : ProcList::ForFile(file->symbols)->items)
        if (proc && !proc->Entry().IsZero())
            ++count;
    return count;
}

// The procedures of the main file in code its processor does not decode,
// counted by instruction set ("Thumb"), in the order the sets first occur.
std::vector<std::pair<std::string, int>> UndecodedProcCounts()
{
    std::vector<std::pair<std::string, int>> counts;
    Project *project = gWorkspace.project;
    BinaryFile *file = project ? project->MainFile() : nullptr;
    if (!file)
        return counts;
    for (Proc *proc : ProcList::ForFile(file->symbols)->items) {
        const char *insnSet = proc && !proc->Entry().IsZero() ? UndecodedInsnSetOf(*proc, *file) : nullptr;
        if (!insnSet)
            continue;
        auto known = std::find_if(counts.begin(), counts.end(),
                                  [insnSet](const std::pair<std::string, int> &c) { return c.first == insnSet; });
        if (known != counts.end())
            ++known->second;
        else
            counts.emplace_back(insnSet, 1);
    }
    return counts;
}

// Runs "decompile <path>" through the application object; nothing is
// printed unless it fails, when the reason goes to standard error. An
// output without a single procedure (the analysis found no code in the
// input) is written all the same, and standard error says why it is empty;
// procedures in code that is not decoded (Thumb) are named in the output,
// and standard error says how many there are.
bool RunBatchDecompile(const char *input, const char *path)
{
    const std::string text = std::string("decompile ") + path;
    String caller("");
    const bool ok = gApp->Execute(String(text.c_str()), &caller);
    if (!ok) {
        ReportBatchFailure(text, caller.Text());
        return false;
    }
    if (WrittenProcCount() == 0)
        std::fprintf(stderr, "%s: no procedure found\n", input);
    for (const auto &count : UndecodedProcCounts())
        std::fprintf(stderr, "%s: %d procedures in %s code were not decompiled\n", input, count.second,
                     count.first.c_str());
    std::fflush(stderr);
    return true;
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
#define ZAV_EXIT_WITH_TEARDOWN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZAV_EXIT_WITH_TEARDOWN 1
#endif
#endif

void EndProcess(int status)
{
#ifdef ZAV_EXIT_WITH_TEARDOWN
    std::exit(status);
#else
    // What the engine holds is memory only; the files it writes (the
    // decompiled program, the trace log) are standard I/O streams, which
    // the flush completes.
    std::fflush(nullptr);
    std::_Exit(status);
#endif
}

int AppMain(int count, char **vector)
{
    TuneProcessHeap();
    gApp = nullptr;
    int index = 1;
    for (; index < count && vector[index] && vector[index][0] == '-'; ++index) {
        switch (vector[index][1]) {
        case 'q': {
            QuarnApp *quiet = new QuarnApp;
            quiet->engineViews = true;
            gApp = quiet;
            break;
        }
        case 's': {
            // The server application object; zavcmd never runs its server,
            // so its views and status texts go nowhere. It removes the
            // "-e" and "-h" pairs from the list in place: go on with the
            // shortened list, at the first argument kept after this one.
            int next = index + 1;
            int kept = RemoveServerOptionPairs(count, vector, &next);
            ServerApp *server = new ServerApp(kept, vector);
            gApp = server;
            count = kept;
            index = next - 1;
            break;
        }
        default:
            break;
        }
    }
    if (!gApp)
        gApp = new ConsoleApp(count, vector);
    gWorkspace.Init(count, vector);

    if (index < count && vector[index]) {
        // Batch mode. The argument is taken whole, whatever its length. A
        // failure is told on standard error.
        bool opened = RunBatchOpen(vector[index]);
        if (index + 1 < count && vector[index + 1]) {
            // Open and decompile: a failure of either is the exit status.
            if (!opened)
                return 1;
            return RunBatchDecompile(vector[index], vector[index + 1]) ? 0 : 1;
        }
    }
    return RunPromptLoop(stdin, stdout);
}
