// Signature: the token rules of a signature body line.
#include "binfile/Signature.h"

#include <cstring>
#include <string>

#include "foundation/CharClass.h"

Signature::~Signature()
{
    for (String *fieldName : fieldNames)
        delete fieldName;
}

int Signature::FixedCount() const
{
    int count = 0;
    for (uint8_t kind : kinds)
        count += kind == kSigFixed;
    return count;
}

// Tokens, in order, up to two blanks in a row or the end of the line:
//   hex digits  -> one fixed byte, the run's value modulo 256
//   ?...        -> one byte that matches anything
//   a run of one other character (blank included) -> one byte of the
//                  field of that letter
// One blank after a token is skipped. Field letters are local to the line:
// its distinct letters get the indexes fieldTotal, fieldTotal + 1, ... in
// order of first appearance. After the tokens, groups "{L=name}" (the "="
// optional, the name ending at "}" or the end of the line) name the fields
// of the line's letters; other text is ignored.
bool Signature::AddBodyLine(const char *line)
{
    if (overflowed)
        return false;
    const char *p = line ? line : "";
    int letterIndex[256];
    std::memset(letterIndex, -1, sizeof letterIndex);
    int distinct = 0;
    const char *definitions = nullptr;

    while (*p) {
        const char c = *p;
        uint8_t kind;
        uint8_t value = 0;
        if (HexDigit(c) >= 0) {
            kind = kSigFixed;
            for (; HexDigit(*p) >= 0; ++p)
                value = static_cast<uint8_t>(value * 16 + HexDigit(*p));
        } else if (c == '?') {
            kind = kSigAnyByte;
            while (*p == '?')
                ++p;
        } else {
            kind = kSigField;
            while (*p == c)
                ++p;
            int &index = letterIndex[static_cast<unsigned char>(c)];
            if (index < 0)
                index = distinct++;
            if (fieldTotal + index >= kMaxFields) {
                overflowed = true;
                return false;
            }
            value = static_cast<uint8_t>(fieldTotal + index);
        }
        if (length >= kMaxBytes) {
            overflowed = true;
            return false;
        }
        values.push_back(value);
        kinds.push_back(kind);
        ++length;
        if (*p == ' ') {
            ++p;
            if (*p == ' ') {
                definitions = p + 1;
                break;
            }
        }
    }

    fieldNames.resize(static_cast<size_t>(fieldTotal + distinct), nullptr);
    for (const char *q = definitions; q && (q = std::strchr(q, '{')) != nullptr;) {
        ++q;
        const unsigned char letter = static_cast<unsigned char>(*q);
        if (!letter)
            break;
        ++q;
        if (*q == '=')
            ++q;
        const char *end = std::strchr(q, '}');
        if (!end)
            end = q + std::strlen(q);
        const int index = letterIndex[letter];
        if (index >= 0) {
            String *&slot = fieldNames[static_cast<size_t>(fieldTotal + index)];
            delete slot;
            slot = new String(std::string(q, end).c_str());
        }
        q = *end ? end + 1 : end;
    }
    fieldTotal = static_cast<uint16_t>(fieldTotal + distinct);
    return true;
}
