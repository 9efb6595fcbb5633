# Addresses SPARC builds with sethi %hi and or %lo, where the high part is
# the address of another object (corpus_status, the format string): the
# sum prints as the object it points into (sieve_flags, prog, the string).
%mask-elapsed
set-opt-level 9
open tests/fixtures/values/addresses-sparc-O2
zav mark
zav _start
