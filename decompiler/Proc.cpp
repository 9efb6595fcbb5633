// Proc: construction, symbol binding, the call graph and the register sets
// callers see.
#include "decompiler/Proc.h"
#include "decompiler/RegisterParameters.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/SymbolTable.h"
#include "decompiler/DominatorAnalysis.h"
#include "decompiler/ProcList.h"
#include "decompiler/discovery/WalkRecords.h"
#include "foundation/PoolAllocator.h"
#include "foundation/AddrTable.h"
#include "ircore/BitSet.h"
#include "ir/ProjectServices.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"

Proc::Proc(Address entry) : Symbol(kSymProc, entry) {}

Proc::~Proc()
{
    // The analysis' records first, while the context is still there; the
    // pools and the dominator analysis go with analysis_.
    FreeAnalysis();
    DropTypedMark();
    delete changedRegs;
    delete savedRegs;
    delete inputRegs;
    delete outputRegs;
    delete writtenRegs;
    // The lists only point at variables; variables_ deletes the
    // procedure's own.
    params.Clear();
    locals.Clear();
}

const Symbol *Proc::DescribingFunction() const { return function; }

namespace {

// 32-bit COFF and PE files name a C function with a leading "_" (cdecl
// "_name", stdcall "_name@N"): the prototype of "name" describes a
// procedure so named, such as the stub that jumps through the import slot
// of "name".
Function *FindUndecoratedPrototype(ProjectServices &services, BinaryFile &file, const char *decorated)
{
    if (!file.processor || file.processor->pointerSize != 4 || !std::strstr(file.formatName.Text(), "COFF"))
        return nullptr;
    if (!decorated || decorated[0] != '_' || decorated[1] == '_' || decorated[1] == 0)
        return nullptr;
    std::string bare(decorated + 1);
    const size_t at = bare.rfind('@');
    if (at != std::string::npos && at > 0 && at + 1 < bare.size() &&
        bare.find_first_not_of("0123456789", at + 1) == std::string::npos)
        bare.erase(at);
    Function *found = services.FindProcInOtherFiles(bare.c_str());
    // A stdcall name tells the bytes its callee removes.
    if (found && at != std::string::npos && bare.size() == at && found->convention &&
        !found->convention->CalleeCleansStack())
        return nullptr;
    return found;
}

} // namespace

bool Proc::BindSymbol(BinaryFile *file, Address entry)
{
    if (!file)
        return false;
    SymbolTable &symbols = file->symbols;
    if (Function *declared = symbols.FindProcByAddress(entry)) {
        function = declared;
        name = declared->name;
        linkageName = declared->linkageName;
        return false;
    }
    AddrLocation *at = symbols.FindSymbolAt(entry);
    if (!at) {
        symbols.AddSymbolAt(entry, this);
        return true;
    }
    const Symbol *first = static_cast<const Symbol *>(at->data);
    // A name the user gave the procedure ("add-proc") wins over the names
    // entered before it (the label "def-segment" makes at a segment's start).
    bool named = false;
    for (AddrLocation *other = at; other && !named; other = other->chain) {
        const Symbol *symbol = static_cast<const Symbol *>(other->data);
        if (symbol && symbol->kind == kSymLabel && symbol->name &&
            (static_cast<const Label *>(symbol)->flags & Label::kUserProc)) {
            name = symbol->name;
            linkageName = symbol->linkageName;
            named = true;
        }
    }
    bool entered = false;
    if (first && !named) {
        name = first->name;
        linkageName = first->linkageName;
    }
    if (!first || first->kind != kSymProc) {
        symbols.AddSymbolAt(entry, this);
        entered = true;
    }
    if (name) {
        if (ProjectServices *services = GetProjectServices()) {
            if (Function *other = services->FindProcInOtherFiles(NameText()))
                function = other;
            else if (Function *undecorated = FindUndecoratedPrototype(*services, *file, NameText()))
                function = undecorated;
        }
    }
    return entered;
}

