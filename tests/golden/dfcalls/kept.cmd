# Values gcc -O2 keeps in scratch registers across calls of the program's
# own procedures that leave them alone (level 9): dispatch keeps its loop
# counter and sums across note, which only adds to a global; relay across
# churn, which calls spin (they change other registers only); ask across
# pid, whose system call changes rax, rcx and r11 (x86-64).
%mask-elapsed
open tests/fixtures/keptregs/keep-x86_64-O2
zav -O 9 dispatch
zav -O 9 relay
zav -O 9 ask
open tests/fixtures/keptregs/keep-i686-O2
zav -O 9 dispatch
zav -O 9 relay
