// The HTML window: a page is collected and shown at its end, links are
// HTML anchors whatever characters their commands hold, and a click on a
// link runs exactly its command line in the console, on the welcome page,
// the command table, the file map and the PE dump.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/MainFrame.h"
#include "gui/Notebook.h"
#include "gui/WxHtmlView.h"
#include "gui/WxText.h"
#include "shell/Workspace.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

// The first cell of the page whose link's target starts with `prefix`.
wxHtmlCell *FindLinkCell(HtmlWindow *window, const std::string &prefix)
{
    std::vector<wxHtmlCell *> pending{window->GetInternalRepresentation()};
    while (!pending.empty()) {
        wxHtmlCell *cell = pending.back();
        pending.pop_back();
        for (; cell; cell = cell->GetNext()) {
            if (wxHtmlCell *child = cell->GetFirstChild()) {
                // A container answers for the cell at its corner.
                pending.push_back(child);
                continue;
            }
            const wxHtmlLinkInfo *link = cell->GetLink();
            if (link && FromWx(link->GetHref()).compare(0, prefix.size(), prefix) == 0)
                return cell;
        }
    }
    return nullptr;
}

// Brings the view's page to the front and clicks its link with a real
// pointer; false when the page has no such link.
bool ClickLink(WxHtmlView *view, const std::string &prefix)
{
    Frame().MainNotebook()->SelectPage(view);
    RunEventLoopFor(150);
    HtmlWindow *window = view->Window();
    wxHtmlCell *cell = FindLinkCell(window, prefix);
    if (!cell)
        return false;
    // Scrolled so that the link is in the middle of the window.
    const wxPoint at = cell->GetAbsPos() + wxPoint(cell->GetWidth() / 2, cell->GetHeight() / 2);
    int unitX = 1, unitY = 1;
    window->GetScrollPixelsPerUnit(&unitX, &unitY);
    window->Scroll(0, std::max(0, at.y - window->GetClientSize().GetHeight() / 2) / std::max(1, unitY));
    RunEventLoopFor(50);
    ClickAt(window, window->CalcScrolledPosition(at), wxMOUSE_BTN_LEFT);
    return true;
}

std::string Shown(WxHtmlView *view) { return FromWx(view->Window()->ToText()); }

WxHtmlView *NewPage(const char *name)
{
    BaseView *view = gWorkspace.OpenView((std::string("html:") + name).c_str());
    gWorkspace.RegisterView(view);
    return dynamic_cast<WxHtmlView *>(view);
}

WxHtmlView *PageNamed(const char *name)
{
    return dynamic_cast<WxHtmlView *>(Frame().MainNotebook()->FindPage(name));
}

TEST(HtmlWindow, PageIsCollectedAndShownAtItsEnd)
{
    WxHtmlView *view = NewPage("Collect");
    ASSERT_NE(nullptr, view);
    EXPECT_EQ("htmlWindow", FromWx(view->Window()->GetName()));
    view->Begin();
    view->WriteLine("one");
    view->WriteLine("t@@wo");
    view->WriteLine("three");
    EXPECT_EQ(std::string::npos, Shown(view).find("one")) << "nothing shows before the end";
    view->End();
    EXPECT_STREQ("<html><body><pre>\none\nt@wo\nthree\n</pre></body></html>\n", view->Window()->pageText.Text());
    EXPECT_NE(std::string::npos, Shown(view).find("t@wo"));

    // Without pre mode each line ends in "<br>\n"; the raw sink takes
    // its "@" as it is, and the page grows until it is started again.
    view->Assign("<b>x</b>");
    view->WriteLine("y");
    *view << "@raw@";
    EXPECT_STREQ("<b>x</b>y<br>\n@raw@", view->Window()->pageText.Text());
    view->End();
    view->WriteLine("later");
    EXPECT_NE(std::string::npos, Shown(view).find("@raw@"));
    EXPECT_EQ(std::string::npos, Shown(view).find("later"));

    // The engine deleting the view takes its page away.
    const size_t pages = Frame().MainNotebook()->GetPageCount();
    delete view;
    EXPECT_EQ(pages - 1, Frame().MainNotebook()->GetPageCount());
    EXPECT_EQ(nullptr, Frame().MainNotebook()->FindPage("Collect"));
}

