#!/usr/bin/env bash
# zavcmd starts, answers commands at its prompt and leaves with status 0;
# long lines reach the executor whole; a failing batch run fails and says
# why; opening files leaks nothing.
set -eu
zavcmd=$1
out=$(printf 'help\nquit\n' | "$zavcmd" -q)
case "$out" in *"ZAV> "*) ;; *) echo "no prompt in: $out"; exit 1;; esac
printf 'help\nquit\n' | "$zavcmd" > /dev/null

# A line of 2,000 characters is one command word, not four pieces.
long=$(printf '%2000s' '' | tr ' ' x)
out=$(printf '%s\nquit\n' "$long" | "$zavcmd" -q)
case "$out" in *"$long: command not found."*) ;; *) echo "long line was cut"; exit 1;; esac
if [ "$(printf '%s' "$out" | grep -c 'command not found')" != 1 ]; then
    echo "long line ran as several commands"; exit 1
fi

# Batch mode: an input file that cannot be opened fails the run, and the
# reason is on standard error (stdout has only the empty caller line).
fixtures=$(cd "$(dirname "$0")/../fixtures" && pwd)
for input in /nonexistent/input.exe /dev/zero "$fixtures"; do
    status=0
    err=$("$zavcmd" -q "$input" /nonexistent/output.c 2>&1 < /dev/null > /dev/null) || status=$?
    if [ "$status" != 1 ]; then
        echo "batch mode on $input exited with $status, not 1"; exit 1
    fi
    if [ "$err" != "$input: cannot open file" ]; then
        echo "batch mode on $input said: '$err'"; exit 1
    fi
done
# The file opens; "decompile" fails and says why.
status=0
err=$("$zavcmd" -q "$fixtures/elf/prog-i686" /nonexistent/output.c 2>&1 < /dev/null > /dev/null) || status=$?
err=$(printf '%s\n' "$err" | grep -v 'no .debug_info section' || true) # the DWARF reader's own line
if [ "$status" != 1 ] || [ -z "$err" ]; then
    echo "a failing decompile exited with $status and said: '$err'"; exit 1
fi
# Opening a file, at the command line and at the prompt, leaves nothing
# behind (the leak checker fails the run when it finds anything).
printf 'open %s\nopen %s\nclose\nquit\n' "$fixtures/elf/prog-i686" "$fixtures/pe/hello32.exe" |
    "$zavcmd" "$fixtures/elf/prog-i686" > /dev/null
exit 0
