# The jump table of the dispatch switch (15 cases) compiled for every
# processor and format at -O0 and -O2: each table is listed with all of
# its targets, read in its own entry format (absolute, offsets from the
# table, offsets from the GOT pointer) and bounded by its range check.
%hide-status
open tests/fixtures/switch/i686-O0
jumptbls
open tests/fixtures/switch/i686-O2
jumptbls
open tests/fixtures/switch/i686-pie-O0
jumptbls
open tests/fixtures/switch/i686-pie-O2
jumptbls
open tests/fixtures/switch/x86_64-O0
jumptbls
open tests/fixtures/switch/x86_64-O2
jumptbls
open tests/fixtures/switch/x86_64-pie-O0
jumptbls
open tests/fixtures/switch/x86_64-pie-O2
jumptbls
open tests/fixtures/switch/arm-O0
jumptbls
open tests/fixtures/switch/arm-O2
jumptbls
open tests/fixtures/switch/mips-O0
jumptbls
open tests/fixtures/switch/mips-O2
jumptbls
open tests/fixtures/switch/ppc-O0
jumptbls
open tests/fixtures/switch/ppc-O2
jumptbls
open tests/fixtures/switch/sparc-O0
jumptbls
open tests/fixtures/switch/sparc-O2
jumptbls
open tests/fixtures/switch/m68k-O0
jumptbls
open tests/fixtures/switch/m68k-O2
jumptbls
open tests/fixtures/switch/pe-i386-O0.exe
jumptbls
open tests/fixtures/switch/pe-i386-O2.exe
jumptbls
open tests/fixtures/switch/pe-x86_64-O0.exe
jumptbls
open tests/fixtures/switch/pe-x86_64-O2.exe
jumptbls
open tests/fixtures/switch/macho-x86_64-O0
jumptbls
open tests/fixtures/switch/macho-x86_64-O2
jumptbls
