#!/usr/bin/env bash
# The real program's menus under the test's X server (run through
# with-xvfb.sh), driven with the keyboard:
# - "&New Project..." opens the real file dialog in the folder the program
#   started in, a copy of the fixture folder, listing the names without an
#   extension too (screenshot kept as gui-new-project.png for a person to
#   look at); Escape closes it and runs nothing, as it does for "&Open
#   Project...". (Paths typed into the dialog's location field under a
#   bare X server are completed while typed and come out unreliably; the
#   lines that confirmed dialogs run are checked in-process.)
# - "E&xit" writes zavQuarn.ini: "[MainFrame]" with the window layout,
#   then "[ZavQuarn]";
# - under a window manager, a layout saved maximised opens maximised and
#   is saved so again; restored, it takes the built-in size.
# Usage: menus.sh ZAVQUARN FIXTURE_FOLDER
set -u
program=$1
fixtures=$2
ini="$HOME/zavQuarn.ini"
shot() { import -window root "$1" 2>/dev/null; }
fail() { echo "$*"; [ -f "$ini" ] && cat "$ini"; grep -v "Gtk-CRITICAL\|^$" "$HOME/out.log" 2>/dev/null; exit 1; }

# The window of that exact name, when it is shown (10 s at most).
wait_window() {
    local wid=""
    for _ in $(seq 50); do
        wid=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
        [ -n "$wid" ] && { echo "$wid"; return 0; }
        sleep 0.2
    done
    return 1
}
# No window manager: the keyboard goes where the pointer is.
point_at() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
    sleep 0.3
}
# The program starts in a copy of the fixture folder, where its open
# dialog starts.
start() {
    (cd "$HOME/elf" && exec "$program" > "$HOME/out.log" 2>&1) &
    pid=$!
    frame=$(wait_window ZavQuarn) || fail "no window named ZavQuarn"
    sleep 1
}
# "E&xit" from the "&File" menu; the program ends.
exit_by_menu() {
    point_at "$frame"
    xdotool key alt+f
    sleep 0.5
    xdotool key x
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "E&xit did not end the program"; }
    wait "$pid"
    grep -q "ERROR: AddressSanitizer\|runtime error" "$HOME/out.log" && fail "sanitizer report"
    [ -f "$ini" ] || fail "no zavQuarn.ini written"
}

cp -r "$fixtures/elf" "$HOME/elf"

start
point_at "$frame"
xdotool key alt+f
sleep 0.5
xdotool key n
dialog=$(wait_window "Open a file") || fail "New Project showed no file dialog"
point_at "$dialog"
sleep 1.5
shot gui-new-project.png
xdotool key Escape
sleep 1
xdotool search --onlyvisible --name "^Open a file\$" > /dev/null 2>&1 && fail "Escape left the dialog open"

point_at "$frame"
xdotool key alt+f
sleep 0.5
xdotool key o
dialog=$(wait_window "Open a file") || fail "Open Project showed no file dialog"
point_at "$dialog"
xdotool key Escape
sleep 1
exit_by_menu

status=0
expect_line() { grep -qx -- "$1" "$ini" || { echo "no line \"$1\""; status=1; }; }
[ "$(head -1 "$ini")" = "[MainFrame]" ] || { echo "[MainFrame] is not first"; status=1; }
keys=$(sed -n '2,7p' "$ini" | cut -d' ' -f1 | tr '\n' ' ')
[ "$keys" = "isMaximized x y w h paneCount " ] || { echo "keys: $keys"; status=1; }
count=$(sed -n 's/^paneCount = //p' "$ini")
[ "${count:-0}" -ge 2 ] || { echo "paneCount ${count:-none}"; status=1; }
for i in $(seq 0 $((${count:-0} - 1))); do
    grep -q "^pane$i = name=" "$ini" || { echo "no pane$i"; status=1; }
done
expect_line "pane0 = name=InfoNotebook;caption=Info;$(sed -n 's/^pane0 = name=InfoNotebook;caption=Info;//p' "$ini")"
frameLine=$(grep -n '^\[MainFrame\]' "$ini" | cut -d: -f1)
quarnLine=$(grep -n '^\[ZavQuarn\]' "$ini" | cut -d: -f1)
[ -n "$quarnLine" ] && [ "$quarnLine" -gt "$frameLine" ] || { echo "[ZavQuarn] does not follow"; status=1; }
expect_line "OldProjects = 0"
[ $status = 0 ] || fail "settings file"

# Under a window manager: saved maximised, opened maximised, saved so.
if ! command -v openbox > /dev/null; then
    echo "openbox is missing: the maximised layout is not checked"; exit 1
fi
openbox > "$HOME/wm.log" 2>&1 &
wm=$!
sleep 1
sed -i 's/^isMaximized = .*/isMaximized = 1/' "$ini"
start
sleep 1
xdotool windowactivate --sync "$frame" 2>/dev/null
exit_by_menu
grep -qx "isMaximized = 1" "$ini" || fail "the window was not maximised"
[ "$(sed -n 's/^w = //p' "$ini")" -ge 1000 ] || fail "maximised width"

# Opened maximised again and restored (a double click on the title bar):
# the built-in size of 640 x 400, not the maximised one nor a bare menu
# bar.
start
sleep 1
xdotool windowactivate --sync "$frame" 2>/dev/null
xdotool mousemove 300 8 click --repeat 2 --delay 80 1
# On a busy machine the window manager takes its time: wait for the
# restored size (at most 15 s) before the frame's size is read.
for _ in $(seq 30); do
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$frame")"
    [ "$WIDTH" -ge 600 ] && [ "$HEIGHT" -ge 350 ] && [ "$WIDTH" -le 640 ] && break
done
shot gui-restored.png
exit_by_menu
kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null
grep -qx "isMaximized = 0" "$ini" || fail "the window was not restored"
# The window manager reports the client area, a little under 640 x 400.
[ "$WIDTH" -ge 600 ] && [ "$WIDTH" -le 640 ] && [ "$HEIGHT" -ge 350 ] && [ "$HEIGHT" -le 400 ] ||
    fail "restored to $WIDTH x $HEIGHT"
exit 0
