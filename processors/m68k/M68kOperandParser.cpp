// Motorola-syntax operand parsing of the m68k processor.
#include "processors/m68k/M68kOperandParser.h"

#include <cstring>

#include "foundation/CharClass.h"
#include "processors/m68k/M68kRegisterTable.h"

namespace {

// A register name that ends the text or is followed only by ".w" or ".l".
int WholeRegister(const char *p)
{
    int r = M68kOperandParser::RegisterNumber(p);
    if (r < 0)
        return -1;
    if (*p == '%')
        ++p;
    p += 2;
    if (*p == '.' && (p[1] == 'w' || p[1] == 'l'))
        p += 2;
    return *p ? -1 : r;
}

// Reads a register name at `p` (two characters, "%" skipped) and advances.
int ReadRegister(const char *&p)
{
    int r = M68kOperandParser::RegisterNumber(p);
    if (r < 0)
        return -1;
    if (*p == '%')
        ++p;
    p += 2;
    return r;
}

// Reads "-"? decimal digits, optionally followed by a "!" rendering; false
// without digits. The value is bounded to 18 digits.
bool ReadDecimal(const char *&p, int64_t &value)
{
    bool negative = *p == '-';
    const char *q = p + (negative ? 1 : 0);
    if (!IsDigit(*q))
        return false;
    int64_t v = 0;
    for (int n = 0; IsDigit(*q); ++q, ++n)
        if (n < 18)
            v = v * 10 + (*q - '0');
    if (*q == '!') {
        ++q;
        if (*q == '-')
            ++q;
        if (*q == '$')
            ++q;
        while (HexDigit(*q) >= 0)
            ++q;
    }
    value = negative ? -v : v;
    p = q;
    return true;
}

// Reads hexadecimal digits (at most 16 count) into `value`; false without digits.
bool ReadHex(const char *&p, int64_t &value)
{
    uint64_t v = 0;
    int n = 0;
    for (; HexDigit(*p) >= 0; ++p, ++n)
        if (n < 16)
            v = (v << 4) | static_cast<uint64_t>(HexDigit(*p));
    value = static_cast<int64_t>(v);
    return n > 0;
}

// "(d,aN)", "(aN,xN.s)", "(d,aN,xN.s*k)", "(d,pc,xN.s)".
bool ParseIndexed(const char *p, M68kOperand &out)
{
    if (*p++ != '(')
        return false;
    int64_t disp = 0;
    bool hasDisp = IsDigit(*p) || *p == '-';
    if (hasDisp && (!ReadDecimal(p, disp) || *p++ != ','))
        return false;
    int base = ReadRegister(p);
    if (base < 8 || (base > 15 && base != kM68kPCRegister))
        return false;
    out.reg = base;
    out.value = disp;
    if (*p == ',') {
        ++p;
        int index = ReadRegister(p);
        if (index < 0 || index > 15)
            return false;
        out.indexReg = index;
        out.indexSize = 16;
        if (*p == '.') {
            if (p[1] != 'w' && p[1] != 'l')
                return false;
            out.indexSize = p[1] == 'l' ? 32 : 16;
            p += 2;
        }
        if (*p == '*') {
            if (p[1] != '1' && p[1] != '2' && p[1] != '4' && p[1] != '8')
                return false;
            out.scale = p[1] - '0';
            p += 2;
        }
    } else if (!hasDisp) {
        return false; // "(aN)" is the register form
    }
    return p[0] == ')' && p[1] == '\0';
}

// An index register with its size and scale: "d0.w", "a1.l*4".
bool ReadIndex(const char *&p, M68kOperand &out)
{
    const char *q = p;
    int index = ReadRegister(q);
    if (index < 0 || index > 15 || q[0] != '.' || (q[1] != 'w' && q[1] != 'l'))
        return false;
    out.indexReg = index;
    out.indexSize = q[1] == 'l' ? 32 : 16;
    q += 2;
    out.scale = 1;
    if (*q == '*') {
        if (q[1] != '1' && q[1] != '2' && q[1] != '4' && q[1] != '8')
            return false;
        out.scale = q[1] - '0';
        q += 2;
    }
    p = q;
    return true;
}

// The full extension word's forms that the brief form has not:
// "(bd,xN.s*k)" and "(bd)" without base register, and the memory indirect
// "([bd,aN,xN.s*k],od)" (pre-indexed) and "([bd,aN],xN.s*k,od)"
// (post-indexed), every part optional. A pc base is left to the callers
// that know the pc.
bool ParseFull(const char *p, M68kOperand &out)
{
    if (*p++ != '(')
        return false;
    const bool indirect = *p == '[';
    if (indirect)
        ++p;
    bool hasBd = false, hasBase = false;
    // Inside the brackets (or the whole operand without them).
    for (bool first = true;; first = false) {
        if (!first && *p++ != ',')
            return false;
        if (!first || *p != (indirect ? ']' : ')')) {
            int64_t v = 0;
            if (first && (IsDigit(*p) || *p == '-')) {
                if (!ReadDecimal(p, v))
                    return false;
                out.value = v;
                hasBd = true;
            } else if (out.indexReg < 0 && ReadIndex(p, out)) {
            } else if (strncmp(p, "zpc", 3) == 0 && !hasBase && out.indexReg < 0) {
                p += 3;
                hasBase = true;
            } else {
                const char *q = p;
                const int base = ReadRegister(q);
                if (base < 8 || base > 15 || hasBase || out.indexReg >= 0 || *q == '.')
                    return false;
                out.reg = base;
                hasBase = true;
                p = q;
            }
        }
        if (*p == (indirect ? ']' : ')'))
            break;
    }
    ++p;
    if (!indirect) {
        if (*p)
            return false;
        // With a base register and no index: the brief forms' business.
        return out.reg < 0 && (hasBd || out.indexReg >= 0 || hasBase);
    }
    out.indirect = true;
    // Behind the brackets: the index (post-indexed), the outer displacement.
    if (*p == ',' && out.indexReg < 0) {
        const char *q = p + 1;
        if (ReadIndex(q, out)) {
            out.postIndexed = true;
            p = q;
        }
    }
    if (*p == ',') {
        ++p;
        if (!ReadDecimal(p, out.outer))
            return false;
    }
    return p[0] == ')' && p[1] == '\0';
}

} // namespace

