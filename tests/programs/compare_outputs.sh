#!/usr/bin/env bash
# Batch decompilation of every program fixture (and of any further files
# named) by two builds of zavcmd, compared file by file: a change that
# should only alter the cost must leave every output the same apart from
# the times it reports.
#   compare_outputs.sh ZAVCMD_BEFORE ZAVCMD_AFTER [FILE...]
set -u
before=$1
after=$2
shift 2
root=$(cd "$(dirname "$0")/../.." && pwd)
fx=$root/tests/fixtures
outdir=$(mktemp -d)
trap 'rm -rf "$outdir"' EXIT

. "$root/tests/programs/fixture-files.sh"
files=
for group in $fixture_groups; do
    [ "$group" = raw ] && continue
    for entry in $(fixture_files "$group"); do files="$files ${entry%:0}"; done
done

# Lines that report times differ from run to run.
strip_times() { grep -v -E '^Total time: |Elapsed time' "$1"; }

differ=0
count=0
for file in $files "$@"; do
    name=$(echo "$file" | tr '/' '_')
    for side in before after; do
        program=$before
        [ "$side" = after ] && program=$after
        # Each build reads the support files beside its own bin/.
        ZAVBINDIR=$(cd "$(dirname "$program")" && pwd) \
            "$program" -q "$file" "$outdir/$name.$side.c" < /dev/null > /dev/null 2>&1
        echo "exit $?" >> "$outdir/$name.$side.c"
    done
    count=$((count + 1))
    if ! diff -q <(strip_times "$outdir/$name.before.c") <(strip_times "$outdir/$name.after.c") > /dev/null; then
        echo "DIFFERS: $file"
        diff <(strip_times "$outdir/$name.before.c") <(strip_times "$outdir/$name.after.c") | head -n 20
        differ=$((differ + 1))
    fi
done
echo "$count files, $differ differ"
[ "$differ" = 0 ]
