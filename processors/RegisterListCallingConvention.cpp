// RegisterListCallingConvention: placement from a register list, then the
// stack.
#include "processors/RegisterListCallingConvention.h"

#include <cstdint>
#include <vector>

#include "binfile/Type.h"
#include "ircore/Location.h"

namespace {

// Longest argument-register list read.
const int kMaxRegisters = 16;

} // namespace

// The convention is caller-cleans (0 passed to the base). places_ is a copy, but the register list
// is held only by pointer, so that list must outlive the convention.
RegisterListCallingConvention::RegisterListCallingConvention(const char *text, const ArgumentPlaces &places)
    : CallingConvention(text, 0), places_(places)
{
}

bool RegisterListCallingConvention::NextAggregateRegisters(ParamState &state, Type *type, std::vector<Location> &words)
{
    // The walk is refused when structs go by reference, when there is no list, when the type is
    // not an aggregate, or when the position is out of range or on the -1 end marker. In each of
    // those cases the caller puts the struct on the stack whole.
    const int *list = places_.registers;
    if (aggregatesByReference_ || !list || !IsAggregate(type) || state.nextIntReg < 0 ||
        state.nextIntReg >= kMaxRegisters || list[state.nextIntReg] == -1)
        return false;
    // A slot of 0 or less falls back to 4, so the division below never divides by zero.
    const int32_t slot = places_.slot > 0 ? places_.slot : 4;
    const int32_t bytes = StackBytes(type, slot);
    words.clear();
    // Example: with 12 bytes and 4-byte slots, left is 3; if only two registers remain, two words
    // get registers and one word's 4 bytes are added to stackOffset.
    int32_t left = bytes / slot;
    while (left > 0 && state.nextIntReg < kMaxRegisters && list[state.nextIntReg] != -1) {
        Location word;
        PlaceInRegister(&word, list[state.nextIntReg++]);
        words.push_back(word);
        --left;
    }
    // The words past the registers go on the stack.
    if (left > 0 && state.stackOffset >= 0 && state.stackOffset <= INT32_MAX - left * slot)
        state.stackOffset += left * slot;
    return true;
}

bool RegisterListCallingConvention::NextArgLocation(ParamState &state, Type *type, Location *out)
{
    // A null out means restart rather than place.
    if (!out) {
        // nextIntReg counts positions in the list.
        state.nextIntReg = 0;
        state.nextFloatReg = 0;
        state.stackOffset = places_.firstStackOffset;
        return true;
    }
    if (IsAggregate(type)) {
        // A one-slot pointer type stands in for the struct, and the recursion places it by the
        // non-aggregate path.
        if (aggregatesByReference_) {
            Type pointer;
            pointer.kind = kTypePointer;
            pointer.size = static_cast<uint16_t>(places_.slot);
            return NextArgLocation(state, &pointer, out);
        }
        std::vector<Location> words;
        // When the struct's words took registers, those registers are already used and no single
        // location exists, so the answer is false.
        if (NextAggregateRegisters(state, type, words))
            return false;
        return PlaceOnStack(state, type, out, places_.slot);
    }
    // Floating-point and other non-integer-like arguments are not placed by this rule.
    if (!IsIntegerLike(type))
        return false;
    const int *list = places_.registers;
    // The position only advances past registers, so it stops at the end
    // marker.
    if (list && state.nextIntReg >= 0 && state.nextIntReg < kMaxRegisters && list[state.nextIntReg] != -1)
        return PlaceInRegister(out, list[state.nextIntReg++]);
    return PlaceOnStack(state, type, out, places_.slot);
}
