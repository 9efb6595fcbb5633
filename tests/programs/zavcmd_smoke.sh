#!/usr/bin/env bash
# zavcmd starts, answers commands at its prompt and leaves with status 0;
# long lines reach the executor whole; a failing batch run fails.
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

# Batch mode: an input file that cannot be opened fails the run.
if "$zavcmd" -q /nonexistent/input.exe /nonexistent/output.c < /dev/null > /dev/null; then
    echo "batch mode succeeded on a missing file"; exit 1
fi
exit 0
