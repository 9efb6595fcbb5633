# The procedure list, one procedure's facts and the call tree of a program
# whose calls go 70 deep, share a callee and recurse; first without a file.
%mask-elapsed
showprocs
procinfo 0x0804959b
calltree
open tests/fixtures/calltree/calltree-i686
showprocs
procinfo 0x0804959b
procinfo 0x0804959c
procinfo
calltree
