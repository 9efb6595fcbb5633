// Proc: the calling-convention inference of one procedure: its register
// sets, its stack parameters and locals, its stack sizes and how it
// addresses its frame; and the rewrite of frame addresses into variables.
//
// Frame slot offsets are counted from the stack pointer at the entry: the
// return address at 0, stack arguments from 1 up ("_a4", "_a8", ...),
// locals at 0 and below ("_v4" at -4).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/CallsThroughRegisters.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"
#include "decompiler/StackStatements.h"
#include "decompiler/discovery/WalkRecords.h"
#include "foundation/String.h"
#include "foundation/Trace.h"
#include "ircore/BitSet.h"
#include "decompiler/dataflow/DataFlow.h"
#include "decompiler/dataflow/UnknownCallArguments.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "ir/StatementRoots.h"
#include "ircore/Location.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "binfile/VariablePlaces.h"

Proc *gInferringProc = nullptr;
InferenceSteps gInferenceSteps = InferenceSteps::kLean;

namespace {

// The locations the placement of declared parameters puts in front of a
// parameter's own: they belong to the describing function's variables,
// which outlive every procedure analysis, so they live as long as the
// program. Each parameter gets at most one (see PlaceDeclaredParameter).
std::vector<std::unique_ptr<Location>> &PlacedLocations()
{
    static std::vector<std::unique_ptr<Location>> placed;
    return placed;
}

// What the inference writes, kept so that a failed inference can give the
// procedure its former facts back.
class InferenceFacts {
public:
    explicit InferenceFacts(Proc &proc)
        : proc_(proc), params_(proc.Params().begin(), proc.Params().end()),
          locals_(proc.Locals().begin(), proc.Locals().end()), paramStackSize_(proc.paramStackSize),
          returnPopBytes_(proc.returnPopBytes), localStackSize_(proc.localStackSize), flags_(proc.flags),
          resultsRead_(proc.resultsRead), callsSeen_(proc.callsSeen), resultsPassed_(proc.resultsPassed),
          resultsNoted_(proc.resultsNoted)
    {
        BitSet *sets[] = {proc.changedRegs, proc.savedRegs, proc.inputRegs, proc.outputRegs, proc.writtenRegs};
        for (int i = 0; i < 5; ++i)
            sets_[i] = Copy(sets[i]);
    }
    ~InferenceFacts()
    {
        for (BitSet *set : sets_)
            delete set;
    }
    InferenceFacts(const InferenceFacts &) = delete;
    InferenceFacts &operator=(const InferenceFacts &) = delete;

    void Restore()
    {
        proc_.ClearParams();
        for (Variable *variable : params_)
            proc_.AppendParam(variable);
        proc_.ClearLocals();
        for (Variable *variable : locals_)
            proc_.AppendLocal(variable);
        proc_.paramStackSize = paramStackSize_;
        proc_.returnPopBytes = returnPopBytes_;
        proc_.localStackSize = localStackSize_;
        proc_.flags = flags_;
        proc_.resultsRead = resultsRead_;
        proc_.callsSeen = callsSeen_;
        proc_.resultsPassed = resultsPassed_;
        proc_.resultsNoted = resultsNoted_;
        BitSet **sets[] = {&proc_.changedRegs, &proc_.savedRegs, &proc_.inputRegs, &proc_.outputRegs,
                           &proc_.writtenRegs};
        for (int i = 0; i < 5; ++i) {
            delete *sets[i];
            *sets[i] = sets_[i];
            sets_[i] = nullptr;
        }
    }

private:
    static BitSet *Copy(const BitSet *set)
    {
        if (!set)
            return nullptr;
        BitSet *copy = new BitSet(set->nbits);
        copy->CopyFrom(*set);
        return copy;
    }

