// Instruction: copying and the mnemonic and operand splitters.
#include "processors/Instruction.h"

#include <cstring>

#include "foundation/CharClass.h"

char *Instruction::Rebase(char *p, const Instruction &other)
{
    if (p >= other.buffer && p < other.buffer + kTextSize)
        return buffer + (p - other.buffer);
    if (p >= other.text && p < other.text + kTextSize)
        return text + (p - other.text);
    return p;
}

void Instruction::CopyFrom(const Instruction &other)
{
    address = other.address;
    mode = other.mode;
    memcpy(bytes, other.bytes, sizeof bytes);
    flags = other.flags;
    gotOffset = other.gotOffset;
    length = other.length;
    target = other.target;
    invalid = other.invalid;
    memcpy(text, other.text, sizeof text);
    memcpy(buffer, other.buffer, sizeof buffer);
    mnemonic = Rebase(other.mnemonic, other);
    for (int i = 0; i <= kMaxOperands; ++i)
        operands[i] = Rebase(other.operands[i], other);
}

char *Instruction::SplitMnemonic()
{
    // A text that fills the whole array is cut at its last character.
    if (!memchr(text, 0, sizeof text))
        text[kTextSize - 1] = 0;

    mnemonic = buffer;
    char *p = text;
    while (IsBlank(*p))
        ++p;
    int n = 0;
    while (*p && !IsBlank(*p) && n < kTextSize - 1)
        buffer[n++] = *p++;
    buffer[n] = 0;
    while (IsBlank(*p))
        ++p;
    return p;
}

void Instruction::SplitOperands()
{
    const char *p = SplitMnemonic();
    // The mnemonic and its NUL take at most as many bytes as the text it
    // came from, and so does every operand with its NUL: the buffer, as
    // large as the text, holds them all. The bound is kept all the same.
    int pos = static_cast<int>(strlen(buffer)) + 1;
    int count = 0;
    while (count < kMaxOperands) {
        while (IsBlank(*p))
            ++p;
        if (!*p)
            break;
        const char *start = p;
        int depth = 0;
        for (; *p; ++p) {
            if (*p == '(')
                ++depth;
            else if (*p == ')') {
                if (depth > 0)
                    --depth;
            } else if (*p == ',' && depth == 0)
                break;
        }
        int len = static_cast<int>(p - start);
        if (len > 0 && pos < kTextSize - 1) {
            if (len > kTextSize - 1 - pos)
                len = kTextSize - 1 - pos;
            memcpy(buffer + pos, start, static_cast<size_t>(len));
            buffer[pos + len] = 0;
            operands[count++] = buffer + pos;
            pos += len + 1;
        }
        if (*p == ',')
            ++p;
    }
    for (int i = count; i <= kMaxOperands; ++i)
        operands[i] = nullptr;
}

int Instruction::OperandCount() const
{
    int n = 0;
    while (n < kMaxOperands && operands[n])
        ++n;
    return n;
}
