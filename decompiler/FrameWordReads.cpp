// FrameWordReadsThroughTemps: a local's words read through address
// temporaries name the locals.
//
//   t = &v + 4; u = t + 4; f(*(T *)t, *(T *)(u + 4))  =>  f(*(T *)&w1, *(T *)&w3)
//                                                         (w1 at v + 4, w3 at v + 12)
#include "decompiler/FrameWordReads.h"

#include <optional>
#include <unordered_map>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Symbol.h"
#include "binfile/VariablePlaces.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "ircore/Location.h"
#include "processors/Processor.h"

namespace {

constexpr int kMaxChain = 16;

// The local a temporary became (its place a temporary's), read or written
// whole.
bool IsTemp(const ExprNode *node)
{
    if (!node || node->kind != kExprSymbol || node->left || node->right || !node->payload.symbol ||
        node->payload.symbol->kind != kSymVariable)
        return false;
    const Location *at = FirstLocation(static_cast<const Variable *>(node->payload.symbol));
    return at && at->kind == kLocTemp;
}

const Symbol *TempOf(const ExprNode *node) { return node->payload.symbol; }

const ExprNode *SkipCasts(const ExprNode *node)
{
    for (int casts = 0; node && node->kind == kExprCast && node->left && node->left != node && casts < 16; ++casts)
        node = node->left;
    return node;
}

// The frame offset an address expression holds, through the values of the
// temporaries written once.
class FrameAddresses {
public:
    explicit FrameAddresses(const std::unordered_map<const Symbol *, const ExprNode *> &values) : values_(values) {}

    std::optional<int64_t> Of(const ExprNode *address, int depth = 0) const
    {
        address = SkipCasts(address);
        if (!address || depth > kMaxChain)
            return std::nullopt;
        if (address->kind == kExprAddressOf && address->left && address->left != address &&
            address->left->kind == kExprSymbol && !address->right) {
            const Symbol *symbol = address->left->payload.symbol;
            const Location *at =
                symbol && symbol->kind == kSymVariable ? FirstLocation(static_cast<const Variable *>(symbol)) : nullptr;
            if (at && at->kind == kLocFrame)
                return at->value;
            return std::nullopt;
        }
        if (address->kind == kExprAdd && address->left && address->right && address->left != address &&
            address->right != address && ExprNode::IsConstantValue(address->right)) {
            const std::optional<int64_t> base = Of(address->left, depth + 1);
            if (base)
                return *base + ExprNode::ConstantValue(address->right);
            return std::nullopt;
        }
        if (IsTemp(address)) {
            auto at = values_.find(TempOf(address));
            if (at != values_.end())
                return Of(at->second, depth + 1);
        }
        return std::nullopt;
    }

private:
    const std::unordered_map<const Symbol *, const ExprNode *> &values_;
};

// The temporaries written once by a plain assignment, with the value.
std::unordered_map<const Symbol *, const ExprNode *> SingleValues(const std::vector<ExprNode *> &nodes)
{
    std::unordered_map<const Symbol *, int> writes;
    std::unordered_map<const Symbol *, const ExprNode *> values;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const ExprNode *n = nodes[i];
        if (!n || !(n->kind == kExprAssign || n->kind == kExprPop || (n->kind >= kExprPreInc && n->kind <= kExprPostDec)))
            continue;
        if (!IsTemp(n->left) || n->left == n)
            continue;
        const Symbol *number = TempOf(n->left);
        if (++writes[number] == 1 && n->kind == kExprAssign && n->right && n->right != n)
            values[number] = n->right;
    }
    for (auto it = values.begin(); it != values.end();)
        it = writes[it->first] == 1 ? std::next(it) : values.erase(it);
    return values;
}

// Every node of every statement's tree (nested statements and conditions
// included), in statement order.
void CollectNodes(Proc &proc, std::vector<ExprNode *> &nodes)
{
    nodes.clear();
    for (BasicBlock *block : proc.Analysis().blocks)
        if (block)
            Statement::ForEachNested(block->statements.Items(), block->statements.Count(), [&](Statement *s) {
                if (s && s->expr && s->expr->root)
                    ExprNode::AppendPreOrder(s->expr->root, nodes);
            });
}

// What of every tree the single values and the reads below look at: the
// writes of a place and the dereferences, in the order, and as often, as
// CollectNodes lists them.
void CollectWritesAndLoads(Proc &proc, std::vector<ExprNode *> &nodes)
{
    nodes.clear();
    for (BasicBlock *block : proc.Analysis().blocks)
        if (block)
            Statement::ForEachNested(block->statements.Items(), block->statements.Count(), [&](Statement *s) {
                if (s && s->expr && s->expr->root)
                    ExprNode::VisitPreOrder(s->expr->root, [&nodes](ExprNode *n) {
                        if (n->kind == kExprDeref || n->kind == kExprAssign || n->kind == kExprPop ||
                            (n->kind >= kExprPreInc && n->kind <= kExprPostDec))
                            nodes.push_back(n);
                        return ExprNode::Walk::kDescend;
                    });
            });
}

} // namespace

