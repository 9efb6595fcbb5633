# Tail calls at level 9: i686 and m68k (GCC -O2) jump to the callee after
# writing its arguments into their own argument slots (swapped, one
# rewritten and one passed on, one rewritten on the taken side of a
# branch); i686 and x86-64 (clang -Os) jump to the callee on one side of
# a conditional branch, passing their own argument on. MIPS, PowerPC and
# x86-64 (GCC -O2) tail-call a callee of ten arguments, past the argument
# registers: the stack ones are written again in the caller's own slots
# or passed on from them. x86-64's rotated passes r8's incoming value on
# after writing r8: the incoming value goes through a copy of its own.
%mask-elapsed
open tests/fixtures/tailcalls/tailcalls-i686-O2
zav -O 9 when_big
zav -O 9 swapped
zav -O 9 bumped
zav -O 9 when_set
zav -O 9 main
open tests/fixtures/tailcalls/tailcalls-m68k-O2
zav -O 9 swapped
zav -O 9 bumped
zav -O 9 when_set
open tests/fixtures/tailcalls/tailcalls-i686-Os-clang
zav -O 9 when_big
open tests/fixtures/tailcalls/tailcalls-x86_64-Os-clang
zav -O 9 when_big
zav -O 9 when_set
open tests/fixtures/tailcalls/tailargs-mips-O2
zav -O 9 rotated
zav -O 9 ends
open tests/fixtures/tailcalls/tailargs-ppc-O2
zav -O 9 rotated
zav -O 9 ends
open tests/fixtures/tailcalls/tailargs-x86_64-O2
zav -O 9 ends
zav -O 9 rotated