    Proc &proc_;
    std::vector<Variable *> params_;
    std::vector<Variable *> locals_;
    int32_t paramStackSize_;
    int32_t returnPopBytes_;
    int32_t localStackSize_;
    uint32_t flags_;
    std::vector<Address> resultsRead_;
    std::vector<Address> callsSeen_;
    std::vector<Address> resultsPassed_;
    uint8_t resultsNoted_;
    BitSet *sets_[5] = {};
};

// Makes the procedure the one being inferred for the life of the guard.
class InferringScope {
public:
    explicit InferringScope(Proc &proc) : proc_(proc), saved_(gInferringProc)
    {
        gInferringProc = &proc;
        proc.inferring = 1;
    }
    ~InferringScope()
    {
        proc_.inferring = 0;
        gInferringProc = saved_;
    }
    InferringScope(const InferringScope &) = delete;
    InferringScope &operator=(const InferringScope &) = delete;

private:
    Proc &proc_;
    Proc *saved_;
};

// Bytes of a struct or union variable (its type behind aliases); 0 for
// any other type, or one of unknown size.
int64_t AggregateBytes(const Variable *variable)
{
    const Type *type = variable ? Type::ResolveAlias(variable->type) : nullptr;
    if (!type || (type->kind != kTypeStruct && type->kind != kTypeClass && type->kind != kTypeUnion))
        return 0;
    return type->size;
}

// True when a frame slot lies inside the struct that starts at `start`
// (past its first word: that one is the struct's own slot).
bool InsideAggregate(const Location &start, const Variable *variable, const Location &slot)
{
    const int64_t bytes = AggregateBytes(variable);
    return bytes > 0 && start.kind == kLocFrame && slot.kind == kLocFrame && slot.value > start.value &&
           slot.value < start.value + bytes;
}

// The declared parameter the convention places at the slot (or, with
// `inside`, a struct parameter whose words cover it), with the placed
// location put first among its locations (once: a later inference finds
// it there already).
Variable *PlaceDeclaredParameter(Proc &proc, const Location &slot, bool inside = false)
{
    Function *function = proc.function;
    if (!proc.convention)
        return nullptr;
    ParamState state;
    proc.convention->NextArgLocation(state, nullptr, nullptr);
    for (Variable *parameter : function->parameters) {
        if (!parameter || !parameter->type)
            break;
        Location placed;
        if (!proc.convention->NextArgLocation(state, parameter->type, &placed))
            continue;
        if (inside ? !InsideAggregate(placed, parameter, slot) : !placed.Equals(&slot))
            continue;
        const Location *first = FirstLocation(parameter);
        if (!first || !first->Equals(&placed)) {
            PlacedLocations().emplace_back(new Location(placed));
            VarLocation *place = new VarLocation;
            place->location = PlacedLocations().back().get();
            place->start = proc.Entry();
            place->length = 1;
            parameter->locations.InsertAt(0, place);
        }
        return parameter;
    }
    return nullptr;
}

// The declared parameter whose first location is the slot.
Variable *ParameterAt(const Function &function, const Location &slot)
{
    for (Variable *declared : function.parameters) {
        const Location *first = FirstLocation(declared);
        if (first && first->Equals(&slot))
            return declared;
    }
    return nullptr;
}

// The declared struct parameter whose first location starts below the
// slot and covers it.
Variable *ParameterCovering(const Function &function, const Location &slot)
{
    for (Variable *declared : function.parameters) {
        const Location *first = FirstLocation(declared);
        if (first && InsideAggregate(*first, declared, slot))
            return declared;
    }
    return nullptr;
}

// The describing function's variable at the slot, when there is one. A
// slot inside a declared struct (a member past the first: the words of a
// struct passed by value, or of a struct local) is that struct's.
Variable *DeclaredVariable(Proc &proc, const Location &slot, bool parameter)
{
    Function *function = proc.function;
    if (!function)
        return nullptr;
    if (!parameter) {
        GrowableArray<Symbol *> variables;
        function->CollectVariables(variables);
        Variable *covering = nullptr;
        for (Symbol *symbol : variables) {
            if (!symbol || symbol->kind != kSymVariable)
                continue;
            Variable *variable = static_cast<Variable *>(symbol);
            const Location *first = FirstLocation(variable);
            if (first && first->Equals(&slot))
                return variable;
            if (!covering && first && InsideAggregate(*first, variable, slot))
                covering = variable;
        }
        // A parameter passed in a register and kept below the frame (as
        // unoptimised code does) is declared at that slot: it is named,
        // not made a "_v" local.
        if (Variable *declared = ParameterAt(*function, slot))
            return declared;
        return covering ? covering : ParameterCovering(*function, slot);
    }
    if (Variable *placed = PlaceDeclaredParameter(proc, slot))
        return placed;
    if (Variable *declared = ParameterAt(*function, slot))
        return declared;
    if (Variable *covering = PlaceDeclaredParameter(proc, slot, true))
        return covering;
    return ParameterCovering(*function, slot);
}

// Where the default convention puts the first stack argument, counted from
// the stack pointer at the callee's entry; 0 without a convention.
int32_t FirstStackArgument(Processor *cpu, BinaryFile *file)
{
    CallingConvention *cc = cpu ? cpu->GetDefaultCallingConvention(file) : nullptr;
    if (!cc)
        return 0;
    ParamState state;
    cc->NextArgLocation(state, nullptr, nullptr);
    return state.stackOffset > 0 && state.stackOffset < 0x10000 ? state.stackOffset : 0;
}

// Bytes a stack slot's access covers.
int64_t SlotBytes(const Processor *cpu, const Location &slot)
{
    return cpu ? cpu->AccessBytes(slot.size) : slot.size;
}

// Where a stack parameter's slot ends. Stack arguments start on whole stack
// words, so a slot that starts inside a word is a later part of an
// argument (b.v[5] of a structure passed in memory, read at 0x1c(%rsp)
// on x86-64) and ends with that word at the latest: its width may be
// that of the address it was first met as (8 bytes), not of the access
// (4), and either reading gives the same end.
int64_t ParameterSlotEnd(const Processor *cpu, const Location &slot)
{
    const int64_t end = slot.value + SlotBytes(cpu, slot);
    const int64_t word = cpu && cpu->pointerSize > 0 ? cpu->pointerSize : 4;
    // x86-64 passes every stack argument in whole 8-byte words, an int
    // read as 4 bytes of its word among them.
    if (word == 8 && slot.value > 0 && slot.value % word == 0)
        return slot.value + (SlotBytes(cpu, slot) + word - 1) / word * word;
    if (slot.value <= 0 || slot.value % word == 0)
        return end;
    return std::min(end, (slot.value / word + 1) * word);
}

} // namespace

