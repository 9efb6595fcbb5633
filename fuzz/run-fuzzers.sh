#!/bin/sh
# Builds the fuzz targets with clang (address and undefined-behaviour
# sanitizers) and runs each for the given number of seconds, seeded from
# the test fixtures. The engine is built with coverage instrumentation
# (fuzzer-no-link) so that the fuzzer sees its branches. New inputs go to
# BUILD/corpus/<target>, findings to BUILD/findings/<target>.
#   fuzz/run-fuzzers.sh SECONDS [TARGET...]     (default: every target)
# BUILD is build-fuzz-clang beside this folder unless ZAV_FUZZ_BUILD is set;
# ZAV_FUZZ_NO_BUILD=1 runs the targets already built there.
# An input counts as a timeout after ZAV_FUZZ_TIMEOUT seconds (default 60):
# the instrumented build runs the whole pipeline about 30 times slower than
# a Release build (a mutated 48 KB MinGW program with 45 large procedures
# takes 33 s here and 0.95 s in Release; hello32-stripped.exe, a seed,
# 12 s and 0.4 s), so a shorter bound reports ordinary inputs.
set -eu
seconds=${1:?usage: fuzz/run-fuzzers.sh SECONDS [TARGET...]}
shift
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZAV_FUZZ_BUILD:-$root/build-fuzz-clang}
fixtures=$root/tests/fixtures

if [ -z "${ZAV_FUZZ_NO_BUILD:-}" ]; then
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=fuzzer-no-link" -DZAV_FUZZ=ON -DZAV_SANITIZE=ON -DZAV_TESTS=OFF -DZAV_GUI=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
fi

# Seeds that need a shape of their own are made under BUILD/seeds.
seeds=$build/seeds
mkdir -p "$seeds/decoders" "$seeds/demangler"
# Decoder seeds: processor byte (registry order: x86_64, x86, MIPS, MIPSLE,
# PowerPC, m68k, Sparc, ARM), a start address, then up to 4 KB of code.
decoder_seed() { # selector file
    out=$seeds/decoders/$1-$(basename "$2")
    printf "\\$(printf %03o "$1")\\000\\020\\000\\000" >"$out"
    head -c 4096 "$2" >>"$out"
}
decoder_seed 0 "$fixtures/x86/prog-x86_64"
decoder_seed 1 "$fixtures/x86/prog-i686"
decoder_seed 65 "$fixtures/x86/prog-i686"
decoder_seed 2 "$fixtures/mips/prog-be"
decoder_seed 3 "$fixtures/mips/prog-el"
decoder_seed 4 "$fixtures/ppc/calc.text"
decoder_seed 5 "$fixtures/m68k/sample-default-O2"
decoder_seed 6 "$fixtures/sparc/sweep.bin"
decoder_seed 7 "$fixtures/arm/prog1.text.bin"
decoder_seed 135 "$fixtures/arm/prog2.text.bin"
# Demangler seeds: one mangled name per file.
n=0
for list in "$fixtures/demangler/names.txt" "$fixtures/demangler/names32.txt"; do
    while IFS= read -r name; do
        n=$((n + 1))
        printf %s "$name" >"$seeds/demangler/$n"
    done <"$list"
done

corpora() { # target -> seed folders
    case $1 in
    binary_file) echo "$fixtures/pe $fixtures/elf $fixtures/macho $fixtures/coff $fixtures/dwarf $fixtures/x86 $fixtures/hostile" ;;
    dwarf) echo "$fixtures/dwarf $fixtures/elf" ;;
    decoders) echo "$seeds/decoders" ;;
    demangler) echo "$seeds/demangler" ;;
    signature_file) echo "$root/support" ;;
    project_file) echo "$root/tests/golden/project $root/support" ;;
    ini_file) echo "$root/tests/golden/project" ;;
    decl_file) echo "$root/support/Prototypes $fixtures/decl" ;;
    esac
}

if [ $# -eq 0 ]; then
    set -- $(cd "$root/fuzz" && ls *.cpp | sed 's/\.cpp$//')
fi
failed=""
for target in "$@"; do
    mkdir -p "$build/corpus/$target" "$build/findings/$target"
    dirs=""
    for d in $(corpora "$target"); do
        [ -d "$d" ] && dirs="$dirs $d"
    done
    # Decoder inputs are walked instruction by instruction: short ones
    # give the fuzzer more runs.
    maxlen=65536
    [ "$target" = decoders ] && maxlen=1024
    echo "== fuzz_$target for ${seconds}s"
    # shellcheck disable=SC2086
    if ! "$build/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout="${ZAV_FUZZ_TIMEOUT:-60}" \
        -max_len="$maxlen" -print_final_stats=1 -artifact_prefix="$build/findings/$target/" \
        "$build/corpus/$target" $dirs 2>"$build/findings/$target.log"; then
        failed="$failed $target"
    fi
    grep -E "^(stat::number_of_executed_units|#[0-9]+ +DONE)" "$build/findings/$target.log" || true
done
if [ -n "$failed" ]; then
    echo "findings in:$failed (see $build/findings)"
    exit 1
fi
