# "-n" maps the file without analysing it and without adding it to the
# project: the target map lists no file, the file map is there.
%mask-elapsed
%visible-lines 2
open -n tests/fixtures/pe/hello64.exe
targetmap
filemap
hd -a 0x140001000
