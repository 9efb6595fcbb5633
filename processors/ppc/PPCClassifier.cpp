// Control-flow classification of decoded PowerPC instructions.
#include "processors/ppc/PPCClassifier.h"

#include "processors/ppc/PPCConditionTable.h"
#include "processors/ppc/PPCDecoder.h"

#include <cstring>

bool PPCClassifier::DecodeInsn(PPCInsn &insn, const uint8_t *bytes, size_t size)
{
    // A target left over from an earlier instruction must not survive.
    insn.flags = 0;
    insn.target = 0;
    // The length is set before decoding, so even an undecodable instruction advances the walk by
    // 4.
    insn.length = static_cast<uint16_t>(kPPCInsnLength);
    // The address is cut to 32 bits for the decoder, which computes relative targets modulo 2^32.
    ppc_disassemble_bytes(bytes, size, static_cast<uint32_t>(insn.address), insn.text,
                          sizeof insn.text);
    insn.SplitMnemonic();
    // The size check comes after decoding, so short input still gets its "?" text and mnemonic but
    // is never classified.
    if (size < kPPCInsnLength || !bytes)
        return false;
    return Classify(insn);
}

bool PPCClassifier::Classify(PPCInsn &insn)
{
    // Order matters. IsReturn takes every mnemonic starting with "blr" before IsCall's "bl" prefix
    // could claim it. blt and ble reach IsBranch's table before that prefix is tried.
    return IsReturn(insn) || IsBranch(insn) || IsCall(insn);
}

bool PPCClassifier::IsReturn(PPCInsn &insn)
{
    // This is a prefix match, so "blrl" is flagged as a return as well.
    if (strncmp(insn.mnemonic, "blr", 3) != 0)
        return false;
    insn.flags |= kPPCFlagReturn;
    return true;
}

const char *PPCClassifier::ConditionOperand(const PPCInsn &insn)
{
    const char *first = insn.operands[0];
    // When the first operand is a field such as "cr1", the condition name is the next operand.
    if (first && strncmp(first, "cr", 2) == 0)
        return insn.operands[1];
    return first;
}

bool PPCClassifier::IsBranch(PPCInsn &insn)
{
    // Exact blr and bl are left to IsReturn and IsCall even when IsBranch is called on its own.
    if (strcmp(insn.mnemonic, "blr") == 0 || strcmp(insn.mnemonic, "bl") == 0)
        return false;
    insn.SplitOperands();
    // An exact "bclr" with no known condition (for example so or ns) is not classified.
    if (strcmp(insn.mnemonic, "bclr") == 0) {
        // A conditional return (beqlr): a jump through lr that may fall
        // through, so the walk goes on after it.
        if (FindPPCCondition(ConditionOperand(insn)) < 0)
            return false;
        insn.flags |= kPPCFlagJump | kPPCFlagConditional | kPPCFlagIndirect;
        return true;
    }
    PPCTargetRule rule;
    int code;
    if (strcmp(insn.mnemonic, "bc") == 0) {
        int row = FindPPCCondition(ConditionOperand(insn));
        if (row < 0)
            return false;
        rule = PPCTargetRule::ThirdOrSecond;
        code = kPPCConditionTable[row].code;
    } else {
        int row = FindPPCBranchRow(insn.mnemonic);
        if (row < 0)
            return false;
        rule = kPPCBranchTable[row].targetRule;
        code = kPPCBranchTable[row].code;
    }
    if (rule == PPCTargetRule::Register) {
        // bctr: the destination is in the count register.
        insn.flags |= kPPCFlagJump | kPPCFlagIndirect;
        return true;
    }
    if (!insn.operands[0])
        return false;
    // The flags are set before parsing, so a jump with an unreadable target is still recorded as a
    // jump. Only the direct mark and the target are withdrawn below.
    insn.flags |= kPPCFlagJump | kPPCFlagDirect;
    if (!ParseTarget(rule, insn)) {
        // No target known: never let the walker follow a stale or zero one.
        insn.flags &= ~kPPCFlagDirect;
        insn.target = 0;
    }
    // Only b and ba carry code 1; every other row, bdnz and bdz included, is conditional.
    if (code != 1)
        insn.flags |= kPPCFlagConditional;
    return true;
}

bool PPCClassifier::IsCall(PPCInsn &insn)
{
    if (strncmp(insn.mnemonic, "bl", 2) != 0)
        return false;
    insn.SplitOperands();
    if (!insn.operands[0])
        return false;
    insn.flags |= kPPCFlagCall | kPPCFlagDirect;
    uint64_t value = 0;
    if (ParseNumber(insn.operands[0], &value)) {
        // bl to the next instruction (bcl 20,31) only reads its own
        // address into lr: it calls nothing, and the code goes on.
        if (strcmp(insn.mnemonic, "bl") == 0 && value == ((insn.address + 4) & 0xFFFFFFFFu)) {
            insn.flags &= ~(kPPCFlagCall | kPPCFlagDirect);
            return false;
        }
        insn.target = value;
    } else {
        // An unreadable operand still leaves a call, but one without a direct target.
        insn.flags &= ~kPPCFlagDirect;
        insn.target = 0;
    }
    return true;
}

bool PPCClassifier::ParseNumber(const char *text, uint64_t *value)
{
    if (!text || !*text)
        return false;
    uint64_t v = 0;
    const char *p = text;
    // Only a lower-case "0x" is recognised. "0X10" goes to the decimal loop and fails at 'X'; a
    // sign or spaces also fail.
    if (p[0] == '0' && p[1] == 'x') {
        p += 2;
        if (!*p)
            return false;
        for (; *p; ++p) {
            int digit;
            if (*p >= '0' && *p <= '9')
                digit = *p - '0';
            else if (*p >= 'a' && *p <= 'f')
                digit = *p - 'a' + 10;
            else if (*p >= 'A' && *p <= 'F')
                digit = *p - 'A' + 10;
            else
                return false;
            v = v * 16 + static_cast<uint64_t>(digit);
            // Checking after every digit rejects anything over 32 bits before v could overflow.
            // For example, "0x100000000" fails on its last digit.
            if (v > 0xffffffffu)
                return false;
        }
    } else {
        for (; *p; ++p) {
            if (*p < '0' || *p > '9')
                return false;
            v = v * 10 + static_cast<uint64_t>(*p - '0');
            if (v > 0xffffffffu)
                return false;
        }
    }
    *value = v;
    return true;
}

bool PPCClassifier::ParseTarget(PPCTargetRule rule, PPCInsn &insn)
{
    const char *text = nullptr;
    if (rule == PPCTargetRule::First)
        text = insn.operands[0];
    else if (rule == PPCTargetRule::ThirdOrSecond)
        text = insn.operands[0] ? (insn.operands[1] && insn.operands[2] ? insn.operands[2]
                                                                        : insn.operands[1])
                                : nullptr;
    uint64_t value = 0;
    if (!ParseNumber(text, &value))
        return false;
    insn.target = value;
    return true;
}
