// Constants passed in stack slots wider than their parameters take the
// parameters' widths (see StackConstantArguments.h):
//   f(..., 7L)      f(..., 7)        f's stack parameter an int
#include "decompiler/StackConstantArguments.h"

#include <cstdint>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "binfile/VariablePlaces.h"
#include "decompiler/ArgumentCalls.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/RegisterParameters.h"
#include "ir/ExprNode.h"
#include "ir/Statement.h"
#include "ir/StatementRoots.h"
#include "ircore/Location.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"

namespace {

// Longest argument chain looked at.
constexpr int kMaxLinks = 64;

// A stack parameter narrower than its slot: its offset in the argument
// area and the bytes the callee takes of it.
struct StackParameter {
    int64_t offset;
    int bytes;
};

// The bytes of an integer type of 1 to 4 bytes; 0 for any other type.
int NarrowIntegerBytes(const Type *type)
{
    type = Type::ResolveAlias(type);
    if (!type || (type->kind != kTypeInteger && type->kind != kTypeEnum) || type->size < 1 || type->size > 4)
        return 0;
    return type->size;
}

// The callee's stack parameters narrower than a slot, by its declaration
// (placed by the convention) or else by the slots its own code reads.
std::vector<StackParameter> NarrowStackParameters(const Proc &callee, CallingConvention &cc, int64_t first)
{
    std::vector<StackParameter> found;
    const Function *declared = callee.function;
    if (declared && !declared->parameters.IsEmpty()) {
        ParamState state;
        cc.NextArgLocation(state, nullptr, nullptr);
        for (const Variable *p : declared->parameters) {
            Location place;
            if (!p || !p->type || !cc.NextArgLocation(state, p->type, &place))
                return {};
            if (place.kind != kLocFrame)
                continue;
            if (const int bytes = NarrowIntegerBytes(p->type))
                found.push_back({place.value - first, bytes});
        }
        return found;
    }
    for (const Variable *p : callee.Params()) {
        const Location *place = FirstLocation(p);
        if (!place || place->kind != kLocFrame || place->value < first)
            continue;
        int bytes = NarrowIntegerBytes(p->type);
        // Without a type of its own (none, or a placeholder known by name):
        // the bytes the callee reads of it.
        const Type *type = Type::ResolveAlias(p->type);
        if (!bytes && (!type || type->kind == kTypeNamed) && place->size >= 1 && place->size <= 4)
            bytes = place->size;
        if (bytes)
            found.push_back({place->value - first, bytes});
    }
    return found;
}

// Whether `bytes` bytes hold `value`, read signed or unsigned.
bool Fits(int64_t value, int bytes)
{
    const int bits = 8 * bytes;
    const int64_t low = -(int64_t(1) << (bits - 1));
    const int64_t high = (int64_t(1) << bits) - 1;
    return value >= low && value <= high;
}

// Narrows the constants among the call's stack arguments (the links past
// its register arguments, each filling whole slots of `word` bytes).
int NarrowCall(Proc &proc, ExprNode *call, const std::vector<StackParameter> &params, int32_t word)
{
    int narrowed = 0;
    int64_t offset = 0;
    ExprNode *link = call->right;
    for (int guard = 0; link && link != call && guard < kMaxLinks; ++guard, link = link->right) {
        if (link->kind != kExprSequence || !link->left)
            break;
        if (link->flags & ExprNode::kConventionLink)
            continue;
        ExprNode *value = link->left;
        // A link made of a push keeps the push's size.
        int size = value->size > 0 ? value->size : word;
        if (link->size > 0 && link->size < size)
            size = link->size;
        const int64_t slot = offset;
        offset += (size + word - 1) / word * word;
        if (value->kind != kExprLocation || !ExprNode::IsConstantValue(value))
            continue;
        const Location *place = value->payload.location;
        for (const StackParameter &p : params) {
            if (p.offset != slot || place->size <= p.bytes || !Fits(place->value, p.bytes))
                continue;
            Location *narrow = proc.NewLocation(kLocConstant);
            if (!narrow)
                break;
            narrow->value = place->value;
            narrow->flags = place->flags;
            narrow->size = static_cast<uint8_t>(p.bytes);
            ExprNode *node = proc.NewExprNode(kExprLocation);
            node->payload.location = narrow;
            node->size = static_cast<int16_t>(p.bytes);
            link->left = proc.NoteLocationNode(node);
            ++narrowed;
            break;
        }
    }
    return narrowed;
}

} // namespace

int NarrowStackConstantArguments(Proc &proc)
{
    Processor *cpu = proc.file ? proc.file->processor : nullptr;
    // Slots wider than an int: a 64-bit processor's.
    if (!cpu || cpu->pointerSize != 8)
        return 0;
    const int32_t word = cpu->pointerSize;
    int narrowed = 0;
    ForEachArgumentCall(proc.Analysis().blocks, [&](const ArgumentCall &c) {
        const Proc *callee = c.callee;
        if (!callee || callee->jumpsOut)
            return;
        const Function *declared = callee->function;
        CallingConvention *cc = declared && declared->convention ? declared->convention
                                                                 : cpu->GetDefaultCallingConvention(proc.file);
        const int64_t first = cc ? FirstStackArgumentOffset(*cc) : -1;
        if (first < 0)
            return;
        const std::vector<StackParameter> params = NarrowStackParameters(*callee, *cc, first);
        if (!params.empty())
            narrowed += NarrowCall(proc, c.call, params, word);
    });
    return narrowed;
}
