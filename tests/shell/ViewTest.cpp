// Tests of the view classes, the view registry, the hypertext-to-HTML pass
// and the tree and HTML streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ReportError.h"
#include "foundation/String.h"
#include "shell/HtmlStream.h"
#include "shell/HtmlView.h"
#include "shell/HyperTextView.h"
#include "shell/Hypertext.h"
#include "shell/ListView.h"
#include "shell/TreeStream.h"
#include "shell/ViewList.h"

namespace {

// An HTML view whose raw sink keeps each call.
class SinkHtmlView : public HtmlView {
public:
    SinkHtmlView() : HtmlView("") {}
    SinkHtmlView &Assign(const char *text) override
    {
        HtmlView::Assign(text);
        calls.push_back(std::string("=") + text);
        return *this;
    }
    // Records with a leading "+" and does not forward, so the calls vector alone holds what was
    // appended.
    SinkHtmlView &Append(const char *text) override
    {
        calls.push_back(std::string("+") + text);
        return *this;
    }
    std::vector<std::string> calls;
};

TEST(HypertextToHtml, ConvertsLinksAndLiteralAts)
{
    // Each input is hypertext: "@command@visible@" becomes an anchor, and "@@" outside a link
    // becomes one "@". For example, "see @dis -a 0x1000@here@." takes "dis -a 0x1000" as the href
    // and "here" as the link text.
    struct Case {
        const char *in, *want;
    } cases[] = {
        {"plain <b>html</b> kept", "plain <b>html</b> kept"},
        {"a@@b", "a@b"},
        {"see @dis -a 0x1000@here@.", "see <a href=\"dis -a 0x1000\">here</a>."},
        {"@cmd", "<a href=\"cmd\"></a>"},                 // ends inside the command line
        {"@cmd@vis", "<a href=\"cmd\">vis</a>"},          // ends inside the visible text
        {"@zav \"x\"@a<b>&c@", "<a href=\"zav &quot;x&quot;\">a&lt;b&gt;&amp;c</a>"},
        {"@zav 0x10@na@@me@ x", "<a href=\"zav 0x10\">na@me</a> x"}, // a doubled name stays inside
        {"", ""},
    };
    for (const Case &c : cases) {
        String html;
        HypertextToHtml(c.in, html);
        EXPECT_STREQ(html.Text(), c.want) << c.in;
    }
}

TEST(HypertextToHtml, ConvertsTheWholeInput)
{
    // The link comes after 5000 plain characters, and the expected text must hold the whole run
    // followed by the anchor.
    std::string big(5000, 'x');
    big += "@hd 0@end@";
    String html;
    HypertextToHtml(big.c_str(), html);
    EXPECT_EQ(std::string(html.Text()), std::string(5000, 'x') + "<a href=\"hd 0\">end</a>");
}

TEST(HypertextNames, CannotBecomeLinks)
{
    String text("@zav 0x10@");
    // AppendHypertextName writes the name so that its "@" characters read as literal text inside
    // the link rather than closing it, which is why "a@b@c" comes back whole as the visible text.
    AppendHypertextName(text, "a@b@c");
    text << "@";
    String html;
    HypertextToHtml(text.Text(), html);
    EXPECT_STREQ(html.Text(), "<a href=\"zav 0x10\">a@b@c</a>");

    String escaped;
    // Each of <, >, " and & becomes its entity, and the tags are not kept as markup.
    AppendHtmlEscaped(escaped, "<a href=\"x\">&</a>");
    EXPECT_STREQ(escaped.Text(), "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
}

TEST(HtmlViewTest, PagesGoToTheRawSink)
{
    SinkHtmlView view;
    view.Begin();
    EXPECT_TRUE(view.InPreMode());
    view.WriteLine("a");
    view.End();
    // Begin replaces the content with the page opening. In pre mode WriteLine appends the text,
    // then "\n". End appends the closing tags.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"=<html><body><pre>\n", "+a", "+\n", "+</pre></body></html>\n"}));

    SinkHtmlView plain;
    plain.WriteLine("b"); // no Begin: not in pre mode
    // Outside pre mode a line ends with "<br>\n" instead of a bare newline.
    EXPECT_EQ(plain.calls, (std::vector<std::string>{"+b", "+<br>\n"}));
    plain.Begin();
    plain.Assign("x"); // Assign ends pre mode
    EXPECT_FALSE(plain.InPreMode());
}

// A hypertext view whose Write keeps the text.
class WriteKeepingView : public HyperTextView {
public:
    WriteKeepingView() : HyperTextView("") {}
    void Write(const char *text) override { written += text; }
    std::string written;
};

int gCallbackCalls;
int gCallbackLine;
void *gCallbackData;
// Records the line and row data of its last call and returns true, so RunMenuItem reports success.
// Both menu tests reset gCallbackCalls before using it.
bool CountingCallback(void *, int line, int, void *rowData)
{
    ++gCallbackCalls;
    gCallbackLine = line;
    gCallbackData = rowData;
    return true;
}

TEST(HyperTextViewTest, KeepsCommandsAndRoutesTextToWrite)
{
    WriteKeepingView view;
    EXPECT_STREQ(view.GetPageCommand(), "");
    view.SetPageCommand("dis 0x10");
    view.SetPageCommand("dis 0x20");
    // A later SetPageCommand replaces the earlier command.
    EXPECT_STREQ(view.GetPageCommand(), "dis 0x20");
    view << "text" << '!';
    view.WriteLine("line");
    EXPECT_EQ(view.written, "text!line\n");

    String menu("old");
    // With no menu set, the given string is emptied ("old" becomes ""). Once a menu is set, it is
    // returned for any position, here (3, 4).
    view.GetContextMenu(0, 0, menu);
    EXPECT_STREQ(menu.Text(), "");
    view.SetContextMenu("Decompile\tDecompile procedure\n");
    view.GetContextMenu(3, 4, menu);
    EXPECT_STREQ(menu.Text(), "Decompile\tDecompile procedure\n");

    gCallbackCalls = 0;
    // Without a callback RunMenuItem returns false and calls nothing.
    EXPECT_FALSE(view.RunMenuItem(nullptr, 1, 0));
    view.SetMenuCallback(CountingCallback);
    EXPECT_TRUE(view.RunMenuItem(nullptr, 7, 0));
    EXPECT_EQ(gCallbackCalls, 1);
    EXPECT_EQ(gCallbackLine, 7);
}

TEST(ListViewTest, RunMenuItemChecksTheRow)
{
    ListView view("");
    EXPECT_FALSE(view.RunMenuItem(0, 0)); // no callback
    int row0 = 0;
    view.rowData.Append(&row0);
    view.SetMenuCallback(CountingCallback);
    gCallbackCalls = 0;
    // Cleared first so that LastReportedError shows only the error from the out-of-range row
    // below.
    ResetReportedErrors();
    // A row must lie in [0, row count). Both 1 and -1 fail here before the callback runs, so the
    // count stays 0.
    EXPECT_FALSE(view.RunMenuItem(1, 0)); // row == row count
    EXPECT_STREQ(LastReportedError(), "out of bounds access");
    EXPECT_FALSE(view.RunMenuItem(-1, 0));
    EXPECT_EQ(gCallbackCalls, 0);
    EXPECT_TRUE(view.RunMenuItem(0, 2));
    EXPECT_EQ(gCallbackData, &row0);

    String menu;
    view.SetMenu(String("A\ta\n"));
    view.GetMenu(nullptr, menu);
    EXPECT_STREQ(menu.Text(), "A\ta\n");
    view.SetMenu(String(""));
    view.GetMenu(nullptr, menu);
    // After an empty menu is set, GetMenu leaves the result with no buffer at all, not an empty
    // text.
    EXPECT_FALSE(menu.HasBuffer());
}

TEST(ViewListTest, KeysOnNamesAndForgetsDestroyedViews)
{
    ViewList list;
    // A null view is ignored. Names are unique and matched case-sensitively, so the second "" view
    // and the second "Disasm" are dropped.
    list.Add(nullptr);
    EXPECT_EQ(list.Count(), 0);
    TextView *first = new TextView("");
    TextView second("");
    TextView named("Disasm");
    TextView sameName("Disasm");
    list.Add(first);
    list.Add(&second); // same (empty) name: not added
    list.Add(&named);
    list.Add(&sameName);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Find(""), first);
    EXPECT_EQ(list.Find("Disasm"), &named);
    EXPECT_EQ(list.Find("disasm"), nullptr);
    // Deleting a view takes it out of the registry, so Find no longer returns the dead pointer.
    delete first; // leaves the registry
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Find(""), nullptr);
    list.Remove(&second); // not held: nothing
    EXPECT_EQ(list.Count(), 1);
}

