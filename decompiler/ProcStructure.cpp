// The if-statement step of structuring: every block starts with its label
// and ends with an explicit transfer.
//
//   (one successor S)        ...; goto(T)       => ...; goto L(S)
//                            ...; x             => ...; x; goto L(S)
//                            ...; goto(*M)      => unchanged (through memory)
//   (jump table)             goto(T)[A, B, C]   => switch(I) { case 0: goto L(A); ... }
//                            (I the index scaled or doubled in T, or in the temporary T
//                            reads; T itself when it shows none)
//   (two successors)         if (c) goto T      => if(c) { goto L(first) } else { goto L(second) }
// with the condition rewrites
//   compare(a, b) OP 0   => a OP b          (OP unsigned for an unsigned compare)
//   (a - b) == 0         => a == b          (a - b) != 0  => a != b
//   (a < b) != 0         => a < b           (a < b) == 0  => !(a < b), negated in place
#include <algorithm>
#include <vector>

#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/discovery/WalkRecords.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/NodeSet.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "ir/StatementList.h"
#include "processors/Processor.h"

namespace {

Statement *NewGotoStatement(Proc &proc, const BasicBlock *target, Address address)
{
    return proc.NewLabelStatement(kStmtGoto, target ? target->number : -1, address);
}

bool IsComparison(uint32_t kind) { return IsRelationKind(kind); }
bool IsRelational(uint32_t kind) { return IsRelationKind(kind) && kind != kExprEq && kind != kExprNe; }

bool IsZero(const ExprNode *node)
{
    return ExprNode::IsConstant(node) && ExprNode::ConstantValue(node) == 0;
}

// The condition of a branch, in the forms the printer reads best.
ExprNode *SimplifyCondition(ExprNode *condition)
{
    if (!condition)
        return condition;
    // compare(a, b) OP 0 => a OP b
    if (IsComparison(condition->kind) && condition->left && condition->left->kind == kExprCompare &&
        IsZero(condition->right)) {
        ExprNode *compare = condition->left;
        condition->left = compare->left;
        condition->right = compare->right;
        if (compare->flags & ExprNode::kUnsignedCompare)
            condition->kind = UnsignedRelationKind(condition->kind);
        if (compare->flags & ExprNode::kFloatCompare) {
            condition->kind = SignedRelationKind(condition->kind);
            condition->flags |= ExprNode::kFloatCompare;
        }
    }
    if ((condition->kind == kExprEq || condition->kind == kExprNe) && IsZero(condition->right) &&
        condition->left) {
        // The operand may be shared with the statement that computed it
        // (propagation substitutes the node itself): the condition gets a
        // node of its own.
        ExprNode *left = condition->left;
        if (left->kind == kExprSub || IsRelational(left->kind)) {
            ExprNode *own = CurrentProcContext().NewNode(left->kind);
            *own = *left;
            if (left->kind == kExprSub)
                own->kind = condition->kind;
            else if (condition->kind == kExprEq)
                ExprNode::NegateCondition(own);
            return own;
        }
    }
    return condition;
}

// The block's statements end with an expression statement whose root is
// of that kind.
bool EndsWithNode(const Statement *s, uint32_t kind)
{
    return s && s->kind == kStmtExpression && s->expr && s->expr->root && s->expr->root->kind == kind;
}

// A goto for one jump-table entry: to the label of a block of this
// procedure, or, for a target outside it, a goto naming the target.
Statement *NewCaseGoto(Proc &proc, const ExprNode *entry, Address address)
{
    ProcContext &context = CurrentProcContext();
    if (entry->kind == kExprLabel)
        return proc.NewLabelStatement(kStmtGoto, entry->payload.label, address);
    ExprNode *target = ExprNode::CopyTree(entry, false);
    ExprNode *go = context.NewNode(kExprGoto);
    go->left = target;
    Statement *statement = context.NewStatement(kStmtExpression);
    statement->expr = context.NewExprTree(go);
    statement->address = address;
    return statement;
}

// The index of a table entry in the jump's destination: X of the first
// X * 2, 4 or 8 (or X << 1, 2 or 3, or X + X) it holds; none when it holds
// no scaled index.
ExprNode *TableIndex(ExprNode *target)
{
    ExprNode *index = nullptr;
    ExprNode::VisitPreOrder(target, [&index](ExprNode *node) {
        if (index)
            return ExprNode::Walk::kSkip;
        // m68k doubles the index of a table of halfwords by adding it to
        // itself.
        if (node->kind == kExprAdd && node->left && node->right && !ExprNode::IsConstant(node->left) &&
            ExprNode::SameTree(node->left, node->right)) {
            index = node->left;
            return ExprNode::Walk::kSkip;
        }
        if (node->left && ExprNode::IsConstant(node->right)) {
            const int64_t k = ExprNode::ConstantValue(node->right);
            if ((node->kind == kExprMul && (k == 2 || k == 4 || k == 8)) ||
                ((node->kind == kExprShl || node->kind == kExprShl2) && k >= 1 && k <= 3))
                index = node->left;
        }
        return ExprNode::Walk::kDescend;
    });
    return index;
}

bool IsTemporaryNode(const ExprNode *node)
{
    return node && node->kind == kExprLocation && node->payload.location &&
           node->payload.location->kind == kLocTemp;
}

// The value the procedure assigns to temporary `temp` when it assigns it
// exactly once; none otherwise.
ExprNode *SingleValue(const Proc &proc, const ExprNode *temp)
{
    ExprNode *value = nullptr;
    int count = 0;
    for (const BasicBlock *block : proc.Analysis().blocks) {
        if (!block)
            continue;
        for (const Statement *s : block->statements) {
            const ExprNode *root = s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
            if (root && root->kind == kExprAssign && ExprNode::SameTree(root->left, temp)) {
                value = root->right;
                if (++count > 1)
                    return nullptr;
            }
        }
    }
    return value;
}

// The table index when the destination reads it through a temporary that
// holds the scaled index (t = X << 2; goto *(table + t)): X, when X is a
// temporary assigned once as well, so that it holds the index wherever the
// switch stands.
ExprNode *ScaledTemporaryIndex(const Proc &proc, ExprNode *target)
{
    ExprNode *index = nullptr;
    ExprNode::VisitPreOrder(target, [&](ExprNode *node) {
        if (index)
            return ExprNode::Walk::kSkip;
        if (IsTemporaryNode(node)) {
            ExprNode *value = SingleValue(proc, node);
            ExprNode *scaled = value ? TableIndex(value) : nullptr;
            if (scaled && scaled == value->left && IsTemporaryNode(scaled) && SingleValue(proc, scaled))
                index = scaled;
            return ExprNode::Walk::kSkip;
        }
        return ExprNode::Walk::kDescend;
    });
    return index;
}

// Whether the nodes name one place: the same tree, or two registers of
// one root (eax and rax).
bool SamePlace(const ExprNode *a, const ExprNode *b)
{
    if (ExprNode::SameTree(a, b))
        return true;
    if (!ExprNode::IsRegister(a) || !ExprNode::IsRegister(b))
        return false;
    Processor *cpu = CurrentProcContext().GetProcessor();
    if (!cpu)
        return false;
    const int root = cpu->GetRootRegister(ExprNode::RegisterNumber(a));
    return root >= 0 && root == cpu->GetRootRegister(ExprNode::RegisterNumber(b));
}

bool HasCall(ExprNode *tree) { return ExprNode::FirstCall(tree) != nullptr; }

// The place a statement assigns (an expression statement "place = value").
const ExprNode *AssignedPlace(const Statement *s)
{
    const ExprNode *root = s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
    return root && root->kind == kExprAssign && ExprNode::IsPlaceNode(root->left) ? root->left : nullptr;
}

using Statements = std::vector<Statement *>;

// The last statement of list[0, end) that assigns `place`; -1 when none.
int LastAssignment(const Statements &list, int end, const ExprNode *place)
{
    for (int i = end - 1; i >= 0; --i) {
        const ExprNode *assigned = AssignedPlace(list[static_cast<size_t>(i)]);
        if (assigned && SamePlace(assigned, place))
            return i;
    }
    return -1;
}

// Whether a statement of list[from, end) assigns a place that `tree` reads.
bool Reassigned(const Statements &list, int from, int end, ExprNode *tree)
{
    for (int i = from; i < end; ++i) {
        const ExprNode *assigned = AssignedPlace(list[static_cast<size_t>(i)]);
        if (!assigned)
            continue;
        bool reads = false;
        ExprNode::VisitPreOrder(tree, [&](ExprNode *node) {
            if (reads)
                return ExprNode::Walk::kSkip;
            reads = SamePlace(node, assigned);
            return ExprNode::Walk::kDescend;
        });
        if (reads)
            return true;
    }
    return false;
}

// The table index of a destination held in a place set before the jump
// (PowerPC's "mtctr r9; bctr", or x86 code that loads the entry into the
// index register itself): the scaled index of the value the place was
// given, followed through a few copies; when the index's place was
// overwritten before the jump, the value it held then. None when the index
// does not reach the jump unchanged. `list` holds the statements that run
// before the jump, in order, the jump at `end`.
ExprNode *IndexSetBefore(const Statements &list, int end, ExprNode *destination)
{
    ExprNode *value = destination;
    int at = end; // `value` holds what it reads at statement `at`
    for (int depth = 0; depth < 4 && value; ++depth) {
        ExprNode *index = depth ? TableIndex(value) : nullptr;
        if (index) {
            if (!Reassigned(list, at, end, index))
                return index;
            const int set = ExprNode::IsPlaceNode(index) ? LastAssignment(list, at, index) : -1;
            if (set < 0)
                return nullptr;
            ExprNode *held = list[static_cast<size_t>(set)]->expr->root->right;
            return Reassigned(list, set, end, held) || HasCall(held) ? nullptr : held;
        }
        if (!ExprNode::IsPlaceNode(value)) {
            // An entry added to a base (offsets from the GOT): the first
            // place in it that was set before holds the entry.
            ExprNode *set = nullptr;
            ExprNode::VisitPreOrder(value, [&](ExprNode *node) {
                if (set)
                    return ExprNode::Walk::kSkip;
                if (ExprNode::IsPlaceNode(node) && LastAssignment(list, at, node) >= 0)
                    set = node;
                return ExprNode::Walk::kDescend;
            });
            value = set;
            if (!value)
                return nullptr;
        }
        const int set = LastAssignment(list, at, value);
        if (set < 0)
            return nullptr;
        value = list[static_cast<size_t>(set)]->expr->root->right;
        at = set;
    }
    return nullptr;
}

// switch (index) { case 0: goto ...; case 1: ... } from a jump-table goto,
// the last of the block's statements: the switch tests the table's index
// (the value the range check bounds), or the destination itself when no
// index shows in it.
Statement *NewSwitch(Proc &proc, const BasicBlock &block, Statement *s)
{
    ProcContext &context = CurrentProcContext();
    ExprNode *go = s->expr->root;
    Statement *sw = context.NewStatement(kStmtSwitch);
    sw->address = s->address;
    // The statements that lead to the jump: the block's, after those of
    // its predecessors while each block has only one (the range check
    // before the jump often ends a block of its own).
    std::vector<const BasicBlock *> path{&block};
    while (path.size() < 3 && path.back()->predecessors.Count() == 1) {
        const BasicBlock *before = path.back()->predecessors.At(0);
        if (!before || std::find(path.begin(), path.end(), before) != path.end())
            break;
        path.push_back(before);
    }
    Statements list;
    for (auto b = path.rbegin(); b != path.rend(); ++b)
        for (Statement *statement : (*b)->statements)
            list.push_back(statement);
    const int end = static_cast<int>(list.size()) - 1;
    ExprNode *tested = TableIndex(go->left);
    if (!tested)
        tested = ScaledTemporaryIndex(proc, go->left);
    if (!tested)
        tested = IndexSetBefore(list, end, go->left);
    // A machine register as the index: the value it was given, when that
    // still holds at the jump (the opcode loaded, not the register that
    // carried it).
    if (tested && ExprNode::IsRegister(tested)) {
        const int set = LastAssignment(list, end, tested);
        ExprNode *held = set >= 0 ? list[static_cast<size_t>(set)]->expr->root->right : nullptr;
        if (held && !Reassigned(list, set, end, held) && !HasCall(held))
            tested = held;
    }
    sw->expr = context.NewExprTree(tested ? ExprNode::CopyTree(tested, false) : go->left);
    sw->body = context.NewStatementList(sw);
    NodeSet chain;
    chain.Insert(go);
    int64_t index = 0;
    for (const ExprNode *entry = go->right; entry && chain.Insert(entry); entry = entry->right, ++index) {
        Statement *label = context.NewStatement(kStmtCase);
        label->address = s->address;
        ExprNode *value = context.NewNode(kExprConstant);
        value->payload.value = index;
        label->expr = context.NewExprTree(value);
        label->body = context.NewStatementList(label);
        label->body->Add(NewCaseGoto(proc, entry, s->address));
        sw->body->Add(label);
    }
    return sw;
}

// A block gone from the list (copied into its predecessors), or one that
// holds nothing but labels and a return.
bool IsReturnOnly(const BasicBlock *block)
{
    if (!block)
        return true;
    bool returns = false;
    for (const Statement *s : block->statements) {
        if (!s || s->kind == kStmtLabel || (s->kind == kStmtExpression && (!s->expr || !s->expr->root)))
            continue;
        if (returns || !EndsWithNode(s, kExprReturn))
            return false;
        returns = true;
    }
    return returns;
}

// Each select in the tree whose condition is `condition` becomes its
// first value.
void TakeSelectsOn(ExprNode *root, const ExprNode *condition)
{
    ExprNode::VisitPreOrder(root, [condition](ExprNode *n) {
        for (int guard = 0; guard < 8 && n->kind == kExprSelect && n->left && n->left != n && n->right &&
                            n->right != n && n->right->kind == kExprSelect && n->right->left &&
                            n->right->left != n->right && ExprNode::SameTree(n->left, condition);
             ++guard)
            *n = *n->right->left;
        return ExprNode::Walk::kDescend;
    });
}

// In a block that ends in "if (c) goto T" with the fall-through `fall`:
// the index of a statement "if (!c) goto fall" with statements after it
// (the branch is then always taken where they run); -1 when there is none.
int FindTakenPathGuard(const GrowableArray<Statement *> &list, const BasicBlock *fall, const Statement *last)
{
    const ExprNode *branch = last->expr->root;
    if (!fall || !branch->right || branch->right == branch)
        return -1;
    for (int i = list.Count() - 3; i >= 1; --i) {
        const Statement *guard = list.At(i);
        if (!EndsWithNode(guard, kExprCondGoto))
            continue;
        const ExprNode *root = guard->expr->root;
        const ExprNode *target = root->payload.target;
        if (!target || target == root || target->kind != kExprLabel || target->payload.label != fall->number ||
            !root->right || root->right == root)
            return -1;
        ExprNode *negated = ExprNode::CopyTree(root->right, true);
        if (!negated)
            return -1;
        ExprNode::NegateCondition(negated);
        if (!ExprNode::SameTree(negated, branch->right))
            return -1;
        // The statements moved after the test must not change what it
        // reads: no place it names, no memory when it reads memory.
        bool readsMemory = false;
        ExprNode::VisitPreOrder(branch->right, [&readsMemory](const ExprNode *n) {
            readsMemory = readsMemory || n->kind == kExprDeref || ExprNode::IsMemoryReference(n);
            return ExprNode::Walk::kDescend;
        });
        for (int k = i + 1; k < list.Count() - 1; ++k) {
            const Statement *moved = list.At(k);
            const ExprNode *tree = moved && moved->expr ? moved->expr->root : nullptr;
            if (moved && moved->kind == kStmtExpression && !tree)
                continue;
            if (!moved || moved->kind != kStmtExpression || !tree || tree->kind != kExprAssign || !tree->left ||
                tree->left == tree)
                return -1;
            const ExprNode *place = tree->left;
            if (place->kind == kExprDeref || ExprNode::IsMemoryReference(place)) {
                if (readsMemory)
                    return -1;
                continue;
            }
            bool named = false;
            ExprNode::VisitPreOrder(branch->right, [&named, place](const ExprNode *n) {
                named = named || ExprNode::SameTree(n, place);
                return ExprNode::Walk::kDescend;
            });
            if (named)
                return -1;
        }
        return i;
    }
    return -1;
}

// In a block that ends in "if (c) goto T": the index of the first of the
// statements just before it that are each "x = c ? v : x" (an annulled
// delay slot that assigns, the assignment made only where the branch is
// taken), x not read by c; -1 when there are none.
int FindTakenPathSelects(const GrowableArray<Statement *> &list, const Statement *last)
{
    const ExprNode *condition = last->expr->root->right;
    if (!condition || condition == last->expr->root)
        return -1;
    int first = -1;
    for (int i = list.Count() - 2; i >= 1; --i) {
        const Statement *s = list.At(i);
        const ExprNode *root = s && s->expr ? s->expr->root : nullptr;
        if (s && s->kind == kStmtExpression && !root)
            continue;
        if (!s || s->kind != kStmtExpression || !root || root->kind != kExprAssign || !root->left ||
            root->left == root || !root->right || root->right == root || root->right->kind != kExprSelect)
            break;
        const ExprNode *select = root->right;
        const ExprNode *values = select->right;
        if (!select->left || select->left == select || !values || values == select ||
            values->kind != kExprSelect || !values->left || values->left == values || !values->right ||
            values->right == values || !ExprNode::SameTree(select->left, condition) ||
            !ExprNode::SameTree(values->right, root->left))
            break;
        bool named = false;
        ExprNode::VisitPreOrder(const_cast<ExprNode *>(condition), [&named, root](const ExprNode *n) {
            named = named || ExprNode::SameTree(n, root->left);
            return ExprNode::Walk::kDescend;
        });
        if (named)
            break;
        first = i;
    }
    return first;
}

} // namespace

