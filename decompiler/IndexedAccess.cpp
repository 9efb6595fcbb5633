// Accesses into a variable at a computed index become array elements.
#include "decompiler/ExpressionWalk.h"
#include "decompiler/IndexedAccess.h"

#include <climits>
#include <map>
#include <string>
#include <utility>

#include "binfile/BinaryFile.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "decompiler/Proc.h"
#include "ir/ExprNode.h"
#include "ir/ExprNodeRewrite.h"
#include "ir/ProcContext.h"
#include "ircore/Location.h"
#include "processors/Processor.h"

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

// What the scaled accesses say of one variable: the element type they
// agree on, and whether anything else names the variable itself.
struct ElementUse {
    Type *element = nullptr;
    Type *stored = nullptr; // the type of a value stored into an element
    int64_t width = 0;
    bool mixed = false; // accesses of different widths, or the variable read or written whole
};

const Location *FramePlace(const Variable *variable)
{
    const VarLocation *first =
        variable && !variable->locations.IsEmpty() ? variable->locations.At(0) : nullptr;
    const Location *place = first ? first->location : nullptr;
    return place && place->kind == kLocFrame ? place : nullptr;
}

// The element type of an access: its cast's target, else (a store the
// types left bare) the type of the access itself.
Type *AccessElement(const ExprNode *node, const Indexed &parts)
{
    const Type *pointer = parts.cast ? Type::ResolveAlias(parts.cast->type) : nullptr;
    Type *element = pointer && pointer->kind == kTypePointer ? pointer->target : nullptr;
    return element ? element : node->type;
}

// The array type of `count` elements of `element`, by its text in the
// file's types, made when missing.
Type *ArrayOf(Proc &proc, Type *element, int64_t count)
{
    if (!proc.file)
        return nullptr;
    String text;
    Type::Print(element, text, false, false);
    const std::string name = std::string(text.Text()) + "[" + std::to_string(static_cast<long long>(count)) + "]";
    SymbolTable &symbols = proc.file->symbols;
    if (Type *found = symbols.FindType(name.c_str()))
        if (found->kind == kTypeArray && found->target == element)
            return found;
    Type *array = new Type();
    array->kind = kTypeArray;
    array->name.Assign(name.c_str());
    array->target = element;
    array->size = static_cast<uint16_t>(count * Type::ResolveAlias(element)->size);
    array->dimCount = 1;
    array->dims[0] = static_cast<int32_t>(count);
    array->analysisClass = element->analysisClass;
    symbols.AddType(array);
    return array;
}

// The bytes from the local's slot up to the next parameter or local slot
// above it (the saved registers and the return address at 0 when none).
int64_t FrameGap(const Proc &proc, const Location *place)
{
    int64_t next = 0;
    for (const GrowableArray<Variable *> *list : {&proc.Params(), &proc.Locals()})
        for (const Variable *other : *list) {
            const Location *at = FramePlace(other);
            if (at && at->value > place->value && (next <= place->value || at->value < next))
                next = at->value;
        }
    return next > place->value ? next - place->value : 0;
}

// Calls `visit` with every node of the procedure's expressions and `whole`
// with every variable named outside an address: an address taken is the
// array's as well, a variable named elsewhere is read or written whole.
template <typename Visit, typename Whole> void ForEachVariableUse(Proc &proc, Visit visit, Whole whole)
{
    ForEachExpression(proc, [&](ExprNode *root) {
        ExprNode::VisitPreOrder(root, [&](ExprNode *n) {
            visit(n);
            if (n->kind == kExprAddressOf)
                return ExprNode::Walk::kSkip;
            if (n->kind == kExprSymbol)
                whole(n->payload.symbol);
            return ExprNode::Walk::kDescend;
        });
        return root;
    });
}

