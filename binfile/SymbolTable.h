// SymbolTable: everything one file names (functions, types, modules,
// labels, variables, comments, data ranges, branch labels, procedures and
// indirect jumps), found again by name and by address.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "binfile/Function.h"
#include "binfile/IndirectJumpTable.h"
#include "binfile/RangeIndex.h"
#include "binfile/Symbol.h"
#include "foundation/GrowableArray.h"
#include "foundation/NameTable.h"
#include "foundation/PagedAddrTable.h"
#include "foundation/PointerSet.h"
#include "foundation/RecordArena.h"

class LineInfo;
class Module;
class ProcList; // the file's procedures, kept by code discovery
class SourceFile;
class Type;

// The per-file symbol table. It owns its functions, types, modules, the
// procedure list, the indirect-jump records, and every symbol, scope, range
// and location it makes or that is entered in its address tables (except
// functions and procedures, which their lists own).
class SymbolTable {
public:
    SymbolTable() = default;
    SymbolTable(const SymbolTable &) = delete;
    SymbolTable &operator=(const SymbolTable &) = delete;
    ~SymbolTable();

    // --- Adding ---
    // Files the symbol under the name; the entry, to be stored as its name.
    NameEntry *AddName(const char *name, Symbol *symbol);
    // Enters the symbol by address (beside those already there).
    void AddSymbolAt(Address address, Symbol *symbol);
    // Enters the variable in the variables and symbols by address; the
    // table keeps the variable and the locations of its storage entries.
    void AddVariable(Variable *variable);
    // Appends a declared function and enters it by address.
    void AddProc(Function *function);
    void AddModule(Module *module);
    // Appends a type; the new number of types.
    int AddType(Type *type);
    // A new label at the address, named when the name is given and not empty.
    Label *AddLabel(Address address, const char *name);
    // The symbol of an object file's external at the slot that stands for
    // it: a function the code calls directly is named as an import stub
    // is, anything else is a variable of `slotBytes` at the slot. Nothing
    // where a symbol is already.
    void AddExternalSlot(Address at, const std::string &name, bool function, uint8_t slotBytes);
    // Flags the label as an import stub (Label::kImportStub) and widens the
    // span of stub addresses that OwnExportOfStub looks in. Every reader
    // that makes a stub flags it through here, never by setting the bit.
    void MarkImportStub(Label *label);
    // The same, for a name whose text the name table keeps alive (see
    // NameTable::Keep): a new name entry points at the text, not at a copy.
    Label *AddLabelNamedByKeptText(Address address, const char *name);
    // Makes room for `count` more named labels, so that a reader that knows
    // how many symbols are coming does not grow the indexes step by step.
    // Only a hint: adding works the same without it.
    void ReserveLabels(int count);
    // An unnamed label entered only in the branch-label table.
    Label *AddBranchLabel(Address address);
    // An unnamed label at the target, whose address is recorded as a target
    // of the indirect jump at `jump` (a record is made when there is none).
    Label *AddJumpTargetLabel(Address jump, Address target);
    // A data range of length 1 with that start and kind.
    AddrRange *AddRange(Address address, uint32_t kind);
    // A comment symbol (kind 4) at the address whose name is the text.
    Symbol *AddComment(Address address, const char *text);
    // Appends the builtin types, "float", "double" and "intOrPtr"; only the
    // first call of a table adds them.
    void AddBuiltinTypes();
    bool HasBuiltinTypes() const { return builtinsAdded_; }

    // Objects made elsewhere that the table keeps until it is destroyed
    // (parameters and locals not entered by address, scopes, locations).
    void Adopt(Symbol *symbol);
    void Adopt(Scope *scope);
    void Adopt(Location *location);

    // --- Finding by name ---
    // The newest type of that name / id. Both look-ups go through indexes
    // that take in new types as they are appended; a renamed type is
    // noticed by its name (TypeName), and code that renumbers a type already
    // in the list, or replaces list entries, calls TypesChanged().
    Type *FindType(const char *name) const;
    Type *FindTypeById(uint32_t id) const;
    void TypesChanged() const
    {
        ForgetTypeIndex();
        NoteSymbolChange();
    }
    Type *FindBuiltinType(uint32_t size) const;
    // The pointer type to the built-in type of `size` bytes, made once;
    // when made, it is `pointerBytes` wide.
    Type *PointerType(uint32_t size, uint32_t pointerBytes = 4);
    bool LookupName(const char *name, GrowableArray<Symbol *> &out) const;
    // As LookupName, keeping only labels and functions.
    bool FindSymbols(const char *name, GrowableArray<Symbol *> &out) const;
    Variable *FindVariableByName(const char *name) const;
    bool FindSourceFiles(const char *name, GrowableArray<SourceFile *> &out) const;

