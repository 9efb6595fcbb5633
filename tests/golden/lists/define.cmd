# "jumptbls" in its define form: the error texts, entry modes, the same
# jump twice (the record made first keeps its table and mode), and tables
# of the other files of a project (named with "-f", which takes the rest
# of the line), listed file by file.
%hide-status
jumptbls
jumptbls -j 0x80484ad -t 0x80486a8 -n 12
open tests/fixtures/lists/lists-i686
jumptbls -j 0x80484ad -t 0x80486a8
jumptbls -t 0x80486a8 -n 12
jumptbls -j 0x80484ad -n 12
jumptbls -m x9 -j 0x80484ad -t 0x80486a8
jumptbls -m a -j 0x80484ad -t 0x80486a8 -n 1
jumptbls -j 0x80484ad -t 0x80486a8 -n 12 -f tests/fixtures/lists/no-such-file
jumptbls -z -m a8 -j 0x8048100 -t 0x80486a8 -n 3
jumptbls -j0x8048100 -t 0x80486d8 -n 2 -m o2
jumptbls -m	o8 -j 8048110 -t	80486d8 -n 0x2 -f tests/fixtures/lists/lists-i686
jumptbls
save-project /tmp/zavgolden-lists-define.zpj
%show-file /tmp/zavgolden-lists-define.zpj
open tests/fixtures/pe/hello32.exe
jumptbls -f KERNEL32.dll -j 0x7c801000 -t 0x7c802000 -n 4 -m o4
jumptbls -j 0x7c801000 -t 0x7c802000 -n 4 -m o4 -f KERNEL32.dll
jumptbls -j 0x77c10000 -t 0x77c20000 -n 1 -f msvcrt.dll
jumptbls
save-project /tmp/zavgolden-lists-define-pe.zpj
%show-file /tmp/zavgolden-lists-define-pe.zpj
