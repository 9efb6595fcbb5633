// The register-access recording of statement trees with a log: the last
// accesses a recording writes are kept, so that a second recording of the
// same statements into another table replays them instead of walking the
// trees again (the calling-convention inference records every block
// forwards for the first accesses and backwards for the last).
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "foundation/GlobalAllocator.h"
#include "foundation/GrowableArray.h"

class BasicBlock;
class CallingConvention;
class ExprNode;
class Function;
class Proc;

// The registers a declared function's parameters are placed in, in order:
// both registers of an 8-byte parameter the convention passes in a pair
// (an ARM soft-float double in r0:r1 or r2:r3), and each parameter placed
// after the ones before it with their own types. A parameter without a
// register place ends the list.
std::vector<int> DeclaredParameterRegisters(CallingConvention &cc, const Function &declared, int pointerSize);

// Logged last accesses: (register, node), in the order written. Each entry
// is made by a push, so the room reserved for them is not cleared.
using AccessWrites = std::vector<std::pair<int, ExprNode *>, UnclearedAllocator<std::pair<int, ExprNode *>>>;

// The last accesses recordings of blocks' statements wrote, block after
// block.
struct AccessLog {
    AccessWrites writes;
    std::vector<size_t, UnclearedAllocator<size_t>> starts; // per statement recorded: its first entry of `writes`
};

// Notes, per register (the outermost of its alias chain), the node that
// first and last accesses it: the tree is walked right operands before
// left ones, each node after its operands, and a register read or written
// makes its parent (`parent` for the node itself) the register's last
// access, and its first when there is none yet. A call of a procedure
// whose pop count is known: its inputs and outputs take the parent as
// first access, the registers it neither changes nor reads and the return
// register as last access. Entries beyond an array's count are not
// touched.
void RecordRegisterAccess(ExprNode *node, ExprNode *parent, GrowableArray<ExprNode *> &first,
                          GrowableArray<ExprNode *> &last, Proc *proc);

// RecordRegisterAccess of the root (no parent); with `lastLog`,
// each write of a last access (register, node) is also appended there, in
// the order made.
void RecordRegisterAccessLogged(ExprNode *root, GrowableArray<ExprNode *> &first, GrowableArray<ExprNode *> &last,
                                Proc *proc, AccessWrites *lastLog);

// BasicBlock::RewriteStackAccesses of the block (none for a table: not
// recorded there). With `record`, the last accesses the trees make are
// appended there as well, one entry of `starts` per statement. With
// `replay` and no `first`, they are taken from that log instead, whose
// `starts` hold this block's statements from `replayFrom` on, followed by
// one more entry (the next block's first, or the end of `writes`).
void RecordBlockAccesses(BasicBlock &block, GrowableArray<ExprNode *> *first, GrowableArray<ExprNode *> *last,
                         Proc &proc, AccessLog *record, const AccessLog *replay, size_t replayFrom);