bool FrameWordReadsThroughTemps(Proc &proc)
{
    std::vector<ExprNode *> nodes;
    CollectWritesAndLoads(proc, nodes);
    const std::unordered_map<const Symbol *, const ExprNode *> values = SingleValues(nodes);
    Processor *cpu = proc.file ? proc.file->processor : nullptr;
    if (values.empty() || !cpu)
        return false;
    const FrameAddresses frame(values);
    // The frame variables by offset.
    std::unordered_map<int64_t, Variable *> locals;
    for (Variable *v : proc.Locals()) {
        const Location *at = v ? FirstLocation(v) : nullptr;
        if (at && at->kind == kLocFrame)
            locals.emplace(at->value, v);
    }
    // Each read through a temporary with the variable it reads, if any. A
    // temporary through which one read finds no variable of its width (the
    // second word of a structure the frame holds as one variable) keeps
    // all its reads: half of them named would hide that they read one
    // object.
    struct Read {
        ExprNode *deref;
        const Symbol *temp;
        Variable *variable;
    };
    std::vector<Read> reads;
    std::unordered_map<const Symbol *, bool> unnamed;
    for (size_t i = 0; i < nodes.size(); ++i) {
        ExprNode *n = nodes[i];
        if (!n || n->kind != kExprDeref || !n->left || n->left == n || n->size <= 0)
            continue;
        // Only an address that goes through a temporary: a direct one is
        // the frame references' work.
        const ExprNode *address = SkipCasts(n->left);
        const ExprNode *base = address && address->kind == kExprAdd ? SkipCasts(address->left) : address;
        if (!IsTemp(base) || !values.count(TempOf(base)))
            continue;
        const std::optional<int64_t> offset = frame.Of(n->left);
        if (!offset)
            continue; // the temporary holds no frame address
        auto at = locals.find(*offset);
        const Location *place = at != locals.end() ? FirstLocation(at->second) : nullptr;
        const bool fits = place && cpu->AccessBytes(place->size) == n->size;
        reads.push_back({n, TempOf(base), fits ? at->second : nullptr});
        if (!fits)
            unnamed[TempOf(base)] = true;
    }
    bool changed = false;
    for (const Read &read : reads) {
        if (!read.variable || unnamed.count(read.temp))
            continue;
        ExprNode *n = read.deref;
        ExprNode *symbol = CurrentProcContext().NewNode(kExprSymbol);
        symbol->payload.symbol = read.variable;
        ExprNode *taken = CurrentProcContext().NewNode(kExprAddressOf);
        taken->left = symbol;
        taken->size = n->left->size;
        n->left = taken;
        changed = true;
    }
    if (!changed)
        return false;
    // The address temporaries nothing reads any more go, last first (one
    // may be read only by the value of another), and their locals with
    // them.
    std::vector<Symbol *> gone;
    for (int round = 0; round < kMaxChain; ++round) {
        CollectNodes(proc, nodes);
        std::unordered_map<const Symbol *, int> reads;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const ExprNode *n = nodes[i];
            if (n && n->kind == kExprAssign && IsTemp(n->left))
                continue;
            for (const ExprNode *operand : {n ? n->left : nullptr, n ? n->right : nullptr})
                if (operand && operand != n && IsTemp(operand))
                    ++reads[TempOf(operand)];
        }
        for (size_t i = 0; i < nodes.size(); ++i) {
            const ExprNode *n = nodes[i];
            if (n && n->kind == kExprAssign && IsTemp(n->left) && n->right && n->right != n && IsTemp(n->right))
                ++reads[TempOf(n->right)];
        }
        bool removed = false;
        for (BasicBlock *block : proc.Analysis().blocks)
            Statement::ForEachNested(block->statements.Items(), block->statements.Count(), [&](Statement *s) {
                ExprNode *root = s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
                if (!root || root->kind != kExprAssign || !IsTemp(root->left) || root->left == root)
                    return;
                const Symbol *number = TempOf(root->left);
                if (!values.count(number) || reads.count(number) || !frame.Of(root->left))
                    return;
                s->expr->root = nullptr;
                gone.push_back(const_cast<Symbol *>(number));
                removed = true;
            });
        if (!removed)
            break;
    }
    for (Symbol *symbol : gone)
        proc.RemoveLocal(static_cast<Variable *>(symbol));
    return true;
}
