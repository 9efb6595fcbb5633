// A call's 8-byte result that a 32-bit convention leaves in the two
// result registers (ARM's soft-float double in r0:r1) and that the
// renaming of registers left under the first one's name becomes one
// temporary: "_t12 = scale(_t9); keep(_t12);" for "__r0 = scale(__r0);
// keep(__r0);".
#pragma once

class Proc;

// Rewrites each "R = call(...)" whose R is the result register and whose
// callee returns 8 bytes there (its prototype, or its own code as the
// inference read it) when the value's reads stay within the block (or the
// blocks only it leads to): every later read of R reads a new temporary
// up to a whole write of R or the next call. Nothing changes where the
// second result register is read on its own before it is written. Copies
// of the second result register into temporaries nothing reads (left by
// the joining of pairs into one argument) are dropped first. Answers how
// many results it rewrote.
int PairResultsToTemps(Proc &proc);
