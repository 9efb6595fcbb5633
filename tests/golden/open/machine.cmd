# Through the application object's execute hook "hd" writes machine
# records: one field a line, a region record at every change of file-map
# region, the line numbers counting the region records.
%mask-elapsed
open tests/fixtures/pe/hello32.exe
%execute-hook
hd -l 7 0x38
hd -x 4 -l 2 -a 0x401000
hd -e b -x 2 -w 3 -l 2 0
hd -l 3 0x7ab0
