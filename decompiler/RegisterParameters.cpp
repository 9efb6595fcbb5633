// Declared parameters placed in a register (see RegisterParameters.h).
#include "decompiler/RegisterParameters.h"

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "binfile/VariablePlaces.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"
#include "ircore/BitSet.h"
#include "ir/ExprNode.h"
#include "ircore/Location.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "processors/Register.h"

namespace {

// Whether register node `reg` stands for `parameter`, whose first location
// is a register.
bool NamesParameter(Processor &cpu, const Variable *parameter, int reg)
{
    if (!parameter || parameter->locations.IsEmpty())
        return false;
    // Only the first location is looked at, so a parameter that debug information later moves
    // elsewhere still matches by the register it arrives in.
    const VarLocation *first = parameter->locations.Items()[0];
    if (!first || !first->location || first->location->kind != kLocRegister)
        return false;
    const int own = first->location->reg;
    if (own == reg)
        return true;
    // Registers of different families never match; within one family the width decides, so for an
    // int (size 4) placed in rdi, edi (width 32) matches while a 16-bit member of the family does
    // not.
    if (cpu.GetRootRegister(own) != cpu.GetRootRegister(reg))
        return false;
    // Another register of the same family: only one exactly as wide as the
    // parameter (edi for an int that DWARF places in rdi).
    const Register *r = cpu.GetRegister(reg);
    // Resolving the alias gives a typedef the size of its underlying type; without a type no other
    // register of the family can match.
    const Type *type = parameter->type ? Type::ResolveAlias(parameter->type) : nullptr;
    return r && type && type->size > 0 && r->width == type->size * 8u;
}

} // namespace

Variable *DeclaredRegisterParameter(const Proc &proc, int reg)
{
    Processor *cpu = proc.file ? proc.file->processor : nullptr;
    if (!cpu || !proc.function)
        return nullptr;
    // A prototype of a library (no address of its own) tells where the
    // arguments come in, not that the register keeps them: the code may
    // use it for anything after.
    if (proc.function->location.kind == kLocNowhere)
        return nullptr;
    // Parameters are tried in declaration order and the first match is returned, so when two share
    // a register family the earlier one wins.
    for (Variable *parameter : proc.function->parameters)
        if (NamesParameter(*cpu, parameter, reg))
            return parameter;
    return nullptr;
}

bool DescribedByPrototype(const Proc &proc)
{
    // A negative index means the function is not in the file's own list of functions.
    return proc.function && proc.file && proc.file->symbols.functions.IndexOf(proc.function) < 0;
}

Variable *PrototypeRegisterParameter(const Proc &proc, int reg)
{
    Processor *cpu = proc.file ? proc.file->processor : nullptr;
    const Function *function = proc.function;
    if (!cpu || !function || reg < 0)
        return nullptr;
    // The procedure's own convention takes precedence over the file's default one.
    CallingConvention *cc = proc.convention ? proc.convention : cpu->GetDefaultCallingConvention(proc.file);
    const Register *held = cpu->GetRegister(reg);
    if (!cc || !held)
        return nullptr;
    const int root = cpu->GetRootRegister(reg);
    ParamState state;
    // Every walk over a convention in this file begins with this call, with no type and no place,
    // before asking for any argument.
    cc->NextArgLocation(state, nullptr, nullptr);
    // The walk stops at a parameter without a type, because the shared state could not be advanced
    // past it and every later place would be unreliable.
    for (Variable *parameter : function->parameters) {
        if (!parameter || !parameter->type)
            break;
        Location place;
        if (!cc->NextArgLocation(state, parameter->type, &place))
            break;
        // Stack places and other register families are skipped, but they have already advanced the
        // state for the parameters that follow.
        if (place.kind != kLocRegister || cpu->GetRootRegister(place.reg) != root)
            continue;
        const Type *type = Type::ResolveAlias(parameter->type);
        const Register *whole = cpu->GetRegister(root);
        // The width is checked against the family's widest register, not `reg`: an 8-byte
        // parameter on a 32-bit family gives none, and the search does not go on to later
        // parameters.
        if (!type || type->size == 0 || !whole || whole->width < type->size * 8u)
            return nullptr;
        return parameter;
    }
    return nullptr;
}

Variable *ListedRegisterParameter(const Proc &proc, int reg)
{
    Variable *declared = DeclaredRegisterParameter(proc, reg);
    if (!declared)
        return nullptr;
    // A declared parameter counts only if the inference also lists it; the match is by pointer
    // identity.
    for (Variable *parameter : proc.Params())
        if (parameter == declared)
            return declared;
    return nullptr;
}

std::vector<Variable *> ArgumentParameters(const Proc &proc)
{
    std::vector<Variable *> taken;
    const Location *previous = nullptr;
    const Type *previousType = nullptr;
    for (Variable *parameter : proc.Params()) {
        const Location *place = FirstLocation(parameter);
        // The register after the first of a pair: the pair's high word.
        if (place && previous && place->kind == kLocRegister && previous->kind == kLocRegister &&
            place->reg == previous->reg + 1 && previous->reg < 31) {
            // The pair is recognised either from the procedure's mask or from an 8-byte type
            // placed in a narrower register: a double in r2 with size 4, followed by a parameter
            // in r3, leaves r3 out.
            const bool paired = (proc.pairParams & (1u << previous->reg)) != 0;
            const bool wide = previousType && previousType->size == 8 && previous->size > 0 && previous->size < 8;
            if (paired || wide) {
                // Clearing `previous` stops a third consecutive register from being taken as a
                // second high word: after r0 and r1 pair, r2 is taken and starts a new check.
                previous = nullptr;
                continue;
            }
        }
        taken.push_back(parameter);
        previous = place;
        previousType = parameter ? Type::ResolveAlias(parameter->type) : nullptr;
    }
    return taken;
}

