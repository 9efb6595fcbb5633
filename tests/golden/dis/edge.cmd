# "dis" failures, where a listing starts, the carried options in every
# page command, micro-code, and the context-menu actions on the lines of
# one instruction.
%mask-elapsed
%visible-lines 6
dis main
open tests/fixtures/elf/prog-i686
# No argument, an unknown name, an address outside every section.
dis
dis no_such_name
dis -a 0x10
dis -a 0x080483D0 -l 3
# A number outside every section is a file offset; at offset 0 the page-up
# and line-up commands stay at 0.
dis 0x40
dis -o 0
# "-l 40" and the column options go into every page command; an unknown
# option and "-n" with another letter are passed over.
dis -l 40 -nb -na -no -x -nq main
dis -l 12 -m main
# The three lines of main's first instruction all map to its address.
dis -l 5 main
%menu-action dis:Disasm 0 1
dis -l 5 main
%menu-action dis:Disasm 2 5
# A line past the page and an item past the menu run nothing.
%menu-action dis:Disasm 5 0
%menu-action dis:Disasm 0 7
# A comment holding "@" is listed with it doubled, not as a link.
add-comment 0x080483D0 mail @dis -a 0@me@ at home
dis -l 6 -nb main
close
dis -a 0x080483D0
