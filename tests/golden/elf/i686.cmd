# 32-bit little-endian program: the headers, the dynamic section, both
# symbol tables, the string tables (by name and by offset) and the
# relocations of .rel.plt, checked against readelf.
open -n tests/fixtures/elf/prog-i686
elf-dump
elf-dump -h
elf-dump -y
elf-dump -t
elf-dump -ty
elf-dump -s
elf-dump -s 250
elf-dump -r
elf-dump -r 30C
