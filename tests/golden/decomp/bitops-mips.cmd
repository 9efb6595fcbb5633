# The bitops fixture on MIPS32r2 (-O2): wsbh and ror as the byte swap,
# ext and ins, rorv, clz and the thread pointer of rdhwr $29.
%mask-elapsed
set-opt-level 9
open tests/fixtures/bitops/bitops-mips-O2
zav swap32
zav swap16
zav rotl
zav rotr7
zav field
zav insert
zav leading
zav bump
