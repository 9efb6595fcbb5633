# Calls in the data flow on x86-64 at -O0 and -O2 (level 9): a loop calling a
# function pointer per element, a call through a pointer with two
# arguments, a pointer read after a call that advanced the callee's copy,
# a post-increment returning the old value, seven() called by use_seven,
# the recursive fib and printf through the dynamic linker's stub.
%mask-elapsed
open tests/fixtures/dfcalls/calls-x86_64-O0
zav -O 9 apply
zav -O 9 call2
zav -O 9 sum_then_first
zav -O 9 postinc
zav -O 9 use_seven
zav -O 9 fib
zav -O 9 report
zav -O 9 main
open tests/fixtures/dfcalls/calls-x86_64-O2
zav -O 9 apply
zav -O 9 call2
zav -O 9 sum_then_first
zav -O 9 postinc
zav -O 9 use_seven
zav -O 9 fib
zav -O 9 report
zav -O 9 main
