# "zav" at level 9 on values.c (tests/fixtures/values) built for PE x86-64 at
# -O2: double constants in .rdata under a linker symbol.
%mask-elapsed
%execute-hook
set-opt-level 9
open tests/fixtures/values/values-pe64-O2.exe
zav scale
zav fill
