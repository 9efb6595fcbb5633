// FloatResultsToTemps: floating-point call results out of their register.
#include "decompiler/FloatResults.h"

#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/RegisterParameters.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/Statement.h"
#include "ircore/Location.h"
#include "processors/Processor.h"
#include "processors/Register.h"

namespace {

// The tree of a statement, or none when the statement or its tree is missing.
ExprNode *RootOf(Statement *s) { return s && s->expr ? s->expr->root : nullptr; }

// The register node a statement "R = call(...)" assigns, R a
// floating-point register; none for any other statement.
ExprNode *FloatResultTarget(Statement *s, Processor &cpu)
{
    // Only an expression statement whose root is an assignment qualifies. A node linked to itself
    // as an operand is not taken.
    ExprNode *root = s && s->kind == kStmtExpression ? RootOf(s) : nullptr;
    if (!root || root->kind != kExprAssign || root->left == root || root->right == root || !root->right ||
        root->right->kind != kExprCall || !ExprNode::IsRegister(root->left) ||
        ExprNode::IsMemoryReference(root->left))
        return nullptr;
    // The register family is judged by its root register, which must be of kind 3. An unknown
    // register gives none.
    Register *reg = cpu.GetRegister(ExprNode::RegisterNumber(root->left));
    Register *family = reg ? reg->Root() : nullptr;
    return family && family->kind == 3 ? root->left : nullptr;
}

// How a statement refers to the register family of `root`: whether it
// names another register of the family (or a register through memory),
// and whether it reads or writes `reg` itself.
struct Reference {
    // Set for a register of the same family other than `reg`, or for `reg` through memory. Either
    // one makes the caller stop the walk as unsafe.
    bool other = false;
    bool reads = false;
    // Set when the statement is "reg = ...", which ends the value's life.
    bool writesWhole = false;
};

Reference Refers(ExprNode *tree, int reg, Processor &cpu)
{
    Reference ref;
    if (!tree)
        return ref;
    // Registers are matched by their root. A narrower or wider register of the family therefore
    // counts as `other`, not as a read.
    const int root = cpu.GetRootRegister(reg);
    ExprNode *written = nullptr;
    // The destination of "reg = ..." is not a read, but a `reg` on its right side is. In "f1 = f1
    // + 1" the statement both reads and writes whole.
    if (tree->kind == kExprAssign && tree->left != tree && ExprNode::IsRegister(tree->left) &&
        !ExprNode::IsMemoryReference(tree->left) && ExprNode::RegisterNumber(tree->left) == reg)
        written = tree->left;
    ExprNode::VisitPreOrder(tree, [&](ExprNode *n) {
        if (ExprNode::IsRegister(n)) {
            const int number = ExprNode::RegisterNumber(n);
            if (cpu.GetRootRegister(number) == root) {
                if (number != reg || ExprNode::IsMemoryReference(n))
                    ref.other = true;
                else if (n != written)
                    ref.reads = true;
            }
        }
        return ExprNode::Walk::kDescend;
    });
    ref.writesWhole = written != nullptr;
    return ref;
}


} // namespace

// Steps from the statement after `index` through a chain of blocks, each the only successor of the
// last and with one predecessor, over at most 16 blocks. Answers true when `step` says kEnd or a
// block without successors is finished. Answers false on any other statement kind, on kUnsafe, on
// a branch or join, on coming back to the first block, or on running out of blocks. `reached`
// holds every statement stepped.
bool WalkResultLife(const BasicBlock *block, int index, const std::function<ResultStep(Statement *)> &step,
                    std::vector<Statement *> &reached)
{
    const BasicBlock *at = block;
    int from = index + 1;
    for (int blocks = 0; at && blocks < 16; ++blocks) {
        for (int j = from; j < at->statements.Count(); ++j) {
            Statement *next = at->statements.At(j);
            // Loops, switches and other nested statements stop the walk, since their trees are not
            // stepped.
            if (!next || (next->kind != kStmtExpression && next->kind != kStmtIf && next->kind != kStmtReturn &&
                          next->kind != kStmtLabel && next->kind != kStmtNone && next->kind != kStmtComment))
                return false;
            const ResultStep answer = step(next);
            if (answer == ResultStep::kUnsafe)
                return false;
            // Stored before the kEnd check. The ending write's own reads are replaced too: in "f1
            // = f1 * 2" the right-hand f1 becomes the temporary.
            reached.push_back(next);
            if (answer == ResultStep::kEnd)
                return true;
        }
        // A block that leaves the procedure ends the value's life.
        if (at->successors.IsEmpty())
            return true;
        const BasicBlock *successor = at->successors.Count() == 1 ? at->successors.At(0) : nullptr;
        // A second predecessor would bring another value of the register into the chain.
        if (!successor || successor == block || successor->predecessors.Count() != 1)
            return false;
        at = successor;
        from = 0;
    }
    return false;
}

