// ProcList: ordered insertion and look-ups of procedures.
#include "decompiler/ProcList.h"

#include <vector>

#include "binfile/SymbolTable.h"
#include "decompiler/Proc.h"
#include "decompiler/discovery/WalkRecords.h"
#include "foundation/PoolAllocator.h"

// Bisection over entries in ascending order: the first index whose entry is above the address, so
// for entries 0x10, 0x20, 0x20, 0x30 and 0x20 it returns 3, and Count() when none is above.
int ProcList::UpperBound(Address entry) const
{
    int low = 0;
    int high = items.Count();
    const Proc *const *procs = items.Items();
    while (low < high) {
        int mid = low + (high - low) / 2;
        if (procs[mid]->GetAddress() <= entry)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

Proc *ProcList::AddProc(Address entry)
{
    Proc *proc = new Proc(entry);
    // Inserting at the upper bound keeps the order and puts a procedure with an existing entry
    // after those already there; on a failed insert the new procedure is deleted.
    if (!items.InsertAt(UpperBound(entry), proc)) {
        delete proc;
        return nullptr;
    }
    return proc;
}

bool ProcList::AppendOnce(Proc *proc)
{
    for (int i = items.Count() - 1; i >= 0; --i)
        if (items.Items()[i] == proc)
            return false;
    return items.Append(proc);
}

Proc *ProcList::FindByAddress(Address entry) const
{
    // One before the upper bound is the last entry not above the address; in the example above it
    // is index 2.
    int index = UpperBound(entry) - 1;
    if (index >= 0 && items.Items()[index]->GetAddress() == entry)
        return items.Items()[index];
    return nullptr;
}

Proc *ProcList::FindByName(Address address) const
{
    // A match on the entry block's start wins over any procedure whose blocks only cover the
    // address.
    for (int i = items.Count() - 1; i >= 0; --i) {
        const Proc *proc = items.Items()[i];
        if (proc->entryWalkerBlock && proc->entryWalkerBlock->start == address)
            return items.Items()[i];
    }
    for (int i = items.Count() - 1; i >= 0; --i)
        if (items.Items()[i]->HoldsAddress(address))
            return items.Items()[i];
    return nullptr;
}

ProcList *ProcList::ForFile(SymbolTable &symbols)
{
    // The symbol table gets Destroy as the way to free the list.
    if (!symbols.Procs())
        symbols.SetProcList(new ProcList, &ProcList::Destroy);
    return symbols.Procs();
}

void ProcList::Destroy(ProcList *list)
{
    if (!list)
        return;
    // Every procedure's pools leave the global pool list in one pass: one
    // by one, each would search a list of all the others' pools.
    std::vector<PoolAllocator *> pools;
    for (Proc *proc : list->items)
        if (proc)
            proc->Analysis().CollectPools(pools);
    // The pools leave the global list before their procedures are deleted.
    PoolAllocator::LeaveListTogether(pools.data(), pools.size());
    list->items.DeleteAll();
    delete list;
}

void ProcList::ClearAnalysed()
{
    for (Proc *proc : items)
        if (proc)
            proc->done = 0;
}
