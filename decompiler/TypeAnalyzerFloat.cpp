// TypeAnalyzer: the floating-point values of a procedure, settled as
// "double" (8 bytes) or "float" (4 bytes) before the other rules run:
//   a op b         (+ - * /) with an operand or result in a floating-point
//                  register (or a temporary made of one): double
//   (double)x      a conversion: the cast is double, x keeps its own type
//   a <> b         a compare of floating-point values: a and b
//   1.5            a floating-point constant
//   t = f(...)     t a floating-point register (or its temporary): f's
//                  result
//   return x       in a procedure whose results are floating-point
//                  registers only
//   *(float *)a    a memory operand of the format the instruction names
// and from these, as far as sizes agree: both sides of an assignment, the
// operands and result of such an operation, every node of the same place,
// and a variable and its reads through its address ("*(T *)&v"); a vector
// register wider than the value (xmm0 in "mulsd c,%xmm0") holds a scalar of
// the operation's width. A floating-point register alone says nothing: it
// may carry an integer's bits (SPARC's "ld [x], %f8" before "fitod").
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "decompiler/Proc.h"
#include "decompiler/TypeAnalyzer.h"
#include "ir/ExprNode.h"
#include "ircore/BitSet.h"
#include "ircore/Location.h"
#include "processors/Processor.h"
#include "processors/Register.h"

namespace {

bool IsArithmetic(uint32_t kind)
{
    return kind == kExprAdd || kind == kExprSub || kind == kExprMul || kind == kExprDiv;
}

bool IsFloatType(const Type *type)
{
    type = Type::ResolveAlias(type);
    return type && type->kind == kTypeFloat;
}

// The node's size, else (a place without one) its location's.
int ValueSize(const ExprNode *node)
{
    if (!node)
        return 0;
    if (node->size > 0)
        return node->size;
    const Location *loc = nullptr;
    if ((node->kind == kExprLocation || node->kind == kExprParamLocation))
        loc = node->payload.location;
    else if (node->kind == kExprSymbol && node->payload.symbol && node->payload.symbol->kind == kSymVariable) {
        const auto *variable = static_cast<const Variable *>(node->payload.symbol);
        if (variable->locations.Count() > 0 && variable->locations.At(0))
            loc = variable->locations.At(0)->location;
    }
    // A frame slot may hold values of other sizes at other times (an int
    // stored where a double was): only a temporary or a register tells.
    return loc && (loc->kind == kLocTemp || loc->kind == kLocRegister) ? loc->size : 0;
}

// The size of the variable a symbol node names (its first location's).
int VariableSize(const ExprNode *node)
{
    if (!node || node->kind != kExprSymbol || !node->payload.symbol || node->payload.symbol->kind != kSymVariable)
        return 0;
    const auto *variable = static_cast<const Variable *>(node->payload.symbol);
    return variable->locations.Count() > 0 && variable->locations.At(0) && variable->locations.At(0)->location
               ? variable->locations.At(0)->location->size
               : 0;
}



ExprNode *Child(const ExprNode *node, ExprNode *child)
{
    return child == node ? nullptr : child;
}

} // namespace

int TypeAnalyzer::FloatReadSize(const ExprNode *node)
{
    if (!node || node->kind != kExprDeref)
        return 0;
    const ExprNode *cast = Child(node, node->left);
    if (!cast || cast->kind != kExprCast)
        return 0;
    const Type *pointer = Type::ResolveAlias(cast->type);
    const Type *target = pointer && pointer->kind == kTypePointer ? Type::ResolveAlias(pointer->target) : nullptr;
    return target && target->kind == kTypeFloat && (target->size == 4 || target->size == 8) ? target->size : 0;
}

namespace {

// The bytes of the value: the node's, else the variable's it names.
int Width(const ExprNode *node)
{
    if (const int read = TypeAnalyzer::FloatReadSize(node))
        return read;
    const int size = ValueSize(node);
    return size ? size : VariableSize(node);
}

bool FloatSized(const ExprNode *node)
{
    const int size = Width(node);
    return size == 4 || size == 8;
}

// The variable "*(T *)&v" reads: the symbol node of v; none for any other
// node.
ExprNode *ReadVariable(const ExprNode *node)
{
    if (!node || node->kind != kExprDeref)
        return nullptr;
    ExprNode *address = Child(node, node->left);
    for (int depth = 0; address && address->kind == kExprCast && depth < 16; ++depth)
        address = Child(address, address->left);
    if (!address || address->kind != kExprAddressOf)
        return nullptr;
    ExprNode *symbol = Child(address, address->left);
    return symbol && symbol->kind == kExprSymbol && symbol->payload.symbol &&
                   symbol->payload.symbol->kind == kSymVariable
               ? symbol
               : nullptr;
}

} // namespace