// Each "R = call(...)" whose value's life can be bounded and that is read at least once gets a
// fresh temporary. The assignment's destination and every read in the stepped statements are moved
// to that temporary. Answers the number of calls rewritten.
int FloatResultsToTemps(Proc &proc)
{
    Processor *cpu = proc.file ? proc.file->processor : nullptr;
    if (!cpu)
        return 0;
    int rewritten = 0;
    for (BasicBlock *block : proc.Analysis().blocks) {
        if (!block)
            continue;
        const int count = block->statements.Count();
        for (int i = 0; i < count; ++i) {
            Statement *s = block->statements.At(i);
            ExprNode *target = FloatResultTarget(s, *cpu);
            if (!target)
                continue;
            const int reg = ExprNode::RegisterNumber(target);
            // The statements up to where the value's life ends: a whole
            // write of the register, or the end of a block that leaves the
            // procedure.
            std::vector<Statement *> reached;
            bool read = false;
            const bool ended = WalkResultLife(block, i, [&](Statement *next) {
                const Reference ref = Refers(RootOf(next), reg, *cpu);
                if (ref.other)
                    return ResultStep::kUnsafe;
                read = read || ref.reads;
                return ref.writesWhole ? ResultStep::kEnd : ResultStep::kGoOn;
            }, reached);
            // A result never read, or whose life cannot be bounded, stays in its register, and no
            // temporary is made.
            if (!ended || !read)
                continue;
            Location *location = proc.NewTempLocation();
            // The value's bytes: the callee's declared result, else the
            // register's (f1 of PowerPC holds a double), else the call's
            // (xmm0 is wider than any).
            const ExprNode *call = RootOf(s)->right;
            const Function *declared = DeclaredCallee(call);
            const Type *returned = declared ? Type::ResolveAlias(declared->returnType) : nullptr;
            Register *held = cpu->GetRegister(reg);
            // The register's width is in bits: 64 gives 8, while a 128-bit register gives 16 and
            // falls through to the call's size.
            const int width = held ? static_cast<int>(held->width / 8) : 0;
            // 8 when neither the declaration, the register nor the call gives 4 or 8. A callee
            // declared to return a float gives 4 even in an 8-byte register.
            int size = 8;
            if (returned && returned->kind == kTypeFloat && (returned->size == 4 || returned->size == 8))
                size = returned->size;
            else if (width == 4 || width == 8)
                size = width;
            else if (call->size == 4 || call->size == 8)
                size = call->size;
            location->size = static_cast<uint8_t>(size);
            location->flags |= kLocFloat;
            RootOf(s)->left = ResultTempNode(proc, location);
            for (Statement *next : reached)
                if (ExprNode *tree = RootOf(next))
                    ReplaceResultReads(proc, tree, reg, location);
            ++rewritten;
        }
    }
    return rewritten;
}

// A new node on every call, so no node is shared between trees.
ExprNode *ResultTempNode(Proc &proc, Location *location)
{
    ExprNode *temp = proc.NewExprNode(kExprLocation);
    temp->payload.location = location;
    temp->size = static_cast<int16_t>(location->size);
    return temp;
}

// Replaces each operand that is `reg` itself and not a memory reference, but never the destination
// of "reg = ...". Other registers of the family are left alone; the walk already refused
// statements holding them.
void ReplaceResultReads(Proc &proc, ExprNode *tree, int reg, Location *location)
{
    ExprNode *written = nullptr;
    if (tree->kind == kExprAssign && tree->left != tree && ExprNode::IsRegister(tree->left) &&
        ExprNode::RegisterNumber(tree->left) == reg)
        written = tree->left;
    ExprNode::VisitPreOrder(tree, [&](ExprNode *n) {
        // Replacement goes through the parent's link, so the tree's root node itself is never
        // replaced.
        for (ExprNode **slot : {&n->left, &n->right}) {
            ExprNode *child = *slot;
            if (child && child != n && child != written && ExprNode::IsRegister(child) &&
                !ExprNode::IsMemoryReference(child) && ExprNode::RegisterNumber(child) == reg)
                *slot = ResultTempNode(proc, location);
        }
        return ExprNode::Walk::kDescend;
    });
}
