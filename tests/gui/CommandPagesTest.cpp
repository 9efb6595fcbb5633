// What the window does with the pages commands write: the page a command
// writes comes to the front, a typed line leaves the focus in the console,
// a page written anew shows its start, the procedure lists follow the file
// opened, and a resize during a long command is laid out after it.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>


#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/uiaction.h>

#include "gui/CmdView.h"
#include "gui/EditLine.h"
#include "gui/MainFrame.h"
#include "gui/Notebook.h"
#include "gui/WxDecompView.h"
#include "gui/WxDisasmView.h"
#include "gui/WxHexDumpView.h"
#include "gui/WxHtmlView.h"
#include "gui/WxHyperTextView.h"
#include "gui/WxListView.h"
#include "gui/WxText.h"
#include "binfile/BinaryFile.h"
#include "binfile/SymbolTable.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"
#include "shell/Project.h"
#include "shell/Command.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

const std::string kProgram = (ZAV_FIXTURES_DIR + "/elf/prog-i686");

bool Line(const char *line) { return gWorkspace.ExecuteInCommandView(String(line)); }

bool Open(const char *path) { return Line((std::string("open ") + path).c_str()); }

BaseView *Page(const char *title) { return Frame().MainNotebook()->FindPage(title); }

// The view of the centre notebook's selected page, or none.
BaseView *FrontPage()
{
    Notebook &pages = *Frame().MainNotebook();
    const int selected = pages.GetSelection();
    if (selected < 0)
        return nullptr;
    wxWindow *window = pages.GetPage(static_cast<size_t>(selected));
    if (!gWorkspace.views)
        return nullptr;
    for (BaseView *view : {Page("Symbols"), Page("Disasm"), Page("Decompile"), Page("HexDump"), Page("TargetMap"),
                           Page("Call Tree")})
        if (view && view->GetWindow() == window)
            return view;
    return nullptr;
}

// The text area of a hypertext page or of a toolbar window's page.
HyperTextWindow *TextOf(BaseView *view)
{
    WxHyperTextView *text = dynamic_cast<WxHyperTextView *>(view);
    if (WxHexDumpView *dump = dynamic_cast<WxHexDumpView *>(view))
        text = dump->Inner();
    if (WxDisasmView *listing = dynamic_cast<WxDisasmView *>(view))
        text = listing->Inner();
    if (WxDecompView *decompiled = dynamic_cast<WxDecompView *>(view))
        text = decompiled->Inner();
    return text ? text->Window() : nullptr;
}

// The line and column of the character in the text area's top left
// corner: 0, 0 when the page shows its start.
std::pair<long, long> TopLeft(wxTextCtrl *text)
{
    long column = -1, line = -1;
    text->HitTest(wxPoint(1, 1), &column, &line);
    return {line, column};
}

TEST(CommandPages, ThePageACommandWritesComesToTheFront)
{
    ASSERT_TRUE(Open(kProgram.c_str()));
    ASSERT_NE(nullptr, Page("Disasm")) << "\"open\" lists the code";
    EXPECT_EQ(Page("Disasm"), FrontPage()) << "the listing is the last page \"open\" writes";
    ASSERT_TRUE(Line("showsyms"));
    ASSERT_NE(nullptr, Page("Symbols"));
    EXPECT_EQ(Page("Symbols"), FrontPage());

    // "dis" writes its existing page: it comes to the front.
    Frame().MainNotebook()->SelectPage(Page("Symbols"));
    ASSERT_EQ(Page("Symbols"), FrontPage());
    ASSERT_TRUE(Line("dis main"));
    EXPECT_EQ(Page("Disasm"), FrontPage());

    // A command that fails shows its failure on its page, which comes to
    // the front all the same.
    Frame().MainNotebook()->SelectPage(Page("Symbols"));
    EXPECT_FALSE(Line("dis no_such_name"));
    EXPECT_EQ(Page("Disasm"), FrontPage());

    // A page drawn again for its new size stays behind.
    Frame().MainNotebook()->SelectPage(Page("Symbols"));
    BaseView *listing = Page("Disasm");
    TextOf(listing)->SetSize(300, 200);
    TextOf(listing)->SetSize(320, 240);
    RunEventLoopFor(200);
    EXPECT_EQ(Page("Symbols"), FrontPage());
}

TEST(CommandPages, TheFocusStaysInTheConsoleAfterATypedLine)
{
    ASSERT_TRUE(Line("close"));
    EditLine *input = Frame().CommandConsole()->Console()->Input();
    input->SetFocus();
    RunEventLoopFor(100);
    ASSERT_EQ(input, wxWindow::FindFocus());
    // Real keys: lines that open a file and write pages, each typed right
    // after the one before.
    wxUIActionSimulator keys;
    for (const std::string &line : {std::string("open ") + kProgram, std::string("showsyms"), std::string("calltree")}) {
        keys.Text(line.c_str());
        keys.Char(WXK_RETURN);
        RunEventLoopFor(300);
        EXPECT_EQ(input, wxWindow::FindFocus()) << line;
    }
    // On a busy machine the last line may still be on its way.
    RunEventLoopUntil([] { return Page("Call Tree") != nullptr; }, 30000);
    EXPECT_NE(nullptr, Page("Call Tree")) << ConsoleText();
    EXPECT_EQ(Page("Call Tree"), FrontPage());
}

