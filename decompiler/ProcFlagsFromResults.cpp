// The flags that operations set from their results, made explicit when
// the intermediate code is built on a processor whose masked operations
// set the flags: a test of the flags reads a compare of the result with 0
// (or of a subtraction's operands), and reads of the extend bit and the
// carry of a sum with a carry in read where they come from.
//
//   d = a & b (flags); ...; if (flags K 0)
//     =>  d = a & b; flags = d - 0; ...; if (flags K 0)
//   d = a - b (flags); ...; if (flags K 0)
//     =>  flags = a - b; d = a - b; ...; if (flags K 0)
//   d = a * b (flags); ...; if (flags <u 0)   (the overflow of the product)
//     =>  flags = 0 - (high half of a * b ^ a * b >> w - 1); d = a * b; ...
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

namespace {

int FlagsRegister(Processor *cpu)
{
    for (int r = 0; cpu && r < cpu->GetRegisterCount(); ++r) {
        Register *reg = cpu->GetRegister(r);
        if (reg && (reg->flags & kRegFlags))
            return r;
    }
    return -1;
}

bool IsFlagsNode(const ExprNode *node, int flags)
{
    return node && node->kind == kExprLocation && ExprNode::IsRegister(node) &&
           ExprNode::RegisterNumber(node) == flags && !(node->payload.location->flags & kLocMemory);
}

// A statement that tests the flags: if (K(flags, 0)) goto T; x = K(flags, 0)
// (a set on condition); x = (K(flags, 0) ? a : b). `kind` gets K.
bool TestsFlags(const ExprNode *root, int flags, uint32_t *kind = nullptr)
{
    if (!root)
        return false;
    const ExprNode *condition = nullptr;
    if (root->kind == kExprCondGoto)
        condition = root->right;
    else if (root->kind == kExprAssign && root->right)
        condition = root->right->kind == kExprSelect ? root->right->left : root->right;
    if (!condition || !IsRelationKind(condition->kind) || !IsFlagsNode(condition->left, flags))
        return false;
    if (kind)
        *kind = condition->kind;
    return true;
}

// Whether the tree reads memory (a dereference or a memory location).
bool ReadsMemory(ExprNode *tree)
{
    GrowableArray<ExprNode *> nodes;
    ExprNode::CollectNodes(tree, nodes);
    for (const ExprNode *node : nodes)
        if (node->kind == kExprDeref || ExprNode::IsMemoryReference(node))
            return true;
    return false;
}

// Whether the statements that test the flags set at `source`, up to the
// next flag source of its block, all read the carry alone (below, above or
// equal), so that a compare that gives only the carry serves them all.
bool OnlyCarryReaders(BasicBlock *block, int source, int flags)
{
    for (int j = source + 1; j < block->statements.Count(); ++j) {
        const Statement *s = block->statements.At(j);
        const ExprNode *root = s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
        uint32_t kind = kExprNone;
        if (TestsFlags(root, flags, &kind)) {
            if (kind != kExprULt && kind != kExprUGe)
                return false;
            continue;
        }
        if (root && root->flags)
            return true;
    }
    return true;
}

// The place in `root` of the condition a flags test reads (see
// TestsFlags); none for any other statement.
ExprNode **ConditionSlot(ExprNode *root)
{
    if (!root || !root->right)
        return nullptr;
    if (root->kind == kExprCondGoto)
        return &root->right;
    if (root->kind != kExprAssign)
        return nullptr;
    return root->right->kind == kExprSelect ? &root->right->left : &root->right;
}

// The right side of the assignment to `place` (a location node) that is
// statement `index` of `block`; none when that statement is no such
// assignment.
ExprNode *AssignedAt(BasicBlock *block, int index, const ExprNode *place)
{
    const Statement *s = index >= 0 ? block->statements.At(index) : nullptr;
    ExprNode *root = s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
    if (!root || root->kind != kExprAssign || !root->left || !root->right || root->right == root ||
        !ExprNode::IsPlaceNode(root->left) || !ExprNode::IsPlaceNode(place) ||
        !root->left->payload.location || !root->left->payload.location->Equals(place->payload.location))
        return nullptr;
    return root->right;
}

// Whether the statements of `block` after `from` and before `to` leave
// every place the trees read as it was: each assigns a place that none of
// them reads, and writes memory only when none of them reads memory.
bool LeavesReads(BasicBlock *block, int from, int to, std::initializer_list<ExprNode *> trees)
{
    for (int j = from + 1; j < to; ++j) {
        const Statement *s = block->statements.At(j);
        const ExprNode *root = s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
        if (s && s->kind == kStmtExpression && !s->expr)
            continue;
        if (!root || root->kind != kExprAssign || !root->left || !ExprNode::IsPlaceNode(root->left) ||
            !root->left->payload.location)
            return false;
        for (ExprNode *tree : trees) {
            if (ExprNode::IsMemoryReference(root->left) ? ReadsMemory(tree)
                                                        : ExprNode::References(tree, root->left->payload.location))
                return false;
        }
    }
    return true;
}

bool IsCall(const ExprNode *root)
{
    return root && (root->kind == kExprCall || (root->kind == kExprAssign && root->right &&
                                                root->right->kind == kExprCall));
}

// Blocks a flag source is looked for in: the reader's and the chain of
// single predecessors before it. Compilers test flags one or two blocks
// after the operation that set them; the bound keeps a long chain (or a
// loop of single predecessors) from being walked for every reader.
const int kFlagSourceBlocks = 8;

// The nearest statement before `index` in `block` whose root carries the
// flag mark of its micro-instruction (with `need`, one whose mark holds
// those bits); when the block has none before it, the search goes on from
// the end of the block's only predecessor. Statements without a tree are
// passed over; a call (which leaves the flags unknown), a statement that
// is no expression statement or one without a root ends the search.
bool FindFlagSource(BasicBlock *block, int index, BasicBlock *&sourceBlock, int &sourceIndex, uint16_t need = 0)
{
    for (int blocksLeft = kFlagSourceBlocks; block && blocksLeft > 0; --blocksLeft) {
        for (int j = index - 1; j >= 0; --j) {
            const Statement *before = block->statements.At(j);
            if (before && before->kind == kStmtExpression && !before->expr)
                continue;
            if (!before || before->kind != kStmtExpression || !before->expr->root || IsCall(before->expr->root))
                return false;
            const uint16_t mark = static_cast<uint16_t>(before->expr->root->flags);
            if (need ? (mark & need) == need : mark != 0) {
                sourceBlock = block;
                sourceIndex = j;
                return true;
            }
        }
        if (block->predecessors.Count() != 1)
            return false;
        block = block->predecessors.At(0);
        index = block ? block->statements.Count() : 0;
    }
    return false;
}


// A sum or difference stored to memory whose carry is read (the low word
// of a multi-word add through memory, before its adc): the value goes
// through a temporary, which the carry's compare names as it names a
// register. True when it did; the flag source is then the statement
// computing the temporary.
//   [m] = [m] + r (flags)  =>  t = [m] + r (flags); [m] = t
bool SumThroughTemporary(Proc &proc, BasicBlock *sourceBlock, int source, Statement *&flagSource,
                         ExprNode *&sourceRoot)
{
    if (sourceRoot->kind != kExprAssign || !sourceRoot->left || !sourceRoot->right || sourceRoot->right == sourceRoot ||
        !ReadsMemory(sourceRoot->left) ||
        (sourceRoot->right->kind != kExprAdd && sourceRoot->right->kind != kExprSub) || sourceRoot->left->size <= 0)
        return false;
    ExprNode *value = nullptr;
    Statement *computing = NewTempAssignment(proc, flagSource, sourceRoot->right, sourceRoot->left->size, value);
    sourceBlock->statements.InsertAt(source, computing);
    proc.NoteLocation(value->payload.location);
    proc.NoteLocationNode(value);
    computing->expr->root->flags = sourceRoot->flags;
    sourceRoot->flags = 0;
    sourceRoot->right = ExprNode::Clone(value);
    proc.NoteLocationNode(sourceRoot->right);
    flagSource = computing;
    sourceRoot = computing->expr->root;
    return true;
}

// The operands of the compare that tells whether a product of `width`
// bytes that keeps its low half overflowed: 0 and the high half of the
// whole product XOR the low half's sign.
//   flags = 0 compare ((x * y, twice as wide) >> w ^ x * y >> w - 1)
void SetProductOverflowCompare(Proc &proc, const ExprNode *product, int width, ExprNode *compare)
{
    auto copied = [&](const ExprNode *tree) { return proc.CopyNotedTree(tree); };
    auto made = [&](uint32_t op, ExprNode *left, ExprNode *right, int size) {
        ExprNode *node = proc.NewExprNode(op);
        node->left = left;
        node->right = right;
        node->size = static_cast<int16_t>(size);
        return node;
    };
    auto constant = [&](int64_t value, int size) {
        ExprNode *node = proc.NewExprNode(kExprConstant);
        node->size = static_cast<int16_t>(size);
        Location *place = value ? proc.NewLocation(kLocConstant) : nullptr;
        if (!place)
            return node;
        place->value = value;
        place->size = static_cast<uint8_t>(size);
        node->kind = kExprLocation;
        node->payload.location = place;
        proc.NoteLocationNode(node);
        return node;
    };
    ExprNode *high = nullptr;
    if (width == 8) {
        // No operation gives the 128-bit product: its high half is the
        // intrinsic.
        high = made(kExprIntrinsic, copied(product->left), copied(product->right), 8);
        high->payload.value = kIntrinsicMulHighSigned;
    } else {
        ExprNode *wide = made(kExprMul, copied(product->left), copied(product->right), 2 * width);
        high = made(kExprSar, wide, constant(8 * width, 4), width);
    }
    ExprNode *low = made(kExprMul, copied(product->left), copied(product->right), width);
    ExprNode *sign = made(kExprSar, low, constant(8 * width - 1, 1), width);
    compare->left = constant(0, width);
    compare->right = made(kExprXor, high, sign, width);
}

// The operands of the compare that gives the bit a shift by one (or
// x + x) of a `size`-byte x shifts out: 0 < (x & 1) for a right shift,
// 0x7f...f < x for a left one.
void SetShiftOutCompare(Proc &proc, const ExprNode *shift, int size, ExprNode *compare)
{
    ExprNode *x = ExprNode::CopyTree(shift->left, false);
    proc.NoteLocationNode(x);
    ExprNode *constant = proc.NewExprNode(kExprConstant);
    constant->size = static_cast<int16_t>(size);
    if (shift->kind == kExprShr || shift->kind == kExprSar) {
        ExprNode *bit = proc.NewExprNode(kExprAnd);
        ExprNode *one = proc.NewExprNode(kExprConstant);
        one->payload.value = 1;
        one->size = constant->size;
        bit->left = x;
        bit->right = one;
        bit->size = constant->size;
        compare->left = constant;
        compare->right = bit;
    } else {
        constant->payload.value = static_cast<int64_t>((uint64_t(1) << (8 * size - 1)) - 1);
        compare->left = constant;
        compare->right = x;
    }
}

} // namespace

