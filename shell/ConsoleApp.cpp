// The console application object.
#include "shell/ConsoleApp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "shell/ViewTypeTable.h"

namespace {
bool FlushEachLine();
} // namespace

ConsoleApp::ConsoleApp(int, char **)
{
    engineViews = true;
    // Lines that wait in the buffer are written in large pieces: a large
    // file's analysis shows hundreds of thousands of status lines, and a
    // write per few kilobytes of them costs more than the lines themselves.
    // Nothing has been written to standard output yet.
    static char buffer[1 << 20];
    if (!FlushEachLine())
        std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

bool ConsoleApp::Run() { return false; }

BaseView *ConsoleApp::OpenView(const char *type, const char *name) { return CreateView(type, name); }

BaseView *ConsoleApp::CreateView(const char *type, const char *name)
{
    return MakeHostView(ViewHost::Console, type, name);
}

namespace {

// Whether standard output is the null device: nothing it is given is ever
// read, so no order with standard error needs keeping.
bool IsNullDevice(const struct stat &info)
{
    struct stat null;
    return S_ISCHR(info.st_mode) && stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
           info.st_rdev == null.st_rdev;
}

// Whether each status line must reach standard output at once: a person
// watches a terminal, and output that shares its file with standard error
// must not fall behind what is written there. Asked of the streams once.
bool LookUpFlushEachLine()
{
    const int out = fileno(stdout);
    if (out < 0 || isatty(out))
        return true;
    struct stat outInfo;
    struct stat errInfo;
    if (fstat(out, &outInfo) != 0 || fstat(fileno(stderr), &errInfo) != 0)
        return true;
    if (IsNullDevice(outInfo))
        return false;
    return outInfo.st_dev == errInfo.st_dev && outInfo.st_ino == errInfo.st_ino;
}

bool FlushEachLine()
{
    static const bool flush = LookUpFlushEachLine();
    return flush;
}

} // namespace

void ConsoleApp::SetStatus(int, const char *text)
{
    std::fputs(text ? text : "", stdout);
    std::fputc('\n', stdout);
    if (FlushEachLine())
        std::fflush(stdout);
}
