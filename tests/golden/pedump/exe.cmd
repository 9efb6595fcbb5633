# MinGW programs: imports and base relocations of PE32 and PE32+, the
# certificate table of the signed copy (at the file offset its directory
# holds).
open -n tests/fixtures/pe/hello32.exe
pe-dump -i
pe-dump -b
open -n tests/fixtures/pe/hello64.exe
pe-dump -h
pe-dump -i
pe-dump -b
open -n tests/fixtures/pe/hello32-signed.exe
pe-dump -c
