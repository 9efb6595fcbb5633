// Tests of the socket views and the server application object: the bytes
// each view operation sends, read back from the other end of a socket pair.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "foundation/ReportError.h"
#include "shell/ServerApp.h"
#include "shell/SocketServer.h"
#include "shell/SocketStream.h"
#include "shell/SocketViews.h"
#include "shell/TreeStream.h"
#include "shell/Workspace.h"

namespace {

// A server whose client is one end of a local socket pair.
class PairServer {
public:
    // The server treats ends[0] as its client socket, and the test reads what it sends from
    // ends[1].
    PairServer()
    {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        server.clientSocket = ends[0];
        peer_ = ends[1];
    }
    // Closes only the test's end, and only when ClosePeer has not already done so.
    ~PairServer()
    {
        if (peer_ >= 0)
            ::close(peer_);
    }

    // Everything sent so far (nothing waits longer than a moment).
    std::string Take()
    {
        std::string got;
        char buffer[4096];
        while (peer_ >= 0) {
            pollfd p = {peer_, POLLIN, 0};
            // A zero timeout makes poll return at once when nothing is queued, so Take gathers
            // only what is already buffered and never blocks.
            if (::poll(&p, 1, 0) <= 0)
                break;
            ssize_t n = ::recv(peer_, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    void ClosePeer()
    {
        ::close(peer_);
        // Marking the end closed stops the destructor from closing it twice and makes Take return
        // an empty string.
        peer_ = -1;
    }

    SocketServer server;

private:
    int peer_ = -1;
};

TEST(SocketViews, HtmlViewSendsItsRawHtml)
{
    PairServer pair;
    SocketHtmlView view("HelpView", &pair.server);
    view.Begin();
    view.WriteLine("one");
    view.Write("<b>two</b>");
    view.End();
    // Begin opens the pre block, WriteLine adds a newline, Write passes its text through
    // unchanged, and End closes the document.
    EXPECT_EQ(pair.Take(), "<html><body><pre>\none\n<b>two</b></pre></body></html>\n");
    // Out of pre mode a line ends with a break; links become anchors.
    view.Assign("");
    // The text between the first two @ signs becomes the href and the next part becomes the anchor
    // text.
    view.WriteLine("@open x@Open@");
    EXPECT_EQ(pair.Take(), "<a href=\"open x\">Open</a><br>\n");
    EXPECT_EQ(view.GetName(), "HelpView");
}

TEST(SocketViews, HyperTextViewSendsTaggedLines)
{
    PairServer pair;
    SocketHyperTextView view("Dis", &pair.server);
    // Each case runs one operation on the same view, and Take checks exactly the bytes that
    // operation sent.
    struct Case {
        const char *what;
        void (*run)(SocketHyperTextView &);
        const char *want;
    } cases[] = {
        {"Assign", [](SocketHyperTextView &v) { v.Assign("a@x@y@"); }, "a@x@y@"},
        {"Append", [](SocketHyperTextView &v) { v.Append("b"); }, "b"},
        {"Write", [](SocketHyperTextView &v) { v.Write("c"); }, "c"},
        {"operator<<", [](SocketHyperTextView &v) { v << "d" << 'e'; }, "de"},
        {"WriteString", [](SocketHyperTextView &v) { v.WriteString(String("f")); }, "f"},
        {"WriteLine", [](SocketHyperTextView &v) { v.WriteLine("g"); }, "g\n"},
        {"Log", [](SocketHyperTextView &v) { v.Log("busy"); }, "log:busy\n"},
        {"page", [](SocketHyperTextView &v) { v.SetPageCommand("dis 10"); }, "pageURL:dis 10\n"},
        {"page down", [](SocketHyperTextView &v) { v.SetPageDownCommand("dis 20"); }, "pageDownURL:dis 20\n"},
        {"page up", [](SocketHyperTextView &v) { v.SetPageUpCommand("dis 0"); }, "pageUpURL:dis 0\n"},
        {"line down", [](SocketHyperTextView &v) { v.SetLineDownCommand("dis 11"); }, "lineDownURL:dis 11\n"},
        {"line up", [](SocketHyperTextView &v) { v.SetLineUpCommand("dis f"); }, "lineUpURL:dis f\n"},
        {"menu", [](SocketHyperTextView &v) { v.SetContextMenu("A\ta\nB\tb\n"); }, "contextMenu:A\ta\nB\tb\nend:\n"},
        {"empty menu", [](SocketHyperTextView &v) { v.SetContextMenu(""); }, "contextMenu:end:\n"},
        {"styled",
         [](SocketHyperTextView &v) {
             const unsigned char attributes[] = {1, 0, 255};
             // One attribute per character, sent as decimal numbers joined by commas: "ab;" with
             // {1, 0, 255} gives "attr:1,0,255".
             v.WriteStyledLine("ab;", attributes);
         },
         "text:ab;\nattr:1,0,255\n"},
        {"styled empty", [](SocketHyperTextView &v) { v.WriteStyledLine("", nullptr); }, "text:\nattr:\n"},
        {"styled no attributes", [](SocketHyperTextView &v) { v.WriteStyledLine("xy", nullptr); }, "text:xy\nattr:0,0\n"},
        {"replace",
         [](SocketHyperTextView &v) {
             const unsigned char attributes[] = {7};
             // The line number follows "line:" after a space here, giving "line: -3", while
             // SetLineAttribute writes "line:12" with no space.
             v.ReplaceLine(-3, "z", attributes);
         },
         "line: -3\ntext:z\nattr:7\n"},
        {"line attribute", [](SocketHyperTextView &v) { v.SetLineAttribute(12, 4); }, "line:12\nattr:4\n"},
        // Operations that send nothing.
        {"quiet", [](SocketHyperTextView &v) {
             // None of these writes to the socket, but SetVisibleLines still keeps its value,
             // which is read back below.
             v.Begin();
             v.End();
             v.Refresh();
             v.ScrollToLine(5);
             v.SetVisibleLines(30);
         },
         ""},
    };
    for (const Case &c : cases) {
        // The view is shared, so the commands stored by earlier cases remain when the getters are
        // checked after the loop.
        c.run(view);
        EXPECT_EQ(pair.Take(), c.want) << c.what;
    }
    // The setters also keep their texts.
    EXPECT_STREQ(view.GetPageCommand(), "dis 10");
    EXPECT_STREQ(view.GetPageDownCommand(), "dis 20");
    EXPECT_STREQ(view.GetPageUpCommand(), "dis 0");
    EXPECT_STREQ(view.GetLineDownCommand(), "dis 11");
    EXPECT_STREQ(view.GetLineUpCommand(), "dis f");
    EXPECT_EQ(view.GetVisibleLines(), 30);
}

TEST(SocketViews, ListViewSendsHeaderRowsAndClearing)
{
    PairServer pair;
    SocketListView view("ProcInfo", &pair.server);
    // Assign sends a "header:" line, Append and << send "add:", SetRow sends "row:<index>:", and
    // Clear sends "clear". SetMenu adds nothing to the expected bytes.
    view.Assign("Name\tAddress@r10");
    view.Append("main\t0x1000");
    view << "f\t0x2000";
    view.SetRow(1, "g\t0x2004");
    view.Clear();
    view.SetMenu(String("Go\tgo\n"));
    EXPECT_EQ(pair.Take(), "header:Name\tAddress@r10\nadd:main\t0x1000\nadd:f\t0x2000\nrow:1:g\t0x2004\nclear\n");
}

TEST(SocketViews, TreeViewSendsTheWholeTreeAndKeepsIt)
{
    PairServer pair;
    // The nodes are locals, and each children list holds pointers to other nodes.
    TreeStream root, a, b, leaf;
    root.label = "Project";
    root.command = "load-project";
    a.label = "a.exe";
    a.command = "open a.exe";
    leaf.label = "main";
    leaf.command = ""; // empty command: the tag alone
    b.command = "x";   // empty label
    root.children.Append(&a);
    root.children.Append(&b);
    a.children.Append(&leaf);
    // A child already on the path from the root is skipped. This leaves main with an empty
    // children block, while b, which has no children, gets no block at all.
    leaf.children.Append(&root); // a cycle is left out, not followed
    leaf.children.Append(&leaf);

    SocketTreeView view("Project", &pair.server);
    // SetTree sends the whole tree at once, and it also keeps the pointer it was given.
    view.SetTree(&root);
    EXPECT_EQ(pair.Take(),
              "tree:\n"
              "node:Project\ncmd:load-project\nchildren:\n"
              "node:a.exe\ncmd:open a.exe\nchildren:\n"
              "node:main\ncmd:\nchildren:\nendchildren:\n"
              "endchildren:\n"
              "node:\ncmd:x\n"
              "endchildren:\n"
              "endtree:\n");
    EXPECT_EQ(view.GetTree(), &root);
    // Rebuild and Reset send nothing, and a null tree is sent as an empty tree:/endtree: frame.
    view.Rebuild();
    view.Reset();
    view.SetTree(nullptr);
    EXPECT_EQ(pair.Take(), "tree:\nendtree:\n");
}

TEST(SocketViews, DeepTreeDoesNotExhaustTheStack)
{
    // The nodes form a chain 50000 deep, so a walk that recursed once per level would need that
    // many stack frames.
    std::vector<TreeStream> nodes(50000);
    for (size_t i = 0; i + 1 < nodes.size(); ++i)
        nodes[i].children.Append(&nodes[i + 1]);
    std::string out;
    AppendTreeLines(&nodes[0], out);
    size_t opened = 0, closed = 0;
    for (size_t at = 0; (at = out.find("children:\n", at)) != std::string::npos; ++at)
        out.compare(at >= 3 ? at - 3 : at, 3, "end") == 0 ? ++closed : ++opened;
    // Every node except the last has exactly one child, so 49999 blocks are opened and the same
    // number closed.
    EXPECT_EQ(opened, nodes.size() - 1);
    EXPECT_EQ(closed, nodes.size() - 1);
}

TEST(SocketViews, TextViewsAndTheCallersStreamSendNothing)
{
    PairServer pair;
    SocketTextView view("CommandView", &pair.server);
    view.Assign("a");
    view.Append("b");
    view.Begin();
    view.WriteLine("c");
    view.Write("d");
    view.Log("e");
    view.End();
    // Text written to the caller's stream, such as the not-found message, is kept from the client.
    SocketStream caller(&pair.server);
    caller << "x: command not found.\n";
    caller.Assign("y");
    EXPECT_EQ(pair.Take(), "");
}

TEST(SocketViews, SendingWithoutAClientOrToAGoneClientIsHarmless)
{
    SocketServer alone;
    // A server with no client set has nothing to send to, so Send reports failure.
    EXPECT_FALSE(alone.Send("status: 0,x\n"));
    SocketListView orphan("L", &alone);
    orphan.Append("row");

    PairServer pair;
    pair.ClosePeer();
    // The peer is gone: the first send fails without raising SIGPIPE, and
    // the server lets the client go.
    EXPECT_FALSE(pair.server.Send("lost"));
    // After the failed send the client socket is reset to -1, so the next Send fails at once.
    EXPECT_EQ(pair.server.clientSocket, -1);
    EXPECT_FALSE(pair.server.Send("lost again"));
}

TEST(SocketViews, LargeSendsArriveWhole)
{
    // Far more than a socket buffer holds: the send is completed piece by
    // piece while a reader drains the other end.
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    // The receive timeout bounds each read, so the reader thread cannot wait forever if the data
    // stops.
    timeval limit = {5, 0};
    ::setsockopt(ends[1], SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // 4 MiB is far more than one socket buffer holds, so SendBytes must loop over partial sends.
    const std::string big(4 << 20, 'x');
    size_t received = 0;
    std::thread reader([&] {
        char buffer[65536];
        ssize_t n;
        while ((n = ::recv(ends[1], buffer, sizeof buffer, 0)) > 0)
            received += static_cast<size_t>(n);
    });
    SocketServer server;
    server.clientSocket = ends[0];
    EXPECT_TRUE(server.SendBytes(big.data(), big.size()));
    ::shutdown(ends[0], SHUT_WR);
    reader.join();
    ::close(ends[1]);
    // The reader thread writes received, and join makes its final value visible here.
    EXPECT_EQ(received, big.size());
}

// Constructing a ServerApp makes it gApp. The fixture restores the previous object before deleting
// the one it created.
class ServerAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = gApp;
        static char program[] = "test";
        static char *argv[] = {program, nullptr};
        app_ = new ServerApp(1, argv);
        // Starts each test with no reported errors, so the counts and last message come only from
        // the test.
        ResetReportedErrors();
    }
    void TearDown() override
    {
        gApp = saved_;
        delete app_;
    }
    QuarnApp *saved_ = nullptr;
    ServerApp *app_ = nullptr;
};

TEST_F(ServerAppTest, BecomesTheApplicationObject)
{
    EXPECT_EQ(gApp, app_);
    // A new server app starts with port 5000.
    EXPECT_EQ(app_->port, 5000);
    EXPECT_EQ(app_->ArgumentCount(), 1);
}

TEST_F(ServerAppTest, MakesSocketViewsForItsTypeWords)
{
    struct Case {
        const char *type;
        const std::type_info *made;
    } cases[] = {
        {"html", &typeid(SocketHtmlView)},  {"htxt", &typeid(SocketHyperTextView)},
        {"tree", &typeid(SocketTreeView)},  {"list", &typeid(SocketListView)},
        {"text", &typeid(SocketTextView)},  {"cmd", &typeid(SocketTextView)},
        {"hd", nullptr},                    {"dis", nullptr},
        {"dec", nullptr},                   {"prj", nullptr},
        {"", nullptr},                      {"HTML", nullptr},
    };
    // Only the six lowercase words make views, and both "cmd" and "text" give a text view. "HTML"
    // fails, so matching is case-sensitive.
    for (const Case &c : cases) {
        ResetReportedErrors();
        BaseView *view = app_->CreateView(c.type, "Title");
        if (!c.made) {
            EXPECT_EQ(view, nullptr) << c.type;
            EXPECT_STREQ(LastReportedError(), "Unknown view type!") << c.type;
            continue;
        }
        ASSERT_NE(view, nullptr) << c.type;
        EXPECT_EQ(typeid(*view), *c.made) << c.type;
        EXPECT_EQ(view->GetName(), "Title") << c.type;
        EXPECT_EQ(ReportedErrorCount(), 0) << c.type;
        delete view;
        // OpenView makes the same kind of view for each word that CreateView accepts.
        view = app_->OpenView(c.type, "Other");
        ASSERT_NE(view, nullptr) << c.type;
        EXPECT_EQ(typeid(*view), *c.made) << c.type;
        delete view;
    }
}

TEST_F(ServerAppTest, StatusTextsBecomeStatusLines)
{
    // No client: the text goes nowhere.
    ASSERT_EQ(gAppServer.clientSocket, -1);
    app_->SetStatus(1, "nobody hears this");

    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    gAppServer.clientSocket = ends[0];
    // Both calls send "status: <number>,<text>\n"; a negative number and empty text are passed
    // through as they are.
    AppSetStatus(2, "12 Procs, 3 Labels");
    app_->SetStatus(-1, "");
    char buffer[256] = {};
    // MSG_DONTWAIT keeps recv from blocking, and both status lines are already queued for this one
    // read.
    ssize_t n = ::recv(ends[1], buffer, sizeof buffer - 1, MSG_DONTWAIT);
    // The global server forgets the socket before it is closed, so later sends do not use the
    // closed descriptor.
    gAppServer.clientSocket = -1;
    ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "status: 2,12 Procs, 3 Labels\nstatus: -1,\n");
}

// Each "-e" or "-h" option is removed together with the argument after it, whatever that argument
// is. In {"zav", "-e", "-e", "x"}, the second "-e" is taken as the value and "x" stays. A removed
// index maps to where the next kept argument lands.
TEST(ServerOptions, EveryEditOrHelpPairIsRemoved)
{
    struct Case {
        std::vector<const char *> in;
        std::vector<const char *> out;
        int position, newPosition; // an index into `in`, and where it went
    } cases[] = {
        {{"zav", "-e", "value", "-s", "-h", "value", "file"}, {"zav", "-s", "file"}, 3, 1},
        {{"zav", "-s", "-e"}, {"zav", "-s"}, 2, 2},
        {{"zav", "-s", "-h"}, {"zav", "-s"}, 3, 2},
        {{"zav", "-e", "-e", "x", "-hx", "-q", "f"}, {"zav", "x", "f"}, 2, 1},
        {{"zav", "-e", "-s", "file"}, {"zav", "file"}, 3, 1},
        {{"zav", "-ex", "a", "-e"}, {"zav"}, 2, 1},
        {{"zav", "e", "-", "h", "-q", "-s"}, {"zav", "e", "-", "h", "-q", "-s"}, 6, 6},
        {{"zav"}, {"zav"}, 1, 1},
    };
    for (const Case &c : cases) {
        std::vector<char *> argv;
        for (const char *a : c.in)
            argv.push_back(const_cast<char *>(a));
        argv.push_back(nullptr);
        int position = c.position;
        int count = RemoveServerOptionPairs(static_cast<int>(c.in.size()), argv.data(), &position);
        ASSERT_EQ(count, static_cast<int>(c.out.size())) << c.in.size();
        for (int i = 0; i < count; ++i)
            EXPECT_STREQ(argv[i], c.out[i]) << i;
        // The shortened list is still null-terminated at its new count.
        EXPECT_EQ(argv[count], nullptr);
        EXPECT_EQ(position, c.newPosition) << c.in.size() << " " << c.position;
    }
}

TEST(ServerOptions, TheConstructorShortensTheListAndInitialises)
{
    QuarnApp *saved = gApp;
    char *argv[] = {const_cast<char *>("zav"), const_cast<char *>("-e"), const_cast<char *>("v"),
                    const_cast<char *>("-s"),  const_cast<char *>("-h"), const_cast<char *>("w"),
                    const_cast<char *>("f"),   nullptr};
    // The argument list is shortened in place to "zav", "-s", "f": the pairs "-e v" and "-h w" are
    // removed.
    ServerApp *app = new ServerApp(7, argv);
    EXPECT_EQ(app->ArgumentCount(), 3);
    EXPECT_STREQ(argv[1], "-s");
    EXPECT_STREQ(argv[2], "f");
    EXPECT_EQ(gApp, app);
    EXPECT_NE(gWorkspace.views, nullptr);
    gApp = saved;
    delete app;
}

} // namespace