TEST(HtmlWindow, ClickedLinkRunsExactlyItsCommand)
{
    WxHtmlView *view = NewPage("Links");
    ASSERT_NE(nullptr, view);
    const std::string longArgument(700, 'L');
    view->Begin();
    view->WriteLine("@test-record a@@b & <c> \"q\"@click <me>@ and more");
    view->WriteLine(("@test-record " + longArgument + "@long@").c_str());
    view->Append("<a href=\"\">empty</a>\n");
    view->End();
    EXPECT_NE(std::string::npos, Shown(view).find("click <me> and more"));

    TestRecord().lines.clear();
    ASSERT_TRUE(ClickLink(view, "test-record a@b"));
    ASSERT_EQ(1u, TestRecord().lines.size());
    EXPECT_EQ("a@b & <c> \"q\"", TestRecord().lines[0]);
    ASSERT_TRUE(ClickLink(view, "test-record LLL"));
    ASSERT_EQ(2u, TestRecord().lines.size());
    EXPECT_EQ(longArgument, TestRecord().lines[1]) << "run whole, not cut";
    EXPECT_NE(std::string::npos, Shown(view).find("click <me>")) << "the page stays";

    // An empty target is the empty command line.
    const size_t before = ConsoleText().size();
    view->Window()->OnLinkClicked(wxHtmlLinkInfo(wxEmptyString));
    EXPECT_EQ(": command not found.\n", ConsoleText().substr(before));
}

TEST(HtmlWindow, WelcomePageHelpLinkOpensTheCommandTable)
{
    ASSERT_GE(Frame().MainNotebook()->Count(), 1);
    EXPECT_EQ("Welcome", FromWx(Frame().MainNotebook()->NameAt(0))) << "the first page";
    WxHtmlView *welcome = PageNamed("Welcome");
    ASSERT_NE(nullptr, welcome);
    EXPECT_NE(std::string::npos, Shown(welcome).find("Welcome to ZavQuarn"));
    ASSERT_TRUE(ClickLink(welcome, "help"));
    WxHtmlView *help = PageNamed("HelpView");
    ASSERT_NE(nullptr, help) << "the link made the help page";
    EXPECT_NE(std::string::npos, Shown(help).find("Open a file.")) << Shown(help);
    EXPECT_EQ(help->Window(), Frame().MainNotebook()->GetCurrentPage());
}

TEST(HtmlWindow, RecentProjectLinksRunOnTheirExactPaths)
{
    // A project saved under a name holding the HTML metacharacters: the
    // welcome page shows the path as it is, and its link loads it.
    const std::string path = std::string(std::getenv("HOME")) + "/a \"q\" & <b>.zpj";
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String((std::string("open ") + ZAV_FIXTURES_DIR + "/elf/prog-i686").c_str())));
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String(("save-project " + path).c_str())));
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String("close")));
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String("welcome-page")));
    WxHtmlView *welcome = PageNamed("Welcome");
    ASSERT_NE(nullptr, welcome);
    EXPECT_NE(std::string::npos, Shown(welcome).find(path)) << Shown(welcome);
    ASSERT_TRUE(ClickLink(welcome, "load-project " + path)) << "a link with the whole path";
    // The project opened: "load-project" found the file.
    EXPECT_TRUE(RunEventLoopUntil([] { return gWorkspace.activeFile != nullptr; })) << ConsoleText();
}

// A copy of the PE fixture whose ".rdata" section is named r@<&"d.
std::string CraftedPe()
{
    std::ifstream in((ZAV_FIXTURES_DIR + "/pe/hello32.exe"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = bytes.find(std::string(".rdata\0\0", 8));
    EXPECT_NE(std::string::npos, at);
    if (at != std::string::npos)
        bytes.replace(at, 8, std::string("r@<&\"d\0\0", 8));
    const std::string path = std::string(std::getenv("HOME")) + "/crafted@name.exe";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(HtmlWindow, FileMapAndPeDumpShowNamesLiterallyAndRunTheirLinks)
{
    const std::string path = CraftedPe();
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String(("open " + path).c_str())));
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String("filemap")));
    WxHtmlView *fileMap = PageNamed("filemap");
    ASSERT_NE(nullptr, fileMap);
    EXPECT_NE(std::string::npos, Shown(fileMap).find("r@<&\"d")) << Shown(fileMap);
    EXPECT_EQ(nullptr, PageNamed("PE Dump"));

    // The header regions link to the header dump, whose directory links
    // replace the page with their own dumps.
    ASSERT_TRUE(ClickLink(fileMap, "pe-dump -h"));
    WxHtmlView *peDump = PageNamed("PE Dump");
    ASSERT_NE(nullptr, peDump);
    EXPECT_NE(std::string::npos, Shown(peDump).find("Address of Entry Point")) << Shown(peDump);
    EXPECT_NE(std::string::npos, Shown(peDump).find("/crafted@name.exe")) << Shown(peDump);
    ASSERT_TRUE(ClickLink(peDump, "pe-dump -i"));
    EXPECT_EQ(std::string::npos, Shown(peDump).find("Address of Entry Point"));
    EXPECT_NE(std::string::npos, Shown(peDump).find("KERNEL32.dll")) << Shown(peDump);
}

} // namespace
