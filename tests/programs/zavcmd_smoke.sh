#!/usr/bin/env bash
# zavcmd starts, answers a command at its prompt and leaves with status 0.
set -eu
zavcmd=$1
out=$(printf 'help\nquit\n' | "$zavcmd" -q)
case "$out" in *"ZAV> "*) ;; *) echo "no prompt in: $out"; exit 1;; esac