    // --- Finding by address ---
    // The function and variable look-ups below go through indexes built on
    // first use and rebuilt when the function list or the variables table
    // grows or the symbol change count moves (see NoteSymbolChange).
    // The entry at exactly the address (its records: the symbols in the
    // order added), or none.
    AddrLocation *FindSymbolAt(Address address) const { return symbolsByAddress.Find(address); }
    // The entry at the address, else the nearest one below it.
    AddrLocation *FindSymbolAtOrBefore(Address address) const;
    AddrRange *FindRange(Address address) const;
    AddrRange *FindRangeAt(Address address) const;
    // The first function one of whose block scopes starts at the address.
    Function *FindProcByAddress(Address address) const;
    // The first function one of whose block scopes holds the address.
    Function *FindFunctionContaining(Address address) const;
    // Walking the variables in address order, the first with a storage
    // place at exactly that absolute address.
    Variable *FindVariableByLocation(Address address) const;
    // The entry a stub of one of this file's own exports passes its
    // callers on to (a shared library calling its exports through its
    // PLT): an import stub at `stub` whose name a procedure entry of the
    // file, elsewhere, also bears. False for a stub of a true import.
    bool OwnExportOfStub(Address stub, Address &entry) const;
    // For code that changed a function's block scopes or a variable's
    // storage places behind the table's back.
    void SymbolsChanged() const { NoteSymbolChange(); }
    LineInfo *FindSourceLine(Address address) const;

    // --- Fix-ups ---
    // Forward-declared structs become aliases of their definitions; arrays
    // without a size get one from their dimensions.
    void ResolveTypes();
    // Places the parameters of the functions that have a calling convention
    // and sets the callee-pop bytes of callee-cleans conventions.
    void AssignParameterLocations();

    // --- Procedures ---
    // Hands the file's procedure list to the table, with the operation that
    // deletes it and its procedures when the table is destroyed.
    void SetProcList(ProcList *list, void (*destroy)(ProcList *));
    ProcList *Procs() const { return procs_; }

    GrowableArray<Function *> functions; // owned, in the order added
    GrowableArray<Type *> types;         // owned; searched newest first
    GrowableArray<Module *> modules;     // owned
    PagedAddrTable variablesByAddress;   // Variable records
    NameTable names;                     // name -> symbols bearing it
    PagedAddrTable symbolsByAddress;     // Symbol records, several per address
    PagedAddrTable ranges;               // AddrRange records by start
    IndirectJumpTable indirectJumps;     // IndirectJump records by jump address (owned)
    PagedAddrTable branchLabels;         // Label records

private:
    void Own(Symbol *symbol);
    Label *NewLabel(Address address);
    Label *AddNamedLabel(Address address, const char *name, bool keptText);
    void IndexTypes() const;
    void ForgetTypeIndex() const { typesIndexed_ = 0; typeByName_.clear(); typeById_.clear(); }
    void IndexFunctions() const;
    void IndexVariables() const;
    bool FunctionIndexCurrent() const;
    bool VariableIndexCurrent() const;

    // Functions by the start of their block scopes (first in list order) and
    // by the ranges of their block scopes; built for functionsIndexed_
    // functions at change count functionsStamp_.
    mutable std::unordered_map<uint64_t, Function *> procByStart_;
    mutable RangeIndex functionRanges_;
    mutable int functionsIndexed_ = -1;
    mutable uint64_t functionsStamp_ = 0;
    // Variables by the address of their absolute storage places (first in
    // table order); built for variablesIndexed_ table entries.
    mutable std::unordered_map<uint64_t, Variable *> variableByPlace_;
    mutable int32_t variablesIndexed_ = -1;
    mutable uint64_t variablesStamp_ = 0;

    // Newest index in `types` by name and by id, for types[0 .. typesIndexed_).
    mutable std::unordered_map<std::string, int> typeByName_;
    mutable std::unordered_map<uint32_t, int> typeById_;
    mutable int typesIndexed_ = 0;
    mutable uint64_t typeRenames_ = 0; // TypeRenameCount() the index has seen

    // The lowest and highest address of a label flagged by MarkImportStub;
    // empty (first above last) until the first one. OwnExportOfStub answers
    // "no" outside it without reading the symbols at the address, which
    // spares a shared library's many calls of its own procedures.
    Address firstStub_ = Address(UINT64_MAX);
    Address lastStub_ = Address(0);

    ProcList *procs_ = nullptr;
    void (*destroyProcs_)(ProcList *) = nullptr;
    bool builtinsAdded_ = false;

    std::vector<Symbol *> ownedSymbols_; // deleted by the table
    RecordArena labelArena_;              // the labels AddLabel makes
    std::vector<Label *> arenaLabels_;    // destroyed by the table, in the arena
    std::vector<Scope *> ownedScopes_;
    std::vector<AddrRange *> ownedRanges_;
    PointerSet ownedLocSet_;
    std::vector<Location *> ownedLocations_;
};

// Builtin type name of a size: 1 "char", 2 "short", 4 "intOrPtr",
// 8 "long long", any other "void".
const char *BuiltinTypeName(uint32_t size);

// What PickSymbolByKind found among the symbols at one address: the last
// symbol of each kind met, and the one picked.
struct PickedSymbol {
    Symbol *picked = nullptr;
    Label *label = nullptr;
    Variable *variable = nullptr;
    Function *function = nullptr;
    Symbol *proc = nullptr; // a procedure (kind kSymProc)
};

// Among the symbols entered at one address (the chain that starts at the
// entry), the procedure if there is one, else the variable, else the
// function, else the label; none when there is none of these. `out`, when
// given, gets the last symbol of each kind too (the variable beside a
// procedure, for instance).
Symbol *PickSymbolByKind(const AddrLocation *chain, PickedSymbol *out = nullptr);
