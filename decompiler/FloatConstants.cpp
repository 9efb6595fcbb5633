// FoldFloatConstants: integer constants and constant-pool reads that the
// code uses as floating-point values become floating-point constants.
#include "decompiler/FloatConstants.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Section.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "binfile/VariablePlaces.h"
#include "decompiler/Proc.h"
#include "decompiler/RegisterParameters.h"
#include "ir/ExprNode.h"
#include "ir/ExprNodeRewrite.h"
#include "ircore/Location.h"
#include "processors/Processor.h"
#include "processors/Register.h"

namespace {

// The number of bytes of the floating-point type, 0 for any other type.
int FloatTypeSize(const Type *declared)
{
    const Type *type = Type::ResolveAlias(declared);
    return type && type->kind == kTypeFloat && (type->size == 4 || type->size == 8) ? type->size : 0;
}

// The register of a register location node, through its aliases to the
// whole register; none for anything else.
const Register *RootRegister(const Proc &proc, const ExprNode *node)
{
    if (!ExprNode::IsRegister(node) || !proc.file || !proc.file->processor)
        return nullptr;
    Register *reg = proc.file->processor->GetRegister(node->payload.location->reg);
    return reg ? reg->Root() : nullptr;
}

// What FloatWidth answers for a floating-point register that does not tell
// the value's width.
constexpr int kSomeWidth = -1;

// The width of the floating-point value the node holds: its type's, a
// symbol's declared type's, or that of a floating-point register read in 4
// or 8 bytes; kSomeWidth for a floating-point register of another width; 0
// when nothing says it holds one.
int FloatWidth(const Proc &proc, const ExprNode *node)
{
    if (!node)
        return 0;
    if (node->kind == kExprFloatConstant)
        return node->size == 4 ? 4 : 8;
    // A type that says more bytes than an integer register holds is not
    // the register's value.
    if (int size = FloatTypeSize(node->type)) {
        const Register *reg = RootRegister(proc, node);
        const int held = ExprNode::IsRegister(node) ? (node->size ? node->size : node->payload.location->size) : 0;
        return reg && reg->kind != 3 && held && held != size ? 0 : size;
    }
    if (node->kind == kExprSymbol && node->payload.symbol)
        if (int size = FloatTypeSize(node->payload.symbol->type))
            return size;
    const Register *reg = RootRegister(proc, node);
    if (!reg || reg->kind != 3)
        return 0;
    const int size = node->size ? node->size : node->payload.location->size;
    // A register wider than the value (x87, SSE) says only that it holds
    // one: the other operand gives the width.
    return size == 4 || size == 8 ? size : kSomeWidth;
}

// A variable or label at an address of the file (not a frame or register
// variable).
bool InMemory(const Symbol *symbol)
{
    return symbol && (symbol->kind == kSymVariable || symbol->kind == kSymLabel) &&
           symbol->location.kind == kLocAbsolute;
}

// The address a node computes when it is a known constant: a constant, the
// address of a symbol, a cast of either, and sums with constants.
bool ConstantAddress(const ExprNode *node, uint64_t &address, int depth = 0)
{
    if (!node || depth > 8)
        return false;
    if (ExprNode::IsConstantValue(node)) {
        address = static_cast<uint64_t>(ExprNode::ConstantValue(node));
        return true;
    }
    const ExprNode *l = node->left != node ? node->left : nullptr;
    const ExprNode *r = node->right != node ? node->right : nullptr;
    switch (node->kind) {
    case kExprAddressOf:
        if (l && l->kind == kExprSymbol && InMemory(l->payload.symbol)) {
            address = l->payload.symbol->GetAddress().Value();
            return true;
        }
        return false;
    case kExprCast:
        return ConstantAddress(l, address, depth + 1);
    case kExprAdd:
    case kExprSub: {
        uint64_t a = 0, b = 0;
        if (!ConstantAddress(l, a, depth + 1) || !ConstantAddress(r, b, depth + 1))
            return false;
        address = node->kind == kExprAdd ? a + b : a - b;
        return true;
    }
    default:
        return false;
    }
}

// The address and width of a read from a constant address: a memory
// location at a constant or absolute address, or a dereference of a
// constant address; `element` is the width of an array element read.
bool ConstantRead(const ExprNode *node, int element, uint64_t &address, int &size)
{
    if (!node)
        return false;
    if (ExprNode::IsMemoryReference(node)) {
        const Location *loc = node->payload.location;
        if (loc->kind == kLocConstant)
            address = static_cast<uint64_t>(loc->value);
        else if (loc->kind == kLocAbsolute)
            address = loc->address.Value();
        else
            return false;
        size = node->size ? node->size : loc->size;
        return true;
    }
    if (node->kind == kExprDeref && node->left != node && ConstantAddress(node->left, address)) {
        size = node->size;
        return true;
    }
    // A variable read by name, and an element of one at a constant index
    // ((&v)[1]), read where it lies.
    if (node->kind == kExprSymbol && InMemory(node->payload.symbol)) {
        address = node->payload.symbol->GetAddress().Value();
        size = node->size;
        return true;
    }
    if (node->kind == kExprArrayElement && node->left != node && node->right != node &&
        ExprNode::IsConstantValue(node->right) && ConstantAddress(node->left, address) && element > 0) {
        address += static_cast<uint64_t>(ExprNode::ConstantValue(node->right)) * static_cast<uint64_t>(element);
        size = node->size;
        return true;
    }
    return false;
}

class Folder {
public:
    explicit Folder(Proc &proc) : proc_(proc) {}

