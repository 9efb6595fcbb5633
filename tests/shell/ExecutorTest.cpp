// Tests of the command executor, the command table and the application
// objects, run against the recording host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/ReportError.h"
#include "shell/Command.h"
#include "shell/CommandTable.h"
#include "shell/ConsoleApp.h"
#include "shell/DecompView.h"
#include "shell/HtmlView.h"
#include "shell/HyperTextView.h"
#include "shell/ListView.h"
#include "shell/Project.h"
#include "shell/TextView.h"
#include "shell/TreeStream.h"
#include "shell/TreeView.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"
#include "tests/support/RecordingShellTest.h"

namespace {

// Remembers the argument text it was given and writes it to its output.
class ProbeCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override
    {
        seen.push_back(arguments);
        *workspace.output << "probe:" << arguments;
        return result;
    }
    std::vector<std::string> seen;
    bool result = true;
};

// Writes "a", runs a nested line (its argument text), then writes "c".
class OuterCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override
    {
        *workspace.output << "a";
        workspace.ExecuteLine(arguments, nullptr);
        *workspace.output << "c";
        return true;
    }
};

// A command whose body is not in the build.
class PendingCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *, Workspace &workspace) override { return NotAvailable(workspace); }
};

ProbeCommand gProbe("zz-probe", "Test probe.", "text:Probe");
ProbeCommand gProbeCaller("zz-probe-caller", "Test probe without a view.", "");
ProbeCommand gProbeWhole("zz-probe-whole", "Test probe found by whole spec.", "cmd:CommandView");
ProbeCommand gProbeBadType("zz-probe-bad", "Test probe of an unknown view type.", "nosuchtype:X");
OuterCommand gOuter("zz-outer", "Test nesting.", "text:Outer");
PendingCommand gPending("zz-pending", "Test of a command not in the build.", "list:Pending");

class ExecutorTest : public RecordingShellTest {
protected:
    void SetUp() override
    {
        RecordingShellTest::SetUp();
        gProbe.seen.clear();
        gProbeCaller.seen.clear();
        ResetReportedErrors();
    }
};

TEST_F(ExecutorTest, CommentsSucceedSilently)
{
    for (const char *line : {"# x", "   # anything", "\t#", "#"}) {
        String caller("");
        EXPECT_TRUE(gWorkspace.ExecuteLine(line, &caller)) << line;
        EXPECT_STREQ(caller.Text(), "") << line;
    }
    EXPECT_TRUE(app_->Records().empty());
}

TEST_F(ExecutorTest, UnknownWordsAreReportedToTheCaller)
{
    struct Case {
        const char *line;
        const char *want;
    } cases[] = {
        {"bogus", "bogus: command not found.\n"},
        {"", ": command not found.\n"},
        {"   ", ": command not found.\n"},
        {"HELP", "HELP: command not found.\n"},
        {"help- x", "help-: command not found.\n"},
    };
    for (const Case &c : cases) {
        String caller("");
        EXPECT_FALSE(gWorkspace.ExecuteLine(c.line, &caller)) << c.line;
        EXPECT_STREQ(caller.Text(), c.want) << c.line;
    }
    // No caller's stream: the message is dropped, nothing breaks.
    EXPECT_FALSE(gWorkspace.ExecuteLine("bogus", nullptr));
}

TEST_F(ExecutorTest, ArgumentTextIsTheRestOfTheLine)
{
    std::string longArgument(3000, 'q');
    longArgument[1000] = ' ';
    std::string longLine = "zz-probe-caller " + longArgument;
    const char *lines[] = {"zz-probe-caller", "zz-probe-caller\t-v", " \tzz-probe-caller  a b  ", longLine.c_str()};
    for (const char *line : lines) {
        String caller("");
        EXPECT_TRUE(gWorkspace.ExecuteLine(line, &caller));
    }
    ASSERT_EQ(gProbeCaller.seen.size(), 4u);
    EXPECT_EQ(gProbeCaller.seen[0], "");
    EXPECT_EQ(gProbeCaller.seen[1], "-v");
    EXPECT_EQ(gProbeCaller.seen[2], "a b  ");
    EXPECT_EQ(gProbeCaller.seen[3], longArgument);
}

