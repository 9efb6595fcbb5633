// SocketStream: the caller's stream of a line run by the TCP line server.
#pragma once

#include "foundation/TStream.h"

class SocketServer;

// Keeps nothing: what a command writes to its caller's stream is not sent
// to the client.
class SocketStream : public TStream {
public:
    explicit SocketStream(SocketServer *server) : server(server) {}

    SocketStream &Assign(const char *) override { return *this; }
    SocketStream &Append(const char *) override { return *this; }

    SocketServer *server; // the server of the line; not owned
};
