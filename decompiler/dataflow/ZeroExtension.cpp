// Zero extensions of the values that places of a 32-bit width (x86_64's
// eax and its kin, the temporaries made of them) hand to their whole
// register's readers.
#include "decompiler/dataflow/ZeroExtension.h"

#include <algorithm>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "ir/ExprNode.h"
#include "ir/NodeSet.h"
#include "ir/ProcContext.h"
#include "ircore/Location.h"
#include "processors/Processor.h"
#include "processors/Register.h"

namespace {

uint64_t LowMask(int bytes)
{
    return bytes >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * bytes)) - 1;
}

} // namespace

Type *UnsignedType(BinaryFile *file, int bytes)
{
    if (!file)
        file = CurrentProcContext().file;
    if (!file)
        return nullptr;
    const char *name = bytes == 1 ? "unsigned char" : bytes == 2 ? "unsigned short" : "unsigned int";
    if (Type *found = file->symbols.FindType(name))
        return found;
    Type *type = new Type();
    type->kind = kTypeInteger;
    type->name.Assign(name);
    type->size = static_cast<uint16_t>(bytes);
    type->signedness = kTypeUnsigned;
    file->symbols.AddType(type);
    return type;
}

namespace {

bool IsRelation(uint32_t kind)
{
    return (kind >= kExprEq && kind <= kExprLe) || (kind >= kExprUGt && kind <= kExprULe) ||
           kind == kExprLogicalAnd || kind == kExprLogicalOr || kind == kExprLogicalNot;
}

// Whether `value` has no bits above its low `bytes` (read as the machine
// reads it: places and loads of that width come zero-extended).
bool FitsUnsigned(const ExprNode *value, int bytes)
{
    if (!value)
        return false;
    if (ExprNode::IsConstant(value)) {
        const uint64_t v = static_cast<uint64_t>(ExprNode::ConstantValue(value));
        return (v & ~LowMask(bytes)) == 0;
    }
    if (IsRelation(value->kind) || IsZeroExtension(value))
        return true;
    switch (value->kind) {
    // An address the part took whole (mov $table,%edi): the image lies
    // below 4 GB.
    case kExprAddressOf:
    case kExprString:
        return bytes >= 4;
    case kExprSymbol:
        // A variable's value is a load of the node's width.
        if (value->payload.symbol && value->payload.symbol->kind == kSymVariable)
            return value->size > 0 && value->size <= bytes;
        return bytes >= 4 && value->payload.symbol;
    case kExprLocation:
    case kExprParamLocation: {
        const Location *loc = value->payload.location;
        if (!loc)
            return false;
        if (loc->flags & kLocMemory) {
            const int size = value->size > 0 ? value->size : loc->size;
            return size > 0 && size <= bytes;
        }
        // A temporary or a named place of the width (the load of a
        // global of 4 bytes).
        if (loc->kind == kLocTemp)
            return loc->size > 0 && loc->size <= bytes;
        if (loc->kind == kLocName || loc->kind == kLocAbsolute)
            return value->size > 0 && value->size <= bytes;
        // A part of a register read alone (eax): its bits only.
        if (loc->kind == kLocRegister) {
            Processor *cpu = CurrentProcContext().GetProcessor();
            const Register *reg = cpu ? cpu->GetRegister(loc->reg) : nullptr;
            return reg && reg->alias && reg->width > 0 && reg->width <= 8u * static_cast<unsigned>(bytes);
        }
        return false;
    }
    case kExprDeref:
        return value->size > 0 && value->size <= bytes;
    case kExprAnd: {
        // An operation narrower than 8 bytes keeps its sign: only a mask
        // below its sign bit clears the upper bits then.
        if (value->size <= 0 || value->size >= 8)
            return FitsUnsigned(value->left, bytes) || FitsUnsigned(value->right, bytes);
        const int width = value->size < bytes ? value->size : bytes;
        for (const ExprNode *operand : {value->left, value->right})
            if (operand != value && ExprNode::IsConstant(operand)) {
                const int64_t mask = ExprNode::ConstantValue(operand);
                if (mask >= 0 && mask < (int64_t(1) << (8 * width - 1)))
                    return true;
            }
        return false;
    }
    default:
        return false;
    }
}

bool LowBitsOperation(uint32_t kind)
{
    switch (kind) {
    case kExprAdd:
    case kExprSub:
    case kExprMul:
    case kExprAnd:
    case kExprOr:
    case kExprXor:
    case kExprNot:
    case kExprShl:
    case kExprShl2:
        return true;
    default:
        return false;
    }
}

ExprNode *CutConstant(ExprNode *value, int bytes)
{
    const uint64_t v = static_cast<uint64_t>(ExprNode::ConstantValue(value));
    const uint64_t cut = v & LowMask(bytes);
    if (cut == v)
        return value;
    ExprNode *c = CurrentProcContext().NewNode(kExprConstant);
    c->payload.value = static_cast<int64_t>(cut);
    c->size = 8;
    return c;
}

} // namespace

int ZeroExtendedBytes(const Location *location)
{
    if (!location || !(location->flags & kLocZeroExtends) || location->size == 0 || location->size >= 8)
        return 0;
    return location->size;
}

bool IsZeroExtension(const ExprNode *node)
{
    return node && node->kind == kExprCast && (node->flags & ExprNode::kZeroExtensionCast) && node->left &&
           node->left != node;
}

