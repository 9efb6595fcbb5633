# The SPARC decoder fixture at levels 1 and 9: a procedure whose frame
# opens with save (fp = sp; sp = sp + x), and a leaf whose return carries
# an untranslated floating-point instruction in its delay slot, kept as
# assembly text.
%mask-elapsed
%execute-hook
open tests/fixtures/sparc/basic
zav -O 1 0x102a0
zav -O 9 0x102e4