namespace {

// Appends the address unless the list holds it (searched from the last).
void AppendAddressOnce(GrowableArray<Address> &list, Address address)
{
    for (int i = list.Count() - 1; i >= 0; --i)
        if (list.Items()[i] == address)
            return;
    list.Append(address);
}

// Every register number of the file's processor that the set can hold.
void FillAllRegisters(BitSet &set, const BinaryFile *file)
{
    if (!file || !file->processor)
        return;
    const int count = file->processor->GetRegisterCount();
    const uint32_t limit = count <= 0 ? 0 : std::min(static_cast<uint32_t>(count), uint32_t{set.nbits});
    if (set.sparse || !set.words) {
        for (uint32_t i = 0; i < limit; ++i)
            set.Set(i);
        return;
    }
    // A word at a time: the members below `limit`.
    uint32_t w = 0;
    for (; (w + 1) * 32 <= limit; ++w)
        set.words[w] = ~0u;
    if (limit % 32)
        set.words[w] |= (1u << (limit % 32)) - 1;
}

// A set of the procedure's own registers as its callers name them: for a
// procedure that opens a register window, each through the processor's
// mapping (registers of its own window drop out).
void ToCallerRegisters(const Proc &proc, BitSet &set)
{
    Processor *cpu = proc.opensWindow && proc.file ? proc.file->processor : nullptr;
    if (!cpu)
        return;
    BitSet own(set.nbits);
    own.UnionWith(set);
    set.ClearAll();
    for (uint32_t r = 0; r < own.nbits; ++r) {
        if (!own.Test(r))
            continue;
        const int caller = cpu->CallerRegister(static_cast<int>(r));
        if (caller >= 0 && static_cast<uint32_t>(caller) < set.nbits)
            set.Set(static_cast<uint32_t>(caller));
    }
}

} // namespace

// Of the registers in `set` (as the callers name them), those whose alias
// root the code may write or leaves its result in, and the link register;
// all of them while that is not known. (The convention's other registers the procedure keeps
// anyway: the set only ever shrinks.)
void Proc::KeepWrittenRegisters(BitSet &set) const
{
    Processor *cpu = file ? file->processor : nullptr;
    if (!writtenRegs || !cpu)
        return;
    const uint32_t n = static_cast<uint32_t>(std::max(cpu->GetRegisterCount(), 0));
    BitSet may(n);
    may.UnionWith(*writtenRegs);
    if (outputRegs)
        may.UnionWith(*outputRegs);
    ToCallerRegisters(*this, may);
    std::vector<uint8_t> roots(n, 0);
    may.ForEachMember([&](uint32_t r) {
        const int root = cpu->GetRootRegister(static_cast<int>(r));
        roots[root >= 0 && static_cast<uint32_t>(root) < n ? static_cast<uint32_t>(root) : r] = 1;
    });
    // The call itself leaves its return address in the link register (ARM
    // and PowerPC lr, MIPS ra, SPARC o7): changed whatever the code does.
    for (const char *link : {"lr", "ra", "o7"})
        for (uint32_t r = 0; r < n; ++r)
            if (const Register *reg = cpu->GetRegister(static_cast<int>(r)); reg && reg->name == link) {
                const int root = cpu->GetRootRegister(static_cast<int>(r));
                roots[root >= 0 && static_cast<uint32_t>(root) < n ? static_cast<uint32_t>(root) : r] = 1;
            }
    std::vector<uint32_t> dropped;
    set.ForEachMember([&](uint32_t r) {
        const int root = r < n ? cpu->GetRootRegister(static_cast<int>(r)) : -1;
        if (root >= 0 && static_cast<uint32_t>(root) < n && !roots[static_cast<uint32_t>(root)] && !roots[r])
            dropped.push_back(r);
    });
    for (uint32_t r : dropped)
        set.Reset(r);
}

void Proc::AddCallee(Proc *callee, const WalkBranch *branch)
{
    if (callee)
        callees.AppendOnce(callee);
    if (branch)
        AppendAddressOnce(calleeSites, branch->from);
}

