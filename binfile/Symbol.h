// Symbol: a named program object of a file (label, variable, comment,
// declared function, procedure) with its storage place and type; Label,
// Variable and VarLocation.
#pragma once

#include <cstdint>

#include "foundation/Address.h"
#include "foundation/GrowableArray.h"
#include "ircore/Location.h"

class NameEntry;
class Scope;
class Type;

// Counts the changes the symbol tables' address indexes depend on: block
// scopes added to functions, storage places added to variables, symbols and
// scopes entered in a table. Code that changes the start or length of a
// block scope already added to a function, or the location of a storage
// place already added to a variable, calls NoteSymbolChange() so that the
// next look-up by address rebuilds its index.
void NoteSymbolChange();
uint64_t SymbolChangeCount();

// Symbol kinds. The numbers are fixed; behaviour differs by kind.
enum SymbolKind : uint32_t {
    kSymNone = 0,
    kSymLabel = 1,
    kSymVariable = 2,
    kSymFunction = 3,
    kSymComment = 4, // a comment the user put at an address; its name is the text
    kSymProc = 6,    // a procedure found by code discovery
};

// Base of every symbol. The names are entries of the symbol table's name
// table, not owned.
class Symbol {
public:
    // Kind 0, nowhere.
    Symbol() = default;
    // The kind, at an absolute address.
    Symbol(uint32_t kind, Address address) : kind(kind), location(kLocAbsolute, address) {}
    Symbol(const Symbol &) = delete;
    Symbol &operator=(const Symbol &) = delete;
    virtual ~Symbol() {}

    // The symbol's address (its location's address).
    Address GetAddress() const { return location.address; }
    // The name text, "" when unnamed.
    const char *NameText() const;
    // The debug-information function that describes this symbol's code,
    // or none (a procedure found by code discovery names one).
    virtual const Symbol *DescribingFunction() const { return nullptr; }

    uint32_t kind = kSymNone;
    bool ownedByTable = false;        // a symbol table has taken it and will delete it
    NameEntry *name = nullptr;        // shown and searched; none when unnamed
    NameEntry *linkageName = nullptr; // as the file spells it
    Location location;                // absolute address for code and globals
    Type *type = nullptr;             // not owned
    GrowableArray<void *> list;       // a Function's block scopes (Scope *)
};

// Label flag bits.
enum LabelFlags : uint32_t {
    kLabelProcEntry = 0x02, // the code walk starts a procedure here
    kLabelData = 0x20,      // the code walk never starts here
    kLabelUserProc = 0x40,  // set with kLabelProcEntry by the add-procedure commands
    kLabelImportStub = 0x80, // set (by SymbolTable::MarkImportStub) where a stub passes its callers on to an import
};

// A code or data label.
class Label : public Symbol {
public:
    static constexpr uint32_t kEntry = kLabelProcEntry;
    static constexpr uint32_t kData = kLabelData;
    static constexpr uint32_t kUserProc = kLabelUserProc;
    static constexpr uint32_t kImportStub = kLabelImportStub;

    Label() { kind = kSymLabel; }
    explicit Label(Address address) : Symbol(kSymLabel, address) {}

    uint32_t flags = 0;               // LabelFlags
    GrowableArray<Address> addresses; // indirect jumps using this label as their table
};

// One storage place of a variable over a range of addresses.
class VarLocation {
public:
    Location *location = nullptr; // not owned; none until assigned
    Address start;                // 0: from the start of the owner's life
    int32_t length = -1;          // -1: everywhere

    bool Holds(Address address) const;
};

// A global, local or parameter variable, or an import slot.
class Variable : public Symbol {
public:
    Variable() { kind = kSymVariable; }
    explicit Variable(Address address) : Symbol(kSymVariable, address) {}

    // Appends a storage place; answers it.
    VarLocation *AddLocation(Location *location, Address start = Address(), int32_t length = -1);
    // The location of the first VarLocation that holds the address.
    Location *FindLocationAt(Address address) const;

    Scope *scope = nullptr;                // declaring block; none for globals and parameters
    GrowableArray<VarLocation *> locations; // owned

protected:
    // Deletes the VarLocations (not the Locations they point to). Only an
    // owner deletes a variable: a symbol table or a function through
    // Symbol, a procedure through its ProcVariables.
    ~Variable() override;
};