// The locals the procedure made that every access indexes at the width of
// one element, named nowhere else but by their address, become arrays of
// that element: as many as fit up to the next slot above.
//   *(T *)(&v + i * sizeof(T)) ... with v a T  =>  T v[n]
void TypeIndexedLocals(Proc &proc, const std::map<std::pair<const Symbol *, int64_t>, ExprNode *> &casts)
{
    std::map<const Symbol *, ElementUse> uses;
    ForEachVariableUse(
        proc,
        [&](ExprNode *n) {
            Indexed parts;
            if (Parse(n, parts)) {
                ElementUse &use = uses[parts.symbol];
                Type *element = AccessElement(n, parts);
                if (!parts.cast) {
                    auto found = casts.find(std::make_pair(parts.symbol, parts.scale));
                    if (found != casts.end())
                        element = AccessElement(n, Indexed{found->second, nullptr, nullptr, nullptr, 0});
                }
                const Type *resolved = Type::ResolveAlias(element);
                const int64_t width = resolved ? resolved->size : 0;
                if (width <= 1 || width != parts.scale || (n->size > 0 && n->size != width) ||
                    (use.width && use.width != width))
                    use.mixed = true;
                else if (!use.element)
                    use.element = element, use.width = width;
            }
            if (n->kind == kExprAssign && n->right && n->right != n && n->right->type && Parse(n->left, parts))
                uses[parts.symbol].stored = n->right->type;
        },
        [&](const Symbol *whole) { uses[whole].mixed = true; });
    const Type *weak = proc.file ? proc.file->symbols.FindType("intOrPtr") : nullptr;
    for (Variable *local : proc.Locals()) {
        auto found = uses.find(local);
        const Location *place = FramePlace(local);
        if (found == uses.end() || found->second.mixed || !found->second.element || !place ||
            !proc.OwnsVariable(local) || place->value >= 0)
            continue;
        const ElementUse &use = found->second;
        const int64_t count = FrameGap(proc, place) / use.width;
        if (count < 2 || count * use.width > UINT16_MAX)
            continue;
        // The analysis's "int or pointer" gives way to the type of what
        // the code stores there.
        Type *element = use.element;
        const Type *stored = Type::ResolveAlias(use.stored);
        if (element == weak && stored && stored->size == use.width &&
            (stored->kind == kTypeInteger || stored->kind == kTypeFloat))
            element = use.stored;
        if (Type *array = ArrayOf(proc, element, count))
            local->type = array;
    }
}

// How every indexed access of one variable reads it: one width and one
// scale, or `mixed`.
struct ScaledUse {
    int64_t width = 0;
    int64_t scale = 0;
    bool mixed = false; // accesses of different shapes, or the variable named whole
};

// The width of an indexed access: its cast's element, else its own size.
int64_t AccessWidth(const ExprNode *node, const Indexed &parts)
{
    const Type *pointer = parts.cast ? Type::ResolveAlias(parts.cast->type) : nullptr;
    const Type *element = pointer && pointer->kind == kTypePointer ? Type::ResolveAlias(pointer->target) : nullptr;
    return element && element->size > 0 ? element->size : node->size;
}

std::map<const Symbol *, ScaledUse> ScaledUses(Proc &proc)
{
    std::map<const Symbol *, ScaledUse> uses;
    ForEachVariableUse(
        proc,
        [&](ExprNode *n) {
            Indexed parts;
            if (Parse(n, parts)) {
                ScaledUse &use = uses[parts.symbol];
                const int64_t width = AccessWidth(n, parts);
                if (use.scale && (use.scale != parts.scale || use.width != width))
                    use.mixed = true;
                use.width = width;
                use.scale = parts.scale;
            }
        },
        [&](const Symbol *whole) { uses[whole].mixed = true; });
    return uses;
}

