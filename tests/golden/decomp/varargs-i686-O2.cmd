# "zav" at level 9 on the variadic fixture (i686-O2): each call of sum() and
# format() with all it passes, a double as one argument of 8 bytes; sum() and
# format() themselves, whose va_arg walks read above their named parameter.
# Read against varargs.c and varargs-i686-O2.objdump.
%mask-elapsed
open tests/fixtures/callargs/varargs-i686-O2
%execute-hook
zav -O 9 run
zav -O 9 sum
zav -O 9 format
zav -O 9 _start
