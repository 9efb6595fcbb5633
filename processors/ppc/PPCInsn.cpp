// Cutting a decoded PowerPC instruction text into mnemonic and operands.
#include "processors/ppc/PPCInsn.h"

#include "foundation/CharClass.h"

const char *PPCInsn::SplitMnemonic()
{
    // Forcing a NUL into the last byte keeps every scan below inside text, even when the decoder
    // filled all 128 bytes.
    text[sizeof text - 1] = '\0';
    const char *p = text;
    while (IsBlank(*p))
        ++p;
    size_t n = 0;
    while (*p && !IsBlank(*p) && n + 1 < sizeof buffer)
        buffer[n++] = *p++;
    buffer[n] = '\0';
    mnemonic = buffer;
    // A mnemonic longer than the buffer: skip what did not fit.
    while (*p && !IsBlank(*p))
        ++p;
    while (IsBlank(*p))
        ++p;
    return p;
}

void PPCInsn::SplitOperands()
{
    const char *p = SplitMnemonic();
    size_t pos = 0;
    while (pos < sizeof buffer && buffer[pos])
        ++pos;
    // Operands are stored one past the mnemonic's NUL. If the mnemonic took 127 characters, pos
    // becomes 128 and the check below rejects every operand.
    ++pos;  // behind the mnemonic's NUL
    int count = 0;
    for (int i = 0; i <= kMaxOperands; ++i)
        operands[i] = nullptr;
    while (*p && count < kMaxOperands) {
        while (IsBlank(*p))
            ++p;
        const char *start = p;
        int depth = 0;
        while (*p && !(*p == ',' && depth <= 0)) {
            if (*p == '(')
                ++depth;
            else if (*p == ')')
                --depth;
            ++p;
        }
        const size_t len = static_cast<size_t>(p - start);
        // An operand that does not fit is dropped, but pos does not move, so a shorter later
        // operand may still be stored. Trailing blanks stay in the operand.
        if (len > 0 && pos + len + 1 <= sizeof buffer) {
            for (size_t k = 0; k < len; ++k)
                buffer[pos + k] = start[k];
            buffer[pos + len] = '\0';
            operands[count++] = buffer + pos;
            pos += len + 1;
        }
        if (*p == ',')
            ++p;
    }
}

int PPCInsn::OperandCount() const
{
    int n = 0;
    while (n < kMaxOperands && operands[n])
        ++n;
    return n;
}
