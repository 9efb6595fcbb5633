// The TCP line server: listening, one client at a time, line assembly and
// complete sends that never raise SIGPIPE.
#include "shell/SocketServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "shell/QuarnApp.h"
#include "shell/SocketStream.h"

// The single instance: ServerApp::Run sets its port and calls Serve, and ServerApp::SetStatus
// writes through it.
AppServer gAppServer;

namespace {

// The address the server listens on: its own setting, else the environment
// variable, else the loopback address.
const char *ListenAddress(const String &setting)
{
    // A non-empty bindAddress wins; an environment variable set to an empty string counts as
    // unset, so the loopback default applies.
    if (!setting.IsEmpty())
        return setting.Text();
    const char *fromEnvironment = std::getenv(SocketServer::kAddressVariable);
    if (fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    return "127.0.0.1";
}

} // namespace

SocketServer::~SocketServer()
{
    // Client first, then the listener; both reset their descriptor to -1, so a later call closes
    // nothing twice.
    CloseClient();
    StopListening();
}

void SocketServer::OnLine(const char *) {}

void SocketServer::OnLineTooLong() {}

bool SocketServer::Send(const char *text)
{
    // A null text sends zero bytes, which still returns false when no client is connected.
    return SendBytes(text ? text : "", text ? std::strlen(text) : 0);
}

bool SocketServer::SendBytes(const char *data, size_t length)
{
    if (clientSocket < 0)
        return false;
    while (length > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE;
        // MSG_DONTWAIT makes a full buffer show up as EAGAIN so the stall limit below can apply.
        ssize_t sent = ::send(clientSocket, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The client's buffers are full: wait until it reads, but not
            // for ever.
            pollfd ready = {clientSocket, POLLOUT, 0};
            int woken;
            do {
                // Each wakeup restarts the full wait, so the limit bounds time without progress,
                // not the whole send: a large reply trickling out for minutes survives as long as
                // every window of sendStallMilliseconds moves some bytes.
                woken = ::poll(&ready, 1, sendStallMilliseconds);
            } while (woken < 0 && errno == EINTR);
            if (woken > 0)
                continue;
            // A poll error other than EINTR also ends the client, but without this message.
            if (woken == 0)
                std::fprintf(stderr, "\n Client stopped reading for %d ms: connection closed\n",
                             sendStallMilliseconds);
            CloseClient();
            return false;
        }
        // A send that moves zero bytes is treated as a lost client too, which keeps the loop from
        // spinning without progress.
        if (sent <= 0) {
            // The client is gone or broken: stop talking to it.
            CloseClient();
            return false;
        }
        data += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

bool SocketServer::Listen()
{
    // Calling Listen again replaces any earlier listening socket.
    StopListening();
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        std::perror("Socket");
        return false;
    }
    int on = 1;
    // SO_REUSEADDR lets a restarted server bind the port while connections from a previous run
    // still linger in TIME_WAIT.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0) {
        std::perror("Setsockopt");
        ::close(fd);
        return false;
    }
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    const char *host = ListenAddress(bindAddress);
    // The range check rejects ports outside 0 to 65535 before the converted value is used; 0
    // passes and lets the system choose, which BoundPort then reports.
    if (port < 0 || port > 0xFFFF || ::inet_pton(AF_INET, host, &address.sin_addr) != 1) {
        std::fprintf(stderr, "Unable to bind: bad address %s port %d\n", host, port);
        ::close(fd);
        return false;
    }
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0) {
        std::perror("Unable to bind");
        ::close(fd);
        return false;
    }
    if (::listen(fd, 5) < 0) {
        std::perror("Listen");
        ::close(fd);
        return false;
    }
    listenSocket = fd;
    // BoundPort is printed rather than port so that a port of 0 shows the number actually chosen.
    std::printf("\nTCPServer Waiting for client on port %d", BoundPort());
    std::fflush(stdout);
    return true;
}

int SocketServer::BoundPort() const
{
    if (listenSocket < 0)
        return -1;
    sockaddr_in address;
    socklen_t size = sizeof address;
    if (::getsockname(listenSocket, reinterpret_cast<sockaddr *>(&address), &size) < 0)
        return -1;
    return ntohs(address.sin_port);
}

