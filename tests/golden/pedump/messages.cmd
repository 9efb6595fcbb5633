# pe-dump without a file, on a raw image (no format name), and its option handling: no
# argument shows an empty page, only the letter after '-' counts, "-s" is
# not implemented and the other directory links' letters are unknown.
pe-dump -h
open -n tests/golden/open/raw.bin
pe-dump -h
open -n tests/fixtures/pe/hello32-stripped.exe
pe-dump
pe-dump   -hx
pe-dump -s
pe-dump -x
pe-dump -I
pe-dump -t
pe-dump -e
pe-dump -c
pe-dump -f
pe-dump -r
pe-dump -d