ExprNode *ZeroExtendValue(ExprNode *value, int bytes, bool lowOnly, BinaryFile *file)
{
    if (!value || bytes <= 0 || bytes >= 8 || lowOnly || FitsUnsigned(value, bytes))
        return value;
    // A constant too goes in as a cast: a reader of the low bytes alone
    // takes it with its sign (DropNeedlessZeroExtensions).
    ExprNode *cast = CurrentProcContext().NewNode(kExprCast);
    cast->left = value;
    cast->size = 8;
    cast->flags = ExprNode::kZeroExtensionCast;
    cast->type = UnsignedType(file, bytes);
    return cast;
}

bool ReadsLowBytesOnly(const ExprNode *parent, const ExprNode *child, int bytes)
{
    if (!parent || !child || bytes <= 0)
        return false;
    if (LowBitsOperation(parent->kind) || parent->kind == kExprCompare)
        return parent->size > 0 && parent->size <= bytes;
    if (parent->kind == kExprAssign && parent->right == child && parent->left != child) {
        const ExprNode *target = parent->left;
        if (!target)
            return false;
        if (target->kind == kExprDeref)
            return target->size > 0 && target->size <= bytes;
        if (ExprNode::IsPlaceNode(target) && target->kind != kExprTemp) {
            const Location *loc = target->payload.location;
            const int size = (loc && (loc->flags & kLocMemory)) || target->size <= 0 ? (loc ? loc->size : 0)
                                                                                   : target->size;
            if (loc && loc->kind == kLocTemp)
                return loc->size > 0 && loc->size <= bytes;
            return size > 0 && size <= bytes;
        }
    }
    return false;
}

ExprNode *DropNeedlessZeroExtensions(ExprNode *root)
{
    if (!root)
        return root;
    auto bytesOf = [](const ExprNode *cast) { return cast->type && cast->type->size > 0 ? cast->type->size : 4; };
    // Each node with the low bytes its reader needs (8: all of it): a
    // store of 4 bytes needs 4, an addition passes on what its reader
    // needs, at most its own width.
    struct Item {
        ExprNode **slot;
        int need;
        bool printedLow;   // an argument or returned value
        bool selectValues; // the values node of a select
    };
    ExprNode *top = root;
    // A node linked into two slots serves both readers: it is not cut to
    // the needs of one (its operands keep every extension).
    NodeSet once, twice;
    once.Insert(root);
    ExprNode::VisitPreOrder(root, [&](ExprNode *n) {
        if (ExprNode::IsPlaceNode(n))
            return ExprNode::Walk::kSkip;
        // Each slot that links a node: a node linked again is in two.
        for (ExprNode *child : {n->left, n->right})
            if (child && child != n && !once.Insert(child))
                twice.Insert(child);
        return ExprNode::Walk::kDescend;
    });
    std::vector<Item> stack{{&top, 8, false, false}};
    NodeSet seen;
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        ExprNode *n = *item.slot;
        while (IsZeroExtension(n)) {
            const int bytes = bytesOf(n);
            if (item.need <= bytes || FitsUnsigned(n->left, bytes)) {
                n = n->left;
            } else if (ExprNode::IsConstant(n->left) && !item.printedLow) {
                // A constant read whole: cut (an argument keeps the cast,
                // which prints the constant with its sign).
                n = CutConstant(n->left, bytes);
            } else {
                break;
            }
            *item.slot = n;
        }
        if (!n || ExprNode::IsPlaceNode(n) || !seen.Insert(n))
            continue;
        const int own = IsZeroExtension(n) ? bytesOf(n) : n->size > 0 && n->size < 8 ? n->size : 8;
        int need = 8;
        if (LowBitsOperation(n->kind) || IsZeroExtension(n)) {
            // The low bytes of the result come from the low bytes of the
            // operands: as many as the reader needs (a shared node serves
            // readers of every width), at most the operation's own width.
            need = twice.Contains(n) ? own : std::min(own, item.need);
        } else if (!IsRelation(n->kind) && n->kind != kExprSelect && n->kind != kExprAssign &&
                   n->kind != kExprSequence && n->kind != kExprCall && n->kind != kExprReturn &&
                   n->kind != kExprCast && n->kind != kExprDeref) {
            // Any other operation of its own width (a 32-bit shift right,
            // division, compare) reads that much of its operands.
            need = own;
        }
        for (ExprNode **slot : {&n->left, &n->right}) {
            if (!*slot || *slot == n)
                continue;
            int childNeed = need;
            bool values = false;
            if (n->kind == kExprAssign && slot == &n->right && n->left != *slot) {
                for (int b = 1; b < 8 && childNeed == 8; ++b)
                    if (ReadsLowBytesOnly(n, *slot, b))
                        childNeed = b;
            } else if (n->kind == kExprSelect) {
                // c ? a : b: the condition is read whole, the values (the
                // second select) as the select's reader reads them.
                const int through = twice.Contains(n) ? 8 : item.need;
                childNeed = item.selectValues || slot == &n->right ? through : 8;
                values = !item.selectValues && slot == &n->right;
            }
            const bool low = n->kind == kExprReturn || n->kind == kExprSequence ||
                             (n->kind == kExprCall && slot == &n->right);
            stack.push_back({slot, childNeed, low, values});
        }
    }
    return top;
}