ExprNode *Proc::NewFlagsRegisterNode()
{
    Processor *cpu = file ? file->processor : nullptr;
    int r = FlagsRegister(cpu);
    if (r < 0)
        return nullptr;
    Register *reg = cpu->GetRegister(r);
    Location *flags = NewLocation(kLocRegister);
    flags->reg = static_cast<uint16_t>(r);
    flags->size = static_cast<uint8_t>(reg->width / 8 ? reg->width / 8 : 1);
    ExprNode *node = NewExprNode(kExprLocation);
    node->payload.location = flags;
    node->size = flags->size;
    NoteLocation(flags);
    return node;
}

void Proc::AttachFlagsRegister(ExprNode *condition)
{
    if (!condition || condition->left || condition->right)
        return;
    ExprNode *left = NewFlagsRegisterNode();
    if (!left)
        return;
    ExprNode *zero = NewExprNode(kExprConstant);
    zero->size = left->size;
    condition->left = left;
    condition->right = zero;
    NoteLocationNode(left);
}

void Proc::ReadExtendFromItsSource(int flags)
{
    // x = ULt(flags, 0) marked as a read of the extend bit: when an
    // operation that leaves the extend bit sets the flags between it and
    // the operation that set the extend bit, the carry of the latter is
    // read right after it into a temporary, an ordinary carry test, and x
    // copies that temporary:
    //   d = d + s (sets X); m = v (flags); x = ULt(flags, 0)
    //     =>  d = d + s; t = ULt(flags, 0); m = v; x = t
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count(); ++i) {
            Statement *reader = block->statements.At(i);
            ExprNode *root = RootOf(reader);
            if (!root || root->kind != kExprAssign || !root->right || !(root->right->flags & ExprNode::kExtendRead))
                continue;
            root->right->flags = 0;
            if (!TestsFlags(root, flags))
                continue;
            BasicBlock *nearestBlock = nullptr, *sourceBlock = nullptr;
            int nearest = -1, source = -1;
            if (!FindFlagSource(block, i, nearestBlock, nearest) ||
                !FindFlagSource(block, i, sourceBlock, source, kSetsExtend) ||
                (nearestBlock == sourceBlock && nearest == source))
                continue;
            ExprNode *temp = nullptr;
            Statement *carry = NewTempAssignment(*this, sourceBlock->statements.At(source), root->right,
                                                 root->size > 0 ? root->size : 4, temp);
            sourceBlock->statements.InsertAt(source + 1, carry);
            NoteLocation(temp->payload.location);
            NoteLocationNode(temp);
            root->right = ExprNode::Clone(temp);
            NoteLocationNode(root->right);
            if (sourceBlock == block)
                ++i;
        }
    }
}

