// Control-flow classification of ARM instruction words.
#include "processors/arm/ARMClassifier.h"

#include "processors/Instruction.h"

namespace {

inline uint32_t Bit(uint32_t w, int n) { return (w >> n) & 1; }
inline uint32_t Field(uint32_t w, int lo, int bits) { return (w >> lo) & ((1u << bits) - 1); }

constexpr uint32_t kPC = 15;
constexpr uint32_t kLR = 14;
constexpr uint32_t kSP = 13;

// Data processing with a destination: bits 26-27 clear, not the multiply,
// swap and halfword space (bit 25 clear with bits 4 and 7 set) and not a
// compare (opcodes 8-11, which also hold MRS and MSR).
bool IsDataProcWithDest(uint32_t w)
{
    if (Field(w, 26, 2) != 0)
        return false;
    if (!Bit(w, 25) && Bit(w, 4) && Bit(w, 7))
        return false;
    const uint32_t op = Field(w, 21, 4);
    return op < 8 || op > 11;
}

} // namespace

bool arm_is_guarded(uint32_t w)
{
    const uint32_t cond = w >> 28;
    if (cond == kARMCondAlways || cond == kARMCondNever || arm_transfer_kind(w) != ARMTransfer::None)
        return false;
    // A store of pc, or a doubleword store from an odd register or from
    // the lr/pc pair, is no instruction a compiler makes (data read as
    // code): it guards nothing.
    const uint32_t rd = Field(w, 12, 4);
    if (rd == kPC)
        return false;
    switch (Field(w, 25, 3)) {
    case 0: // STRH, STRD
        if (Field(w, 5, 2) == 3 && ((rd & 1) != 0 || rd >= 14))
            return false;
        return Bit(w, 4) && Bit(w, 7) && !Bit(w, 20) && (Field(w, 5, 2) == 1 || Field(w, 5, 2) == 3);
    case 2: // STR, STRB
        return !Bit(w, 20);
    case 3: // the same with a register offset (bit 4 set: no transfer)
        return !Bit(w, 20) && !Bit(w, 4);
    case 4: // STM
        return !Bit(w, 20);
    default:
        return false;
    }
}

ARMTransfer arm_transfer_kind(uint32_t w)
{
    const uint32_t rd = Field(w, 12, 4);
    // BX Rm and BLX Rm (v4T/v5 forms the text decoder calls undefined).
    if ((w & 0x0FFFFFF0) == 0x012FFF10)
        return Field(w, 0, 4) == kLR ? ARMTransfer::Return : ARMTransfer::IndirectJump;
    if ((w & 0x0FFFFFF0) == 0x012FFF30)
        return ARMTransfer::IndirectCall;
    switch (Field(w, 25, 3)) {
    case 5: // B, BL
        return Bit(w, 24) ? ARMTransfer::BranchLink : ARMTransfer::Branch;
    case 4: // LDM with pc in the list
        return Bit(w, 20) && Bit(w, 15) ? ARMTransfer::Return : ARMTransfer::None;
    case 2:
    case 3: { // LDR pc; a register offset with bit 4 set is no transfer
        if (!Bit(w, 20) || rd != kPC || (Bit(w, 25) && Bit(w, 4)))
            return ARMTransfer::None;
        // LDR pc,[sp],#4: the pop of the return address (#8 and more when
        // the pop also drops the frame's padding).
        const uint32_t step = Field(w, 0, 12);
        const bool pop = !Bit(w, 25) && !Bit(w, 24) && Bit(w, 23) && !Bit(w, 22) && !Bit(w, 21) &&
                         Field(w, 16, 4) == kSP && step >= 4 && step % 4 == 0;
        return pop ? ARMTransfer::Return : ARMTransfer::IndirectJump;
    }
    default:
        break;
    }
    if (IsDataProcWithDest(w) && rd == kPC) {
        // MOV pc,lr and MOVS pc,lr without a shift.
        if ((w & 0x0FEFFFFF) == 0x01A0F00E)
            return ARMTransfer::Return;
        return ARMTransfer::IndirectJump;
    }
    return ARMTransfer::None;
}

uint32_t arm_branch_target(uint32_t word, uint64_t address)
{
    uint32_t off = (word & 0xFFFFFF) << 2;
    if (off & 0x2000000)
        off |= 0xFC000000u;
    return static_cast<uint32_t>(address) + 8 + off;
}

ARMFlow arm_classify(uint32_t word, uint32_t next, bool hasNext, uint64_t address)
{
    ARMFlow flow;
    if ((word & kARMBlxImmediateMask) == kARMBlxImmediate) {
        flow.transfer = ARMTransfer::BranchLink;
        flow.flags = kInsnCall | kInsnDirect;
        flow.target = (arm_branch_target(word, address) + (Bit(word, 24) << 1)) | 1u;
        return flow;
    }
    const uint32_t cond = word >> 28;
    if (cond == kARMCondNever)
        return flow;
    const bool always = cond == kARMCondAlways;
    if ((word & 0x0FFFFFFF) == kARMLoadPcNextWord && hasNext) {
        flow.transfer = ARMTransfer::Branch;
        flow.flags = kInsnJump | kInsnDirect | (always ? 0u : uint32_t(kInsnConditional));
        flow.target = next;
        return flow;
    }
    if (word == kARMMovLrPc && hasNext && (next >> 28) == kARMCondAlways &&
        arm_transfer_kind(next) == ARMTransfer::IndirectJump) {
        flow.transfer = ARMTransfer::IndirectCall;
        flow.flags = kInsnCall | kInsnIndirect;
        flow.length = 8;
        return flow;
    }
    flow.transfer = arm_transfer_kind(word);
    switch (flow.transfer) {
    case ARMTransfer::None:
        if (arm_is_guarded(word)) {
            flow.flags = kInsnJump | kInsnDirect | kInsnConditional;
            flow.target = static_cast<uint32_t>(address + 4);
        }
        break;
    case ARMTransfer::Branch:
        flow.flags = kInsnJump | kInsnDirect | (always ? 0u : uint32_t(kInsnConditional));
        flow.target = arm_branch_target(word, address);
        break;
    case ARMTransfer::BranchLink:
        flow.flags = kInsnCall | kInsnDirect | (always ? 0u : uint32_t(kInsnConditional));
        flow.target = arm_branch_target(word, address);
        break;
    case ARMTransfer::Return:
        flow.flags = always ? uint32_t(kInsnReturn) : uint32_t(kInsnJump | kInsnConditional | kInsnIndirect);
        break;
    case ARMTransfer::IndirectJump:
        flow.flags = kInsnJump | kInsnIndirect | (always ? 0u : uint32_t(kInsnConditional));
        break;
    case ARMTransfer::IndirectCall:
        flow.flags = kInsnCall | kInsnIndirect;
        break;
    }
    return flow;
}
