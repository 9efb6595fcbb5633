# The failures of the annotation and definition commands. What
# "add-code-label", "add-proc" and "def-segment" write goes to the project
# tree, which shows no text; "def-cpu" writes to the caller, "add-proc-dest"
# to the command view, "add-comment" to the disassembly page. A failing
# command records nothing.
%mask-elapsed
add-code-label 0x8000
add-proc 0x8000
add-proc-dest 0x8000 0x8004
add-comment 0x8000 no file
def-cpu ARM
def-segment -o 0 -l 4 -a 0x8000 -t rx
def-cpu Z80
load-project tests/golden/annot/raw.zpj
add-code-label
add-proc -a
add-proc-dest -z
add-comment
add-code-label 0x9000 outside
add-proc 0x7FFF
add-proc-dest 0x9000 0x8000
add-proc-dest 0x8000 0x9000
add-proc-dest 0x8000
add-comment 0x9000 outside
# "add-comment" reads a leading "0" as octal (0x8018, inside), the others
# as hexadecimal (0x100030, outside).
add-comment 0100030 octal is inside
add-code-label 0100030 hexadecimal is outside
def-cpu arm
def-cpu
def-segment -l 4 -a 0x9000 -t rx
def-segment -o 0 -a 0x9000 -t rx
def-segment -o 0 -l 4 -t rx
def-segment -o 0 -l 4 -t rqx
# An information region needs no address.
def-segment -o 0 -l 4 -t ri
save-project /tmp/zavgolden-annot-failures.zpj
%show-file /tmp/zavgolden-annot-failures.zpj