void SocketServer::StopListening()
{
    if (listenSocket >= 0)
        ::close(listenSocket);
    listenSocket = -1;
}

void SocketServer::CloseClient()
{
    if (clientSocket >= 0)
        ::close(clientSocket);
    clientSocket = -1;
}

bool SocketServer::ServeNextClient()
{
    if (listenSocket < 0)
        return false;
    sockaddr_in peer;
    socklen_t size = sizeof peer;
    std::memset(&peer, 0, sizeof peer);
    int fd;
    do {
        size = sizeof peer;
        fd = ::accept(listenSocket, reinterpret_cast<sockaddr *>(&peer), &size);
    } while (fd < 0 && (errno == EINTR || errno == ECONNABORTED));
    if (fd < 0)
        return false;
    CloseClient();
    clientSocket = fd;
    char dotted[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof dotted);
    std::printf("\n I got a connection from (%s , %d)", dotted, ntohs(peer.sin_port));
    std::fflush(stdout);

    // A partial line left by an earlier client is not this client's.
    line_.clear();
    overlong_ = false;
    char piece[4096];
    while (clientSocket >= 0) {
        ssize_t received = ::recv(clientSocket, piece, sizeof piece, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            break;
        // Only a receive of exactly one byte counts as quit, so "q\n" (two bytes), or a q arriving
        // together with other bytes, is passed on as data.
        if (received == 1 && (piece[0] == 'q' || piece[0] == 'Q'))
            break;
        TakeBytes(piece, static_cast<size_t>(received));
    }
    CloseClient();
    line_.clear();
    // shrink_to_fit releases what a long partial line may have taken, up to maxLineLength, before
    // the next client.
    line_.shrink_to_fit();
    overlong_ = false;
    return true;
}

void SocketServer::TakeBytes(const char *data, size_t length)
{
    const char *end = data + length;
    // clientSocket is checked on each pass because OnLine may send and a failed send closes the
    // client; the rest of the piece is then dropped.
    while (data < end && clientSocket >= 0) {
        const char *newline = static_cast<const char *>(std::memchr(data, '\n', end - data));
        const char *stop = newline ? newline : end;
        size_t count = static_cast<size_t>(stop - data);
        if (!overlong_) {
            // The first test keeps the subtraction from wrapping; e.g. with maxLineLength 10 and 7
            // bytes held, a piece of 4 gives 4 > 3 and marks the line overlong, while 3 would
            // still fit.
            if (line_.size() > maxLineLength || count > maxLineLength - line_.size()) {
                // Too long to run: drop what came and skip to its end.
                overlong_ = true;
                line_.clear();
                line_.shrink_to_fit();
            } else {
                line_.append(data, count);
            }
        }
        // No newline in the rest of the piece: what was kept or skipped carries over, and the line
        // continues with the next recv.
        if (!newline)
            return;
        data = newline + 1;
        if (overlong_) {
            overlong_ = false;
            OnLineTooLong();
        } else {
            // Swap the line out first: OnLine may take a while, and the
            // next line starts empty whatever happens inside it.
            std::string line;
            line.swap(line_);
            OnLine(line.c_str());
        }
    }
}

void SocketServer::Serve()
{
    if (!Listen())
        std::exit(1);
    for (;;) {
        if (!ServeNextClient()) {
            // A failed accept (the peer gave up, or no descriptors are
            // left): wait a moment and try again.
            timespec pause = {0, 100 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
}

void AppServer::OnLine(const char *line)
{
    String text(line);
    SocketStream caller(this);
    if (gApp)
        gApp->Execute(text, &caller);
    // The reply end is sent even when gApp is null, so a line gets a closing marker even when
    // nothing ran.
    Send(kReplyEnd);
}

void AppServer::OnLineTooLong()
{
    // The same reply end follows, so the client reads the refusal like any other reply.
    Send("status: 0,Command line too long.\n");
    Send(kReplyEnd);
}
