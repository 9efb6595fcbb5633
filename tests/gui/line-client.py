#!/usr/bin/env python3
"""A line-server client for the tests: sends each command line of its
arguments in turn and prints every reply, the reply end "\\n\\x01\\n"
shown as "<END>"; then sends "q" alone and reports whether the server
closed the connection. Usage: line-client.py PORT LINE..."""
import socket
import sys

END = b"\n\x01\n"

def main():
    port = int(sys.argv[1])
    with socket.create_connection(("127.0.0.1", port), timeout=20) as sock:
        for line in sys.argv[2:]:
            sock.sendall(line.encode("latin-1") + b"\n")
            reply = b""
            while not reply.endswith(END):
                piece = sock.recv(65536)
                if not piece:
                    sys.stdout.write("<CLOSED>\n")
                    return 1
                reply += piece
            sys.stdout.write(reply[: -len(END)].decode("latin-1") + "<END>\n")
        sock.sendall(b"q")
        closed = sock.recv(1) == b""
        sys.stdout.write("<QUIT %s>\n" % ("closed" if closed else "still open"))
    return 0

sys.exit(main())