    ExprNode *Visit(ExprNode *node)
    {
        switch (node->kind) {
        case kExprAssign:
        case kExprAdd:
        case kExprSub:
        case kExprMul:
        case kExprDiv:
        case kExprCompare:
        case kExprEq:
        case kExprNe:
        case kExprGt:
        case kExprLt:
        case kExprGe:
        case kExprLe:
            if (node->left && node->right && node->left != node && node->right != node) {
                // The destination of an assignment stays what it is.
                if (node->kind != kExprAssign)
                    Beside(node->right, node->left);
                Beside(node->left, node->right);
            }
            break;
        case kExprCall:
            Arguments(node);
            break;
        default:
            break;
        }
        // A read typed floating point on its own.
        // (Not a symbol: its node may also be the operand of an address-of.)
        if (int width = FloatTypeSize(node->type))
            if (node->kind != kExprSymbol && node->kind != kExprArrayElement)
                if (ExprNode *value = ReadOnlyValue(node, width))
                    return value;
        // A read from read-only data into a floating-point register (a
        // constant-pool entry), whatever the analysis made of its type,
        // when its bits are a number a program would write.
        if ((node->flags & ExprNode::kFloatAccess) && (node->kind == kExprDeref || ExprNode::IsMemoryReference(node)))
            if (ExprNode *value = ReadOnlyValue(node, Bytes(node->size), true))
                return value;
        return node;
    }

private:
    // The arguments of a call whose parameter is floating point: typed so
    // by the callee's declaration, or held in a floating-point register by
    // the procedure the callee is.
    void Arguments(ExprNode *call)
    {
        const ExprNode *callee = call->left != call ? call->left : nullptr;
        const Symbol *symbol = callee && callee->kind == kExprSymbol ? callee->payload.symbol : nullptr;
        if (!symbol)
            return;
        const Function *function = nullptr;
        const Proc *known = nullptr;
        if (symbol->kind == kSymFunction) {
            function = static_cast<const Function *>(symbol);
        } else if (symbol->kind == kSymProc) {
            known = static_cast<const Proc *>(symbol);
            function = known->function;
        }
        if (!function && !known)
            return;
        std::vector<Variable *> parameters;
        if (function)
            parameters.assign(function->parameters.begin(), function->parameters.end());
        else
            parameters = ArgumentParameters(*known);
        ExprNode **link = call->right != call ? &call->right : nullptr;
        for (size_t i = 0; link && *link && i < parameters.size() && i < 4096; ++i) {
            ExprNode *&argument = (*link)->kind == kExprSequence ? (*link)->left : *link;
            ExprNode **next = (*link)->kind == kExprSequence && (*link)->right != *link ? &(*link)->right : nullptr;
            if (argument && argument != *link)
                Argument(parameters[i], function != nullptr, argument, function ? 0 : FloatParameter(*known, parameters[i]));
            link = next;
        }
    }

    // 4 when the callee's own code reads the parameter as a float, 8 when
    // it takes a double in the parameter's register and the next (its
    // inference noted them), else 0.
    static int FloatParameter(const Proc &callee, const Variable *parameter)
    {
        const Location *place = FirstLocation(parameter);
        if (!place)
            return 0;
        if (place->kind == kLocRegister && place->reg < 32) {
            if (callee.pairDoubles & (1u << place->reg))
                return 8;
            return (callee.floatRegParams & (1u << place->reg)) ? 4 : 0;
        }
        if (place->kind == kLocFrame && place->value >= 0 && place->value % 4 == 0 && place->value / 4 < 32)
            return (callee.floatStackParams & (1u << (place->value / 4))) ? 4 : 0;
        return 0;
    }

