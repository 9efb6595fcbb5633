// Accesses into a variable at a computed index become array elements.
#include "decompiler/IndexedAccess.h"

#include <map>
#include <utility>

#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "decompiler/Proc.h"
#include "ir/ExprNode.h"
#include "ir/ProcContext.h"

namespace {

ExprNode *UnderCasts(ExprNode *node)
{
    for (int depth = 0; node && node->kind == kExprCast && node->left && node->left != node && depth < 8; ++depth)
        node = node->left;
    return node;
}

// The index and the scale of an offset "i * n", "i << k" or (scale 1)
// "i"; false for a constant offset (its element is named elsewhere).
bool ScaledIndex(ExprNode *offset, ExprNode *&index, int64_t &scale)
{
    if (!offset || ExprNode::IsConstant(offset))
        return false;
    const ExprNode *factor = offset->right;
    if ((offset->kind == kExprMul || offset->kind == kExprShl || offset->kind == kExprShl2) && offset->left &&
        offset->left != offset && factor && factor != offset && ExprNode::IsConstantValue(factor)) {
        const int64_t c = ExprNode::ConstantValue(factor);
        if (offset->kind == kExprMul)
            scale = c;
        else
            scale = c >= 0 && c < 16 ? int64_t(1) << c : 0;
        index = offset->left;
        return scale > 0;
    }
    index = offset;
    scale = 1;
    return true;
}

// The parts of "*(T *)(&v + i * n)": the cast (none when the access has
// none), v, i and n.
struct Indexed {
    ExprNode *cast = nullptr;
    ExprNode *address = nullptr;
    Symbol *symbol = nullptr;
    ExprNode *index = nullptr;
    int64_t scale = 0;
};

bool Parse(ExprNode *node, Indexed &out)
{
    if (!node || node->kind != kExprDeref || !node->left || node->left == node)
        return false;
    out.cast = node->left->kind == kExprCast ? node->left : nullptr;
    ExprNode *sum = UnderCasts(node->left);
    if (!sum || sum->kind != kExprAdd || !sum->left || !sum->right || sum->left == sum || sum->right == sum)
        return false;
    out.address = UnderCasts(sum->left);
    if (!out.address || out.address->kind != kExprAddressOf || !out.address->left ||
        out.address->left == out.address || out.address->left->kind != kExprSymbol)
        return false;
    out.symbol = out.address->left->payload.symbol;
    return out.symbol && out.symbol->kind == kSymVariable && ScaledIndex(sum->right, out.index, out.scale);
}

} // namespace

ExprNode *IndexVariableAccess(ExprNode *node, ExprNode *likeCast)
{
    Indexed parts;
    if (!Parse(node, parts))
        return node;
    ExprNode *cast = parts.cast ? parts.cast : likeCast;
    ExprNode *address = parts.address;
    Symbol *symbol = parts.symbol;
    ExprNode *index = parts.index;
    const int64_t scale = parts.scale;
    // The access's element: the cast's target, else as wide as the access.
    const Type *pointer = cast ? Type::ResolveAlias(cast->type) : nullptr;
    Type *element = pointer && pointer->kind == kTypePointer ? pointer->target : nullptr;
    const Type *resolved = Type::ResolveAlias(element);
    const int64_t width = resolved && resolved->size > 0 ? resolved->size : node->size;
    if (width <= 0 || width != scale || (node->size > 0 && node->size != width))
        return node;

    const Type *own = Type::ResolveAlias(symbol->type);
    const Type *ownElement = own && own->kind == kTypeArray ? Type::ResolveAlias(own->target) : nullptr;
    ExprNode *base = nullptr;
    if (ownElement && ownElement->size == width) {
        base = address->left;
        element = own->target;
    } else if (own && own->kind != kTypeArray && own->size == width) {
        base = address;
        if (!element)
            element = symbol->type;
    } else if (cast && scale > 1 && element) {
        base = CurrentProcContext().NewNode(kExprCast);
        base->left = address;
        base->type = cast->type;
        base->size = cast->size;
    } else {
        return node;
    }
    node->kind = kExprArrayElement;
    node->left = base;
    node->right = index;
    node->type = element;
    node->size = static_cast<int16_t>(width);
    return node;
}

void IndexVariableAccesses(Proc &proc)
{
    // The casts of the scaled accesses, by variable and width: an access
    // of the same variable and width without a cast of its own (a store
    // the types left bare) takes one.
    std::map<std::pair<const Symbol *, int64_t>, ExprNode *> casts;
    ForEachExpression(proc, [&casts](ExprNode *root) {
        ExprNode::VisitPreOrder(root, [&casts](ExprNode *n) {
            Indexed parts;
            if (Parse(n, parts) && parts.cast && parts.scale > 1)
                casts.emplace(std::make_pair(parts.symbol, parts.scale), parts.cast);
            return ExprNode::Walk::kDescend;
        });
        return root;
    });
    ForEachExpression(proc, [&casts](ExprNode *root) {
        return ExprNode::RewritePostOrder(root, [&casts](ExprNode *n) {
            Indexed parts;
            ExprNode *like = nullptr;
            if (Parse(n, parts) && !parts.cast && n->size == parts.scale) {
                auto found = casts.find(std::make_pair(parts.symbol, parts.scale));
                like = found != casts.end() ? found->second : nullptr;
            }
            return IndexVariableAccess(n, like);
        });
    });
}
