# A MinGW DLL (PE32+): the 64-bit header fields, exports, 8-byte import
# lookup entries and the resource tree.
open -n tests/fixtures/pe/testdll64.dll
pe-dump -h
pe-dump -e
pe-dump -i
pe-dump -r
