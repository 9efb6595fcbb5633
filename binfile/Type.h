// Type: one node of a file's type tree (builtin, declared, read from debug
// information or made by the type analysis), with its members and bases,
// the member look-ups and the printer of C-like declaration text.
#pragma once

#include <cstdint>

#include "foundation/GrowableArray.h"
#include "foundation/String.h"

class TStream;
class Type;

// Kinds of type node. The numbers are fixed: readers, the symbol table and
// the analyses test them by number.
enum TypeKind : uint32_t {
    kTypeNamed = 0,      // placeholder known only by name ("intOrPtr" ...)
    kTypeVoid = 1,
    kTypeInteger = 2,
    kTypeFloat = 3,
    kTypePointer = 4,
    kTypeStruct = 6,
    kTypeClass = 7,
    kTypeUnion = 8,
    kTypeEnum = 9,
    kTypeAlias = 10,     // alias or typedef, also a resolved forward declaration
    kTypeArray = 11,
    kTypeFuncPtr = 12,
    kTypeTemplate = 13,
    kTypeLabel = 14,
};

// Signedness of the integer types the type analysis makes.
enum TypeSignedness : uint16_t {
    kTypePlain = 0,
    kTypeSigned = 4,
    kTypeUnsigned = 8,
};

// Analysis classes given by the symbol table and the readers.
enum : uint16_t {
    kTypeClassIntOrPtr = 8,  // the builtin "intOrPtr"
    kTypeClassDeclared = 15, // builtin and declared types
};

// A member of a struct, class or union (byte offset), a base class (byte
// offset of the base) or an enumeration constant (its value, no type).
class Member {
public:
    String name;
    uint32_t offset = 0;
    Type *type = nullptr; // not owned; none for enumeration constants
};

// One node of the type tree. Types are owned by the symbol table's type
// list; a type owns its name and the arrays of its two lists, not the
// members themselves nor the types they point to.
// Type graphs come from files and may be cyclic: every walk below (alias
// chains, base classes, printing) stops at a cycle and is bounded in depth.
// A type's name: a String that notices being changed after a symbol table
// has entered its type in the table's name index, and then moves the
// count TypeRenameCount() gives, so that the index is rebuilt.
class TypeName : public String {
public:
    TypeName() = default;
    TypeName(const TypeName &other) : String(other) {}

    TypeName &Assign(const char *text) override { String::Assign(text); Renamed(); return *this; }
    TypeName &Append(const char *text) override { String::Append(text); Renamed(); return *this; }
    TypeName &operator=(const char *text) override { return Assign(text); }
    TypeName &operator<<(const char *text) override { String::operator<<(text); Renamed(); return *this; }
    TypeName &operator=(char c) override { String::operator=(c); Renamed(); return *this; }
    TypeName &operator<<(char c) override { String::operator<<(c); Renamed(); return *this; }
    TypeName &operator=(const String &other) { String::operator=(other); Renamed(); return *this; }
    TypeName &operator=(const TypeName &other) { String::operator=(other); Renamed(); return *this; }
    TypeName &operator=(String &&other) { String::operator=(static_cast<String &&>(other)); Renamed(); return *this; }
    void Clear() { String::Clear(); Renamed(); }
    void Truncate(int length) { String::Truncate(length); Renamed(); }

    // Called by a symbol table's name index when it enters the type.
    void MarkIndexed() const { indexed_ = true; }

private:
    void Renamed() const;

    mutable bool indexed_ = false; // some name index holds the type under its name
};

// How many times a type's name changed after it had been indexed.
uint64_t TypeRenameCount();

class Type {
public:
    static constexpr int kMaxDimensions = 16;

    Type() = default;
    Type(const Type &) = delete;
    Type &operator=(const Type &) = delete;

    // Appends a member (or enumeration constant); the new member count.
    int AddMember(Member *member)
    {
        members.Append(member);
        return members.Count();
    }

    // Follows the targets of alias types (kind 10) to the first type of
    // another kind; none when the chain ends without one or is cyclic.
    static Type *ResolveAlias(Type *type);
    static const Type *ResolveAlias(const Type *type);

    // The first member at exactly `offset`; the scan stops at the first
    // member beyond it and at an empty slot. When none is found and
    // `throughBases` is set, each base (its type after ResolveAlias) is
    // searched the same way for the offset less the base's offset.
    Member *FindMemberAt(uint32_t offset, bool throughBases) const;
    // Like FindMemberAt, but a member with a type is taken when the offset
    // lies within its type's size; one without a type only at its offset.
    Member *FindMemberCovering(uint32_t offset, bool throughBases) const;
    // The first member named `name`; then, when `throughBases` is set, each
    // base's own type (aliases not followed), stopping at an empty base slot.
    Member *FindMemberByName(const char *name, bool throughBases) const;

    // The same look-ups for a type that may be none.
    static Member *FindMemberAt(const Type *type, uint32_t offset, bool throughBases);
    static Member *FindMemberCovering(const Type *type, uint32_t offset, bool throughBases);

    // Writes the type's C-like text into `out` (replacing its text): the
    // short form used inside other text or, with `full`, the whole
    // declaration of the type-tree view. With `links`, struct, class, union,
    // enumeration and typedef names become "type-tree" hypertext links and
    // every name has its "@" doubled. No type prints "_Null".
    static void Print(const Type *type, TStream &out, bool full, bool links);
    // True when both short texts (without links) are equal and not empty.
    static bool SameAs(const Type *a, const Type *b);

    uint32_t kind = kTypeNamed;
    TypeName name;                     // may be empty
    uint16_t size = 0;                 // bytes; 0 for a forward declaration
    uint16_t dimCount = 0;             // valid entries of dims (arrays)
    int32_t dims[kMaxDimensions] = {}; // element counts, outermost first
    Type *target = nullptr;            // pointee, aliased, element or return type (not owned)
    GrowableArray<Member *> bases;     // base classes: offset in the class and base type
    GrowableArray<Member *> members;   // declaration order; enum constants with their values
    uint32_t id = 0;                   // number the reader gave the type
    uint16_t signedness = kTypePlain;  // TypeSignedness
    uint16_t analysisClass = 0;        // class for the type analysis (15 declared, 8 intOrPtr)
};
