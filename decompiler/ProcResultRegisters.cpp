// Proc: which result register a procedure that leaves a value in the
// floating-point result register returns in, from its own code and from
// what its callers read after calling it.
#include <cstring>
#include <unordered_set>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/ResultRegisters.h"
#include "decompiler/dataflow/RegisterAccessLog.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/Statement.h"
#include "ircore/BitSet.h"
#include "ircore/Location.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "processors/Register.h"

int IntegerResultRoot(Processor &cpu)
{
    Location result;
    if (!cpu.GetReturnLocation(result) || result.kind != kLocRegister)
        return -1;
    return cpu.GetRootRegister(result.reg);
}

int DeclaredResultRegister(Processor &cpu, int reg, const Function *declared)
{
    const Type *type = declared ? Type::ResolveAlias(declared->returnType) : nullptr;
    const Register *narrow = cpu.GetRegister(reg);
    if (!type || !narrow)
        return reg;
    const uint32_t bytes = type->kind == kTypePointer && cpu.pointerSize > 0 ? static_cast<uint32_t>(cpu.pointerSize)
                                                                               : type->size;
    if (bytes <= narrow->width / 8u)
        return reg;
    const int root = cpu.GetRootRegister(reg);
    const Register *whole = root >= 0 && root != reg ? cpu.GetRegister(root) : nullptr;
    return whole && whole->width / 8u == bytes ? root : reg;
}

int ResultPairSecond(Processor &cpu, int first)
{
    const int count = cpu.GetRegisterCount();
    if (cpu.pointerSize != 4 || first < 0 || first >= count)
        return -1;
    // i386 returns the high word in edx, apart from eax.
    const char *processor = cpu.name.Text();
    if (processor && std::strcmp(processor, "x86") == 0) {
        for (int r = 0; r < count; ++r) {
            const Register *reg = cpu.GetRegister(r);
            const char *name = reg ? reg->name.Text() : nullptr;
            if (name && std::strcmp(name, "edx") == 0)
                return r;
        }
        return -1;
    }
    return first + 1 < count ? first + 1 : -1;
}

int FloatResultRoot(Processor &cpu)
{
    // By processor: the register its compilers return a float or double
    // in (SPARC's double in the pair %f0:%f1, named by %f0; MIPS's in
    // $f0, or the pair $f0:$f1).
    static const struct {
        const char *processor;
        const char *reg;
    } kFloatResults[] = {
        {"x86_64", "xmm0"},
        {"x86", "fp0"}, // the top of the x87 stack
        {"m68k", "fp0"},
        {"PowerPC", "f1"},
        {"Sparc", "f0"},
        {"MIPS", "f0"},
        {"MIPSLE", "f0"},
    };
    const char *processor = cpu.name.Text();
    if (!processor)
        return -1;
    // The last register found, kept for the processor it was found in:
    // every procedure's register usage asks, and the search compares the
    // name of each register. It answers again while the processor, its
    // name and its register count are those it was found with and the
    // register still bears the name searched for.
    struct Found {
        const Processor *cpu = nullptr;
        int count = -1;
        const char *processor = nullptr; // the row's processor name
        const char *reg = nullptr;       // the row's register name
        int number = -1;
    };
    thread_local Found last;
    const int count = cpu.GetRegisterCount();
    if (last.cpu == &cpu && last.count == count && std::strcmp(processor, last.processor) == 0) {
        const Register *reg = cpu.GetRegister(last.number);
        const char *name = reg ? reg->name.Text() : nullptr;
        if (name && std::strcmp(name, last.reg) == 0) {
            const int root = cpu.GetRootRegister(last.number);
            return root >= 0 && root < count ? root : -1;
        }
    }
    for (const auto &row : kFloatResults) {
        if (std::strcmp(processor, row.processor) != 0)
            continue;
        for (int r = 0; r < count; ++r) {
            const Register *reg = cpu.GetRegister(r);
            const char *name = reg ? reg->name.Text() : nullptr;
            if (name && std::strcmp(name, row.reg) == 0) {
                last = Found{&cpu, count, row.processor, row.reg, r};
                const int root = cpu.GetRootRegister(r);
                return root >= 0 && root < count ? root : -1;
            }
        }
    }
    return -1;
}

