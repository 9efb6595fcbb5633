// Calls through a register that the same block loaded with a procedure's
// or a declared function's address: the call names its callee.
#pragma once

class Proc;

// Rewrites "R = F; ...; call R" (or "call *(R)") into "R = F; ...; call F"
// where F is a procedure or a declared function and nothing in between
// writes R: a call only where the default convention lets a callee change
// R (m68k's "lea f,a2; jsr (a2)" calls f through a2 again after a call
// that keeps a2). The load stays; a step after drops it where nothing
// else reads R. MIPS PIC code's "lw t9,slot(gp); ...; jalr t9" names the
// GOT word's function as well.
void NameCallsThroughLoadedRegisters(Proc &proc);
