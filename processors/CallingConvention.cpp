// CallingConvention: register sets, their copying and the placement helpers
// shared by the conventions of every processor.
#include "processors/CallingConvention.h"

#include <climits>
#include <new>

#include "binfile/Type.h"
#include "ircore/Location.h"

namespace {

// Longest register list read; the lists are constant tables ended by -1.
const int kMaxListLength = 256;

// Builds a set of `setSize` members, empty when the size is negative, and the caller owns it. At
// most kMaxListLength entries are read, up to the first -1, and numbers outside 0 to setSize-1 are
// skipped: {0, 1, 16, -1} with size 17 sets members 0, 1 and 16, while with size 16 the 16 is
// dropped.
BitSet *MakeSet(const int *list, int setSize)
{
    BitSet *set = new BitSet(static_cast<uint32_t>(setSize < 0 ? 0 : setSize));
    for (int i = 0; list && i < kMaxListLength && list[i] != -1; ++i)
        if (list[i] >= 0 && list[i] < setSize)
            set->Set(static_cast<uint32_t>(list[i]));
    return set;
}

// The type an alias (typedef) names, following a chain of aliases; the
// chain is bounded, as a broken type list may loop. A type that is no
// alias is its own answer.
const Type *Resolved(const Type *type)
{
    // An alias with no target is answered as itself, and after 32 steps the type reached is
    // answered even if it is still an alias.
    for (int depth = 0; type && type->kind == kTypeAlias && type->target && depth < 32; ++depth)
        type = type->target;
    return type;
}

} // namespace

CallingConvention::CallingConvention(const char *text, int32_t cleans) : name(text), calleeCleans(cleans) {}

// The first call, without a location, restarts the state. Each earlier position is then placed as
// an integer of `pointerSize` bytes (4 when that is not positive), and a failure at any of them
// gives -1.
int CallingConvention::RegisterAtPosition(int position, Type *type, int pointerSize)
{
    Type integer;
    integer.kind = kTypeInteger;
    integer.size = pointerSize > 0 ? pointerSize : 4;
    ParamState state;
    NextArgLocation(state, nullptr, nullptr);
    Location where;
    for (int i = 0; i < position; ++i)
        if (!NextArgLocation(state, &integer, &where))
            return -1;
    // An argument placed on the stack (kind 6) also gives -1.
    return NextArgLocation(state, type, &where) && where.kind == kLocRegister ? where.reg : -1;
}

CallingConvention::~CallingConvention()
{
    delete changedRegs;
    delete inputRegs;
    delete outputRegs;
    delete floatOutputRegs;
}

void CallingConvention::SetRegisterSets(const int *changed, const int *input, const int *output,
                                        const int *floatOutput, int setSize)
{
    // The old sets are freed first, so a second call does not leak them. Every set is rebuilt,
    // empty for a null list, so afterwards none is null and a Get call clears the caller's members
    // instead of leaving them as they were.
    delete changedRegs;
    delete inputRegs;
    delete outputRegs;
    delete floatOutputRegs;
    changedRegs = MakeSet(changed, setSize);
    inputRegs = MakeSet(input, setSize);
    outputRegs = MakeSet(output, setSize);
    floatOutputRegs = MakeSet(floatOutput, setSize);
}

CallingConvention *CallingConvention::Create(const char *text, const int *changed, const int *input,
                                             const int *output, const int *floatOutput, int setSize)
{
    CallingConvention *cc = new CallingConvention(text, 0);
    cc->SetRegisterSets(changed, input, output, floatOutput, setSize);
    return cc;
}

void CallingConvention::CopySet(BitSet &set, const BitSet *from)
{
    if (!from || !set.words)
        return;
    // Example: with a set of 17 members and a `from` of 32, the last word is masked with (1 << 17)
    // - 1, keeping members 0 to 16.
    if (from->nbits >= set.nbits) {
        for (uint32_t w = 0; w < set.nwords; ++w)
            set.words[w] = w < from->nwords ? from->words[w] : 0;
        // Members beyond the caller's size are dropped.
        if (set.nbits % 32 && set.nwords > 0)
            set.words[set.nwords - 1] &= (1u << (set.nbits % 32)) - 1;
        return;
    }
    // The caller's members at or above from's size keep their value.
    for (uint32_t i = 0; i < from->nbits && i < set.nbits; ++i) {
        if (from->Test(i))
            set.Set(i);
        else
            set.Reset(i);
    }
}

bool CallingConvention::IsIntegerLike(const Type *type)
{
    type = Resolved(type);
    return type && (type->kind == kTypeInteger || type->kind == kTypePointer || type->kind == kTypeEnum);
}

bool CallingConvention::IsAggregate(const Type *type)
{
    type = Resolved(type);
    // An aggregate of size 0 (unknown) does not count, so it is placed like any other argument.
    return type && type->size > 0 &&
           (type->kind == kTypeStruct || type->kind == kTypeClass || type->kind == kTypeUnion);
}

bool CallingConvention::IsFloat(const Type *type)
{
    type = Resolved(type);
    return type && type->kind == kTypeFloat;
}

int32_t CallingConvention::StackBytes(const Type *type, int32_t slot)
{
    if (slot <= 0)
        slot = 1;
    // An alias without a size of its own takes the size of what it names.
    const Type *t = type;
    // Example with slot 4: size 6 gives (6 + 3) / 4 * 4 = 8, size 3 gives 4, and size 0 gives 4.
    if (t && t->size == 0)
        t = Resolved(t);
    int32_t size = t ? t->size : 0;
    if (size <= slot)
        return slot;
    return (size + slot - 1) / slot * slot;
}

bool CallingConvention::PlaceInRegister(Location *out, int32_t number)
{
    out->kind = kLocRegister;
    out->reg = static_cast<uint16_t>(number);
    return true;
}

bool CallingConvention::PlaceOnStack(ParamState &state, const Type *type, Location *out, int32_t slot)
{
    int32_t bytes = StackBytes(type, slot);
    // A negative offset, or one that adding `bytes` would push past INT_MAX, is refused, and `out`
    // and the state stay unchanged.
    if (state.stackOffset < 0 || state.stackOffset > INT_MAX - bytes)
        return false;
    out->kind = kLocFrame;
    out->value = state.stackOffset;
    state.stackOffset += bytes;
    return true;
}