TEST_F(ExecutorTest, ViewSpecSendsTheTextToItsViewAndReusesIt)
{
    String caller("");
    gProbe.result = false;
    EXPECT_FALSE(gWorkspace.ExecuteLine("zz-probe one", &caller)); // the command's result is passed on
    gProbe.result = true;
    EXPECT_TRUE(gWorkspace.ExecuteLine("zz-probe two", &caller));
    EXPECT_STREQ(caller.Text(), "");
    ViewRecord *record = app_->RecordOf("text:Probe");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->text, "probe:oneprobe:two");
    EXPECT_EQ(record->refreshCount, 2); // refreshed once per command, failure or not
    EXPECT_EQ(app_->Records().size(), 1u);
    EXPECT_EQ(gWorkspace.GetView("text:Probe"), gWorkspace.views->Find("Probe"));
}

TEST_F(ExecutorTest, ViewIsFoundByWholeSpecAfterTitle)
{
    BaseView *command = app_->MakeView("cmd", "cmd:CommandView", "host command view");
    gWorkspace.RegisterView(command);
    EXPECT_EQ(gWorkspace.GetCommandView(), command);
    String caller("");
    EXPECT_TRUE(gWorkspace.ExecuteLine("zz-probe-whole x", &caller));
    EXPECT_EQ(app_->RecordOf("host command view")->text, "probe:x");
    EXPECT_EQ(app_->Records().size(), 1u);
    // Nested lines run in the command view.
    EXPECT_FALSE(gWorkspace.ExecuteInCommandView(String("bogus")));
    EXPECT_EQ(app_->RecordOf("host command view")->text, "probe:xbogus: command not found.\n");
}

TEST_F(ExecutorTest, UnmadeViewTypeFallsBackToTheCallerStream)
{
    String caller("");
    EXPECT_TRUE(gWorkspace.ExecuteLine("zz-probe-bad y", &caller));
    EXPECT_STREQ(caller.Text(), "probe:y");
    EXPECT_STREQ(LastReportedError(), "Unknown view type!");
}

TEST_F(ExecutorTest, OutputIsRestoredAfterANestedLine)
{
    String caller("");
    EXPECT_TRUE(gWorkspace.ExecuteLine("zz-outer zz-probe b", &caller));
    EXPECT_EQ(app_->RecordOf("text:Outer")->text, "ac");
    EXPECT_EQ(app_->RecordOf("text:Probe")->text, "probe:b");
    // The nested line without a caller's stream wrote into a sink that
    // discards; the caller's stream of the outer line got nothing.
    EXPECT_TRUE(gWorkspace.ExecuteLine("zz-outer zz-probe-caller b", &caller));
    EXPECT_EQ(app_->RecordOf("text:Outer")->text, "acac");
    EXPECT_STREQ(caller.Text(), "");
}

