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
# Starts Xvfb; true once it has said which display it took (it writes
# the number and a newline to the descriptor we give it when it is
# ready) and answers there.
start_xvfb() {
    : > "$fdfile"
    exec 3> "$fdfile"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset > "$home/xvfb.log" 2>&1 &
    xvfb=$!
    exec 3>&-
    for _ in $(seq 100); do
        [ "$(wc -l < "$fdfile")" -ge 1 ] && break
        kill -0 "$xvfb" 2>/dev/null || return 1
        sleep 0.1
    done
    display=$(tr -d '\n' < "$fdfile")
    [ -n "$display" ] || return 1
    for _ in $(seq 50); do
        if DISPLAY=":$display" xdotool getdisplaygeometry > /dev/null 2>&1; then
            # The display that answered must be our server's, still up a
            # moment later: one that lost a race for the display number
            # to another test's server gives up after saying it.
            sleep 0.3
            kill -0 "$xvfb" 2>/dev/null && DISPLAY=":$display" xdotool getdisplaygeometry > /dev/null 2>&1 && return 0
            return 1
        fi
        sleep 0.1
    done
    return 1
}
started=no
for _ in 1 2 3; do
    if start_xvfb; then started=yes; break; fi
    kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; xvfb=""
done
if [ $started != yes ]; then
    echo "Xvfb did not start"; cat "$home/xvfb.log"; exit 1
fi
export DISPLAY=":$display" HOME="$home" GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
export XDG_RUNTIME_DIR="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
# A text cursor that does not blink keeps screenshots steady.
mkdir -p "$home/.config/gtk-3.0"
printf '[Settings]\ngtk-cursor-blink=false\n' > "$home/.config/gtk-3.0/settings.ini"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
"$@"
