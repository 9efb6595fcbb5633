// Tests of the TCP line server over a real socket on 127.0.0.1: the server
// runs on a test thread on a port the system chooses, a client socket sends
// lines and reads the replies. Every read has a time limit.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/BaseView.h"
#include "shell/Command.h"
#include "shell/QuarnApp.h"
#include "shell/ServerApp.h"
#include "shell/SocketServer.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"

namespace {

const std::string kEnd = "\n\x01\n";

// Writes a status text and its argument text into its hypertext view;
// "big" writes 8 MB in 64 KB pieces instead, and "big-small-buffer" the
// same through a send buffer made small first (so that a client that does
// not read stalls it whatever the system's buffer sizes).
class ServerProbe : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override
    {
        std::string text(arguments);
        {
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(text);
        }
        if (text == "big" || text == "big-small-buffer") {
            if (text == "big-small-buffer") {
                int size = 4096;
                ::setsockopt(gAppServer.clientSocket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
            }
            const std::string piece(65536, 'b');
            for (int i = 0; i < 128; ++i)
                *workspace.output << piece.c_str();
            std::lock_guard<std::mutex> lock(mutex);
            clientAfterBig = gAppServer.clientSocket;
            return true;
        }
        AppSetStatus(2, "probe running");
        *workspace.output << "probe:" << arguments;
        return true;
    }
    std::vector<std::string> Seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    std::mutex mutex;
    std::vector<std::string> seen;
    int clientAfterBig = 0;
};

ServerProbe gServerProbe("zz-server-probe", "Test probe of the line server.", "htxt:ServerProbe");

// A client socket on 127.0.0.1 whose reads give up after a few seconds.
class Client {
public:
    // `receiveBuffer` (bytes) shrinks the socket's receive buffer when
    // given, so that a client that does not read fills it soon.
    explicit Client(int port, int receiveBuffer = 0)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        timeval limit = {5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in address;
        std::memset(&address, 0, sizeof address);
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~Client() { Close(); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool Connected() const { return connected_; }
    void Send(const std::string &bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }
    // Reads until `count` reply ends have arrived, the server closes the
    // connection or the time limit passes.
    std::string ReadReplies(int count = 1)
    {
        std::string got;
        char buffer[65536];
        size_t searched = 0;
        while (count > 0) {
            size_t at = got.find(kEnd, searched);
            if (at != std::string::npos) {
                searched = at + kEnd.size();
                --count;
                continue;
            }
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    // Exactly `count` bytes, or fewer when the connection ends first.
    std::string ReadSome(size_t count)
    {
        std::string got(count, '\0');
        ssize_t n = ::recv(fd_, &got[0], count, MSG_WAITALL);
        got.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return got;
    }
    // True when the server closed the connection (within the time limit).
    bool ClosedByServer()
    {
        char buffer[256];
        for (;;) {
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n == 0)
                return true;
            if (n < 0)
                return false;
        }
    }
    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = gApp;
        static char program[] = "test";
        static char *argv[] = {program, nullptr};
        app_ = new ServerApp(1, argv);
        {
            std::lock_guard<std::mutex> lock(gServerProbe.mutex);
            gServerProbe.seen.clear();
            gServerProbe.clientAfterBig = 0;
        }
        gAppServer.port = 0;
        gAppServer.bindAddress.Assign("127.0.0.1");
        gAppServer.maxLineLength = SocketServer::kMaxLineLength;
        ASSERT_TRUE(gAppServer.Listen());
        port_ = gAppServer.BoundPort();
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] {
            for (int i = 0; i < 100 && !stop_; ++i)
                gAppServer.ServeNextClient();
        });
    }
    void TearDown() override
    {
        if (thread_.joinable()) {
            stop_ = true;
            // Wake the accept with a client that goes at once.
            { Client wake(port_); }
            thread_.join();
        }
        gAppServer.StopListening();
        gAppServer.port = SocketServer::kDefaultPort;
        gAppServer.bindAddress.Clear();
        gAppServer.maxLineLength = SocketServer::kMaxLineLength;
        gAppServer.sendStallMilliseconds = SocketServer::kSendStallMilliseconds;
        if (gWorkspace.views)
            while (gWorkspace.views->Count() > 0)
                delete gWorkspace.views->At(0);
        gApp = saved_;
        delete app_;
    }

