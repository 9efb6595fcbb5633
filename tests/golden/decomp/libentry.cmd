# A library whose ELF entry prints its banner through write(1, ...), as the
# C library's does, on x86_64, ARM and MIPS (little-endian): no main is
# taken from the call, so write's first argument stays the constant 1.
%mask-elapsed
set-opt-level 9
open tests/fixtures/libentry/libentry-x86_64.so
zav __lib_main
open tests/fixtures/libentry/libentry-arm.so
zav __lib_main
open tests/fixtures/libentry/libentry-mipsel.so
zav __lib_main
