# The listing of an ELF program of every processor: "open" ends with the
# page at "main", then a longer page from there (labels with the calls
# that reach them, procedure lines, the links of every address).
%mask-elapsed
%visible-lines 6
open tests/fixtures/elf/prog-i686
dis -l 24 main
open tests/fixtures/elf/prog-x86_64
dis -l 24 -nb _entry_
open tests/fixtures/elf/prog-mips
dis -l 24 main
open tests/fixtures/elf/prog-mipsel
dis -l 24 main
open tests/fixtures/elf/prog-ppc
dis -l 24 main
open tests/fixtures/elf/prog-m68k
dis -l 24 main
open tests/fixtures/elf/static-sparc
dis -l 24 main
open tests/fixtures/elf/prog-arm
dis -l 24 main