// Whether the text is longer than its window.
bool LongerThanItsWindow(HyperTextWindow *text)
{
    return text->GetNumberOfLines() * text->LineHeight() > text->GetClientSize().GetHeight();
}

TEST(CommandPages, PagesWrittenAnewShowTheirStart)
{
    // A small window: the pages are longer and wider than their windows.
    const wxSize size = Frame().GetSize();
    Frame().SetSize(520, 480);
    RunEventLoopFor(200);
    ASSERT_TRUE(Open((ZAV_FIXTURES_DIR + "/elf/shapes-i686").c_str()));

    // A list, made and then written again.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(Line("showsyms"));
        HyperTextWindow *symbols = TextOf(Page("Symbols"));
        ASSERT_NE(nullptr, symbols);
        RunEventLoopFor(200);
        ASSERT_TRUE(LongerThanItsWindow(symbols));
        EXPECT_EQ(std::make_pair(0L, 0L), TopLeft(symbols)) << pass;
    }

    // A procedure decompiled while its page is hidden.
    ASSERT_TRUE(Line("zav main"));
    BaseView *decompiled = Page("Decompile");
    ASSERT_NE(nullptr, decompiled);
    Frame().MainNotebook()->SelectPage(Page("Symbols"));
    RunEventLoopFor(100);
    ASSERT_TRUE(Line("zav cases"));
    Frame().MainNotebook()->SelectPage(decompiled);
    RunEventLoopFor(200);
    ASSERT_TRUE(LongerThanItsWindow(TextOf(decompiled)));
    EXPECT_EQ(std::make_pair(0L, 0L), TopLeft(TextOf(decompiled)));

    // A new hex-dump page: the offset column in view.
    if (BaseView *old = Page("HexDump")) {
        Frame().MainNotebook()->RemovePage(old);
        delete old;
    }
    ASSERT_TRUE(Line("hd 0"));
    HyperTextWindow *dump = TextOf(Page("HexDump"));
    ASSERT_NE(nullptr, dump);
    RunEventLoopFor(300);
    ASSERT_GT(dump->GetLineLength(0) * dump->CharWidth(), dump->GetClientSize().GetWidth());
    EXPECT_EQ(std::make_pair(0L, 0L), TopLeft(dump)) << FromWx(dump->GetValue());

    Frame().SetSize(size);
    RunEventLoopFor(200);
}

TEST(CommandPages, ProcedureListsFollowTheFileOpened)
{
    ASSERT_TRUE(Open((ZAV_FIXTURES_DIR + "/elf/switch-x86_64").c_str()));
    ASSERT_TRUE(Line("showprocs"));
    WxListView *procs = dynamic_cast<WxListView *>(gWorkspace.views->Find("Procedures"));
    WxListView *facts = dynamic_cast<WxListView *>(gWorkspace.views->Find("ProcInfo"));
    ASSERT_NE(nullptr, procs);
    ASSERT_NE(nullptr, facts) << "a docked view from the start";
    const int before = procs->Window()->GetItemCount();
    ASSERT_GT(before, 0);
    const ProcList *list = gWorkspace.project->MainFile()->symbols.Procs();
    ASSERT_TRUE(list && list->Count() > 0);
    String entry;
    list->At(0)->Entry().ToString(entry);
    ASSERT_TRUE(Line((std::string("procinfo ") + entry.Text()).c_str()));
    ASSERT_GT(facts->Window()->GetItemCount(), 0);

    // Another file: its procedures, and no procedure's facts.
    ASSERT_TRUE(Open(kProgram.c_str()));
    const ProcList *now = gWorkspace.project->MainFile()->symbols.Procs();
    ASSERT_NE(nullptr, now);
    ASSERT_NE(before, now->Count());
    EXPECT_EQ(now->Count(), procs->Window()->GetItemCount());
    EXPECT_EQ(0, facts->Window()->GetItemCount());
    // Closed: none.
    ASSERT_TRUE(Line("close"));
    EXPECT_EQ(0, procs->Window()->GetItemCount());
}

// The text a page shows: a hypertext page's text, an HTML page's source.
std::string PageText(BaseView *view)
{
    if (HyperTextWindow *text = TextOf(view))
        return FromWx(text->GetValue());
    if (WxHtmlView *html = dynamic_cast<WxHtmlView *>(view))
        return html->Window() ? html->Window()->pageText.Text() : "";
    return "";
}

