// Proc: the register usage of the calling-convention inference (which
// registers the procedure reads first, changes, saves and leaves a result
// in) and the variables the inference makes.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/FrameVariable.h"
#include "decompiler/Proc.h"
#include "decompiler/RegisterParameters.h"
#include "decompiler/ResultRegisters.h"
#include "decompiler/StackStatements.h"
#include "decompiler/discovery/WalkRecords.h"
#include "decompiler/dataflow/RegisterAccessLog.h"
#include "decompiler/dataflow/UnknownCallArguments.h"
#include "foundation/GlobalAllocator.h"
#include "ircore/BitSet.h"
#include "ircore/Intrinsic.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/FlatMap.h"
#include "ir/RepeatableWalk.h"
#include "ircore/Location.h"
#include "ir/Statement.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "ir/StatementRoots.h"

namespace {

// The register a call leaves its return address in (ARM and PowerPC lr,
// MIPS ra, SPARC o7, which a procedure that opened a window names i7):
// code reads it to return, to save it or to hand it on (a lazy-binding
// stub, SPARC's "mov %o7,%g1" before a sibling call), never as an
// argument.
bool IsLinkRegister(Processor &cpu, int reg)
{
    const Register *r = cpu.GetRegister(reg);
    const char *name = r ? r->name.Text() : nullptr;
    return name && (std::strcmp(name, "lr") == 0 || std::strcmp(name, "ra") == 0 || std::strcmp(name, "o7") == 0 ||
                    std::strcmp(name, "i7") == 0);
}

// The x87 stack registers (fp0-fp7 of x86 and x86_64): every load moves
// each of them down a place, reading the ones below, so a read before a
// write passes nothing; no convention passes arguments in them.
bool IsX87StackRegister(Processor &cpu, int reg)
{
    const Register *r = cpu.GetRegister(reg);
    const char *name = r ? r->name.Text() : nullptr;
    const char *processor = cpu.name.Text();
    return name && processor && std::strncmp(processor, "x86", 3) == 0 && name[0] == 'f' && name[1] == 'p' &&
           name[2] >= '0' && name[2] <= '7' && name[3] == 0;
}

// The registers a convention passes its first integer arguments in, then
// those of its first floating-point arguments (x86_64's xmm0-xmm7), as the
// processor's root registers, in the convention's order, each once (o32:
// by the argument position each register carries). Where
// the convention gives each position one register of either kind (Win64),
// by position: the integer register of the first, its floating-point one,
// those of the second (rcx, xmm0, rdx, xmm1, ...).
std::vector<int> ArgumentRegisters(Processor &cpu, CallingConvention &cc)
{
    Type integer;
    integer.kind = kTypeInteger;
    integer.size = cpu.pointerSize > 0 ? cpu.pointerSize : 4;
    Type real;
    real.kind = kTypeFloat;
    real.size = 8;
    std::vector<int> order;
    auto note = [&](int reg) {
        const int root = cpu.GetRootRegister(reg) >= 0 ? cpu.GetRootRegister(reg) : reg;
        if (std::find(order.begin(), order.end(), root) == order.end())
            order.push_back(root);
    };
    if (cc.PlacesByPosition()) {
        for (int position = 0; position < 16; ++position) {
            bool any = false;
            for (Type *type : {&integer, &real}) {
                const int reg = cc.RegisterAtPosition(position, type, cpu.pointerSize);
                if (reg >= 0) {
                    note(reg);
                    any = true;
                }
            }
            if (!any)
                break;
        }
        return order;
    }
    for (Type *type : {&integer, &real}) {
        ParamState state;
        cc.NextArgLocation(state, nullptr, nullptr);
        for (int i = 0; i < 16; ++i) {
            Location where;
            if (!cc.NextArgLocation(state, type, &where) || where.kind != kLocRegister)
                break;
            note(where.reg);
        }
    }
    // Where the registers of both kinds stand for the same argument words
    // (o32), by the position each one carries: a leading double's $f12
    // before the int after it in $a2.
    auto position = [&](int reg) {
        const int at = cc.ArgumentPositionOf(reg);
        return at < 0 ? static_cast<int>(order.size()) + 16 : at;
    };
    if (std::any_of(order.begin(), order.end(), [&](int reg) { return cc.ArgumentPositionOf(reg) >= 0; }))
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return position(a) < position(b); });
    return order;
}

// Depth first from `start` over successors (or predecessors), each block
// once; a block's unvisited neighbours are pushed in list order, so the
// last is taken first. The blocks in the order taken from the stack.
// (Every entry of the order and the stack is pushed: their room is not
// cleared first.)
using BlockOrder = std::vector<BasicBlock *, UnclearedAllocator<BasicBlock *>>;
BlockOrder DepthFirst(BasicBlock *start, bool backwards)
{
    BlockOrder order;
    BlockOrder stack{start};
    while (!stack.empty()) {
        BasicBlock *block = stack.back();
        stack.pop_back();
        if (!block || block->visited)
            continue;
        block->visited = 1;
        order.push_back(block);
        const GrowableArray<BasicBlock *> &next = backwards ? block->predecessors : block->successors;
        for (BasicBlock *n : next)
            if (n && !n->visited)
                stack.push_back(n);
    }
    return order;
}

bool IsAssignment(const ExprNode *node) { return node && node->kind == kExprAssign; }

// The value of each temporary the procedure assigns exactly once (none for
// one assigned more often), by the temporary's number: pairs sorted by
// number, made once per inference (a hash map took an allocation per
// temporary of every procedure), at the first question (most procedures
// ask none). The statements must stay as they are from then on.
class SingleTempValues {
public:
    explicit SingleTempValues(const GrowableArray<BasicBlock *> &blocks) : blocks_(blocks) {}

    // The value of the temporary; none when the procedure assigns it
    // more than once or never.
    const ExprNode *ValueOf(int64_t temp) const
    {
        if (!built_)
            Build();
        auto at = std::lower_bound(values_.begin(), values_.end(), temp,
                                   [](const Entry &entry, int64_t key) { return entry.first < key; });
        return at != values_.end() && at->first == temp ? at->second : nullptr;
    }

private:
    void Build() const
    {
        built_ = true;
        values_.clear();
        for (const BasicBlock *block : blocks_) {
            if (!block)
                continue;
            for (const Statement *s : block->statements) {
                const ExprNode *root = s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
                if (!IsAssignment(root) || root->left == root || !IsTempNode(root->left))
                    continue;
                values_.emplace_back(root->left->payload.location->value, root->right);
            }
        }
        std::stable_sort(values_.begin(), values_.end(),
                         [](const Entry &a, const Entry &b) { return a.first < b.first; });
        // A temporary assigned more than once keeps one entry, of no value.
        size_t kept = 0;
        for (size_t i = 0; i < values_.size(); ++i) {
            if (kept > 0 && values_[kept - 1].first == values_[i].first) {
                values_[kept - 1].second = nullptr;
                continue;
            }
            values_[kept++] = values_[i];
        }
        values_.resize(kept);
    }

    using Entry = std::pair<int64_t, const ExprNode *>;
    const GrowableArray<BasicBlock *> &blocks_;
    // (Every entry is emplaced: the room is not cleared first.)
    mutable std::vector<Entry, UnclearedAllocator<Entry>> values_;
    mutable bool built_ = false;
};

// The stack address a dereference reads or writes, also through a
// temporary assigned that address once (processors that form the address
// before the access: "t = sp + 8; *t = r30"); none for any other node.
const ExprNode *SlotAddress(const ExprNode *node, const SingleTempValues &once)
{
    if (!node || node->kind != kExprDeref || !node->left || node->left == node)
        return nullptr;
    const ExprNode *address = node->left;
    for (int i = 0; i < 64 && address && address->kind == kExprCast && address->left != address; ++i)
        address = address->left;
    if (IsTempNode(address))
        address = once.ValueOf(address->payload.location->value);
    return IsStackAddress(address) ? address : nullptr;
}

// A save of a register in a stack slot (first access) restored from the
// same slot into the same register (last access).
bool SavedInSlot(const ExprNode *a, const ExprNode *l, const SingleTempValues &once)
{
    if (!IsAssignment(a) || !IsAssignment(l) || !ExprNode::IsRegister(a->right) || !ExprNode::IsRegister(l->left) ||
        !ExprNode::SameTree(a->right, l->left))
        return false;
    if (IsStackSlot(a->left) && IsStackSlot(l->right))
        return ExprNode::SameTree(a->left, l->right);
    const ExprNode *saved = SlotAddress(a->left, once);
    const ExprNode *restored = SlotAddress(l->right, once);
    return saved && restored && ExprNode::SameTree(saved, restored);
}