TEST(TreeStreamTest, FindNodeSearchesChildrenThenSubtrees)
{
    TreeStream root, a, b, a1, b1;
    int handles[5] = {};
    root.hostHandle = &handles[0];
    a.hostHandle = &handles[1];
    b.hostHandle = &handles[2];
    a1.hostHandle = &handles[3];
    b1.hostHandle = &handles[2]; // same handle as b, deeper
    EXPECT_EQ(root.FindNode(&handles[1]), nullptr); // no children
    root.children.Append(&a);
    root.children.Append(&b);
    a.children.Append(&a1);
    b.children.Append(&b1);
    // The root's own handle is not compared; FindNode only looks at descendants.
    EXPECT_EQ(root.FindNode(&handles[0]), nullptr); // own handle is not compared
    // b1 shares b's handle, but b wins because all direct children are checked before any subtree.
    EXPECT_EQ(root.FindNode(&handles[2]), &b);      // direct children first
    EXPECT_EQ(root.FindNode(&handles[3]), &a1);
    EXPECT_EQ(root.FindNode(&handles[4]), nullptr);
}

// An HTML stream whose sink keeps the text.
class KeepingHtmlStream : public HtmlStream {
public:
    KeepingHtmlStream &Append(const char *text) override
    {
        text_ += text;
        return *this;
    }
    std::string text_;
};

TEST(HtmlStreamTest, WritesPagePieces)
{
    KeepingHtmlStream html;
    html.BeginPage("T");
    const char *header[] = {"A", "B", nullptr};
    // The empty cell becomes "&nbsp;" in the output.
    const char *row[] = {"1", "", nullptr};
    html.TableHeader(header);
    html.TableRow(row);
    html.EndTable();
    html.WriteLine("w");
    html.EndPage();
    // Header rows carry the header background colour. EndTable adds an empty line before
    // "</table>", and WriteLine ends its text with "<br>".
    EXPECT_EQ(html.text_,
              "<head><title>\nT</title></head>\n<body bgcolor=\"#ffffff\" text=\"#000000\">\n<h1>T</h1><hr>\n"
              "<center><table cellspacing=6>\n<tr valign=top bgcolor=\"#00ffcc\">\n"
              "<td valign=top>A</td>\n<td valign=top>B</td>\n</tr>\n"
              "<tr valign=top>\n<td valign=top>1</td>\n<td valign=top>&nbsp;</td>\n</tr>\n\n"
              "</table>\nw<br></body></html>\n");
}

} // namespace
