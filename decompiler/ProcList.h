// ProcList: a list of procedures. Every file's symbol table holds one in
// ascending entry-address order (the file's procedures); each procedure
// also keeps its callers and callees in lists of this kind.
#pragma once

#include "foundation/Address.h"
#include "foundation/GrowableArray.h"

class Proc;
class SymbolTable;

// The list does not own its procedures; the file's list is destroyed with
// its procedures by Destroy, which the symbol table calls.
class ProcList {
public:
    ProcList() = default;
    ProcList(const ProcList &) = delete;
    ProcList &operator=(const ProcList &) = delete;

    int Count() const { return items.Count(); }
    Proc *At(int index) const { return items.At(index); }

    // A new procedure at the entry, inserted before the first procedure
    // whose entry is above it (after those at the same address); none when
    // the list cannot grow.
    Proc *AddProc(Address entry);
    // Appends the procedure unless it is listed (searched from the last);
    // true when appended.
    bool AppendOnce(Proc *proc);
    // Clears the done mark of every procedure of the list (the project's
    // "analysed" marks, cleared before the bottom-up passes).
    void ClearAnalysed();

    // In a list kept by AddProc: the last procedure whose entry is exactly
    // the address, or none (by bisection).
    Proc *FindByAddress(Address entry) const;
    // From the last to the first: a procedure whose entry block starts at
    // the address; failing that, one whose blocks of the last build cover
    // it (Proc::HoldsAddress); none. ProcBlockIndex answers the same in
    // logarithmic time.
    Proc *FindByName(Address address) const;

    // The file's procedure list, made and handed to the symbol table on
    // first use.
    static ProcList *ForFile(SymbolTable &symbols);
    // Deletes the procedures (the last first), then the list.
    static void Destroy(ProcList *list);

    GrowableArray<Proc *> items;

private:
    // Index of the first procedure whose entry is above the address.
    int UpperBound(Address entry) const;
};
