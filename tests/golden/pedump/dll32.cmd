# A MinGW DLL (PE32): headers, exports, imports, the resource tree (string
# table and version information) and the COFF symbol table.
open -n tests/fixtures/pe/testdll32.dll
pe-dump -h
pe-dump -e
pe-dump -i
pe-dump -r
pe-dump -t