// A register stored into a stack slot first and loaded from memory last:
// a register the convention has callees keep, saved and restored through
// an address of its own (PowerPC code at -O0 restores r31 from r11 - 4,
// with r11 the caller's stack pointer).
bool SpilledAndReloaded(const ExprNode *a, const ExprNode *l,
                        const SingleTempValues &once)
{
    // (The caller has checked that the stored and the loaded register are
    // the one asked about.)
    if (!IsAssignment(a) || !IsAssignment(l) || !ExprNode::IsRegister(a->right) || !ExprNode::IsRegister(l->left) ||
        !ExprNode::SameTree(a->right, l->left))
        return false;
    if (!IsStackSlot(a->left) && !SlotAddress(a->left, once))
        return false;
    const ExprNode *source = l->right;
    for (int i = 0; i < 64 && source && source->kind == kExprCast && source->left != source; ++i)
        source = source->left;
    return source && (source->kind == kExprDeref || IsStackSlot(source));
}

// Whether the first access stores or copies register `reg` (its root) and
// the last one loads it, not another register the two statements name.
bool OwnSaveAndRestore(Processor &cpu, int reg, const ExprNode *a, const ExprNode *l)
{
    auto isReg = [&](const ExprNode *node) {
        return ExprNode::IsRegister(node) && cpu.GetRootRegister(ExprNode::RegisterNumber(node)) == reg;
    };
    return IsAssignment(a) && IsAssignment(l) && isReg(a->right) && isReg(l->left);
}

// A register copied into another first and copied back last: kept across
// the procedure (PowerPC's link register: "mflr r0" ... "mtlr r0").
bool CopiedOutAndBack(const ExprNode *a, const ExprNode *l)
{
    return IsAssignment(a) && IsAssignment(l) && ExprNode::IsRegister(a->left) && ExprNode::IsRegister(a->right) &&
           ExprNode::IsRegister(l->left) && ExprNode::IsRegister(l->right) && ExprNode::SameTree(a->right, l->left) &&
           ExprNode::SameTree(a->left, l->right) && !ExprNode::SameTree(a->left, a->right);
}

// The address of a frame slot: the frame or stack pointer plus or minus a
// constant, after any casts.
bool IsFrameAddress(const ExprNode *address)
{
    for (int i = 0; i < 64 && address && address->kind == kExprCast && address->left != address; ++i)
        address = address->left;
    return address && (address->kind == kExprAdd || address->kind == kExprSub) && address->left != address &&
           (ExprNode::IsStackPointer(address->left) || ExprNode::IsFrameRegister(address->left)) &&
           ExprNode::IsConstant(address->right);
}

// A register pushed first and last loaded from a frame slot (i686 code at
// -O0 restores a callee-saved register with "mov ebx, [ebp-4]" before
// "leave" instead of popping it).
bool PushedThenReloaded(const ExprNode *a, const ExprNode *l,
                        const SingleTempValues &once)
{
    if (!a || a->kind != kExprPush || !IsAssignment(l) || !ExprNode::IsRegister(a->left) ||
        !ExprNode::IsRegister(l->left) || !ExprNode::SameTree(a->left, l->left))
        return false;
    const ExprNode *source = l->right;
    if (!source || source->kind != kExprDeref || source->left == source)
        return false;
    const ExprNode *address = source->left;
    for (int i = 0; i < 64 && address && address->kind == kExprCast && address->left != address; ++i)
        address = address->left;
    if (IsTempNode(address))
        address = once.ValueOf(address->payload.location->value);
    return IsFrameAddress(address);
}

