# The addresses that "add-code-label", "add-proc", "add-proc-dest" and
# "def-segment -a" read are hexadecimal, with or without "0x", as in every
# other command; their recorded lines hold them as "0x" and 8 digits. A
# project saved when these addresses were read as decimal holds "-z" lines
# without "0x": they still read as decimal, so that project (the same as
# raw.zpj) opens with the same procedures, labels and segment.
%mask-elapsed
%visible-lines 4
%hide-status
load-project tests/golden/annot/decimal.zpj
showprocs
dis 8030
load-project tests/golden/annot/raw.zpj
add-proc 8000 rotl
add-proc 8024 hash
add-code-label 8034 loop
add-proc-dest 8060 0x8054 divide
def-segment -o 0x80 -l 12 -a 8080 -t rx tail
showprocs
dis 8030
save-project /tmp/zavgolden-annot-hex.zpj
%show-file /tmp/zavgolden-annot-hex.zpj
# Loaded again, the saved lines give the same.
load-project /tmp/zavgolden-annot-hex.zpj
showprocs