void Proc::AddTailCallSlots(GrowableArray<Location *> &slots)
{
    Processor *cpu = file ? file->processor : nullptr;
    ProcList *procs = file ? file->symbols.Procs() : nullptr;
    const int sp = cpu ? cpu->GetSPRegister() : -1;
    // The callee finds its stack arguments where this procedure found its
    // own: past the return address a call pushes, past the home slots of
    // the argument registers.
    const int32_t first = FirstStackArgument(cpu, file);
    if (!procs || sp < 0 || first <= 0)
        return;
    const int32_t slot = cpu->pointerSize > 0 ? cpu->pointerSize : 4;
    constexpr int32_t kMaxPassedBytes = 0x1000;
    for (const BasicBlock *block : analysis_.blocks) {
        if (!block || !block->walkerBlock || !TailJumpsOut(block->walkerBlock) || !block->walkerBlock->end)
            continue;
        const Proc *callee = procs->FindByAddress(block->walkerBlock->end->target);
        if (!callee || callee == this || callee->paramStackSize <= 0 || callee->paramStackSize > kMaxPassedBytes)
            continue;
        // The jump leaves with the stack pointer where it was at entry.
        const Statement *lastStatement = nullptr;
        for (const Statement *s : block->statements)
            if (s && s->expr && s->expr->root)
                lastStatement = s;
        if (!lastStatement || lastStatement->stackOffset != 0)
            continue;
        for (int64_t offset = first; offset < first + callee->paramStackSize; offset += slot) {
            bool known = false;
            for (const Location *taken : slots) {
                const int64_t width = taken && taken->size > 0 && taken->size <= 2 * slot ? taken->size : slot;
                known = known || (taken && taken->value <= offset && offset < taken->value + width);
            }
            if (known)
                continue;
            Location *passed = NewLocation(kLocFrame);
            passed->reg = sp;
            passed->value = offset;
            passed->size = static_cast<uint8_t>(slot);
            slots.Append(passed);
        }
    }
}

namespace {
// Rebuilds of one inference for jumps that turn out to be no tail calls.
constexpr int kMaxKeepRounds = 8;
} // namespace

bool Proc::KeepJumpsOffTheEntryStack()
{
    // A return reached with the stack pointer away from its entry value
    // tells that the offsets do not follow the code (code entered in its
    // middle): no jump counts as taken at the entry value then.
    bool balanced = true;
    for (const BasicBlock *block : analysis_.blocks) {
        if (!block || (block->stackFlags & 1) || (block->walkerBlock && block->walkerBlock->tailStub))
            continue;
        for (const Statement *s : block->statements)
            if (s && s->kind == kStmtExpression && s->expr && s->expr->root &&
                s->expr->root->kind == kExprReturn && s->stackOffset != 0)
                balanced = false;
    }
    bool kept = false;
    for (const BasicBlock *block : analysis_.blocks) {
        const WalkBlock *walk = block ? block->walkerBlock : nullptr;
        if (!walk || !walk->tailStub || !walk->end || (block->stackFlags & 1))
            continue;
        const Statement *first = nullptr;
        for (const Statement *s : block->statements)
            if (s && s->expr && s->expr->root) {
                first = s;
                break;
            }
        const uint64_t from = walk->end->from.Value();
        if (!first || (balanced && first->stackOffset == 0) ||
            std::find(keptJumps_.begin(), keptJumps_.end(), from) != keptJumps_.end())
            continue;
        keptJumps_.push_back(from);
        kept = true;
    }
    return kept;
}

