// zavdriver: the test driver. Runs command lines from standard input
// against the engine through the recording host (tests/support) and
// prints, after each line, what the line's caller's stream and every view
// received. Built with the tests only; golden tests compare its output.
//
// Input: one command line per input line, taken whole whatever its length
// (a final "\r\n", "\n" or "\r" is removed). Lines run through
// Workspace::ExecuteLine, as a graphical host runs them. Lines beginning
// with "%" are driver directives, not command lines:
//   %execute-hook   run the following lines through the application
//                   object's Execute hook (as zavcmd and the line server
//                   do: sets the workspace's markerHeaders flag)
//   %echo           register the test command "echo" (view name
//                   "text:Echo"), which writes "length: N\n", its argument
//                   text and "\n" into its view and succeeds
//   %debug-options PATH   read the debug options from PATH instead of
//                   "/temp/zav.txt"
//   %build-date TEXT      show TEXT as the build date of the welcome page
//   %show-file PATH print the file's text (prefixed like view text), or
//                   "no file"
//   %visible-lines N      give every hypertext view N visible lines (the
//                   page length of "hd" and "dis"; 0 at first)
//   %mask-elapsed   print the elapsed-time status as "Elapsed time: # sec."
//                   and a shown file's "Total time: N seconds." as
//                   "Total time: # seconds." from now on, so a slow run
//                   cannot change the output
//   %menu-action VIEW LINE ITEM   choose context-menu item ITEM on line
//                   (or row) LINE of the hypertext or list view VIEW
//                   ("type:title"), as a host does on a right click; prints
//                   the action's answer and what it wrote, as for a
//                   command line ("no view" when there is none)
//   %hide-status    print no status block from now on (for scripts about
//                   what commands show after a file's long analysis)
// The host has a registered command view named "cmd:CommandView", as a
// graphical host has. Unless ZAVBINDIR says otherwise, the program
// directory is the build tree's bin/ beside the driver, so the driver
// reads the build's support files (target environments, signatures, type
// declarations) as the programs there do; the support directory's path
// prints as "SUPPORT".
//
// Output, for each input line:
//   ZAV> <the line as read>
//   result: true | false
// then, each only when it received something, in this order:
//   caller:                  the text written to the caller's stream
//   view <type:title>:       the text a view received, one block per view
//                            in the order the views were made
//   ops <type:title>:        that view's other operations, one per line
//   status:                  status texts and messages of the host
//   errors: <n>, last: <t>   reports to the engine's error hook
// What a view "received" depends on its kind: an HTML view the raw HTML
// its sink was given (after the hypertext-to-HTML pass); hypertext, text,
// "dis", "hd" and "dec" views the text written, markup unchanged; a list
// view "header: " and "row: " lines (TABs shown as \t); a tree view the
// tree set into it, one node a line, indented two blanks per level, with
// " -> " and the node's command when it has one. Navigation commands,
// menus, Begin/End of non-HTML views and line operations are ops.
// Every received text is printed line by line, each line prefixed with
// "| "; a text that does not end with a line end is followed by the line
// "\ no newline". Directives print "ZAV> %<directive>" and "ok" (or
// "unknown directive").
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "foundation/ReportError.h"
#include "foundation/String.h"
#include "shell/AppMain.h"
#include "shell/Command.h"
#include "shell/HyperTextView.h"
#include "shell/ListView.h"
#include "shell/ViewCast.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"
#include "tests/support/RecordingApp.h"

namespace {

// "echo": shows the argument text exactly as the command received it.
class EchoCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override
    {
        TStream &out = *workspace.output;
        out.Printf("length: %zu\n", std::strlen(arguments));
        out << arguments;
        out << "\n";
        return true;
    }
};

// The support directory as the engine spells it, shown as "SUPPORT" so
// that the output does not depend on where the build tree lies.
std::string gSupportDir;

std::string MaskSupportDir(std::string text)
{
    if (!gSupportDir.empty())
        for (size_t at = text.find(gSupportDir); at != std::string::npos; at = text.find(gSupportDir, at + 7))
            text.replace(at, gSupportDir.size(), "SUPPORT");
    return text;
}

void PrintBlock(const char *heading, const std::string &shown)
{
    if (shown.empty())
        return;
    const std::string text = MaskSupportDir(shown);
    std::fputs(heading, stdout);
    std::fputc('\n', stdout);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::fputs("| ", stdout);
        if (end == std::string::npos) {
            std::fwrite(text.data() + start, 1, text.size() - start, stdout);
            std::fputs("\n\\ no newline\n", stdout);
            break;
        }
        std::fwrite(text.data() + start, 1, end - start, stdout);
        std::fputc('\n', stdout);
        start = end + 1;
    }
}

// The text with the seconds after every `lead` as "#".
std::string MaskSeconds(const std::string &status, const std::string &kLead)
{
    std::string text = status;
    for (size_t at = text.find(kLead); at != std::string::npos; at = text.find(kLead, at + 1)) {
        const size_t digits = at + kLead.size();
        size_t end = digits;
        while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-'))
            ++end;
        text.replace(digits, end - digits, "#");
    }
    return text;
}

