// Mnemonic and operand split of a decoded m68k instruction.
#include "processors/m68k/M68kInsn.h"

#include "foundation/CharClass.h"

const char *M68kInsn::SplitMnemonic()
{
    // Forces a terminator into the last byte of text, so the scans below stop inside the array
    // even when the decoder filled it completely.
    text[sizeof text - 1] = '\0';
    mnemonic = buffer;
    const char *p = text;
    while (IsBlank(*p))
        ++p;
    size_t n = 0;
    while (*p && !IsBlank(*p) && n + 1 < sizeof buffer)
        buffer[n++] = *p++;
    buffer[n] = '\0';
    while (IsBlank(*p))
        ++p;
    return p;
}

void M68kInsn::SplitOperands()
{
    const char *p = SplitMnemonic();
    size_t at = 0;
    while (buffer[at])
        ++at;
    // Operand texts are stored right behind the mnemonic in the same buffer: for the mnemonic
    // "move.l", buffer[0..5] hold it, buffer[6] its NUL, and the first operand starts at 7.
    ++at; // behind the mnemonic's NUL
    int count = 0;
    operands[0] = nullptr;
    while (*p && count < 6) {
        while (IsBlank(*p))
            ++p;
        size_t start = at;
        int depth = 0;
        // A comma only splits at depth 0, so "(4,a0,d1.w),d0" yields the two operands
        // "(4,a0,d1.w)" and "d0".
        while (*p && (*p != ',' || depth > 0)) {
            if (*p == '(')
                ++depth;
            else if (*p == ')')
                --depth;
            if (at + 1 < sizeof buffer)
                buffer[at++] = *p;
            ++p;
        }
        // An empty piece (as between ",,") is dropped and its storage given back by resetting at,
        // so it takes no slot in operands.
        if (at > start && at < sizeof buffer) {
            buffer[at++] = '\0';
            operands[count++] = buffer + start;
        } else {
            at = start;
        }
        if (*p == ',')
            ++p;
        if (at >= sizeof buffer)
            break;
    }
    // count never exceeds six, so this null always fits in the seventh entry and ends the list.
    operands[count] = nullptr;
}