bool Proc::CarryOfCarryingSum(BasicBlock *block, int &reader, BasicBlock *sourceBlock, int source, uint32_t kind)
{
    // d = x + r, r = s + c just made from s and a carry c (0 or 1), as the
    // add-with-carry operations give it: s + c may wrap, so d < r is not
    // the carry out. d = x + s + c carries when d is below s, or equal to
    // it with c set. The reader, whose condition is the carry (or, for
    // above-or-equal, its negation), reads that when the statements between
    // leave d, s and c as they were:
    //   t = s + c; d = x + t (flags); ...; y = ULt(flags, 0)
    //     =>  ...; y = d < s || d == s && c != 0
    // A subtraction with a borrow in, d = x - r, borrows when x is below s,
    // or equal to it with c set; x is kept in a temporary before it:
    //   t = s + c; d = x - t (flags); ...; y = ULt(flags, 0)
    //     =>  u = x; t = s + c; d = x - t; ...; y = u < s || u == s && c != 0
    ExprNode *sourceRoot = RootOf(sourceBlock->statements.At(source));
    ExprNode *readerRoot = RootOf(block->statements.At(reader));
    ExprNode **slot = ConditionSlot(readerRoot);
    if (sourceBlock != block || !slot || !sourceRoot || !sourceRoot->right || !sourceRoot->left)
        return false;
    ExprNode *d = sourceRoot->left;
    ExprNode *addend = sourceRoot->right->right;
    ExprNode *carrying = ExprNode::IsPlaceNode(addend) ? AssignedAt(block, source - 1, addend) : nullptr;
    if (!carrying || carrying->kind != kExprAdd || !carrying->left || !carrying->right ||
        carrying->left == carrying || carrying->right == carrying)
        return false;
    ExprNode *s = carrying->left, *c = carrying->right;
    const ExprNode *carryIn = ExprNode::IsPlaceNode(c) ? AssignedAt(block, source - 2, c) : nullptr;
    const bool difference = sourceRoot->right->kind == kExprSub;
    ExprNode *value = difference ? sourceRoot->right->left : d;
    if (!carryIn || !(IsRelationKind(carryIn->kind) || ExprNode::IsPlaceNode(carryIn)) ||
        !ExprNode::IsRegisterOrStack(d) ||
        !value || value == sourceRoot->right || ExprNode::References(s, d->payload.location) ||
        ExprNode::References(c, d->payload.location) ||
        !(difference ? LeavesReads(block, source, reader, {s, c}) : LeavesReads(block, source, reader, {d, s, c})))
        return false;
    auto copy = [this](const ExprNode *tree) { return CopyNotedTree(tree); };
    auto node = [this, d](uint32_t k, ExprNode *left, ExprNode *right) {
        ExprNode *made = NewExprNode(k);
        made->left = left;
        made->right = right;
        made->size = d->size;
        return made;
    };
    if (difference) {
        ExprNode *kept = nullptr;
        Statement *keeping = NewTempAssignment(*this, sourceBlock->statements.At(source), copy(value),
                                               d->size > 0 ? d->size : 4, kept);
        block->statements.InsertAt(source - 2, keeping);
        NoteLocation(kept->payload.location);
        NoteLocationNode(kept);
        value = kept;
        ++reader;
    }
    ExprNode *zero = NewExprNode(kExprConstant);
    zero->size = c->size;
    ExprNode *carry =
        node(kExprLogicalOr, node(kExprULt, copy(value), copy(s)),
             node(kExprLogicalAnd, node(kExprEq, copy(value), copy(s)), node(kExprNe, copy(c), zero)));
    if (kind == kExprUGe)
        ExprNode::NegateCondition(carry);
    *slot = carry;
    return true;
}