TEST_F(ExecutorTest, QueuedLinesRunInOrder)
{
    gWorkspace.RunNextQueuedCommand(); // empty queue: nothing
    gWorkspace.QueueCommand(String("zz-probe first"));
    gWorkspace.QueueCommand(String("zz-probe second"));
    gWorkspace.RunNextQueuedCommand();
    EXPECT_EQ(gProbe.seen, std::vector<std::string>{"first"});
    gWorkspace.RunNextQueuedCommand();
    EXPECT_EQ(gProbe.seen, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(gWorkspace.pendingCommands.Count(), 0);
}

TEST_F(ExecutorTest, ViewSpecSplitsAtTheFirstColon)
{
    struct Case {
        const char *spec, *type, *title;
    } cases[] = {
        {"htxt:Call Tree", "htxt", "Call Tree"}, {"a:b:c", "a", "b:c"}, {"plain", "plain", "plain"}, {":x", "", "x"}};
    for (const Case &c : cases) {
        String type, title;
        Workspace::SplitViewSpec(c.spec, type, title);
        EXPECT_STREQ(type.Text(), c.type) << c.spec;
        EXPECT_STREQ(title.Text(), c.title) << c.spec;
    }
}

TEST(CommandTable, RegistersTheCommandsInTheirFixedOrder)
{
    RegisterCommands();
    const char *oldestFirst[] = {
        "add-code-label", "add-proc", "add-proc-dest", "add-comment", "dis", "open", "close", "update-project",
        "trace", "load-project", "save-project", "load-types", "targetmap", "filemap", "decompile", "def-segment",
        "def-cpu", "def-func", "hd", "welcome-page", "set-opt-level", "showprocs", "procinfo", "zav", "proc-range",
        "showsyms", "calltree", "strings", "type-tree", "jumptbls", "help", "elf-dump", "mac-dump", "pe-dump"};
    std::vector<std::string> listed;
    for (CommandListNode *node = gCommandList; node; node = node->next)
        if (std::strncmp(node->command->name.Text(), "zz-", 3))
            listed.push_back(node->command->name.Text());
    std::vector<std::string> want(std::rbegin(oldestFirst), std::rend(oldestFirst));
    EXPECT_EQ(listed, want);
    EXPECT_EQ(Command::Find("help")->viewSpec, "html:HelpView");
    EXPECT_EQ(Command::Find("HELP"), nullptr);
    EXPECT_EQ(Command::Find("help "), nullptr);
    EXPECT_STREQ(Command::Find("welcome-page")->help.Text(), Command::Find("type-tree")->help.Text());
}

TEST(CommandTable, PendingCommandsFailWithAClearText)
{
    String caller("");
    gApp = nullptr; // no host: views cannot be made
    EXPECT_FALSE(gWorkspace.ExecuteLine("zz-pending 0x1000", &caller));
    EXPECT_STREQ(caller.Text(), "zz-pending: this command is not available in this build yet.\n");
}

TEST(ProcessorRegistry, FindsByExactNameOnly)
{
    EXPECT_EQ(gWorkspace.FindProcessor("arm"), nullptr);
    EXPECT_EQ(gWorkspace.FindProcessor(nullptr), nullptr);
}

TEST(ApplicationObjects, MakeTheirViewTypes)
{
    struct Case {
        const char *type;
        const std::type_info *quiet;   // none: no view
        const std::type_info *console;
    } cases[] = {
        {"html", &typeid(HtmlView), &typeid(HtmlView)},
        {"htxt", &typeid(HyperTextView), &typeid(HyperTextView)},
        {"hd", nullptr, &typeid(HyperTextView)},
        {"dis", nullptr, &typeid(HyperTextView)},
        {"dec", nullptr, &typeid(DecompView)},
        {"tree", &typeid(TreeView), &typeid(TreeView)},
        {"list", &typeid(ListView), &typeid(ListView)},
        {"text", &typeid(TextView), &typeid(TextView)},
        {"cmd", nullptr, nullptr},
        {"prj", nullptr, nullptr},
    };
    QuarnApp quiet;
    ConsoleApp console(0, nullptr);
    for (const Case &c : cases) {
        QuarnApp *apps[] = {&quiet, &console};
        const std::type_info *wants[] = {c.quiet, c.console};
        for (int i = 0; i < 2; ++i) {
            ResetReportedErrors();
            BaseView *view = apps[i]->OpenView(c.type, "Title");
            if (!wants[i]) {
                EXPECT_EQ(view, nullptr) << c.type;
                EXPECT_STREQ(LastReportedError(), "Unknown view type!") << c.type;
                continue;
            }
            ASSERT_NE(view, nullptr) << c.type;
            EXPECT_EQ(typeid(*view), *wants[i]) << c.type;
            EXPECT_STREQ(view->GetName().Text(), "") << c.type; // engine views are unnamed
            delete view;
        }
    }
}

TEST(ApplicationObjects, ConsoleRunsEveryCommandInAFreshView)
{
    static char program[] = "test";
    static char *argv[] = {program, nullptr};
    ConsoleApp console(1, argv);
    gApp = &console;
    gWorkspace.Init(1, argv);
    String caller("");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(gWorkspace.ExecuteLine("help", &caller));
    EXPECT_TRUE(gWorkspace.ExecuteLine("zz-probe-whole z", &caller)); // console makes no "cmd" view
    EXPECT_STREQ(caller.Text(), "probe:z");
    EXPECT_EQ(gWorkspace.views->Count(), 1); // only the first unnamed view is held
    delete gWorkspace.views->At(0);
    gApp = nullptr;
}

// Tree views that count how many of them are alive.
int gLiveViews = 0;
class CountedTreeView : public TreeView {
public:
    explicit CountedTreeView(const char *name) : TreeView(name) { ++gLiveViews; }
    ~CountedTreeView() override { --gLiveViews; }
    // Reads the tree it shows before taking the new one, as a window that
    // compares the two would: the old one must still be there.
    void SetTree(TreeStream *tree) override
    {
        if (TreeStream *old = GetTree())
            oldLabels += old->label.Text();
        tree_ = tree;
    }
    std::string oldLabels;
};

// Keeps none of its views, as the console, quiet and server objects do;
// names them with the empty text (the console's way) or by their title
// (the server's).
class ViewlessApp : public QuarnApp {
public:
    explicit ViewlessApp(bool byTitle) : byTitle_(byTitle) { engineViews = true; }
    BaseView *CreateView(const char *, const char *name) override { return new CountedTreeView(byTitle_ ? name : ""); }

private:
    bool byTitle_;
};

// Asks for the project view three times, shows the project tree in it, and
// runs a nested line in the command view.
class ViewUserCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *, Workspace &workspace) override
    {
        for (int i = 0; i < 3; ++i)
            if (TreeView *view = dynamic_cast<TreeView *>(workspace.GetView("tree:Project")))
                workspace.project->ShowTree(view);
        workspace.ExecuteInCommandView(String("zz-probe-caller nested"));
        workspace.ExecuteInCommandView(String("zz-probe-caller nested"));
        return true;
    }
};
ViewUserCommand gViewUser("zz-view-user", "Test view ownership.", "");

