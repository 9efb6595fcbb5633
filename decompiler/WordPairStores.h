// An 8-byte value stored as its two words, one after the other at
// consecutive addresses (SPARC's "std %o0, [x]" of a long long call
// result in %o0:%o1, the high word first), becomes one store of the value:
//   *(A) = (unsigned long long)v >> 32; *(A + 4) = v;   =>   *(long long *)A = v
// (the low word first on a little-endian processor).
#pragma once

class Proc;

// Joins each such pair of 4-byte stores in one block, the second right
// after the first, v an 8-byte value that only reads; answers how many.
int JoinWordPairStores(Proc &proc);
