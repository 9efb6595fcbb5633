// BasicBlock: construction, release of sets and lists, statement and graph
// edits, loops of a block, and the block dumps.
#include "decompiler/BasicBlock.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "decompiler/Loop.h"
#include "decompiler/Proc.h"
#include "decompiler/discovery/WalkRecords.h"
#include "foundation/SmallStack.h"
#include "foundation/String.h"
#include "foundation/TStream.h"
#include "ircore/BitSet.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/NodeSet.h"
#include "ircore/InsnCode.h"
#include "ir/PrintSwitches.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "ir/StatementList.h"
#include "ir/Statistics.h"

// Keeps the walker block, which may be null; Dump prints its start address only when it is set.
BasicBlock::BasicBlock(WalkBlock *walkerBlock) : walkerBlock(walkerBlock) {}

BasicBlock::~BasicBlock()
{
    // The sets and dominance lists go first, then the loop, edge, statement and instruction lists
    // are cleared.
    FreeSets();
    loops.Clear();
    predecessors.Clear();
    successors.Clear();
    statements.Clear();
    code.Clear();
}

// The block deletes only the dominator, post-dominator and frontier sets. The four register sets
// are only set to null here. The visited mark goes back to 0 along with the dominance lists, so
// later dominance and liveness passes start from nothing.
void BasicBlock::FreeSets()
{
    useRegs = nullptr;
    defRegs = nullptr;
    liveIn = nullptr;
    liveOut = nullptr;
    delete dominatorSet;
    dominatorSet = nullptr;
    delete postDominatorSet;
    postDominatorSet = nullptr;
    delete frontierSet;
    frontierSet = nullptr;
    visited = 0;
    dominatorList.Clear();
    postDominatorList.Clear();
    domChildren.Clear();
    postDomChildren.Clear();
    frontier.Clear();
}

bool BasicBlock::AppendOnce(GrowableArray<BasicBlock *> &list, BasicBlock *block)
{
    // Searches from the end and returns false, appending nothing, when the block is already
    // listed. Otherwise it returns Append's result. The cost is linear in the list length.
    for (int i = list.Count() - 1; i >= 0; --i)
        if (list.Items()[i] == block)
            return false;
    return list.Append(block);
}

void BasicBlock::Dump(TStream &out) const
{
    out.Printf("///////// Block %d ///////////  DFO: %3d", number, dfoNumber);
    if (walkerBlock) {
        String address;
        walkerBlock->start.ToString(address);
        out << " Addr: " << address.Text();
    }
    out << "\n";
    // A block with no edges and no statements prints only this line, with no lists or register
    // sets.
    if (predecessors.IsEmpty() && successors.IsEmpty() && statements.IsEmpty()) {
        out << "// Dead block (no preds, no succs, no stmts)\n";
        return;
    }
    PrintList(out, "// Preds: ", predecessors);
    PrintList(out, "// Succs: ", successors);
    out.Printf("// Input Stack Offset:%-5d     Output Stack Offset: %-5d\n", stackIn, stackOut);
    const struct {
        const BitSet *set;
        const char *title;
    } sets[] = {
        {useRegs, "// Register used: "},
        {defRegs, "// Register defined: "},
        {liveIn, "// Input registers: "},
        {liveOut, "// Output registers: "},
    };
    // A register set that has not been computed (null) is skipped, so a dump made before liveness
    // shows fewer lines.
    for (const auto &entry : sets) {
        if (!entry.set)
            continue;
        BitSet::Print(entry.set, entry.title, out);
        out << "\n";
    }
}

void BasicBlock::PrintList(TStream &out, const char *title, const GrowableArray<BasicBlock *> &blocks)
{
    // A null title prints as an empty heading. A null block prints as L0.
    const std::string heading = title ? title : "";
    // The line so far; on continuation lines the title's width counts too.
    std::string line = heading;
    size_t counted = 0; // characters of the line that count towards the limit
    for (int i = 0; i < blocks.Count(); ++i) {
        char item[16];
        const BasicBlock *block = blocks.Items()[i];
        std::snprintf(item, sizeof item, "L%-3d ", block ? block->number : 0);
        line += item;
        counted += std::strlen(item);
        // Each item is "L%-3d " (5 characters up to 999). On the first line only the items count,
        // so a break comes after 48 items (240 characters) when more follow. Continuation lines
        // start with "//" padded to the title's width, and that width counts: with "// Preds: "
        // (10 characters) the next break comes after 46 items.
        if (counted >= 240 && i + 1 < blocks.Count()) {
            line += "\n";
            out << line.c_str();
            line = "//";
            line.append(heading.size() > 2 ? heading.size() - 2 : 0, ' ');
            counted = line.size();
        }
    }
    line += "\n";
    out << line.c_str();
}

