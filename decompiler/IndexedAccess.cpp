// Accesses into a variable at a computed index become array elements.
#include "decompiler/IndexedAccess.h"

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

} // namespace

ExprNode *IndexVariableAccess(ExprNode *node)
{
    if (!node || node->kind != kExprDeref || !node->left || node->left == node)
        return node;
    ExprNode *cast = node->left->kind == kExprCast ? node->left : nullptr;
    ExprNode *sum = UnderCasts(node->left);
    if (!sum || sum->kind != kExprAdd || !sum->left || !sum->right || sum->left == sum || sum->right == sum)
        return node;
    ExprNode *address = UnderCasts(sum->left);
    if (!address || address->kind != kExprAddressOf || !address->left || address->left == address ||
        address->left->kind != kExprSymbol)
        return node;
    Symbol *symbol = address->left->payload.symbol;
    if (!symbol || symbol->kind != kSymVariable)
        return node;
    ExprNode *index = nullptr;
    int64_t scale = 0;
    if (!ScaledIndex(sum->right, index, scale))
        return node;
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
    ForEachExpression(proc, [](ExprNode *root) { return ExprNode::RewritePostOrder(root, IndexVariableAccess); });
}