// Whether the tree reads any part of root register `root` (the value of
// an assignment that also writes it: "rdi = rdi + 8" reads rdi first).
bool ReadsRoot(Processor &cpu, const ExprNode *tree, int root)
{
    bool reads = false;
    ExprNode::VisitPreOrder(const_cast<ExprNode *>(tree), [&](ExprNode *node) {
        if (reads)
            return ExprNode::Walk::kSkip;
        if (ExprNode::IsRegister(node) && cpu.GetRootRegister(ExprNode::RegisterNumber(node)) == root)
            reads = true;
        return ExprNode::IsPlaceNode(node) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    return reads;
}

// Whether the first access `a` of root register `root` reads the value the
// procedure came in with: not a write of the register (an assignment of a
// value that does not read it, a pop, a call that changes it), nor a push
// (a save).
bool ReadFirst(Processor &cpu, int root, const ExprNode *a)
{
    if (!a || a->kind == kExprPush || a->kind == kExprPop || a->kind == kExprCall)
        return false;
    if (IsAssignment(a) && a->left != a && ExprNode::IsRegister(a->left) &&
        cpu.GetRootRegister(ExprNode::RegisterNumber(a->left)) == root)
        return a->right != a && ReadsRoot(cpu, a->right, root);
    return true;
}

// The root of register `reg` (Processor::GetRootRegister), from the
// procedure's table while its register usage holds one.
int RootOf(const Proc &proc, Processor &cpu, int reg)
{
    const std::vector<int> &roots = proc.Analysis().registerRoots;
    return reg >= 0 && static_cast<size_t>(reg) < roots.size() ? roots[static_cast<size_t>(reg)]
                                                                : cpu.GetRootRegister(reg);
}

// The registers a call changes, by alias root: its procedure's changed
// and output registers, else its convention's, else the default
// convention's.
void AddCallWrites(const ExprNode *call, const Proc &caller, Processor &cpu, int n, std::vector<uint8_t> &set)
{
    const Symbol *symbol = call->left && call->left != call && call->left->kind == kExprSymbol ? call->left->payload.symbol : nullptr;
    // The two sets in place while the processor has few registers.
    constexpr int kInPlace = 256;
    uint32_t room[2][kInPlace / 32];
    BitSet numbers;
    BitSet more;
    if (n <= kInPlace) {
        numbers.StartWords(static_cast<uint32_t>(n > 0 ? n : 0), room[0]);
        more.StartWords(static_cast<uint32_t>(n > 0 ? n : 0), room[1]);
    } else {
        numbers.InitHeap(static_cast<uint32_t>(n));
        more.InitHeap(static_cast<uint32_t>(n));
    }
    const Proc *callee = symbol && symbol->kind == kSymProc ? dynamic_cast<const Proc *>(symbol) : nullptr;
    // (A declared function of the program's own code: its procedure.)
    if (!callee && symbol && symbol->kind == kSymFunction)
        callee = Proc::Describing(dynamic_cast<const Function *>(symbol), caller.file);
    if (callee) {
        callee->GetChangedRegs(numbers);
        callee->GetOutputRegs(more);
    } else {
        const Function *function = symbol && symbol->kind == kSymFunction ? dynamic_cast<const Function *>(symbol) : nullptr;
        const CallingConvention *cc = function && function->convention && function->convention->changedRegs
                                          ? function->convention
                                          : cpu.GetDefaultCallingConvention(caller.file);
        if (!cc)
            return;
        cc->GetChangedRegisters(numbers);
        cc->GetOutputRegisters(more);
    }
    numbers.UnionWith(more);
    numbers.ForEachMember([&](uint32_t r) {
        const int root = RootOf(caller, cpu, static_cast<int>(r));
        if (root >= 0 && root < n)
            set[static_cast<size_t>(root)] = 1;
    });
}

// The alias roots the calls of each callee write (AddCallWrites), found
// once per callee: a procedure calls the same few functions many times.
// The roots of all callees are kept in one list, each callee's in a run of
// it found through a flat map (a node-based map took an allocation per
// callee, and each look-up hashed into it). A call of the procedure itself
// is answered afresh each time: what it writes changes as the procedure's
// own register usage is found.
class CallWritesCache {
public:
    CallWritesCache(const Proc &caller, Processor &cpu, int n) : caller_(caller), cpu_(cpu), n_(n) {}

    // The roots a call of `call`'s callee writes, in increasing order;
    // valid until the next question.
    struct Roots {
        const int *from;
        const int *to;
        const int *begin() const { return from; }
        const int *end() const { return to; }
    };
    Roots Of(const ExprNode *call)
    {
        const Symbol *symbol =
            call->left && call->left != call && call->left->kind == kExprSymbol ? call->left->payload.symbol : nullptr;
        // (A call without a symbol has the run of the null key, which the
        // map does not store.)
        Run *run = symbol ? runs_.Find(symbol) : (unnamedFound_ ? &unnamed_ : nullptr);
        if (run) {
            const int *first = roots_.data() + run->first;
            return Roots{first, first + run->count};
        }
        if (CallsCaller(symbol)) {
            own_.clear();
            Collect(call, own_);
            return Roots{own_.data(), own_.data() + own_.size()};
        }
        Run found{static_cast<uint32_t>(roots_.size()), 0};
        Collect(call, roots_);
        found.count = static_cast<uint32_t>(roots_.size()) - found.first;
        if (symbol) {
            run = runs_.Insert(symbol, found).first;
        } else {
            unnamed_ = found;
            unnamedFound_ = true;
            run = &unnamed_;
        }
        const int *first = roots_.data() + run->first;
        return Roots{first, first + run->count};
    }

    // Forgets every answer (what the callees write has changed: the
    // results their callers read were noted in them).
    void Forget()
    {
        runs_.Clear();
        roots_.clear();
        unnamedFound_ = false;
    }

private:
    // Appends the roots `call` writes, in increasing order.
    void Collect(const ExprNode *call, std::vector<int> &out)
    {
        marks_.assign(static_cast<size_t>(n_ > 0 ? n_ : 0), 0);
        AddCallWrites(call, caller_, cpu_, n_, marks_);
        for (size_t r = 0; r < marks_.size(); ++r)
            if (marks_[r])
                out.push_back(static_cast<int>(r));
    }

    // Whether a call of `symbol` calls the procedure itself (as
    // AddCallWrites finds its callee).
    bool CallsCaller(const Symbol *symbol) const
    {
        if (!symbol)
            return false;
        if (symbol->kind == kSymProc)
            return dynamic_cast<const Proc *>(symbol) == &caller_;
        return symbol->kind == kSymFunction &&
               Proc::Describing(dynamic_cast<const Function *>(symbol), caller_.file) == &caller_;
    }

    struct Run {
        uint32_t first; // its first entry of `roots_`
        uint32_t count;
    };
    const Proc &caller_;
    Processor &cpu_;
    int n_;
    std::vector<int> roots_;
    FlatMap<const Symbol *, Run> runs_;
    Run unnamed_{0, 0};
    bool unnamedFound_ = false;
    std::vector<int> own_;       // the answer for a call of the procedure itself
    std::vector<uint8_t> marks_; // AddCallWrites's room
};

// Whether a call of `symbol` leaves its result in the result register
// `resultRoot`: a procedure whose code leaves it there, or a declaration
// that says so.
bool LeavesResult(const Symbol *symbol, Processor &cpu, int n, int resultRoot)
{
    // A declared function (a library function's prototype) whose result
    // is an integer or a pointer.
    if (symbol && symbol->kind == kSymFunction && resultRoot >= 0 && resultRoot < n) {
        const Type *type = Type::ResolveAlias(static_cast<const Function *>(symbol)->returnType);
        return type && (type->kind == kTypeInteger || type->kind == kTypePointer || type->kind == kTypeEnum);
    }
    const Proc *callee = symbol && symbol->kind == kSymProc ? dynamic_cast<const Proc *>(symbol) : nullptr;
    // A stub's result is the default convention's guess, not code
    // seen to leave one.
    if (!callee || callee->jumpsOut || resultRoot < 0 || resultRoot >= n)
        return false;
    BitSet outputs(static_cast<uint32_t>(n));
    callee->GetOutputRegs(outputs);
    bool leaves = false;
    outputs.ForEachMember(
        [&](uint32_t r) { leaves = leaves || cpu.GetRootRegister(static_cast<int>(r)) == resultRoot; });
    return leaves;
}

// What the blocks write, by alias root: `written` (1) every register an
// assignment or pop writes (registers, not memory through one) or a call
// changes;
// `lastByAssignment` (1) every register whose last write in some block is
// such an assignment, not a call, and the result register where that last
// write is a call of a procedure whose code leaves its result there (the
// value passes on to this procedure's caller: "return f(x)").
class WrittenRegisterScan {
public:
    WrittenRegisterScan(const Proc &proc, Processor &cpu, int n, CallWritesCache &callWrites,
                        std::vector<uint8_t> &written, std::vector<uint8_t> &lastByAssignment)
        : proc_(proc), cpu_(cpu), n_(n), written_(written), lastByAssignment_(lastByAssignment),
          callWrites_(callWrites)
    {
        written.assign(static_cast<size_t>(n > 0 ? n : 0), 0);
        lastByAssignment.assign(written.size(), 0);
        last_.assign(written.size(), 0);
        Location returned;
        resultRoot_ = cpu.GetReturnLocation(returned) && returned.kind == kLocRegister
                          ? cpu.GetRootRegister(returned.reg)
                          : -1;
        // A call's result passes on as this procedure's own only where both
        // name the same register (not through a window: a call leaves %o0, a
        // procedure that opened a window returns %i0).
        Location own;
        passesOn_ = proc.OwnReturnLocation(own) && own.kind == kLocRegister &&
                    cpu.GetRootRegister(own.reg) == resultRoot_;
        assigned_.reserve(16);
    }

    void Run(const BlockOrder &blocks, const StatementEvents &events);

private:
    bool LeavesResultOf(const ExprNode *call);
    void SetLast(int r, uint8_t how);
    void ScanStatement(ExprNode *const *node, ExprNode *const *end);
    void EndBlock();

    const Proc &proc_;
    Processor &cpu_;
    const int n_;
    std::vector<uint8_t> &written_;
    std::vector<uint8_t> &lastByAssignment_;
    int resultRoot_ = -1;
    bool passesOn_ = false;
    // Found once per callee.
    FlatMap<const Symbol *, uint8_t> leaves_;
    // 1 written by an assignment, 2 by a call, in statement order (per
    // block); `touched` lists the roots set in the block, so that a block
    // costs its writes, not the processor's register count.
    std::vector<uint8_t> last_;
    std::vector<int> touched_;
    CallWritesCache &callWrites_;
    std::vector<int> assigned_; // the roots one statement assigns
};

bool WrittenRegisterScan::LeavesResultOf(const ExprNode *call)
{
    const Symbol *symbol =
        call->left && call->left != call && call->left->kind == kExprSymbol ? call->left->payload.symbol : nullptr;
    // (No symbol: no procedure, nothing left; not kept, as the map keeps
    // no null key.)
    if (!symbol)
        return LeavesResult(symbol, cpu_, n_, resultRoot_);
    if (const uint8_t *known = leaves_.Find(symbol))
        return *known != 0;
    const bool answer = LeavesResult(symbol, cpu_, n_, resultRoot_);
    leaves_.Insert(symbol, answer ? 1 : 0);
    return answer;
}

void WrittenRegisterScan::SetLast(int r, uint8_t how)
{
    uint8_t &mark = last_[static_cast<size_t>(r)];
    if (!mark)
        touched_.push_back(r);
    mark = how;
}

// One statement's calls and register writes (StatementEvents, whose
// reads count for nothing here): what the calls write is applied
// first, then the assignments.
void WrittenRegisterScan::ScanStatement(ExprNode *const *node, ExprNode *const *end)
{
    bool calls = false;
    bool result = false;
    assigned_.clear();
    for (; node != end; ++node) {
        if ((*node)->kind == kExprCall) {
            for (int r : callWrites_.Of(*node)) {
                written_[static_cast<size_t>(r)] = 1;
                SetLast(r, 2);
            }
            calls = true;
            result = LeavesResultOf(*node);
        } else if ((*node)->kind == kExprAssign || (*node)->kind == kExprPop) {
            const int r = RootOf(proc_, cpu_, ExprNode::RegisterNumber((*node)->left));
            if (r >= 0 && r < n_)
                assigned_.push_back(r);
        }
    }
    if (calls && result && passesOn_)
        SetLast(resultRoot_, 1);
    for (int r : assigned_) {
        written_[static_cast<size_t>(r)] = 1;
        SetLast(r, 1);
    }
}

void WrittenRegisterScan::EndBlock()
{
    for (int r : touched_) {
        if (last_[static_cast<size_t>(r)] == 1)
            lastByAssignment_[static_cast<size_t>(r)] = 1;
        last_[static_cast<size_t>(r)] = 0;
    }
    touched_.clear();
}

void WrittenRegisterScan::Run(const BlockOrder &blocks, const StatementEvents &events)
{
    // The blocks of the procedure's list by address, with their entries
    // there; a block outside the list has its trees walked here.
    const GrowableArray<BasicBlock *> &all = proc_.Analysis().blocks;
    std::vector<std::pair<const BasicBlock *, uint32_t>> listed;
    listed.reserve(static_cast<size_t>(all.Count()));
    for (int i = 0; i < all.Count(); ++i)
        if (all.At(i))
            listed.emplace_back(all.At(i), static_cast<uint32_t>(i));
    std::sort(listed.begin(), listed.end());
    const bool complete = events.blockStarts.size() == static_cast<size_t>(all.Count()) + 1;
    StatementEvents::NodeList walked;
    std::vector<ExprNode *> stack;
    for (const BasicBlock *block : blocks) {
        auto at = std::lower_bound(listed.begin(), listed.end(), std::make_pair(block, uint32_t(0)));
        if (complete && at != listed.end() && at->first == block) {
            const uint32_t from = events.blockStarts[at->second];
            const uint32_t to = events.blockStarts[at->second + 1];
            ExprNode *const *nodes = events.nodes.data();
            for (uint32_t i = from; i < to; ++i)
                ScanStatement(nodes + events.starts[i], nodes + events.starts[i + 1]);
        } else {
            for (const Statement *s : block->statements) {
                walked.clear();
                StatementEvents::CollectTree(ExpressionOrConditionRoot(s), walked, stack);
                ScanStatement(walked.data(), walked.data() + walked.size());
            }
        }
        EndBlock();
    }
}

void WrittenRegisters(const BlockOrder &blocks, const Proc &proc, Processor &cpu, int n,
                      const StatementEvents &events, CallWritesCache &callWrites, std::vector<uint8_t> &written,
                      std::vector<uint8_t> &lastByAssignment)
{
    WrittenRegisterScan(proc, cpu, n, callWrites, written, lastByAssignment).Run(blocks, events);
}

// Whether the register `holder` (a root) keeps what `copy` put there until
// the copy back: no call changes it and no other assignment writes it,
// except a reload from memory (a spilled copy: PowerPC's "mflr r0; stw
// r0,4(r1)" ... "lwz r0,4(r1); mtlr r0").
bool HolderKept(const GrowableArray<BasicBlock *> &blocks, const Proc &proc, Processor &cpu, int n, int holder,
                const ExprNode *copy)
{
    if (holder < 0 || holder >= n)
        return false;
    std::vector<uint8_t> byCall(static_cast<size_t>(n), 0);
    bool kept = true;
    for (const BasicBlock *block : blocks) {
        if (!block)
            continue;
        for (const Statement *s : block->statements) {
            ExprNode *root = ExpressionOrConditionRoot(s);
            ExprNode::VisitPreOrder(root, [&](ExprNode *node) {
                if (!kept)
                    return ExprNode::Walk::kSkip;
                if (node->kind == kExprCall)
                    AddCallWrites(node, proc, cpu, n, byCall);
                if ((node->kind == kExprAssign || node->kind == kExprPop) && node != copy && node->left != node &&
                    ExprNode::IsRegister(node->left) &&
                    cpu.GetRootRegister(ExprNode::RegisterNumber(node->left)) == holder) {
                    const ExprNode *value = node->kind == kExprAssign ? node->right : nullptr;
                    for (int i = 0; i < 64 && value && value->kind == kExprCast && value->left != value; ++i)
                        value = value->left;
                    if (!value || value->kind != kExprDeref)
                        kept = false;
                }
                return ExprNode::IsPlaceNode(node) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
            });
            if (byCall[static_cast<size_t>(holder)])
                kept = false;
            if (!kept)
                return false;
        }
    }
    return true;
}


// Whether the procedure opens a register window of its own: on a
// processor with windows, a statement sets the frame pointer from the
// stack pointer (SPARC's save).
bool OpensRegisterWindow(const Proc &proc, Processor &cpu)
{
    const int fp = cpu.GetFPRegister();
    const int sp = cpu.GetSPRegister();
    if (cpu.CallerRegister(fp) == fp)
        return false;
    for (const BasicBlock *block : proc.Analysis().blocks) {
        if (!block)
            continue;
        for (const Statement *s : block->statements) {
            const ExprNode *root = s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
            if (IsAssignment(root) && root->left != root && root->right != root && ExprNode::IsRegister(root->left) &&
                ExprNode::IsRegister(root->right) && ExprNode::RegisterNumber(root->left) == fp &&
                ExprNode::RegisterNumber(root->right) == sp)
                return true;
        }
    }
    return false;
}

// The result candidates of the `kinds` asked that the procedures the
// expression statements first call have (kResultInFloat: the calls
// NoteCallResultReads looks at; kResultInPair: a callee that leaves both
// registers of the result pair written); the notes change nothing without
// one. The notes change no callee's candidates, so one pass answers both.
uint8_t CalledResultCandidates(const Proc &proc, const StatementEvents &events, uint8_t kinds)
{
    uint8_t found = 0;
    size_t statement = 0;
    for (const BasicBlock *block : proc.Analysis().blocks) {
        if (!block)
            continue;
        for (const Statement *s : block->statements) {
            ExprNode *call = s && s->kind == kStmtExpression && s->expr && s->expr->root ? events.FirstCall(statement)
                                                                                          : nullptr;
            ++statement;
            Symbol *symbol = call ? ExprNode::CalledSymbol(call) : nullptr;
            const Proc *callee = symbol && symbol->kind == kSymProc ? dynamic_cast<const Proc *>(symbol) : nullptr;
            if (callee)
                found |= callee->resultCandidates & kinds;
            if (found == kinds)
                return found;
        }
    }
    return found;
}

} // namespace

bool Proc::LeavesThroughComputedJump() const
{
    for (const BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        // A tail jump, made a call and a return, to a place that is no
        // procedure (a call of a procedure is a call like any other).
        if (EndsInTailJump(block) && !TailJumpsOut(block->walkerBlock))
            return true;
        for (const Statement *s : block->statements) {
            const ExprNode *root = s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
            if (root && root->kind == kExprGoto && root->left && root->left != root &&
                root->left->kind != kExprLabel && (!root->right || root->right == root))
                return true;
        }
    }
    return false;
}

bool Proc::IsImportStub() const
{
    if (!file)
        return false;
    for (AddrLocation *at = file->symbols.FindSymbolAt(Entry()); at; at = at->chain) {
        const Symbol *symbol = static_cast<const Symbol *>(at->data);
        if (symbol && symbol->kind == kSymLabel && (static_cast<const Label *>(symbol)->flags & Label::kImportStub))
            return true;
    }
    return false;
}

namespace {

// The register usage of one procedure, found in named steps: the first and
// last accesses of each register, then what each register is to the
// callers (saved, changed, read, left), then the corrections for variadic
// procedures, stubs and floating-point results.
class RegisterUsagePass {
public:
    explicit RegisterUsagePass(Proc &proc)
        : proc_(proc), analysis_(proc.Analysis()), cpu_(proc.file ? proc.file->processor : nullptr),
          n_(cpu_ ? cpu_->GetRegisterCount() : 0), once_(analysis_.blocks), kept_(static_cast<uint32_t>(n_)),
          arguments_(static_cast<uint32_t>(n_))
    {
    }

    void Run()
    {
        // While this run lasts a call of the procedure (its own recursion)
        // changes what the convention says.
        delete proc_.writtenRegs;
        proc_.writtenRegs = nullptr;
        ResetAccesses();
        // The roots, found once for the recording and the steps after it
        // (RootOf).
        RootsScope roots(proc_, cpu_, n_);
        RecordAccesses();
        PrepareClassification();
        for (int f = 0; f < n_ && f < analysis_.firstAccess.Count() && f < analysis_.lastAccess.Count(); ++f)
            ClassifyRegister(f);
        NoteAssignedResult();
        DetectVariadicRegisters();
        // An import stub passes its callers' arguments on: what it reads
        // itself finds the import's slot (the procedure linkage table of
        // 32-bit x86 position-independent code takes the global offset
        // table's address in ebx), nothing a caller passes it.
        if (proc_.IsImportStub())
            proc_.inputRegs->ClearAll();
        ApplyStubChanges();
        ResolveFloatResult();
        NotePairCandidate();
        NoteWrittenRegisters();
    }

    // Proc::FindCallStatements of the trees as the run leaves them.
    void FindCallStatements(Proc::CallStatements &calls) const;

private:
    // Sets the processor's root of each register for the length of the run.
    struct RootsScope {
        explicit RootsScope(Proc &proc, Processor *cpu, int n) : proc_(proc)
        {
            proc.Analysis().registerRoots.clear();
            // (Released at the end of every run: room for all at once.)
            if (cpu && n > 0)
                proc.Analysis().registerRoots.reserve(static_cast<size_t>(n));
            for (int r = 0; cpu && r < n; ++r)
                proc.Analysis().registerRoots.push_back(cpu->GetRootRegister(r));
        }
        // Released, not only emptied: every procedure of the file keeps its record.
        ~RootsScope() { std::vector<int>().swap(proc_.Analysis().registerRoots); }
        RootsScope(const RootsScope &) = delete;
        RootsScope &operator=(const RootsScope &) = delete;
        Proc &proc_;
    };

    void ResetAccesses();
    void RecordAccesses();
    void PrepareClassification();
    void ClassifyRegister(int f);
    bool IsSaved(int f, const ExprNode *a, const ExprNode *l) const;
    bool SavedInputReadAfter(int f, const ExprNode *a) const;
    void NoteOutput(int f, const ExprNode *l);
    void NoteWrittenFirst(int f, const ExprNode *a);
    void NoteReadFirst(int f, const ExprNode *a);
    void NoteAssignedResult();
    void DetectVariadicRegisters();
    void ApplyStubChanges();
    void ResolveFloatResult();
    void NotePairCandidate();
    void NoteWrittenRegisters();

    // Whether the default convention passes arguments in register `f`:
    // the set is found on the first question (many procedures ask none).
    bool IsArgument(int f) const
    {
        if (!argumentsFound_) {
            argumentsFound_ = true;
            if (CallingConvention *cc = cpu_ ? cpu_->GetDefaultCallingConvention(proc_.file) : nullptr)
                for (int r : ArgumentRegisters(*cpu_, *cc))
                    if (r >= 0)
                        arguments_.Set(static_cast<uint32_t>(r));
        }
        return arguments_.Test(static_cast<uint32_t>(f));
    }

    // What the calls of each callee write, for the scan of the blocks and
    // NoteWrittenRegisters (made on the first question; needs the
    // processor).
    CallWritesCache &CallWrites()
    {
        if (!callWrites_)
            callWrites_.emplace(proc_, *cpu_, n_);
        return *callWrites_;
    }

    Proc &proc_;
    ProcAnalysis &analysis_;
    Processor *cpu_;
    const int n_;
    // The calls and register writes of the statements.
    StatementEvents events_;
    std::optional<CallWritesCache> callWrites_;
    std::vector<uint8_t> writtenToExit_;
    std::vector<uint8_t> assignedLast_;
    // The values of the temporaries assigned once, for the questions
    // whether a register is saved (the steps before them change no
    // statement).
    SingleTempValues once_;
    int resultRoot_ = -1;
    // The floating-point result register.
    int floatRoot_ = -1;
    bool floatLeft_ = false;
    // The registers the default convention has a callee keep.
    BitSet kept_;
    // And those it passes arguments in (see IsArgument).
    mutable BitSet arguments_;
    mutable bool argumentsFound_ = false;
    int spRoot_ = -1;
    int fpRoot_ = -1;
    bool reachesExit_ = false;
};

void RegisterUsagePass::FindCallStatements(Proc::CallStatements &calls) const
{
    // The trees of expression and if statements are those the statement
    // events were collected from (the arguments given since are register
    // reads): where the walk left out no operands of a place node, a tree
    // holds a call when its events do (when they note a first call).
    size_t statements = 0;
    for (const BasicBlock *block : analysis_.blocks)
        statements += block ? static_cast<size_t>(block->statements.Count()) : 0;
    if (events_.placeOperands || events_.starts.size() != statements + 1) {
        proc_.FindCallStatements(calls);
        return;
    }
    calls.clear();
    size_t statement = 0;
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count(); ++i) {
            const size_t index = statement++;
            const Statement *s = block->statements.At(i);
            ExprNode *root = s && s->expr ? s->expr->root : nullptr;
            if (!root)
                continue;
            bool holds = false;
            if (s->kind == kStmtExpression || s->kind == kStmtIf) {
                holds = events_.FirstCall(index) != nullptr;
            } else {
                ExprNode::VisitPreOrder(root, [&holds](ExprNode *node) {
                    holds = holds || node->kind == kExprCall;
                    return holds ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
                });
            }
            if (holds)
                calls.emplace_back(block, i);
        }
    }
}