// --- Statements ---

void BasicBlock::AppendStatements(StatementList &list)
{
    // The list's statements are moved rather than shared. The list is emptied so the same
    // statements are not held in two places.
    statements.ReserveMore(list.Count());
    for (Statement *statement : list.items)
        statements.Append(statement);
    list.items.RemoveAll();
}

void BasicBlock::MoveStatementsTo(StatementList &list)
{
    list.items.ReserveMore(statements.Count());
    for (Statement *statement : statements)
        list.items.Append(statement);
    statements.RemoveAll();
}

void BasicBlock::ClearStatements()
{
    // The instructions go too, so Print has neither statements nor instructions to print
    // afterwards.
    statements.RemoveAll();
    code.Clear();
}

void BasicBlock::RemoveStatement(Statement *statement)
{
    // Searches from the end and removes only the last occurrence of the statement. An absent
    // statement leaves the list unchanged.
    for (int i = statements.Count() - 1; i >= 0; --i)
        if (statements.Items()[i] == statement) {
            statements.RemoveAt(i);
            return;
        }
}

void BasicBlock::DropLastStatementIf(const BasicBlock *block)
{
    // Removes the final statement only when it is a goto to the given block's number. A null block
    // or an empty list leaves everything unchanged.
    if (block && !statements.IsEmpty() && Statement::IsGotoTo(statements.Items()[statements.Count() - 1], block->number))
        statements.RemoveAt(statements.Count() - 1);
}

Statement *BasicBlock::FindFirstStatement(int &index) const
{
    // Skips null entries, labels and expression statements that have no tree or root. When none is
    // found, index ends equal to the statement count and the result is null.
    for (index = 0; index < statements.Count(); ++index) {
        Statement *s = statements.Items()[index];
        if (!s || s->kind == kStmtLabel || (s->kind == kStmtExpression && (!s->expr || !s->expr->root)))
            continue;
        return s;
    }
    return nullptr;
}

Statement *BasicBlock::FirstStatement() const
{
    int index = 0;
    return FindFirstStatement(index);
}

