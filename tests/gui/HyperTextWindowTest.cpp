// The hypertext window: the markup and comment scanners, link and comment
// colours, the styled lines, link clicks (also once the text is
// scrolled), the paging keys, resizing and the context menu, and the
// "TargetMap" page that "open" shows.
#include <algorithm>
#include <cstdio>
#include <wx/image.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/uiaction.h>

#include "foundation/ReportError.h"
#include "gui/HyperTextMarkup.h"
#include "gui/MainFrame.h"
#include "gui/Notebook.h"
#include "gui/PopupCommandMenu.h"
#include "gui/TextStyles.h"
#include "gui/WxHyperTextView.h"
#include "gui/WxText.h"
#include "shell/Workspace.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

std::string Records(const std::vector<HyperLink> &links)
{
    std::string out;
    for (const HyperLink &link : links) {
        out += "[" + std::to_string(link.start) + "," + std::to_string(link.length);
        if (!link.command.IsEmpty())
            out += "," + std::string(link.command.Text());
        out += "]";
    }
    return out;
}

TEST(HyperTextMarkup, VisibleTextAndLinks)
{
    struct Case {
        const char *text;
        long first;
        const char *shown;
        const char *links;
    } cases[] = {
        {"a@@b", 0, "a@b", ""},
        {"x @zav 0x1000@main@ y", 0, "x main y", "[2,4,zav 0x1000]"},
        {"x @zav 0x1000@main@ y", 100, "x main y", "[102,4,zav 0x1000]"},
        {"@a@one@ @b@two@", 0, "one two", "[0,3,a][4,3,b]"},
        // The command is taken as written, blanks included.
        {"@ a  b @x@", 0, "x", "[0,1, a  b ]"},
        // An empty visible part: a link nothing can hit.
        {"go @cmd@", 0, "go ", "[3,0,cmd]"},
        // A visible part without its "@" links the rest of the text.
        {"go @cmd@rest of it", 0, "go rest of it", "[3,10,cmd]"},
        // A command without its "@" hides everything from the link on.
        {"before @never closed", 0, "before ", ""},
        {"tail @", 0, "tail ", ""},
        // "@@" is one "@" inside both parts of a link too.
        {"@targetmap r@@d@r@@d@ end", 0, "r@d end", "[0,3,targetmap r@d]"},
        {"@zav _WinMain@@16@_WinMain@@16@", 0, "_WinMain@16", "[0,11,zav _WinMain@16]"},
        {"@cmd@@@b", 0, "b", "[0,1,cmd@]"},
        {"ab@cmd@@", 0, "ab", ""},
        {"", 0, "", ""},
        {nullptr, 0, "", ""},
    };
    for (const Case &c : cases) {
        std::string shown;
        std::vector<HyperLink> links;
        AppendMarkup(c.text, c.first, shown, links);
        EXPECT_EQ(c.shown, shown) << (c.text ? c.text : "(none)");
        EXPECT_EQ(c.links, Records(links)) << (c.text ? c.text : "(none)");
    }
}

TEST(HyperTextMarkup, CommentRuns)
{
    struct Case {
        const char *text;
        long base;
        const char *runs;
    } cases[] = {
        {"a = b; // c\nd // e", 0, "[7,4][14,4]"},
        {"// one\n// two\n", 10, "[10,6][17,6]"},
        {"x //", 0, "[2,2]"},
        {"a / / b /", 0, ""},
        // Quoted strings hide "//"; a backslash escapes the next character.
        {"s = '//' // c", 0, "[9,4]"},
        {"s = \"a\\\"//\" // c", 0, "[12,4]"},
        // A quote that is not closed ends the scan.
        {"it's // not coloured\n// nor this", 0, ""},
        {"ok // yes\n\"open // no", 0, "[3,6]"},
    };
    for (const Case &c : cases) {
        std::vector<ColouredRun> runs;
        ColourSyntax(c.text, c.base, runs);
        EXPECT_EQ(c.runs, Records(runs)) << c.text;
    }
}

// Colours of the control's text.
wxColour ColourAt(HyperTextWindow *window, long position)
{
    wxTextAttr style;
    if (!window->GetStyle(position, style) || !style.HasTextColour())
        return wxColour();
    return style.GetTextColour();
}

