// The statements before a return that leave one 64-bit value in the two
// result registers of a 32-bit procedure.
#include "decompiler/ResultWordPairs.h"

#include <algorithm>
#include <vector>

#include "decompiler/BasicBlock.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/Statement.h"
#include "ircore/Intrinsic.h"
#include "ircore/Location.h"

namespace {

// The tree of statement j of the block when it is an assignment to a
// register (not memory); none otherwise.
ExprNode *RegisterWrite(const BasicBlock *block, int j)
{
    const Statement *s = block->statements.At(j);
    ExprNode *root = s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
    if (!root || root->kind != kExprAssign || !root->left || root->left == root || !root->right ||
        root->right == root || !ExprNode::IsRegister(root->left) || ExprNode::IsMemoryReference(root->left))
        return nullptr;
    return root;
}

// The index of the last statement before `end` (and from `from` on) that
// assigns the register; -1 when none does; -2 when a statement that is no
// assignment (a call, assembly) may change it on the way.
int LastRegisterWrite(const BasicBlock *block, int from, int end, int reg)
{
    for (int j = end - 1; j >= from && j >= 0; --j) {
        const Statement *s = block->statements.At(j);
        const ExprNode *root = s && s->expr ? s->expr->root : nullptr;
        if ((s && s->kind == kStmtAssembly) || (root && (root->kind == kExprCall || root->kind == kExprAssembly ||
                                                        ExprNode::FirstCall(const_cast<ExprNode *>(root)))))
            return -2;
        const ExprNode *write = RegisterWrite(block, j);
        if (write && ExprNode::RegisterNumber(write->left) == reg)
            return j;
    }
    return -1;
}

// The register a value copies: a register, or a temporary assigned from a
// register (or its conversion) earlier in the block; -1 for anything else.
int CopiedRegister(const BasicBlock *block, int at, const ExprNode *value)
{
    for (int depth = 0; value && depth < 4; ++depth) {
        while (value && value->kind == kExprCast && value->left && value->left != value)
            value = value->left;
        if (ExprNode::IsRegister(value) && !ExprNode::IsMemoryReference(value))
            return ExprNode::RegisterNumber(value);
        if (!value || value->kind != kExprLocation || !value->payload.location ||
            value->payload.location->kind != kLocTemp)
            return -1;
        // The temporary's assignment, the nearest before `at`.
        const ExprNode *def = nullptr;
        for (int j = at - 1; j >= 0 && !def; --j) {
            const Statement *s = block->statements.At(j);
            const ExprNode *root = s && s->expr ? s->expr->root : nullptr;
            if (root && root->kind == kExprAssign && root->left && root->left->kind == kExprLocation &&
                root->left->payload.location && root->left->payload.location->kind == kLocTemp &&
                root->left->payload.location->value == value->payload.location->value) {
                def = root;
                at = j;
            }
        }
        value = def ? def->right : nullptr;
    }
    return -1;
}

} // namespace

int WideResultSource(const BasicBlock *block, int end, int high)
{
    const int low = high + 1;
    constexpr int kLookBack = 24;
    const int from = end > kLookBack ? end - kLookBack : 0;
    int h = LastRegisterWrite(block, from, end, high);
    const ExprNode *write = h >= 0 ? RegisterWrite(block, h) : nullptr;
    // The high word may come through a copy ("srlx %g3, 32, %g2; mov %g2, %i0").
    for (int copies = 0; write && copies < 2 && ExprNode::IsRegister(write->right); ++copies) {
        const int through = ExprNode::RegisterNumber(write->right);
        if (LastRegisterWrite(block, h + 1, end, through) != -1)
            return -1;
        h = LastRegisterWrite(block, from, h, through);
        write = h >= 0 ? RegisterWrite(block, h) : nullptr;
    }
    const ExprNode *shift = write ? write->right : nullptr;
    if (!shift || shift->kind != kExprShr || !shift->right || shift->right == shift ||
        !ExprNode::IsConstantValue(shift->right) || ExprNode::ConstantValue(shift->right) != 32)
        return -1;
    const int source = CopiedRegister(block, h, shift->left);
    if (source < 0 || source == high || LastRegisterWrite(block, h + 1, end, source) != -1)
        return -1;
    // The low word: V itself, or a copy of V made after V's last change.
    if (source == low)
        return source;
    // (through one more copy: "mov %g1, %o3; ...; mov %o3, %o1").
    int l = LastRegisterWrite(block, from, end, low);
    const ExprNode *lowWrite = l >= 0 ? RegisterWrite(block, l) : nullptr;
    if (lowWrite && ExprNode::IsRegister(lowWrite->right) && !ExprNode::IsMemoryReference(lowWrite->right) &&
        ExprNode::RegisterNumber(lowWrite->right) != source) {
        const int through = ExprNode::RegisterNumber(lowWrite->right);
        const int c = LastRegisterWrite(block, from, l, through);
        const ExprNode *copy = c >= 0 ? RegisterWrite(block, c) : nullptr;
        if (!copy || through == high || LastRegisterWrite(block, l + 1, end, through) != -1)
            return -1;
        lowWrite = copy;
        l = c;
    }
    if (!lowWrite || !ExprNode::IsRegister(lowWrite->right) ||
        ExprNode::RegisterNumber(lowWrite->right) != source || LastRegisterWrite(block, l + 1, end, source) != -1)
        return -1;
    // V as it was when the high word was taken.
    const int changed = LastRegisterWrite(block, from, end, source);
    return changed != -2 && changed < h ? source : -1;
}

