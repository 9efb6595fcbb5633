// Decoding of one SPARC instruction into a SparcInsn and its control-flow
// classification from the decoder's text.
#include "processors/sparc/SparcInsn.h"

#include <cstring>

#include "processors/WordReader.h"
#include "processors/sparc/SparcDecodeInstr.h"
#include "processors/sparc/SparcTranslationTable.h"

namespace {

// Length of a transfer together with its delay slot.
constexpr uint16_t kDelayedLength = 8;
// A call with its delay slot and the unimp size word of a struct return.
constexpr uint16_t kStructCallLength = 12;

// The unimp word after a call's delay slot that gives the size of the
// struct the callee returns: op 0, op2 0, a size of 1 to 4095 (its low 12
// bits). "unimp 0" after a call that does not return is a trap, and a word
// of a jump table (an address) is no size.
bool IsStructSizeWord(uint32_t word)
{
    const uint32_t size = word & 0x3FFFFF;
    return (word >> 30) == 0 && ((word >> 22) & 7) == 0 && size != 0 && size < 0x1000;
}

bool StartsWith(const char* s, const char* prefix)
{
    return strncmp(s, prefix, strlen(prefix)) == 0;
}

bool Equals(const char* a, const char* b)
{
    return a != nullptr && strcmp(a, b) == 0;
}

// jmpl with a destination register operand; null for other mnemonics.
const char* JmplDestination(const SparcInsn& insn)
{
    if (strcmp(insn.Mnemonic(), "jmpl") != 0 || insn.operandCount < 2)
        return nullptr;
    return insn.Operand(insn.operandCount - 1);
}

}  // namespace

void SparcSplitOperands(SparcInsn& insn)
{
    insn.operandCount = 0;
    insn.text[SparcInsn::kTextSize - 1] = '\0';
    const char* p = insn.text;
    char* out = insn.buffer;
    char* const end = insn.buffer + SparcInsn::kTextSize - 1;  // room for the last NUL

    while (*p == ' ' || *p == '\t')
        p++;
    while (*p != '\0' && *p != ' ' && *p != '\t' && out < end)
        *out++ = *p++;
    *out++ = '\0';
    while (*p == ' ' || *p == '\t')
        p++;

    while (*p != '\0' && out < end) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == '\0')
            break;
        char* start = out;
        int depth = 0;
        while (*p != '\0' && out < end) {
            if (*p == ',' && depth <= 0)
                break;
            if (*p == '(')
                depth++;
            else if (*p == ')')
                depth--;
            *out++ = *p++;
        }
        *out++ = '\0';
        if (out > start + 1 && insn.operandCount < SparcInsn::kMaxOperands) {
            insn.operandOffset[insn.operandCount++] = (uint8_t)(start - insn.buffer);
        }
        if (*p == ',')
            p++;
    }
    // The buffer is as large as the text, so the mnemonic and operands always
    // fit; `end` only guards against a text without its NUL.
    if (out > end)
        *end = '\0';
}

bool SparcParseTarget(const char* operand, uint64_t& target)
{
    if (operand == nullptr || operand[0] != '0' || (operand[1] != 'x' && operand[1] != 'X'))
        return false;
    uint64_t value = 0;
    int digits = 0;
    for (const char* p = operand + 2; *p != '\0'; p++) {
        int d;
        if (*p >= '0' && *p <= '9')
            d = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            d = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            d = *p - 'A' + 10;
        else
            return false;
        if (++digits > 8)
            return false;
        value = value << 4 | (uint64_t)d;
    }
    if (digits == 0)
        return false;
    target = value;
    return true;
}

bool SparcIsReturn(SparcInsn& insn)
{
    bool match = StartsWith(insn.Mnemonic(), "ret");
    const char* dest = JmplDestination(insn);
    if (!match && Equals(dest, "%g0") && insn.operandCount == 2) {
        const char* from = insn.Operand(0);
        match = Equals(from, "%i7 + 8") || Equals(from, "%o7 + 8") ||
                Equals(from, "%i7 + 12") || Equals(from, "%o7 + 12");
    }
    if (!match)
        return false;
    insn.flags |= kSparcFlagReturn;
    insn.length = kDelayedLength;
    return true;
}

bool SparcIsCall(SparcInsn& insn)
{
    if (StartsWith(insn.Mnemonic(), "call")) {
        insn.flags |= kSparcFlagCall;
        uint64_t target;
        if (SparcParseTarget(insn.Operand(0), target)) {
            insn.flags |= kSparcFlagDirect;
            insn.target = target;
        }
        insn.length = insn.hasThirdWord && IsStructSizeWord(insn.thirdWord) ? kStructCallLength : kDelayedLength;
        return true;
    }
    const char* dest = JmplDestination(insn);
    if (dest == nullptr || Equals(dest, "%g0"))
        return false;
    insn.flags |= kSparcFlagCall | kSparcFlagIndirect;
    insn.length = insn.hasThirdWord && IsStructSizeWord(insn.thirdWord) ? kStructCallLength : kDelayedLength;
    return true;
}

const char* SparcBranchTarget(const SparcInsn& insn)
{
    return insn.operandCount > 0 ? insn.Operand(insn.operandCount - 1) : nullptr;
}

bool SparcIsBranch(SparcInsn& insn)
{
    const SparcBranchRow* row = SparcFindBranch(insn.Mnemonic());
    if (row == nullptr)
        row = SparcFindFloatBranch(insn.Mnemonic());
    if (row == nullptr)
        row = SparcFindRegisterBranch(insn.Mnemonic());
    if (row != nullptr) {
        insn.flags |= kSparcFlagJump;
        if (row->code != 1)
            insn.flags |= kSparcFlagConditional;
        uint64_t target;
        if (SparcParseTarget(SparcBranchTarget(insn), target)) {
            insn.flags |= kSparcFlagDirect;
            insn.target = target;
        }
        // An annulled unconditional branch never runs its slot: the word
        // after it belongs to whatever comes next (often another function).
        if (!(row->code == 1 && insn.annul))
            insn.length = kDelayedLength;
        return true;
    }
    if (!Equals(JmplDestination(insn), "%g0"))
        return false;
    insn.flags |= kSparcFlagJump | kSparcFlagIndirect;
    insn.length = kDelayedLength;
    return true;
}

bool SparcDecodeInsn(const uint8_t* bytes, size_t size, uint64_t address, SparcInsn& insn)
{
    memset(&insn, 0, sizeof insn);
    insn.address = address;
    insn.length = kSparcInsnLength;
    if (SparcDisassemble(bytes, size, address, insn.text, sizeof insn.text) == 0) {
        SparcSplitOperands(insn);
        return false;
    }
    insn.decoded = true;
    WordReader reader(bytes, size, ByteOrder::Big);
    reader.Read32(insn.word);
    insn.hasDelayWord = reader.Read32(insn.delayWord);
    insn.hasThirdWord = insn.hasDelayWord && reader.Read32(insn.thirdWord);

    unsigned op = insn.word >> 30;
    unsigned op2 = (insn.word >> 22) & 7;
    unsigned op3 = (insn.word >> 19) & 0x3F;
    // Bicc, FBfcc, CBccc and V9's BPcc, BPr and FBPfcc.
    bool branch = op == 0 && op2 != 0 && op2 != 4;
    insn.delayed = op == 1 || branch || (op == 2 && (op3 == 0x38 || op3 == 0x39));
    insn.annul = branch && ((insn.word >> 29) & 1) != 0;

    SparcSplitOperands(insn);
    return SparcIsReturn(insn) || SparcIsCall(insn) || SparcIsBranch(insn);
}