const wxColour kBlue(0, 0, 255);
const wxColour kGrey(160, 160, 160);

std::string Shown(HyperTextWindow *window) { return FromWx(window->GetValue()); }

long Find(HyperTextWindow *window, const char *text)
{
    const size_t at = Shown(window).find(text);
    return at == std::string::npos ? -1 : static_cast<long>(at);
}

// The client point in the middle of the character at `position`.
wxPoint PointOf(HyperTextWindow *window, long position)
{
    const wxPoint corner = window->PositionToCoords(position);
    return corner + wxPoint(window->CharWidth() / 2, window->LineHeight() / 2);
}

// Scrolls the character at `position` into the window, with the caret,
// and waits until the screen shows it there.
bool ShowAt(HyperTextWindow *window, long position)
{
    const auto shown = [window, position] {
        const int y = window->PositionToCoords(position).y;
        return y >= 0 && y + window->LineHeight() <= window->GetClientSize().GetHeight();
    };
    // Shown, and still so a moment later: a page just brought to the
    // front is laid out again, and may scroll back.
    for (int attempt = 0; attempt < 20; ++attempt) {
        window->SetInsertionPoint(position);
        window->ShowPosition(position);
        RunEventLoopFor(150);
        if (shown()) {
            RunEventLoopFor(150);
            if (shown())
                return true;
        }
    }
    return false;
}

// The position of the character at the window's top left corner.
long TopLeft(HyperTextWindow *window)
{
    long position = -1;
    window->HitTest(wxPoint(2, 2), &position);
    return position;
}

// One "htxt" page per test, removed at its end.
class HyperTextWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        BaseView *made = gWorkspace.OpenView("htxt:HtxtTest");
        gWorkspace.RegisterView(made);
        view = dynamic_cast<WxHyperTextView *>(made);
        ASSERT_NE(nullptr, view);
        window = view->Window();
        Frame().MainNotebook()->SelectPage(view);
        RunEventLoopFor(100);
        TestRecord().lines.clear();
    }
    void TearDown() override { delete view; }

    // `count` lines "line N" with a link "@test-record N@line N@".
    void WriteNumberedLines(int count)
    {
        view->Begin();
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            view->WriteLine(("@test-record " + n + "@line " + n + "@").c_str());
        }
        view->Refresh();
        RunEventLoopFor(50);
    }

    WxHyperTextView *view = nullptr;
    HyperTextWindow *window = nullptr;
};

TEST_F(HyperTextWindowTest, AssignColoursCommentsAndWriteAppendsAtTheEnd)
{
    EXPECT_EQ("text", FromWx(window->GetName()));
    view->Assign("// c @zav 1@first@\nplain @zav 2@second@\n");
    EXPECT_EQ("// c first\nplain second\n", Shown(window));
    EXPECT_EQ("[5,5,zav 1][17,6,zav 2]", Records(window->Links()));
    EXPECT_EQ(1, window->Links()[1].line);
    EXPECT_EQ(6, window->Links()[1].column);
    EXPECT_EQ(kGrey, ColourAt(window, 6)) << "a link in a comment shows grey";
    EXPECT_EQ(kBlue, ColourAt(window, 18));
    EXPECT_NE(kBlue, ColourAt(window, 12));

    // Write colours no comment, and puts its text and links at the end
    // even when a click has moved the caret.
    window->SetInsertionPoint(3);
    *view << "// d @zav 3@third@";
    view->WriteLine(" @zav 4@fourth@");
    view->Refresh();
    const long third = Find(window, "third");
    ASSERT_EQ(29, third) << Shown(window);
    EXPECT_EQ("// c first\nplain second\n// d third fourth\n", Shown(window));
    EXPECT_EQ(kBlue, ColourAt(window, third + 1));
    EXPECT_EQ("[5,5,zav 1][17,6,zav 2][29,5,zav 3][35,6,zav 4]", Records(window->Links()));
    EXPECT_EQ(2, window->Links()[3].line);
    EXPECT_EQ(11, window->Links()[3].column);
    EXPECT_EQ(window->Links()[2].command.Text(), std::string(window->LinkAt(third)->command.Text()));
    EXPECT_EQ(nullptr, window->LinkAt(third + 5));

    view->Begin();
    EXPECT_EQ("", Shown(window));
    EXPECT_TRUE(window->Links().empty());
    EXPECT_TRUE(window->ColouredRuns().empty());
}

