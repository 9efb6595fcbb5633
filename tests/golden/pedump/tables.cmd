# Programs with named resources (one with '@' in its name) three levels
# deep, a debug directory (build id), a load configuration directory and
# base relocations, in PE32 and PE32+.
open -n tests/fixtures/pe/tables32.exe
pe-dump -h
pe-dump -r
pe-dump -b
pe-dump -d
pe-dump -f
open -n tests/fixtures/pe/tables64.exe
pe-dump -r
pe-dump -b
pe-dump -d
pe-dump -f
