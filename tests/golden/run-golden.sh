#!/usr/bin/env bash
# Runs one golden test: feeds NAME.cmd to the test driver and compares what
# it prints with NAME.out beside it; any difference fails the test.
# Usage: run-golden.sh <zavdriver> <path/to/NAME.cmd>
# With ZAV_UPDATE_GOLDEN=1 the driver's output is written to NAME.out
# instead (review the change with git diff before committing it).
set -u
# Dates in the output (file time stamps) are shown in local time: fix the zone.
export TZ=UTC
driver=$1
cmd=$2
expected=${cmd%.cmd}.out
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
"$driver" < "$cmd" > "$actual"
status=$?
if [ $status -ne 0 ]; then
    echo "zavdriver exited with status $status on $cmd"
    exit 1
fi
if [ "${ZAV_UPDATE_GOLDEN:-0}" = 1 ]; then
    cp "$actual" "$expected"
    echo "updated $expected"
    exit 0
fi
if [ ! -f "$expected" ]; then
    echo "missing $expected (run with ZAV_UPDATE_GOLDEN=1 to make it)"
    exit 1
fi
diff -u "$expected" "$actual"