TEST_F(HyperTextWindowTest, StyledLines)
{
    const auto colour = [](int attribute) { return GetAttributeColour(attribute); };
    const unsigned char first[] = {5, 5, 16, 2, 2};
    view->WriteStyledLine("abcde", first);
    view->WriteStyledLine("\nsecond line", nullptr);
    EXPECT_EQ("abcde\nsecond line", Shown(window));
    EXPECT_EQ(colour(5), ColourAt(window, 0));
    EXPECT_EQ(colour(5), ColourAt(window, 1));
    EXPECT_NE(colour(5), ColourAt(window, 2)) << "numbers past 15 have no style";
    EXPECT_EQ(colour(2), ColourAt(window, 4)) << "the last run too";

    view->SetLineAttribute(1, 9);
    EXPECT_EQ(colour(9), ColourAt(window, 6));
    EXPECT_EQ(colour(9), ColourAt(window, 16));
    view->SetLineAttribute(1, 16);
    view->SetLineAttribute(7, 3);
    view->SetLineAttribute(-1, 3);
    EXPECT_EQ(colour(9), ColourAt(window, 6));

    const unsigned char replaced[] = {11, 11};
    view->ReplaceLine(0, "xy", replaced);
    EXPECT_EQ("xy\nsecond line", Shown(window));
    EXPECT_EQ(colour(11), ColourAt(window, 1));
    view->ReplaceLine(1, "third", nullptr);
    view->ReplaceLine(5, "nowhere", nullptr);
    EXPECT_EQ("xy\nthird", Shown(window));

    view->ScrollToLine(1);
    EXPECT_EQ(3, window->GetInsertionPoint());
    view->ScrollToLine(40);
    EXPECT_EQ(3, window->GetInsertionPoint());
}

// The pixels of the window as the screen shows them: a screenshot of the
// X server's root window (ImageMagick's import), cut to the window.
wxImage Screenshot(wxWindow *window)
{
    const std::string path = std::string(std::getenv("HOME")) + "/htxt-shot.ppm";
    const std::string command = "import -window root -depth 8 ppm:" + path;
    wxImage image;
    if (std::system(command.c_str()) != 0)
        return image;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();
    if (magic != "P6" || width <= 0 || height <= 0 || maximum != 255)
        return image;
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    in.read(reinterpret_cast<char *>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
    const wxSize size = window->GetClientSize();
    image.Create(size);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            const int sx = origin.x + x, sy = origin.y + y;
            if (sx < 0 || sy < 0 || sx >= width || sy >= height)
                continue;
            const unsigned char *pixel = &rgb[(static_cast<size_t>(sy) * width + sx) * 3];
            image.SetRGB(x, y, pixel[0], pixel[1], pixel[2]);
        }
    return image;
}

// Pixels of exactly that colour within the rectangle of the image.
int CountPixels(const wxImage &image, const wxRect &rect, const wxColour &colour)
{
    int count = 0;
    const wxRect inside = rect.Intersect(wxRect(image.GetSize()));
    for (int y = inside.GetTop(); y <= inside.GetBottom(); ++y)
        for (int x = inside.GetLeft(); x <= inside.GetRight(); ++x)
            count += image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
                     image.GetBlue(x, y) == colour.Blue();
    return count;
}