void Proc::CreateIfStatements()
{
    ProcContext &context = CurrentProcContext();
    for (int b = 0; b < analysis_.blocks.Count(); ++b) {
        BasicBlock *block = analysis_.blocks.At(b);
        if (!block)
            continue;
        GrowableArray<Statement *> &list = block->statements;
        const Statement *first = list.IsEmpty() ? nullptr : list.At(0);
        if (!first || first->kind != kStmtLabel)
            list.InsertAt(0, NewLabelStatement(kStmtLabel, block->number, first ? first->address : Address()));

        // A guarded statement: a conditional goto to the block's one
        // successor with statements after it in the block (the skip over a
        // conditional instruction, as ARM's streq) is an if around them;
        // where the successor was a return, copied into the block, the
        // return stays after the if:
        //   if (c) goto S; a; b;  =>  if (!c) { a; b; }
        //   if (c) goto R; a; return x;  =>  if (!c) { a; } return x;
        const bool endsInReturn = block->successors.IsEmpty() && list.Count() > 2 &&
                                  EndsWithNode(list.At(list.Count() - 1), kExprReturn);
        if (block->successors.Count() == 1 || endsInReturn) {
            const BasicBlock *next = endsInReturn ? nullptr : block->successors.At(0);
            for (int i = 1; i + 1 < list.Count(); ++i) {
                Statement *guard = list.At(i);
                if (!EndsWithNode(guard, kExprCondGoto))
                    continue;
                const ExprNode *root = guard->expr->root;
                const ExprNode *target = root->payload.target;
                if (!target || target == root || target->kind != kExprLabel || !root->right || root->right == root)
                    break;
                if (next ? target->payload.label != next->number : !IsReturnOnly(FindBlock(target->payload.label)))
                    break;
                const int end = endsInReturn ? list.Count() - 1 : list.Count();
                if (end <= i + 1)
                    break;
                Statement *branch = context.NewStatement(kStmtIf);
                branch->address = guard->address;
                ExprNode *condition = SimplifyCondition(root->right);
                ExprNode::NegateCondition(condition);
                branch->expr = context.NewExprTree(condition);
                branch->expr->Simplify();
                condition = branch->expr->root;
                branch->body = context.NewStatementList(branch);
                branch->elseList = context.NewStatementList(branch);
                // The guarded statements leave the block's top level, which
                // the later simplification walks: they are simplified here.
                // A select on the if's own condition inside it takes its
                // first value (the conditional instructions before the
                // guarded one selected on the same flags).
                for (int k = i + 1; k < end; ++k) {
                    Statement *moved = list.At(k);
                    if (moved && moved->kind == kStmtExpression && moved->expr && moved->expr->root) {
                        moved->expr->Simplify();
                        TakeSelectsOn(moved->expr->root, condition);
                    }
                    branch->body->Add(moved);
                }
                for (int k = end - 1; k > i; --k)
                    list.RemoveAt(k);
                list.Set(i, branch);
                break;
            }
        }

        const int last = list.Count() - 1;
        Statement *s = last >= 0 ? list.At(last) : nullptr;
        const int successors = block->successors.Count();
        if (successors == 0 || !s)
            continue;

        if (successors == 1) {
            if (s->kind == kStmtGoto)
                continue;
            Statement *go = NewGotoStatement(*this, block->successors.At(0), s->address);
            if (EndsWithNode(s, kExprGoto)) {
                const ExprNode *target = s->expr->root->left;
                if (!target || target->kind != kExprDeref)
                    list.Set(last, go);
                // A goto through memory stays as it is.
                continue;
            }
            list.Append(go);
            continue;
        }

        if (EndsWithNode(s, kExprGoto) && block->walkerBlock && block->walkerBlock->end) {
            list.Append(NewSwitch(*this, *block, s));
            s->expr = nullptr;
            continue;
        }

        if (successors == 2 && EndsWithNode(s, kExprCondGoto)) {
            // Statements guarded by the opposite of the branch's own
            // condition (an annulled delay slot that stores: the slot runs
            // only on the taken path) go on that path, so the condition
            // is tested once:
            //   if (!c) goto F; a; if (c) goto T  =>  if (c) { a; goto T } else goto F
            // So do assignments selected on that condition before it:
            //   x = c ? v : x; if (c) goto T  =>  if (c) { x = v; goto T } else goto F
            const int guard = FindTakenPathGuard(list, block->successors.At(1), s);
            const int selects = guard < 0 ? FindTakenPathSelects(list, s) : -1;
            for (int k = selects; selects >= 0 && k < last; ++k) {
                ExprNode *root = list.At(k) && list.At(k)->expr ? list.At(k)->expr->root : nullptr;
                if (root)
                    root->right = root->right->right->left;
            }
            // The statements that go: the guard and those after it, or the
            // selects.
            const int from = guard >= 0 ? guard : selects;
            Statement *branch = context.NewStatement(kStmtIf);
            branch->address = s->address;
            branch->expr = context.NewExprTree(SimplifyCondition(s->expr->root->right));
            branch->body = context.NewStatementList(branch);
            branch->elseList = context.NewStatementList(branch);
            for (int k = guard >= 0 ? guard + 1 : from; from >= 0 && k < last; ++k) {
                Statement *moved = list.At(k);
                if (moved && moved->kind == kStmtExpression && moved->expr && moved->expr->root)
                    moved->expr->Simplify();
                branch->body->Add(moved);
            }
            branch->body->Add(NewGotoStatement(*this, block->successors.At(0), s->address));
            branch->elseList->Add(NewGotoStatement(*this, block->successors.At(1), s->address));
            list.Set(last, branch);
            if (from >= 0)
                for (int k = last - 1; k >= from; --k)
                    list.RemoveAt(k);
        }
    }
}