// The status text with the seconds of every "Elapsed time: N sec." as "#".
std::string MaskElapsed(const std::string &status) { return MaskSeconds(status, "Elapsed time: "); }

// The registered view named "TYPE:TITLE" (found by its title) or by its
// title alone.
BaseView *FindView(const std::string &name)
{
    if (!gWorkspace.views)
        return nullptr;
    const size_t colon = name.find(':');
    if (colon != std::string::npos)
        if (BaseView *view = gWorkspace.views->Find(name.substr(colon + 1).c_str()))
            return view;
    return gWorkspace.views->Find(name.c_str());
}

// Sets ZAVBINDIR, when it is unset, to the directory "bin" beside the
// driver's own file, where the build puts the programs.
void UseBuildProgramDirectory()
{
    if (std::getenv("ZAVBINDIR"))
        return;
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return;
    path[length] = 0;
    char *slash = std::strrchr(path, '/');
    if (!slash)
        return;
    std::string dir(path, slash);
    dir += "/bin";
    setenv("ZAVBINDIR", dir.c_str(), 1);
}

} // namespace

int main(int argc, char **argv)
{
    UseBuildProgramDirectory();
    RecordingApp *app = new RecordingApp;
    gApp = app;
    gWorkspace.Init(argc, argv);
    gSupportDir = gWorkspace.supportDir.Text();
    gWorkspace.RegisterView(app->MakeView("cmd", "cmd:CommandView", "cmd:CommandView"));

    bool throughHook = false;
    bool maskElapsed = false;
    bool hideStatus = false;
    EchoCommand *echo = nullptr; // kept for the run, like every command
    // What the caller's stream, the views, the status and the error hook
    // received for the line just run.
    auto printRecords = [&](const char *caller) {
        PrintBlock("caller:", caller);
        for (const ViewRecord *record : app->Records()) {
            PrintBlock(("view " + record->spec + ":").c_str(), record->text);
            PrintBlock(("ops " + record->spec + ":").c_str(), record->ops);
        }
        if (!hideStatus)
            PrintBlock("status:", maskElapsed ? MaskElapsed(app->Status()) : app->Status());
        if (ReportedErrorCount() > 0)
            std::printf("errors: %d, last: %s\n", ReportedErrorCount(), LastReportedError());
    };
    String line;
    while (ReadCommandLine(stdin, line)) {
        std::printf("ZAV> %s\n", line.Text());
        if (line.Text()[0] == '%') {
            const char *directive = line.Text() + 1;
            if (!std::strcmp(directive, "execute-hook")) {
                throughHook = true;
                std::puts("ok");
            } else if (!std::strcmp(directive, "echo")) {
                if (!echo)
                    echo = new EchoCommand("echo", "Show the argument text.", "text:Echo");
                std::puts("ok");
            } else if (!std::strncmp(directive, "debug-options ", 14)) {
                gWorkspace.debugOptionsPath.Assign(directive + 14);
                std::puts("ok");
            } else if (!std::strncmp(directive, "build-date ", 11)) {
                gWorkspace.buildDate.Assign(directive + 11);
                std::puts("ok");
            } else if (!std::strncmp(directive, "visible-lines ", 14)) {
                app->SetVisibleLines(std::atoi(directive + 14));
                std::puts("ok");
            } else if (!std::strcmp(directive, "mask-elapsed")) {
                maskElapsed = true;
                std::puts("ok");
            } else if (!std::strncmp(directive, "menu-action ", 12)) {
                char viewName[256] = {};
                int row = 0;
                int item = 0;
                BaseView *view = nullptr;
                if (std::sscanf(directive + 12, "%255s %d %d", viewName, &row, &item) == 3)
                    view = FindView(viewName);
                HyperTextView *hyper = ViewCast<HyperTextView>(view);
                ListView *list = ViewCast<ListView>(view);
                if (!hyper && !list) {
                    std::puts("no view");
                    continue;
                }
                app->ClearRecords();
                ResetReportedErrors();
                const bool result = hyper ? hyper->RunMenuItem(nullptr, row, item) : list->RunMenuItem(row, item);
                std::printf("result: %s\n", result ? "true" : "false");
                printRecords("");
            } else if (!std::strcmp(directive, "hide-status")) {
                hideStatus = true;
                std::puts("ok");
            } else if (!std::strncmp(directive, "show-file ", 10)) {
                FILE *file = std::fopen(directive + 10, "rb");
                if (!file) {
                    std::puts("no file");
                    continue;
                }
                std::string text;
                char buffer[4096];
                size_t n;
                while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                    text.append(buffer, n);
                std::fclose(file);
                if (maskElapsed)
                    text = MaskSeconds(text, "Total time: ");
                // The size of the text as shown.
                text = MaskSupportDir(text);
                std::printf("size: %zu\n", text.size());
                PrintBlock("file:", text);
            } else {
                std::puts("unknown directive");
            }
            continue;
        }
        app->ClearRecords();
        ResetReportedErrors();
        String caller("");
        bool result = throughHook ? gApp->Execute(line, &caller) : gWorkspace.ExecuteLine(line, &caller);
        std::printf("result: %s\n", result ? "true" : "false");
        printRecords(caller.Text());
    }
    std::fflush(stdout);
    return 0;
}
