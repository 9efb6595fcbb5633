// The register arguments of calls whose callee does not tell what it
// reads: a forward pass over the blocks that tracks which argument
// registers were written since the last call, then the arguments.
#include "decompiler/dataflow/UnknownCallArguments.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "ircore/BitSet.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/dataflow/DataFlow.h"
#include "decompiler/dataflow/FormatKinds.h"
#include "foundation/GlobalAllocator.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/FlatMap.h"
#include "ir/NodeSet.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "ircore/Location.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "processors/Register.h"
#include "ir/StatementRoots.h"

namespace {

// Argument registers taken from a convention, at most this many.
constexpr int kMaxArgumentRegisters = 16;
// Deepest chain of casts and address-ofs looked through over a callee.
constexpr int kMaxCalleeDepth = 64;

using Mask = uint32_t; // bit i: the i-th argument register


// The first call of the tree, in the order node, left, right (as the
// arguments by convention take it); none without one.
ExprNode *FirstCall(ExprNode *tree)
{
    ExprNode *call = nullptr;
    ExprNode::VisitPreOrder(tree, [&call](ExprNode *n) {
        if (!call && n->kind == kExprCall)
            call = n;
        return call || ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    return call;
}

// Whether the statement is an instruction without intermediate code: an
// assembly statement, or an expression statement holding its placeholder.
bool IsUntranslated(const Statement *s, const ExprNode *root)
{
    return s && (s->kind == kStmtAssembly || (root && root->kind == kExprAssembly));
}

// Whether the tree only assigns the call's result: "r = f(...)".
bool IsResultOf(const ExprNode *root, const ExprNode *call)
{
    return root->kind == kExprAssign && root->right == call && root->left != root;
}

// Tracks the argument registers by the root of their alias chain.
class ArgumentTracker {
public:
    ArgumentTracker(Processor &cpu, CallingConvention &cc, std::vector<int> registers)
        : cpu_(cpu), cc_(cc), registers_(std::move(registers))
    {
        for (size_t i = 0; i < registers_.size(); ++i)
            positions_[cpu_.GetRootRegister(registers_[i])] = static_cast<int>(i);
        // Every register's position through its alias root, found once:
        // the walks below ask for each register node they meet.
        const int count = std::max(cpu_.GetRegisterCount(), 0);
        positionOf_.assign(static_cast<size_t>(count), -1);
        for (int r = 0; r < count; ++r) {
            auto at = positions_.find(cpu_.GetRootRegister(r));
            if (at != positions_.end())
                positionOf_[static_cast<size_t>(r)] = at->second;
        }
        // The floating-point register of each integer register's position.
        if (cc_.PlacesByPosition()) {
            Type real;
            real.kind = kTypeFloat;
            real.size = 8;
            for (size_t position = 0; position < registers_.size(); ++position) {
                const int reg = cc_.RegisterAtPosition(static_cast<int>(position), &real, cpu_.pointerSize);
                if (reg < 0)
                    break;
                floats_.push_back(cpu_.GetRootRegister(reg));
            }
        }
    }

    // The position whose floating-point register `reg` is (by its alias
    // root) under a convention that assigns registers by position; -1 for
    // none.
    int FloatPositionOf(int reg) const
    {
        const int root = cpu_.GetRootRegister(reg);
        for (size_t i = 0; i < floats_.size(); ++i)
            if (floats_[i] == root)
                return static_cast<int>(i);
        return -1;
    }

    // The argument position of a register, by its alias root; -1 for none.
    int PositionOf(int reg) const
    {
        if (reg >= 0 && static_cast<size_t>(reg) < positionOf_.size())
            return positionOf_[static_cast<size_t>(reg)];
        auto at = positions_.find(cpu_.GetRootRegister(reg));
        return at == positions_.end() ? -1 : at->second;
    }

    // Notes the temporaries of the procedure that only keep a register's
    // value across what one instruction does: assigned once, from a whole
    // register. The register assigned back from one by the same
    // instruction (around the library call that stands for rep stos or rep
    // movs, which change fewer registers than a call may) is no argument
    // set up for a call.
    // (`events`, when given, holds the procedure's assignments of
    // temporaries.)
    void NoteSavedRegisters(Proc &proc, const StatementEvents *events)
    {
        // A temporary keeps a register when its only assignment copies a
        // whole register at an instruction's address: whether it does
        // depends on its assignments alone, not on their order, so they
        // are listed, sorted by temporary and those assigned once kept.
        saved_.clear();
        auto note = [&](const ExprNode *n, const Statement *s) {
            const bool fromRegister = n->right && n->right != n && ExprNode::IsRegister(n->right) &&
                                      !(n->right->payload.location->flags & kLocMemory);
            Saved entry;
            entry.temp = n->left->payload.location->value;
            entry.kept.reg = fromRegister && s->address != Address()
                                 ? cpu_.GetRootRegister(ExprNode::RegisterNumber(n->right))
                                 : kNotKept;
            entry.kept.at = s->address;
            saved_.push_back(entry);
        };
        if (events) {
            saved_.reserve(events->tempWrites.size());
            for (const StatementEvents::TempWrite &write : events->tempWrites)
                note(write.node, write.statement);
        } else {
            StatementEvents::NodeList calls; // (collected beside them, unused here)
            std::vector<ExprNode *> stack;
            StatementEvents::List<StatementEvents::TempWrite> temps;
            for (BasicBlock *block : proc.Analysis().blocks) {
                if (!block)
                    continue;
                for (Statement *s : block->statements) {
                    if (!s)
                        continue;
                    calls.clear();
                    temps.clear();
                    StatementEvents::CollectTree(ExpressionOrConditionRoot(s), calls, stack, s, &temps);
                    for (const StatementEvents::TempWrite &write : temps)
                        note(write.node, s);
                }
            }
        }
        std::sort(saved_.begin(), saved_.end(), [](const Saved &a, const Saved &b) { return a.temp < b.temp; });
        size_t kept = 0;
        for (size_t i = 0; i < saved_.size();) {
            size_t j = i + 1;
            while (j < saved_.size() && saved_[j].temp == saved_[i].temp)
                ++j;
            if (j == i + 1 && saved_[i].kept.reg != kNotKept)
                saved_[kept++] = saved_[i];
            i = j;
        }
        saved_.resize(kept);
    }
    // Whether the assignment `n` of the instruction at `at` gives a
    // register back the value a temporary of that instruction kept of it
    // (or its own value).
    bool Restores(const ExprNode *n, Address at) const
    {
        if (at == Address())
            return false;
        const ExprNode *from = n->right;
        if (!from || from == n || !(from->kind == kExprLocation || from->kind == kExprParamLocation) || !from->payload.location)
            return false;
        const int reg = cpu_.GetRootRegister(ExprNode::RegisterNumber(n->left));
        if (ExprNode::IsRegister(from))
            return !(from->payload.location->flags & kLocMemory) &&
                   cpu_.GetRootRegister(ExprNode::RegisterNumber(from)) == reg;
        if (from->payload.location->kind != kLocTemp || (from->payload.location->flags & kLocMemory))
            return false;
        const int64_t temp = from->payload.location->value;
        auto kept = std::lower_bound(saved_.begin(), saved_.end(), temp,
                                     [](const Saved &entry, int64_t key) { return entry.temp < key; });
        return kept != saved_.end() && kept->temp == temp && kept->kept.reg == reg && kept->kept.at == at;
    }

    // The argument registers the tree reads (a register written by an
    // assignment or pop is not read by it; one a memory reference goes
    // through is).
    Mask Reads(ExprNode *tree) const
    {
        Mask mask = 0;
        ExprNode::VisitPreOrder(tree, [&](ExprNode *n) {
            if ((n->kind == kExprAssign || n->kind == kExprPop) && n->left != n && ExprNode::IsRegister(n->left) &&
                !(n->left->payload.location->flags & kLocMemory))
                return ExprNode::Walk::kSkipLeft;
            if (ExprNode::IsRegister(n)) {
                const int at = PositionOf(ExprNode::RegisterNumber(n));
                if (at >= 0)
                    mask |= Mask(1) << at;
            }
            return ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
        });
        return mask;
    }

    // What one statement reads, writes and calls: what Step and Summarize
    // need of its tree.
    struct Facts {
        ExprNode *root = nullptr;
        ExprNode *call = nullptr;
        Mask reads = 0;
        Mask writes = 0;
        Mask survive = 0;        // the argument registers the call leaves set
        bool resultOnly = false; // the statement assigns the call's result
    };
    // Reads, Writes and FirstCall of the tree in one walk: the walk of
    // Reads (which passes over the register an assignment or pop writes,
    // a place node that neither of the others looks into) meets every
    // node the other two look at, in the same order.
    void Scan(Facts &facts, Address at) const
    {
        ExprNode::VisitPreOrder(facts.root, [&](ExprNode *n) {
            if (!facts.call && n->kind == kExprCall)
                facts.call = n;
            if ((n->kind == kExprAssign || n->kind == kExprPop) && n->left != n && ExprNode::IsRegister(n->left) &&
                !(n->left->payload.location->flags & kLocMemory)) {
                if (!(n->kind == kExprAssign && Restores(n, at))) {
                    const int position = PositionOf(ExprNode::RegisterNumber(n->left));
                    if (position >= 0)
                        facts.writes |= Mask(1) << position;
                }
                return ExprNode::Walk::kSkipLeft;
            }
            if (ExprNode::IsRegister(n)) {
                const int position = PositionOf(ExprNode::RegisterNumber(n));
                if (position >= 0)
                    facts.reads |= Mask(1) << position;
            }
            return ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
        });
    }

    // What Scan finds, from the statement's events (StatementEvents)
    // instead of a walk of its tree.
    void ScanEvents(Facts &facts, Address at, ExprNode *const *node, ExprNode *const *end) const
    {
        for (; node != end; ++node) {
            ExprNode *n = *node;
            if (n->kind == kExprCall) {
                if (!facts.call)
                    facts.call = n;
            } else if (n->kind == kExprAssign || n->kind == kExprPop) {
                if (!(n->kind == kExprAssign && Restores(n, at))) {
                    const int position = PositionOf(ExprNode::RegisterNumber(n->left));
                    if (position >= 0)
                        facts.writes |= Mask(1) << position;
                }
            } else {
                const int position = PositionOf(ExprNode::RegisterNumber(n));
                if (position >= 0)
                    facts.reads |= Mask(1) << position;
            }
        }
    }

    // (With `events`, the statement's events run from `node` to `end`.)
    Facts Describe(Statement *s, const StatementEvents *events = nullptr, uint32_t statement = 0) const
    {
        Facts facts;
        facts.root = ExpressionOrConditionRoot(s);
        // An instruction left untranslated may read any register (x86-64's
        // "mul r9" reads the r9 set for it): nothing written before it is
        // known to be left for a call.
        if (IsUntranslated(s, facts.root)) {
            facts.root = nullptr;
            facts.reads = ~Mask(0);
            return facts;
        }
        if (!facts.root)
            return facts;
        if (events) {
            ExprNode *const *nodes = events->nodes.data();
            ScanEvents(facts, s->address, nodes + events->starts[statement], nodes + events->starts[statement + 1]);
        } else {
            Scan(facts, s->address);
        }
        // Win64 passes a variadic double in both registers of its position
        // ("movq %r9,%xmm3"): the copy reads nothing off the argument.
        if (facts.root->kind == kExprAssign && facts.root->left != facts.root &&
            ExprNode::IsRegister(facts.root->left) && !ExprNode::IsMemoryReference(facts.root->left)) {
            const int position = FloatPositionOf(ExprNode::RegisterNumber(facts.root->left));
            if (position >= 0 && facts.reads == (Mask(1) << position))
                facts.reads = 0;
        }
        if (facts.call) {
            facts.survive = Survivors(facts.call);
            facts.resultOnly = IsResultOf(facts.root, facts.call);
        }
        return facts;
    }
    // One statement: what it reads was no argument set up for the next
    // call (a scratch value); its call (given the registers still set
    // when `give` is set, and the vector registers the count set before
    // it names) ends what was written; then what the statement writes.
    // `block` and `index` place the statement.
    Mask Step(const Facts &facts, Mask written, bool give, Proc &proc, int &given,
              const BasicBlock *block = nullptr, int index = -1) const
    {
        if (!facts.root)
            return written & ~facts.reads;
        written &= ~facts.reads;
        if (ExprNode *call = facts.call) {
            // A register holding the callee's address is no argument.
            Mask passed = written & ~Reads(call->left);
            const Proc *variadic = nullptr;
            if (give && !call->right &&
                (CalleeInputsUnknown(call->left) || (variadic = VariadicCallee(call->left)))) {
                // A variadic procedure of the program reads no more than
                // it names (one built with optimisation saves only the
                // registers its va_arg reads may take).
                // Its arguments end at the first register neither set
                // up for it nor the caller's own input passed on: a gap
                // holds nothing (gcc sets a register for a later call
                // before one it knows keeps it).
                if (variadic) {
                    const Mask held = passed | InputsOf(proc);
                    passed &= InputsOf(*variadic);
                    Mask prefix = 0;
                    for (size_t i = 0; i < registers_.size() && i < 32 && (held & (Mask(1) << i)); ++i)
                        prefix |= Mask(1) << i;
                    passed &= prefix;
                    passed = WithoutLaterArguments(passed, *variadic, block, index);
                }
                const int vectors = VectorCountBefore(block, index, cpu_, cc_);
                if (passed || vectors > 0) {
                    Give(call, passed, proc, vectors, block, index);
                    ++given;
                }
            }
            written &= facts.survive;
            // The call's result is no argument set up for the next.
            if (facts.resultOnly)
                return written;
        }
        return written | facts.writes;
    }

    // What Step does to the registers written, summed over a run of
    // statements without giving anything: out = (in & keep) | gen.
    static void Summarize(const Facts &facts, Mask &keep, Mask &gen)
    {
        if (!facts.root) {
            keep &= ~facts.reads;
            gen &= ~facts.reads;
            return;
        }
        keep &= ~facts.reads;
        gen &= ~facts.reads;
        if (facts.call) {
            keep &= facts.survive;
            gen &= facts.survive;
            if (facts.resultOnly)
                return;
        }
        gen |= facts.writes;
    }

private:
    // The argument registers a call leaves as they were: those a known
    // procedure neither reads, changes nor returns in (a compiler that
    // knows what its own functions use may set an argument for a later
    // call before such a call); none for any other callee.
    Mask Survivors(const ExprNode *call) const
    {
        const ExprNode *callee = call->left;
        if (!callee || callee->kind != kExprSymbol || !callee->payload.symbol ||
            callee->payload.symbol->kind != kSymProc)
            return 0;
        const Proc *known = dynamic_cast<const Proc *>(callee->payload.symbol);
        if (!known || known->jumpsOut || (!known->convention && (!known->inputRegs || !known->changedRegs)))
            return 0;
        const int count = std::max(cpu_.GetRegisterCount(), 0);
        BitSet used(static_cast<uint32_t>(count));
        BitSet part(static_cast<uint32_t>(count));
        known->GetInputRegs(part);
        used.UnionWith(part);
        known->GetChangedRegs(part);
        used.UnionWith(part);
        known->GetOutputRegs(part);
        used.UnionWith(part);
        Mask survive = (registers_.size() >= 32 ? ~Mask(0) : (Mask(1) << registers_.size()) - 1);
        used.ForEachMember([&](uint32_t r) {
            const int at = PositionOf(static_cast<int>(r));
            if (at >= 0)
                survive &= ~(Mask(1) << at);
        });
        return survive;
    }

    // The integer and vector argument registers in the order the format
    // string the first integer register holding one names them ("%d %f":
    // an integer, then a double); `places` stays as it is unless the
    // format takes exactly the registers after it.
    void InFormatOrder(const std::vector<int> &integers, const std::vector<int> &floats, Proc &proc,
                       const BasicBlock *block, int index, std::vector<int> &places) const
    {
        for (size_t f = 0; f < integers.size(); ++f) {
            const int64_t address = ConstantBefore(block, index, cpu_, integers[f]);
            std::string kinds;
            if (address == ExprNode::kNoConstant || !FormatKinds(proc.file, address, kinds))
                continue;
            // A register holds a whole integer of any width.
            const size_t wantFloats = static_cast<size_t>(std::count(kinds.begin(), kinds.end(), kFormatDouble));
            if (kinds.size() - wantFloats != integers.size() - f - 1 || wantFloats != floats.size())
                return;
            std::vector<int> ordered(integers.begin(), integers.begin() + static_cast<std::ptrdiff_t>(f) + 1);
            size_t nextInteger = f + 1, nextFloat = 0;
            for (char kind : kinds)
                ordered.push_back(kind != kFormatDouble ? integers[nextInteger++] : floats[nextFloat++]);
            places = ordered;
            return;
        }
    }

    // The further registers of a call of a variadic procedure without
    // those at the end that a later call of the block takes as its own
    // arguments, unchanged since: gcc sets a register for a later call
    // before one it knows keeps it ("mov $4,%r9d; call sum_ints; ...;
    // call seven" passes sum_ints three). The named ones stay.
    Mask WithoutLaterArguments(Mask passed, const Proc &variadic, const BasicBlock *block, int index) const
    {
        if (!block || index < 0 || !passed)
            return passed;
        Mask later = 0;
        Mask written = 0;
        constexpr int kMaxLook = 64;
        for (int j = index + 1; j < block->statements.Count() && j <= index + kMaxLook; ++j) {
            const Facts facts = Describe(block->statements.At(j));
            if (!facts.root)
                continue;
            if (ExprNode *call = facts.call) {
                const ExprNode *callee = call->left;
                const Proc *known = callee && callee->kind == kExprSymbol && callee->payload.symbol &&
                                            callee->payload.symbol->kind == kSymProc
                                        ? dynamic_cast<const Proc *>(callee->payload.symbol)
                                        : nullptr;
                if (known && !known->variadicRegisters && !known->jumpsOut)
                    later = InputsOf(*known) & ~written;
                break;
            }
            written |= facts.writes;
        }
        const int named = std::max<int>(variadic.namedRegisters, 1);
        for (int i = std::min<int>(static_cast<int>(registers_.size()), 32) - 1; i >= named; --i) {
            const Mask bit = Mask(1) << i;
            if (!(passed & bit))
                continue;
            if (!(later & bit))
                break;
            passed &= ~bit;
        }
        return passed;
    }

    // The argument registers a procedure reads before writing them.
    Mask InputsOf(const Proc &known) const
    {
        const int count = std::max(cpu_.GetRegisterCount(), 0);
        BitSet inputs(static_cast<uint32_t>(count));
        known.GetInputRegs(inputs);
        Mask mask = 0;
        inputs.ForEachMember([&](uint32_t r) {
            const int at = PositionOf(static_cast<int>(r));
            if (at >= 0)
                mask |= Mask(1) << at;
        });
        return mask;
    }

    // The argument links: every register up to the last one written, then
    // the first `vectors` vector registers (none when negative): without
    // a prototype the integers come first, the floating-point values
    // after them.
    // When a printf-like format string (a constant address set before the
    // call, `block` and `index` placing it) names the arguments after it,
    // they come in its order.
    void Give(ExprNode *call, Mask written, Proc &proc, int vectors, const BasicBlock *block, int index) const
    {
        int last = -1;
        for (int i = 0; i < static_cast<int>(registers_.size()); ++i)
            if (written & (Mask(1) << i))
                last = i;
        std::vector<int> integers;
        for (int i = 0; i <= last; ++i)
            integers.push_back(registers_[static_cast<size_t>(i)]);
        std::vector<int> floats;
        for (int i = 0; i < vectors; ++i) {
            const int reg = cc_.VectorArgumentRegister(i);
            if (reg < 0 || reg >= cpu_.GetRegisterCount())
                break;
            floats.push_back(reg);
        }
        std::vector<int> places = integers;
        places.insert(places.end(), floats.begin(), floats.end());
        if (!floats.empty())
            InFormatOrder(integers, floats, proc, block, index, places);
        ProcContext &context = CurrentProcContext();
        ExprNode *first = nullptr;
        ExprNode *previous = nullptr;
        for (int place : places) {
            Location where(kLocRegister, Address());
            where.reg = static_cast<uint16_t>(place);
            if (Register *reg = cpu_.GetRegister(where.reg))
                where.size = static_cast<uint8_t>(reg->width / 8);
            NarrowArgumentPlace(&cpu_, where, block, index);
            if (where.size == 0)
                if (Register *reg = cpu_.GetRegister(where.reg))
                    where.size = static_cast<uint8_t>(reg->width / 8);
            Location *loc = context.NewLocation(where);
            proc.NoteLocation(loc);
            ExprNode *link = NewConventionLink(loc);
            if (previous)
                previous->right = link;
            else
                first = link;
            previous = link;
        }
        call->right = first;
    }

    Processor &cpu_;
    CallingConvention &cc_;
    std::vector<int> registers_;
    std::unordered_map<int, int> positions_; // alias root -> position
    std::vector<int> positionOf_;             // register number -> position, -1 for none
    std::vector<int> floats_;                 // position -> its floating-point register (by position only)
    struct Kept {
        int reg;    // the alias root kept
        Address at; // the instruction keeping it
    };
    // Kept by no temporary (a register's root is never negative).
    static constexpr int kNotKept = -2;
    struct Saved {
        int64_t temp;
        Kept kept;
    };
    // What each temporary keeps, sorted by temporary, each once (see
    // NoteSavedRegisters). (Every entry is pushed: its room is not cleared.)
    std::vector<Saved, UnclearedAllocator<Saved>> saved_;
};

} // namespace

std::vector<int> ArgumentRegisters(CallingConvention &cc, int pointerSize)
{
    Type integer;
    integer.kind = kTypeInteger;
    integer.size = pointerSize > 0 ? pointerSize : 4;
    std::vector<int> registers;
    ParamState state;
    cc.NextArgLocation(state, nullptr, nullptr);
    for (int i = 0; i < kMaxArgumentRegisters; ++i) {
        Location where;
        if (!cc.NextArgLocation(state, &integer, &where) || where.kind != kLocRegister)
            break;
        registers.push_back(where.reg);
    }
    return registers;
}

bool FirstArgumentOnStack(CallingConvention &cc, int pointerSize)
{
    Type integer;
    integer.kind = kTypeInteger;
    integer.size = pointerSize > 0 ? pointerSize : 4;
    ParamState state;
    cc.NextArgLocation(state, nullptr, nullptr);
    Location where;
    return cc.NextArgLocation(state, &integer, &where) && where.kind != kLocRegister;
}

bool CalleeInputsUnknown(const ExprNode *callee)
{
    for (int depth = 0; callee && depth < kMaxCalleeDepth; ++depth) {
        switch (callee->kind) {
        case kExprDeref:
        case kExprCast:
        case kExprAddressOf:
            if (callee->left == callee)
                return true;
            callee = callee->left;
            continue;
        case kExprSymbol: {
            const Symbol *symbol = callee->payload.symbol;
            if (!symbol)
                return true;
            if (symbol->kind == kSymProc) {
                // A stub with a prototype reads what the prototype says.
                const Proc *proc = dynamic_cast<const Proc *>(symbol);
                const Function *declared = proc ? proc->function : nullptr;
                return proc && proc->jumpsOut &&
                       !(declared && (!declared->parameters.IsEmpty() || declared->returnType));
            }
            if (symbol->kind == kSymFunction) {
                const Function *function = dynamic_cast<const Function *>(symbol);
                return function && function->parameters.IsEmpty() && !function->returnType;
            }
            return symbol->kind == kSymLabel || symbol->kind == kSymVariable;
        }
        default:
            return true;
        }
    }
    return true;
}

namespace {

// ExprNode::VisitPreOrder with `stack` as its room (each node once, in
// pre-order, the left operand first), with fewer trips through the stack:
// the left operand that would come off it next is visited in place (one
// without operands at once), and so is the right one after it.
template <typename Visit>
void VisitPreOrderLeavesInPlace(ExprNode *root, Visit &&visit, std::vector<ExprNode *> &stack)
{
    stack.clear();
    if (!root)
        return;
    auto isLeaf = [](const ExprNode *n) { return (!n->left || n->left == n) && (!n->right || n->right == n); };
    NodeSet seen;
    stack.push_back(root);
    while (!stack.empty()) {
        ExprNode *node = stack.back();
        stack.pop_back();
        if (!seen.Insert(node))
            continue;
        for (;;) {
            const ExprNode::Walk walk = visit(node);
            if (walk == ExprNode::Walk::kSkip)
                break;
            ExprNode *right = node->right && node->right != node ? node->right : nullptr;
            ExprNode *left =
                walk == ExprNode::Walk::kDescend && node->left && node->left != node ? node->left : nullptr;
            if (left && isLeaf(left)) {
                // (Its answer leads nowhere: it has no operands.)
                if (seen.Insert(left))
                    visit(left);
                left = nullptr;
            }
            ExprNode *next = left ? left : right;
            if (left && right)
                stack.push_back(right);
            if (!next || !seen.Insert(next))
                break;
            node = next;
        }
    }
}

} // namespace

void StatementEvents::Collect(const Proc &proc)
{
    nodes.clear();
    tempWrites.clear();
    starts.clear();
    blockStarts.clear();
    firstCalls.clear();
    otherWrites = false;
    placeOperands = false;
    // (Sized for the usual few events a statement has.)
    size_t statements = 0;
    for (const BasicBlock *block : proc.Analysis().blocks)
        statements += block ? static_cast<size_t>(block->statements.Count()) : 0;
    starts.reserve(statements + 1);
    firstCalls.reserve(statements);
    blockStarts.reserve(static_cast<size_t>(proc.Analysis().blocks.Count()) + 1);
    nodes.reserve(4 * statements);
    std::vector<ExprNode *> stack;
    for (const BasicBlock *block : proc.Analysis().blocks) {
        blockStarts.push_back(static_cast<uint32_t>(starts.size()));
        if (!block)
            continue;
        for (const Statement *s : block->statements) {
            starts.push_back(static_cast<uint32_t>(nodes.size()));
            size_t call = SIZE_MAX;
            CollectTree(ExpressionOrConditionRoot(s), nodes, stack, s, &tempWrites, &otherWrites, &placeOperands,
                        &call);
            firstCalls.push_back(static_cast<uint32_t>(call != SIZE_MAX ? call : nodes.size()));
        }
    }
    blockStarts.push_back(static_cast<uint32_t>(starts.size()));
    starts.push_back(static_cast<uint32_t>(nodes.size()));
}

void StatementEvents::CollectTree(ExprNode *root, NodeList &out, std::vector<ExprNode *> &stack,
                                  const Statement *statement, List<TempWrite> *temps, bool *otherWrites,
                                  bool *placeOperands, size_t *firstCall)
{
    // The kinds of node that may write a register other than as a call,
    // an assignment or a pop.
    constexpr uint64_t kOtherWriteKinds = (uint64_t(1) << kExprAssembly) | (uint64_t(1) << kExprIntrinsic) |
                                          (uint64_t(1) << kExprPreInc) | (uint64_t(1) << kExprPreDec) |
                                          (uint64_t(1) << kExprPostInc) | (uint64_t(1) << kExprPostDec);
    static_assert(kExprAssembly < 64 && kExprIntrinsic < 64 && kExprPostDec < 64, "kinds within the mask");
    bool other = false;
    bool operands = false;
    VisitPreOrderLeavesInPlace(
        root,
        [&](ExprNode *n) {
            if (n->kind == kExprCall) {
                if (firstCall && *firstCall == SIZE_MAX)
                    *firstCall = out.size();
                out.push_back(n);
                return ExprNode::Walk::kDescend;
            }
            if ((n->kind == kExprAssign || n->kind == kExprPop) && n->left != n && ExprNode::IsRegister(n->left)) {
                if (!(n->left->payload.location->flags & kLocMemory)) {
                    out.push_back(n);
                    // (Any operand pointer counts, itself too: without a
                    // branch.)
                    operands |= (n->left->left != nullptr) | (n->left->right != nullptr);
                    return ExprNode::Walk::kSkipLeft;
                }
                other = true;
            }
            // (Noted without a branch: most nodes are none of these.)
            other |= (n->kind < 64) & static_cast<bool>((kOtherWriteKinds >> (n->kind & 63)) & 1);
            if (temps && n->kind == kExprAssign && n->left != n && n->left && n->left->payload.location &&
                (n->left->kind == kExprLocation || n->left->kind == kExprParamLocation) &&
                n->left->payload.location->kind == kLocTemp)
                temps->push_back({n, statement});
            if (ExprNode::IsRegister(n))
                out.push_back(n);
            if (!ExprNode::IsPlaceNode(n))
                return ExprNode::Walk::kDescend;
            operands |= (n->left != nullptr) | (n->right != nullptr);
            return ExprNode::Walk::kSkip;
        },
        stack);
    if (otherWrites && other)
        *otherWrites = true;
    if (placeOperands && operands)
        *placeOperands = true;
}

namespace {

// Whether a call takes arguments by this pass: it has none yet and its
// callee's inputs are not known (or it is variadic).
bool TakesArguments(const ExprNode *call)
{
    return call && !call->right && (CalleeInputsUnknown(call->left) || VariadicCallee(call->left));
}

// Whether any call of the procedure takes arguments by this pass: a
// procedure without one (most make none, or only known calls) is left as
// it is without the pass over its blocks.
bool AnyCallTakesArguments(const Proc &proc, const StatementEvents *events)
{
    if (events) {
        for (size_t i = 0; i + 1 < events->starts.size(); ++i)
            if (TakesArguments(events->FirstCall(i)))
                return true;
        return false;
    }
    for (const BasicBlock *block : proc.Analysis().blocks) {
        if (!block)
            continue;
        for (Statement *s : block->statements) {
            ExprNode *root = ExpressionOrConditionRoot(s);
            if (TakesArguments(root ? FirstCall(root) : nullptr))
                return true;
        }
    }
    return false;
}

// One run of AddUnknownCallArguments over a procedure: the argument
// registers written since the last call, followed forward over the
// blocks to a fixed point, then given to the calls that take them.
class UnknownCallPass {
public:
    UnknownCallPass(Proc &proc, const StatementEvents *events, const ArgumentTracker &tracker)
        : proc_(proc), events_(events), tracker_(tracker)
    {
    }

    // Answers how many calls got arguments.
    int Run()
    {
        IndexBlocks();
        KeepToReachingBlocks();
        ReserveFacts();
        SolveEndMasks();
        return GiveArguments();
    }

private:
    // Each block's effect on the mask, found once from its statements:
    // the fixed point then costs the blocks' edges, not their statements
    // each time a block is taken again.
    struct Transfer {
        Mask keep = ~Mask(0);
        Mask gen = 0;
    };

    // The blocks of the procedure's list, each once in the order of its
    // first entry, for the per-block tables (kept in arrays: hash maps of
    // the blocks cost an allocation per block), with the first statement
    // of each of them in the events; a block outside the procedure's list
    // has its entries in maps. `entries_` gives a block's entry without a
    // search.
    void IndexBlocks()
    {
        const int count = proc_.Analysis().blocks.Count();
        order_.reserve(static_cast<size_t>(count));
        entries_.Reserve(static_cast<size_t>(count));
        withEvents_ = events_ && events_->blockStarts.size() == static_cast<size_t>(count) + 1 &&
                      events_->starts.size() == static_cast<size_t>(events_->blockStarts.back()) + 1;
        if (withEvents_)
            firstStatement_.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const BasicBlock *block = proc_.Analysis().blocks.At(i);
            if (!block || !entries_.Insert(block, static_cast<int>(order_.size())).second)
                continue;
            order_.push_back(block);
            if (withEvents_)
                firstStatement_.push_back(events_->blockStarts[static_cast<size_t>(i)]);
        }
        endMasks_.assign(order_.size(), 0);
        hasEnd_.assign(order_.size(), 0);
        transfers_.assign(order_.size(), Transfer());
        hasTransfer_.assign(order_.size(), 0);
        factRuns_.assign(order_.size(), FactRun());
        takerIn_.assign(static_cast<size_t>(proc_.Analysis().blocks.Count()), 1);
        reaches_.assign(order_.size(), 1);
    }

    // The block's entry in `order_`; -1 for a block outside the list.
    int IndexOf(const BasicBlock *block) const
    {
        const int *at = entries_.Find(block);
        return at ? *at : -1;
    }

    // Registers written since the last call, at the block's start: the
    // union of its predecessors' ends (the entry from none but the back
    // edges into it: a loop whose header is the entry reaches its calls
    // at the top with what the loop wrote on the previous round).
    Mask AtStart(const BasicBlock *block) const
    {
        Mask mask = 0;
        for (const BasicBlock *p : block->predecessors) {
            const int at = IndexOf(p);
            if (at >= 0) {
                if (hasEnd_[static_cast<size_t>(at)])
                    mask |= endMasks_[static_cast<size_t>(at)];
                continue;
            }
            auto other = otherEnds_.find(p);
            if (other != otherEnds_.end())
                mask |= other->second;
        }
        return mask;
    }

    // The block's transfer, found on first asking; for a listed block,
    // what each of its statements reads, writes and calls is kept for
    // the last pass (GiveArguments). `at` is the block's IndexOf.
    Transfer TransferOf(BasicBlock *block, int at)
    {
        if (at >= 0 && hasTransfer_[static_cast<size_t>(at)])
            return transfers_[static_cast<size_t>(at)];
        if (at < 0) {
            auto found = otherTransfers_.find(block);
            if (found != otherTransfers_.end())
                return found->second;
        }
        Transfer transfer;
        if (at >= 0) {
            const uint32_t first = withEvents_ ? firstStatement_[static_cast<size_t>(at)] : 0;
            FactRun &run = factRuns_[static_cast<size_t>(at)];
            run.first = facts_.size();
            for (int i = 0; i < block->statements.Count(); ++i) {
                Statement *s = block->statements.Items()[i];
                facts_.push_back(withEvents_ ? tracker_.Describe(s, events_, first + static_cast<uint32_t>(i))
                                             : tracker_.Describe(s));
                ArgumentTracker::Summarize(facts_.back(), transfer.keep, transfer.gen);
            }
            run.count = static_cast<size_t>(block->statements.Count());
            transfers_[static_cast<size_t>(at)] = transfer;
            hasTransfer_[static_cast<size_t>(at)] = 1;
        } else {
            for (Statement *s : block->statements)
                ArgumentTracker::Summarize(tracker_.Describe(s), transfer.keep, transfer.gen);
            otherTransfers_.emplace(block, transfer);
        }
        return transfer;
    }

    // Only the blocks a call that takes arguments is in, and those before
    // them (by predecessors), have masks that reach such a call: where the
    // calls are known and the block lists agree (every edge in both lists
    // of the blocks of the procedure), the pass keeps to them.
    void KeepToReachingBlocks()
    {
        if (!events_ || events_->blockStarts.size() != static_cast<size_t>(proc_.Analysis().blocks.Count()) + 1 ||
            !BlockListsAgree())
            return;
        std::fill(reaches_.begin(), reaches_.end(), 0);
        std::vector<const BasicBlock *> back;
        for (int i = 0; i < proc_.Analysis().blocks.Count(); ++i) {
            bool any = false;
            for (uint32_t k = events_->blockStarts[static_cast<size_t>(i)];
                 k < events_->blockStarts[static_cast<size_t>(i) + 1] && !any; ++k)
                any = TakesArguments(events_->FirstCall(k));
            takerIn_[static_cast<size_t>(i)] = any ? 1 : 0;
            const int at = any ? IndexOf(proc_.Analysis().blocks.At(i)) : -1;
            if (at >= 0 && !reaches_[static_cast<size_t>(at)]) {
                reaches_[static_cast<size_t>(at)] = 1;
                back.push_back(proc_.Analysis().blocks.At(i));
            }
        }
        while (!back.empty()) {
            const BasicBlock *block = back.back();
            back.pop_back();
            for (const BasicBlock *p : block->predecessors) {
                const int at = IndexOf(p);
                if (at >= 0 && !reaches_[static_cast<size_t>(at)]) {
                    reaches_[static_cast<size_t>(at)] = 1;
                    back.push_back(p);
                }
            }
        }
    }

    // Whether every edge of the listed blocks is in both block lists and
    // leads to a listed block.
    bool BlockListsAgree() const
    {
        for (const BasicBlock *block : order_)
            if (block->successors.Count() > kSearchedList || block->predecessors.Count() > kSearchedList)
                return EdgeListsAgree();
        auto lists = [](const GrowableArray<BasicBlock *> &list, const BasicBlock *block) {
            for (const BasicBlock *b : list)
                if (b == block)
                    return true;
            return false;
        };
        bool agree = true;
        for (size_t i = 0; i < order_.size() && agree; ++i) {
            for (const BasicBlock *next : order_[i]->successors)
                agree = agree && next && IndexOf(next) >= 0 && lists(next->predecessors, order_[i]);
            for (const BasicBlock *p : order_[i]->predecessors)
                agree = agree && p && IndexOf(p) >= 0 && lists(p->successors, order_[i]);
        }
        return agree;
    }

    // Longest block list BlockListsAgree searches for each edge.
    static constexpr int kSearchedList = 16;

    // BlockListsAgree where a block has more edges than it searches (a
    // search per edge would cost such a block their square): the edges as
    // the successor lists give them and as the predecessor lists give them,
    // sorted, are the same.
    bool EdgeListsAgree() const
    {
        using Edge = std::pair<const BasicBlock *, const BasicBlock *>;
        Table<Edge> forward;
        Table<Edge> backward;
        for (const BasicBlock *block : order_) {
            for (const BasicBlock *next : block->successors) {
                if (!next || IndexOf(next) < 0)
                    return false;
                forward.emplace_back(block, next);
            }
            for (const BasicBlock *p : block->predecessors) {
                if (!p || IndexOf(p) < 0)
                    return false;
                backward.emplace_back(p, block);
            }
        }
        for (Table<Edge> *edges : {&forward, &backward}) {
            std::sort(edges->begin(), edges->end());
            edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
        }
        return forward == backward;
    }

    // Room for the facts of every listed block the pass follows (each is
    // described once, see TransferOf), taken at once: growing the list
    // block by block moves it again and again.
    void ReserveFacts()
    {
        size_t statements = 0;
        for (size_t i = 0; i < order_.size(); ++i)
            if (reaches_[i])
                statements += static_cast<size_t>(order_[i]->statements.Count());
        facts_.reserve(statements);
    }

    // Whether the pass follows the block (see KeepToReachingBlocks).
    bool Kept(const BasicBlock *block) const
    {
        const int at = IndexOf(block);
        return at < 0 || reaches_[static_cast<size_t>(at)];
    }

    // The fixed point of the end masks. A block is taken again when a
    // predecessor's end mask grew; the masks only grow, so each block is
    // taken at most once per bit its predecessors gain.
    void SolveEndMasks()
    {
        std::vector<BasicBlock *> work;
        for (int i = proc_.Analysis().blocks.Count() - 1; i >= 0; --i)
            if (proc_.Analysis().blocks.At(i) && Kept(proc_.Analysis().blocks.At(i)))
                work.push_back(proc_.Analysis().blocks.At(i));
        while (!work.empty()) {
            BasicBlock *block = work.back();
            work.pop_back();
            const int at = IndexOf(block);
            if (at >= 0 && !reaches_[static_cast<size_t>(at)]) // (Kept, the entry found once)
                continue;
            const Transfer transfer = TransferOf(block, at);
            const Mask mask = (AtStart(block) & transfer.keep) | transfer.gen;
            Mask *end = nullptr;
            bool fresh = false;
            if (at >= 0) {
                end = &endMasks_[static_cast<size_t>(at)];
                fresh = !hasEnd_[static_cast<size_t>(at)];
                hasEnd_[static_cast<size_t>(at)] = 1;
            } else {
                auto inserted = otherEnds_.emplace(block, 0);
                end = &inserted.first->second;
                fresh = inserted.second;
            }
            if (fresh) {
                *end = mask;
            } else {
                if ((*end | mask) == *end)
                    continue;
                *end |= mask;
            }
            for (BasicBlock *next : block->successors)
                if (next)
                    work.push_back(next);
        }
    }

    // The last pass: each block with a call that takes arguments, from
    // its start mask, gives them. Answers how many calls got arguments.
    int GiveArguments()
    {
        int given = 0;
        for (int b = 0; b < proc_.Analysis().blocks.Count(); ++b) {
            BasicBlock *block = proc_.Analysis().blocks.At(b);
            if (!block || !takerIn_[static_cast<size_t>(b)])
                continue;
            Mask mask = AtStart(block);
            const int at = IndexOf(block);
            const FactRun *run = at >= 0 ? &factRuns_[static_cast<size_t>(at)] : nullptr;
            const bool known = run && run->count == static_cast<size_t>(block->statements.Count());
            for (int i = 0; i < block->statements.Count(); ++i) {
                Statement *s = block->statements.Items()[i];
                mask = known ? tracker_.Step(facts_[run->first + static_cast<size_t>(i)], mask, true, proc_, given,
                                             block, i)
                             : tracker_.Step(tracker_.Describe(s), mask, true, proc_, given, block, i);
            }
        }
        return given;
    }

    Proc &proc_;
    const StatementEvents *events_;
    const ArgumentTracker &tracker_;
    // (The per-block tables are filled whole by IndexBlocks, by a push or
    // an assign, before any entry is read: their room is not cleared first.)
    template <typename T>
    using Table = std::vector<T, UnclearedAllocator<T>>;
    Table<const BasicBlock *> order_;  // the listed blocks, each once
    // Each block of `order_` -> its entry there (filled with it, never
    // changed after).
    FlatMap<const BasicBlock *, int> entries_;
    bool withEvents_ = false;          // the events cover the block list
    Table<uint32_t> firstStatement_;   // per entry of `order_`: its first statement in the events
    Table<Mask> endMasks_;             // per entry of `order_`: registers written at its end
    Table<uint8_t> hasEnd_;
    std::unordered_map<const BasicBlock *, Mask> otherEnds_;
    Table<Transfer> transfers_;        // per entry of `order_`
    Table<uint8_t> hasTransfer_;
    std::unordered_map<const BasicBlock *, Transfer> otherTransfers_;
    // What each statement of the blocks described so far reads, writes
    // and calls: one list for them all (a list per block cost an
    // allocation per block), each block's statements in a run of it,
    // appended when TransferOf describes the block, never changed after.
    struct FactRun {
        size_t first = 0; // its first entry of `facts_`
        size_t count = 0; // its statements when described; none before
    };
    std::vector<ArgumentTracker::Facts> facts_;
    Table<FactRun> factRuns_; // per entry of `order_`
    Table<uint8_t> takerIn_; // per entry of the blocks: a call there takes arguments
    Table<uint8_t> reaches_; // per entry of `order_`: its mask may reach such a call
};

} // namespace

int AddUnknownCallArguments(Proc &proc, const StatementEvents *events)
{
    Processor *cpu = proc.file ? proc.file->processor : nullptr;
    CallingConvention *cc = cpu ? cpu->GetDefaultCallingConvention(proc.file) : nullptr;
    if (!cc || proc.Analysis().blocks.IsEmpty())
        return 0;
    // (Most procedures make no such call: the convention's registers are
    // asked for only then.)
    if (!AnyCallTakesArguments(proc, events))
        return 0;
    std::vector<int> registers = ArgumentRegisters(*cc, cpu->pointerSize);
    if (registers.empty())
        return 0;
    ArgumentTracker tracker(*cpu, *cc, std::move(registers));
    tracker.NoteSavedRegisters(proc, events);
    return UnknownCallPass(proc, events, tracker).Run();
}

namespace {

// Whether the register holds the lowest byte of its widest alias (al, ax,
// eax, rax; not ah): offsets count from the top bit of the alias.
bool HoldsLowByte(Processor &cpu, int reg)
{
    const Register *part = cpu.GetRegister(reg);
    for (int depth = 0; part && part->alias && depth < 8; ++depth, part = part->alias)
        if (part->bitOffset + part->width != part->alias->width)
            return false;
    return part != nullptr;
}

} // namespace

const Proc *VariadicCallee(const ExprNode *callee)
{
    if (!callee || callee->kind != kExprSymbol || !callee->payload.symbol || callee->payload.symbol->kind != kSymProc)
        return nullptr;
    const Proc *proc = dynamic_cast<const Proc *>(callee->payload.symbol);
    return proc && proc->variadicRegisters ? proc : nullptr;
}

bool TreeWritesRegister(ExprNode *tree, Processor &cpu, int root, const ExprNode *&call)
{
    bool written = false;
    call = nullptr;
    ExprNode::VisitPreOrder(tree, [&](ExprNode *n) {
        if (n->kind == kExprAssembly)
            written = true;
        if ((n->kind == kExprAssign || n->kind == kExprPop) && n->left && n->left != n &&
            ExprNode::IsRegister(n->left) && !ExprNode::IsMemoryReference(n->left) &&
            cpu.GetRootRegister(ExprNode::RegisterNumber(n->left)) == root)
            written = true;
        if (n->kind == kExprCall && !call)
            call = n;
        return written || ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    return written;
}

const Proc *CalledProc(const ExprNode *call)
{
    const ExprNode *callee = call ? call->left : nullptr;
    if (!callee || callee->kind != kExprSymbol || !callee->payload.symbol || callee->payload.symbol->kind != kSymProc)
        return nullptr;
    return dynamic_cast<const Proc *>(callee->payload.symbol);
}

bool ProcTouchesRegister(const Proc &known, Processor &cpu, int root, bool reads)
{
    const int count = cpu.GetRegisterCount();
    if (count <= 0)
        return false;
    BitSet touched(static_cast<uint32_t>(count));
    BitSet part(static_cast<uint32_t>(count));
    known.GetChangedRegs(part);
    touched.UnionWith(part);
    known.GetOutputRegs(part);
    touched.UnionWith(part);
    if (reads) {
        known.GetInputRegs(part);
        touched.UnionWith(part);
    }
    bool touches = false;
    touched.ForEachMember([&](uint32_t r) { touches = touches || cpu.GetRootRegister(static_cast<int>(r)) == root; });
    return touches;
}

namespace {

// Registers copied into each other that ConstantBefore follows back.
constexpr int kMaxCopiesFollowed = 4;

int64_t ConstantBefore(const BasicBlock *block, int index, Processor &cpu, int reg, int copies);

} // namespace

int64_t ConstantBefore(const BasicBlock *block, int index, Processor &cpu, int reg)
{
    return ConstantBefore(block, index, cpu, reg, 0);
}

namespace {

int64_t ConstantBefore(const BasicBlock *block, int index, Processor &cpu, int reg, int copies)
{
    const int64_t none = ExprNode::kNoConstant;
    if (reg < 0 || !block || index < 0 || index > block->statements.Count())
        return none;
    const int root = cpu.GetRootRegister(reg);
    for (int j = index - 1; j >= 0; --j) {
        const Statement *s = block->statements.At(j);
        if (IsUntranslated(s, ExpressionOrConditionRoot(s)))
            return none;
        ExprNode *tree = ExpressionOrConditionRoot(s);
        if (!tree)
            continue;
        // The register is written by an assignment of its own ("mov $2,
        // %al", "mov $0x400368, %edi"); any other write makes it unknown.
        if (tree->kind == kExprAssign && tree->left != tree && ExprNode::IsRegister(tree->left) &&
            !ExprNode::IsMemoryReference(tree->left) &&
            cpu.GetRootRegister(ExprNode::RegisterNumber(tree->left)) == root) {
            // (Through casts: a string's address is typed "char *".)
            const ExprNode *value = tree->right;
            for (int depth = 0; value && value->kind == kExprCast && value->left != value && depth < 16; ++depth)
                value = value->left;
            if (!HoldsLowByte(cpu, ExprNode::RegisterNumber(tree->left)))
                return none;
            // A recorded string's address ("&\"...\"").
            if (value && value->kind == kExprAddressOf && value->left && value->left != value &&
                value->left->kind == kExprString && value->left->payload.string)
                return static_cast<int64_t>(value->left->payload.string->start.Value());
            // A copy of another whole register ("lea fmt,%rax; mov %rax,%rdi"):
            // what that one held.
            if (value && ExprNode::IsRegister(value) && !ExprNode::IsMemoryReference(value) &&
                copies < kMaxCopiesFollowed && value->size == tree->left->size)
                return ConstantBefore(block, j, cpu, ExprNode::RegisterNumber(value), copies + 1);
            // The low part put to the high one a register holds (SPARC's
            // "sethi %hi(fmt),%o0; or %o0,%lo(fmt),%o0").
            if (value && (value->kind == kExprOr || value->kind == kExprAdd) && value->left &&
                value->left != value && ExprNode::IsRegister(value->left) &&
                !ExprNode::IsMemoryReference(value->left) && ExprNode::IsConstantValue(value->right) &&
                copies < kMaxCopiesFollowed) {
                const int64_t high = ConstantBefore(block, j, cpu, ExprNode::RegisterNumber(value->left), copies + 1);
                const int64_t low = ExprNode::ConstantValue(value->right);
                if (high == none)
                    return none;
                return value->kind == kExprOr
                           ? (high | low)
                           : static_cast<int64_t>(static_cast<uint64_t>(high) + static_cast<uint64_t>(low));
            }
            return ExprNode::IsConstantValue(value) ? ExprNode::ConstantValue(value) : none;
        }
        const ExprNode *call = nullptr;
        if (TreeWritesRegister(tree, cpu, root, call))
            return none;
        if (!call)
            continue;
        // A procedure of the program that leaves the register alone keeps
        // it (a compiler sets the count before such a call).
        const Proc *known = CalledProc(call);
        if (!known || known->jumpsOut || !known->changedRegs || !known->outputRegs ||
            ProcTouchesRegister(*known, cpu, root))
            return none;
    }
    return none;
}

} // namespace

int VectorCountBefore(const BasicBlock *block, int index, Processor &cpu, CallingConvention &cc)
{
    const int64_t count = ConstantBefore(block, index, cpu, cc.VectorCountRegister());
    if (count == ExprNode::kNoConstant)
        return -1;
    const int64_t n = count & 0xff;
    return n <= 8 ? static_cast<int>(n) : -1;
}