void RegisterUsagePass::ResetAccesses()
{
    BasicBlock::ClearVisited(analysis_.blocks);
    analysis_.firstAccess.Clear();
    analysis_.lastAccess.Clear();
    // (One array of the register count each, not grown entry by entry.)
    analysis_.firstAccess.Reserve(n_);
    analysis_.lastAccess.Reserve(n_);
    for (int i = 0; i < n_; ++i) {
        analysis_.firstAccess.Append(nullptr);
        analysis_.lastAccess.Append(nullptr);
    }
    // A stub's callers pass it the registers they set (see below): known
    // before its callers are inferred.
    proc_.jumpsOut = proc_.IsImportStub() || proc_.LeavesThroughComputedJump() ? 1 : 0;
    proc_.opensWindow = cpu_ && OpensRegisterWindow(proc_, *cpu_) ? 1 : 0;
    // The calls and register writes of the statements, found once for
    // the passes below (the arguments given next add neither).
    events_.Collect(proc_);
    // Calls of callees whose inputs are not known read the argument
    // registers set for them.
    AddUnknownCallArguments(proc_, &events_);
}

void RegisterUsagePass::RecordAccesses()
{
    if (analysis_.blocks.IsEmpty() || !analysis_.blocks.At(0))
        return;
    // The forward walk logs the last accesses of each block's trees;
    // the backward one replays them (a block the forward walk did not
    // reach is walked there).
    AccessLog log;
    // (Room for the usual log: an entry per statement, about two
    // writes per register access or call.)
    log.starts.reserve(events_.starts.size());
    log.writes.reserve(2 * events_.nodes.size());
    // (block, its first entry of log.starts), pushed per block walked
    std::vector<std::pair<const BasicBlock *, size_t>, UnclearedAllocator<std::pair<const BasicBlock *, size_t>>> logged;
    for (BasicBlock *block : DepthFirst(analysis_.blocks.At(0), false)) {
        logged.emplace_back(block, log.starts.size());
        RecordBlockAccesses(*block, &analysis_.firstAccess, nullptr, proc_, &log, nullptr, 0);
    }
    log.starts.push_back(log.writes.size());
    std::sort(logged.begin(), logged.end());
    BasicBlock::ClearVisited(analysis_.blocks);
    BasicBlock *exit = analysis_.exitBlock ? analysis_.exitBlock : analysis_.blocks.At(analysis_.blocks.Count() - 1);
    const BlockOrder order = DepthFirst(exit, true);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        auto at = std::lower_bound(logged.begin(), logged.end(), std::pair<const BasicBlock *, size_t>(*it, 0));
        const bool found = at != logged.end() && at->first == *it;
        RecordBlockAccesses(**it, nullptr, &analysis_.lastAccess, proc_, nullptr, found ? &log : nullptr,
                            found ? at->second : 0);
    }
    if (cpu_)
        WrittenRegisters(order, proc_, *cpu_, n_, events_, CallWrites(), writtenToExit_, assignedLast_);
}

