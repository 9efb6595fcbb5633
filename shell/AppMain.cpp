// The console program's entry: application object, batch mode, prompt.
#include "shell/AppMain.h"

#include <string>

#include "foundation/String.h"
#include "shell/ConsoleApp.h"
#include "shell/QuarnApp.h"
#include "shell/ServerApp.h"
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

// Runs "<verb> <argument>" through the application object and prints what
// it wrote to its caller's stream and a newline.
bool RunBatchLine(const char *verb, const char *argument)
{
    std::string text = std::string(verb) + " " + argument;
    String line(text.c_str());
    String caller("");
    bool ok = gApp->Execute(line, &caller);
    std::fputs(caller.Text(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return ok;
}

} // namespace

int AppMain(int count, char **vector)
{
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
        // Batch mode. The argument is taken whole, whatever its length.
        bool opened = RunBatchLine("open", vector[index]);
        if (index + 1 < count && vector[index + 1]) {
            // Open and decompile: a failure of either is the exit status.
            if (!opened)
                return 1;
            return RunBatchLine("decompile", vector[index + 1]) ? 0 : 1;
        }
    }
    return RunPromptLoop(stdin, stdout);
}