bool Proc::SavesFurtherRegisters(CallingConvention &cc, Processor &cpu, const std::vector<int64_t> &addressed,
                                 const std::vector<std::pair<int64_t, int>> &stored, int *named) const
{
    const int32_t slot = cpu.pointerSize > 0 ? cpu.pointerSize : 4;
    Type integer;
    integer.kind = kTypeInteger;
    integer.size = slot;
    ParamState state;
    cc.NextArgLocation(state, nullptr, nullptr);
    // The integer argument registers, in order, up to the first argument
    // the convention places elsewhere.
    std::vector<int> registers;
    for (int position = 0; position < 16; ++position) {
        Location where;
        if (!cc.NextArgLocation(state, &integer, &where) || where.kind != kLocRegister)
            break;
        // A procedure that opened a register window of its own finds its
        // caller's argument registers under its own names (SPARC's %iN).
        const int own = opensWindow ? cpu.CalleeRegister(where.reg) : where.reg;
        registers.push_back(own >= 0 ? cpu.GetRootRegister(own) : -1);
    }
    if (registers.size() < 2)
        return false;
    const auto input = [this](int reg) {
        return reg >= 0 && static_cast<uint32_t>(reg) < inputRegs->nbits && inputRegs->Test(static_cast<uint32_t>(reg));
    };
    // Each offset once, the stores looked up by offset and register.
    std::vector<int64_t> areas(addressed);
    std::sort(areas.begin(), areas.end());
    areas.erase(std::unique(areas.begin(), areas.end()), areas.end());
    std::vector<std::pair<int64_t, int>> kept(stored);
    std::sort(kept.begin(), kept.end());
    const auto isKept = [&kept](int64_t offset, int reg) {
        return std::binary_search(kept.begin(), kept.end(), std::make_pair(offset, reg));
    };
    const int count = static_cast<int>(registers.size());
    for (int64_t taken : areas) {
        // The address taken is the area's start (PowerPC's register save
        // area) or the place of the first further argument (va_start on
        // ARM's pushed registers, MIPS's home slots): the area starts
        // that many positions below it.
        for (int at = 0; at < count; ++at) {
            const int64_t area = taken - static_cast<int64_t>(at) * slot;
            // The first position past the named ones: its register kept
            // at its place in the area, and every later one at its own.
            int first = -1;
            for (int position = std::max(at, 1); position < count && first < 0; ++position)
                if (isKept(area + static_cast<int64_t>(position) * slot, registers[static_cast<size_t>(position)]))
                    first = position;
            if (first < 0 || (at > 0 && first != at))
                continue;
            // One further register alone is as likely a scratch register
            // stored into a structure whose address the procedure takes
            // (gcc -O0 computes a field's value in r3 on ARM and stores
            // it): a spill of further arguments keeps two or more.
            if (count - first < 2)
                continue;
            bool all = true;
            for (int position = first; position < count && all; ++position) {
                const int reg = registers[static_cast<size_t>(position)];
                all = input(reg) && isKept(area + static_cast<int64_t>(position) * slot, reg);
            }
            if (all) {
                if (named)
                    *named = first;
                return true;
            }
        }
    }
    return false;
}

bool Proc::SpillsFurtherArguments(const std::vector<int64_t> &addressed,
                                  const std::vector<std::pair<int64_t, int>> &stored, int *named) const
{
    Processor *cpu = file ? file->processor : nullptr;
    CallingConvention *cc = cpu ? cpu->GetDefaultCallingConvention(file) : nullptr;
    const bool declared = function && (!function->parameters.IsEmpty() || function->returnType);
    if (!cc || declared || jumpsOut || !inputRegs)
        return false;
    if (cc->HomeSlotOffset(0) < 0)
        return SavesFurtherRegisters(*cc, *cpu, addressed, stored, named);
    // The integer register of each position that has a home slot.
    std::vector<int> registers;
    Type integer;
    integer.kind = kTypeInteger;
    integer.size = cpu->pointerSize > 0 ? cpu->pointerSize : 4;
    ParamState state;
    cc->NextArgLocation(state, nullptr, nullptr);
    for (int position = 0; position < 16 && cc->HomeSlotOffset(position) >= 0; ++position) {
        Location where;
        if (!cc->NextArgLocation(state, &integer, &where) || where.kind != kLocRegister)
            break;
        registers.push_back(cpu->GetRootRegister(where.reg));
    }
    for (int64_t taken : addressed) {
        // The first further argument follows a named one: va_start takes
        // the home slot of a position past the first.
        int first = -1;
        for (int position = 1; position < static_cast<int>(registers.size()); ++position)
            if (cc->HomeSlotOffset(position) == taken)
                first = position;
        if (first < 0)
            continue;
        bool all = true;
        for (int position = first; position < static_cast<int>(registers.size()) && all; ++position) {
            const int reg = registers[static_cast<size_t>(position)];
            const std::pair<int64_t, int> spill(cc->HomeSlotOffset(position), reg);
            all = reg >= 0 && static_cast<uint32_t>(reg) < inputRegs->nbits && inputRegs->Test(static_cast<uint32_t>(reg)) &&
                  std::find(stored.begin(), stored.end(), spill) != stored.end();
        }
        if (all) {
            if (named)
                *named = first;
            return true;
        }
    }
    return false;
}

