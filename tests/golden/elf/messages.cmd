# The refusals: no file, a file of another format, an unknown option,
# offsets that name no section or sections with bad links, a file without
# a dynamic section; "-ys" and "-y" followed by another letter.
elf-dump -h
open -n tests/fixtures/macho/prog-x86_64
elf-dump -h
open -n tests/fixtures/elf/static-sparc
elf-dump -q
elf-dump -t 1234
elf-dump -t 0
elf-dump -s 1234
elf-dump -r 1234
elf-dump -r 0
elf-dump -r
elf-dump -y
elf-dump -ys
elf-dump -yx
elf-dump -s 1A4
elf-dump -t E4
elf-dump -h
