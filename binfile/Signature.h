// Signature: one named byte pattern of a library routine, read from the
// lines of a signature file: fixed bytes, relocated field bytes and bytes
// that match anything, with the names of the fields.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/String.h"

// Kinds of pattern bytes.
enum SignatureByteKind : uint8_t {
    kSigFixed = 1,    // must equal the value
    kSigField = 2,    // belongs to the relocated field whose index is the value
    kSigAnyByte = 3,  // matches anything
};

// One signature. The pattern is kept at its own length rather than in
// fixed 256-byte arrays, so that large signature files stay small in memory.
class Signature {
public:
    // Most pattern bytes and fields a signature holds.
    static constexpr int kMaxBytes = 256;
    static constexpr int kMaxFields = 256;
    // Longest text of one line of a signature file; longer lines are read
    // as several lines.
    static constexpr int kMaxLine = 254;

    explicit Signature(const char *name) : name(name) {}
    Signature(const Signature &) = delete;
    Signature &operator=(const Signature &) = delete;
    ~Signature();

    // Appends the tokens of one body line and takes its field definitions.
    // False (and the signature is marked overflowed) when the line would
    // pass 256 pattern bytes or 256 fields.
    bool AddBodyLine(const char *line);
    // The field's name, or null when it has none.
    const String *FieldName(int field) const
    {
        return field >= 0 && field < static_cast<int>(fieldNames.size()) ? fieldNames[field] : nullptr;
    }
    // Number of fixed bytes in the pattern.
    int FixedCount() const;

    String name;                      // the signature's name line
    uint16_t length = 0;              // number of pattern bytes
    uint16_t fieldTotal = 0;          // fields defined so far; index base of the next line's fields
    std::vector<uint8_t> values;      // per byte: value (fixed), field index (field) or 0 (any)
    std::vector<uint8_t> kinds;       // per byte: SignatureByteKind
    std::vector<String *> fieldNames; // per field index: owned name, or null
    bool overflowed = false;          // a body line did not fit; the signature is not used
};