int64_t FirstStackArgumentOffset(CallingConvention &cc)
{
    constexpr int kMaxRegisterArguments = 16;
    Type word;
    word.kind = kTypeInteger;
    word.size = 4;
    ParamState state;
    cc.NextArgLocation(state, nullptr, nullptr);
    // The probe asks for at most 17 word arguments; a convention still giving registers after that
    // reports no stack argument.
    for (int n = 0; n <= kMaxRegisterArguments; ++n) {
        Location place;
        if (!cc.NextArgLocation(state, &word, &place))
            return -1;
        if (place.kind == kLocFrame)
            return place.value >= 0 ? place.value : -1;
        if (place.kind != kLocRegister)
            return -1;
    }
    return -1;
}

uint32_t PairStartRegisters(CallingConvention &cc, const std::function<int(int)> &own)
{
    Type wide;
    wide.kind = kTypeInteger;
    wide.size = 8;
    Type word;
    word.kind = kTypeInteger;
    word.size = 4;
    uint32_t starts = 0;
    // Each count of word arguments gets a fresh state: for example, if one word goes first and the
    // pair then lands in registers that `own` maps to 2 and 3, bit 2 is set.
    for (int before = 0; before < 8; ++before) {
        ParamState state;
        cc.NextArgLocation(state, nullptr, nullptr);
        Location place;
        Location second;
        bool placed = true;
        for (int k = 0; k < before && placed; ++k)
            placed = cc.NextArgLocation(state, &word, &place);
        if (!placed || !cc.NextRegisterPair(state, &wide, &place, &second))
            continue;
        const int first = own(place.reg);
        const int next = own(second.reg);
        // `first < 31` keeps the shift inside 32 bits, and `first >= 0` with `next == first + 1`
        // rules out the -1 that `own` gives for no register.
        if (first >= 0 && first < 31 && next == first + 1)
            starts |= 1u << first;
    }
    return starts;
}

const Function *DeclarationOf(const Symbol *symbol)
{
    // The kind is checked first, and `dynamic_cast` still yields null if the object is not of that
    // class.
    if (symbol && symbol->kind == kSymFunction)
        return dynamic_cast<const Function *>(symbol);
    if (symbol && symbol->kind == kSymProc)
        if (const Proc *callee = dynamic_cast<const Proc *>(symbol))
            return callee->function;
    return nullptr;
}

const Function *DeclaredCallee(const ExprNode *call)
{
    return DeclarationOf(call ? ExprNode::CalledSymbol(call) : nullptr);
}

const Proc *DescribedProc(const Function *declared, const BinaryFile *file)
{
    if (!declared || !file || declared->location.kind != kLocAbsolute)
        return nullptr;
    const ProcList *procs = ProcList::ForFile(const_cast<BinaryFile *>(file)->symbols);
    const Proc *proc = procs ? procs->FindByAddress(declared->GetAddress()) : nullptr;
    // The address alone is not enough: the procedure found there must be described by this same
    // declaration.
    return proc && proc->function == declared ? proc : nullptr;
}

void DropUntouchedRegisters(const Proc &proc, BitSet &set)
{
    Processor *cpu = proc.file ? proc.file->processor : nullptr;
    // If any fact is unknown or the code may reach elsewhere, the set is left unchanged.
    if (!cpu || !proc.changedRegs || !proc.inputRegs || !proc.outputRegs || !(proc.flags & kProcCallKnown) ||
        (proc.flags & (kProcIndirectCalls | kProcIndirectJumps | kProcAssembly)) || proc.jumpsOut ||
        proc.callees.Count() != 0 || proc.opensWindow || proc.location.kind != kLocAbsolute)
        return;
    // The touched set is sized like `set` and collects every register the procedure changes, reads
    // or outputs.
    BitSet touched(set.nbits);
    touched.UnionWith(*proc.changedRegs);
    touched.UnionWith(*proc.inputRegs);
    touched.UnionWith(*proc.outputRegs);
    for (uint32_t r = 0; r < set.nbits; ++r) {
        if (!set.Test(r))
            continue;
        // The call itself leaves its return address in the link register.
        const Register *reg = cpu->GetRegister(static_cast<int>(r));
        if (reg && (reg->name == "lr" || reg->name == "ra" || reg->name == "o7"))
            continue;
        const int root = cpu->GetRootRegister(static_cast<int>(r));
        // A register is dropped only if neither it nor its root is touched; a root beyond the
        // touched set's size keeps the register in `set`.
        if (root >= 0 && static_cast<uint32_t>(root) < touched.nbits && !touched.Test(static_cast<uint32_t>(root)) &&
            !touched.Test(r))
            set.Reset(r);
    }
}