void Proc::NoteEntryPushes(std::vector<std::pair<int64_t, int>> &stored) const
{
    Processor *cpu = file ? file->processor : nullptr;
    const BasicBlock *entry = analysis_.entryBlock;
    if (!cpu || !entry)
        return;
    const int32_t slot = cpu->pointerSize > 0 ? cpu->pointerSize : 4;
    // The pushes that start the procedure, before anything else touches
    // the stack (a bounded look: a prologue is short).
    int looked = 0;
    for (const Statement *s : entry->statements) {
        const ExprNode *root = RootOf(s);
        if (!root)
            continue;
        if (root->kind != kExprPush || ++looked > 32 || stored.size() >= 4096)
            break;
        const ExprNode *value = root->left;
        if (!value || !ExprNode::IsRegister(value) || ExprNode::IsMemoryReference(value))
            break;
        const int64_t size = value->size > 0 ? cpu->AccessBytes(value->size) : slot;
        if (size != slot)
            break;
        stored.emplace_back(-(static_cast<int64_t>(s->stackOffset) + size),
                            cpu->GetRootRegister(ExprNode::RegisterNumber(value)));
    }
}

bool Proc::InferCallingConvention()
{
    InferringScope inferring(*this);
    ProcScope current(this);
    if (IsTracing()) {
        String link;
        PrintLink(link);
        String text;
        text.Printf("Computing Calling Conventions for '%s'\n", link.Text());
        Trace(text.Text());
    }
    InferenceFacts former(*this);
    try {
        BuildIR();
        if (analysis_.blocks.IsEmpty() || !analysis_.entryBlock)
            return false;
        for (BasicBlock *block : analysis_.blocks)
            block->SplitSequences();
        TranslateIdioms();
        LocationsToSymbols();
        // A call through a register the block loaded with a callee's
        // address names it, so that the callee's registers count here as
        // they do for a direct call (a library function reading a0 and a1
        // that this procedure passes on as it got them).
        NameCallsThroughLoadedRegisters(*this);
        // What follows the register usage reads the stack offsets and
        // frame addresses of the statements; the lean steps read them
        // through the temporaries instead of propagating those first, and
        // give the declared callees' call arguments as the propagation does
        // before it starts. Both of those steps look only at the statements
        // that call: the register usage finds them (the search for a hidden
        // result changes no tree), and they stay the same unless the first
        // step runs.
        const bool lean = gInferenceSteps == InferenceSteps::kLean;
        CallStatements calls;
        ComputeRegisterUsage(lean ? &calls : nullptr);
        hiddenResult = FindsHiddenResult() ? 1 : 0;
        if (lean) {
            const bool changed = AssignDeclaredCallArguments(&calls);
            NoteResultsRead(false, changed ? nullptr : &calls);
        } else {
            PropagateTemps(true);
            NoteResultsRead(true);
        }
        NotePairRegisters();
        // The data flow served the propagation only.
        delete analysis_.dataFlow;
        analysis_.dataFlow = nullptr;
        ScanAddressConstants();

        for (BasicBlock *block : analysis_.blocks) {
            block->ComputeStackOffsets(lean);
            block->visited = 0;
        }
        PropagateStackOffsets(analysis_.entryBlock);
        // Again with the targets of those jumps inside (a few rounds: the
        // code taken in may hold more such jumps).
        if (analysis_.keepRounds < kMaxKeepRounds && KeepJumpsOffTheEntryStack()) {
            struct Round {
                int &rounds;
                explicit Round(int &rounds) : rounds(rounds) { ++rounds; }
                ~Round() { --rounds; }
            } round(analysis_.keepRounds);
            FreeAnalysis();
            return InferCallingConvention();
        }

        GrowableArray<Location *> slots;
        int32_t frame = 0;
        std::vector<int64_t> addressed;
        std::vector<int64_t> accessed;
        std::vector<std::pair<int64_t, int>> stored;
        for (BasicBlock *block : analysis_.blocks) {
            block->RewriteFrameAccesses(*this, slots, lean, &addressed, &accessed, &stored);
            if (block->fpOffset != 0)
                frame = block->fpOffset;
        }
        NoteEntryPushes(stored);
        int named = 0;
        namedRegisters = 0;
        if (SpillsFurtherArguments(addressed, stored, &named)) {
            variadicRegisters = 1;
            namedRegisters = static_cast<uint8_t>(std::clamp(named, 0, 255));
        }
        if (frame == 0)
            AddTailCallSlots(slots);
        std::stable_sort(slots.begin(), slots.end(),
                         [](const Location *a, const Location *b) { return a->value < b->value; });
        Processor *cpu = file ? file->processor : nullptr;
        const int fp = cpu ? cpu->GetFPRegister() : -1;
        const int sp = cpu ? cpu->GetSPRegister() : -1;
        int onFrame = 0;
        int onStack = 0;
        for (const Location *slot : slots) {
            onFrame += slot->reg == fp ? 1 : 0;
            onStack += slot->reg == sp ? 1 : 0;
        }

        // The former inference's variables are unlisted (the next build
        // sweeps them); the describing function's stay with it.
        ResetVariables();
        params.Clear();
        locals.Clear();
        paramStackSize = 0;
        localStackSize = 0;
        variadic = false;

        // A procedure that opens a register window has its frame pointer
        // at the stack pointer it came in with (SPARC's save: fp = sp, no
        // push before), offset 0.
        const bool framePointer = frame != 0 || (opensWindow && onFrame != 0);
        if (framePointer || (onFrame == 0 && onStack != 0)) {
            if (!framePointer)
                flags |= kProcFrameless;
            // Arguments lie above the return address where the call pushes
            // one; elsewhere from where the convention puts the first (the
            // bottom of the caller's argument area, past the home slots of
            // register arguments that MIPS, PowerPC and SPARC keep).
            // Win64 has the caller reserve home slots for the four register
            // arguments between the return address and the first stack
            // argument: the callee spills its register arguments there, and
            // those slots are no stack parameters.
            const int32_t returnBytes = cpu ? cpu->ReturnAddressBytes() : 0;
            const int32_t firstStack = FirstStackArgument(cpu, file);
            const bool homeSlots = returnBytes > 0 && firstStack > returnBytes;
            const int64_t firstArgument = returnBytes == 0 || homeSlots ? firstStack : 1;
            // va_start: the address of a parameter slot kept in a
            // register, with a named parameter read below it: the slots
            // from there on (those the pointer steps through included)
            // hold further arguments, which callers pass after the named
            // ones.
            int64_t further = INT64_MAX;
            if (returnBytes > 0 && !homeSlots) {
                for (int64_t taken : addressed) {
                    const bool namedBelow = std::any_of(accessed.begin(), accessed.end(), [&](int64_t offset) {
                        return offset >= firstArgument && offset < taken;
                    });
                    if (taken > firstArgument && namedBelow)
                        further = std::min(further, taken);
                }
                variadic = further != INT64_MAX;
            }
            // One that keeps its further register arguments for va_arg
            // names all its arguments in registers: its stack arguments
            // (the overflow area va_start points at) are all further ones.
            // (Where only the vector count told, the named ones are the
            // argument registers it reads from the first on.)
            if (variadicRegisters && cpu && inputRegs) {
                CallingConvention *cc = convention ? convention : cpu->GetDefaultCallingConvention(file);
                const std::vector<int> arguments = cc ? ArgumentRegisters(*cc, cpu->pointerSize) : std::vector<int>();
                size_t named = namedRegisters;
                const auto read = [&](int reg) {
                    const int own = reg >= 0 && opensWindow ? cpu->CalleeRegister(reg) : reg;
                    const int root = own >= 0 ? cpu->GetRootRegister(own) : -1;
                    return root >= 0 && static_cast<uint32_t>(root) < inputRegs->nbits &&
                           inputRegs->Test(static_cast<uint32_t>(root));
                };
                if (named == 0)
                    while (named < arguments.size() && read(arguments[named]))
                        ++named;
                if (named > 0 && named < arguments.size())
                    further = std::min<int64_t>(further, firstArgument);
            }
            for (int i = slots.Count() - 1; i >= 0; --i) {
                const Location &slot = *slots.At(i);
                const bool parameter = slot.value >= firstArgument;
                const std::string name =
                    (slot.value >= 0 ? "_a" : "_v") + std::to_string(static_cast<long long>(slot.value >= 0 ? slot.value : -slot.value));
                if (parameter && slot.value < further)
                    paramStackSize = static_cast<int32_t>(std::max<int64_t>(paramStackSize, ParameterSlotEnd(cpu, slot)));
                else
                    localStackSize = static_cast<int32_t>(std::max<int64_t>(localStackSize, -slot.value));
                // The debug information places its locals and parameters
                // from the stack pointer at entry, as the slots count, with
                // or without a frame pointer: a declared variable names its
                // slot, and a slot inside a declared struct is one of its
                // members (optimised code builds "b" through the stack
                // pointer: the stores are b.v[0..5], no "_v" variables
                // over b's words).
                Variable *variable = DeclaredVariable(*this, slot, parameter);
                if (!variable)
                    variable = NewVariable(name.c_str(), slot);
                // A slot of the further arguments is none of the named
                // parameters: it is read through va_arg's pointer.
                // A struct's further words name the struct once.
                if (parameter && slot.value < further) {
                    if (params.IndexOf(variable) < 0)
                        params.InsertAt(0, variable);
                } else if (locals.IndexOf(variable) < 0) {
                    locals.Append(variable);
                }
                flags |= kProcCallKnown;
            }
            if (framePointer && returnBytes != 0 && !homeSlots) {
                // No stack parameter leaves nothing to take the frame from.
                paramStackSize =
                    paramStackSize > 0 ? std::max(AddOffset(paramStackSize, -static_cast<int64_t>(frame)), 0) : 0;
            } else if (paramStackSize > 0) {
                // The slots count from the stack pointer at entry: what lies
                // below the first stack argument there (the return address,
                // the home slots of register arguments) is no argument.
                const int32_t first = FirstStackArgument(cpu, file);
                paramStackSize = paramStackSize > first ? paramStackSize - first : 0;
            }
        }
        AddInputRegisterParameters();
        // A declared function whose convention has the callee remove the
        // arguments removes its callee-pop bytes.
        if (function && function->convention && function->convention->CalleeCleansStack())
            paramStackSize = static_cast<int32_t>(function->calleePopBytes);
        KeepInferredLocals();
        return true;
    } catch (...) {
        former.Restore();
        delete analysis_.dataFlow;
        analysis_.dataFlow = nullptr;
        FreeAnalysis();
        throw;
    }
}

