// The console application object.
#include "shell/ConsoleApp.h"

#include <cstdio>
#include <cstring>

#include "shell/DecompView.h"
#include "shell/HtmlView.h"
#include "shell/HyperTextView.h"
#include "shell/ListView.h"
#include "shell/ReportError.h"
#include "shell/TextView.h"
#include "shell/TreeView.h"

ConsoleApp::ConsoleApp(int, char **) { engineViews = true; }

bool ConsoleApp::Run() { return false; }

BaseView *ConsoleApp::OpenView(const char *type, const char *name) { return CreateView(type, name); }

BaseView *ConsoleApp::CreateView(const char *type, const char *)
{
    const char *t = type ? type : "";
    if (!std::strcmp(t, "html"))
        return new HtmlView("");
    if (!std::strcmp(t, "htxt") || !std::strcmp(t, "hd") || !std::strcmp(t, "dis"))
        return new HyperTextView("");
    if (!std::strcmp(t, "dec"))
        return new DecompView("");
    if (!std::strcmp(t, "tree"))
        return new TreeView("");
    if (!std::strcmp(t, "list"))
        return new ListView("");
    if (!std::strcmp(t, "text"))
        return new TextView("");
    ReportError("Unknown view type!");
    return nullptr;
}

void ConsoleApp::SetStatus(int, const char *text)
{
    std::fputs(text ? text : "", stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