void BasicBlock::SplitSequences()
{
    // A first scan returns early, before any allocation, when no expression statement has a
    // sequence root.
    bool any = false;
    for (const Statement *s : statements)
        if (s && s->kind == kStmtExpression && s->expr && s->expr->root && s->expr->root->kind == kExprSequence) {
            any = true;
            break;
        }
    if (!any)
        return;
    ProcContext &context = CurrentProcContext();
    GrowableArray<Statement *> split;
    split.Reserve(statements.Count());
    // Parts still to become statements, the next one on top. A part that
    // is itself a sequence is split in its turn (the chains the tree
    // builder makes lean right), each sequence node once per statement.
    // Both on the stack: a block splits a few chains of a few parts.
    SmallStack<ExprNode *> pending;
    for (Statement *s : statements) {
        split.Append(s);
        if (!s || s->kind != kStmtExpression || !s->expr)
            continue;
        // A root that is no sequence stays (only an assembly placeholder
        // makes the statement an assembly one, as below).
        if (!s->expr->root || s->expr->root->kind != kExprSequence) {
            if (s->expr->root && s->expr->root->kind == kExprAssembly)
                s->kind = kStmtAssembly;
            continue;
        }
        pending.clear();
        // Each statement gets its own set. A sequence node already peeled within this statement is
        // not walked again; it becomes a part as it stands, so a shared or cyclic node cannot loop
        // forever.
        NodeSet seen;
        // Peels the left-nested sequences off `root`: their right operands
        // go on the stack (the outermost first, so the innermost comes out
        // first), the innermost left operand is answered.
        auto peel = [&pending, &seen](ExprNode *root) {
            while (root && root->kind == kExprSequence && seen.Insert(root)) {
                pending.push_back(root->right);
                root = root->left;
            }
            return root;
        };
        // Example: with root seq(a, seq(b, c)), peel pushes seq(b, c) and keeps a in the original
        // statement. Popping seq(b, c) pushes c and makes a statement of b, and then c gets its
        // own statement. The order stays a, b, c. A left-nested root seq(seq(a, b), c) pushes c
        // and then b, which also yields a, b, c.
        s->expr->root = peel(s->expr->root);
        // An assembly placeholder among the parts (an instruction a
        // transfer carries but cannot translate) is an assembly statement:
        // it may read and write any register, as an untranslated one does.
        if (s->expr->root && s->expr->root->kind == kExprAssembly)
            s->kind = kStmtAssembly;
        while (!pending.empty()) {
            ExprNode *part = pending.back();
            pending.pop_back();
            ExprNode *root = peel(part);
            const int32_t kind = root && root->kind == kExprAssembly ? kStmtAssembly : kStmtExpression;
            // New statements come from the owning procedure when there is one, else from the
            // current procedure context. They take the address and stack offset of the statement
            // they were split from.
            Statement *next = owner ? owner->NewStatement(kind) : context.NewStatement(kind);
            next->address = s->address;
            next->stackOffset = s->stackOffset;
            next->expr = owner ? owner->NewExprTree(root) : context.NewExprTree(root);
            split.Append(next);
        }
    }
    // The original statement stays in place as the first part, and its parts follow it directly.
    statements = std::move(split);
}

void BasicBlock::SimplifyStatements()
{
    // Walks backwards so that RemoveAt does not skip the entry after a removed one. Null entries
    // are left where they are.
    for (int i = statements.Count() - 1; i >= 0; --i) {
        Statement *s = statements.Items()[i];
        if (!s)
            continue;
        if (s->kind == kStmtExpression && (!s->expr || !s->expr->root))
            statements.RemoveAt(i);
        else if (s->expr && s->expr->root)
            ExprNode::FoldDerefOfAddressIn(s->expr->root);
    }
}

// --- Graph edits and loops ---

namespace {

// Removes every occurrence of the block from the list.
template <typename T>
void RemoveEvery(GrowableArray<T *> &list, const T *item)
{
    // Compacts in place and keeps order, then trims the tail. Example: removing A from [A, B, A,
    // C] leaves [B, C].
    int kept = 0;
    for (int i = 0; i < list.Count(); ++i)
        if (list.Items()[i] != item)
            list.Items()[kept++] = list.Items()[i];
    while (list.Count() > kept)
        list.RemoveAt(list.Count() - 1);
}

} // namespace

void BasicBlock::ClearVisited(const GrowableArray<BasicBlock *> &blocks)
{
    for (BasicBlock *block : blocks)
        if (block)
            block->visited = 0;
}

void BasicBlock::Detach()
{
    // Each neighbour drops every edge to this block. Self-edges are skipped because both of this
    // block's own lists are emptied at the end anyway.
    for (BasicBlock *next : successors)
        if (next && next != this)
            RemoveEvery(next->predecessors, this);
    for (BasicBlock *previous : predecessors)
        if (previous && previous != this)
            RemoveEvery(previous->successors, this);
    successors.RemoveAll();
    predecessors.RemoveAll();
}

void BasicBlock::ForgetBlock(const BasicBlock *block)
{
    // Clears the given block from this block's dominance data. Any loop of this block headed by it
    // is left with a null header.
    RemoveEvery(dominatorList, block);
    RemoveEvery(postDominatorList, block);
    RemoveEvery(domChildren, block);
    RemoveEvery(postDomChildren, block);
    RemoveEvery(frontier, block);
    if (idom == block)
        idom = nullptr;
    if (ipdom == block)
        ipdom = nullptr;
    for (Loop *loop : loops) {
        if (!loop)
            continue;
        RemoveEvery(loop->members, block);
        if (loop->header == block)
            loop->header = nullptr;
    }
}

