# Source lines of the DWARF line tables before the instructions they
# cover, each line number shown once until it changes; "-ns" hides them.
%mask-elapsed
%visible-lines 6
open tests/fixtures/dwarf/i686-d2.elf
dis -l 30 walk
dis -l 8 -ns walk
open tests/fixtures/dwarf/x86_64-d2.elf
dis -l 16 -nb main
