// Function: the declared (source-level) form of a function with its
// parameters, calling convention and block scopes; Scope, AddrRange and the
// location override ranges.
#pragma once

#include <cstdint>

#include "binfile/Symbol.h"

class CallingConvention;
class SourceFile;
class TStream;

// A range of addresses: data the analysis recognised (a string or a
// floating-point constant), and the base of a block scope.
class AddrRange {
public:
    // Kinds of data range.
    enum : uint32_t {
        kString = 0,  // NUL-terminated string
        kFloat4 = 1,  // 4-byte floating-point constant
        kFloat8 = 2,  // 8-byte floating-point constant
    };

    // start <= address < start + length.
    bool Contains(Address address) const
    {
        return length > 0 && address >= start &&
               address.Value() - start.Value() < static_cast<uint64_t>(length);
    }
    // The first item of the scope whose name is `name`; stops at an empty slot.
    static Symbol *FindByName(const class Scope *scope, const char *name);

    Address start;
    int32_t length = 0; // bytes
    uint32_t kind = kString;
};

// A block of a declared function: the variables declared in it and its
// nested blocks.
class Scope : public AddrRange {
public:
    // Appends a symbol to the items.
    void AddItem(Symbol *symbol) { items.Append(symbol); }
    // Makes `child` a nested block of this one.
    void AddChild(Scope *child);

    GrowableArray<Symbol *> items;    // declared variables, in order (not owned)
    Scope *parent = nullptr;          // none for an outermost scope
    GrowableArray<Scope *> children;  // not owned
};

// One entry of a location override range.
class LocationOverride {
public:
    enum : uint32_t { kNone = 0, kFrame = 2, kFrame2 = 3, kRegister = 4 };

    uint32_t kind = kNone;
    int64_t offset = 0;
    uint32_t reg = 0;
};

// Addresses over which a function's register locations are replaced.
class LocationOverrideRange {
public:
    ~LocationOverrideRange() { entries.DeleteAll(); }

    Address start;
    uint32_t length = 0;
    GrowableArray<LocationOverride *> entries; // owned
};

// A declared function (from debug information or a declaration).
class Function : public Symbol {
public:
    Function() { kind = kSymFunction; }
    explicit Function(Address address) : Symbol(kSymFunction, address) {}
    // Deletes the override ranges and releases the parameter array (the
    // parameters themselves are not deleted).
    ~Function() override;

    // Appends a block scope / a parameter.
    void AddScope(Scope *scope)
    {
        list.Append(scope);
        NoteSymbolChange();
    }
    void AddParameter(Variable *parameter) { parameters.Append(parameter); }
    int ScopeCount() const { return list.Count(); }
    Scope *ScopeAt(int index) const { return static_cast<Scope *>(list.At(index)); }

    // Writes the C prototype: return type, name, "(", parameters, ")".
    // With `hypertext`, the names have their "@" doubled so that the text,
    // type links included, reads as the views' hypertext.
    void PrintPrototype(TStream &out, bool withNames, bool hypertext = false) const;
    // Appends "L" and the address without "0x".
    void PrintName(TStream &out) const;
    // Appends every item of every block scope not yet in the list.
    void CollectVariables(GrowableArray<Symbol *> &out) const;
    // The item named `name` of the first block scope holding the address.
    Symbol *FindVariable(Address address, const char *name) const;
    // The start of the first block scope holding the address.
    bool FindRangeStart(Address address, Address &start) const;
    // Replaces a register location by the overrides that hold the address.
    bool ApplyLocationOverrides(Address address, Location &location, uint16_t spRegister) const;

    SourceFile *sourceFile = nullptr;        // not owned
    uint32_t declLine = 0;                   // 0 when not given
    Type *returnType = nullptr;              // not owned; none for void or unknown
    bool returnDeclared = false;             // the declaration gives the result: none means void
    GrowableArray<Variable *> parameters;    // declaration order, not owned
    bool variadic = false;                   // the parameter list ends in "..."
    CallingConvention *convention = nullptr; // not owned
    uint32_t calleePopBytes = 0;             // set by SymbolTable::AssignParameterLocations
    GrowableArray<LocationOverrideRange *> overrides; // owned
};