bool TypeAnalyzer::IsFloatPlace(const ExprNode *node) const
{
    const Location *loc = nullptr;
    if (node && (node->kind == kExprLocation || node->kind == kExprParamLocation))
        loc = node->payload.location;
    else if (node && node->kind == kExprSymbol && node->payload.symbol &&
             node->payload.symbol->kind == kSymVariable) {
        // A variable the procedure made of such a temporary or register.
        const auto *variable = static_cast<const Variable *>(node->payload.symbol);
        if (variable->locations.Count() > 0 && variable->locations.At(0))
            loc = variable->locations.At(0)->location;
    }
    if (!loc)
        return false;
    if (loc->flags & kLocMemory)
        return false;
    if (loc->kind == kLocTemp)
        return (loc->flags & kLocFloat) != 0;
    if (loc->kind != kLocRegister || !proc_ || !proc_->file || !proc_->file->processor)
        return false;
    Register *reg = proc_->file->processor->GetRegister(loc->reg);
    reg = reg ? reg->Root() : nullptr;
    return reg && reg->kind == 3;
}

bool TypeAnalyzer::IsConversion(const ExprNode *node) const
{
    return node && node->kind == kExprCast && conversions_.count(node) != 0;
}

void TypeAnalyzer::SeedFloatTypes()
{
    conversions_.clear();
    // In a huge procedure (garbage decoded from a broken file) the values
    // the spread below settles keep the propagation from settling: all
    // its passes run. Such a procedure keeps the integer rules alone.
    if (infos_.size() > kMaxFloatSeedInfos)
        return;
    Type *single = symbols_ ? symbols_->FindType("float") : nullptr;
    Type *twice = symbols_ ? symbols_->FindType("double") : nullptr;
    if (!single || !twice)
        return;
    std::unordered_set<const TypeInfo *> marked;
    std::vector<TypeInfo *> work;
    auto mark = [&](TypeInfo *info) {
        if (info && info->node && FloatSized(info->node) && info->node->kind != kExprConstant &&
            marked.insert(info).second)
            work.push_back(info);
    };
    // Each node's own info (InfoOf answers the last of equal trees), made
    // on first use: most procedures hold no floating-point value, and
    // nothing below adds an info or gives one another node.
    std::unordered_map<const ExprNode *, TypeInfo *> own;
    bool ownMade = false;
    auto ownIndex = [&]() -> const std::unordered_map<const ExprNode *, TypeInfo *> & {
        if (!ownMade) {
            ownMade = true;
            for (TypeInfo *info : infos_)
                if (info && info->node)
                    own.emplace(info->node, info);
        }
        return own;
    };
    auto markNode = [&](ExprNode *node) {
        if (!node)
            return;
        const auto &index = ownIndex();
        auto at = index.find(node);
        if (at != index.end())
            mark(at->second);
    };
    // A vector register (xmm0, 16 bytes) that holds a scalar: the bytes
    // the operations on it use.
    std::unordered_map<const TypeInfo *, int> scalar;
    auto markScalar = [&](TypeInfo *info, int size) {
        if (!info || !info->node || (size != 4 && size != 8) || Width(info->node) <= size ||
            !IsFloatPlace(info->node))
            return;
        if (marked.insert(info).second) {
            scalar[info] = size;
            work.push_back(info);
        }
    };
    // A procedure that returns in floating-point registers only.
    bool floatResult = false;
    if (proc_->outputRegs && proc_->file && proc_->file->processor) {
        Processor *cpu = proc_->file->processor;
        int results = 0;
        int floats = 0;
        proc_->outputRegs->ForEachMember([&](uint32_t r) {
            Register *reg = cpu->GetRegister(static_cast<int>(r));
            reg = reg ? reg->Root() : nullptr;
            ++results;
            floats += reg && reg->kind == 3 ? 1 : 0;
        });
        floatResult = results > 0 && floats == results;
    }
    // Evident values.
    for (TypeInfo *info : infos_) {
        ExprNode *n = info->node;
        if (!n)
            continue;
        ExprNode *l = Child(n, n->left);
        ExprNode *r = Child(n, n->right);
        if (n->kind == kExprFloatConstant) {
            mark(info);
        } else if (n->kind == kExprCast) {
            if (IsFloatType(n->type)) {
                mark(info);
                conversions_.insert(n);
            }
        } else if ((n->kind == kExprCompare || (n->kind >= kExprEq && n->kind <= kExprLe)) &&
                   (n->flags & ExprNode::kFloatCompare)) {
            // A compare of floating-point values, or the relation made of one.
            markNode(l);
            markNode(r);
        } else if (n->kind == kExprReturn && floatResult) {
            markNode(l);
        } else if (n->kind == kExprAssign && r && r->kind == kExprCall && IsFloatPlace(l)) {
            // A result the callee returns in a floating-point register.
            markNode(l);
        } else if (IsArithmetic(n->kind)) {
            const TypeInfo *parent = ParentOf(info);
            const bool result = parent && parent->node && parent->node->kind == kExprAssign &&
                                parent->node->right == n && IsFloatPlace(parent->node->left);
            if (IsFloatPlace(l) || IsFloatPlace(r) || result)
                mark(info);
        } else if (n->kind == kExprDeref && (n->flags & ExprNode::kFloatValue) && FloatReadSize(n)) {
            // A read of the format the instruction names (m68k's fmove.s).
            mark(info);
        }
    }
    // Spread over assignments, operations and places.
    // Each info enters the work list once.
    std::set<std::pair<const TypeLoc *, int>> spreadPlaces;
    for (size_t next = 0; next < work.size(); ++next) {
        TypeInfo *info = work[next];
        ExprNode *n = info->node;
        const auto narrowed = scalar.find(info);
        const int size = narrowed != scalar.end() ? narrowed->second : Width(n);
        auto markSized = [&](ExprNode *other) {
            if (other && Width(other) == size && !IsConversion(other))
                markNode(other);
            else if (other && Width(other) > size && !IsConversion(other)) {
                const auto &index = ownIndex();
                auto at = index.find(other);
                if (at != index.end())
                    markScalar(at->second, size);
            }
        };
        if (IsArithmetic(n->kind)) {
            markSized(Child(n, n->left));
            markSized(Child(n, n->right));
        }
        if (TypeInfo *parent = ParentOf(info)) {
            ExprNode *p = parent->node;
            if (p && IsArithmetic(p->kind) && Width(p) == size)
                mark(parent);
            else if (p && p->kind == kExprAssign)
                markSized(Child(p, p->left) == n ? Child(p, p->right) : Child(p, p->left));
        }
        // "*(T *)&v" and v: the same value, when v is as wide.
        if (ExprNode *read = ReadVariable(n))
            if (VariableSize(read) == size)
                markNode(read);
        for (const TypeInfo *up = ParentOf(info); up && up->node && n->kind == kExprSymbol; up = ParentOf(up)) {
            if (up->node->kind == kExprDeref) {
                if (ReadVariable(up->node) == n && VariableSize(n) == Width(up->node))
                    markNode(up->node);
                break;
            }
            if (up->node->kind != kExprCast && up->node->kind != kExprAddressOf)
                break;
        }
        // Every node of the place as wide, once for each width: a place
        // used all over a huge procedure is not walked again for each of
        // its nodes.
        const TypeLoc *place = LocOfInfo(info);
        if (place && spreadPlaces.insert({place, size}).second)
            for (TypeInfo *same : place->infos) {
                if (same && same->node && Width(same->node) == size)
                    mark(same);
                else if (same && same->node && Width(same->node) > size)
                    markScalar(same, size);
            }
    }
    for (TypeInfo *info : work) {
        const auto narrowed = scalar.find(info);
        const int size = narrowed != scalar.end() ? narrowed->second : Width(info->node);
        FixType(info->node, info, size == 4 ? single : twice);
    }
    // A conversion from a floating-point value to an integer: its operand
    // is double, the cast keeps its own type. (None without a marked info.)
    if (marked.empty())
        return;
    const auto &index = ownIndex();
    for (TypeInfo *info : infos_) {
        ExprNode *n = info->node;
        ExprNode *l = n ? Child(n, n->left) : nullptr;
        auto at = l ? index.find(l) : index.end();
        if (n && n->kind == kExprCast && !IsFloatType(n->type) && at != index.end() && marked.count(at->second))
            conversions_.insert(n);
    }
}