void Proc::SetFlagsFromResults()
{
    Processor *cpu = file ? file->processor : nullptr;
    if (!cpu || !cpu->MaskedResultSetsFlags())
        return;
    int flags = FlagsRegister(cpu);
    if (flags < 0)
        return;
    ReadExtendFromItsSource(flags);
    // "flags = compare" at `at` in the source's block, carrying the mask of
    // the flag source it stands for.
    auto insertCompare = [this](ExprNode *target, ExprNode *compare, const Statement *flagSource,
                                const ExprNode *sourceRoot, BasicBlock *sourceBlock, int at) {
        ExprNode *assign = NewExprNode(kExprAssign);
        assign->left = target;
        assign->right = compare;
        assign->size = target->size;
        assign->flags = sourceRoot->flags;
        Statement *made = NewStatement(kStmtExpression);
        made->address = flagSource->address;
        made->stackOffset = flagSource->stackOffset;
        made->expr = NewExprTree(assign);
        sourceBlock->statements.InsertAt(at, made);
        NoteLocationNode(target);
    };
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count(); ++i) {
            uint32_t kind = kExprNone;
            if (!TestsFlags(RootOf(block->statements.At(i)), flags, &kind))
                continue;
            // The unsigned conditions read the carry, which a compare of
            // the result with 0 does not give.
            const bool readsCarry = (GetExprKindInfo(kind).flags & kKindUnsigned) != 0;
            BasicBlock *sourceBlock = nullptr;
            int source = -1;
            if (!FindFlagSource(block, i, sourceBlock, source))
                continue;
            Statement *flagSource = sourceBlock->statements.At(source);
            ExprNode *sourceRoot = flagSource->expr->root;
            if (readsCarry && SumThroughTemporary(*this, sourceBlock, source, flagSource, sourceRoot) &&
                sourceBlock == block)
                ++i;
            // A push that sets the flags from the value it pushes (m68k's
            // move.l d0,-(sp)): the compare of that value with 0 goes before
            // it, where the stack pointer has not moved. A pushed memory
            // operand is left alone, as a result in memory is; the unsigned
            // conditions read the carry, which the compare does not give.
            if (sourceRoot->kind == kExprPush) {
                ExprNode *pushed = sourceRoot->left;
                if (readsCarry || !pushed || pushed == sourceRoot || ReadsMemory(pushed) || pushed->size <= 0)
                    continue;
                ExprNode *target = NewFlagsRegisterNode();
                if (!target)
                    return;
                ExprNode *compare = NewExprNode(kExprCompare);
                compare->left = CopyNotedTree(pushed);
                ExprNode *zero = NewExprNode(kExprConstant);
                zero->size = pushed->size;
                compare->right = zero;
                compare->size = pushed->size;
                insertCompare(target, compare, flagSource, sourceRoot, sourceBlock, source);
                sourceRoot->flags = 0;
                if (sourceBlock == block)
                    ++i;
                continue;
            }
            // A result in memory is left alone: naming it again would read
            // memory twice and keep its address temporaries.
            if (sourceRoot->kind != kExprAssign || !sourceRoot->left || IsFlagsNode(sourceRoot->left, flags) ||
                ReadsMemory(sourceRoot->left))
                continue;
            ExprNode *target = NewFlagsRegisterNode();
            if (!target)
                return;
            ExprNode *compare = NewExprNode(kExprCompare);
            ExprNode *difference = sourceRoot->right;
            // A memory operand is read again only where the carry needs it.
            bool subtraction = difference && difference->kind == kExprSub && difference->left &&
                               difference->right && difference != sourceRoot &&
                               (readsCarry || !ReadsMemory(sourceRoot->right));
            // d = x + r carries exactly when the sum is below r (as an
            // unsigned number); r is read after the sum, so it must not
            // read d. d is a register or a temporary (an operation on
            // memory goes through one). Only below and above-or-equal read the carry alone.
            const ExprNode *sum = sourceRoot->right;
            const bool carrySum = !subtraction && (kind == kExprULt || kind == kExprUGe) && sum &&
                                  sum->kind == kExprAdd && sum->left && sum->right && sum != sourceRoot &&
                                  sum->right != sourceRoot && ExprNode::IsRegisterOrStack(sourceRoot->left) &&
                                  !ExprNode::References(sum->right, sourceRoot->left->payload.location);
            // A shift by one, or d + d: the carry is the bit shifted out of
            // the old value, compared before the shift as 0 < (x & 1) or
            // 0x7f...f < x.
            const ExprNode *shift = sourceRoot->right;
            const bool shiftOut =
                !subtraction && !carrySum && (kind == kExprULt || kind == kExprUGe) && shift && shift != sourceRoot &&
                ExprNode::IsRegister(sourceRoot->left) && shift->left && shift->right && shift->left != shift &&
                shift->right != shift && ExprNode::IsRegister(shift->left) &&
                ExprNode::SameTree(shift->left, sourceRoot->left) && sourceRoot->left->size >= 1 &&
                sourceRoot->left->size <= 8 &&
                (((shift->kind == kExprShr || shift->kind == kExprSar || shift->kind == kExprShl ||
                   shift->kind == kExprShl2) &&
                  ExprNode::IsConstantValue(shift->right) && ExprNode::ConstantValue(shift->right) == 1) ||
                 (shift->kind == kExprAdd && ExprNode::SameTree(shift->left, shift->right)));
            // A product that keeps its low half (x86's imul of two or three
            // operands) carries and overflows when the whole product does not
            // fit: its high half is not the low half's sign. The compare goes
            // before it, on the operands it reads:
            //   d = x * y  =>  flags = 0 compare ((x * y, twice as wide) >> w ^ x * y >> w - 1)
            ExprNode *product = sourceRoot->right;
            const int width = sourceRoot->left->size;
            const bool overflow = cpu->MaskedProductSetsCarry() && !subtraction && !carrySum && !shiftOut &&
                                  (kind == kExprULt || kind == kExprUGe) && product && product != sourceRoot &&
                                  product->kind == kExprMul && product->left && product->right &&
                                  product->left != product && product->right != product &&
                                  (width == 2 || width == 4 || width == 8) && ExprNode::IsRegister(sourceRoot->left);
            if (carrySum && CarryOfCarryingSum(block, i, sourceBlock, source, kind))
                continue;
            if ((carrySum || shiftOut || overflow) && !OnlyCarryReaders(sourceBlock, source, flags))
                continue;
            // An operand that reads memory or the destination is loaded
            // into a temporary before the source, which it then reads, so
            // that the compare (before the source) names a value that stays
            // after it for a reader of the carry:
            //   d = d - [m]  =>  t = [m]; flags = d compare t; d = d - t
            //   d = 0 - d    =>  t = d; flags = 0 compare t; d = 0 - t
            auto loadFirst = [&](ExprNode *&operand) {
                if (!operand || (!ReadsMemory(operand) && !(ExprNode::IsRegister(sourceRoot->left) &&
                                                            ExprNode::References(
                                                                operand, sourceRoot->left->payload.location))))
                    return;
                ExprNode *loaded = nullptr;
                Statement *loading = NewTempAssignment(
                    *this, flagSource, operand, operand->size > 0 ? operand->size : sourceRoot->left->size, loaded);
                sourceBlock->statements.InsertAt(source, loading);
                operand = ExprNode::Clone(loaded);
                NoteLocation(loaded->payload.location);
                NoteLocationNode(loaded);
                NoteLocationNode(operand);
                ++source;
                if (sourceBlock == block)
                    ++i;
            };
            if (subtraction && (kind == kExprULt || kind == kExprUGe) &&
                CarryOfCarryingSum(block, i, sourceBlock, source, kind))
                continue;
            if (subtraction && readsCarry) {
                loadFirst(difference->left);
                loadFirst(difference->right);
            }
            if (shiftOut) {
                loadFirst(sourceRoot->right->left);
                if (sourceRoot->right->kind == kExprAdd)
                    sourceRoot->right->right = ExprNode::Clone(sourceRoot->right->left);
            }
            if (overflow) {
                // An operand that names the destination (or memory) is read
                // once, before the product.
                for (ExprNode **operand : {&product->left, &product->right})
                    loadFirst(*operand);
            }
            if (overflow) {
                SetProductOverflowCompare(*this, product, width, compare);
            } else if (shiftOut) {
                SetShiftOutCompare(*this, shift, sourceRoot->left->size, compare);
            } else if (carrySum) {
                compare->left = ExprNode::Clone(sourceRoot->left);
                compare->left->left = sourceRoot->left->left;
                compare->left->right = sourceRoot->left->right;
                NoteLocationNode(compare->left);
                compare->right = CopyNotedTree(sum->right);
            } else if (subtraction) {
                // A subtraction sets the flags as the compare of its operands
                // does (the carry too): that compare goes before it, and it
                // stops being a flag source of its own.
                compare->left = CopyNotedTree(difference->left);
                compare->right = CopyNotedTree(difference->right);
            } else {
                ExprNode *d = ExprNode::Clone(sourceRoot->left);
                d->left = sourceRoot->left->left;
                d->right = sourceRoot->left->right;
                NoteLocationNode(d);
                ExprNode *zero = NewExprNode(kExprConstant);
                zero->size = d->size;
                compare->left = d;
                compare->right = zero;
            }
            compare->size = sourceRoot->left->size;
            const bool before = subtraction || shiftOut || overflow;
            const int at = before ? source : source + 1;
            insertCompare(target, compare, flagSource, sourceRoot, sourceBlock, at);
            if (before)
                sourceRoot->flags = 0;
            // The reader moved on by one when the compare went before it.
            if (sourceBlock == block && at <= i)
                ++i;
        }
    }
}
