// The command console: typed lines are echoed and run, what commands write
// to the console is appended, and the input line keeps a history of 200
// lines that Up and Down walk.
#include <string>

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include "gui/CmdView.h"
#include "gui/EditLine.h"
#include "gui/MainFrame.h"
#include "gui/WxText.h"
#include "shell/Workspace.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

class ConsoleTest : public testing::Test {
protected:
    void SetUp() override
    {
        console = Frame().CommandConsole()->Console();
        ASSERT_NE(nullptr, console);
        input = console->Input();
        start = Output().size();
    }
    std::string Output() const { return FromWx(console->Output()->GetValue()); }
    // What the console showed since the test began.
    std::string NewOutput() const { return Output().substr(start); }
    // The line as the user enters it: its text, then Enter.
    void Enter(const char *line)
    {
        input->ChangeValue(ToWx(line));
        wxCommandEvent enter(wxEVT_TEXT_ENTER, input->GetId());
        enter.SetEventObject(input);
        input->ProcessWindowEvent(enter);
    }
    void Key(int code)
    {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = code;
        input->ProcessWindowEvent(key);
    }
    std::string InputText() const { return FromWx(input->GetValue()); }

    CommandView *console = nullptr;
    EditLine *input = nullptr;
    size_t start = 0;
};

TEST_F(ConsoleTest, TypedLineIsEchoedRunAndRecalled)
{
    // Real keys, through the X server.
    input->SetFocus();
    RunEventLoopFor(100);
    wxUIActionSimulator sim;
    sim.Text("nosuch");
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(RunEventLoopUntil([&] { return NewOutput().find("not found") != std::string::npos; }))
        << NewOutput();
    EXPECT_EQ("nosuch\nnosuch: command not found.\n", NewOutput());
    EXPECT_EQ("", InputText());
    sim.Char(WXK_UP);
    ASSERT_TRUE(RunEventLoopUntil([&] { return InputText() == "nosuch"; })) << InputText();
}

TEST_F(ConsoleTest, EmptyLineIsEchoedAndRecorded)
{
    const int before = input->Count();
    Enter("");
    EXPECT_EQ("\n: command not found.\n", NewOutput());
    EXPECT_EQ(before + 1, input->Count());
}

TEST_F(ConsoleTest, EngineTextKeepsItsBytes)
{
    // Not UTF-8: each byte is one character, nothing is lost.
    gWorkspace.ExecuteInCommandView(String("\xe9t\xe9 \xff"));
    EXPECT_EQ("\xe9t\xe9: command not found.\n", NewOutput()) << "no echo for lines not typed";
    EXPECT_EQ(static_cast<long>(Output().size()), console->Output()->GetLastPosition());

    // Assign adds to the output as Append does.
    BaseView *view = gWorkspace.GetCommandView();
    view->Assign("one ");
    *view << "two";
    EXPECT_EQ("\xe9t\xe9: command not found.\none two", NewOutput());

    // Typed text that one byte cannot hold arrives as '?'.
    Enter("");
    input->ChangeValue(wxString(L"x\u20ACy"));
    wxCommandEvent enter(wxEVT_TEXT_ENTER, input->GetId());
    input->ProcessWindowEvent(enter);
    EXPECT_NE(std::string::npos, NewOutput().find("x?y\nx?y: command not found.\n"));
}

TEST_F(ConsoleTest, HistoryKeepsTheLast200Lines)
{
    for (int i = 0; i < 205; ++i)
        Enter(("# line " + std::to_string(i)).c_str());
    ASSERT_EQ(EditLine::kHistorySize, input->Count());
    EXPECT_EQ("# line 5", input->Entry(0));
    EXPECT_EQ("# line 204", input->Entry(199));
    EXPECT_EQ(200, input->Position());

    // Down right after Enter: empty input, position stays past the newest.
    Key(WXK_DOWN);
    EXPECT_EQ("", InputText());
    EXPECT_EQ(200, input->Position());

    // Up walks back through all 200, newest first, and stops at the oldest.
    Key(WXK_UP);
    EXPECT_EQ("# line 204", InputText());
    for (int i = 0; i < 198; ++i)
        Key(WXK_UP);
    EXPECT_EQ("# line 6", InputText());
    Key(WXK_UP);
    EXPECT_EQ("# line 5", InputText());
    EXPECT_EQ(0, input->Position());
    Key(WXK_UP);
    EXPECT_EQ("# line 5", InputText());

    // Down stops at the newest entry: the empty input comes only by Enter.
    for (int i = 0; i < 250; ++i)
        Key(WXK_DOWN);
    EXPECT_EQ("# line 204", InputText());
    EXPECT_EQ(199, input->Position());

}

TEST_F(ConsoleTest, KeyOnThePanelRunsTheInputLine)
{
    input->ChangeValue(wxString::FromAscii("# from the panel"));
    wxKeyEvent key(wxEVT_CHAR);
    key.m_keyCode = 'z';
    console->ProcessWindowEvent(key);
    EXPECT_EQ("# from the panel\n", NewOutput());
    EXPECT_EQ("", InputText());
}

} // namespace