namespace {

// What a statement does with one register (by widest alias), in the order
// the statement runs.
enum class Effect {
    kNone,    // neither reads nor writes it
    kReads,   // reads it first
    kWrites,  // writes it without reading it first
    kUnknown, // cannot tell (a return, a call of a callee not known)
};

// The processor and the registers (widest aliases) its default convention
// passes floating-point arguments in.
struct Scan {
    Processor &cpu;
    std::vector<int> floatArguments;
    // What a return does with the register.
    Effect atReturn = Effect::kUnknown;
    // What a callee whose registers are not known does with it (beyond
    // reading the floating-point argument registers).
    Effect atUnknownCall = Effect::kUnknown;
    // The file of the procedure (its default convention).
    const BinaryFile *file = nullptr;
};

std::vector<int> FloatArgumentRoots(Processor &cpu, const BinaryFile *file)
{
    std::vector<int> roots;
    CallingConvention *cc = cpu.GetDefaultCallingConvention(file);
    if (!cc)
        return roots;
    Type real;
    real.kind = kTypeFloat;
    real.size = 8;
    ParamState state;
    cc->NextArgLocation(state, nullptr, nullptr);
    for (int i = 0; i < 16; ++i) {
        Location where;
        if (!cc->NextArgLocation(state, &real, &where) || where.kind != kLocRegister)
            break;
        roots.push_back(cpu.GetRootRegister(where.reg));
    }
    return roots;
}

bool InSet(const BitSet &set, Processor &cpu, int root)
{
    bool found = false;
    set.ForEachMember([&](uint32_t r) { found = found || cpu.GetRootRegister(static_cast<int>(r)) == root; });
    return found;
}

// The effect of the call `call` (its arguments already walked) on `root`.
// A callee whose registers are not known (an import, a call through a
// pointer) takes what lies in the floating-point argument registers: a
// compiler leaves a value there across a call only to pass it (printf of
// a double result).
Effect CallEffect(const ExprNode *call, const Scan &scan, int root)
{
    Processor &cpu = scan.cpu;
    const Symbol *symbol = ExprNode::CalledSymbol(call);
    const Proc *callee = symbol && symbol->kind == kSymProc ? dynamic_cast<const Proc *>(symbol) : nullptr;
    // A declared function reads its parameters' registers (a soft-float
    // helper taking the float or double a call before it left there).
    const Function *declared = symbol && symbol->kind == kSymFunction ? static_cast<const Function *>(symbol)
                               : callee ? callee->function : nullptr;
    if (declared && !declared->parameters.IsEmpty() && !call->right)
        if (CallingConvention *cc = declared->convention ? declared->convention : cpu.GetDefaultCallingConvention(scan.file))
            for (int reg : DeclaredParameterRegisters(*cc, *declared, cpu.pointerSize))
                if (cpu.GetRootRegister(reg) == root)
                    return Effect::kReads;
    if (!callee || callee->jumpsOut || !(callee->flags & kProcCallKnown)) {
        for (int r : scan.floatArguments)
            if (r == root)
                return Effect::kReads;
        return scan.atUnknownCall;
    }
    const int n = cpu.GetRegisterCount();
    BitSet set(static_cast<uint32_t>(n > 0 ? n : 0));
    callee->GetInputRegs(set);
    if (InSet(set, cpu, root))
        return Effect::kReads;
    callee->GetChangedRegs(set);
    if (InSet(set, cpu, root))
        return Effect::kWrites;
    callee->GetOutputRegs(set);
    return InSet(set, cpu, root) ? Effect::kWrites : Effect::kNone;
}

Effect StatementEffect(const Statement *s, const Scan &scan, int root)
{
    Processor &cpu = scan.cpu;
    if (!s || s->kind == kStmtLabel)
        return Effect::kNone;
    if (s->kind != kStmtExpression && s->kind != kStmtIf)
        return Effect::kUnknown;
    ExprNode *tree = s->expr ? s->expr->root : nullptr;
    if (!tree)
        return Effect::kNone;
    if (tree->kind == kExprReturn)
        return scan.atReturn;
    auto isRoot = [&](const ExprNode *node) {
        return ExprNode::IsRegister(node) && cpu.GetRootRegister(ExprNode::RegisterNumber(node)) == root;
    };
    bool reads = false;
    bool writes = false;
    ExprNode *call = nullptr;
    ExprNode::VisitPreOrder(tree, [&](ExprNode *node) {
        if (reads)
            return ExprNode::Walk::kSkip;
        if (node->kind == kExprCall && !call)
            call = node;
        // A register written (not memory through it): its old value is
        // not read.
        if ((node->kind == kExprAssign || node->kind == kExprPop) && node->left && node->left != node &&
            ExprNode::IsRegister(node->left) && !ExprNode::IsMemoryReference(node->left)) {
            writes = writes || isRoot(node->left);
            return ExprNode::Walk::kSkipLeft;
        }
        if (isRoot(node))
            reads = true;
        return ExprNode::IsPlaceNode(node) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    if (reads)
        return Effect::kReads;
    if (call) {
        const Effect effect = CallEffect(call, scan, root);
        if (effect != Effect::kNone)
            return effect;
    }
    return writes ? Effect::kWrites : Effect::kNone;
}

// Whether the code after statement `index` of `block` reads register
// `root` before writing it on some path (kReads), writes it first on every
// path (kWrites), or neither can be told (kUnknown, also past a bounded
// number of statements).
Effect ReadAfter(BasicBlock *block, int index, const Scan &scan, int root)
{
    const int kBudget = 512;
    int budget = kBudget;
    bool open = false;
    struct Start {
        BasicBlock *block;
        int index;
    };
    std::vector<Start> work{{block, index + 1}};
    std::unordered_set<const BasicBlock *> seen{block};
    while (!work.empty()) {
        const Start at = work.back();
        work.pop_back();
        bool ended = false;
        for (int i = at.index; i < at.block->statements.Count() && !ended; ++i) {
            if (--budget < 0)
                return Effect::kUnknown;
            switch (StatementEffect(at.block->statements.At(i), scan, root)) {
            case Effect::kReads:
                return Effect::kReads;
            case Effect::kWrites:
                ended = true;
                break;
            case Effect::kUnknown:
                open = true;
                ended = true;
                break;
            case Effect::kNone:
                break;
            }
        }
        if (ended)
            continue;
        if (at.block->successors.IsEmpty())
            open = true;
        for (BasicBlock *next : at.block->successors)
            if (next && seen.insert(next).second)
                work.push_back({next, 0});
    }
    return open ? Effect::kUnknown : Effect::kWrites;
}

// Whether a statement after statement `index` of `block` reads register
// `root` itself, before any write of it and before any call (a callee that
// takes the register as an argument may read what its caller never set:
// hand-written code), following the blocks that only this path enters.
bool ReadDirectlyAfter(BasicBlock *block, int index, const Scan &scan, int root)
{
    constexpr int kMaxBlocks = 16;
    const BasicBlock *from = block;
    int start = index + 1;
    for (int blocks = 0; block && blocks < kMaxBlocks; ++blocks) {
        for (int i = start; i < block->statements.Count(); ++i) {
            const Statement *s = block->statements.At(i);
            ExprNode *tree = s && s->expr ? s->expr->root : nullptr;
            if (tree && ExprNode::FirstCall(tree))
                return false;
            switch (StatementEffect(s, scan, root)) {
            case Effect::kReads:
                return true;
            case Effect::kNone:
                break;
            default:
                return false;
            }
        }
        BasicBlock *next = block->successors.Count() == 1 ? block->successors.At(0) : nullptr;
        if (!next || next == from || next->predecessors.Count() != 1)
            return false;
        block = next;
        start = 0;
    }
    return false;
}

// The procedure an expression statement's first call goes to; none for
// any other statement or callee.
Proc *FirstCalledProc(const Statement *s)
{
    ExprNode *root = s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
    const ExprNode *call = root ? ExprNode::FirstCall(root) : nullptr;
    Symbol *symbol = call ? ExprNode::CalledSymbol(call) : nullptr;
    return symbol && symbol->kind == kSymProc ? dynamic_cast<Proc *>(symbol) : nullptr;
}

} // namespace

void Proc::ResolveResultRegisters()
{
    Processor *cpu = file ? file->processor : nullptr;
    if (!(resultCandidates & kResultInFloat) || !outputRegs || !cpu)
        return;
    // The integer candidate as this procedure's own code names it.
    Location own;
    const int intRoot = OwnReturnLocation(own) && own.kind == kLocRegister ? cpu->GetRootRegister(own.reg) : -1;
    const int floatRoot = FloatResultRoot(*cpu);
    // (A processor that names no integer result register has the
    // floating-point one as the only candidate.)
    if (floatRoot < 0 || static_cast<uint32_t>(floatRoot) >= outputRegs->nbits ||
        (intRoot >= 0 && static_cast<uint32_t>(intRoot) >= outputRegs->nbits) ||
        (intRoot < 0 && (resultCandidates & kResultInInteger)))
        return;
    bool inFloat;
    if (resultCandidates & kResultInInteger)
        inFloat = (resultReads & kReadsFloatResult) && !(resultReads & kReadsIntegerResult);
    else
        inFloat = (resultReads & kReadsFloatResult) || !(resultReads & kIgnoresFloatResult);
    if (inFloat)
        outputRegs->Set(static_cast<uint32_t>(floatRoot));
    else
        outputRegs->Reset(static_cast<uint32_t>(floatRoot));
    if (resultCandidates & kResultInInteger) {
        if (inFloat)
            outputRegs->Reset(static_cast<uint32_t>(intRoot));
        else
            outputRegs->Set(static_cast<uint32_t>(intRoot));
    }
}

void Proc::NoteCallResultReads()
{
    Processor *cpu = file ? file->processor : nullptr;
    if (!cpu)
        return;
    const int intRoot = IntegerResultRoot(*cpu);
    const int floatRoot = FloatResultRoot(*cpu);
    if (floatRoot < 0)
        return;
    Scan scan{*cpu, FloatArgumentRoots(*cpu, file)};
    scan.file = file;
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count(); ++i) {
            Proc *callee = FirstCalledProc(block->statements.At(i));
            if (!callee || !(callee->resultCandidates & kResultInFloat))
                continue;
            const uint8_t before = callee->resultReads;
            const Effect onFloat = ReadAfter(block, i, scan, floatRoot);
            if (onFloat == Effect::kReads)
                callee->resultReads |= kReadsFloatResult;
            else if (onFloat == Effect::kWrites)
                callee->resultReads |= kIgnoresFloatResult;
            if ((callee->resultCandidates & kResultInInteger) && intRoot >= 0 &&
                ReadAfter(block, i, scan, intRoot) == Effect::kReads)
                callee->resultReads |= kReadsIntegerResult;
            if (callee->resultReads != before)
                callee->ResolveResultRegisters();
        }
    }
}