void Proc::PropagateStackOffsets(BasicBlock *start)
{
    // Depth first over successors; each block's successors take its exit
    // offsets when first reached.
    if (!start)
        return;
    start->visited = 1;
    std::vector<BasicBlock *> stack{start};
    std::vector<int> position{0};
    while (!stack.empty()) {
        BasicBlock *block = stack.back();
        int &next = position.back();
        if (next >= block->successors.Count()) {
            stack.pop_back();
            position.pop_back();
            continue;
        }
        BasicBlock *successor = block->successors.At(next++);
        if (!successor || successor->visited)
            continue;
        successor->visited = 1;
        successor->stackIn = AddOffset(successor->stackIn, block->stackOut);
        successor->stackOut = AddOffset(successor->stackOut, block->stackOut);
        successor->fpOffset = AddOffset(successor->fpOffset, block->fpOffset);
        successor->fpHeldIn = block->fpHeldIn || (block->stackFlags & 4) ? 1 : 0;
        successor->ShiftStatementOffsets();
        stack.push_back(successor);
        position.push_back(0);
    }
}

bool Proc::LocationToVariable(ExprNode *node, const Location *slot)
{
    // A variable at the slot itself first, then a struct whose words
    // cover it (a parameter kept in the slot after a struct local is that
    // parameter, not the struct's member).
    for (const bool exact : {true, false}) {
        const auto matches = [&](Variable *variable) {
            const Location *first = FirstLocation(variable);
            const bool at = first && slot && first->Equals(slot);
            return at == exact && MatchVariableLocation(node, slot, variable);
        };
        for (int i = locals.Count() - 1; i >= 0; --i)
            if (matches(locals.At(i)))
                return true;
        for (int i = params.Count() - 1; i >= 0; --i)
            if (matches(params.At(i)))
                return true;
    }
    return false;
}

