// Returns duplicated into the blocks that jump to them: a block whose
// single successor starts with a return gets a return of its own.
//
//   ...; goto L; ... L: return x;   =>  ...; return x; ... L: return x;
#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <unordered_set>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/StackStatements.h"
#include "decompiler/FrameStatements.h"
#include "decompiler/dataflow/UnknownCallArguments.h"
#include "ircore/BitSet.h"
#include "ircore/Intrinsic.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "ir/Statement.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "processors/Register.h"

using namespace frame_statements;

// For each block with exactly one successor whose first statement is a return, a goto that ends
// the block is dropped, a copy of that return is appended in its place, and the edge between the
// two blocks is detached.
void Proc::DuplicateReturns()
{
    ProcScope current(this);
    for (BasicBlock *block : analysis_.blocks) {
        if (!block || block->successors.Count() != 1)
            continue;
        BasicBlock *next = block->successors.At(0);
        if (!next || next->statements.IsEmpty())
            continue;
        const ExprNode *ret = RootOf(next->statements.At(0));
        if (!ret || ret->kind != kExprReturn)
            continue;
        if (block->statements.IsEmpty() || !block->statements.At(block->statements.Count() - 1))
            continue;
        Statement *last = block->statements.At(block->statements.Count() - 1);
        const ExprNode *lastRoot = RootOf(last);
        // A block that falls through has no goto to drop, so the copy simply follows its last
        // statement.
        if (last->kind == kStmtGoto || (lastRoot && lastRoot->kind == kExprGoto))
            block->statements.RemoveAt(block->statements.Count() - 1);
        ExprNode *copy = NewExprNode(kExprReturn);
        copy->size = ret->size;
        // Both operands are copied as trees, so the new return shares no expression nodes with the
        // original.
        copy->left = ExprNode::CopyTree(ret->left, false);
        copy->right = ExprNode::CopyTree(ret->right, false);
        Statement *statement = NewStatement(kStmtExpression);
        // The copy keeps the original return's address.
        statement->address = next->statements.At(0)->address;
        statement->expr = NewExprTree(copy);
        block->statements.Append(statement);
        // With its only successor removed, the block now ends the procedure.
        const int succ = block->successors.IndexOf(next);
        if (succ >= 0)
            block->successors.RemoveAt(succ);
        const int pred = next->predecessors.IndexOf(block);
        if (pred >= 0)
            next->predecessors.RemoveAt(pred);
        // When the last predecessor is detached, a return block other than the entry is flagged
        // but stays in the block list. For example, if blocks A and B both jump to L, L is flagged
        // after both have been handled.
        if (next->predecessors.IsEmpty() && next != analysis_.entryBlock)
            next->returnCopied = true;
    }
}
