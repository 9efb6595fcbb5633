// Reads of a local's words through temporaries that hold addresses inside
// the frame: the local itself.
#pragma once

class Proc;

// Rewrites "*(T *)t" (or "*(T *)(t + c)") where t, written once, holds the
// address of a frame variable plus a constant ("t = &v + 4", "u = t + 4",
// m68k's "lea -88(a6),a0; move.l (a0)+,(a1)+" copying a structure word by
// word) and a frame variable of the read's width starts at that address:
// the read takes that variable's address ("*(T *)&w"). The assignments of
// such temporaries left unread go. Answers whether anything changed.
bool FrameWordReadsThroughTemps(Proc &proc);