TEST(HyperTextWindow, TargetMapOffsetsAreBlueLinksThatRun)
{
    ASSERT_TRUE(gWorkspace.ExecuteInCommandView(String((std::string("open ") + ZAV_FIXTURES_DIR + "/pe/hello32.exe").c_str())));
    WxHyperTextView *map = dynamic_cast<WxHyperTextView *>(Frame().MainNotebook()->FindPage("TargetMap"));
    ASSERT_NE(nullptr, map) << "\"open\" shows the target map";
    HyperTextWindow *window = map->Window();
    Frame().MainNotebook()->SelectPage(map);
    ASSERT_TRUE(RunEventLoopUntil([window] { return window->IsShownOnScreen(); }));
    RunEventLoopFor(300);
    EXPECT_NE(std::string::npos, Shown(window).find("Memory Allocation (Segments) Map")) << Shown(window);

    // The first offset link "hd -o ...".
    const HyperLink *offset = nullptr;
    for (const HyperLink &link : window->Links())
        if (std::string(link.command.Text()).compare(0, 6, "hd -o ") == 0) {
            offset = &link;
            break;
        }
    ASSERT_NE(nullptr, offset) << Records(window->Links());
    EXPECT_EQ(8, offset->length);
    EXPECT_EQ(kBlue, ColourAt(window, offset->start));
    EXPECT_EQ(kBlue, ColourAt(window, offset->start + offset->length - 1));
    ASSERT_TRUE(ShowAt(window, offset->start));
    const wxPoint corner = window->PositionToCoords(offset->start);
    const wxRect onScreen(corner, wxSize(offset->length * window->CharWidth(), window->LineHeight()));
    EXPECT_GT(CountPixels(Screenshot(window), onScreen, kBlue), 10);

    // A real click queues the link's command; it runs at the next idle
    // time and shows its hex-dump page.
    ClickAt(window, PointOf(window, offset->start + 3), wxMOUSE_BTN_LEFT);
    EXPECT_TRUE(RunEventLoopUntil([] { return Frame().MainNotebook()->FindPage("HexDump") != nullptr; }))
        << offset->command.Text();
    EXPECT_TRUE(gWorkspace.pendingCommands.IsEmpty());
}

TEST_F(HyperTextWindowTest, ClickOnAScrolledPageRunsTheLinkUnderThePointer)
{
    WriteNumberedLines(300);
    const int lines = window->GetClientSize().GetHeight() / window->LineHeight();
    ASSERT_LT(lines, 150) << "the window shows less than the page";

    const long line200 = window->XYToPosition(0, 200);
    const long line150 = window->XYToPosition(0, 150);
    for (long target : {line200, line150}) {
        ASSERT_TRUE(ShowAt(window, target));
        ASSERT_LT(window->PositionToCoords(0).y, 0) << "scrolled";
        TestRecord().lines.clear();
        // The click only queues; the command runs at idle time.
        wxMouseEvent press(wxEVT_LEFT_DOWN);
        press.SetPosition(PointOf(window, target + 2));
        press.SetEventObject(window);
        window->ProcessWindowEvent(press);
        EXPECT_EQ(1, gWorkspace.pendingCommands.Count());
        EXPECT_TRUE(TestRecord().lines.empty());
        RunEventLoopUntil([] { return !TestRecord().lines.empty(); });
        ASSERT_EQ(1u, TestRecord().lines.size());
        EXPECT_EQ(target == line200 ? "200" : "150", TestRecord().lines[0]);
    }

    // With a real pointer; past the end of a line nothing runs.
    TestRecord().lines.clear();
    ASSERT_TRUE(ShowAt(window, line150));
    ClickAt(window, PointOf(window, line150 + 1), wxMOUSE_BTN_LEFT);
    RunEventLoopUntil([] { return !TestRecord().lines.empty(); });
    ASSERT_EQ(1u, TestRecord().lines.size());
    EXPECT_EQ("150", TestRecord().lines[0]);
    ClickAt(window, PointOf(window, line150) + wxPoint(30 * window->CharWidth(), 0), wxMOUSE_BTN_LEFT);
    ClickAt(window, PointOf(window, line150 + 1), wxMOUSE_BTN_RIGHT);
    RunEventLoopFor(100);
    EXPECT_EQ(1u, TestRecord().lines.size());
}

TEST_F(HyperTextWindowTest, ResizeSetsVisibleLinesAndRerunsThePageCommandOnce)
{
    const auto resize = [this](int height) {
        wxSizeEvent event(wxSize(300, height));
        event.SetEventObject(window);
        window->ProcessWindowEvent(event);
    };
    resize(200);
    RunEventLoopFor(50);
    EXPECT_EQ(200 / window->LineHeight(), view->GetVisibleLines());
    EXPECT_TRUE(TestRecord().lines.empty()) << "no page command set";

    view->SetPageCommand("test-record page");
    resize(100);
    resize(7 * window->LineHeight() + 1);
    EXPECT_TRUE(TestRecord().lines.empty()) << "not inside the size event";
    RunEventLoopFor(100);
    EXPECT_EQ(7, view->GetVisibleLines());
    EXPECT_EQ(std::vector<std::string>{"page"}, TestRecord().lines);

    // A real resize of the main window.
    TestRecord().lines.clear();
    const wxSize frameSize = Frame().GetSize();
    Frame().SetSize(frameSize + wxSize(0, 90));
    RunEventLoopUntil([] { return !TestRecord().lines.empty(); });
    EXPECT_EQ(window->GetSize().GetHeight() / window->LineHeight(), view->GetVisibleLines());
    EXPECT_FALSE(TestRecord().lines.empty());
    view->SetPageCommand("");
    Frame().SetSize(frameSize);
    RunEventLoopFor(100);
}

