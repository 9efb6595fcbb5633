// The console application object.
#include "shell/ConsoleApp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "shell/ViewTypeTable.h"

ConsoleApp::ConsoleApp(int, char **) { engineViews = true; }

bool ConsoleApp::Run() { return false; }

BaseView *ConsoleApp::OpenView(const char *type, const char *name) { return CreateView(type, name); }

BaseView *ConsoleApp::CreateView(const char *type, const char *name)
{
    return MakeHostView(ViewHost::Console, type, name);
}

namespace {

// Whether each status line must reach standard output at once: a person
// watches a terminal, and output that shares its file with standard error
// must not fall behind what is written there.
bool FlushEachLine()
{
    const int out = fileno(stdout);
    if (out < 0 || isatty(out))
        return true;
    struct stat outInfo;
    struct stat errInfo;
    if (fstat(out, &outInfo) != 0 || fstat(fileno(stderr), &errInfo) != 0)
        return true;
    return outInfo.st_dev == errInfo.st_dev && outInfo.st_ino == errInfo.st_ino;
}

} // namespace

void ConsoleApp::SetStatus(int, const char *text)
{
    static const bool flushEachLine = FlushEachLine();
    std::fputs(text ? text : "", stdout);
    std::fputc('\n', stdout);
    if (flushEachLine)
        std::fflush(stdout);
}
