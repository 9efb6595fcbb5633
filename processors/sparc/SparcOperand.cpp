// Text-level reading of the operands of decoded SPARC instructions.
#include "processors/sparc/SparcOperand.h"

#include <cstring>

#include "foundation/CharClass.h"
#include "processors/sparc/SparcRegisterTable.h"

namespace {

// Parses [p, end) as a whole number: optional "-", then decimal digits or
// "0x" and hexadecimal digits; at most 16 digits.
bool ParseNumber(const char* p, const char* end, int64_t& value)
{
    // An optional leading '-' is consumed first, so "-0x10" reads as hexadecimal 16 and is negated
    // at the end.
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        p++;
    }
    int base = 10;
    // The prefix counts only when a digit follows it, so "0x" alone stays decimal and then fails
    // on 'x'.
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    // No digits fail. The 16-digit cap keeps the value within 64 bits: 16 hex digits fill them
    // exactly, and 16 decimal digits stay far below.
    if (p == end || end - p > 16)
        return false;
    uint64_t v = 0;
    for (; p < end; p++) {
        int d;
        if (*p >= '0' && *p <= '9')
            d = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            d = *p - 'a' + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            d = *p - 'A' + 10;
        else
            return false;
        v = v * (uint64_t)base + (uint64_t)d;
    }
    // The negation is done on the unsigned value and then cast, so "-0x10" gives 0 - 16, which is
    // -16.
    value = negative ? (int64_t)(0 - v) : (int64_t)v;
    return true;
}

// One term from [p, end), blanks already trimmed.
SparcTerm ParseTerm(const char* p, const char* end)
{
    SparcTerm t{};
    t.kind = SparcTerm::Named;
    t.name = p;
    t.nameLength = (int)(end - p);
    // A name of at most three letters after '%' is copied into the zeroed four-byte buffer, which
    // keeps its terminator. Register number 0 becomes the constant 0; a negative result leaves the
    // term Named.
    if (p < end && *p == '%' && end - p <= 4) {
        char name[4] = {0, 0, 0, 0};
        memcpy(name, p + 1, (size_t)(end - p - 1));
        int reg = SparcRegisterNumber(name);
        if (reg == 0) {
            t.kind = SparcTerm::Constant;
            t.value = 0;
        } else if (reg > 0) {
            t.kind = SparcTerm::Register;
            t.reg = reg;
        }
        return t;
    }
    // Text that is neither a register nor a number stays Named, pointing into the caller's text.
    int64_t value;
    if (ParseNumber(p, end, value)) {
        t.kind = SparcTerm::Constant;
        t.value = value;
    }
    return t;
}

}  // namespace

bool SparcParseOperand(const char* text, SparcOperand& out)
{
    out = SparcOperand{};
    if (text == nullptr)
        return false;
    const char* p = text;
    const char* end = text + strlen(text);
    while (p < end && IsBlank(*p))
        p++;
    while (end > p && IsBlank(end[-1]))
        end--;
    // "[ %fp - 20 ]" sets memory and is trimmed again to "%fp - 20".
    if (p < end && *p == '[' && end[-1] == ']' && end - p >= 2) {
        out.memory = true;
        p++;
        end--;
        while (p < end && IsBlank(*p))
            p++;
        while (end > p && IsBlank(end[-1]))
            end--;
    }
    // A register followed by " + " or " - " and a second term.
    if (p < end && *p == '%') {
        // The register ends at a blank, '+' or '-'. For "%fp - 20", q stops at the blank, r finds
        // '-', and the offset is "20".
        const char* q = p;
        while (q < end && !IsBlank(*q) && *q != '+' && *q != '-')
            q++;
        const char* r = q;
        while (r < end && IsBlank(*r))
            r++;
        if (r < end && (*r == '+' || *r == '-')) {
            out.base = ParseTerm(p, q);
            out.op = *r++;
            while (r < end && IsBlank(*r))
                r++;
            out.offset = ParseTerm(r, end);
            return true;
        }
    }
    out.base = ParseTerm(p, end);
    return true;
}

bool SparcArithmeticOperands(const SparcInsn& insn, const char*& src1, const char*& src2, const char*& dest)
{
    if (insn.operandCount == 3) {
        src1 = insn.Operand(0);
        src2 = insn.Operand(1);
        dest = insn.Operand(2);
        return true;
    }
    if (insn.operandCount == 2) {
        SparcOperand first;
        // A null operand leaves the zeroed result, whose base kind is Register, so it is rejected
        // like any register.
        SparcParseOperand(insn.Operand(0), first);
        if (first.memory || first.op != 0 || first.base.kind != SparcTerm::Constant)
            return false;
        src1 = "%g0";
        src2 = insn.Operand(0);
        dest = insn.Operand(1);
        return true;
    }
    return false;
}