void Proc::NoteCallPairReads()
{
    Processor *cpu = file ? file->processor : nullptr;
    Location result;
    if (!cpu || !cpu->GetReturnLocation(result) || result.kind != kLocRegister)
        return;
    const int second = ResultPairSecond(*cpu, result.reg);
    const int secondRoot = second >= 0 ? cpu->GetRootRegister(second) : -1;
    if (secondRoot < 0)
        return;
    Scan scan{*cpu, {}};
    scan.file = file;
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count(); ++i) {
            Proc *callee = FirstCalledProc(block->statements.At(i));
            if (!callee || callee == this || !(callee->resultCandidates & kResultInPair) ||
                (callee->resultReads & kReadsSecondResult) || !ReadDirectlyAfter(block, i, scan, secondRoot))
                continue;
            // The second word read after the call: the callee, which
            // writes both, returns them as one value.
            callee->resultReads |= kReadsSecondResult;
            callee->NotePairOutputs();
        }
    }
}

void Proc::NotePairOutputs()
{
    Processor *cpu = file ? file->processor : nullptr;
    Location own;
    if (!cpu || !outputRegs || !(resultCandidates & kResultInPair) || !(resultReads & kReadsSecondResult) ||
        !OwnReturnLocation(own) || own.kind != kLocRegister)
        return;
    const int first = cpu->GetRootRegister(own.reg);
    const int second = ResultPairSecond(*cpu, own.reg);
    const int secondRoot = second >= 0 ? cpu->GetRootRegister(second) : -1;
    if (first < 0 || secondRoot < 0 || static_cast<uint32_t>(first) >= outputRegs->nbits ||
        static_cast<uint32_t>(secondRoot) >= outputRegs->nbits)
        return;
    outputRegs->Set(static_cast<uint32_t>(first));
    outputRegs->Set(static_cast<uint32_t>(secondRoot));
    if (!pairResult)
        pairResult = kOwnPairResult;
}

