// SocketServer: the TCP line server that serves the command language to one
// client at a time; AppServer, the one instance that runs received lines.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/String.h"

// Listens on a TCP port, accepts one client after another and hands every
// received line (without its "\n") to OnLine. The bind address is the
// loopback address unless the server's bindAddress or the environment
// variable ZAVSERVERADDR names another one: the server runs whatever
// command lines it gets, with no login.
class SocketServer {
public:
    static constexpr int kDefaultPort = 5000;
    // The longest line that is collected by default; a longer one is
    // refused whole.
    static constexpr size_t kMaxLineLength = 16u << 20;
    // How long a send may go without moving a byte before the client is
    // taken for one that stopped reading and is dropped.
    static constexpr int kSendStallMilliseconds = 60 * 1000;
    // Environment variable naming the address to listen on.
    static constexpr const char *kAddressVariable = "ZAVSERVERADDR";

    SocketServer() = default;
    virtual ~SocketServer();
    SocketServer(const SocketServer &) = delete;
    SocketServer &operator=(const SocketServer &) = delete;

    // Handles one received line; nothing here.
    virtual void OnLine(const char *line);
    // Handles a line that was longer than maxLineLength and was dropped
    // unread, once its "\n" has arrived; nothing here.
    virtual void OnLineTooLong();
    // Sends the text (without its NUL) to the client, the whole of it.
    // Nothing is sent without a client; a failed send ends that client, and
    // so does one that moves no byte for sendStallMilliseconds (a client
    // that stopped reading would otherwise hold the server for good).
    // False when nothing or not everything was sent.
    virtual bool Send(const char *text);
    bool SendBytes(const char *data, size_t length);

    // Makes the listening socket: socket, address reuse, bind, listen with
    // a backlog of 5, then "\nTCPServer Waiting for client on port %d" on
    // standard output. On failure writes the reason with the prefix
    // "Socket", "Setsockopt", "Unable to bind" or "Listen" to standard
    // error, closes what it made and returns false.
    bool Listen();
    // Accepts one client and serves it until it sends "q" or "Q" alone,
    // closes the connection or a send to it fails; its socket is then
    // closed. False when accept failed (nothing was served).
    bool ServeNextClient();
    // Listen, exiting with status 1 when that fails, then serve one client
    // after another; never returns.
    [[noreturn]] void Serve();
    // The port the listening socket is bound to (the chosen one when port
    // is 0); -1 when not listening.
    int BoundPort() const;
    // Closes the listening socket.
    void StopListening();

    int port = kDefaultPort;  // TCP port; 0 lets the system choose
    String bindAddress;       // dotted IPv4 address; empty for the default
    int listenSocket = -1;    // listening socket, -1 when none
    int clientSocket = -1;    // connected client, -1 when none
    size_t maxLineLength = kMaxLineLength; // longest line run
    int sendStallMilliseconds = kSendStallMilliseconds; // longest send without progress

private:
    // Takes one received piece: complete lines go to OnLine.
    void TakeBytes(const char *data, size_t length);
    void CloseClient();

    std::string line_;          // the line being collected
    bool overlong_ = false;     // the line being skipped was too long
};

// The server of the application: runs each line through the application
// object's Execute hook and ends each reply with "\n\x01\n".
class AppServer : public SocketServer {
public:
    static constexpr const char *kReplyEnd = "\n\x01\n";

    void OnLine(const char *line) override;
    // Sends "status: 0,Command line too long.\n" and the reply end.
    void OnLineTooLong() override;
};

// The one server of the program.
extern AppServer gAppServer;
