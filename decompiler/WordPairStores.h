// An 8-byte value stored as its two words, one after the other at
// consecutive addresses (SPARC's "std %o0, [x]" of a long long call
// result in %o0:%o1, the high word first), becomes one store of the value:
//   *(A) = (unsigned long long)v >> 32; *(A + 4) = v;   =>   *(long long *)A = v
// (the low word first on a little-endian processor).
// An 8-byte value copied from one frame variable to another as its two
// words (gcc -O0 on i686 copying a double or long long stack parameter
// into its local), where the 8 bytes are read whole as a number, becomes
// one copy:
//   *(&b) = *(&a); *(&b + 4) = *(&a + 4);   =>   *(double *)&b = *(double *)&a
#pragma once

class Proc;

// Joins each such pair of 4-byte stores in one block, the second right
// after the first, v an 8-byte value that only reads; answers how many.
int JoinWordPairStores(Proc &proc);
// Joins each such pair of word copies in one block, the high word's copy
// the next statement that names any of the four words, the high word of
// the target named nowhere else; answers how many.
int JoinWordPairCopies(Proc &proc);
