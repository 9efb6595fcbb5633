#!/usr/bin/env bash
# ZavQuarn -s without a display serves the command language on
# 127.0.0.1:5000: replies end with "\n\x01\n", status texts and views
# arrive as tagged lines, "q" ends a client and the next one is served;
# "-c -s" serves too; with the port taken it says "Unable to bind" and
# exits with status 1. Holds port 5000 (a CTest resource lock).
# Usage: line-server.sh ZAVQUARN FIXTURE
set -u
program=$1
fixture=$2
here=$(cd "$(dirname "$0")" && pwd)
client="$here/line-client.py"
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY
export HOME="$work"
fail() { echo "$1"; shift; for f in "$@"; do echo "--- $f"; cat "$f"; done; exit 1; }
expect() { grep -qF -- "$2" "$1" || fail "missing '$2'" "$1"; }

# Waits until the server's output shows its waiting line (a sanitizer
# build on a loaded machine can take many seconds to start); gives up at
# once when the server has ended. Usage: wait_listening OUT ERR PID
wait_listening() {
    for _ in $(seq 900); do
        grep -q "TCPServer Waiting for client on port 5000" "$1" && return 0
        kill -0 "$3" 2>/dev/null || fail "server ended before listening" "$1" "$2"
        sleep 0.1
    done
    fail "no waiting line" "$1" "$2"
}

"$program" -s > "$work/server.out" 2> "$work/server.err" &
pids+=($!)
wait_listening "$work/server.out" "$work/server.err" "${pids[0]}"

python3 "$client" 5000 "help -v" "open $fixture" "targetmap" > "$work/first.txt" ||
    fail "first client failed" "$work/first.txt"
expect "$work/first.txt" "command:help"
expect "$work/first.txt" "</pre></body></html>"
expect "$work/first.txt" "status: 1,Analyzing '$fixture' as a x86 32 ELF binary file."
expect "$work/first.txt" "status: 2,"
expect "$work/first.txt" "status: 3,Elapsed time:"
expect "$work/first.txt" "tree:"
expect "$work/first.txt" "Memory Allocation (Segments) Map"
expect "$work/first.txt" "<QUIT closed>"
[ "$(grep -c '<END>' "$work/first.txt")" = 3 ] || fail "not three replies" "$work/first.txt"

# The next client is served by the same server.
python3 "$client" 5000 "nosuch" > "$work/second.txt" || fail "second client failed" "$work/second.txt"
[ "$(cat "$work/second.txt")" = "$(printf '<END>\n<QUIT closed>')" ] || fail "second client" "$work/second.txt"
expect "$work/server.out" "I got a connection from (127.0.0.1 , "

# The port is taken: a second server gives up.
"$program" -s > "$work/busy.out" 2> "$work/busy.err"
status=$?
[ $status = 1 ] || fail "busy port: exit status $status, not 1" "$work/busy.err"
expect "$work/busy.err" "Unable to bind"

kill "${pids[0]}"; wait "${pids[0]}" 2>/dev/null
pids=()

# "-c" followed by an option examines it: "-c -s" serves.
"$program" -c -s > "$work/c.out" 2> "$work/c.err" &
pids+=($!)
wait_listening "$work/c.out" "$work/c.err" "${pids[0]}"
python3 "$client" 5000 "help" > "$work/third.txt" || fail "client of -c -s failed" "$work/third.txt"
expect "$work/third.txt" "<html><body>"
exit 0
