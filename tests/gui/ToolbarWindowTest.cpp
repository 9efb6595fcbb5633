// The toolbar windows (hex dump, disassembly, decompiled code): the
// line-option stripping and page-command parsers, the shared layout,
// forwarding, paging keys and context menu, each window's entry boxes and
// toolbar, and the "HexDump" page of an opened file.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/hyperlink.h>
#include <wx/toolbar.h>

#include "binfile/BinaryFile.h"
#include "foundation/String.h"
#include "gui/MainFrame.h"
#include "gui/Notebook.h"
#include "gui/ToolbarPage.h"
#include "gui/WxDecompView.h"
#include "gui/WxDisasmView.h"
#include "gui/WxHexDumpView.h"
#include "gui/WxHyperTextView.h"
#include "gui/WxText.h"
#include "shell/Workspace.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

TEST(ToolbarPage, StripLineOption)
{
    const struct {
        const char *command;
        const char *stripped;
    } cases[] = {
        {"dis 0x1000 -l 12 -o 0x40", "dis 0x1000 -o 0x40"},
        {"hd  -w 16 -x 1 -c 0 -s 0 -l 20 -o 0x0", "hd  -w 16 -x 1 -c 0 -s 0 -o 0x0"},
        {"hd -o 5 -l 5", "hd -o 5"},
        {"hd -l   7", "hd"},
        // Only after a blank: at the very start it stays.
        {"-l 5 hd", "-l 5 hd"},
        // What follows "-l" other than blanks and digits stays.
        {"hd -lx -o 1", "hdx -o 1"},
        {"a -l 1 -l 2 b", "a b"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto &c : cases) {
        String out("old");
        StripLineOption(c.command, out);
        EXPECT_STREQ(c.stripped, out.Text()) << (c.command ? c.command : "(none)");
    }
}

// A file with one section: 0x1000 to 0x1fff at file offset 0x400.
struct OneSectionFile {
    OneSectionFile()
    {
        Section *section = new Section(&file, 0x400, 0x1000);
        section->start = Address(0x1000);
        section->flags = kSectRead | kSectExecute;
        file.AddSection(section);
    }
    BinaryFile file{""};
};

std::string Describe(const ToolbarPageState &s)
{
    char text[200];
    std::snprintf(text, sizeof text, "a=%llx o=%llx valid=%d w=%d x=%d be=%d c=%d s=%d show=%d%d%d%d",
                  static_cast<unsigned long long>(s.address.Value()), static_cast<unsigned long long>(s.offset),
                  s.addressValid, s.wordsPerLine, s.wordSize, s.bigEndian, s.optionC, s.optionS, s.showOffsets,
                  s.showOpcodes, s.showA, s.showSrcLines);
    return text;
}

// Each case starts from a state with offset 0x77 and the address valid,
// to show what a command leaves as it was.
ToolbarPageState Before()
{
    ToolbarPageState state;
    state.offset = 0x77;
    state.addressValid = true;
    return state;
}

TEST(ToolbarPage, ParseHexDumpCommands)
{
    OneSectionFile one;
    const struct {
        const char *command;
        const char *state;
    } cases[] = {
        {"hd -a 0x1000 -x 4 -e b", "a=1000 o=400 valid=1 w=0 x=4 be=1 c=0 s=0 show=0000"},
        {"hd -a 0x1010 -e L", "a=1010 o=410 valid=1 w=0 x=0 be=0 c=0 s=0 show=0000"},
        {"hd -o 0x200", "a=0 o=200 valid=0 w=0 x=0 be=0 c=0 s=0 show=0000"},
        {"hd 0x300", "a=0 o=300 valid=0 w=0 x=0 be=0 c=0 s=0 show=0000"},
        {"hd 010", "a=0 o=8 valid=0 w=0 x=0 be=0 c=0 s=0 show=0000"},
        {"hd  -w 16 -x 1 -c 1 -s 2 -o 0x40", "a=0 o=40 valid=0 w=16 x=1 be=0 c=1 s=1 show=0000"},
        // A letter that names no option is read as a bare number: 0.
        {"hd -q 5", "a=0 o=0 valid=0 w=0 x=0 be=0 c=0 s=0 show=0000"},
        // An address no section holds ends the parse: the offset stays,
        // the rest is not read.
        {"hd -a 0x5000 -o 9", "a=5000 o=77 valid=0 w=0 x=0 be=0 c=0 s=0 show=0000"},
        {"hd -x 2 -e", "a=0 o=77 valid=0 w=0 x=2 be=0 c=0 s=0 show=0000"},
        {"hd", "a=0 o=77 valid=0 w=0 x=0 be=0 c=0 s=0 show=0000"},
        {"hd -", "a=0 o=77 valid=0 w=0 x=0 be=0 c=0 s=0 show=0000"},
        {"", "a=0 o=77 valid=0 w=0 x=0 be=0 c=0 s=0 show=0000"},
        // A "-" straight after an option is a bare number.
        {"hd -eb-x 4", "a=0 o=0 valid=0 w=0 x=0 be=1 c=0 s=0 show=0000"},
        {"hd -o", "a=0 o=0 valid=0 w=0 x=0 be=0 c=0 s=0 show=0000"},
    };
    for (const auto &c : cases) {
        ToolbarPageState state = Before();
        ParsePageCommand(PageCommandForm::HexDump, c.command, &one.file, state);
        EXPECT_EQ(c.state, Describe(state)) << c.command;
        EXPECT_EQ(&one.file, state.mainFile);
    }

    // The byte order starts as the file's; without a main file it is
    // little-endian and no address lies in a section.
    one.file.bigEndian = 1;
    ToolbarPageState state = Before();
    ParsePageCommand(PageCommandForm::HexDump, "hd -o 4", &one.file, state);
    EXPECT_EQ(1, state.bigEndian);
    ParsePageCommand(PageCommandForm::HexDump, "hd -o 4 -e l", &one.file, state);
    EXPECT_EQ(0, state.bigEndian);
    state = Before();
    state.bigEndian = 1;
    ParsePageCommand(PageCommandForm::HexDump, "hd -a 0x1000", nullptr, state);
    EXPECT_EQ("a=1000 o=77 valid=0 w=0 x=0 be=0 c=0 s=0 show=0000", Describe(state));
}

TEST(ToolbarPage, ParseDisasmCommands)
{
    OneSectionFile one;
    const struct {
        const char *command;
        const char *state;
    } cases[] = {
        {"dis -no -nb -o 0x400", "a=0 o=400 valid=0 w=0 x=0 be=0 c=0 s=0 show=0011"},
        {"dis -na -ns 0x20", "a=0 o=20 valid=0 w=0 x=0 be=0 c=0 s=0 show=1100"},
        {"dis -a 0x1000", "a=1000 o=400 valid=1 w=0 x=0 be=0 c=0 s=0 show=1111"},
        {"dis -a 0x9000 -no", "a=9000 o=77 valid=0 w=0 x=0 be=0 c=0 s=0 show=1111"},
        {"dis -o 0x100000005", "a=0 o=100000005 valid=0 w=0 x=0 be=0 c=0 s=0 show=1111"},
        // "-n" with a letter that names no flag, or at the end, clears none.
        {"dis -nq -o 3", "a=0 o=3 valid=0 w=0 x=0 be=0 c=0 s=0 show=1111"},
        {"dis -n", "a=0 o=77 valid=0 w=0 x=0 be=0 c=0 s=0 show=1111"},
        {"dis -c 1 -s 0 -o 1", "a=0 o=1 valid=0 w=0 x=0 be=0 c=1 s=0 show=1111"},
        // The hex-dump options are no options here.
        {"dis -x 4", "a=0 o=0 valid=0 w=0 x=0 be=0 c=0 s=0 show=1111"},
    };
    for (const auto &c : cases) {
        ToolbarPageState state = Before();
        ParsePageCommand(PageCommandForm::Disasm, c.command, &one.file, state);
        EXPECT_EQ(c.state, Describe(state)) << c.command;
    }
}

std::string Value(wxComboBox *box) { return FromWx(box->GetValue()); }

std::vector<std::string> Items(wxComboBox *box)
{
    std::vector<std::string> items;
    for (unsigned i = 0; i < box->GetCount(); ++i)
        items.push_back(FromWx(box->GetString(i)));
    return items;
}

// Enter in the box, as the toolkit reports it.
void PressEnter(wxComboBox *box, const char *text)
{
    box->SetValue(ToWx(text));
    wxCommandEvent event(wxEVT_TEXT_ENTER, box->GetId());
    event.SetEventObject(box);
    event.SetString(box->GetValue());
    box->GetEventHandler()->ProcessEvent(event);
}

// One page of the view type per test, removed at its end.
template <class View>
class ToolbarTest : public testing::Test {
protected:
    void Open(const char *spec)
    {
        BaseView *made = gWorkspace.OpenView(spec);
        gWorkspace.RegisterView(made);
        view = dynamic_cast<View *>(made);
        ASSERT_NE(nullptr, view);
        window = view->Window();
        Frame().MainNotebook()->SelectPage(view);
        RunEventLoopFor(100);
        TestRecord().lines.clear();
    }
    void TearDown() override { delete view; }

    View *view = nullptr;
    decltype(std::declval<View>().Window()) window = nullptr;
};

class HexDumpWindowTest : public ToolbarTest<WxHexDumpView> {
protected:
    void SetUp() override { Open("hd:HdTest"); }
};

TEST_F(HexDumpWindowTest, LayoutPlacesTheToolbarAboveTheTextArea)
{
    window->SetSize(600, 400);
    RunEventLoopFor(50);
    const wxSize client = window->GetClientSize();
    EXPECT_EQ(wxRect(4, 4, client.GetWidth() - 4, 36), window->ToolBar()->GetRect());
    EXPECT_EQ(wxRect(0, 40, client.GetWidth(), client.GetHeight() - 40), view->Inner()->Window()->GetRect());
    wxSizeEvent event(wxSize(600, 400));
    event.SetEventObject(window);
    window->SetClientSize(600, 400);
    window->ProcessWindowEvent(event);
    EXPECT_EQ(wxRect(4, 4, 596, 36), window->ToolBar()->GetRect());
    EXPECT_EQ(wxRect(0, 40, 600, 360), view->Inner()->Window()->GetRect());
}

TEST_F(HexDumpWindowTest, CommandsAreStoredStrippedHereAndInTheTextArea)
{
    view->SetPageCommand("test-record page -l 5");
    view->SetPageDownCommand("test-record down -l 5");
    view->SetPageUpCommand("test-record up -l 5");
    view->SetLineDownCommand("test-record line down -l 5");
    view->SetLineUpCommand("test-record line up -l 5");
    WxHyperTextView *inner = view->Inner();
    EXPECT_STREQ("test-record page", view->GetPageCommand());
    EXPECT_STREQ("test-record page", inner->GetPageCommand());
    EXPECT_STREQ("test-record down", inner->GetPageDownCommand());
    EXPECT_STREQ("test-record line up", inner->GetLineUpCommand());

    // The keys that reach the toolbar window take the outer view's.
    const struct {
        int key;
        const char *expected;
    } keys[] = {
        {WXK_PAGEUP, "up"},           {WXK_NUMPAD_PAGEUP, "up"}, {WXK_PAGEDOWN, "down"},
        {WXK_NUMPAD_PAGEDOWN, "down"}, {WXK_UP, "line up"},      {WXK_DOWN, "line down"},
    };
    for (const auto &k : keys) {
        TestRecord().lines.clear();
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = k.key;
        event.SetEventObject(window);
        window->ProcessWindowEvent(event);
        EXPECT_EQ(std::vector<std::string>{k.expected}, TestRecord().lines) << k.key;
    }
    view->SetPageDownCommand("");
    TestRecord().lines.clear();
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = WXK_PAGEDOWN;
    window->ProcessWindowEvent(event);
    EXPECT_TRUE(TestRecord().lines.empty());
    view->SetPageCommand("");
}

TEST_F(HexDumpWindowTest, OutputGoesToTheTextArea)
{
    view->Begin();
    *view << "one @test-record x@link@";
    view->WriteLine("");
    view->Append("two");
    view->WriteString(String(" three"));
    view->Refresh();
    EXPECT_EQ("one link\ntwo three", FromWx(view->Inner()->Window()->GetValue()));
    EXPECT_EQ(1u, view->Inner()->Window()->Links().size());
    view->Assign("new");
    EXPECT_EQ("new", FromWx(view->Inner()->Window()->GetValue()));
    view->SetVisibleLines(9);
    EXPECT_EQ(9, view->GetVisibleLines());
}

bool gMenuRan = false;
int gMenuLine = -1, gMenuItem = -1;
bool RecordMenu(void *, int line, int item, void *)
{
    gMenuRan = true;
    gMenuLine = line;
    gMenuItem = item;
    return true;
}

TEST_F(HexDumpWindowTest, TheTextAreaOffersTheOuterViewsContextMenu)
{
    view->SetContextMenu("Go\tgo there\n");
    view->SetMenuCallback(RecordMenu);
    String menu;
    view->Inner()->GetContextMenu(2, 0, menu);
    EXPECT_STREQ("Go\tgo there\n", menu.Text());
    gMenuRan = false;
    EXPECT_TRUE(view->Inner()->RunMenuItem(nullptr, 2, 0));
    EXPECT_TRUE(gMenuRan);
    EXPECT_EQ(2, gMenuLine);
    // A menu command sent to the toolbar window itself runs for line 0.
    wxCommandEvent choice(wxEVT_MENU, 1003);
    window->ProcessWindowEvent(choice);
    EXPECT_EQ(0, gMenuLine);
    EXPECT_EQ(3, gMenuItem);
}

TEST_F(HexDumpWindowTest, ToolbarFollowsThePageAndEntryBoxesFormTheirLines)
{
    EXPECT_EQ(wxNOT_FOUND, window->WordSizeBox()->GetSelection());
    // Before any page with no size chosen, "-x" stays out; with no byte
    // order chosen, big-endian is asked for.
    EXPECT_EQ("", window->EntryCommand(HexDumpWindow::kWordSizeBoxId));
    window->AddressBox()->SetValue(ToWx("0x1000"));
    EXPECT_EQ("hd -a 0x1000 -e B", window->EntryCommand(HexDumpWindow::kAddressBoxId));

    view->SetPageCommand("hd -o 0x10 -x 2 -e b -l 9");
    EXPECT_EQ("0x10", Value(window->OffsetBox()));
    EXPECT_EQ("0x1000", Value(window->AddressBox()));
    EXPECT_EQ(1, window->WordSizeBox()->GetSelection());
    EXPECT_EQ(1, window->ByteOrderBox()->GetSelection());
    // A size the box does not offer leaves it as it was.
    view->SetPageCommand("hd -o 0x100000020 -x 16 -e l");
    EXPECT_EQ("0x20", Value(window->OffsetBox()));
    EXPECT_EQ(1, window->WordSizeBox()->GetSelection());
    EXPECT_EQ(0, window->ByteOrderBox()->GetSelection());

    window->WordSizeBox()->SetSelection(2);
    window->ByteOrderBox()->SetSelection(1);
    window->OffsetBox()->SetValue(ToWx("0x40"));
    EXPECT_EQ("hd -o 0x40 -x 4 -e B", window->EntryCommand(HexDumpWindow::kOffsetBoxId));
    window->WordSizeBox()->SetSelection(wxNOT_FOUND);
    window->ByteOrderBox()->SetSelection(0);
    EXPECT_EQ("hd -o 0x40 -x 4 -e L", window->EntryCommand(HexDumpWindow::kOffsetBoxId));

    // Typed values of any length; each is remembered once.
    const std::string longValue = "0x" + std::string(400, '1');
    window->OffsetBox()->SetValue(ToWx(longValue.c_str()));
    EXPECT_EQ("hd -o " + longValue + " -x 4 -e L", window->EntryCommand(HexDumpWindow::kOffsetBoxId));
    ToolbarWindow::RememberEntry(window->AddressBox(), ToWx("0xab"));
    ToolbarWindow::RememberEntry(window->AddressBox(), ToWx("0xAB"));
    ToolbarWindow::RememberEntry(window->AddressBox(), ToWx("0xac"));
    EXPECT_EQ((std::vector<std::string>{"0xab", "0xac"}), Items(window->AddressBox()));
}

class DisasmWindowTest : public ToolbarTest<WxDisasmView> {
protected:
    void SetUp() override { Open("dis:DisTest"); }
};

TEST_F(DisasmWindowTest, EntryLinesFollowTheCheckBoxes)
{
    const struct {
        bool offsets, opcodes, srcLines;
        int box;
        const char *typed;
        const char *line;
    } cases[] = {
        {true, true, true, DisasmWindow::kAddressBoxId, "0x1000", "dis    0x1000"},
        {false, false, false, DisasmWindow::kAddressBoxId, "0x1000", "dis -no  -nb  -ns  0x1000"},
        {true, false, true, DisasmWindow::kOffsetBoxId, "0x400", "dis  -nb   -o 0x400"},
        {true, true, false, DisasmWindow::kOffsetBoxId, "", "dis   -ns  -o "},
    };
    for (const auto &c : cases) {
        window->ShowOffsetsBox()->SetValue(c.offsets);
        window->ShowOpcodesBox()->SetValue(c.opcodes);
        window->ShowSrcLinesBox()->SetValue(c.srcLines);
        (c.box == DisasmWindow::kAddressBoxId ? window->AddressBox() : window->OffsetBox())->SetValue(ToWx(c.typed));
        EXPECT_EQ(c.line, window->EntryCommand(c.box)) << c.line;
    }
    EXPECT_EQ("", window->EntryCommand(DisasmWindow::kShowOffsetsId));
}

TEST_F(DisasmWindowTest, PageCommandsComeBackIntoTheToolbar)
{
    view->SetPageCommand("dis -no -nb -o 0x400 -l 30");
    EXPECT_STREQ("dis -no -nb -o 0x400", view->GetPageCommand());
    EXPECT_EQ("0x400", Value(window->OffsetBox()));
    EXPECT_FALSE(window->ShowOffsetsBox()->GetValue());
    EXPECT_FALSE(window->ShowOpcodesBox()->GetValue());
    EXPECT_TRUE(window->ShowSrcLinesBox()->GetValue());

    // A check box sets its flag and runs nothing.
    window->ShowOffsetsBox()->SetValue(true);
    wxCommandEvent tick(wxEVT_CHECKBOX, DisasmWindow::kShowOffsetsId);
    tick.SetInt(1);
    tick.SetEventObject(window->ShowOffsetsBox());
    window->ShowOffsetsBox()->GetEventHandler()->ProcessEvent(tick);
    EXPECT_TRUE(view->Page().showOffsets);
    EXPECT_TRUE(TestRecord().lines.empty());

    view->SetPageCommand("dis -o 0x100000005");
    EXPECT_EQ("0x5", Value(window->OffsetBox()));
    EXPECT_TRUE(window->ShowOpcodesBox()->GetValue());
}

TEST(DisasmWindow, AddressInASectionShowsInTheAddressBox)
{
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String((std::string("open ") + ZAV_FIXTURES_DIR + "/pe/hello32.exe").c_str())));
    BinaryFile *file = gWorkspace.project->MainFile();
    ASSERT_NE(nullptr, file);
    ASSERT_GT(file->SectionCount(), 0);
    const Section *section = file->SectionAt(0);
    const uint64_t address = section->start.Value() + 0x10;
    char text[64];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(address));

    // Enter on the address with "Show Opcodes" unticked: the listing
    // comes back with its flags in the check boxes.
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String((std::string("dis -a ") + text).c_str())));
    WxDisasmView *view = dynamic_cast<WxDisasmView *>(Frame().MainNotebook()->FindPage("Disasm"));
    ASSERT_NE(nullptr, view) << "\"dis\" shows a disassembly page";
    DisasmWindow *window = view->Window();
    EXPECT_TRUE(window->ShowOpcodesBox()->GetValue());
    window->ShowOpcodesBox()->SetValue(false);
    wxCommandEvent untick(wxEVT_CHECKBOX, DisasmWindow::kShowOpcodesId);
    untick.SetInt(0);
    untick.SetEventObject(window->ShowOpcodesBox());
    window->ShowOpcodesBox()->GetEventHandler()->ProcessEvent(untick);
    PressEnter(window->AddressBox(), text);
    EXPECT_NE(std::string::npos, std::string(view->GetPageCommand()).find("-nb")) << view->GetPageCommand();
    EXPECT_FALSE(window->ShowOpcodesBox()->GetValue());
    EXPECT_TRUE(window->ShowOffsetsBox()->GetValue());
    String shown;
    Address(address).ToString(shown);
    if (std::string(view->GetPageCommand()).find("-a") != std::string::npos) {
        EXPECT_STREQ(shown.Text(), Value(window->AddressBox()).c_str());
    }
    EXPECT_EQ(std::vector<std::string>{text}, Items(window->AddressBox()));
    EXPECT_FALSE(FromWx(view->Inner()->Window()->GetValue()).empty());
}