void RegisterUsagePass::PrepareClassification()
{
    Location resultLocation;
    if (cpu_ && proc_.OwnReturnLocation(resultLocation) && resultLocation.kind == kLocRegister)
        resultRoot_ = cpu_->GetRootRegister(resultLocation.reg);
    floatRoot_ = cpu_ ? FloatResultRoot(*cpu_) : -1;
    // What this procedure reads of its callees' results after calling
    // them (noted in the callees).
    const uint8_t called = cpu_ ? CalledResultCandidates(proc_, events_, kResultInFloat | kResultInPair) : 0;
    if (called & kResultInFloat)
        proc_.NoteCallResultReads();
    if (called & kResultInPair)
        proc_.NoteCallPairReads();
    if (called && callWrites_)
        callWrites_->Forget();
    BitSet **sets[] = {&proc_.changedRegs, &proc_.savedRegs, &proc_.inputRegs, &proc_.outputRegs};
    for (BitSet **set : sets) {
        delete *set;
        *set = new BitSet(static_cast<uint32_t>(n_));
    }
    if (CallingConvention *cc = cpu_ ? cpu_->GetDefaultCallingConvention(proc_.file) : nullptr) {
        BitSet changed(static_cast<uint32_t>(n_));
        cc->GetChangedRegisters(changed);
        BitSet outputs(static_cast<uint32_t>(n_));
        cc->GetOutputRegisters(outputs);
        if (!changed.IsEmpty())
            for (int r = 0; r < n_; ++r)
                if (!changed.Test(static_cast<uint32_t>(r)) && !outputs.Test(static_cast<uint32_t>(r)))
                    kept_.Set(static_cast<uint32_t>(r));
    }
    spRoot_ = cpu_ ? cpu_->GetRootRegister(cpu_->GetSPRegister()) : -1;
    fpRoot_ = cpu_ ? cpu_->GetRootRegister(cpu_->GetFPRegister()) : -1;
    // Whether the procedure may return: a block ends in a return, or in a
    // jump whose targets are not known (a tail call through a stub).
    for (const BasicBlock *block : analysis_.blocks) {
        const WalkBranch *end = block && block->walkerBlock ? block->walkerBlock->end : nullptr;
        if (end && ((end->flags & kWalkReturn) ||
                    ((end->flags & kWalkIndirect) && !(end->flags & kWalkCall) && end->targets.IsEmpty())))
            reachesExit_ = true;
    }
}

