# 64-bit Mach-O program: the headers and load commands, the symbol table.
open -n tests/fixtures/macho/prog-x86_64
mac-dump -h
mac-dump -t