class DecompWindowTest : public ToolbarTest<WxDecompView> {
protected:
    void SetUp() override { Open("dec:DecTest"); }

    // Clicks the toolbar link; true when a handler consumed the event (so
    // the toolkit opens no browser).
    bool ClickLink(int id)
    {
        wxWindow *link = window->FindWindow(id);
        EXPECT_NE(nullptr, link);
        if (!link)
            return false;
        wxHyperlinkEvent event(link, id, wxEmptyString);
        return link->GetEventHandler()->ProcessEvent(event);
    }
};

TEST_F(DecompWindowTest, LinksRunTheViewsCommandsAndAreConsumed)
{
    for (int id : {DecompWindow::kPreviousId, DecompWindow::kNextId, DecompWindow::kBackId, DecompWindow::kForwardId,
                   DecompWindow::kDisassembleId})
        EXPECT_TRUE(ClickLink(id)) << id;
    EXPECT_TRUE(TestRecord().lines.empty()) << "no commands: nothing runs";

    view->SetPrevProcCommand("test-record prev");
    view->SetNextProcCommand("test-record next");
    view->SetDisasmCommand("test-record dis");
    ClickLink(DecompWindow::kPreviousId);
    ClickLink(DecompWindow::kNextId);
    ClickLink(DecompWindow::kDisassembleId);
    ClickLink(DecompWindow::kBackId);
    ClickLink(DecompWindow::kForwardId);
    EXPECT_EQ((std::vector<std::string>{"prev", "next", "dis"}), TestRecord().lines);

    // The page command is read in the hex-dump form, and shown nowhere.
    view->SetPageCommand("zav main -l 4");
    EXPECT_STREQ("zav main", view->GetPageCommand());
}

