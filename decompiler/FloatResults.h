// A call's floating-point result left in the register it comes back in
// (x86-64's xmm0, which is read and written in parts and so keeps its
// name through the renaming of registers) becomes a temporary, like an
// integer result: "_t12 = scale(2.0); store(&samples, _t12);" for
// "__xmm0 = scale(2.0); store(&samples, __xmm0);".
#pragma once

#include <functional>
#include <vector>

class BasicBlock;
class ExprNode;
class Statement;
class Proc;
class Location;

// Rewrites each "R = call(...)" whose R is a floating-point register when
// its value stays within the block: every later read of R in the block
// reads a new temporary until R is written whole again, or up to a return
// that ends the block. Nothing changes where another part of R's register
// is named, an instruction left as assembly follows, or the value may flow
// into another block. Answers how many results it rewrote.
int FloatResultsToTemps(Proc &proc);

// A new node of the temporary at `location`, of its size.
ExprNode *ResultTempNode(Proc &proc, Location *location);

// Replaces every read of register `reg` in the tree by a node of the
// temporary at `location` (the register an assignment writes whole stays).
void ReplaceResultReads(Proc &proc, ExprNode *tree, int reg, Location *location);

// What a statement does to a call's result value on the walk over its life.
enum class ResultStep { kGoOn, kUnsafe, kEnd };

// Walks the statements after the one at `index` of `block` to where the
// value's life ends: a statement `step` answers kEnd for, or the end of a
// block that leaves the procedure, following blocks that only this path
// enters (at most 16). Any statement but an expression, if, return, label,
// nothing or comment, or a kUnsafe answer, stops the walk: false. True
// when the life ended; `reached` then holds the statements passed.
bool WalkResultLife(const BasicBlock *block, int index, const std::function<ResultStep(Statement *)> &step,
                    std::vector<Statement *> &reached);