// The halves of eight-byte elements on a 32-bit machine: two locals a word
// apart that every access indexes at twice the word, named nowhere else
// but by their address, are one array of eight-byte elements.
//   *(T *)(&v + i * 8), *(T *)(&w + i * 8), w 4 bytes above v
//     =>  ((T *)&v[i])[0], ((T *)&v[i])[1]     long long v[n]
// `indexed` says whether any access of the procedure indexes a variable;
// without one there are no halves to pair, and only the types are looked
// up (the half pointer made when missing, as with any).
bool PairHalfElementsOnce(Proc &proc, bool indexed)
{
    if (!proc.file)
        return false;
    SymbolTable &symbols = proc.file->symbols;
    Type *wide = symbols.FindBuiltinType(8);
    Type *half = symbols.PointerType(4, static_cast<uint32_t>(proc.file->processor ? proc.file->processor->pointerSize : 4));
    if (!wide || !half || !half->target || !Type::ResolveAlias(wide) || Type::ResolveAlias(wide)->size != 8)
        return false;
    if (!indexed)
        return false;
    const std::map<const Symbol *, ScaledUse> uses = ScaledUses(proc);
    auto halves = [&](const Variable *variable) {
        auto found = uses.find(variable);
        return found != uses.end() && !found->second.mixed && found->second.width == 4 && found->second.scale == 8 &&
               proc.OwnsVariable(variable) && FramePlace(variable) && FramePlace(variable)->value < 0;
    };
    for (Variable *low : proc.Locals()) {
        if (!halves(low))
            continue;
        const int64_t at = FramePlace(low)->value;
        Variable *high = nullptr;
        for (Variable *other : proc.Locals())
            if (other != low && FramePlace(other) && FramePlace(other)->value == at + 4)
                high = other;
        if (!high || !halves(high))
            continue;
        // The gap above the pair's first element, the high half's slot left
        // out.
        int64_t next = 0;
        for (const GrowableArray<Variable *> *list : {&proc.Params(), &proc.Locals()})
            for (const Variable *other : *list) {
                const Location *place = FramePlace(other);
                if (other != high && place && place->value > at && (next <= at || place->value < next))
                    next = place->value;
            }
        const int64_t count = (next > at ? next - at : 0) / 8;
        Type *array = count >= 2 && count * 8 <= UINT16_MAX ? ArrayOf(proc, wide, count) : nullptr;
        if (!array)
            continue;
        low->type = array;
        ProcContext &context = CurrentProcContext();
        ForEachExpression(proc, [&](ExprNode *root) {
            return RewritePostOrderWith(root, [&](ExprNode *n) {
                Indexed parts;
                if (!Parse(n, parts) || (parts.symbol != low && parts.symbol != high) || parts.scale != 8)
                    return n;
                ExprNode *symbol = context.NewNode(kExprSymbol);
                symbol->payload.symbol = low;
                symbol->type = array;
                ExprNode *element = context.NewNode(kExprArrayElement);
                element->left = symbol;
                element->right = parts.index;
                element->type = wide;
                element->size = 8;
                ExprNode *address = context.NewNode(kExprAddressOf);
                address->left = element;
                address->size = static_cast<int16_t>(half->size);
                ExprNode *cast = context.NewNode(kExprCast);
                cast->left = address;
                const Type *own = parts.cast ? Type::ResolveAlias(parts.cast->type) : nullptr;
                cast->type = own && own->kind == kTypePointer && own->target ? parts.cast->type : half;
                cast->size = address->size;
                ExprNode *which = context.NewNode(kExprConstant);
                which->payload.value = parts.symbol == low ? 0 : 1;
                which->size = 4;
                n->kind = kExprArrayElement;
                n->left = cast;
                n->right = which;
                n->type = Type::ResolveAlias(cast->type)->target;
                n->size = 4;
                return n;
            });
        });
        // Nothing names the high half any more.
        for (int i = proc.Locals().Count() - 1; i >= 0; --i)
            if (proc.Locals().At(i) == high)
                proc.RemoveLocalAt(i);
        return true;
    }
    return false;
}

void PairHalfElements(Proc &proc, bool indexed)
{
    // Each pair changes the uses the next one is found from; a frame holds
    // few arrays, and the bound keeps a hostile one from running long.
    for (int round = 0; round < 64 && PairHalfElementsOnce(proc, indexed); ++round) {
    }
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
    // Whether any node is an indexed access at all. The passes below act
    // only on such nodes (or on what the types of their variables become),
    // and their rewrites make no new ones, so without one they change
    // nothing; this walk sees every node they would.
    bool indexed = false;
    ForEachExpression(proc, [&casts, &indexed](ExprNode *root) {
        ExprNode::VisitPreOrder(root, [&casts, &indexed](ExprNode *n) {
            Indexed parts;
            if (Parse(n, parts)) {
                indexed = true;
                if (parts.cast && parts.scale > 1)
                    casts.emplace(std::make_pair(parts.symbol, parts.scale), parts.cast);
            }
            return ExprNode::Walk::kDescend;
        });
        return root;
    });
    PairHalfElements(proc, indexed);
    if (!indexed)
        return;
    TypeIndexedLocals(proc, casts);
    ForEachExpression(proc, [&casts](ExprNode *root) {
        return RewritePostOrderWith(root, [&casts](ExprNode *n) {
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