    QuarnApp *saved_ = nullptr;
    ServerApp *app_ = nullptr;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(ServerTest, HelpVerboseSendsTheCommandListAndTheReplyEnd)
{
    Client client(port_);
    ASSERT_TRUE(client.Connected());
    client.Send("help -v\n");
    std::string reply = client.ReadReplies();
    EXPECT_EQ(reply.rfind("command:", 0), 0u) << reply.substr(0, 200);
    EXPECT_NE(reply.find("command:help\nview:html:HelpView\nhelp:"), std::string::npos);
    EXPECT_NE(reply.find("command:open\nview:"), std::string::npos);
    const std::string tail = "</pre></body></html>\n" + kEnd;
    ASSERT_GE(reply.size(), tail.size());
    EXPECT_EQ(reply.substr(reply.size() - tail.size()), tail);
}

TEST_F(ServerTest, StatusLinesAndViewTextPrecedeTheReplyEnd)
{
    Client client(port_);
    client.Send("zz-server-probe hello world\n");
    EXPECT_EQ(client.ReadReplies(), "status: 2,probe running\nprobe:hello world" + kEnd);
    // "\r" belongs to the line; what goes to the caller's stream (the
    // not-found message) is not sent.
    client.Send("zz-server-probe x\r\nno-such-command\n");
    EXPECT_EQ(client.ReadReplies(2), "status: 2,probe running\nprobe:x\r" + kEnd + kEnd);
    EXPECT_EQ(gServerProbe.Seen(), (std::vector<std::string>{"hello world", "x\r"}));
}

TEST_F(ServerTest, LinesAreTakenAsTheyEndWhateverThePieces)
{
    Client client(port_);
    // Two lines in one piece, each with its own reply end.
    client.Send("zz-server-probe 1\nzz-server-probe 2\n");
    EXPECT_EQ(client.ReadReplies(2), "status: 2,probe running\nprobe:1" + kEnd +
                                         "status: 2,probe running\nprobe:2" + kEnd);
    // One line in three pieces runs once, when its "\n" arrives.
    client.Send("zz-server-");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    client.Send("probe sp");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    client.Send("lit\n");
    EXPECT_EQ(client.ReadReplies(), "status: 2,probe running\nprobe:split" + kEnd);
    EXPECT_EQ(gServerProbe.Seen(), (std::vector<std::string>{"1", "2", "split"}));
}

TEST_F(ServerTest, QAloneClosesTheConnectionButQAsALineIsACommand)
{
    {
        Client client(port_);
        // "q" with a line end is an unknown command: only the reply end.
        client.Send("q\n");
        EXPECT_EQ(client.ReadReplies(), kEnd);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        client.Send("Q");
        EXPECT_TRUE(client.ClosedByServer());
    }
    // The next client is served.
    Client next(port_);
    next.Send("zz-server-probe after\n");
    EXPECT_EQ(next.ReadReplies(), "status: 2,probe running\nprobe:after" + kEnd);
}

TEST_F(ServerTest, AClientThatGoesMidReplyDoesNotStopTheServer)
{
    {
        Client client(port_);
        client.Send("zz-server-probe big\n");
        // Read a little of the 8 MB reply, then go.
        EXPECT_EQ(client.ReadSome(1024), std::string(1024, 'b'));
        client.Close();
    }
    // A line cut by the end of its connection is dropped.
    {
        Client partial(port_);
        partial.Send("zz-server-probe never-ended");
    }
    Client next(port_);
    next.Send("zz-server-probe next\n");
    EXPECT_EQ(next.ReadReplies(), "status: 2,probe running\nprobe:next" + kEnd);
    EXPECT_EQ(gServerProbe.Seen(), (std::vector<std::string>{"big", "next"}));
    std::lock_guard<std::mutex> lock(gServerProbe.mutex);
    // The failed send let the gone client go at once.
    EXPECT_EQ(gServerProbe.clientAfterBig, -1);
}

TEST_F(ServerTest, AClientThatStopsReadingIsDroppedAndTheNextIsAnswered)
{
    EXPECT_EQ(SocketServer::kSendStallMilliseconds, 60 * 1000);
    // The same rule with a shorter wait.
    gAppServer.sendStallMilliseconds = 300;
    Client stalled(port_, 4096);
    ASSERT_TRUE(stalled.Connected());
    testing::internal::CaptureStderr();
    // An 8 MB reply that the client never reads.
    stalled.Send("zz-server-probe big-small-buffer\n");
    // Waiting behind it, the next client is answered once the stalled one
    // has been dropped (its reads are bounded by the client's time limit).
    Client next(port_);
    next.Send("zz-server-probe next\n");
    EXPECT_EQ(next.ReadReplies(), "status: 2,probe running\nprobe:next" + kEnd);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Client stopped reading for 300 ms: connection closed"), std::string::npos) << err;
    {
        std::lock_guard<std::mutex> lock(gServerProbe.mutex);
        EXPECT_EQ(gServerProbe.clientAfterBig, -1);
    }
    EXPECT_EQ(gServerProbe.Seen(), (std::vector<std::string>{"big-small-buffer", "next"}));
    // What was sent before the drop is there, then the end of the
    // connection (or its reset): never the whole reply.
    const std::string got = stalled.ReadReplies();
    EXPECT_LT(got.size(), 8u << 20);
    EXPECT_EQ(got.find(kEnd), std::string::npos);
}

TEST_F(ServerTest, LongLinesRunWholeAndOverlongOnesAreRefused)
{
    Client client(port_);
    const std::string argument(100 * 1024, 'A');
    client.Send("zz-server-probe " + argument + "\n");
    std::string reply = client.ReadReplies();
    EXPECT_EQ(reply, "status: 2,probe running\nprobe:" + argument + kEnd);
    ASSERT_EQ(gServerProbe.Seen().size(), 1u);
    EXPECT_EQ(gServerProbe.Seen()[0].size(), argument.size());

    // Past the limit the line is not run at all; the client still gets an
    // answer and the next line runs.
    gAppServer.maxLineLength = 4096;
    client.Send("zz-server-probe " + std::string(3000, 'B'));
    client.Send(std::string(3000, 'C') + "\nzz-server-probe ok\n");
    EXPECT_EQ(client.ReadReplies(2), "status: 0,Command line too long.\n" + kEnd +
                                         "status: 2,probe running\nprobe:ok" + kEnd);
    EXPECT_EQ(gServerProbe.Seen().size(), 2u);
}

TEST_F(ServerTest, GarbageGetsAReplyEndPerLine)
{
    Client client(port_);
    std::string garbage;
    unsigned state = 12345;
    int lines = 0;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        char c = static_cast<char>(state >> 16);
        // Every line starts with a byte no command begins with.
        if (garbage.empty() || garbage.back() == '\n')
            garbage += '\xff';
        garbage += c;
        lines += c == '\n';
    }
    garbage += "\n";
    ++lines;
    client.Send(garbage);
    std::string reply = client.ReadReplies(lines);
    EXPECT_EQ(reply, [&] {
        std::string all;
        for (int i = 0; i < lines; ++i)
            all += kEnd;
        return all;
    }());
    client.Send("zz-server-probe still here\n");
    EXPECT_EQ(client.ReadReplies(), "status: 2,probe running\nprobe:still here" + kEnd);
}

TEST_F(ServerTest, ListensOnTheLoopbackAddressOnly)
{
    sockaddr_in address;
    socklen_t size = sizeof address;
    ASSERT_EQ(::getsockname(gAppServer.listenSocket, reinterpret_cast<sockaddr *>(&address), &size), 0);
    EXPECT_EQ(address.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
}

// The address setting: loopback by default, ZAVSERVERADDR, or the field.
TEST(ServerAddress, DefaultsToLoopbackAndRefusesBadAddresses)
{
    const char *old = std::getenv(SocketServer::kAddressVariable);
    std::string saved = old ? old : "";
    SocketServer server;
    server.port = 0;
    struct Case {
        const char *environment; // none: unset
        const char *field;
        bool listens;
    } cases[] = {
        {nullptr, "", true},
        {"127.0.0.1", "", true},
        {"", "", true},
        {"localhost-or-anything", "", false},
        {"0.0.0.0.0", "", false},
        {"all", "127.0.0.1", true},
    };
    for (const Case &c : cases) {
        if (c.environment)
            ::setenv(SocketServer::kAddressVariable, c.environment, 1);
        else
            ::unsetenv(SocketServer::kAddressVariable);
        server.bindAddress.Assign(c.field);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        bool listens = server.Listen();
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(listens, c.listens) << (c.environment ? c.environment : "(unset)");
        if (!listens) {
            EXPECT_EQ(err.rfind("Unable to bind", 0), 0u) << err;
            EXPECT_EQ(server.listenSocket, -1);
            continue;
        }
        EXPECT_EQ(out, "\nTCPServer Waiting for client on port " + std::to_string(server.BoundPort()));
        sockaddr_in address;
        socklen_t size = sizeof address;
        ASSERT_EQ(::getsockname(server.listenSocket, reinterpret_cast<sockaddr *>(&address), &size), 0);
        EXPECT_EQ(address.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
        server.StopListening();
    }
    if (old)
        ::setenv(SocketServer::kAddressVariable, saved.c_str(), 1);
    else
        ::unsetenv(SocketServer::kAddressVariable);
}

TEST(ServerAddress, APortInUseIsASetUpFailure)
{
    SocketServer first, second;
    first.port = 0;
    first.bindAddress.Assign("127.0.0.1");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(first.Listen());
    testing::internal::GetCapturedStdout();
    second.port = first.BoundPort();
    second.bindAddress.Assign("127.0.0.1");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(second.Listen());
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Unable to bind", 0), 0u);
    // Serve ends the process with status 1 when it cannot listen.
    EXPECT_EXIT(second.Serve(), ::testing::ExitedWithCode(1), "Unable to bind");
}

} // namespace