bool Proc::DeclaredHere(const Variable *variable) const
{
    if (!function || !variable)
        return false;
    for (const Variable *declared : function->parameters)
        if (declared == variable)
            return true;
    GrowableArray<Symbol *> variables;
    function->CollectVariables(variables);
    for (const Symbol *symbol : variables)
        if (symbol == variable)
            return true;
    return false;
}

ExprNode *Proc::MemberAccess(Variable *variable, const Type *type, uint32_t offset, int64_t bytes)
{
    // The member at the offset; failing one that starts there, the member
    // whose words hold it (an element of an array member: b.v[5], a member
    // of a member struct: s.in.x), a few levels deep at most. An access of
    // fewer bytes than the member at its start is one of its first element
    // or member (b.v[0]).
    constexpr int kMaxDepth = 8;
    ExprNode *access = NewExprNode(kExprSymbol);
    access->payload.symbol = variable;
    access->type = variable->type;
    uint32_t left = offset;
    bool named = false;
    for (int depth = 0; depth < kMaxDepth && type; ++depth) {
        if (type->kind == kTypeArray) {
            const Type *element = Type::ResolveAlias(type->target);
            if (!named || !element || element->size == 0 || left >= type->size)
                return nullptr;
            ExprNode *index = NewExprNode(kExprConstant);
            index->payload.value = left / element->size;
            index->size = 4;
            ExprNode *item = NewExprNode(kExprArrayElement);
            item->left = access;
            item->right = index;
            item->type = type->target;
            item->size = static_cast<int16_t>(element->size);
            access = item;
            left %= element->size;
            type = element;
        } else if (type->kind == kTypeStruct || type->kind == kTypeClass) {
            Member *member = Type::FindMemberAt(type, left, true);
            if (!member && left > 0)
                member = Type::FindMemberCovering(type, left, true);
            if (!member || member->offset > left)
                return nullptr;
            ExprNode *inner = NewExprNode(kExprMember);
            inner->left = access;
            inner->payload.member = member;
            inner->type = member->type;
            access = inner;
            named = true;
            left -= member->offset;
            type = Type::ResolveAlias(member->type);
        } else {
            break;
        }
        if (left == 0 && (bytes <= 0 || !type || type->size <= bytes ||
                          (type->kind != kTypeArray && type->kind != kTypeStruct && type->kind != kTypeClass)))
            return access;
    }
    return nullptr;
}