void RegisterUsagePass::ClassifyRegister(int f)
{
    const ExprNode *a = analysis_.firstAccess.At(f);
    const ExprNode *l = analysis_.lastAccess.At(f);
    // No last access: the register is not touched on any path to the
    // exit. In a procedure that never returns (no path to the exit at
    // all) a first read still makes it an input.
    if (!a)
        return;
    // A call that is a statement of its own empties the last access of
    // what it leaves alone and of its result register: a register the
    // procedure reads first is still an input there (ARM's r0 read
    // first as an argument and then set up for a call that returns in
    // it); one it writes first is nothing the callers see.
    if (!l && reachesExit_ && !ReadFirst(*cpu_, f, a))
        return;
    // Never restored because the procedure never returns: a register
    // first pushed or stored into a stack slot is saved, not read.
    if (!l && ((a->kind == kExprPush && ExprNode::IsRegister(a->left)) ||
               (IsAssignment(a) && ExprNode::IsRegister(a->right) &&
                (IsStackSlot(a->left) || SlotAddress(a->left, once_)))))
        return;
    if (l && IsSaved(f, a, l)) {
        proc_.savedRegs->Set(static_cast<uint32_t>(f));
        // An argument register saved with the others and then read as it
        // came (a soft-float compare's "push {r0, lr}; bl __cmpdf2; ...;
        // pop {r0, pc}"): the save keeps an input for the caller.
        if (SavedInputReadAfter(f, a))
            proc_.inputRegs->Set(static_cast<uint32_t>(f));
        return;
    }
    if (l)
        NoteOutput(f, l);
    // A write of any part of the register (eax of rax) first: changed,
    // not read. A call that changes it (recorded as the call itself).
    if ((IsAssignment(a) && ExprNode::IsRegister(a->left) &&
         cpu_->GetRootRegister(ExprNode::RegisterNumber(a->left)) == f && !ReadsRoot(*cpu_, a->right, f)) ||
        a->kind == kExprCall) {
        NoteWrittenFirst(f, a);
        return;
    }
    NoteReadFirst(f, a);
}

// Whether register `f`, first accessed at `a` and last at `l`, comes back
// to the callers as it was.
bool RegisterUsagePass::IsSaved(int f, const ExprNode *a, const ExprNode *l) const
{
    const uint32_t bit = static_cast<uint32_t>(f);
    if (a->kind == kExprPush && l->kind == kExprPop)
        return true;
    // Pushed first, a register the convention has callees keep is
    // saved, whatever the last access: no caller passes a value in
    // one, and code brought in by a tail jump (which pops it and
    // pushes it again) ends the procedure with an access of its own.
    if (a->kind == kExprPush && ExprNode::IsRegister(a->left) &&
        cpu_->GetRootRegister(ExprNode::RegisterNumber(a->left)) == f && kept_.Test(bit) && f != spRoot_)
        return true;
    // The x87 stack registers come back as they were whenever the
    // procedure pops what it pushed: nothing is saved in them.
    return !IsX87StackRegister(*cpu_, f) &&
           (SavedInSlot(a, l, once_) || PushedThenReloaded(a, l, once_) ||
            (OwnSaveAndRestore(*cpu_, f, a, l) && kept_.Test(bit) && SpilledAndReloaded(a, l, once_)) ||
            (OwnSaveAndRestore(*cpu_, f, a, l) && !IsArgument(f) && f != spRoot_ && f != fpRoot_ &&
             CopiedOutAndBack(a, l) && ExprNode::RegisterNumber(a->right) == f &&
             cpu_->GetRootRegister(ExprNode::RegisterNumber(a->left)) == ExprNode::RegisterNumber(a->left) &&
             HolderKept(analysis_.blocks, proc_, *cpu_, n_, ExprNode::RegisterNumber(a->left), a)));
}

// Whether argument register `f`, first accessed by the push `a`, is read
// after that push before anything writes it.
bool RegisterUsagePass::SavedInputReadAfter(int f, const ExprNode *a) const
{
    const uint32_t bit = static_cast<uint32_t>(f);
    if (a->kind != kExprPush || !IsArgument(f) || kept_.Test(bit) || f == spRoot_ || f == fpRoot_)
        return false;
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count(); ++i) {
            ExprNode *tree = ExpressionOrConditionRoot(block->statements.At(i));
            if (!tree)
                continue;
            bool holds = false;
            ExprNode::VisitPreOrder(tree, [&](ExprNode *node) {
                holds = holds || node == a;
                return holds ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
            });
            if (holds)
                return proc_.RegisterReadAfter(block, i, f);
        }
    }
    return false;
}

// What the last access `l` of register `f` leaves the callers.
void RegisterUsagePass::NoteOutput(int f, const ExprNode *l)
{
    const uint32_t bit = static_cast<uint32_t>(f);
    // Last written: an output. Where the processor names its result
    // register, only that one is (scratch registers a procedure last
    // writes leave nothing its callers read).
    if (IsAssignment(l) && ExprNode::IsRegister(l->left) &&
        cpu_->GetRootRegister(ExprNode::RegisterNumber(l->left)) == f && (resultRoot_ < 0 || f == resultRoot_))
        proc_.outputRegs->Set(bit);
    // The floating-point result register last written: a candidate,
    // resolved below with what the callers read.
    if (IsAssignment(l) && ExprNode::IsRegister(l->left) && f == floatRoot_ &&
        cpu_->GetRootRegister(ExprNode::RegisterNumber(l->left)) == f)
        floatLeft_ = true;
    // Last written by a call whose callee is not known (through a
    // pointer): the result register holds that call's result.
    // (A known callee's call empties the entry instead, so a result
    // its callers never take does not pass up the chain.)
    if (l->kind == kExprCall && f == resultRoot_ && CalleeInputsUnknown(l->left))
        proc_.outputRegs->Set(bit);
    // Last written by a declared floating-point or 8-byte helper where
    // such values come back in the integer result registers (soft-float
    // "bl __aeabi_dadd; pop {r4, pc}"): a pure computation whose value
    // nothing else takes is the procedure's result.
    if (l->kind == kExprCall && f == resultRoot_ && floatRoot_ < 0)
        if (const Symbol *called = ExprNode::CalledSymbol(l))
            if (called->kind == kSymFunction) {
                const Type *type = Type::ResolveAlias(static_cast<const Function *>(called)->returnType);
                if (type && (type->kind == kTypeFloat || (type->kind == kTypeInteger && type->size == 8)))
                    proc_.outputRegs->Set(bit);
            }
}

// Register `f` written first (by `a`, an assignment or a call).
void RegisterUsagePass::NoteWrittenFirst(int f, const ExprNode *a)
{
    const uint32_t bit = static_cast<uint32_t>(f);
    if (!proc_.inputRegs->Test(bit))
        proc_.changedRegs->Set(bit);
    // A part that keeps the rest of its register (al or ax of
    // rax; not x86-64's eax, whose write clears the rest) leaves
    // the rest as it came in: read too, where the convention
    // passes arguments in that register. Elsewhere the rest holds
    // nothing a caller set, and compiled code reads it only to mask
    // it away ("setae %dl" ... "and %edx,%eax" after a zero-extended
    // byte): no parameter.
    const int part = IsAssignment(a) ? ExprNode::RegisterNumber(a->left) : f;
    const Register *written = cpu_->GetRegister(part);
    const Register *whole = written ? written->alias : nullptr;
    const bool fills = part == f || (whole && (written->flags & kRegZeroExtends) && whole->number == f &&
                                      written->bitOffset + written->width == whole->width);
    if (!fills && IsArgument(f))
        proc_.inputRegs->Set(bit);
}

