// The use and definition sets of expression trees and the reads of one
// location in a tree, by the location index of the data-flow object given.
// They live beside the analysis that numbers the locations: the tree and
// node classes know nothing of it.
#pragma once

#include "foundation/GrowableArray.h"

class BasicBlock;
class BitSet;
class DataFlow;
class ExprNode;
class ExprTree;
class Location;
class Statement;
class Use;

// Adds the indices of the locations the tree reads / writes, by the
// data-flow object's location index (nothing when it is not usable). A
// memory reference through a register or temporary reads it and never
// writes it; a write of part of a register also reads the register; a
// call of a procedure reads its input registers and writes its changed
// registers beside what its operands give; a return without a value
// reads the procedure's output registers.
void CollectUses(DataFlow &dataFlow, const ExprNode *tree, BitSet &set);
void CollectDefs(DataFlow &dataFlow, const ExprNode *tree, BitSet &set);

// Makes `dataFlow` the current data-flow object while it works (the
// former one is current again afterwards) and, when the tree has a root,
// gives the tree new use and definition sets from it, filled as
// CollectUses and CollectDefs fill them.
void ComputeUsesDefs(ExprTree &tree, DataFlow *dataFlow);
// The same for a caller that keeps `dataFlow` current over a whole pass
// of trees: the current object is left as it is.
void FillUsesDefs(ExprTree &tree, DataFlow &dataFlow);

// Appends a Use (the location, block, statement and reading node) for
// every read of the location in the tree, by the data-flow object's
// location index (nothing when it is not usable): a location node of that
// index not written by its parent, a memory reference through it, a call
// of a procedure that takes it as input, a return without a value of a
// procedure that returns it, a variable stored there. A node that is its
// own operand is not walked ("looping" in the trace log).
void FindUses(DataFlow &dataFlow, ExprNode *tree, Location *location, BasicBlock *block, Statement *statement,
              GrowableArray<Use *> &list);