bool Proc::MatchVariableLocation(ExprNode *node, const Location *slot, Variable *variable)
{
    const Location *first = FirstLocation(variable);
    if (!node || !slot || !first)
        return false;
    if (variable->type &&
        (first->kind == kLocAbsolute || first->kind == kLocRegOffset || first->kind == kLocFrame)) {
        const Type *type = Type::ResolveAlias(variable->type);
        if (type && (type->kind == kTypeStruct || type->kind == kTypeClass) && slot->value >= first->value &&
            slot->value < first->value + static_cast<int64_t>(type->size)) {
            const uint32_t offset = static_cast<uint32_t>(slot->value - first->value);
            // Past its first word only a struct the debug information
            // declares covers a slot: one typed by the analysis (the hidden
            // result's buffer) may lie over other variables' slots.
            if (offset > 0 && !DeclaredHere(variable))
                return false;
            const Processor *cpu = file ? file->processor : nullptr;
            const int64_t bytes = cpu ? cpu->AccessBytes(slot->size) : slot->size;
            if (ExprNode *access = MemberAccess(variable, type, offset, bytes)) {
                const int16_t size = node->size;
                node->Init(kExprAddressOf);
                node->size = size;
                node->left = access;
                return true;
            }
        }
    }
    if (!first->Equals(slot))
        return false;
    ExprNode *symbol = NewExprNode(kExprSymbol);
    symbol->payload.symbol = variable;
    symbol->type = variable->type;
    MakeAddressCast(node, symbol, variable->type);
    return true;
}

bool Proc::ScanAddressConstants()
{
    if (flags & (kProcIndirectCalls | kProcIndirectJumps))
        for (const BasicBlock *block : analysis_.blocks)
            block->ScanAddressConstants();
    return false;
}

void Proc::InferAllCallingConventions()
{
    ProcList *procs = file ? ProcList::ForFile(file->symbols) : nullptr;
    if (!procs)
        return;
    int deepest = 0;
    for (Proc *proc : procs->items) {
        if (!proc)
            continue;
        proc->done = 0;
        deepest = std::max(deepest, proc->dfoId);
    }
    for (int depth = deepest; depth >= 0; --depth)
        for (Proc *proc : procs->items)
            if (proc && proc->dfoId == depth)
                proc->InferCallingConvention();
}
