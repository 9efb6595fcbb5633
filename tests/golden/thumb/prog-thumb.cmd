# A program in Thumb code with one function in ARM state: every procedure
# is listed with its name; the Thumb ones are neither listed as code nor
# decompiled, and say why; the ARM function decompiles, with its call of
# Thumb code (BLX) naming scale and its jump through the linker's veneer.
%mask-elapsed
%visible-lines 6
open tests/fixtures/elf/prog-thumb
showprocs
dis main
dis -a 0x10441
zav main
zav _start
dis -l 16 in_arm
zav in_arm
zav __sum_to_from_arm