// Register `f` read first (by `a`).
void RegisterUsagePass::NoteReadFirst(int f, const ExprNode *a)
{
    const int wide = cpu_->GetRootRegister(f);
    if (wide < 0 || wide >= n_)
        return;
    const uint32_t w = static_cast<uint32_t>(wide);
    // The condition flags are read before a write where a translation
    // leaves the instruction that sets them unsaid (an m68k move);
    // no convention passes anything in them.
    const Register *wideReg = cpu_->GetRegister(wide);
    if (a->kind == kExprPop)
        proc_.changedRegs->Set(w);
    else if (!proc_.changedRegs->Test(w) && !(wideReg && (wideReg->flags & kRegFlags)) &&
             !IsLinkRegister(*cpu_, wide) && !IsX87StackRegister(*cpu_, wide))
        proc_.inputRegs->Set(w);
    // Read first, then written on the way to the exit: an input the
    // procedure also changes (a pointer parameter it advances). The
    // stack pointer comes back as it was.
    if (w < writtenToExit_.size() && writtenToExit_[w] && wide != cpu_->GetSPRegister())
        proc_.changedRegs->Set(w);
}

// The result register assigned on a path to the exit (its last write
// in a block an assignment, not a call) leaves a value there, also
// when the procedure reads it after the write.
void RegisterUsagePass::NoteAssignedResult()
{
    Location returned;
    if (cpu_ && proc_.OwnReturnLocation(returned) && returned.kind == kLocRegister) {
        const int r = cpu_->GetRootRegister(returned.reg);
        if (r >= 0 && r < n_ && static_cast<size_t>(r) < assignedLast_.size() &&
            assignedLast_[static_cast<size_t>(r)] && !proc_.savedRegs->Test(static_cast<uint32_t>(r)))
            proc_.outputRegs->Set(static_cast<uint32_t>(r));
    }
}

// A procedure that reads the vector count of its convention and every
// vector argument register at entry is variadic: it reads the count
// to save the registers (all of them) where va_arg may take them, none
// of which need hold anything. Its calls take what the count and the
// registers written before them say.
void RegisterUsagePass::DetectVariadicRegisters()
{
    proc_.variadicRegisters = 0;
    CallingConvention *cc = cpu_ ? cpu_->GetDefaultCallingConvention(proc_.file) : nullptr;
    if (!cc)
        return;
    const int count = cc->VectorCountRegister() >= 0 ? cpu_->GetRootRegister(cc->VectorCountRegister()) : -1;
    const bool declared = proc_.function && (!proc_.function->parameters.IsEmpty() || proc_.function->returnType);
    std::vector<int> vectors;
    for (int i = 0; cc->VectorArgumentRegister(i) >= 0 && i < 64; ++i)
        vectors.push_back(cpu_->GetRootRegister(cc->VectorArgumentRegister(i)));
    bool savesAll = !vectors.empty();
    for (int root : vectors)
        savesAll = savesAll && root >= 0 && root < n_ && proc_.inputRegs->Test(static_cast<uint32_t>(root));
    if (count >= 0 && count < n_ && !declared && !proc_.jumpsOut && savesAll &&
        proc_.inputRegs->Test(static_cast<uint32_t>(count))) {
        proc_.variadicRegisters = 1;
        proc_.inputRegs->Reset(static_cast<uint32_t>(count));
        for (int root : vectors)
            proc_.inputRegs->Reset(static_cast<uint32_t>(root));
    }
}

// A stub that jumps on through memory changes what a call of the
// processor's default convention may change, and leaves its result.
void RegisterUsagePass::ApplyStubChanges()
{
    if (!cpu_ || !proc_.jumpsOut)
        return;
    if (CallingConvention *cc = cpu_->GetDefaultCallingConvention(proc_.file)) {
        BitSet mayChange(static_cast<uint32_t>(n_));
        cc->GetChangedRegisters(mayChange);
        proc_.changedRegs->UnionWith(mayChange);
    }
    Location result;
    if (proc_.OwnReturnLocation(result) && result.kind == kLocRegister && result.reg < n_) {
        const int root = cpu_->GetRootRegister(result.reg);
        proc_.changedRegs->Set(static_cast<uint32_t>(root >= 0 && root < n_ ? root : result.reg));
        proc_.outputRegs->Set(static_cast<uint32_t>(root >= 0 && root < n_ ? root : result.reg));
    }
}

// Both registers of the 8-byte result pair assigned on a path to the exit
// (as NoteAssignedResult tells of the result register) and not restored:
// a candidate pair result, which a caller that reads the second word
// after calling settles (NoteCallPairReads). A declared result settles it
// instead, and a floating-point one leaves nothing in the pair.
void RegisterUsagePass::NotePairCandidate()
{
    Location own;
    if (!cpu_ || (proc_.resultCandidates & kResultInFloat) || proc_.jumpsOut ||
        (proc_.function && (proc_.function->returnType || proc_.function->returnDeclared)) ||
        !proc_.OwnReturnLocation(own) || own.kind != kLocRegister)
        return;
    const int first = cpu_->GetRootRegister(own.reg);
    const int second = ResultPairSecond(*cpu_, own.reg);
    const int secondRoot = second >= 0 ? cpu_->GetRootRegister(second) : -1;
    auto left = [&](int r) {
        return r >= 0 && r < n_ && static_cast<size_t>(r) < assignedLast_.size() && assignedLast_[static_cast<size_t>(r)] &&
               !proc_.savedRegs->Test(static_cast<uint32_t>(r));
    };
    // A result left in the floating-point register (the x87 stack's top)
    // is the result.
    const bool inFloat = floatRoot_ >= 0 && floatRoot_ < n_ && proc_.outputRegs->Test(static_cast<uint32_t>(floatRoot_));
    if (inFloat || first == secondRoot || !left(first) || !left(secondRoot))
        return;
    proc_.resultCandidates |= kResultInPair;
    proc_.NotePairOutputs();
}

// Where the result is: the floating-point register, the integer one, or
// a candidate left for the callers to settle.
void RegisterUsagePass::ResolveFloatResult()
{
    Function *function = proc_.function;
    BitSet *outputRegs = proc_.outputRegs;
    proc_.resultCandidates = 0;
    // On the x87 stack the depth at the returns tells: a procedure leaves
    // a value there only as its result (each pop moves the registers, so
    // the last write says nothing).
    const bool onStack = floatRoot_ >= 0 && IsX87StackRegister(*cpu_, floatRoot_);
    if (onStack)
        floatLeft_ = analysis_.floatReturnDepth == 1;
    const Type *declared = function ? Type::ResolveAlias(function->returnType) : nullptr;
    if (((declared && declared->kind == kTypeFloat) || (onStack && floatLeft_ && !declared && !proc_.jumpsOut &&
                                                         !(function && function->returnDeclared))) &&
        floatRoot_ >= 0 && floatRoot_ < n_) {
        // Declared to return a float, or a value left on the x87 stack:
        // in the floating-point register only.
        outputRegs->Set(static_cast<uint32_t>(floatRoot_));
        for (int r = 0; r < n_; ++r)
            if (cpu_->GetRootRegister(r) == resultRoot_)
                outputRegs->Reset(static_cast<uint32_t>(r));
    } else if (function && function->returnType && function->returnType->kind != kTypeVoid && cpu_) {
        Location result;
        if (proc_.OwnReturnLocation(result) && result.kind == kLocRegister)
            outputRegs->Set(result.reg);
    } else if (floatLeft_ && !proc_.jumpsOut && !(function && function->returnDeclared) && resultRoot_ < n_) {
        // (Where the processor names no integer result register, the
        // floating-point one is the only candidate.)
        proc_.resultCandidates = kResultInFloat;
        if (resultRoot_ >= 0 && outputRegs->Test(static_cast<uint32_t>(resultRoot_)))
            proc_.resultCandidates |= kResultInInteger;
        proc_.ResolveResultRegisters();
    } else if (function && function->returnDeclared && cpu_) {
        // Declared to return nothing: what the result register holds at
        // the end is left over from the work, not a result.
        Location result;
        if (proc_.OwnReturnLocation(result) && result.kind == kLocRegister && result.reg < n_) {
            const int root = cpu_->GetRootRegister(result.reg);
            for (int r = 0; r < n_; ++r)
                if (r == result.reg || (root >= 0 && cpu_->GetRootRegister(r) == root))
                    outputRegs->Reset(static_cast<uint32_t>(r));
        }
    }
}

