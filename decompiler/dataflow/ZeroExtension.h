// Values read through a place whose write clears the rest of its register
// (x86_64's 32-bit registers, and the temporaries register uncoloring makes
// of them): read whole, the place holds its low bytes zero-extended. A
// value moved into such a read keeps that meaning: a value that may carry
// upper bits is wrapped in a zero extension (a cast to the unsigned integer
// of that width). A reader that sees only the low bytes (a 32-bit
// operation, a store of 4 bytes, an addition whose own reader needs only
// those) needs no extension, and the extension is dropped there; a constant
// read whole is cut to the width (-1 becomes 0xffffffff), except as a
// call's argument or the returned value, which the printer shows without
// the extension.
#pragma once

class BinaryFile;
class ExprNode;
class Location;
class Type;

// The bytes a write of `location` keeps before it zero-extends them into
// its register: the flagged temporary's size; 0 for any other location.
int ZeroExtendedBytes(const Location *location);

// `value` as a place of `bytes` bytes that zero-extends holds it; the
// value itself when it has no bits above them (an unsigned load or place
// that narrow, a condition, an address, a constant that fits); else a new
// zero-extension cast over the value. `lowOnly`: the reader sees only the
// low `bytes` (then no cast is made).
// The cast's type is the file's (else the current procedure's file's).
ExprNode *ZeroExtendValue(ExprNode *value, int bytes, bool lowOnly, BinaryFile *file);

// The unsigned integer type of 1, 2 or 4 bytes ("unsigned char", "unsigned
// short", "unsigned int") of the file (else the current procedure's file),
// made once when missing; none without a file.
Type *UnsignedType(BinaryFile *file, int bytes);

// Whether `node` is a zero extension ZeroExtendValue made.
bool IsZeroExtension(const ExprNode *node);

// Whether `parent` reads only the low `bytes` of its operand `child`.
bool ReadsLowBytesOnly(const ExprNode *parent, const ExprNode *child, int bytes);

// Drops the zero extensions of the tree whose reader needs only the low
// bytes, cuts the constants left inside the others (not those of a call's
// arguments or of a return); answers the root, which changes when the root
// itself was such an extension.
ExprNode *DropNeedlessZeroExtensions(ExprNode *root);
