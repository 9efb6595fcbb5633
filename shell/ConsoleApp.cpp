// The console application object.
#include "shell/ConsoleApp.h"

#include <cstdio>

#include "shell/ViewTypeTable.h"

ConsoleApp::ConsoleApp(int, char **) { engineViews = true; }

bool ConsoleApp::Run() { return false; }

BaseView *ConsoleApp::OpenView(const char *type, const char *name) { return CreateView(type, name); }

BaseView *ConsoleApp::CreateView(const char *type, const char *name)
{
    return MakeHostView(ViewHost::Console, type, name);
}

void ConsoleApp::SetStatus(int, const char *text)
{
    std::fputs(text ? text : "", stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