int M68kOperandParser::RegisterNumber(const char *text)
{
    if (!text)
        return -1;
    if (*text == '%')
        ++text;
    char c0 = text[0];
    if (!c0)
        return -1;
    char c1 = text[1];
    if ((c0 == 'a' || c0 == 'A') && c1 >= '0' && c1 <= '7')
        return 8 + (c1 - '0');
    if ((c0 == 'd' || c0 == 'D') && c1 >= '0' && c1 <= '7')
        return c1 - '0';
    if (c0 == 'f' && c1 == 'p')
        return kM68kFPRegister;
    if (c0 == 'p' && c1 == 'c')
        return kM68kPCRegister;
    if (c0 == 's' && c1 == 'p')
        return kM68kSPRegister;
    if (c0 == 's' && c1 == 'r')
        return kM68kSRRegister;
    return -1;
}

M68kOperand M68kOperandParser::ParseOperand(const char *text, int size, bool memory)
{
    M68kOperand out;
    out.size = size;
    const char *p = text ? text : "";
    while (*p == ' ' || *p == '\t')
        ++p;

    // Register name, possibly with a size.
    int r = WholeRegister(p);
    if (r >= 0) {
        out.kind = M68kOperandKind::Register;
        out.reg = r;
        return out;
    }
    // Immediate "#n" or "#n!$hex": the decimal value.
    if (*p == '#') {
        const char *q = p + 1;
        int64_t v = 0;
        ReadDecimal(q, v);
        out.kind = M68kOperandKind::Constant;
        out.value = v;
        return out;
    }
    // Absolute address "$hex", "$hex.w", "$hex.l".
    if (*p == '$') {
        const char *q = p + 1;
        int64_t v = 0;
        if (ReadHex(q, v)) {
            if (*q == '.' && (q[1] == 'w' || q[1] == 'l'))
                q += 2;
            if (!*q) {
                out.kind = M68kOperandKind::Constant;
                out.value = v;
                out.size = 32;
                out.memory = memory;
                return out;
            }
        }
    }
    // -(aN)
    if (p[0] == '-' && p[1] == '(') {
        const char *q = p + 2;
        int an = ReadRegister(q);
        if (an >= 8 && an <= 15 && strcmp(q, ")") == 0) {
            out.kind = M68kOperandKind::Register;
            out.reg = an;
            out.memory = memory;
            out.preDecrement = true;
            return out;
        }
    }
    if (*p == '(') {
        // (aN), (aN)+
        const char *q = p + 1;
        int an = ReadRegister(q);
        if (an >= 8 && an <= 15 && (strcmp(q, ")") == 0 || strcmp(q, ")+") == 0)) {
            out.kind = M68kOperandKind::Register;
            out.reg = an;
            out.memory = memory;
            out.postIncrement = q[1] == '+';
            return out;
        }
        // PC-relative: "(d,pc)!$addr".
        const char *bang = strstr(p, ")!$");
        if (bang) {
            const char *h = bang + 3;
            int64_t v = 0;
            if (ReadHex(h, v) && !*h) {
                out.kind = M68kOperandKind::Constant;
                out.value = v;
                out.size = 32;
                out.memory = memory;
                return out;
            }
        }
        M68kOperand indexed = out;
        if (ParseIndexed(p, indexed)) {
            indexed.kind = M68kOperandKind::Indexed;
            indexed.memory = memory;
            return indexed;
        }
        M68kOperand full = out;
        if (ParseFull(p, full)) {
            full.memory = memory;
            if (!full.indirect && full.indexReg < 0) {
                // (bd): the absolute address bd.
                full.kind = M68kOperandKind::Constant;
                full.size = 32;
                return full;
            }
            full.kind = M68kOperandKind::Indexed;
            return full;
        }
    }
    out.kind = M68kOperandKind::Named;
    size_t n = strlen(p);
    if (n >= sizeof out.name)
        n = sizeof out.name - 1;
    memcpy(out.name, p, n);
    out.name[n] = '\0';
    return out;
}