namespace {

// With one loop, that loop; else among the loops the block heads the one
// whose member count `better` prefers, the first on a tie.
template <typename Better>
Loop *PickLoop(const BasicBlock *block, Better better)
{
    // A single loop is answered even when this block is not its header. With none or several, only
    // loops this block heads are compared, and the result is null if it heads none. A tie keeps
    // the first, since the comparison is strict.
    if (block->loops.Count() == 1)
        return block->loops.Items()[0];
    Loop *best = nullptr;
    for (Loop *loop : block->loops)
        if (loop && loop->header == block && (!best || better(loop->members.Count(), best->members.Count())))
            best = loop;
    return best;
}

} // namespace

Loop *BasicBlock::OutermostLoop() const
{
    // The outermost loop is the one with the most members.
    return PickLoop(this, [](int a, int b) { return a > b; });
}

Loop *BasicBlock::InnermostLoop() const
{
    // The innermost loop is the one with the fewest members.
    return PickLoop(this, [](int a, int b) { return a < b; });
}

void BasicBlock::RemoveLoopFromOthers(Loop *loop)
{
    // Does nothing unless the loop is among this block's loops. The loop's members are removed
    // from every other loop of this block, and then the loop itself is removed from the block's
    // list.
    const int at = loops.IndexOf(loop);
    if (!loop || at < 0)
        return;
    for (Loop *other : loops) {
        if (!other || other == loop)
            continue;
        for (BasicBlock *member : loop->members)
            RemoveEvery(other->members, member);
    }
    loops.RemoveAt(loops.IndexOf(loop));
}

// --- Dumps ---

void BasicBlock::DumpDominators(TStream &out) const
{
    if (predecessors.IsEmpty() && successors.IsEmpty() && statements.IsEmpty())
        return;
    PrintList(out, "// Dominators: ", dominatorList);
    PrintList(out, "// Post Dominators: ", postDominatorList);
    out << "// Imm.Dominator: ";
    if (idom)
        out.Printf("L%-3d ", idom->number);
    out << "  ---  Imm.PostDominator: ";
    if (ipdom)
        out.Printf("L%-3d ", ipdom->number);
    out << "\n";
    PrintList(out, "// Dominator Tree: ", domChildren);
    PrintList(out, "// PostDominator Tree: ", postDomChildren);
    PrintList(out, "// Dominance Frontier: ", frontier);
    for (int i = 0; i < loops.Count(); ++i) {
        const Loop *loop = loops.Items()[i];
        out << (i == 0 ? "// Loops: " : "//        ");
        out.Printf("L%d=", i);
        if (!loop) {
            out << "\n";
            continue;
        }
        for (int m = 0; m < loop->members.Count(); ++m) {
            const BasicBlock *member = loop->members.Items()[m];
            // A line break comes before every 16th member, so the first line holds 15 members. The
            // header is marked H and other members B.
            if ((m + 1) % 16 == 0)
                out << "\n//        ";
            out.Printf("%s%d  ", member == loop->header ? "H" : "B", member ? member->number : 0);
        }
        out << "\n";
    }
}

void BasicBlock::Print(TStream &out, int indent) const
{
    if (gShowBlocks) {
        Dump(out);
        DumpDominators(out);
    }
    ProcContext &context = CurrentProcContext();
    if (!statements.IsEmpty()) {
        std::string text;
        for (const Statement *statement : statements) {
            // Printing stops at the first null statement. Statistics, when kept, count only the
            // statements printed.
            if (!statement)
                break;
            text.clear();
            statement->Print(text, indent);
            out << text.c_str();
            if (context.stats)
                CountOne(context.stats->statements);
        }
        return;
    }
    // Without statements, the block's instructions are printed, each turned into an expression
    // tree by the owner. Without an owner only the ";" lines appear. A blank line follows only on
    // this path.
    for (InsnCode *insn : code) {
        if (!insn)
            continue;
        ExprTree *tree = owner ? owner->NewExprTreeFrom(*insn) : nullptr;
        if (tree)
            tree->Print(out);
        out << ";\n";
    }
    out << "\n";
}

void BasicBlock::PrintAll(const GrowableArray<BasicBlock *> &blocks, TStream &out, int indent)
{
    // Null entries in the list are skipped.
    for (const BasicBlock *block : blocks)
        if (block)
            block->Print(out, indent);
}
