// Reading PowerPC operand texts.
#include "processors/ppc/PPCOperand.h"

#include "processors/ppc/PPCRegisterTable.h"
#include "foundation/CharClass.h"

#include <cstring>

namespace {

void SetName(PPCOperandTerm &term, const char *text, size_t len)
{
    term.kind = PPCOperandKind::Named;
    // Longer names are cut to 31 characters, leaving room for the NUL.
    if (len >= sizeof term.name)
        len = sizeof term.name - 1;
    memcpy(term.name, text, len);
    term.name[len] = '\0';
}

// "-" optional, then "0x" hexadecimal or decimal digits. Answers the
// characters read (0 when no number starts here); the value wraps at 32 bits.
size_t ReadNumber(const char *p, int32_t *value)
{
    const char *start = p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    uint32_t v = 0;
    size_t digits = 0;
    // Only a lowercase "0x" starts a hex number. "0X10" reads just the "0" as a decimal digit, so
    // it returns 1 and ReadTerm makes the term a name.
    if (p[0] == '0' && p[1] == 'x') {
        p += 2;
        for (;; ++p, ++digits) {
            unsigned d;
            if (IsDigit(*p))
                d = static_cast<unsigned>(*p - '0');
            else if (*p >= 'a' && *p <= 'f')
                d = static_cast<unsigned>(*p - 'a' + 10);
            else if (*p >= 'A' && *p <= 'F')
                d = static_cast<unsigned>(*p - 'A' + 10);
            else
                break;
            // This arithmetic wraps modulo 2^32, so "0xffffffff" stores -1.
            v = v * 16 + d;
        }
    } else {
        for (; IsDigit(*p); ++p, ++digits)
            v = v * 10 + static_cast<uint32_t>(*p - '0');
    }
    if (!digits)
        return 0;
    if (negative)
        v = 0u - v;
    *value = static_cast<int32_t>(v);
    return static_cast<size_t>(p - start);
}

// Register, "lr"/"ctr", whole number or name; `len` characters of `text`.
PPCOperandTerm ReadTerm(const char *text, size_t len)
{
    PPCOperandTerm term;
    // Only "r" followed by nothing but digits counts as a register. A lone "r" or "r3a" falls
    // through to the other cases.
    if (len >= 2 && text[0] == 'r') {
        size_t i = 1;
        while (i < len && IsDigit(text[i]))
            ++i;
        if (i == len) {
            term.kind = PPCOperandKind::Register;
            term.reg = PPCRegisterNumber(text + 1);
            return term;
        }
    }
    if ((len == 2 && memcmp(text, "lr", 2) == 0) || (len == 3 && memcmp(text, "ctr", 3) == 0)) {
        term.kind = PPCOperandKind::Register;
        term.reg = len == 2 ? kPPCRegLR : kPPCRegCTR;
        return term;
    }
    // A number must fill the whole term.
    char tmp[48];
    // Copying into tmp gives ReadNumber a NUL-ended string that stops at len. Terms of 48 or more
    // characters are never tried as numbers.
    if (len < sizeof tmp) {
        memcpy(tmp, text, len);
        tmp[len] = '\0';
        int32_t value = 0;
        size_t used = ReadNumber(tmp, &value);
        // "12abc" reads 2 of its 5 characters, so it becomes a name, not the constant 12.
        if (used && used == len) {
            term.kind = PPCOperandKind::Constant;
            term.value = value;
            return term;
        }
    }
    SetName(term, text, len);
    return term;
}

}  // namespace

PPCOperand ParsePPCOperand(const char *text, int size)
{
    PPCOperand op;
    op.size = size;
    // A null text is read like an empty one, which gives a Named operand with an empty name.
    if (!text)
        text = "";
    while (IsBlank(*text))
        ++text;
    const size_t len = strlen(text);
    const char *paren = strchr(text, '(');
    if (!paren) {
        op.term = ReadTerm(text, len);
        op.kind = op.term.kind;
        return op;
    }
    // "disp(base)" or "(base)": the displacement must be a whole number.
    int32_t disp = 0;
    size_t dispLen = static_cast<size_t>(paren - text);
    // Blanks before "(" are trimmed, so "8 (r1)" has the displacement 8.
    while (dispLen && IsBlank(text[dispLen - 1]))
        --dispLen;
    if (dispLen) {
        PPCOperandTerm d = ReadTerm(text, dispLen);
        // A displacement that is no number, as in "sym(r4)", makes the whole text a single term,
        // usually a name cut to 31 characters.
        if (d.kind != PPCOperandKind::Constant) {
            op.term = ReadTerm(text, len);
            op.kind = op.term.kind;
            return op;
        }
        disp = d.value;
    }
    const char *inner = paren + 1;
    const char *close = strchr(inner, ')');
    // Without a ")", the base is the rest of the text.
    const size_t innerLen = close ? static_cast<size_t>(close - inner) : strlen(inner);
    op.kind = PPCOperandKind::Memory;
    op.displacement = disp;
    // Both "0(r4)" and "(r4)" end with no displacement.
    op.hasDisplacement = dispLen && !(disp == 0);
    // The base of "(...)" is read with size 4; one level only.
    op.base = ReadTerm(inner, innerLen);
    return op;
}

bool PPCCompareOperands(const PPCInsn &insn, int *first, int *second)
{
    const int count = insn.OperandCount();
    int i = 0;
    // Worked cases. "cmpw cr7,r3,r4" skips cr7, giving first 1 and second 2. "cmp cr7,0,r3,r4"
    // leaves three operands after cr7, so the flag is skipped too, giving first 2 and second 3.
    // "cmpw r3,r4" gives first 0.
    if (count > 0 && strncmp(insn.operands[0], "cr", 2) == 0)
        ++i;
    if (count - i == 3)  // the 64-bit flag L
        ++i;
    // A single operand, or four or more after the skips, fails.
    if (count - i != 2)
        return false;
    *first = i;
    *second = i + 1;
    return true;
}

uint32_t PPCRotateMask(unsigned mb, unsigned me)
{
    // Both bounds are taken modulo 32, so the shifts below stay within 0 to 31.
    mb &= 31;
    me &= 31;
    const uint32_t fromMb = 0xffffffffu >> mb;
    const uint32_t toMe = 0xffffffffu << (31 - me);
    // For mb 24 and me 31, 0xff & 0xffffffff gives 0xff. For mb 30 and me 1, the mask wraps: 0x3 |
    // 0xc0000000 gives 0xc0000003.
    return mb <= me ? (fromMb & toMe) : (fromMb | toMe);
}