// Every register the code may write, by alias root (Proc::writtenRegs):
// the assignments and pops of any block, and what its calls may write.
// None (a call then changes whatever the convention says) where the code
// hides what it writes: an instruction left untranslated, an intrinsic
// with an effect (a system call changes registers of its own, x86-64's
// rcx and r11), or a way out of the procedure other than a return.
void RegisterUsagePass::NoteWrittenRegisters()
{
    if (!cpu_ || n_ <= 0 || proc_.jumpsOut || analysis_.blocks.IsEmpty())
        return;
    std::vector<uint8_t> written(static_cast<size_t>(n_), 0);
    CallWritesCache &calls = CallWrites();
    bool hidden = false;
    // The registers a system call changes, by name: found at the first
    // system call (most procedures make none).
    std::vector<int> syscallClobbers;
    bool clobbersFound = false;
    auto findClobbers = [&]() {
        clobbersFound = true;
        for (int r = 0; r < n_; ++r)
            if (const Register *reg = cpu_->GetRegister(r))
                if (reg->name == "rax" || reg->name == "rcx" || reg->name == "r11")
                    syscallClobbers.push_back(cpu_->GetRootRegister(r) >= 0 ? cpu_->GetRootRegister(r) : r);
    };
    auto write = [&](const ExprNode *place) {
        if (!place || !ExprNode::IsRegister(place))
            return;
        const int root = RootOf(proc_, *cpu_, ExprNode::RegisterNumber(place));
        const int reg = root >= 0 ? root : ExprNode::RegisterNumber(place);
        if (reg >= 0 && reg < n_)
            written[static_cast<size_t>(reg)] = 1;
    };
    // The trees of expression and if statements are those the statement
    // events were collected from (the arguments given since add only
    // reads): where no tree holds a node they leave out, their calls and
    // register writes are all this looks for there.
    size_t statements = 0;
    for (const BasicBlock *block : analysis_.blocks)
        statements += block ? static_cast<size_t>(block->statements.Count()) : 0;
    const bool fromEvents = !events_.otherWrites && events_.starts.size() == statements + 1;
    size_t statement = 0;
    for (const BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (const Statement *s : block->statements) {
            const size_t index = statement++;
            if (!s || hidden)
                continue;
            if (s->kind == kStmtAssembly) {
                hidden = true;
                break;
            }
            if (fromEvents && (s->kind == kStmtExpression || s->kind == kStmtIf)) {
                for (uint32_t k = events_.starts[index]; k < events_.starts[index + 1]; ++k) {
                    const ExprNode *node = events_.nodes[k];
                    if (node->kind == kExprCall) {
                        for (int r : calls.Of(node))
                            written[static_cast<size_t>(r)] = 1;
                    } else if (node->kind == kExprAssign || node->kind == kExprPop) {
                        write(node->left);
                    }
                }
                continue;
            }
            ExprNode *root = s->expr ? s->expr->root : nullptr;
            // Each visit only sets marks (a register written, hidden), the
            // same when a shared node is visited again.
            auto visit = [&](ExprNode *node) {
                if (hidden)
                    return ExprNode::Walk::kSkip;
                const ExprNode *operand = node->left != node ? node->left : nullptr;
                switch (node->kind) {
                case kExprAssembly:
                    hidden = true;
                    break;
                case kExprIntrinsic:
                    // x86-64 Linux's system call changes rax, rcx and r11
                    // only; any other effect hides what it writes.
                    if (node->payload.value == kIntrinsicSyscall && !clobbersFound)
                        findClobbers();
                    if (node->payload.value == kIntrinsicSyscall && syscallClobbers.size() == 3) {
                        for (int r : syscallClobbers)
                            written[static_cast<size_t>(r)] = 1;
                        break;
                    }
                    hidden = hidden || IntrinsicHasEffect(node->payload.value);
                    break;
                case kExprCall:
                    for (int r : calls.Of(node))
                        written[static_cast<size_t>(r)] = 1;
                    break;
                case kExprAssign:
                case kExprPop:
                case kExprPreInc:
                case kExprPreDec:
                case kExprPostInc:
                case kExprPostDec:
                    write(operand);
                    break;
                default:
                    break;
                }
                return ExprNode::IsPlaceNode(node) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
            };
            // Marking a register written again changes nothing.
            VisitPreOrderRepeatable(root, visit, [] {});
        }
        if (hidden)
            return;
    }
    proc_.writtenRegs = new BitSet(static_cast<uint32_t>(n_));
    for (int r = 0; r < n_; ++r)
        if (written[static_cast<size_t>(r)])
            proc_.writtenRegs->Set(static_cast<uint32_t>(r));
}

} // namespace

void Proc::ComputeRegisterUsage(CallStatements *calls)
{
    RegisterUsagePass pass(*this);
    pass.Run();
    if (calls)
        pass.FindCallStatements(*calls);
}

Variable *Proc::AddRegisterParameter(int reg, const Location *location)
{
    Location place(kLocRegister, Address());
    if (location) {
        place = *location;
    } else {
        place.reg = static_cast<uint16_t>(reg);
        Processor *cpu = file ? file->processor : nullptr;
        if (Register *r = cpu ? cpu->GetRegister(reg) : nullptr)
            place.size = static_cast<uint8_t>(r->width / 8);
    }
    const std::string name = "r" + std::to_string(reg);
    return NewVariable(name.c_str(), place);
}

void Proc::AddInputRegisterParameters()
{
    Processor *cpu = file ? file->processor : nullptr;
    // (No input register: no parameter, and nothing to order.)
    if (!cpu || !inputRegs || inputRegs->IsEmpty())
        return;
    const int n = cpu->GetRegisterCount();
    const int sp = cpu->GetSPRegister();
    const int fp = cpu->GetFPRegister();
    // The convention's argument registers first, in its order (so that a
    // call passes them as the callee takes them), then the others.
    std::vector<int> order;
    order.reserve(static_cast<size_t>(n > 0 ? n : 0));
    std::vector<uint8_t> ordered(static_cast<size_t>(n > 0 ? n : 0), 0);
    if (CallingConvention *cc = convention ? convention : cpu->GetDefaultCallingConvention(file)) {
        // A procedure that opened a register window takes them in its own
        // names (SPARC's %iN for its callers' %oN).
        for (int r : ArgumentRegisters(*cpu, *cc)) {
            const int own = r >= 0 && opensWindow ? cpu->CalleeRegister(r) : r;
            if (own >= 0 && own < n) {
                order.push_back(own);
                ordered[static_cast<size_t>(own)] = 1;
            }
        }
    }
    for (int r = 0; r < n; ++r)
        if (!ordered[static_cast<size_t>(r)])
            order.push_back(r);
    // A variadic procedure that keeps its further register arguments
    // for va_arg names only those before them: the others are "...".
    std::vector<int> further;
    if (variadicRegisters && namedRegisters > 0)
        if (CallingConvention *cc = convention ? convention : cpu->GetDefaultCallingConvention(file)) {
            const std::vector<int> arguments = ArgumentRegisters(*cpu, *cc);
            for (size_t i = namedRegisters; i < arguments.size(); ++i) {
                const int own = arguments[i] >= 0 && opensWindow ? cpu->CalleeRegister(arguments[i]) : arguments[i];
                if (own >= 0)
                    further.push_back(cpu->GetRootRegister(own));
            }
        }
    int at = 0;
    for (int r : order) {
        if (r == sp || !inputRegs->Test(static_cast<uint32_t>(r)))
            continue;
        // The return address is nobody's argument, however it came to be
        // read (a sibling call's "mov %o7,%g1").
        if (IsLinkRegister(*cpu, r))
            continue;
        if (std::find(further.begin(), further.end(), cpu->GetRootRegister(r)) != further.end())
            continue;
        // A parameter that debug information keeps in this register keeps
        // its declared name and type; the register then holds no frame
        // pointer either (ARM and PowerPC name r0 as theirs).
        Variable *declared = DeclaredRegisterParameter(*this, r);
        if (r == fp && !(flags & kProcFrameless) && !declared)
            continue;
        params.InsertAt(at++, declared ? declared : AddRegisterParameter(r));
        flags |= kProcCallKnown;
    }
}