TEST_F(HyperTextWindowTest, PagingKeysRunTheirCommandsOrScroll)
{
    const struct {
        int key;
        const char *expected;
    } keys[] = {
        {WXK_PAGEUP, "up"},         {WXK_NUMPAD_PAGEUP, "up"}, {WXK_PAGEDOWN, "down"},
        {WXK_NUMPAD_PAGEDOWN, "down"}, {WXK_UP, "line up"},    {WXK_DOWN, "line down"},
    };
    view->SetPageUpCommand("test-record up");
    view->SetPageDownCommand("test-record down");
    view->SetLineUpCommand("test-record line up");
    view->SetLineDownCommand("test-record line down");
    for (const auto &k : keys) {
        TestRecord().lines.clear();
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = k.key;
        event.SetEventObject(window);
        window->ProcessWindowEvent(event);
        EXPECT_EQ(std::vector<std::string>{k.expected}, TestRecord().lines) << k.key;
    }

    // Real keys: with a page-down command the page stays where it is,
    // without one the control scrolls.
    WriteNumberedLines(300);
    ASSERT_TRUE(ShowAt(window, 0));
    window->SetFocus();
    ASSERT_TRUE(RunEventLoopUntil([this] { return wxWindow::FindFocus() == window && TopLeft(window) == 0; }));
    TestRecord().lines.clear();
    wxUIActionSimulator input;
    input.Char(WXK_PAGEDOWN);
    RunEventLoopUntil([] { return !TestRecord().lines.empty(); });
    EXPECT_EQ(std::vector<std::string>{"down"}, TestRecord().lines);
    RunEventLoopFor(200);
    EXPECT_EQ(0, TopLeft(window));

    view->SetPageDownCommand("");
    input.Char(WXK_PAGEDOWN);
    EXPECT_TRUE(RunEventLoopUntil([this] { return TopLeft(window) > 0; }));
    EXPECT_EQ(1u, TestRecord().lines.size());
}

TEST_F(HyperTextWindowTest, ContextMenuItemRunsForTheLineUnderThePointer)
{
    static std::vector<std::string> calls;
    calls.clear();
    WriteNumberedLines(20);
    view->SetContextMenu("First\tthe first\nSecond\tthe second\n");
    view->SetMenuCallback([](void *, int line, int item, void *) {
        calls.push_back(std::to_string(line) + ":" + std::to_string(item));
        return true;
    });
    int menusOpened = 0;
    window->Bind(wxEVT_MENU_OPEN, [&menusOpened](wxMenuEvent &event) {
        ++menusOpened;
        // Down to the second item and take it, once the menu is up.
        wxTheApp->CallAfter([] {
            wxUIActionSimulator keys;
            for (int i = 0; i < 2; ++i)
                keys.Char(WXK_DOWN);
            keys.Char(WXK_RETURN);
        });
        event.Skip();
    });
    ASSERT_TRUE(ShowAt(window, 0));
    ClickAt(window, PointOf(window, window->XYToPosition(2, 3)), wxMOUSE_BTN_RIGHT);
    RunEventLoopUntil([] { return !calls.empty(); }, 2000);
    EXPECT_EQ(1, menusOpened);
    EXPECT_EQ(std::vector<std::string>{"3:1"}, calls);
    EXPECT_EQ(3, window->ContextMenuLine());
    EXPECT_TRUE(TestRecord().lines.empty()) << "a right click runs no link";

    // Without a callback the choice runs nothing.
    view->SetMenuCallback(nullptr);
    wxCommandEvent choice(wxEVT_MENU, kFirstMenuItemId);
    choice.SetEventObject(window);
    window->ProcessWindowEvent(choice);
    EXPECT_EQ(1u, calls.size());
}

} // namespace
