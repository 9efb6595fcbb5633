// Control-flow classification of m68k instructions.
#include "processors/m68k/M68kClassifier.h"

#include <cstring>

#include "foundation/CharClass.h"
#include "processors/m68k/M68kBranchTable.h"
#include "processors/m68k/M68kDecoder.h"

namespace {

bool StartsWith(const char *s, const char *prefix) { return s && strncmp(s, prefix, strlen(prefix)) == 0; }

// Reads the hexadecimal digits at the start of `s` (at most eight count).
uint32_t LeadingHex(const char *s)
{
    uint32_t v = 0;
    for (int i = 0; s && i < 8 && HexDigit(s[i]) >= 0; ++i)
        v = (v << 4) | HexDigit(s[i]);
    return v;
}

} // namespace

bool M68kClassifier::DecodeInsn(M68kInsn &insn)
{
    insn.text[0] = '\0';
    insn.flags = 0;
    insn.target = 0;
    size_t count = insn.byteCount < sizeof insn.bytes ? insn.byteCount : sizeof insn.bytes;
    insn.length =
        static_cast<uint16_t>(m68k_disassemble(insn.bytes, count, insn.address, insn.text, sizeof insn.text - 1));
    insn.SplitMnemonic();
    if (IsCall(insn) || IsBranch(insn))
        return true;
    return IsReturn(insn);
}

bool M68kClassifier::IsReturn(M68kInsn &insn)
{
    if (StartsWith(insn.mnemonic, "rts") || StartsWith(insn.mnemonic, "rtd")) {
        insn.flags |= kM68kFlagReturn;
        return true;
    }
    return false;
}

bool M68kClassifier::IsCall(M68kInsn &insn)
{
    if (!StartsWith(insn.mnemonic, "jsr") && !StartsWith(insn.mnemonic, "bsr"))
        return false;
    insn.flags |= kM68kFlagCall;
    insn.SplitOperands();
    ParseTarget(insn);
    return true;
}

bool M68kClassifier::IsBranch(M68kInsn &insn)
{
    const char *m = insn.mnemonic;
    if (!m || StartsWith(m, "jsr") || StartsWith(m, "bsr") || StartsWith(m, "rts"))
        return false;
    if (const M68kFloatBranchRow *fp = FindM68kFloatBranch(m)) {
        if (fp->code == 0)
            return false; // never taken
        insn.SplitOperands();
        // The target is written as bare hexadecimal digits, as for dbra.
        insn.target = insn.operands[0] ? LeadingHex(insn.operands[0]) : 0;
        insn.flags |= kM68kFlagDirect | kM68kFlagJump;
        if (fp->code != 1)
            insn.flags |= kM68kFlagConditional;
        return true;
    }
    if (StartsWith(m, "dbra")) {
        insn.SplitOperands();
        // The decoder writes the counter-branch target as bare hexadecimal digits.
        insn.target = insn.operands[0] && insn.operands[1] ? LeadingHex(insn.operands[1]) : 0;
        insn.flags |= kM68kFlagDirect | kM68kFlagJump | kM68kFlagConditional;
        return true;
    }
    const M68kBranchRow *row = FindM68kBranch(m);
    if (row) {
        insn.SplitOperands();
        insn.flags |= kM68kFlagJump;
        ParseTarget(insn);
        if (row->code != 1)
            insn.flags |= kM68kFlagConditional;
        return true;
    }
    // Row "jmp" above already takes every jmp; kept for a table without it.
    if (StartsWith(m, "jmp")) {
        insn.flags |= kM68kFlagJump;
        insn.SplitOperands();
        ParseTarget(insn);
        return true;
    }
    return false;
}

// A target that is not written as an address (a register, a memory
// word, an index sum) is indirect: the code walker must not take it for an
// address nor go on behind an unconditional jump through it.
bool M68kClassifier::ParseTarget(M68kInsn &insn)
{
    insn.target = 0;
    insn.flags &= ~static_cast<uint32_t>(kM68kFlagDirect | kM68kFlagIndirect);
    const char *t = insn.operands[0];
    if (!t || !*t)
        return false;
    if (*t == '(') {
        // (d,pc)!$abs: the address behind the parentheses.
        const char *close = strchr(t, ')');
        if (!close || close[1] != '!') {
            insn.flags |= kM68kFlagIndirect;
            return true;
        }
        t = close + 2;
    }
    if (*t == '$')
        t += 1;
    else if (t[0] == '0' && t[1] == 'x')
        t += 2;
    else {
        insn.flags |= kM68kFlagIndirect;
        return true;
    }
    uint32_t v = 0;
    int digits = 0;
    for (; HexDigit(*t) >= 0; ++t, ++digits)
        v = (v << 4) | HexDigit(*t);
    // Absolute addresses carry their size: $00001234.l, $fffffff0.w (already
    // sign-extended by the decoder).
    if (strcmp(t, ".w") == 0 || strcmp(t, ".l") == 0)
        t += 2;
    if (*t || digits == 0 || digits > 8) {
        insn.flags |= kM68kFlagIndirect;
        return false;
    }
    insn.flags |= kM68kFlagDirect;
    insn.target = v;
    return true;
}
