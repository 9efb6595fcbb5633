# What "open" refuses: a missing path, a directory, and "-z" after "-n"
# (then part of the path). Units other than 1, 2, 4 or 8 are refused by
# "hd". A failed open leaves the open file in place.
%visible-lines 2
open tests/golden/open/raw.bin
open /nonexistent/zavgolden/prog.exe
open tests/golden/open
open -n -z tests/golden/open/raw.bin
hd -x 3 0
hd -x 0 -w 4 0
hd -a 0x12345678
hd 0
