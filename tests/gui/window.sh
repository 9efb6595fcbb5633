#!/usr/bin/env bash
# The real program under the test's X server (run through with-xvfb.sh):
# "-c s" and a file name still open the window "ZavQuarn"; a line typed
# into the console with the keyboard and Up change what the window shows.
# The last screenshot is kept as gui-window.png in the working directory,
# for a person to look at.
# Usage: window.sh ZAVQUARN
set -u
program=$1
shot() { import -window root "$1" 2>/dev/null; }
"$program" -c s no-such-file.exe > "$HOME/out.log" 2>&1 &
pid=$!
wid=""
for _ in $(seq 100); do
    wid=$(xdotool search --onlyvisible --name '^ZavQuarn$' 2>/dev/null | head -1)
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
if [ -z "$wid" ]; then
    echo "no window named ZavQuarn"; cat "$HOME/out.log"; kill "$pid" 2>/dev/null; exit 1
fi
# More than a text cursor's worth of pixels differ between two screenshots.
differs() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)" -gt "${3:-0}" ]; }
# Takes screenshots into $2 until one differs from $1 by text (10 s at most).
wait_change() {
    for _ in $(seq 50); do
        shot "$2"
        differs "$1" "$2" 100 && return 0
        sleep 0.2
    done
    return 1
}
# The window has settled when two screenshots in a row agree.
shot "$HOME/before.png"
for _ in $(seq 50); do
    sleep 0.3
    shot "$HOME/settled.png"
    differs "$HOME/before.png" "$HOME/settled.png" || break
    cp "$HOME/settled.png" "$HOME/before.png"
done
status=0
# No window manager: the keyboard goes where the pointer is. The input
# line is the bottom row of the console, above the status bar; the
# console is the first of the three panes docked side by side at the
# bottom (console, "Project", "ProcInfo").
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" $((WIDTH / 6)) $((HEIGHT - 38)) click 1
sleep 0.3
xdotool type --delay 30 nosuch
xdotool key Return
wait_change "$HOME/before.png" "$HOME/typed.png" || { echo "typing a line changed nothing"; status=1; }
sleep 0.5
shot "$HOME/typed.png"
xdotool key Up
wait_change "$HOME/typed.png" gui-window.png || { echo "Up changed nothing"; status=1; }
if ! kill -0 "$pid" 2>/dev/null; then
    echo "ZavQuarn ended while typing"; cat "$HOME/out.log"; exit 1
fi
kill "$pid"; wait "$pid" 2>/dev/null
if grep -q "ERROR: AddressSanitizer\|runtime error" "$HOME/out.log"; then
    cat "$HOME/out.log"; status=1
fi
exit $status
