// The arguments a printf-like format string takes: one kind per
// argument, read from the string where it lies in the file.
#pragma once

#include <cstdint>
#include <string>

class BinaryFile;
class ExprNode;
class Type;

// Kinds of FormatKinds, one per argument.
enum FormatKind : char {
    kFormatInteger = 'i', // an int or a pointer (also a '*' width or precision)
    kFormatWide = 'w',    // an integer of 8 bytes: "ll", "q" or "j" ("%lld", "%llx")
    kFormatDouble = 'f',  // a double ("%f", "%lf", "%g", "%e", "%a")
};

// The kinds of the arguments the format `text` takes, in order. False when
// it has no conversion, or one this cannot size: a long double ("%Lf") or
// an unknown conversion letter.
bool ParseFormatKinds(const std::string &text, std::string &kinds);

// The same for the string at `address` of the file (at most 512 bytes
// read); false also when the address holds no string in the file.
bool FormatKinds(BinaryFile *file, int64_t address, std::string &kinds);

// The type an argument of the kind is passed as, for the calling
// convention to place: an int, an 8-byte integer or a double.
Type *FormatKindType(char kind);

// Bytes of an argument of the kind on a stack of `word`-byte slots: 8 for
// doubles and wide integers, else one slot.
int FormatKindBytes(char kind, int word);

// The address a format argument holds: a constant, or the address of a
// global or string; ExprNode::kNoConstant for anything else.
int64_t FormatArgumentAddress(const ExprNode *value);
