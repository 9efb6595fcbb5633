// ExprNode: predicates, copying, comparison, negation and the rewrites of
// expression trees. The printer is in ExprNodePrint.cpp.
#include "ir/ExprNode.h"

#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "binfile/Function.h"
#include "ircore/Intrinsic.h"
#include "ircore/Location.h"
#include "ir/ExprNodeRewrite.h"
#include "ir/NodeSet.h"
#include "ir/ProcContext.h"
#include "ir/ProjectServices.h"
#include "processors/Processor.h"
#include "foundation/SmallStack.h"

namespace {

// A child worth walking into: present and not the node itself.
ExprNode *Child(const ExprNode *node, ExprNode *child)
{
    return child && child != node ? child : nullptr;
}

// The first storage place of a symbol: a variable's first VarLocation.
const Location *FirstStorage(const Symbol *symbol)
{
    if (!symbol || symbol->kind != kSymVariable)
        return nullptr;
    const Variable *variable = static_cast<const Variable *>(symbol);
    VarLocation *first = variable->locations.Count() ? variable->locations.At(0) : nullptr;
    return first ? first->location : nullptr;
}

bool SameBits(double a, double b)
{
    uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// Equal payloads of two nodes of the same kind (operands aside).
// Inlined: it is tested on every pair a tree comparison meets.
__attribute__((always_inline)) inline bool SamePayload(const ExprNode *a, const ExprNode *b)
{
    switch (a->kind) {
    case kExprConstant:
    case kExprTemp:
        return a->payload.value == b->payload.value;
    case kExprLabel:
        return a->payload.label == b->payload.label;
    case kExprParamLocation:
    case kExprLocation:
        return a->payload.location && b->payload.location &&
               a->payload.location->Equals(b->payload.location);
    case kExprString:
        if (!a->payload.string || !b->payload.string)
            return a->payload.string == b->payload.string;
        return a->payload.string->start == b->payload.string->start;
    case kExprSymbol:
        return a->payload.symbol == b->payload.symbol;
    case kExprPtrMember:
    case kExprMember:
        return a->payload.member == b->payload.member;
    case kExprFloatConstant:
        return SameBits(a->payload.real, b->payload.real);
    case kExprAssembly:
        return a->payload.address == b->payload.address;
    case kExprIntrinsic:
        // What the machine holds now, or an operation on it, is a value of
        // its own each time: two time-stamp reads are two values.
        return a->payload.value == b->payload.value && !IntrinsicHasEffect(a->payload.value) &&
               !IntrinsicReadsMachineState(a->payload.value);
    case kExprCast:
        return a->type == b->type || Type::SameAs(a->type, b->type);
    default:
        return true;
    }
}

struct PairHash {
    size_t operator()(const std::pair<const ExprNode *, const ExprNode *> &p) const
    {
        return std::hash<const void *>()(p.first) * 31 + std::hash<const void *>()(p.second);
    }
};

} // namespace

int ExprNode::MainFileStackPointer()
{
    ProjectServices *services = GetProjectServices();
    BinaryFile *file = services ? services->MainFile() : nullptr;
    return file && file->processor ? file->processor->GetSPRegister() : -1;
}

int ExprNode::MainFileFrameRegister()
{
    ProjectServices *services = GetProjectServices();
    BinaryFile *file = services ? services->MainFile() : nullptr;
    return file && file->processor ? file->processor->GetFPRegister() : -1;
}

bool ExprNode::IsStackPointer(const ExprNode *node)
{
    return IsRegister(node) && RegisterNumber(node) == MainFileStackPointer();
}

bool ExprNode::IsFrameRegister(const ExprNode *node)
{
    return IsRegister(node) && RegisterNumber(node) == MainFileFrameRegister();
}

ExprNode *ExprNode::FirstCall(ExprNode *tree)
{
    ExprNode *call = nullptr;
    VisitPreOrder(tree, [&](ExprNode *n) {
        if (!call && n->kind == kExprCall)
            call = n;
        return call || IsPlaceNode(n) ? Walk::kSkip : Walk::kDescend;
    });
    return call;
}

void ExprNode::NegateCondition(ExprNode *node)
{
    // Each node is negated once, even when both operands of && or || are
    // the same node.
    VisitPreOrder(node, [](ExprNode *n) {
        const ExprKindInfo &info = GetExprKindInfo(n->kind);
        if (info.flags & kKindRelation) {
            n->kind = info.negated;
            return Walk::kSkip;
        }
        if (info.flags & kKindLogical) {
            n->kind = info.negated;
            return Walk::kDescend;
        }
        if (n->kind == kExprCondGoto)
            return Walk::kSkipLeft;
        if (n->kind == kExprLogicalNot) {
            ExprNode *operand = Child(n, n->left);
            if (operand)
                *n = *operand;
            return Walk::kSkip;
        }
        ExprNode *moved = CurrentProcContext().NewNode(n->kind);
        *moved = *n;
        // An operand that was the node itself stays the moved node's own.
        if (moved->left == n)
            moved->left = moved;
        if (moved->right == n)
            moved->right = moved;
        n->Init(kExprLogicalNot);
        n->size = moved->size;
        n->left = moved;
        return Walk::kSkip;
    });
}

bool ExprNode::SameTree(const ExprNode *a, const ExprNode *b)
{
    using Pair = std::pair<const ExprNode *, const ExprNode *>;
    // Pairs already compared (or waiting) are skipped once the walk has
    // grown past a few nodes: shared subtrees are compared once, and cycles
    // end.
    const size_t kRemembered = 64;
    if (a == b)
        return a != nullptr;
    if (!a || !b || a->kind != b->kind)
        return false;
    // Two leaves (most pairs compared) need no walk.
    if (a->kind != kExprCondGoto && !Child(a, a->left) && !Child(a, a->right) && !Child(b, b->left) &&
        !Child(b, b->right))
        return SamePayload(a, b);
    // Most trees compared are small: their pending pairs stay in a buffer
    // on the stack, and only a deep one spills into the heap.
    // (Plain pairs: the buffer is left unset, where an array of std::pair
    // would be cleared on every call, most of which compare a node or two.)
    struct InlinePair {
        const ExprNode *first;
        const ExprNode *second;
    };
    const size_t kInline = 32;
    InlinePair inlinePairs[kInline];
    size_t inlineCount = 0;
    std::vector<Pair> spilled;
    auto push = [&](const ExprNode *x, const ExprNode *y) {
        if (inlineCount < kInline && spilled.empty())
            inlinePairs[inlineCount++] = {x, y};
        else
            spilled.push_back({x, y});
    };
    // Made only by a walk that grows past kRemembered steps.
    std::unique_ptr<std::unordered_set<Pair, PairHash>> seen;
    size_t steps = 0;
    push(a, b);
    while (inlineCount || !spilled.empty()) {
        Pair p;
        if (!spilled.empty()) {
            p = spilled.back();
            spilled.pop_back();
        } else {
            --inlineCount;
            p = {inlinePairs[inlineCount].first, inlinePairs[inlineCount].second};
        }
        const ExprNode *x = p.first, *y = p.second;
        if (!x || !y || x->kind != y->kind)
            return false;
        if (x == y)
            continue;
        if (++steps > kRemembered) {
            if (!seen)
                seen.reset(new std::unordered_set<Pair, PairHash>());
            if (!seen->insert(p).second)
                continue;
        }
        if (!SamePayload(x, y))
            return false;
        const ExprNode *xl = Child(x, x->left), *yl = Child(y, y->left);
        const ExprNode *xr = Child(x, x->right), *yr = Child(y, y->right);
        if (!xl != !yl || !xr != !yr)
            return false;
        if (x->kind == kExprCondGoto) {
            if (!x->payload.target != !y->payload.target)
                return false;
            if (x->payload.target)
                push(x->payload.target, y->payload.target);
        }
        if (xr)
            push(xr, yr);
        if (xl)
            push(xl, yl);
    }
    return true;
}

bool ExprNode::References(const ExprNode *tree, const Location *loc)
{
    if (!tree)
        return false;
    // Whether any node is such a location, in whatever order: depth first,
    // stopping at the first. A node with operands is entered once; a leaf
    // met again is looked at again, which costs less than noting it (each
    // is met at most once per edge, so the walk stays linear).
    exprnode_detail::WalkStack stack;
    NodeSet seen;
    stack.push_back(const_cast<ExprNode *>(tree));
    while (!stack.empty()) {
        ExprNode *n = stack.back();
        stack.pop_back();
        ExprNode *left = n->left != n ? n->left : nullptr;
        ExprNode *right = n->right != n ? n->right : nullptr;
        if ((left || right) && !seen.Insert(n))
            continue;
        if (n->kind == kExprLocation && n->payload.location && n->payload.location->Equals(loc))
            return true;
        if (right)
            stack.push_back(right);
        if (left)
            stack.push_back(left);
    }
    return false;
}

ExprNode *ExprNode::CopyTree(const ExprNode *node, bool sharePlaces, int depth)
{
    if (!node || depth > 256 || (sharePlaces && IsPlaceNode(node)))
        return const_cast<ExprNode *>(node);
    ProcContext &context = CurrentProcContext();
    ExprNode *copy = context.NewNode(node->kind);
    *copy = *node;
    if ((node->kind == kExprParamLocation || node->kind == kExprLocation) && node->payload.location)
        copy->payload.location = context.NewLocation(*node->payload.location);
    copy->left = node->left == node ? copy : CopyTree(node->left, sharePlaces, depth + 1);
    copy->right = node->right == node ? copy : CopyTree(node->right, sharePlaces, depth + 1);
    return copy;
}

ExprNode *ExprNode::Clone(const ExprNode *node)
{
    if (!node)
        return nullptr;
    ProcContext &context = CurrentProcContext();
    ExprNode *copy = context.NewNode(node->kind);
    copy->size = node->size;
    switch (node->kind) {
    case kExprCondGoto:
    case kExprConstant:
    case kExprLabel:
    case kExprTemp:
    case kExprSymbol:
    case kExprIntrinsic:
        copy->payload = node->payload;
        break;
    case kExprParamLocation:
    case kExprLocation:
        if (node->payload.location)
            copy->payload.location = context.NewLocation(*node->payload.location);
        break;
    default:
        break;
    }
    return copy;
}

void ExprNode::CollectNodes(ExprNode *root, GrowableArray<ExprNode *> &list)
{
    // Gathered first, so that the list grows once however large the tree.
    SmallStack<ExprNode *, 64> nodes;
    VisitPostOrderOnce(root, [&](ExprNode *n) {
        nodes.push_back(n);
        return true;
    });
    list.RemoveAll();
    if (!list.Reserve(static_cast<int>(nodes.size())))
        return;
    for (size_t i = 0; i < nodes.size(); ++i)
        list.Append(nodes[i]);
}

void ExprNode::AppendPreOrder(ExprNode *root, std::vector<ExprNode *> &out)
{
    VisitPreOrder(root, [&out](ExprNode *node) {
        out.push_back(node);
        return Walk::kDescend;
    });
}

ExprNode *ExprNode::RewritePostOrder(ExprNode *root, const std::function<ExprNode *(ExprNode *)> &rewrite)
{
    return RewritePostOrderWith(root, rewrite);
}

void ExprNode::BindSymbol(Symbol *symbol, ExprNode *tree)
{
    const Location *storage = FirstStorage(symbol);
    if (!storage)
        return;
    VisitPostOrderOnce(tree, [&](ExprNode *n) {
        if (n->kind == kExprLocation && n->payload.location && n->payload.location->Equals(storage)) {
            n->kind = kExprSymbol;
            n->payload.symbol = symbol;
        }
        return true;
    });
}

bool ExprNode::CharPtrOffsetToMember(ExprNode *tree, const SymbolTable &symbols)
{
    Type *charPtr = symbols.FindType("char *");
    if (!charPtr)
        return false;
    bool rootRewritten = false;
    VisitPostOrderOnce(tree, [&](ExprNode *sum) {
        if (sum->kind != kExprAdd || !IsConstant(sum->right))
            return true;
        ExprNode *deref = Child(sum, sum->left);
        if (!deref || deref->kind != kExprDeref)
            return true;
        ExprNode *cast = Child(deref, deref->left);
        if (!cast || cast->kind != kExprCast || !cast->type ||
            (cast->type != charPtr && !Type::SameAs(cast->type, charPtr)))
            return true;
        ExprNode *address = Child(cast, cast->left);
        if (!address || address->kind != kExprAddressOf)
            return true;
        ExprNode *x = Child(address, address->left);
        if (!x)
            return true;
        Type *xType = nullptr;
        if (x->kind == kExprPtrMember || x->kind == kExprMember)
            xType = x->type ? x->type : (x->payload.member && !x->right ? x->payload.member->type : nullptr);
        else if (x->kind == kExprSymbol && x->payload.symbol && x->payload.symbol->kind == kSymVariable)
            xType = x->payload.symbol->type;
        Type *pointer = Type::ResolveAlias(xType);
        if (!pointer || pointer->kind != kTypePointer)
            return true;
        Type *target = Type::ResolveAlias(pointer->target);
        if (!target || target->kind != kTypeStruct)
            return true;
        int64_t offset = ConstantValue(sum->right);
        if (offset < 0 || offset > UINT32_MAX)
            return true;
        Member *member = target->FindMemberAt(static_cast<uint32_t>(offset), true);
        if (!member)
            return true;
        deref->kind = kExprPtrMember;
        deref->left = x;
        deref->right = nullptr;
        deref->type = member->type;
        deref->payload.member = member;
        sum->kind = kExprAddressOf;
        sum->right = nullptr;
        if (sum == tree)
            rootRewritten = true;
        return true;
    });
    return rootRewritten;
}

int ExprNode::Level(uint32_t kind)
{
    // A floating-point constant is a literal like an integer one.
    return kind == kExprFloatConstant ? static_cast<int>(kLevelPrimary) : GetExprKindInfo(kind).level;
}

bool ExprNode::NeedsParentheses(const ExprNode *parent, const ExprNode *child)
{
    if (!parent || !child)
        return false;
    if (parent->kind == kExprMerge)
        return true;
    return Level(parent->kind) < Level(child->kind);
}