TEST_F(DecompWindowTest, AddressEnterRunsZavAndRemembersTheNameOnce)
{
    PressEnter(window->AddressBox(), "main");
    PressEnter(window->AddressBox(), "MAIN");
    EXPECT_EQ(std::vector<std::string>{"main"}, Items(window->AddressBox()));
    EXPECT_NE(nullptr, Frame().MainNotebook()->FindPage("Decompile")) << "\"zav\" writes its page";
}

// After "open", "zav main" fills the "Decompile" page; "Next" shows the next
// procedure, "Previous" at the first one runs nothing, "Disassemble" opens
// the listing of the procedure shown.
TEST(DecompWindow, DecompiledProceduresFromTheToolbarLinks)
{
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String((std::string("open ") + ZAV_FIXTURES_DIR + "/elf/prog-i686").c_str())));
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String("zav main")));
    WxDecompView *view = dynamic_cast<WxDecompView *>(Frame().MainNotebook()->FindPage("Decompile"));
    ASSERT_NE(nullptr, view) << "\"zav\" shows a decompiled-code page";
    DecompWindow *window = view->Window();
    auto text = [view] { return FromWx(view->Inner()->Window()->GetValue()); };
    auto click = [window](int id) {
        wxWindow *link = window->FindWindow(id);
        ASSERT_NE(nullptr, link);
        wxHyperlinkEvent event(link, id, wxEmptyString);
        link->GetEventHandler()->ProcessEvent(event);
    };
    const std::string mainText = text();
    EXPECT_NE(std::string::npos, mainText.find("\nmain(")) << mainText;

    // Next: another procedure's text.
    ASSERT_FALSE(std::string(view->GetNextProcCommand()).empty());
    click(DecompWindow::kNextId);
    const std::string nextText = text();
    EXPECT_NE(mainText, nextText);
    EXPECT_EQ(std::string::npos, nextText.find("\nmain(")) << nextText;

    // Walk back to the first procedure; Previous there runs nothing.
    for (int i = 0; i < 1000 && view->GetPrevProcCommand()[0] != '\0'; ++i)
        click(DecompWindow::kPreviousId);
    ASSERT_STREQ("", view->GetPrevProcCommand());
    const std::string firstText = text();
    click(DecompWindow::kPreviousId);
    EXPECT_EQ(firstText, text());

    // A procedure name typed into the Address box, blanks around it.
    PressEnter(window->AddressBox(), " main ");
    EXPECT_NE(std::string::npos, text().find("\nmain(")) << text();

    // Disassemble: the listing of the procedure shown.
    ASSERT_FALSE(std::string(view->GetDisasmCommand()).empty());
    click(DecompWindow::kDisassembleId);
    EXPECT_NE(nullptr, dynamic_cast<WxDisasmView *>(Frame().MainNotebook()->FindPage("Disasm")));
}

