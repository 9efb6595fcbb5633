#!/usr/bin/env bash
# Runs one command under its own X server, with a new empty HOME and the
# toolkit kept away from the desktop's services; leaks inside the
# toolkit's libraries are suppressed (lsan.supp).
# Usage: with-xvfb.sh COMMAND [ARGUMENTS...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
home=$(mktemp -d)
fdfile=$(mktemp)
cleanup() {
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$home" "$fdfile"
}
trap cleanup EXIT
# Xvfb writes the display number it chose to the descriptor we give it.
exec 3> "$fdfile"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp > "$home/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
done
display=$(tr -d '\n' < "$fdfile")
if [ -z "$display" ]; then
    echo "Xvfb did not start"; cat "$home/xvfb.log"; exit 1
fi
export DISPLAY=":$display" HOME="$home" GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
export XDG_RUNTIME_DIR="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
"$@"