    // One argument given to `parameter`: a declared floating-point type
    // gives the width; a floating-point register of the procedure's own
    // parameters says only that it holds one.
    void Argument(const Variable *parameter, bool declared, ExprNode *&argument, int known)
    {
        if (!parameter || argument->kind == kExprFloatConstant)
            return;
        int width = known ? known : FloatTypeSize(parameter->type);
        if (!width && !declared) {
            const Location *place = FirstLocation(parameter);
            Register *reg = place && place->kind == kLocRegister && proc_.file && proc_.file->processor
                                      ? proc_.file->processor->GetRegister(place->reg)
                                      : nullptr;
            if (reg && reg->Root() && reg->Root()->kind == 3)
                width = argument->size == 4 || argument->size == 8 ? argument->size : 0;
        }
        if (width != 4 && width != 8)
            return;
        if (ExprNode::IsConstantValue(argument) && (argument->size == 0 || argument->size == width)) {
            const int64_t value = ExprNode::ConstantValue(argument);
            // A 4-byte constant may come sign-extended.
            const uint64_t bits = width == 4 && value < 0 && value >= INT32_MIN
                                      ? static_cast<uint64_t>(value) & 0xffffffffu
                                      : static_cast<uint64_t>(value);
            if ((width == 4 && bits > 0xffffffffu) || (!declared && !PlausibleFloatBits(bits, width)))
                return;
            argument = NewFloat(FloatFromBits(bits, width), width);
            return;
        }
        if (ExprNode *value = ReadOnlyValue(argument, width))
            argument = value;
    }

    // The operand `other` beside the floating-point operand `floating`.
    void Beside(ExprNode *floating, ExprNode *&other)
    {
        int width = FloatWidth(proc_, floating);
        if (!width || other->kind == kExprFloatConstant)
            return;
        if (width == kSomeWidth)
            width = other->size ? other->size : FloatWidth(proc_, other);
        if (width != 4 && width != 8)
            return;
        if (ExprNode::IsConstantValue(other) && (other->size == 0 || other->size == width)) {
            const uint64_t bits = static_cast<uint64_t>(ExprNode::ConstantValue(other));
            if (width == 4 && bits > 0xffffffffu)
                return;
            if (PlausibleFloatBits(bits, width))
                other = NewFloat(FloatFromBits(bits, width), width);
            return;
        }
        if (ExprNode *value = ReadOnlyValue(other, width))
            other = value;
    }

    ExprNode *ReadOnlyValue(const ExprNode *node, int width, bool plausible = false)
    {
        uint64_t address = 0, bits = 0;
        int size = 0;
        if ((width != 4 && width != 8) || !ConstantRead(node, width, address, size) ||
            (size != 0 && Bytes(size) != width))
            return nullptr;
        if (!ReadOnlyBits(proc_.file, address, width, bits) || (plausible && !PlausibleFloatBits(bits, width)))
            return nullptr;
        return NewFloat(FloatFromBits(bits, width), width);
    }

    // The bytes a node's size stands for (SPARC gives some in bits).
    int Bytes(int size) const
    {
        return proc_.file && proc_.file->processor ? proc_.file->processor->AccessBytes(size) : size;
    }

    ExprNode *NewFloat(double value, int width)
    {
        ExprNode *node = proc_.NewExprNode(kExprFloatConstant);
        node->payload.real = value;
        node->size = static_cast<int16_t>(width);
        return node;
    }

    Proc &proc_;
};

} // namespace

double FloatFromBits(uint64_t bits, int size)
{
    if (size == 4) {
        const uint32_t word = static_cast<uint32_t>(bits);
        float value;
        std::memcpy(&value, &word, sizeof value);
        return value;
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool PlausibleFloatBits(uint64_t bits, int size)
{
    if (bits == 0)
        return true;
    const double value = FloatFromBits(bits, size);
    if (std::fpclassify(value) != FP_NORMAL)
        return false;
    // Written by a person: given back by at most 12 significant digits (6
    // for a float, which holds hardly more).
    char text[64];
    snprintf(text, sizeof text, "%.*g", size == 4 ? 6 : 12, value);
    const double back = strtod(text, nullptr);
    return size == 4 ? static_cast<float>(back) == static_cast<float>(value) : back == value;
}

bool ReadOnlyBits(BinaryFile *file, uint64_t address, int size, uint64_t &bits)
{
    if (!file || (size != 4 && size != 8) || !file->IsOpen())
        return false;
    const Section *section = file->FindSectionByAddress(Address(address));
    if (!section || !section->IsMapped() || (section->flags & (kSectWrite | kSectZeroFill)) ||
        !section->ContainsAddress(Address(address)) || address - section->start.Value() + size > section->size)
        return false;
    const uint32_t offset = section->FileOffsetOf(Address(address));
    if (offset > file->fileSize || file->fileSize - offset < static_cast<uint32_t>(size) || !file->Seek(offset))
        return false;
    uint8_t bytes[8] = {};
    if (file->Read(bytes, static_cast<uint32_t>(size)) != static_cast<uint32_t>(size))
        return false;
    bits = 0;
    for (int i = 0; i < size; ++i) {
        const int at = file->bigEndian ? i : size - 1 - i;
        bits = (bits << 8) | bytes[at];
    }
    return true;
}

void FoldFloatConstants(Proc &proc)
{
    Folder folder(proc);
    ForEachExpression(proc, [&folder](ExprNode *root) {
        return RewritePostOrderWith(root, [&folder](ExprNode *n) { return folder.Visit(n); });
    });
}