void Proc::AddCaller(Proc *caller, const WalkBranch *branch)
{
    if (caller)
        callers.AppendOnce(caller);
    if (branch)
        AppendAddressOnce(callerSites, branch->from);
}

void Proc::AddCallSite(Address address) { AppendAddressOnce(callSites, address); }

void Proc::GetInputRegs(BitSet &set) const
{
    set.ClearAll();
    if (convention)
        convention->GetInputRegisters(set);
    else if (inputRegs) {
        set.UnionWith(*inputRegs);
        ToCallerRegisters(*this, set);
    } else
        FillAllRegisters(set, file);
}

Proc *Proc::Describing(const Function *function, const BinaryFile *file)
{
    if (!function || !file || function->location.kind != kLocAbsolute)
        return nullptr;
    ProcList *procs = file->symbols.Procs();
    Proc *proc = procs ? procs->FindByAddress(function->GetAddress()) : nullptr;
    return proc && proc->function == function && proc->convention ? proc : nullptr;
}

void Proc::GetChangedRegs(BitSet &set) const
{
    set.ClearAll();
    if (convention) {
        convention->GetChangedRegisters(set);
        KeepWrittenRegisters(set);
    } else if (changedRegs) {
        set.UnionWith(*changedRegs);
        ToCallerRegisters(*this, set);
    } else
        FillAllRegisters(set, file);
}

void Proc::GetOutputRegs(BitSet &set) const
{
    GetOwnOutputRegs(set);
    if (outputRegs)
        ToCallerRegisters(*this, set);
}

void Proc::GetOwnOutputRegs(BitSet &set) const
{
    set.ClearAll();
    if (outputRegs)
        set.UnionWith(*outputRegs);
    else
        FillAllRegisters(set, file);
    // A result no caller reads is none: the register and its parts go.
    Processor *cpu = file ? file->processor : nullptr;
    Location result;
    if (resultUnread && outputRegs && cpu && OwnReturnLocation(result) && result.kind == kLocRegister) {
        const int root = cpu->GetRootRegister(result.reg);
        for (uint32_t r = 0; r < set.nbits; ++r)
            if (static_cast<int>(r) == result.reg || (root >= 0 && cpu->GetRootRegister(static_cast<int>(r)) == root))
                set.Reset(r);
    }
}

bool Proc::TailJumpsOut(const WalkBlock *walk) const
{
    const WalkBranch *end = walk ? walk->end : nullptr;
    return end && (end->flags & kWalkTailJump) && end->target != Entry() &&
           (!(end->flags & kWalkConditional) || walk->tailStub);
}

WalkBlock *Proc::SuccessorInProc(const WalkBlock *from, WalkBlock *next) const
{
    const WalkBranch *end = from ? from->end : nullptr;
    if (!next || !from || from->tailStub || !end || (end->flags & (kWalkTailJump | kWalkConditional)) !=
                                                 (kWalkTailJump | kWalkConditional) ||
        end->target == Entry() || next->start != end->target ||
        std::find(keptJumps_.begin(), keptJumps_.end(), end->from.Value()) != keptJumps_.end())
        return next;
    return end->tailStub;
}

WalkBlock *Proc::FindWalkerBlock(Address address) const
{
    if (!entryWalkerBlock)
        return nullptr;
    // Over successors, each block once, without touching the blocks' own
    // visited marks.
    std::unordered_set<const WalkBlock *> seen;
    std::vector<WalkBlock *> stack{entryWalkerBlock};
    seen.insert(entryWalkerBlock);
    while (!stack.empty()) {
        WalkBlock *block = stack.back();
        stack.pop_back();
        if (block->Covers(address))
            return block;
        if (TailJumpsOut(block))
            continue;
        for (WalkBlock *next : block->successors) {
            next = SuccessorInProc(block, next);
            if (next && seen.insert(next).second)
                stack.push_back(next);
        }
    }
    return nullptr;
}
