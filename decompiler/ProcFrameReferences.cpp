// Frame references: select assignments split from their flag source, frame
// slots rewritten into variables, saved registers made locals, and the
// prologue and epilogue (frame-pointer set-up, register windows, pushed
// frames, stack allocation, saved register pushes, pops and stores)
// removed; loads and stores through frame-slot addresses name the slots.
//
//   push fp; fp = sp; sp = sp - 16; ... sp = fp; pop fp; return
//     =>  ...; return               (localStackSize 16)
#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/StackStatements.h"
#include "decompiler/FrameSlotIndex.h"
#include "decompiler/FrameStatements.h"
#include "decompiler/PriorBlockWrites.h"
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

namespace {

// A statement whose root is a push (pop) of a register: that register's
// node, else none.
const ExprNode *PushedOrPopped(const Statement *statement, uint32_t kind)
{
    const ExprNode *root = RootOf(statement);
    return root && root->kind == kind && ExprNode::IsRegister(root->left) ? root->left : nullptr;
}

// The real statement after `index` (labels and empty expression
// statements passed over); its position in `next`.
Statement *NextReal(const BasicBlock *block, int index, int &next)
{
    for (next = index + 1; next < block->statements.Count(); ++next) {
        Statement *statement = block->statements.At(next);
        if (!statement || statement->kind == kStmtLabel || IsEmptyExpression(statement))
            continue;
        return statement;
    }
    return nullptr;
}

// The variable on a frame slot that a node names: its symbol, or a
// dereference (through casts) of its address. None for anything else.
const Variable *FrameVariableOf(const ExprNode *node)
{
    if (node && node->kind == kExprDeref && node->left != node) {
        node = SkipCasts(node->left);
        if (!node || node->kind != kExprAddressOf || node->left == node)
            return nullptr;
        node = node->left;
    }
    if (!node || node->kind != kExprSymbol)
        return nullptr;
    const Symbol *symbol = node->GetSymbol();
    if (!symbol || symbol->kind != kSymVariable)
        return nullptr;
    const Variable *variable = static_cast<const Variable *>(symbol);
    const VarLocation *first = variable->locations.IsEmpty() ? nullptr : variable->locations.At(0);
    return first && first->location && first->location->kind == kLocFrame ? variable : nullptr;
}

int64_t FrameOffsetOf(const Variable *variable) { return variable->locations.At(0)->location->value; }


// Whether any statement of the procedure but `except` reads the place.
bool PlaceReadElsewhere(const GrowableArray<BasicBlock *> &blocks, const ExprNode *place, const Statement *except)
{
    for (const BasicBlock *block : blocks)
        for (int i = 0; block && i < block->statements.Count(); ++i) {
            const Statement *statement = block->statements.At(i);
            ExprNode *root = statement && statement->expr ? statement->expr->root : nullptr;
            if (statement != except && root && ReadsPlace(root, place))
                return true;
        }
    return false;
}

// How many statements of the procedure name the variable (as
// FrameSlotIndex::StatementsNaming), for a step that asks once.
int StatementsNaming(const GrowableArray<BasicBlock *> &blocks, const Variable *variable)
{
    return FrameSlotIndex(blocks).StatementsNaming(variable);
}

// Whether a statement only gives a temporary the address of a variable
// and nothing else reads the temporary.
bool SlotAddressTemporary(const GrowableArray<BasicBlock *> &blocks, const Statement *statement)
{
    ExprNode *root = RootOf(statement);
    if (!root || root->kind != kExprAssign || root->left == root || !IsTempNode(root->left))
        return false;
    const ExprNode *value = SkipCasts(root->right);
    return value && value->kind == kExprAddressOf && value->left && value->left->kind == kExprSymbol &&
           !PlaceReadElsewhere(blocks, root->left, statement);
}

// The blocks whose last statement returns, in list order.
std::vector<BasicBlock *> ExitBlocks(const GrowableArray<BasicBlock *> &blocks)
{
    std::vector<BasicBlock *> exits;
    for (BasicBlock *block : blocks) {
        if (!block || block->statements.IsEmpty())
            continue;
        const Statement *last = block->statements.At(block->statements.Count() - 1);
        const ExprNode *root = RootOf(last);
        if ((last && last->kind == kStmtReturn) || (root && root->kind == kExprReturn))
            exits.push_back(block);
    }
    return exits;
}

// The statement before an exit block's return and its position; none
// when there is none. A block that leaves through a tail jump (made a call
// and a return) restores the frame before the jump: the statement before
// that call.
Statement *BeforeReturn(const BasicBlock *block, int &index)
{
    index = block->statements.Count() - 2;
    if (index >= 0 && Proc::EndsInTailJump(block)) {
        ExprNode *root = RootOf(block->statements.At(index));
        if (root && ExprNode::FirstCall(root))
            --index;
    }
    return LastRealStatementAt(block, index);
}



// The block whose statements open the procedure: the entry block, or the
// block it only jumps on to (repeatedly).
BasicBlock *EntryStatementsBlock(Proc &proc)
{
    BasicBlock *block = proc.Analysis().entryBlock
                            ? proc.Analysis().entryBlock
                            : (proc.Analysis().blocks.IsEmpty() ? nullptr : proc.Analysis().blocks.At(0));
    for (int steps = 0; block && steps < proc.Analysis().blocks.Count(); ++steps) {
        int index = 0;
        const ExprNode *root = RootOf(block->FindFirstStatement(index));
        if (!root || root->kind != kExprGoto || block->successors.IsEmpty())
            break;
        BasicBlock *next = block->successors.At(0);
        if (!next || !root->left || root->left->kind != kExprLabel || root->left->payload.label != next->number)
            break;
        block = next;
    }
    return block;
}


bool IsRegisterWork(ExprNode *root, bool mayReadFrame);

// Whether an assignment's value is made of constants and registers alone:
// no memory, no variable (a restore from a saved slot reads one).
bool ReadsOnlyRegisters(ExprNode *root)
{
    bool other = false;
    ExprNode::VisitPreOrder(root->right, [&](ExprNode *n) {
        if (n->kind == kExprDeref || n->kind == kExprSymbol || n->kind == kExprAddressOf || n->kind == kExprCall ||
            ExprNode::IsMemoryReference(n))
            other = true;
        return other ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    return !other;
}

// Whether the block holds nothing but labels, empty statements and a
// return; with `registerWork`, register work that reads no memory (the
// result set: "xor eax, eax") may come before the return.
bool OnlyReturns(const BasicBlock *block, bool registerWork)
{
    bool returns = false;
    for (int i = 0; block && i < block->statements.Count(); ++i) {
        const Statement *statement = block->statements.At(i);
        if (!statement || statement->kind == kStmtLabel || IsEmptyExpression(statement))
            continue;
        ExprNode *root = statement->expr ? statement->expr->root : nullptr;
        if (registerWork && !returns && statement->kind == kStmtExpression && IsRegisterWork(root, false) &&
            ReadsOnlyRegisters(root))
            continue;
        if (returns || (statement->kind != kStmtReturn && (!root || root->kind != kExprReturn)))
            return false;
        returns = true;
    }
    return returns;
}

bool SavesOrAllocates(const BasicBlock *block)
{
    for (int i = 0; i < block->statements.Count(); ++i) {
        int32_t n = 0;
        const Statement *statement = block->statements.At(i);
        if (PushedOrPopped(statement, kExprPush) || IsStackAllocation(statement, n))
            return true;
    }
    return false;
}

// Whether any statement of the block is a return.
bool ReturnsInside(const BasicBlock *block)
{
    for (int i = block->statements.Count(); i-- > 0;) {
        const ExprNode *root = RootOf(block->statements.At(i));
        if (root && root->kind == kExprReturn)
            return true;
    }
    return false;
}

// The block whose statements open the frame: the entry's, or, when that
// saves and allocates nothing and ends in a branch whose one side only
// returns (optimised code tests its arguments before it saves anything),
// the other side, when that has no other way in (repeatedly).
BasicBlock *FrameOpeningBlock(Proc &proc)
{
    BasicBlock *block = EntryStatementsBlock(proc);
    for (int steps = 0; block && steps < proc.Analysis().blocks.Count(); ++steps) {
        // Every test below that ends the walk leaves it at this block; the
        // ones that read only the block's ends come before the one that
        // reads all of its statements.
        if (block->successors.Count() < 1 || block->successors.Count() > 2)
            break;
        BasicBlock *first = block->successors.At(0);
        BasicBlock *second = block->successors.Count() > 1 ? block->successors.At(1) : nullptr;
        bool firstReturns = first == proc.Analysis().exitBlock || OnlyReturns(first, false);
        // A return inside the block (a conditional one, as ARM's "bxle lr")
        // leads to the exit block, or out of the block's own graph; the
        // usual one is its last statement.
        bool secondReturns =
            second ? second == proc.Analysis().exitBlock || OnlyReturns(second, false) : ReturnsInside(block);
        // A side that sets the result and returns, where the other side
        // opens with the saves or the allocation ("xor eax, eax; ret" |
        // "push ebx; sub esp, 24").
        if (!firstReturns && !secondReturns && second) {
            if (OnlyReturns(first, true) && SavesOrAllocates(second))
                firstReturns = true;
            else if (OnlyReturns(second, true) && SavesOrAllocates(first))
                secondReturns = true;
        }
        if (firstReturns == secondReturns || SavesOrAllocates(block))
            break;
        BasicBlock *next = firstReturns ? second : first;
        if (!next || next == block || next->predecessors.Count() != 1)
            break;
        for (int i = 0; i < block->statements.Count(); ++i) {
            const Statement *statement = block->statements.At(i);
            if (statement && statement->expr && UsesStackPointer(statement->expr->root))
                return block;
        }
        block = next;
    }
    return block;
}

// The exit blocks of the procedure, or, when the frame opens after the
// entry, those reached from the block that opens it.
std::vector<BasicBlock *> FrameExits(Proc &proc, BasicBlock *opening)
{
    std::vector<BasicBlock *> exits = ExitBlocks(proc.Analysis().blocks);
    if (!opening || opening == EntryStatementsBlock(proc))
        return exits;
    std::vector<BasicBlock *> stack{opening};
    std::unordered_set<BasicBlock *> seen;
    while (!stack.empty()) {
        BasicBlock *block = stack.back();
        stack.pop_back();
        if (!block || !seen.insert(block).second)
            continue;
        for (BasicBlock *next : block->successors)
            stack.push_back(next);
    }
    std::vector<BasicBlock *> reached;
    for (BasicBlock *exit : exits)
        if (seen.count(exit))
            reached.push_back(exit);
    return reached;
}

// The temporary a store's destination dereferences ("*t" or "*(cast)t"),
// else none.
const Location *StoreTemporary(const ExprNode *place)
{
    if (place && place->kind == kExprDeref && place->left != place)
        place = SkipCasts(place->left);
    else if (!IsTempPlaceNode(place) || !ExprNode::IsMemoryReference(place))
        return nullptr;
    return IsTempPlaceNode(place) ? place->payload.location : nullptr;
}

// The frame slot that statement `at` of the block stores into through a
// temporary the block set to the slot's address before it, when the store
// and copies into the stack pointer are all that read the temporary (ARM's
// pre-indexed "str lr, [sp, #-8]!": "t = &slot; *t = lr; sp = t").
const Variable *SlotThroughTemporary(const GrowableArray<BasicBlock *> &blocks, const BasicBlock *block, int at)
{
    const ExprNode *store = RootOf(block->statements.At(at));
    const Location *temp = StoreTemporary(store->left);
    if (!temp)
        return nullptr;
    auto isTemp = [temp](const ExprNode *n) {
        return IsTempPlaceNode(n) && n->payload.location && n->payload.location->Equals(temp);
    };
    const Variable *slot = nullptr;
    for (int i = at - 1; i >= 0 && !slot; --i) {
        const ExprNode *set = RootOf(block->statements.At(i));
        if (!set || set->kind != kExprAssign || set->left == set || !isTemp(set->left) ||
            ExprNode::IsMemoryReference(set->left))
            continue;
        const ExprNode *value = SkipCasts(set->right);
        if (!value || value->kind != kExprAddressOf || value->left == value || !(slot = FrameVariableOf(value->left)))
            return nullptr;
    }
    if (!slot)
        return nullptr;
    bool other = false;
    for (const BasicBlock *b : blocks)
        for (int i = 0; b && i < b->statements.Count() && !other; ++i) {
            ExprNode *root = RootOf(b->statements.At(i));
            if (!root || (b == block && i == at))
                continue;
            const bool toStack = root->kind == kExprAssign && root->left != root &&
                                 ExprNode::IsStackPointer(root->left) && isTemp(SkipCasts(root->right));
            if (toStack)
                continue;
            ExprNode::VisitPreOrder(root, [&](ExprNode *n) {
                if (root->kind == kExprAssign && n == root->left && !ExprNode::IsMemoryReference(n))
                    return ExprNode::Walk::kSkip;
                if (isTemp(n))
                    other = true;
                return other ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
            });
        }
    return other ? nullptr : slot;
}

// The register a call leaves its return address in (ARM and PowerPC lr,
// MIPS ra).
bool IsLinkRegister(Processor *cpu, int reg)
{
    const Register *r = cpu ? cpu->GetRegister(reg) : nullptr;
    const char *name = r ? r->name.Text() : nullptr;
    return name && (std::strcmp(name, "lr") == 0 || std::strcmp(name, "ra") == 0);
}

// "fp = sp" or "fp = sp + c" (c 0 or more): the frame pointer set to the
// stack pointer, or to a slot above it that the entry pushed.
bool SetsFrameFromStack(const ExprNode *root)
{
    if (!root || root->kind != kExprAssign || root->left == root || !ExprNode::IsFrameRegister(root->left))
        return false;
    if (ExprNode::IsStackPointer(root->right))
        return true;
    int64_t c = 0;
    bool added = false;
    return RegisterArithmetic(root->right, ExprNode::IsStackPointer, c, added) && (added ? c >= 0 : c == 0);
}

// "sp = fp" or "sp = fp - c": the stack pointer set back from the frame
// pointer.
bool RestoresStackFromFrame(const ExprNode *root)
{
    if (!root || root->kind != kExprAssign || root->left == root || !ExprNode::IsStackPointer(root->left))
        return false;
    if (ExprNode::IsFrameRegister(root->right))
        return true;
    int64_t c = 0;
    bool added = false;
    return RegisterArithmetic(root->right, ExprNode::IsFrameRegister, c, added);
}

// The register `isReg` accepts, alone or plus or minus 0 (ARM's "add fp,
// sp, #0" copies that way).
template <class IsReg>
bool IsRegisterCopy(const ExprNode *node, IsReg isReg)
{
    int64_t c = 0;
    bool added = false;
    return isReg(node) || (RegisterArithmetic(node, isReg, c, added) && c == 0);
}

// Register work that may come before the frame opens or between its
// pieces: an assignment to a register other than the stack and frame
// pointers (or to a temporary) that neither reads the stack pointer nor
// calls (the address a get-PC thunk leaves: "eax = 0x495; eax = eax +
// 0x1b5f").
bool IsRegisterWork(ExprNode *root, bool mayReadFrame)
{
    if (!root || root->kind != kExprAssign || root->left == root || !ExprNode::IsPlaceNode(root->left) ||
        ExprNode::IsMemoryReference(root->left) || ExprNode::IsStackPointer(root->left) ||
        ExprNode::IsFrameRegister(root->left) || ExprNode::FirstCall(root))
        return false;
    bool touches = false;
    ExprNode::VisitPreOrder(root->right, [&](ExprNode *n) {
        if (ExprNode::IsStackPointer(n) || (!mayReadFrame && ExprNode::IsFrameRegister(n)))
            touches = true;
        return touches ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    return !touches;
}

// The first real statement of the block past leading register work
// (IsRegisterWork); its position in `index`.
Statement *FirstPastRegisterWork(const BasicBlock *block, int &index, bool mayReadFrame)
{
    Statement *statement = block->FindFirstStatement(index);
    while (statement && IsRegisterWork(RootOf(statement), mayReadFrame))
        statement = NextReal(block, index, index);
    return statement;
}

// "sp = fp - c" (or "sp = fp"), also once the frame address became the
// address of a frame variable ("sp = &_v20"): the stack pointer set back
// below the saved registers that the pops then take.
bool RestoresStackFromFrameSlot(const ExprNode *root)
{
    if (RestoresStackFromFrame(root))
        return true;
    if (!root || root->kind != kExprAssign || root->left == root || !ExprNode::IsStackPointer(root->left) ||
        ExprNode::IsMemoryReference(root->left))
        return false;
    const ExprNode *value = SkipCasts(root->right);
    return value && value->kind == kExprAddressOf && value->left != value && FrameVariableOf(value->left);
}

// The processor's flags register (the first register marked as flags);
// -1 when it has none.
// A copy of a value the code fixes (constants, code addresses and
// addresses of symbols, with sums, differences and casts of them) with
// each register of `known` replaced by a copy of its fixed value; none
// when the value reads anything else. Bounded in depth.
ExprNode *FixedValueCopy(Proc &proc, const ExprNode *node, const std::vector<std::pair<int, ExprNode *>> &known,
                         int (*root)(Processor *, int), Processor *cpu, int depth = 0)
{
    if (!node || depth > 32)
        return nullptr;
    if (ExprNode::IsRegister(node) && !ExprNode::IsMemoryReference(node)) {
        const int r = root(cpu, ExprNode::RegisterNumber(node));
        for (const auto &entry : known)
            if (entry.first == r)
                return FixedValueCopy(proc, entry.second, {}, root, cpu, depth + 1);
        return nullptr;
    }
    const bool leaf = ExprNode::IsConstantValue(node) ||
                      (node->kind == kExprSymbol && node->GetSymbol() &&
                       (node->GetSymbol()->kind == kSymProc || node->GetSymbol()->kind == kSymFunction));
    const bool address = node->kind == kExprAddressOf && node->left && node->left != node &&
                         node->left->kind == kExprSymbol;
    if (!leaf && !address && node->kind != kExprAdd && node->kind != kExprSub && node->kind != kExprCast)
        return nullptr;
    ExprNode *copy = proc.NewExprNode(node->kind);
    *copy = *node;
    if (ExprNode::IsPlaceNode(node))
        return ExprNode::Clone(node);
    if (leaf)
        return copy;
    if (address) {
        copy->left = proc.NewExprNode(kExprSymbol);
        *copy->left = *node->left;
        return copy;
    }
    copy->left = copy->right = nullptr;
    if (node->left && node->left != node && !(copy->left = FixedValueCopy(proc, node->left, known, root, cpu, depth + 1)))
        return nullptr;
    if (node->kind != kExprCast && (!node->right || node->right == node ||
                                    !(copy->right = FixedValueCopy(proc, node->right, known, root, cpu, depth + 1))))
        return nullptr;
    return copy;
}

} // namespace

void Proc::RemoveFrameReferences()
{
    ProcScope current(this);
    // 1. Select assignments take their condition from the nearest flag
    //    source before them (which, where the processor's operations set
    //    the flags from their results, is the compare SetFlagsFromResults
    //    placed):
    //      d = a - b (flags); x = (c ? p : q)  =>  d = a - b; t = d c 0; x = (t ? p : q)
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (int i = block->statements.Count() - 1; i >= 0; --i) {
            ExprNode *root = RootOf(block->statements.At(i));
            // A condition naming what it compares (a select made from a
            // branch) already reads its own source.
            if (!root || root->kind != kExprAssign || !root->right || root->right->kind != kExprSelect ||
                !root->right->left || root->right->left->left)
                continue;
            int source = -1;
            for (int j = i - 1; j >= 0; --j) {
                const Statement *before = block->statements.At(j);
                if (before && before->kind == kStmtExpression && !before->expr)
                    continue;
                if (!before || before->kind != kStmtExpression || !before->expr->root)
                    break;
                if (before->expr->root->flags) {
                    source = j;
                    break;
                }
            }
            if (source < 0) {
                // No flag source before it in the block (an assembly
                // statement between, or the flags set in another block):
                // the bare condition reads the flags register itself.
                AttachFlagsRegister(root->right->left);
                continue;
            }
            Statement *flagSource = block->statements.At(source);
            ExprNode *sourceRoot = flagSource->expr->root;
            if (sourceRoot->kind != kExprAssign || !sourceRoot->left)
                continue;
            ExprNode *condition = root->right->left;
            ExprNode *d = ExprNode::Clone(sourceRoot->left);
            d->left = sourceRoot->left->left;
            d->right = sourceRoot->left->right;
            condition->left = d;
            ExprNode *zero = NewExprNode(kExprConstant);
            zero->size = d->size;
            condition->right = zero;
            ExprNode *target = nullptr;
            Statement *split = NewTempAssignment(*this, flagSource, condition, d->size > 0 ? d->size : 1, target);
            block->statements.InsertAt(source + 1, split);
            root->right->left = ExprNode::Clone(target);
            NoteLocation(target->payload.location);
            NoteLocationNode(root->right->left);
            // The select statement moved one place on: the statement
            // before it is now at i.
            ++i;
        }
    }

    // 2. Stack offsets, then frame addresses into variables.
    for (BasicBlock *block : analysis_.blocks) {
        block->ComputeStackOffsets();
        block->visited = 0;
    }
    if (!analysis_.blocks.IsEmpty())
        PropagateStackOffsets(analysis_.entryBlock ? analysis_.entryBlock : analysis_.blocks.At(0));
    for (BasicBlock *block : analysis_.blocks)
        block->TrackFrameOffsets(*this);

    // 3. Saved registers become locals.
    if (savedRegs) {
        for (uint32_t r = 0; r < savedRegs->nbits; ++r) {
            if (!savedRegs->Test(r))
                continue;
            // (A parameter the procedure also saves, an input it keeps
            // for its caller, is named by the parameter.)
            bool known = false;
            for (const GrowableArray<Variable *> *list : {&locals, &params})
                for (const Variable *local : *list) {
                    const VarLocation *first =
                        local && !local->locations.IsEmpty() ? local->locations.At(0) : nullptr;
                    known = known || (first && first->location && first->location->kind == kLocRegister &&
                                      first->location->reg == r);
                }
            if (!known)
                locals.Append(AddRegisterParameter(static_cast<int>(r)));
        }
    }

    // 4. The exit blocks and the entry, simplified.
    for (BasicBlock *exit : ExitBlocks(analysis_.blocks))
        exit->SimplifyStatements();
    if (BasicBlock *entry = EntryStatementsBlock(*this))
        entry->SimplifyStatements();

    // 5. The prologue and epilogue.
    analysis_.keepsFrame = false;
    if (!RemoveWindowFrame() && !RemoveFramePointerSetup())
        RemoveStackAllocation();
    RemoveColdFrameSetups();
    RewriteFrameCopies();
    RemoveStoredSaves();
    DropFloatSaveGuard();
    // Without a frame pointer the frame slots were found from the stack
    // pointer's steps, and are variables now: the steps that are left
    // address nothing more (what still reads the stack pointer keeps them).
    analysis_.keepsFrame = true;
}

void Proc::RewriteFrameCopies()
{
    // A register given the address of a frame slot reaches the slots
    // around it: "r11 = &_a0; r0 = *(r11 + 4)" reads _a4 (PowerPC's
    // epilogue addresses the saved registers from the caller's stack
    // pointer).
    for (BasicBlock *block : analysis_.blocks) {
        int holder = -1;
        int64_t base = 0;
        for (int i = 0; block && i < block->statements.Count(); ++i) {
            ExprNode *tree = RootOf(block->statements.At(i));
            if (!tree)
                continue;
            // A call may change the register (looked for only while one
            // holds a slot's address).
            if (holder >= 0 && ExprNode::FirstCall(tree))
                holder = -1;
            if (holder >= 0) {
                std::vector<ExprNode *> derefs;
                ExprNode::VisitPreOrder(tree, [&](ExprNode *n) {
                    if (n->kind == kExprDeref && n->left && n->left != n)
                        derefs.push_back(n);
                    return ExprNode::Walk::kDescend;
                });
                for (ExprNode *deref : derefs) {
                    ExprNode *parent = deref;
                    for (int depth = 0; parent->left && parent->left->kind == kExprCast && depth < 64; ++depth)
                        parent = parent->left;
                    ExprNode *address = parent->left;
                    int64_t c = 0;
                    bool added = false;
                    auto isHolder = [holder](const ExprNode *n) {
                        return ExprNode::IsRegister(n) && !ExprNode::IsMemoryReference(n) &&
                               ExprNode::RegisterNumber(n) == holder;
                    };
                    if (!isHolder(address) && !RegisterArithmetic(address, isHolder, c, added))
                        continue;
                    Location slot(kLocFrame, Address());
                    slot.value = base + (added ? c : -c);
                    slot.size = static_cast<uint8_t>(deref->size);
                    ExprNode *fresh = ExprNode::Clone(address);
                    if (fresh && LocationToVariable(fresh, &slot))
                        parent->left = fresh;
                }
                ExprNode::FoldDerefOfAddressIn(block->statements.At(i)->expr->root);
                tree = RootOf(block->statements.At(i));
            }
            if (!tree || tree->kind != kExprAssign || tree->left == tree)
                continue;
            if (holder >= 0 && ExprNode::IsRegister(tree->left) && ExprNode::RegisterNumber(tree->left) == holder)
                holder = -1;
            const ExprNode *value = SkipCasts(tree->right);
            const Variable *at = value && value->kind == kExprAddressOf && value->left != value
                                     ? FrameVariableOf(value->left)
                                     : nullptr;
            if (at && ExprNode::IsRegister(tree->left) && !ExprNode::IsMemoryReference(tree->left) &&
                !ExprNode::IsStackPointer(tree->left)) {
                holder = ExprNode::RegisterNumber(tree->left);
                base = FrameOffsetOf(at);
            }
        }
    }
}

namespace {

// Whether the value, stored at statement `i` of the opening block into
// `slot` and never loaded back, is an argument of the call after it: the
// address of a frame slot (a va_list) stored into that call's argument
// area, on a stack that takes the first arguments.
bool PassedOnStack(Proc &proc, const BasicBlock *opening, int i, const Variable *slot, const ExprNode *value)
{
    bool frameAddress = false;
    ExprNode::VisitPreOrder(value, [&](const ExprNode *n) {
        frameAddress = frameAddress || (n->kind == kExprAddressOf && n->left && n->left != n && FrameVariableOf(n->left));
        return frameAddress ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    Processor *cpu = proc.file ? proc.file->processor : nullptr;
    CallingConvention *cc = cpu ? cpu->GetDefaultCallingConvention(proc.file) : nullptr;
    if (!frameAddress || !cc || !FirstArgumentOnStack(*cc, cpu->pointerSize))
        return false;
    constexpr int64_t kArgumentSlots = 16;
    for (int j = i + 1; j < opening->statements.Count(); ++j) {
        const Statement *s = opening->statements.At(j);
        ExprNode *tree = RootOf(s);
        if (!tree || !ExprNode::FirstCall(tree))
            continue;
        const int64_t above = FrameOffsetOf(slot) + static_cast<int64_t>(s->stackOffset);
        return above >= 0 && above < kArgumentSlots * cpu->pointerSize;
    }
    return false;
}

// A register the opening statements set to a fixed value (MIPS's gp from
// "lui gp, hi; addiu gp, gp, lo"), stored in a frame slot before any call
// and loaded back from it after calls ("sw gp, 16(sp)" ... "lw gp,
// 16(sp)"): the store goes and each load becomes the value, when nothing
// else names the slot.
//   r = C; slot = r; ... f(); r = slot  =>  r = C; ... f(); r = C
void RestoreFixedSaves(Proc &proc, BasicBlock *opening)
{
    Processor *cpu = proc.file ? proc.file->processor : nullptr;
    if (!opening || !cpu)
        return;
    auto root = [](Processor *p, int reg) {
        const int whole = p->GetRootRegister(reg);
        return whole >= 0 ? whole : reg;
    };
    auto plainRegister = [](const ExprNode *n) { return ExprNode::IsRegister(n) && !ExprNode::IsMemoryReference(n); };
    // The registers the opening statements gave a fixed value, up to the
    // first call; a write of anything else forgets the register.
    std::vector<std::pair<int, ExprNode *>> known;
    auto forget = [&known](int r) {
        known.erase(std::remove_if(known.begin(), known.end(),
                                   [r](const std::pair<int, ExprNode *> &e) { return e.first == r; }),
                    known.end());
    };
    for (int i = 0; i < opening->statements.Count(); ++i) {
        ExprNode *tree = RootOf(opening->statements.At(i));
        if (!tree)
            continue;
        if (ExprNode::FirstCall(tree))
            break;
        const Variable *slot = tree->kind == kExprAssign && tree->left != tree ? FrameVariableOf(tree->left) : nullptr;
        if (slot && plainRegister(tree->right)) {
            const int r = root(cpu, ExprNode::RegisterNumber(tree->right));
            const ExprNode *value = nullptr;
            for (const auto &entry : known)
                if (entry.first == r)
                    value = entry.second;
            // Every other statement naming the slot loads it back into r.
            std::vector<ExprNode *> loads;
            for (BasicBlock *block : proc.Analysis().blocks)
                for (int j = 0; value && block && j < block->statements.Count(); ++j) {
                    ExprNode *load = RootOf(block->statements.At(j));
                    if (load == tree || !load || load->kind != kExprAssign || load->left == load ||
                        !plainRegister(load->left) || root(cpu, ExprNode::RegisterNumber(load->left)) != r ||
                        FrameVariableOf(load->right) != slot)
                        continue;
                    loads.push_back(load);
                }
            bool done = value && (!loads.empty() || !PassedOnStack(proc, opening, i, slot, value)) &&
                        StatementsNaming(proc.Analysis().blocks, slot) == 1 + static_cast<int>(loads.size());
            std::vector<ExprNode *> copies;
            for (size_t k = 0; done && k < loads.size(); ++k) {
                copies.push_back(FixedValueCopy(proc, value, {}, root, cpu));
                done = copies.back() != nullptr;
            }
            if (done) {
                for (size_t k = 0; k < loads.size(); ++k)
                    loads[k]->right = copies[k];
                opening->statements.RemoveAt(i);
                --i;
                continue;
            }
        }
        // What the statement writes: a fixed value or nothing known.
        if (tree->kind == kExprAssign && tree->left != tree && plainRegister(tree->left)) {
            const int w = root(cpu, ExprNode::RegisterNumber(tree->left));
            ExprNode *fixed = FixedValueCopy(proc, tree->right, known, root, cpu);
            forget(w);
            if (fixed)
                known.emplace_back(w, fixed);
            continue;
        }
        ExprNode::VisitPreOrder(tree, [&](ExprNode *n) {
            if ((n->kind == kExprAssign || n->kind == kExprPop || n->kind == kExprPreInc || n->kind == kExprPreDec ||
                 n->kind == kExprPostInc || n->kind == kExprPostDec) &&
                n->left != n && ExprNode::IsRegister(n->left))
                forget(root(cpu, ExprNode::RegisterNumber(n->left)));
            return ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
        });
    }
}

// A saved frame pointer set from the stack pointer and the stack pointer
// set back from it before each return, with nothing else naming it (its
// slots are variables now): both copies go.
//   "move s8, sp" ... "move sp, s8"
void RemoveSavedFrameCopies(Proc &proc, BasicBlock *opening, const std::vector<BasicBlock *> &exits, int fp)
{
    Processor *cpu = proc.file->processor;
    auto root = [cpu](int reg) {
        const int whole = cpu->GetRootRegister(reg);
        return whole >= 0 ? whole : reg;
    };
    if (fp < 0 || !proc.savedRegs || static_cast<uint32_t>(fp) >= proc.savedRegs->nbits ||
        !proc.savedRegs->Test(static_cast<uint32_t>(fp)))
        return;
    auto isCopy = [](const ExprNode *tree, bool toFrame) {
        return tree && tree->kind == kExprAssign && tree->left != tree &&
               (toFrame ? ExprNode::IsFrameRegister(tree->left) && ExprNode::IsStackPointer(tree->right)
                        : ExprNode::IsStackPointer(tree->left) && ExprNode::IsFrameRegister(tree->right));
    };
    std::vector<std::pair<BasicBlock *, int>> pair;
    for (int i = 0; i < opening->statements.Count() && pair.empty(); ++i)
        if (isCopy(RootOf(opening->statements.At(i)), true))
            pair.emplace_back(opening, i);
    for (BasicBlock *exit : exits) {
        const size_t before = pair.size();
        for (int j = exit->statements.Count() - 1; j >= 0 && pair.size() == before; --j)
            if (isCopy(RootOf(exit->statements.At(j)), false))
                pair.emplace_back(exit, j);
        if (pair.size() == before || pair.size() == 1)
            return;
    }
    int naming = 0;
    for (const BasicBlock *block : proc.Analysis().blocks)
        for (int i = 0; block && i < block->statements.Count(); ++i) {
            const Statement *statement = block->statements.At(i);
            bool names = false;
            ExprNode::VisitPreOrder(statement && statement->expr ? statement->expr->root : nullptr, [&](ExprNode *n) {
                if (ExprNode::IsRegister(n) && root(ExprNode::RegisterNumber(n)) == fp)
                    names = true;
                return names ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
            });
            naming += names ? 1 : 0;
        }
    if (naming != static_cast<int>(pair.size()))
        return;
    // The exits' first, from the last: an exit may be the opening block.
    for (auto it = pair.rbegin(); it != pair.rend(); ++it)
        it->first->statements.RemoveAt(it->second);
}

} // namespace

void Proc::RemoveStoredSaves()
{
    BasicBlock *opening = FrameOpeningBlock(*this);
    Processor *cpu = file ? file->processor : nullptr;
    if (!opening || !cpu)
        return;
    const std::vector<BasicBlock *> exits = FrameExits(*this, opening);
    auto root = [cpu](int reg) {
        const int whole = cpu->GetRootRegister(reg);
        return whole >= 0 ? whole : reg;
    };
    const int fp = root(cpu->GetFPRegister());
    // The registers the default convention has callees keep: a call
    // neither reads nor changes them.
    BitSet conventionKept(static_cast<uint32_t>(cpu->GetRegisterCount() > 0 ? cpu->GetRegisterCount() : 0));
    if (CallingConvention *cc = cpu->GetDefaultCallingConvention(file); cc && conventionKept.nbits > 0) {
        BitSet changed(conventionKept.nbits);
        BitSet outputs(conventionKept.nbits);
        cc->GetChangedRegisters(changed);
        cc->GetOutputRegisters(outputs);
        for (uint32_t r = 0; !changed.IsEmpty() && r < conventionKept.nbits; ++r)
            if (!changed.Test(r) && !outputs.Test(r) && static_cast<int>(r) != root(cpu->GetSPRegister()))
                conventionKept.Set(r);
    }
    const auto in = [](const BitSet *set, int r) {
        return set && r >= 0 && static_cast<uint32_t>(r) < set->nbits && set->Test(static_cast<uint32_t>(r));
    };
    // A register whose value on entry the procedure keeps for its caller:
    // a saved one, the frame pointer, the return address. A procedure that
    // never returns restores nothing: there they are those the convention
    // has callees keep.
    auto kept = [&](int r) {
        return in(savedRegs, r) || (exits.empty() && in(&conventionKept, r)) || r == fp || IsLinkRegister(cpu, r);
    };
    auto plainRegister = [](const ExprNode *n) { return ExprNode::IsRegister(n) && !ExprNode::IsMemoryReference(n); };
    // The registers a tree writes; a call writes the return address. (The
    // walk meets a call wherever ExprNode::FirstCall would: neither looks
    // inside places.)
    auto writesOf = [&](ExprNode *tree, std::vector<int> &into, bool &calls) {
        ExprNode::VisitPreOrder(tree, [&](ExprNode *n) {
            calls = calls || n->kind == kExprCall;
            if ((n->kind == kExprAssign || n->kind == kExprPop || n->kind == kExprPreInc || n->kind == kExprPreDec ||
                 n->kind == kExprPostInc || n->kind == kExprPostDec) &&
                n->left != n && ExprNode::IsRegister(n->left))
                into.push_back(root(ExprNode::RegisterNumber(n->left)));
            return ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
        });
    };
    // What statements from `from` on in the block do with register `r`
    // (statement `skip` passed over): read it before any write (a bare
    // return reads the procedure's outputs), write it, return, or go on
    // to the block's successors.
    enum class Flow { kReads, kEnds, kGoesOn };
    auto flowOn = [&](const BasicBlock *block, int from, int r, int skip) {
        for (int j = from; j < block->statements.Count(); ++j) {
            const Statement *s = block->statements.At(j);
            if (j == skip || !s || s->kind == kStmtLabel || s->kind == kStmtGoto || IsEmptyExpression(s))
                continue;
            ExprNode *tree = s->expr ? s->expr->root : nullptr;
            if (tree && s->kind == kStmtExpression && tree->kind == kExprReturn && !tree->left)
                return IsOwnOutput(r) ? Flow::kReads : Flow::kEnds;
            if (!tree || s->kind != kStmtExpression)
                return Flow::kReads;
            bool reads = false;
            bool writes = false;
            ExprNode::VisitPreOrder(tree, [&](ExprNode *n) {
                if ((n->kind == kExprAssign || n->kind == kExprPop) && n->left != n && ExprNode::IsRegister(n->left) &&
                    !ExprNode::IsMemoryReference(n->left)) {
                    writes = writes || root(ExprNode::RegisterNumber(n->left)) == r;
                    return ExprNode::Walk::kSkipLeft;
                }
                if (ExprNode::IsRegister(n) && root(ExprNode::RegisterNumber(n)) == r)
                    reads = true;
                return reads || ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
            });
            if (reads)
                return Flow::kReads;
            // A call sets the return address, and leaves the registers the
            // convention keeps as they were; a tail call leaves to a
            // procedure that keeps such a register for our caller as well:
            // it reads none of them.
            if (ExprNode::FirstCall(tree) && !in(&conventionKept, r) &&
                !(kept(r) && j == block->statements.Count() - 2 && Proc::EndsInTailJump(block)))
                return IsLinkRegister(cpu, r) ? Flow::kEnds : Flow::kReads;
            if (writes || tree->kind == kExprReturn)
                return Flow::kEnds;
        }
        return Flow::kGoesOn;
    };
    // Whether anything reads `r` from statement `from` of the block on, on
    // any path, before writing it.
    auto readOn = [&](const BasicBlock *block, int from, int r, int skip) {
        const Flow first = flowOn(block, from, r, skip);
        if (first != Flow::kGoesOn)
            return first == Flow::kReads;
        std::vector<const BasicBlock *> work(block->successors.begin(), block->successors.end());
        std::unordered_set<const BasicBlock *> seen;
        while (!work.empty()) {
            const BasicBlock *next = work.back();
            work.pop_back();
            if (!next || !seen.insert(next).second)
                continue;
            const Flow flow = flowOn(next, 0, r, -1);
            if (flow == Flow::kReads)
                return true;
            if (flow == Flow::kGoesOn)
                work.insert(work.end(), next->successors.begin(), next->successors.end());
        }
        return false;
    };
    const int registerCount = cpu->GetRegisterCount() > 0 ? cpu->GetRegisterCount() : 0;
    // What the blocks on the ways into each block write, and whether one
    // calls: made when a block first asks, from the statements as they
    // stood before the search removed any (a save goes only after its
    // block asked).
    std::unique_ptr<PriorBlockWrites> priorWrites;
    auto writesInto = [&](const BasicBlock *block, std::vector<char> &written, bool &called) {
        if (!priorWrites) {
            priorWrites = std::make_unique<PriorBlockWrites>(registerCount);
            for (BasicBlock *b : analysis_.blocks) {
                std::vector<int> writes;
                bool calls = false;
                for (int i = 0; b && i < b->statements.Count(); ++i)
                    if (ExprNode *tree = RootOf(b->statements.At(i)))
                        writesOf(tree, writes, calls);
                priorWrites->Note(b, writes, calls);
            }
            priorWrites->Spread();
        }
        priorWrites->Into(block, written, called);
    };
    // The store at `at` in the block of r's value on entry into `slot`:
    // every other statement naming the slot loads it back into r, or into
    // another register copied back into r, and nothing reads r (or that
    // register) after it. Then they all go; the answer is how many of them
    // stood in the block up to the store (none when nothing went).
    // Which statements name each slot: made when a candidate first asks,
    // and dropped whenever a save goes (nothing else in this search
    // changes a statement list or a tree).
    std::unique_ptr<FrameSlotIndex> slotIndex;
    auto removeSave = [&](BasicBlock *block, int at, const Variable *slot, int r) {
        std::vector<std::pair<BasicBlock *, int>> removals{{block, at}};
        int loads = 0;
        if (!slotIndex)
            slotIndex = std::make_unique<FrameSlotIndex>(analysis_.blocks);
        // (A load names its slot.)
        for (const FrameSlotIndex::Occurrence &occurrence : slotIndex->Naming(slot)) {
            BasicBlock *b = occurrence.block;
            const int j = occurrence.index;
            const ExprNode *load = RootOf(occurrence.statement);
            if ((b == block && j == at) || !load || load->kind != kExprAssign || load->left == load ||
                !plainRegister(load->left) || FrameVariableOf(load->right) != slot)
                continue;
            const int into = root(ExprNode::RegisterNumber(load->left));
            int last = j;
            if (into != r) {
                // Loaded into another register, then copied back.
                int k = j + 1;
                bool changed = false;
                for (; k < b->statements.Count(); ++k) {
                    ExprNode *next = RootOf(b->statements.At(k));
                    if (next && next->kind == kExprAssign && next->left != next && plainRegister(next->left) &&
                        root(ExprNode::RegisterNumber(next->left)) == r)
                        break;
                    std::vector<int> writes;
                    bool calls = false;
                    if (next)
                        writesOf(next, writes, calls);
                    changed = changed || std::find(writes.begin(), writes.end(), into) != writes.end();
                }
                const ExprNode *back = k < b->statements.Count() ? RootOf(b->statements.At(k)) : nullptr;
                if (changed || !back || !plainRegister(back->right) ||
                    root(ExprNode::RegisterNumber(back->right)) != into || readOn(b, j + 1, into, k))
                    return 0;
                last = k;
                removals.emplace_back(b, k);
            }
            if (readOn(b, last + 1, r, -1))
                return 0;
            removals.emplace_back(b, j);
            ++loads;
        }
        if (slotIndex->StatementsNaming(slot) != 1 + loads)
            return 0;
        slotIndex.reset();
        // Each block's later statements first.
        std::sort(removals.begin(), removals.end(),
                  [](const std::pair<BasicBlock *, int> &a, const std::pair<BasicBlock *, int> &b) {
                      return a.first != b.first ? a.first < b.first : a.second > b.second;
                  });
        removals.erase(std::unique(removals.begin(), removals.end()), removals.end());
        int upToStore = 0;
        for (const auto &removal : removals) {
            upToStore += removal.first == block && removal.second <= at ? 1 : 0;
            removal.first->statements.RemoveAt(removal.second);
        }
        return upToStore;
    };
    // Stores "slot = r" of kept registers still holding their value on
    // entry (nothing on any way to the store wrote them: saves in a branch
    // too, where optimised code saves only on the path that needs it),
    // when every other statement naming the slot loads it back into r, or
    // into another register copied back into r, with nothing reading r
    // after it; the slot is named by nothing else.
    // A kept register may be stored through a copy and loaded back through
    // one (PowerPC's "mflr r0; stw r0, 4(r1)" ... "lwz r0, 4(r11); mtlr r0").
    std::vector<BasicBlock *> order{opening};
    for (BasicBlock *block : analysis_.blocks)
        if (block && block != opening)
            order.push_back(block);
    // Whether a statement of the block assigns from a kept register:
    // without one the block neither stores an entry value nor copies one,
    // and nothing below changes.
    auto assignsKept = [&](const BasicBlock *block) {
        for (int i = 0; i < block->statements.Count(); ++i) {
            const ExprNode *tree = RootOf(block->statements.At(i));
            if (tree && tree->kind == kExprAssign && tree->left != tree && plainRegister(tree->right) &&
                kept(root(ExprNode::RegisterNumber(tree->right))))
                return true;
        }
        return false;
    };
    // The last statement of the block that assigns from a register: past
    // it nothing stores or copies a register, and the writes of the
    // statements there are asked by nothing.
    auto lastRegisterSource = [&](const BasicBlock *block) {
        int last = block->statements.Count() - 1;
        for (; last >= 0; --last) {
            const ExprNode *tree = RootOf(block->statements.At(last));
            if (tree && tree->kind == kExprAssign && tree->left != tree && plainRegister(tree->right))
                break;
        }
        return last;
    };
    // A register copied from a kept register, and whether the statements
    // of the block before the copy had written that register (or called,
    // for the return address).
    struct Copy {
        int holder;
        int from;
        bool writtenBefore;
    };
    for (BasicBlock *block : order) {
        if (!assignsKept(block))
            continue;
        // What this block has written so far, and whether it called.
        std::vector<char> writtenHere(static_cast<size_t>(registerCount), 0);
        bool calledHere = false;
        auto writtenInBlock = [&](int r) {
            return r < 0 || r >= registerCount || writtenHere[static_cast<size_t>(r)] ||
                   (calledHere && IsLinkRegister(cpu, r));
        };
        // What the blocks on any way to this one write (found when first
        // asked: the block's own writes mostly answer first).
        std::vector<char> prior;
        bool priorCalled = false;
        auto writtenOnWayIn = [&](int r) {
            if (prior.empty()) {
                prior.assign(static_cast<size_t>(registerCount), 0);
                writesInto(block, prior, priorCalled);
            }
            return prior[static_cast<size_t>(r)] || (priorCalled && IsLinkRegister(cpu, r));
        };
        // Copies of kept registers still holding the entry value when
        // made: those written before neither in this block nor on the way
        // in (asked when a store takes the copy).
        std::vector<Copy> copies;
        int last = lastRegisterSource(block);
        for (int i = 0; i <= last; ++i) {
            ExprNode *tree = RootOf(block->statements.At(i));
            if (!tree)
                continue;
            const Variable *slot =
                tree->kind == kExprAssign && tree->left != tree ? FrameVariableOf(tree->left) : nullptr;
            if (!slot && tree->kind == kExprAssign && tree->left != tree)
                slot = SlotThroughTemporary(analysis_.blocks, block, i);
            int r = slot && plainRegister(tree->right) ? root(ExprNode::RegisterNumber(tree->right)) : -1;
            // A copy holds the entry value whatever the kept register got
            // since: PowerPC's position-independent prologue takes the return
            // address into r0 before "bcl" sets lr to fetch its own address
            // ("mflr r0; bcl 20,31,1f; 1: mflr r30; ...; stw r0, 36(r1)").
            bool entryValue = r >= 0 && kept(r) && !writtenInBlock(r) && !writtenOnWayIn(r);
            if (r >= 0 && !kept(r))
                for (const Copy &copy : copies)
                    if (copy.holder == r && !copy.writtenBefore && !writtenOnWayIn(copy.from)) {
                        r = copy.from;
                        entryValue = true;
                    }
            if (entryValue) {
                if (const int removed = removeSave(block, i, slot, r)) {
                    i -= removed;
                    last = lastRegisterSource(block);
                    continue;
                }
            }
            // What the statement writes is no longer the caller's value.
            std::vector<int> writes;
            bool calls = false;
            writesOf(tree, writes, calls);
            for (int w : writes) {
                copies.erase(std::remove_if(copies.begin(), copies.end(), [w](const Copy &c) { return c.holder == w; }),
                             copies.end());
                if (w >= 0 && w < registerCount)
                    writtenHere[static_cast<size_t>(w)] = 1;
            }
            calledHere = calledHere || calls;
            if (tree->kind == kExprAssign && tree->left != tree && plainRegister(tree->left) &&
                plainRegister(tree->right)) {
                const int from = root(ExprNode::RegisterNumber(tree->right));
                if (kept(from))
                    copies.push_back({root(ExprNode::RegisterNumber(tree->left)), from, writtenInBlock(from)});
            }
        }
    }

    if (exits.empty())
        return;

    RestoreFixedSaves(*this, opening);

    RemoveSavedFrameCopies(*this, opening, exits, fp);
}

bool Proc::RemovePushedFrame()
{
    // The pushes that open the procedure, the frame pointer among them,
    // then the frame pointer set from the stack pointer; before every
    // return the stack pointer set back from the frame pointer and the
    // same registers popped in reverse order. Link registers pushed first
    // are not popped: the return takes them.
    //   push lr; push fp; push r4; fp = sp + 8; ...; sp = fp - 8; pop r4; pop fp; return
    BasicBlock *entry = EntryStatementsBlock(*this);
    Processor *cpu = file ? file->processor : nullptr;
    if (!entry)
        return false;
    std::vector<int> pushAt;
    std::vector<int> pushedRegs;
    int at = 0;
    Statement *statement = entry->FindFirstStatement(at);
    for (const ExprNode *pushed = PushedOrPopped(statement, kExprPush); pushed;
         pushed = PushedOrPopped(statement, kExprPush)) {
        pushAt.push_back(at);
        pushedRegs.push_back(ExprNode::RegisterNumber(pushed));
        statement = NextReal(entry, at, at);
    }
    const int setAt = at;
    if (!SetsFrameFromStack(RootOf(statement)))
        return false;
    const int fp = cpu ? cpu->GetFPRegister() : -1;
    size_t links = 0;
    while (links < pushedRegs.size() && IsLinkRegister(cpu, pushedRegs[links]))
        ++links;
    if (std::find(pushedRegs.begin() + static_cast<std::ptrdiff_t>(links), pushedRegs.end(), fp) == pushedRegs.end())
        return false;
    const std::vector<BasicBlock *> exits = ExitBlocks(analysis_.blocks);
    if (exits.empty())
        return false;
    // Per exit: the positions of the pops and of the restore.
    std::vector<std::vector<int>> removals;
    for (BasicBlock *exit : exits) {
        std::vector<int> positions;
        int index = 0;
        Statement *last = BeforeReturn(exit, index);
        for (size_t k = links; k < pushedRegs.size(); ++k) {
            const ExprNode *popped = PushedOrPopped(last, kExprPop);
            if (!popped || ExprNode::RegisterNumber(popped) != pushedRegs[k])
                return false;
            positions.push_back(index);
            --index;
            last = index >= 0 ? LastRealStatementAt(exit, index) : nullptr;
        }
        if (!RestoresStackFromFrame(RootOf(last)))
            return false;
        positions.push_back(index);
        removals.push_back(positions);
    }
    // Positions were found from the end backwards: removing them in that
    // order keeps the others in place.
    for (size_t e = 0; e < exits.size(); ++e)
        for (int position : removals[e])
            exits[e]->statements.RemoveAt(position);
    entry->statements.RemoveAt(setAt);
    for (auto it = pushAt.rbegin(); it != pushAt.rend(); ++it)
        entry->statements.RemoveAt(*it);
    int firstAt = 0;
    int32_t n = 0;
    if (IsStackAllocation(entry->FindFirstStatement(firstAt), n)) {
        localStackSize = n;
        entry->statements.RemoveAt(firstAt);
    }
    return true;
}

bool Proc::RemoveWindowFrame()
{
    BasicBlock *entry = opensWindow ? EntryStatementsBlock(*this) : nullptr;
    if (!entry)
        return false;
    // The window opens: "fp = sp" (the caller's stack pointer is the new
    // window's frame pointer), then the frame below it.
    int setAt = 0;
    const ExprNode *set = RootOf(FirstPastRegisterWork(entry, setAt, false));
    if (!set || set->kind != kExprAssign || set->left == set || set->right == set ||
        !ExprNode::IsFrameRegister(set->left) || !ExprNode::IsStackPointer(set->right))
        return false;
    int allocAt = 0;
    int32_t n = 0;
    Statement *allocation = NextReal(entry, setAt, allocAt);
    int64_t c = 0;
    bool added = false;
    if (!IsStackAllocation(allocation, n) ||
        !RegisterArithmetic(RootOf(allocation)->right, ExprNode::IsStackPointer, c, added))
        return false;
    // Each return comes right after the window's restore, "sp = fp".
    const std::vector<BasicBlock *> exits = ExitBlocks(analysis_.blocks);
    std::vector<int> restores;
    for (BasicBlock *exit : exits) {
        int at = 0;
        const ExprNode *restore = RootOf(BeforeReturn(exit, at));
        if (!restore || restore->kind != kExprAssign || restore->left == restore ||
            !ExprNode::IsStackPointer(restore->left) || !IsRegisterCopy(restore->right, ExprNode::IsFrameRegister))
            return false;
        restores.push_back(at);
    }
    // The exits first: the entry may be an exit too, its restore after
    // the opening.
    for (size_t i = 0; i < exits.size(); ++i)
        exits[i]->statements.RemoveAt(restores[i]);
    entry->statements.RemoveAt(allocAt);
    entry->statements.RemoveAt(setAt);
    localStackSize = n;
    analysis_.keepsFrame = true;
    return true;
}

void Proc::RemoveColdFrameSetups()
{
    BasicBlock *entry = EntryStatementsBlock(*this);
    const std::vector<BasicBlock *> exits = ExitBlocks(analysis_.blocks);
    const std::unordered_set<const BasicBlock *> returning(exits.begin(), exits.end());
    // Whether a return is reached from the block (itself included).
    auto reachesReturn = [&returning](const BasicBlock *from) {
        std::unordered_set<const BasicBlock *> seen{from};
        std::vector<const BasicBlock *> work{from};
        while (!work.empty()) {
            const BasicBlock *b = work.back();
            work.pop_back();
            if (returning.count(b))
                return true;
            for (const BasicBlock *next : b->successors)
                if (next && seen.insert(next).second)
                    work.push_back(next);
        }
        return false;
    };
    for (BasicBlock *block : analysis_.blocks) {
        if (!block || block == entry)
            continue;
        for (int pushAt = 0; pushAt < block->statements.Count(); ++pushAt) {
            const ExprNode *pushed = PushedOrPopped(block->statements.At(pushAt), kExprPush);
            if (!pushed || !ExprNode::IsFrameRegister(pushed))
                continue;
            int setAt = 0;
            const ExprNode *set = RootOf(NextReal(block, pushAt, setAt));
            if (!set || set->kind != kExprAssign || set->left == set || !ExprNode::IsFrameRegister(set->left) ||
                !IsRegisterCopy(set->right, ExprNode::IsStackPointer) || reachesReturn(block))
                break;
            bool read = false;
            std::vector<ExprNode *> nodes;
            for (int i = setAt + 1; i < block->statements.Count() && !read; ++i) {
                nodes.clear();
                ExprNode::AppendPreOrder(RootOf(block->statements.At(i)), nodes);
                for (const ExprNode *n : nodes)
                    read = read || ExprNode::IsFrameRegister(n);
            }
            if (read)
                break;
            block->statements.RemoveAt(setAt);
            block->statements.RemoveAt(pushAt);
            break;
        }
    }
}

bool Proc::RemoveFramePointerSetup()
{
    BasicBlock *entry = EntryStatementsBlock(*this);
    if (!entry)
        return false;
    int pushAt = 0;
    Statement *push = entry->FindFirstStatement(pushAt);
    const ExprNode *pushed = PushedOrPopped(push, kExprPush);
    // Register work may come first (a get-PC thunk's address).
    if (!pushed) {
        int at = 0;
        Statement *past = FirstPastRegisterWork(entry, at, false);
        const ExprNode *frame = PushedOrPopped(past, kExprPush);
        if (frame && ExprNode::IsFrameRegister(frame)) {
            push = past;
            pushAt = at;
            pushed = frame;
        }
    }
    if (!pushed || !ExprNode::IsFrameRegister(pushed))
        return RemovePushedFrame();
    int setAt = 0;
    const ExprNode *set = RootOf(NextReal(entry, pushAt, setAt));
    if (!set || set->kind != kExprAssign || set->left == set || !ExprNode::IsFrameRegister(set->left) ||
        !IsRegisterCopy(set->right, ExprNode::IsStackPointer))
        return false;
    const std::vector<BasicBlock *> exits = ExitBlocks(analysis_.blocks);
    for (BasicBlock *exit : exits) {
        int at = 0;
        const ExprNode *popped = PushedOrPopped(BeforeReturn(exit, at), kExprPop);
        if (!popped || !ExprNode::IsFrameRegister(popped))
            return false;
    }

    entry->statements.RemoveAt(setAt);
    entry->statements.RemoveAt(pushAt);
    // Whether every exit set the stack pointer back from the frame
    // pointer: what the entry allocates below it then goes with it.
    bool restoredFromFrame = !exits.empty();
    for (BasicBlock *exit : exits) {
        int at = 0;
        BeforeReturn(exit, at);
        exit->statements.RemoveAt(at);
        int before = at - 1;
        const ExprNode *restore = RootOf(LastRealStatementAt(exit, before));
        if (restore && restore->kind == kExprAssign && restore->left != restore &&
            ExprNode::IsStackPointer(restore->left) && IsRegisterCopy(restore->right, ExprNode::IsFrameRegister))
            exit->statements.RemoveAt(before);
        else
            restoredFromFrame = false;
    }
    analysis_.keepsFrame = true;

    int firstAt = 0;
    int32_t n = 0;
    Statement *first = FirstPastRegisterWork(entry, firstAt, true);
    int32_t allocated = 0;
    if (IsStackAllocation(first, n)) {
        localStackSize = n;
        allocated = n;
        entry->statements.RemoveAt(firstAt);
    } else if (!PushedOrPopped(first, kExprPush)) {
        return true;
    }

    RemoveSavedRegisters();

    // The stack pointer set back from the frame pointer below the saved
    // registers, their pops gone: "sp = fp - 12; pop ebx; pop esi; pop edi;
    // pop fp". With it every exit releases what the entry allocated.
    bool restoredBelowSaves = false;
    if (!restoredFromFrame && !exits.empty()) {
        // Register work may sit between the restore and the return
        // ("lea esp, [ebp-16]; xor eax, eax; pop ...; ret").
        std::vector<int> restores;
        for (BasicBlock *exit : exits) {
            int at = 0;
            Statement *statement = BeforeReturn(exit, at);
            while (statement && !RestoresStackFromFrameSlot(RootOf(statement)) &&
                   IsRegisterWork(RootOf(statement), false) && at > 0) {
                --at;
                statement = LastRealStatementAt(exit, at);
            }
            if (!statement || !RestoresStackFromFrameSlot(RootOf(statement)))
                break;
            restores.push_back(at);
        }
        if (restores.size() == exits.size()) {
            for (size_t e = 0; e < exits.size(); ++e)
                exits[e]->statements.RemoveAt(restores[e]);
            restoredFromFrame = true;
            restoredBelowSaves = true;
        }
    }
    // Allocations amid register work (gcc's realigned main keeps a slot
    // for the caller's stack pointer, then allocates the rest): each goes
    // when the frame pointer's restore takes them all.
    if (restoredFromFrame) {
        std::vector<int> allocations;
        int32_t total = 0;
        int at = 0;
        for (Statement *statement = entry->FindFirstStatement(at); statement; statement = NextReal(entry, at, at)) {
            int32_t m = 0;
            if (IsStackAllocation(statement, m) && ExprNode::IsStackPointer(RootOf(statement)->right->left)) {
                allocations.push_back(at);
                total += m;
                continue;
            }
            if (!IsRegisterWork(RootOf(statement), true))
                break;
        }
        if (allocations.size() > 1 || (allocations.size() == 1 && restoredBelowSaves && localStackSize == 0)) {
            for (auto it = allocations.rbegin(); it != allocations.rend(); ++it)
                entry->statements.RemoveAt(*it);
            localStackSize = std::max(localStackSize, allocated + total);
            return true;
        }
    }

    first = FirstPastRegisterWork(entry, firstAt, true);
    if (!IsStackAllocation(first, n))
        return true;
    std::vector<int> releases;
    for (BasicBlock *exit : exits) {
        int at = 0;
        BeforeReturn(exit, at);
        int32_t m = -1;
        bool found = false;
        for (; at >= 0; --at) {
            Statement *statement = exit->statements.At(at);
            if (IsEmptyExpression(statement))
                continue;
            if (IsStackRelease(statement, m)) {
                found = true;
                break;
            }
            // Register loads may sit between the release and the return.
            const ExprNode *root = RootOf(statement);
            if (!root || root->kind != kExprAssign || !ExprNode::IsRegister(root->left) ||
                !(ExprNode::IsConstant(root->right) || ExprNode::IsRegister(root->right)))
                break;
        }
        if (!found && restoredFromFrame) {
            releases.push_back(-1);
            continue;
        }
        if (!found || m != n)
            return true;
        releases.push_back(at);
    }
    // The exits first: an exit may be the entry block itself, with its
    // release after the allocation.
    for (size_t i = 0; i < exits.size(); ++i)
        if (releases[i] >= 0)
            exits[i]->statements.RemoveAt(releases[i]);
    entry->statements.RemoveAt(firstAt);
    if (localStackSize == 0)
        localStackSize = n;
    return true;
}

void Proc::RemoveStackAllocation()
{
    BasicBlock *entry = FrameOpeningBlock(*this);
    if (!entry)
        return;
    int firstAt = 0;
    int32_t n = 0;
    const bool direct = IsStackAllocation(entry->FindFirstStatement(firstAt), n);
    if (!direct) {
        RemoveSavedRegisters();
        if (!IsStackAllocation(entry->FindFirstStatement(firstAt), n))
            return;
    }
    const std::vector<BasicBlock *> exits = FrameExits(*this, entry);
    std::vector<int> releases;
    for (BasicBlock *exit : exits) {
        int at = 0;
        int32_t m = -1;
        Statement *release = BeforeReturn(exit, at);
        // Work on registers that leaves the stack alone may follow the
        // release ("add rsp, 8; add eax, 1; ret").
        while (release && !IsStackRelease(release, m)) {
            ExprNode *root = RootOf(release);
            if (!root || root->kind != kExprAssign || root->left == root || !ExprNode::IsPlaceNode(root->left) ||
                ExprNode::IsMemoryReference(root->left) || UsesStackPointer(root) || ExprNode::FirstCall(root))
                return;
            --at;
            release = at >= 0 ? LastRealStatementAt(exit, at) : nullptr;
        }
        if (!release || m != n)
            return;
        releases.push_back(at);
    }
    localStackSize = n;
    for (size_t i = 0; i < exits.size(); ++i)
        exits[i]->statements.RemoveAt(releases[i]);
    entry->statements.RemoveAt(firstAt);
    if (direct)
        RemoveSavedRegisters();
}

namespace {

// Whether the register's pop stands at `at` in the exit block or further
// up, past work the compiler scheduled between the epilogue's pops ("pop
// rbx; pop rbp; movl $1, flag(%rip); pop r12; ret"): a statement that
// neither moves or reads the stack, nor calls, nor names the register is
// stepped over; any other pop ends the search. On success `at` is the
// pop's index.
template <typename Root>
bool PopOfBefore(const BasicBlock *exit, Statement *last, int &at, int reg, const Root &root)
{
    for (Statement *statement = last; statement;) {
        if (const ExprNode *popped = PushedOrPopped(statement, kExprPop))
            return ExprNode::RegisterNumber(popped) == reg;
        if (statement->kind != kStmtExpression || !statement->expr || !statement->expr->root ||
            UsesStackPointer(statement->expr->root) || ExprNode::FirstCall(statement->expr->root))
            return false;
        bool names = false;
        ExprNode::VisitPreOrder(statement->expr->root, [&](ExprNode *n) {
            if (ExprNode::IsRegister(n) && root(ExprNode::RegisterNumber(n)) == root(reg))
                names = true;
            return names ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
        });
        if (names)
            return false;
        --at;
        statement = LastRealStatementAt(exit, at);
    }
    return false;
}

} // namespace

void Proc::RemoveSavedRegisters()
{
    BasicBlock *entry = FrameOpeningBlock(*this);
    if (!entry)
        return;
    const std::vector<BasicBlock *> exits = FrameExits(*this, entry);
    std::vector<int> saved;
    // Registers the entry assigns before a push: a push of one passes the
    // new value on (an argument of a call), it keeps nothing of the caller.
    Processor *cpu = file ? file->processor : nullptr;
    auto root = [cpu](int reg) { return cpu ? cpu->GetRootRegister(reg) : reg; };
    // A register (any part of it) already pushed here, or one the
    // procedure changes.
    auto isSaved = [&](int reg) {
        for (int r : saved)
            if (root(r) == root(reg))
                return true;
        const int whole = root(reg);
        return changedRegs && whole >= 0 && static_cast<uint32_t>(whole) < changedRegs->nbits &&
               changedRegs->Test(static_cast<uint32_t>(whole));
    };
    std::vector<int> assigned;
    // A procedure that never returns has no pop to pair a push with: only
    // a register that the default convention has callees keep is saved.
    BitSet kept(static_cast<uint32_t>(cpu && cpu->GetRegisterCount() > 0 ? cpu->GetRegisterCount() : 0));
    if (exits.empty()) {
        CallingConvention *cc = cpu ? cpu->GetDefaultCallingConvention(file) : nullptr;
        if (!cc || kept.nbits == 0)
            return;
        BitSet changed(kept.nbits);
        BitSet outputs(kept.nbits);
        cc->GetChangedRegisters(changed);
        cc->GetOutputRegisters(outputs);
        if (changed.IsEmpty())
            return;
        for (uint32_t r = 0; r < kept.nbits; ++r)
            if (!changed.Test(r) && !outputs.Test(r))
                kept.Set(r);
    }
    for (int i = 0; i < entry->statements.Count();) {
        Statement *statement = entry->statements.At(i);
        if (!statement || statement->kind == kStmtLabel || (statement->kind == kStmtExpression && !statement->expr)) {
            ++i;
            continue;
        }
        const ExprNode *tree = RootOf(statement);
        if (!tree)
            return;
        if (tree->kind == kExprAssign && ExprNode::IsRegister(tree->left) &&
            isSaved(ExprNode::RegisterNumber(tree->left))) {
            assigned.push_back(root(ExprNode::RegisterNumber(tree->left)));
            ++i;
            continue;
        }
        // A temporary set between the pushes (an address formed for later).
        if (tree->kind == kExprAssign && tree->left != tree && IsTempNode(tree->left) &&
            !UsesStackPointer(statement->expr->root) && !ExprNode::FirstCall(statement->expr->root)) {
            ++i;
            continue;
        }
        const ExprNode *pushed = PushedOrPopped(statement, kExprPush);
        if (!pushed)
            return;
        const int reg = ExprNode::RegisterNumber(pushed);
        if (std::find(assigned.begin(), assigned.end(), root(reg)) != assigned.end())
            return;
        if (exits.empty() && (reg < 0 || static_cast<uint32_t>(reg) >= kept.nbits || !kept.Test(static_cast<uint32_t>(reg))))
            return;
        // The link register pushed first and popped by no exit: each
        // return takes it ("push {r4, lr}" ... "pop {r4, pc}").
        if (saved.empty() && !exits.empty() && IsLinkRegister(cpu, reg)) {
            bool popped = false;
            for (BasicBlock *exit : exits) {
                int at = 0;
                const ExprNode *pop = PushedOrPopped(BeforeReturn(exit, at), kExprPop);
                popped = popped || (pop && root(ExprNode::RegisterNumber(pop)) == root(reg));
            }
            if (!popped) {
                saved.push_back(reg);
                entry->statements.RemoveAt(i);
                continue;
            }
        }
        // Each exit pops the register, or reloads it from the slot the
        // push stored it in and leaves the stack to the frame pointer's
        // restore ("mov ebx, [ebp-4]; leave").
        const int64_t slot = -(static_cast<int64_t>(statement->stackOffset) + tree->size);
        const Variable *reloadedFrom = nullptr;
        int reloads = 0;
        std::vector<int> pops;
        for (BasicBlock *exit : exits) {
            int at = 0;
            Statement *last = exit->statements.Count() >= 2 ? BeforeReturn(exit, at) : nullptr;
            int popAt = at;
            if (PopOfBefore(exit, last, popAt, reg, root)) {
                pops.push_back(popAt);
                continue;
            }
            // (Past the temporaries that held the addresses of the slots
            // reloaded after it: "t = &_v124; a3 = *(&_v124)", m68k's
            // movem from the frame.)
            while (last && SlotAddressTemporary(analysis_.blocks, last) && at > 0) {
                --at;
                last = LastRealStatementAt(exit, at);
            }
            const ExprNode *load = RootOf(last);
            const Variable *from = load && load->kind == kExprAssign && load->left != load &&
                                           ExprNode::IsRegister(load->left) &&
                                           root(ExprNode::RegisterNumber(load->left)) == root(reg)
                                       ? FrameVariableOf(load->right)
                                       : nullptr;
            if (!from || FrameOffsetOf(from) != slot || (reloadedFrom && from != reloadedFrom))
                return;
            reloadedFrom = from;
            ++reloads;
            pops.push_back(at);
        }
        // The slot holds nothing else the procedure reads.
        if (reloadedFrom && StatementsNaming(analysis_.blocks, reloadedFrom) != reloads)
            return;
        saved.push_back(reg);
        for (size_t e = 0; e < exits.size(); ++e)
            exits[e]->statements.RemoveAt(pops[e]);
        entry->statements.RemoveAt(i);
    }
}

