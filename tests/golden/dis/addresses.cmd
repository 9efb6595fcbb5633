# Where "dis" starts: a bare number is a hexadecimal address, as for
# "zav", with or without "0x"; a number that lies in no section is the same
# number as a file offset, listed at the addresses its bytes load at (the
# ELF header lies in the first loadable segment); an address in zero-filled
# data (.bss), given as an address or as a symbol, has no bytes in the
# file to list.
%visible-lines 4
%hide-status
open tests/fixtures/elf/prog-i686
dis 80483d4
dis 0x80483D4
dis 40
dis 0
dis -a 0x0804A024
dis 804a024
dis completed.0