// Lines of the text area's text, the last one with or without its end.
int LineCount(const std::string &text)
{
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines + (!text.empty() && text.back() != '\n');
}

TEST(HexDumpWindow, OpenedFilePagesFromTheToolbarAndTheKeys)
{
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String((std::string("open ") + ZAV_FIXTURES_DIR + "/pe/hello32.exe").c_str())));
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String("hd 0")));
    WxHexDumpView *view = dynamic_cast<WxHexDumpView *>(Frame().MainNotebook()->FindPage("HexDump"));
    ASSERT_NE(nullptr, view) << "\"hd\" shows a hex-dump page";
    HexDumpWindow *window = view->Window();
    Frame().MainNotebook()->SelectPage(view);
    ASSERT_TRUE(RunEventLoopUntil([window] { return window->IsShownOnScreen(); }));
    // Once the page has its size, the resize reruns it as long as the text
    // area, without a line count.
    const bool filled = RunEventLoopUntil([view] {
        const int lines = view->GetVisibleLines();
        return lines > 2 && LineCount(FromWx(view->Inner()->Window()->GetValue())) >= lines;
    });
    ASSERT_TRUE(filled) << view->GetVisibleLines() << " lines visible, shown:\n"
                        << FromWx(view->Inner()->Window()->GetValue()) << "\n" << view->GetPageCommand();
    EXPECT_EQ(std::string::npos, std::string(view->GetPageCommand()).find(" -l"));
    EXPECT_EQ("0x0", Value(window->OffsetBox()));
    EXPECT_EQ("8-bit", FromWx(window->WordSizeBox()->GetStringSelection()));
    EXPECT_EQ("LSB-first (little-endian)", FromWx(window->ByteOrderBox()->GetStringSelection()));

    // Page Down on the window runs the page-down command; the Offset box
    // follows.
    const std::string pageDown = view->GetPageDownCommand();
    ASSERT_FALSE(pageDown.empty());
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_PAGEDOWN;
    key.SetEventObject(window);
    window->ProcessWindowEvent(key);
    EXPECT_EQ(pageDown, view->GetPageCommand());
    EXPECT_NE("0x0", Value(window->OffsetBox()));

    // Enter in the Address box with a word size and byte order chosen.
    BinaryFile *file = gWorkspace.project->MainFile();
    ASSERT_NE(nullptr, file);
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(file->SectionAt(0)->start.Value()));
    window->WordSizeBox()->SetSelection(2);
    window->ByteOrderBox()->SetSelection(1);
    window->AddressBox()->SetValue(ToWx(text));
    EXPECT_EQ(std::string("hd -a ") + text + " -x 4 -e B", window->EntryCommand(HexDumpWindow::kAddressBoxId));
    PressEnter(window->AddressBox(), text);
    EXPECT_NE(std::string::npos, std::string(view->GetPageCommand()).find("-x 4")) << view->GetPageCommand();
    EXPECT_EQ("32-bit", FromWx(window->WordSizeBox()->GetStringSelection()));
    EXPECT_EQ(std::vector<std::string>{text}, Items(window->AddressBox()));

    // The byte order chosen stays with the page and the pages after it.
    const char *const msbFirst = "MSB-first (big-endian)";
    EXPECT_EQ(msbFirst, FromWx(window->ByteOrderBox()->GetStringSelection()));
    const std::string firstLine = FromWx(view->Inner()->Window()->GetLineText(0));
    window->ProcessWindowEvent(key);
    EXPECT_EQ(msbFirst, FromWx(window->ByteOrderBox()->GetStringSelection())) << view->GetPageCommand();
    EXPECT_NE(std::string::npos, std::string(view->GetPageCommand()).find("-e B")) << view->GetPageCommand();
    // The page before again: the same units, most significant byte first.
    wxKeyEvent up(wxEVT_KEY_DOWN);
    up.m_keyCode = WXK_PAGEUP;
    up.SetEventObject(window);
    window->ProcessWindowEvent(up);
    EXPECT_EQ(firstLine, FromWx(view->Inner()->Window()->GetLineText(0)));
}

} // namespace