bool Proc::ResultMayBeReadAfter(BasicBlock *block, int index) const
{
    Processor *cpu = file ? file->processor : nullptr;
    const int intRoot = cpu ? IntegerResultRoot(*cpu) : -1;
    if (intRoot < 0 || !block)
        return true;
    // A return reads the register where the procedure's own result is in
    // it; a path that ends there without reading it takes nothing.
    Scan scan{*cpu, {}};
    scan.file = file;
    scan.atReturn = outputRegs && InSet(*outputRegs, *cpu, intRoot) ? Effect::kReads : Effect::kWrites;
    // Such a callee takes as arguments only the registers written since
    // the call before it, which the result register, not written since
    // the call it comes from, is not; and it leaves its own result there.
    scan.atUnknownCall = Effect::kWrites;
    return ReadAfter(block, index, scan, intRoot) != Effect::kWrites;
}

bool Proc::ResultOnlyReturnedAfter(BasicBlock *block, int index) const
{
    Processor *cpu = file ? file->processor : nullptr;
    const int intRoot = cpu ? IntegerResultRoot(*cpu) : -1;
    if (intRoot < 0 || !block)
        return false;
    // As ResultMayBeReadAfter, with a return that reads nothing.
    Scan scan{*cpu, {}};
    scan.file = file;
    scan.atReturn = Effect::kWrites;
    scan.atUnknownCall = Effect::kWrites;
    return ReadAfter(block, index, scan, intRoot) == Effect::kWrites;
}

bool Proc::RegisterReadAfter(BasicBlock *block, int index, int root) const
{
    Processor *cpu = file ? file->processor : nullptr;
    if (!cpu || !block || root < 0)
        return false;
    // A return or a callee whose registers are not known tells nothing.
    Scan scan{*cpu, {}};
    scan.file = file;
    return ReadAfter(block, index, scan, root) == Effect::kReads;
}
