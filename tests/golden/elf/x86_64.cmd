# 64-bit little-endian program: 16-digit values in the headers, the
# dynamic section and the .rela.plt relocations (addends not shown), the
# dynamic symbol table by its offset.
open -n tests/fixtures/elf/prog-x86_64
elf-dump -h
elf-dump -y
elf-dump -t 330
elf-dump -r 5e8
