// The statements before a return of a 32-bit procedure that leave one
// 64-bit value in its pair of result registers (high word first): the
// halves of a 64-bit register split with a shift, or of a 64-bit product.
#pragma once

class BasicBlock;

// A procedure that holds a long long in one 64-bit register (SPARC V8+)
// splits it into the two result registers before it returns: the high
// word by a logical shift right of 32, the low word a copy:
//   srlx V, 32, %o0; mov V, %o1; retl      sllx %o0, %o2, %o1; srlx %o1, 32, %o0; retl
// The register V when the statements before the return at `end` of the
// block do so with the result pair `high`, `high + 1`; -1 otherwise.
int WideResultSource(const BasicBlock *block, int end, int high);

// A procedure that returns the 64-bit product of two words in the result
// pair (SPARC V8's "smul a, b, %o1; rd %y, %o0": the high word from %y,
// the low word the product itself):
//   y = __mulh(a, b); low = a * b; ...; high = y; return
// Whether the statements before the return at `end` of the block leave
// the two halves of one such product in `high` and `high + 1`.
bool ProductResultPair(const BasicBlock *block, int end, int high);

// Whether the return at `end` of the block returns one 64-bit value in
// `high` and `high + 1` as one of the above: set in the block, or in each
// block before it that sets either word (followed back through blocks
// that set neither, up to a small number).
bool ReturnsWordPair(const BasicBlock *block, int end, int high);