bool ProductResultPair(const BasicBlock *block, int end, int high)
{
    const int low = high + 1;
    constexpr int kLookBack = 24;
    const int from = end > kLookBack ? end - kLookBack : 0;
    const int l = LastRegisterWrite(block, from, end, low);
    const ExprNode *lowWrite = l >= 0 ? RegisterWrite(block, l) : nullptr;
    const ExprNode *product = lowWrite ? lowWrite->right : nullptr;
    if (!product || product->kind != kExprMul || !product->left || !product->right || product->left == product ||
        product->right == product)
        return false;
    // The high word: the register the intrinsic wrote, through copies.
    int h = LastRegisterWrite(block, from, end, high);
    const ExprNode *write = h >= 0 ? RegisterWrite(block, h) : nullptr;
    for (int copies = 0; write && copies < 2 && ExprNode::IsRegister(write->right) &&
                         !ExprNode::IsMemoryReference(write->right);
         ++copies) {
        const int through = ExprNode::RegisterNumber(write->right);
        if (LastRegisterWrite(block, h + 1, end, through) != -1)
            return false;
        h = LastRegisterWrite(block, from, h, through);
        write = h >= 0 ? RegisterWrite(block, h) : nullptr;
    }
    const ExprNode *mulh = write ? write->right : nullptr;
    if (!mulh || mulh->kind != kExprIntrinsic ||
        (mulh->payload.value != kIntrinsicMulHighSigned && mulh->payload.value != kIntrinsicMulHighUnsigned) ||
        !mulh->left || !mulh->right || mulh->left == mulh || mulh->right == mulh || h >= l)
        return false;
    const bool same = (ExprNode::SameTree(mulh->left, product->left) && ExprNode::SameTree(mulh->right, product->right)) ||
                      (ExprNode::SameTree(mulh->left, product->right) && ExprNode::SameTree(mulh->right, product->left));
    if (!same)
        return false;
    // Both read the same operands: no register of theirs changes between
    // the two, and the low word stays after its write.
    for (const ExprNode *operand : {product->left, product->right}) {
        if (ExprNode::IsConstant(operand))
            continue;
        if (!ExprNode::IsRegister(operand) || ExprNode::IsMemoryReference(operand) ||
            LastRegisterWrite(block, h + 1, l, ExprNode::RegisterNumber(operand)) != -1)
            return false;
    }
    return LastRegisterWrite(block, l + 1, end, low) == -1;
}

bool ReturnsWordPair(const BasicBlock *block, int end, int high)
{
    constexpr int kMaxBlocks = 16;
    std::vector<const BasicBlock *> seen{block};
    std::vector<const BasicBlock *> writers;
    for (size_t next = 0; next < seen.size(); ++next) {
        const BasicBlock *at = seen[next];
        const int stop = next == 0 ? end : at->statements.Count();
        const int h = LastRegisterWrite(at, 0, stop, high);
        const int l = LastRegisterWrite(at, 0, stop, high + 1);
        if (h == -2 || l == -2)
            return false;
        if (h >= 0 || l >= 0) {
            // The block that sets the pair: the pattern whole in it.
            if (WideResultSource(at, stop, high) < 0 && !ProductResultPair(at, stop, high))
                return false;
            writers.push_back(at);
            continue;
        }
        // Neither word set here: where each predecessor leaves them (an
        // entry reached with neither set returns what came in).
        if (at->predecessors.IsEmpty())
            return false;
        for (const BasicBlock *from : at->predecessors) {
            if (!from || std::find(seen.begin(), seen.end(), from) != seen.end())
                continue;
            if (static_cast<int>(seen.size()) >= kMaxBlocks)
                return false;
            seen.push_back(from);
        }
    }
    return !writers.empty();
}
