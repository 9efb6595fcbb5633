// Printf-like format strings: the kinds of the arguments they take.
#include "decompiler/dataflow/FormatKinds.h"

#include <algorithm>
#include <cstring>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"
#include "binfile/Symbol.h"
#include "binfile/Function.h"
#include "binfile/Type.h"
#include "binfile/VariablePlaces.h"
#include "ir/ExprNode.h"
#include "ircore/Location.h"

namespace {

// Bytes of a format string read at most.
constexpr int kMaxFormat = 512;

} // namespace

// Each '%' starts a conversion: flags, then width and precision, then length letters, then the
// conversion letter. A '*' width or precision adds an integer kind before the conversion's own.
// For example, "%*.2lld %s" gives 'i' for the '*', 'w' for "lld" and 'i' for "%s", so kinds is
// "iwi".
bool ParseFormatKinds(const std::string &text, std::string &kinds)
{
    kinds.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        // The increment steps past the '%'. A second '%' is a literal percent sign and takes no
        // argument.
        if (++i < text.size() && text[i] == '%')
            continue;
        while (i < text.size() && std::strchr("-+ #0'", text[i]))
            ++i;
        // Part 0 is the width; part 1 is the precision, which exists only when a '.' follows the
        // width.
        for (int part = 0; part < 2 && i < text.size(); ++part) {
            if (part == 1) {
                if (text[i] != '.')
                    break;
                ++i;
            }
            if (i < text.size() && text[i] == '*') {
                kinds += kFormatInteger;
                ++i;
            }
            while (i < text.size() && text[i] >= '0' && text[i] <= '9')
                ++i;
        }
        bool longDouble = false;
        bool wide = false;
        int longs = 0;
        // The text[i] test matters because strchr also matches the terminating NUL, so a zero byte
        // would otherwise count as a length letter.
        while (i < text.size() && text[i] && std::strchr("hlLqjzt", text[i])) {
            const char c = text[i++];
            longDouble = longDouble || c == 'L';
            longs += c == 'l' ? 1 : 0;
            // Only "ll", "q" or "j" widen the argument; a single 'l' ("%ld") leaves it an ordinary
            // integer.
            wide = wide || c == 'q' || c == 'j' || longs >= 2;
        }
        // A string that ends inside a conversion ("abc%l") fails the whole parse.
        if (i >= text.size())
            return false;
        if (text[i] && std::strchr("fFeEgGaA", text[i])) {
            // A long double cannot be sized, so one "%Lf" rejects the entire format rather than
            // skipping that argument.
            if (longDouble)
                return false;
            kinds += kFormatDouble;
        } else if (text[i] && std::strchr("diouxX", text[i])) {
            kinds += wide || longDouble ? kFormatWide : kFormatInteger; // "%Ld" is glibc's "%lld"
        } else if (text[i] && std::strchr("cspnCS", text[i])) {
            kinds += kFormatInteger;
        } else {
            return false;
        }
    }
    // Text with no conversions, or only "%%", leaves kinds empty and answers false.
    return !kinds.empty();
}

bool FormatKinds(BinaryFile *file, int64_t address, std::string &kinds)
{
    const Address at(static_cast<uint64_t>(address));
    Section *section = file ? file->FindSectionByAddress(at) : nullptr;
    // A zero-fill section has no bytes in the file to read.
    if (!section || !section->ContainsAddress(at) || (section->flags & kSectZeroFill))
        return false;
    const uint64_t inSection = at.Value() - section->start.Value();
    // The read stops at the section's end or after kMaxFormat bytes. For example, a 0x100-byte
    // section read from offset 0xF0 allows 16 bytes; a string with no zero byte among them is
    // parsed as cut off there.
    const uint64_t limit = std::min<uint64_t>(section->size - inSection, kMaxFormat);
    std::string text;
    // The file's read position is saved and restored, so a caller in the middle of a read is not
    // disturbed.
    const uint32_t saved = file->Tell();
    file->Seek(section->FileOffsetOf(at));
    for (uint64_t i = 0; i < limit; ++i) {
        const uint8_t c = file->ReadByte();
        if (c == 0)
            break;
        text += static_cast<char>(c);
    }
    file->Seek(saved);
    return ParseFormatKinds(text, kinds);
}

int FormatKindBytes(char kind, int word)
{
    // With 4-byte slots, a double or wide integer takes 8 bytes and an int takes 4. With 8-byte
    // slots, every kind takes 8.
    return kind == kFormatDouble || kind == kFormatWide ? std::max(8, word) : word;
}

namespace {

// Deepest sum looked into for a format's address.
constexpr int kMaxSumDepth = 4;

// Up to 16 casts are stripped first. Sums recurse at most kMaxSumDepth levels, and
// self-referencing nodes are refused so a cyclic tree cannot loop.
int64_t AddressInSum(const ExprNode *value, int depth)
{
    for (int casts = 0; value && value->kind == kExprCast && value->left != value && casts < 16; ++casts)
        value = value->left;
    if (!value)
        return ExprNode::kNoConstant;
    if (ExprNode::IsConstantValue(value))
        return ExprNode::ConstantValue(value);
    // A sum not yet folded: a table's address and an offset into it (a
    // GOT entry's value plus the string's place past it).
    if (value->kind == kExprAdd && value->left && value->right && value->left != value && value->right != value &&
        depth < kMaxSumDepth) {
        const int64_t a = AddressInSum(value->left, depth + 1);
        // The right operand is examined only when the left one resolved.
        const int64_t b = a == ExprNode::kNoConstant ? a : AddressInSum(value->right, depth + 1);
        if (b == ExprNode::kNoConstant)
            return b;
        // The addition is done in unsigned arithmetic so a wrap-around does not overflow a signed
        // value.
        return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
    }
    if (value->kind == kExprAddressOf && value->left && value->left != value && value->left->kind == kExprSymbol &&
        value->left->payload.symbol) {
        const Symbol *symbol = value->left->payload.symbol;
        const Location *place =
            symbol->kind == kSymVariable ? FirstLocation(static_cast<const Variable *>(symbol)) : nullptr;
        // A variable in the stack frame has no fixed address to read a string from.
        if (place && place->kind == kLocFrame)
            return ExprNode::kNoConstant;
        const Address at = symbol->GetAddress();
        // A symbol at address zero counts as having no address.
        return at.Value() != 0 ? static_cast<int64_t>(at.Value()) : ExprNode::kNoConstant;
    }
    // "&s" of a string node: the string's address.
    if (value->kind == kExprAddressOf && value->left && value->left != value && value->left->kind == kExprString)
        value = value->left;
    if (value->kind == kExprString && value->payload.string)
        return static_cast<int64_t>(value->payload.string->start.Value());
    return ExprNode::kNoConstant;
}

} // namespace

int64_t FormatArgumentAddress(const ExprNode *value)
{
    return AddressInSum(value, 0);
}

Type *FormatKindType(char kind)
{
    // Made once; a convention only reads them.
    struct Types {
        Type integer, wide, real;
        Types()
        {
            integer.kind = kTypeInteger;
            integer.size = 4;
            wide.kind = kTypeInteger;
            wide.size = 8;
            real.kind = kTypeFloat;
            real.size = 8;
        }
    };
    static Types types;
    // Any kind other than double or wide, including an unknown letter, gives the 4-byte integer.
    return kind == kFormatDouble ? &types.real : kind == kFormatWide ? &types.wide : &types.integer;
}