TEST(CommandPages, NoPageShowsTheFileOpenedBefore)
{
    // Every page that shows an ELF file's content, its links included.
    ASSERT_TRUE(Open(kProgram.c_str()));
    const char *const lines[] = {"zav main", "showsyms", "hd 0", "calltree", "filemap"};
    const char *const titles[] = {"Decompile", "Symbols", "HexDump", "Call Tree", "filemap"};
    for (const char *line : lines)
        ASSERT_TRUE(Line(line)) << line;
    for (const char *title : titles) {
        ASSERT_NE(nullptr, Page(title)) << title;
        // Its addresses (0x0804....) or its header bytes.
        const std::string text = PageText(Page(title));
        EXPECT_TRUE(text.find("08048") != std::string::npos || text.find("ELF") != std::string::npos)
            << title << ": " << text.substr(0, 200);
    }
    ASSERT_GT(TextOf(Page("Symbols"))->Links().size(), 0u);

    // A PE program: what is left shows it, or nothing.
    ASSERT_TRUE(Open((ZAV_FIXTURES_DIR + "/pe/hello32.exe").c_str()));
    for (const char *title : titles) {
        BaseView *page = Page(title);
        ASSERT_NE(nullptr, page) << title << " stays, emptied";
        const std::string text = PageText(page);
        EXPECT_EQ(std::string::npos, text.find("08048")) << title << ": " << text.substr(0, 200);
        EXPECT_EQ(std::string::npos, text.find("ELF")) << title;
        EXPECT_EQ(std::string::npos, text.find("__libc_start_main")) << title;
    }
    // No link and no paging command runs against the new file.
    for (const char *title : {"Decompile", "Symbols", "HexDump", "Call Tree"}) {
        EXPECT_TRUE(TextOf(Page(title))->Links().empty()) << title;
        EXPECT_STREQ("", dynamic_cast<HyperTextView *>(Page(title))->GetPageCommand()) << title;
    }
    // The listing "open" wrote is the new file's, its toolbar too.
    WxDisasmView *listing = dynamic_cast<WxDisasmView *>(Page("Disasm"));
    ASSERT_NE(nullptr, listing);
    EXPECT_EQ(std::string::npos, PageText(listing).find("08048"));
    const std::string box = FromWx(listing->Window()->AddressBox()->GetValue());
    EXPECT_NE(0u, box.find("0x0804")) << box;

    // Pages that belong to no file stay.
    ASSERT_TRUE(Line("help"));
    const std::string help = PageText(Page("HelpView"));
    ASSERT_FALSE(help.empty());
    ASSERT_TRUE(Open(kProgram.c_str()));
    EXPECT_EQ(help, PageText(Page("HelpView")));
}

TEST(CommandPages, AFailedCommandsPageComesToTheFront)
{
    ASSERT_TRUE(Open(kProgram.c_str()));
    ASSERT_TRUE(Line("zav main"));
    ASSERT_TRUE(Line("showsyms"));
    ASSERT_EQ(Page("Symbols"), FrontPage());
    EXPECT_FALSE(Line("zav 0x12345"));
    EXPECT_EQ(Page("Decompile"), FrontPage());
    EXPECT_NE(std::string::npos, PageText(Page("Decompile")).find("No procedure at that address."))
        << PageText(Page("Decompile"));
}

} // namespace

namespace {

// The X window of the main frame, through the toolkit's own functions (the
// tests see neither their headers nor their library).
unsigned long FrameXid()
{
    using GetWindow = void *(*)(void *);
    using GetXid = unsigned long (*)(void *);
    auto getWindow = reinterpret_cast<GetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    auto getXid = reinterpret_cast<GetXid>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
    return getWindow && getXid ? getXid(getWindow(Frame().GetHandle())) : 0;
}

// "test-busy W H": the window is resized to W x H (as the user resizes it)
// while the command keeps the program busy for a second.
class BusyCommand : public Command {
public:
    BusyCommand() : Command("test-busy", "Resizes the window while busy.", "") {}
    bool Execute(char *arguments, Workspace &) override
    {
        int width = 0, height = 0;
        std::sscanf(arguments, "%d %d", &width, &height);
        const unsigned long id = FrameXid();
        const std::string resize = "xdotool windowsize " + std::to_string(id) + " " + std::to_string(width) + " " +
                                   std::to_string(height);
        EXPECT_EQ(0, std::system(resize.c_str()));
        wxMilliSleep(1000);
        return true;
    }
};

TEST(CommandPages, TheLayoutFollowsAResizeDuringALongCommand)
{
    static BusyCommand *busy = new BusyCommand; // commands live as long as the program
    (void)busy;
    const wxSize before = Frame().GetSize();
    ASSERT_TRUE(Line("test-busy 700 500"));
    RunEventLoopFor(500);
    ASSERT_EQ(wxSize(700, 500), Frame().GetSize());
    // The centre notebook spans the window; the panes below reach its
    // bottom edge.
    const wxSize client = Frame().GetClientSize();
    const wxRect centre = Frame().MainNotebook()->GetRect();
    EXPECT_NEAR(client.GetWidth(), centre.GetRight() + 1, 3);
    int bottom = 0;
    for (const char *pane : {"InfoNotebook", "Project", "ProcInfo"}) {
        wxAuiPaneInfo &info = Frame().DockManager().GetPane(wxString::FromAscii(pane));
        if (info.IsOk() && info.IsShown() && info.window)
            bottom = std::max(bottom, info.window->GetRect().GetBottom() + 1);
    }
    EXPECT_NEAR(client.GetHeight(), bottom, 3);
    Frame().SetSize(before);
    RunEventLoopFor(200);
}

} // namespace
