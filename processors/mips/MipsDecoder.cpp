// MIPS decoding for code discovery.
#include "processors/mips/MipsDecoder.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "processors/mips/MipsBranchTable.h"
#include "processors/mips/MipsDisassembler.h"
#include "processors/mips/MipsFloat.h"
#include "processors/mips/MipsOpcode.h"
#include "processors/mips/MipsRegisterTable.h"

namespace {

constexpr uint32_t kJalrRaT9 = 0x0320F809;  // jalr ra,t9
constexpr uint32_t kJrT9 = 0x03200008;     // jr t9

const char* Mnemonic(const MipsDecodedInsn& insn)
{
    return insn.row >= 0 && size_t(insn.row) < kMipsOpcodeCount ? kMipsOpcodes[insn.row].mnemonic : "";
}

uint64_t BranchTarget(uint64_t address, uint32_t w)
{
    return address + 4 + (uint64_t(int64_t(MipsSimm(w))) << 2);
}

uint64_t JumpTarget(uint64_t address, uint32_t w)
{
    return ((address + 4) & ~uint64_t(0x0FFFFFFF)) | (uint64_t(MipsIndex(w)) << 2);
}

}  // namespace

bool MipsDecoder::DecodeInsn(const uint8_t* bytes, size_t size, uint64_t address, MipsDecodedInsn& insn) const
{
    insn = MipsDecodedInsn();
    insn.address = address;
    insn.mode = 32;
    WordReader reader(bytes, size, MipsByteOrder(bigEndian_));
    if (!reader.Read32(insn.word))
        return false;
    insn.length = 4;
    insn.hasNextWord = reader.Read32(insn.nextWord);
    insn.row = MipsFindOpcodeIndex(insn.word);
    if (insn.row < 0 && !MipsFormatFloat(address, insn.word, insn.text, sizeof(insn.text)))
        std::snprintf(insn.text, sizeof(insn.text), ".long 0x%" PRIx32, insn.word);
    else if (insn.row >= 0)
        MipsFormatInsn(address, insn.word, insn.text, sizeof(insn.text));

    if (IsCall(insn))
        return true;
    if (IsBranch(insn))
        return true;
    return IsReturn(insn);
}

bool MipsDecoder::IsCall(MipsDecodedInsn& insn)
{
    // lw t9,offset(gp) then jalr ra,t9 (and its delay slot): one call
    // through the GOT slot at that offset.
    if ((insn.word >> 16) == 0x8F99 && insn.hasNextWord && insn.nextWord == kJalrRaT9) {
        insn.flags |= kMipsInsnCall | kMipsInsnGotCall;
        insn.gotOffset = MipsSimm(insn.word);
        insn.length = 12;
        return true;
    }
    // lw t9,offset(gp) then jr t9: a tail jump through the same slot.
    if ((insn.word >> 16) == 0x8F99 && insn.hasNextWord && insn.nextWord == kJrT9) {
        insn.flags |= kMipsInsnJump | kMipsInsnGotCall;
        insn.gotOffset = MipsSimm(insn.word);
        insn.length = 12;
        return true;
    }
    // bal (bgezal zero) is a direct call like jal, except when it goes to
    // the word after its slot: position-independent code reading its own
    // address into ra.
    if (MipsOp(insn.word) == 1 && MipsRt(insn.word) == 0x11 && MipsRs(insn.word) == 0) {
        const uint64_t target = BranchTarget(insn.address, insn.word) & 0xFFFFFFFFu;
        if (target == ((insn.address + 8) & 0xFFFFFFFFu))
            return false;
        insn.flags |= kMipsInsnCall | kMipsInsnDirect;
        insn.target = target;
        return true;
    }
    const char* m = Mnemonic(insn);
    if (std::strncmp(m, "jal", 3) != 0)
        return false;
    insn.flags |= kMipsInsnCall;
    if (std::strcmp(m, "jal") == 0) {
        insn.flags |= kMipsInsnDirect;
        insn.target = JumpTarget(insn.address, insn.word);
    } else {
        // jalr: the destination is always in a register, whichever it is.
        insn.flags |= kMipsInsnIndirect;
    }
    return true;
}

bool MipsDecoder::IsBranch(MipsDecodedInsn& insn)
{
    // bc1f, bc1t (op 0x11, rs 8, not the "likely" forms), which the table
    // does not name: conditional branches on a floating-point compare.
    if (MipsOp(insn.word) == 0x11 && MipsRs(insn.word) == 8 && !((insn.word >> 17) & 1)) {
        insn.flags |= kMipsInsnJump | kMipsInsnConditional | kMipsInsnDirect;
        insn.length = 8;
        insn.target = BranchTarget(insn.address, insn.word);
        return true;
    }
    const char* m = Mnemonic(insn);
    if (!MipsFindBranch(m))
        return false;
    bool always = MipsOp(insn.word) == 2 || (insn.word >> 16) == 0x1000;  // j, beq zero,zero
    insn.flags |= always ? kMipsInsnJump : (kMipsInsnJump | kMipsInsnConditional);
    insn.length = 8;
    insn.flags |= kMipsInsnDirect;
    insn.target = MipsOp(insn.word) == 2 ? JumpTarget(insn.address, insn.word)
                                         : BranchTarget(insn.address, insn.word);
    return true;
}

bool MipsDecoder::IsReturn(MipsDecodedInsn& insn)
{
    // break, and teq of a register with itself (gcc's trap), never fall
    // through: the path ends there, with no delay slot.
    const char* m = Mnemonic(insn);
    if (std::strcmp(m, "break") == 0 || (std::strcmp(m, "teq") == 0 && MipsRs(insn.word) == MipsRt(insn.word))) {
        insn.flags |= kMipsInsnReturn;
        return true;
    }
    if (std::strcmp(m, "jr") != 0)
        return false;
    insn.length = 8;
    if (MipsRs(insn.word) == uint32_t(kMipsRegRa))
        insn.flags |= kMipsInsnReturn | kMipsInsnReturnOperand;
    else
        insn.flags |= kMipsInsnJump | kMipsInsnIndirect;  // switch tables, tail calls
    return true;
}