// Runs its argument text three times as a nested line and notes how many
// views are alive after each.
class RepeatCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override
    {
        const std::string line(arguments);
        for (int i = 0; i < 3; ++i) {
            workspace.ExecuteLine(line.c_str(), nullptr);
            liveAfter.push_back(gLiveViews);
        }
        return true;
    }
    std::vector<int> liveAfter;
};
RepeatCommand gRepeat("zz-repeat", "Test nested view ownership.", "");

TEST(ViewOwnership, ViewsTheEngineObjectsDoNotKeepAreFreedWithTheirLine)
{
    static char program[] = "test";
    static char *argv[] = {program, nullptr};
    for (bool byTitle : {false, true}) {
        SCOPED_TRACE(byTitle ? "named by title" : "unnamed");
        ViewlessApp app(byTitle);
        gApp = &app;
        gWorkspace.Init(1, argv);
        gLiveViews = 0;
        String caller("");
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(gWorkspace.ExecuteLine("zz-view-user", &caller));
            EXPECT_TRUE(gWorkspace.ExecuteLine("zz-probe x", &caller));
            // Only what the registry holds is left: the one unnamed view,
            // or the "Project" and "Probe" views named by title.
            EXPECT_EQ(gLiveViews, gWorkspace.views->Count());
            EXPECT_EQ(gLiveViews, byTitle ? 2 : 1);
            // The project keeps one tree per view still showing one: the
            // latest of the held view it was shown in (the unnamed one, or
            // "Project"), none for the views that are gone.
            EXPECT_EQ(gWorkspace.project->KeptTreeCount(), 1);
        }
        // Views made by a nested line go when that line ends: replaying
        // many lines does not pile them up.
        gRepeat.liveAfter.clear();
        EXPECT_TRUE(gWorkspace.ExecuteLine("zz-repeat zz-view-user", &caller));
        EXPECT_EQ(gRepeat.liveAfter, std::vector<int>(3, gWorkspace.views->Count()));
        // A registered view shown a new tree still had its old one.
        if (byTitle) {
            auto *project = static_cast<CountedTreeView *>(gWorkspace.views->Find("Project"));
            ASSERT_NE(project, nullptr);
            std::string oldTrees;
            for (int i = 0; i < 17; ++i)
                oldTrees += "Untitled";
            EXPECT_EQ(project->oldLabels, oldTrees); // 18 trees, the first with none before
        }
        // Views made while no line runs (the welcome page, a command view)
        // are kept until the next line ends.
        gWorkspace.ShowWelcome();
        ASSERT_NE(gWorkspace.OpenView("cmd:CommandView"), nullptr);
        EXPECT_EQ(gLiveViews, gWorkspace.views->Count() + (byTitle ? 1 : 2));
        EXPECT_TRUE(gWorkspace.ExecuteLine("# any line", &caller));
        EXPECT_EQ(gLiveViews, gWorkspace.views->Count());
        while (gWorkspace.views->Count() > 0)
            delete gWorkspace.views->At(0);
        EXPECT_EQ(gLiveViews, 0);
        EXPECT_EQ(gWorkspace.project->KeptTreeCount(), 0);
        gApp = nullptr;
    }
}

} // namespace
