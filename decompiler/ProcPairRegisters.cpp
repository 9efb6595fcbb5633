// Proc: which of a procedure's input registers hold the two words of one
// 8-byte value (a double or a long long that a 32-bit convention passes
// in a register pair), and whether it returns such a value in its two
// result registers. Both are read off the procedure's own code while its
// calling convention is inferred, from the calls it makes whose callee
// says where it takes or leaves an 8-byte value:
//   scale:  r4 = r0; r5 = r1; ...; r2 = r4; r3 = r5; __aeabi_dmul()
//           (r0:r1 reach the helper's double argument: a pair parameter)
//   mix:    *(fp - 20) = r2; *(fp - 16) = r3; ...
//           r2 = *(fp - 20); r3 = *(fp - 16); __aeabi_dmul()
//   scale:  __aeabi_dadd(); r2 = r0; r3 = r1; r0 = r2; r1 = r3; return
//           (the helper's double result left in r0:r1: a pair result)
// Callers then pass such a pair as one argument (DataFlow's argument
// placement marks it) and read such a result as one value.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/dataflow/FormatKinds.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/ProjectServices.h"
#include "ir/Statement.h"
#include "ircore/BitSet.h"
#include "ircore/Location.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "processors/Register.h"

namespace {

// How far the tracing of a value goes: statements looked at, blocks
// passed back through, copies followed.
constexpr int kMaxLookBack = 256;
constexpr int kMaxDepth = 12;
// Statements and blocks looked at in all, for one procedure.
constexpr int64_t kMaxWork = 200000;

// Where a word came from.
struct Origin {
    enum Kind { kUnknown, kInput, kResult } kind = kUnknown;
    int reg = -1;                 // kInput: the input register
    const ExprNode *call = nullptr; // kResult: the call
    int word = 0;                 // kResult: 0 the result register, 1 the one after it
};

// A place of memory as a base register's value at the procedure's entry
// (or at the start of the blocks looked at) plus an offset.
struct FramePlace {
    int base = -1;
    const void *def = nullptr; // the statement that set the base, or none for its entry value
    int64_t offset = 0;
    bool operator==(const FramePlace &o) const { return base == o.base && def == o.def && offset == o.offset; }
};

bool IsTempNode(const ExprNode *node)
{
    return node && node->kind == kExprLocation && node->payload.location && node->payload.location->kind == kLocTemp;
}

class PairTracer {
public:
    PairTracer(Proc &proc, Processor &cpu, int resultReg) : proc_(proc), cpu_(cpu), resultReg_(resultReg)
    {
        if (CallingConvention *cc = proc.file ? cpu.GetDefaultCallingConvention(proc.file) : nullptr)
            if (cc->changedRegs) {
                changed_.reset(new BitSet(cc->changedRegs->nbits));
                cc->GetChangedRegisters(*changed_);
            }
    }

    // The origin of the value `node` has at statement `index` of `block`.
    Origin ValueOf(const ExprNode *node, const BasicBlock *block, int index, int depth)
    {
        if (!node || depth > kMaxDepth)
            return {};
        for (int casts = 0; node->kind == kExprCast && node->left && node->left != node && casts < 8; ++casts)
            node = node->left;
        if (ExprNode::IsRegister(node) && !ExprNode::IsMemoryReference(node))
            return RegisterAt(ExprNode::RegisterNumber(node), block, index, depth + 1);
        int at_ = index;
        if (const ExprNode *assigned = TempValue(node, block, at_))
            return ValueOf(assigned, block, at_, depth + 1);
        FramePlace at;
        if (MemoryPlace(node, block, index, depth + 1, at))
            return StoredAt(at, block, index, depth + 1);
        return {};
    }

    // The origin of register `reg` at statement `index` of `block`.
    Origin RegisterAt(int reg, const BasicBlock *block, int index, int depth)
    {
        int looked = 0;
        while (block && depth <= kMaxDepth) {
            for (int j = std::min(index, block->statements.Count()) - 1; j >= 0; --j) {
                if (++looked > kMaxLookBack || !Spend())
                    return {};
                const ExprNode *tree = TreeAt(block, j);
                if (!tree)
                    continue;
                const ExprNode *call = CallIn(tree);
                if (tree->kind == kExprAssign && tree->left && tree->left != tree && WritesRegister(tree->left, reg)) {
                    if (ExprNode::RegisterNumber(tree->left) != reg || ExprNode::IsMemoryReference(tree->left))
                        return {}; // a part of it
                    if (call && tree->right == call)
                        return reg == resultReg_ ? Origin{Origin::kResult, -1, call, 0} : Origin{};
                    return ValueOf(tree->right, block, j, depth + 1);
                }
                if (tree->kind == kExprPop && tree->left && tree->left != tree && WritesRegister(tree->left, reg))
                    return {};
                if (call) {
                    if (reg == resultReg_ + 1)
                        return Origin{Origin::kResult, -1, call, 1};
                    if (reg == resultReg_ && tree == call)
                        return Origin{Origin::kResult, -1, call, 0};
                    if (Clobbers(reg))
                        return {};
                }
            }
            if (block == proc_.Analysis().entryBlock)
                return Origin{Origin::kInput, reg, nullptr, 0};
            block = Spend() ? SinglePredecessor(block) : nullptr;
            index = block ? block->statements.Count() : 0;
        }
        return {};
    }

    // The origins of the two words an 8-byte read of memory reads (at
    // its address and 4 bytes above), at statement `index` of `block`.
    bool WordsRead(const ExprNode *read, const BasicBlock *block, int index, Origin &low, Origin &high)
    {
        FramePlace at;
        if (!MemoryPlace(read, block, index, 0, at))
            return false;
        low = StoredAt(at, block, index, 1);
        at.offset += 4;
        high = StoredAt(at, block, index, 1);
        return true;
    }

private:
    // What the block last assigned the temporary before statement
    // `index` (which becomes that statement's); null for anything else.
    const ExprNode *TempValue(const ExprNode *node, const BasicBlock *block, int &index)
    {
        if (!IsTempNode(node) || !block)
            return nullptr;
        const int64_t wanted = node->payload.location->value;
        for (int j = std::min(index, block->statements.Count()) - 1, looked = 0; j >= 0 && looked < kMaxLookBack;
             --j, ++looked) {
            if (!Spend())
                return nullptr;
            const ExprNode *tree = TreeAt(block, j);
            if (tree && tree->kind == kExprAssign && tree->left && tree->left != tree && IsTempNode(tree->left) &&
                tree->left->payload.location->value == wanted) {
                index = j;
                return tree->right;
            }
        }
        return nullptr;
    }

    static ExprNode *TreeAt(const BasicBlock *block, int j)
    {
        const Statement *s = block->statements.At(j);
        return s && (s->kind == kStmtExpression || s->kind == kStmtIf) && s->expr ? s->expr->root : nullptr;
    }

    static const ExprNode *CallIn(const ExprNode *tree)
    {
        if (tree->kind == kExprCall)
            return tree;
        if (tree->kind == kExprAssign && tree->right && tree->right != tree && tree->right->kind == kExprCall)
            return tree->right;
        return nullptr;
    }

    bool WritesRegister(const ExprNode *target, int reg) const
    {
        return ExprNode::IsRegister(target) && cpu_.GetRootRegister(ExprNode::RegisterNumber(target)) ==
                                                   cpu_.GetRootRegister(reg);
    }

    bool Clobbers(int reg) const
    {
        return !changed_ || reg < 0 || static_cast<uint32_t>(reg) >= changed_->nbits ||
               changed_->Test(static_cast<uint32_t>(reg));
    }

    const BasicBlock *SinglePredecessor(const BasicBlock *block) const
    {
        if (!block || block->predecessors.Count() != 1)
            return nullptr;
        const BasicBlock *before = block->predecessors.At(0);
        return before == block ? nullptr : before;
    }

    // The memory place a read or a store names: a register-plus-offset
    // location with the memory flag, or a dereference of an address sum.
    bool MemoryPlace(const ExprNode *node, const BasicBlock *block, int index, int depth, FramePlace &out)
    {
        if (!node || depth > kMaxDepth)
            return false;
        if (ExprNode::IsMemoryReference(node) && node->payload.location->kind == kLocRegOffset) {
            if (!AddressOfRegister(node->payload.location->reg, block, index, depth + 1, out))
                return false;
            out.offset += node->payload.location->value;
            return true;
        }
        if (node->kind == kExprDeref && node->left && node->left != node)
            return AddressValue(node->left, block, index, depth + 1, out);
        return false;
    }

    // An address computed from one register and constants.
    bool AddressValue(const ExprNode *node, const BasicBlock *block, int index, int depth, FramePlace &out)
    {
        if (!node || depth > kMaxDepth)
            return false;
        for (int casts = 0; node->kind == kExprCast && node->left && node->left != node && casts < 8; ++casts)
            node = node->left;
        if (ExprNode::IsRegister(node) && !ExprNode::IsMemoryReference(node))
            return AddressOfRegister(ExprNode::RegisterNumber(node), block, index, depth + 1, out);
        int at = index;
        if (const ExprNode *assigned = TempValue(node, block, at))
            return AddressValue(assigned, block, at, depth + 1, out);
        if ((node->kind == kExprAdd || node->kind == kExprSub) && node->left && node->right &&
            node->left != node && node->right != node && ExprNode::IsConstantValue(node->right)) {
            if (!AddressValue(node->left, block, index, depth + 1, out))
                return false;
            const int64_t c = ExprNode::ConstantValue(node->right);
            out.offset += node->kind == kExprAdd ? c : -c;
            return true;
        }
        return false;
    }

    // A register's value as an address: the value another register had
    // where the blocks looked at begin, plus the constants added since.
    bool AddressOfRegister(int reg, const BasicBlock *block, int index, int depth, FramePlace &out)
    {
        int looked = 0;
        while (block && depth <= kMaxDepth) {
            for (int j = std::min(index, block->statements.Count()) - 1; j >= 0; --j) {
                if (++looked > kMaxLookBack || !Spend())
                    return false;
                const ExprNode *tree = TreeAt(block, j);
                if (!tree)
                    continue;
                if (tree->kind == kExprAssign && tree->left && tree->left != tree &&
                    WritesRegister(tree->left, reg)) {
                    if (ExprNode::RegisterNumber(tree->left) != reg || ExprNode::IsMemoryReference(tree->left))
                        return false;
                    if (AddressValue(tree->right, block, j, depth + 1, out))
                        return true;
                    // A value not followed further (the frame pointer set
                    // past pushes): that assignment's value is the base.
                    out.base = reg;
                    out.def = tree;
                    out.offset = 0;
                    return true;
                }
                if (CallIn(tree) && Clobbers(reg))
                    return false;
                // A push or a pop moves the stack pointer by what the
                // translator does not spell as an assignment.
                if ((tree->kind == kExprPush || tree->kind == kExprPop) && reg == cpu_.GetSPRegister())
                    return false;
            }
            if (block == proc_.Analysis().entryBlock) {
                out.base = reg;
                out.offset = 0;
                return true;
            }
            block = Spend() ? SinglePredecessor(block) : nullptr;
            index = block ? block->statements.Count() : 0;
        }
        return false;
    }

    // The origin of the word last stored at the place before statement
    // `index`: the stored register's.
    Origin StoredAt(const FramePlace &at, const BasicBlock *block, int index, int depth)
    {
        int looked = 0;
        while (block && depth <= kMaxDepth) {
            for (int j = std::min(index, block->statements.Count()) - 1; j >= 0; --j) {
                if (++looked > kMaxLookBack || !Spend())
                    return {};
                const ExprNode *tree = TreeAt(block, j);
                if (!tree)
                    continue;
                if (tree->kind == kExprAssign && tree->left && tree->left != tree) {
                    FramePlace place;
                    if (MemoryPlace(tree->left, block, j, depth + 1, place)) {
                        const int64_t size = tree->left->size > 0 ? cpu_.AccessBytes(tree->left->size) : 4;
                        if (place == at)
                            return size == 4 ? ValueOf(tree->right, block, j, depth + 1) : Origin{};
                        // A store that may overlap the word.
                        if (place.base == at.base && place.def == at.def && place.offset < at.offset + 4 &&
                            place.offset + size > at.offset)
                            return {};
                    }
                }
                // (A call is passed over: the slots of a parameter's
                // words are the procedure's own, their address not given
                // away in the code this is meant for.)
            }
            if (block == proc_.Analysis().entryBlock)
                return {};
            block = Spend() ? SinglePredecessor(block) : nullptr;
            index = block ? block->statements.Count() : 0;
        }
        return {};
    }

    // One more statement or block looked at; false once the procedure's
    // whole budget is spent (the traces nest, and a procedure may be
    // large: what is not settled within it counts as not known).
    bool Spend()
    {
        return --budget_ >= 0;
    }

    Proc &proc_;
    Processor &cpu_;
    int resultReg_;
    std::unique_ptr<BitSet> changed_;
    int64_t budget_ = kMaxWork;
};

// The 8-byte type of a declared value, or null.
const Type *EightBytes(const Type *type)
{
    type = Type::ResolveAlias(type);
    return type && type->size == 8 && (type->kind == kTypeFloat || type->kind == kTypeInteger) ? type : nullptr;
}

// One pair of registers a callee takes an 8-byte argument in.
struct CalleePair {
    int first;
    int second;
    bool isDouble;
};

// The constant a register holds before statement `index` of the block, as
// the block computes it from constants by copies, additions and ors
// (SPARC's "sethi %hi(0x10c00),%g1; or %g1,0x140,%o0"); kNoConstant
// otherwise.
int64_t ConstantBefore(const BasicBlock *block, int index, Processor &cpu, const ExprNode *value, int depth);

int64_t RegisterConstantBefore(const BasicBlock *block, int index, Processor &cpu, int reg, int depth)
{
    const int root = cpu.GetRootRegister(reg);
    for (int j = std::min(index, block->statements.Count()) - 1, looked = 0; j >= 0 && looked < kMaxLookBack;
         --j, ++looked) {
        const Statement *s = block->statements.At(j);
        const ExprNode *tree = s && (s->kind == kStmtExpression || s->kind == kStmtIf) && s->expr ? s->expr->root
                                                                                                 : nullptr;
        if (!tree)
            continue;
        if (ExprNode::FirstCall(const_cast<ExprNode *>(tree)))
            return ExprNode::kNoConstant;
        if (tree->kind != kExprAssign || !tree->left || tree->left == tree || !ExprNode::IsRegister(tree->left) ||
            ExprNode::IsMemoryReference(tree->left) ||
            cpu.GetRootRegister(ExprNode::RegisterNumber(tree->left)) != root)
            continue;
        if (ExprNode::RegisterNumber(tree->left) != reg)
            return ExprNode::kNoConstant;
        return ConstantBefore(block, j, cpu, tree->right, depth + 1);
    }
    return ExprNode::kNoConstant;
}

int64_t ConstantBefore(const BasicBlock *block, int index, Processor &cpu, const ExprNode *value, int depth)
{
    for (int casts = 0; value && value->kind == kExprCast && value->left != value && casts < 8; ++casts)
        value = value->left;
    if (!value || depth > kMaxDepth)
        return ExprNode::kNoConstant;
    if (ExprNode::IsConstantValue(value))
        return ExprNode::ConstantValue(value);
    if (ExprNode::IsRegister(value) && !ExprNode::IsMemoryReference(value))
        return RegisterConstantBefore(block, index, cpu, ExprNode::RegisterNumber(value), depth + 1);
    if (IsTempNode(value)) {
        const int64_t wanted = value->payload.location->value;
        for (int j = std::min(index, block->statements.Count()) - 1, looked = 0; j >= 0 && looked < kMaxLookBack;
             --j, ++looked) {
            const Statement *s = block->statements.At(j);
            const ExprNode *tree = s && s->expr ? s->expr->root : nullptr;
            if (tree && tree->kind == kExprAssign && tree->left && tree->left != tree && IsTempNode(tree->left) &&
                tree->left->payload.location->value == wanted)
                return ConstantBefore(block, j, cpu, tree->right, depth + 1);
        }
        return ExprNode::kNoConstant;
    }
    if ((value->kind == kExprAdd || value->kind == kExprOr) && value->left && value->right && value->left != value &&
        value->right != value) {
        const int64_t a = ConstantBefore(block, index, cpu, value->left, depth + 1);
        const int64_t b = a == ExprNode::kNoConstant ? a : ConstantBefore(block, index, cpu, value->right, depth + 1);
        if (b == ExprNode::kNoConstant)
            return b;
        return value->kind == kExprAdd ? static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b))
                                       : (a | b);
    }
    return FormatArgumentAddress(value);
}

// The register pairs a call of a declared printf-like function (its last
// named parameter a format the caller sets to a constant) passes further
// 8-byte arguments in, by the format's conversions ("%lld", "%f"): a
// procedure that hands its own pair on takes it as one parameter.
void FormatPairs(const Function &declared, CallingConvention &cc, Processor &cpu, BinaryFile *file,
                 const BasicBlock *block, int index, std::vector<CalleePair> &pairs)
{
    if (!declared.variadic || declared.parameters.IsEmpty() || !block || !file)
        return;
    ParamState state;
    cc.NextArgLocation(state, nullptr, nullptr);
    Location where;
    for (Variable *p : declared.parameters)
        if (!p || !cc.NextArgLocation(state, p->type, &where) || where.kind != kLocRegister)
            return;
    // Only on a processor with register windows (SPARC: the callee names
    // the format's register otherwise). ARM's soft-float pairs are left to
    // the run-time helpers' prototypes: taken from formats, its report()
    // lost the long long it passes on the stack.
    if (cpu.CalleeRegister(where.reg) == where.reg)
        return;
    const int64_t address = RegisterConstantBefore(block, index, cpu, where.reg, 0);
    std::string kinds;
    if (address == ExprNode::kNoConstant || !FormatKinds(file, address, kinds))
        return;
    for (char kind : kinds) {
        Location first;
        Location second;
        if (cc.NextRegisterPair(state, FormatKindType(kind), &first, &second)) {
            pairs.push_back({first.reg, second.reg, kind == kFormatDouble});
            continue;
        }
        if (!cc.NextArgLocation(state, FormatKindType(kind), &first) || first.kind != kLocRegister)
            return;
    }
}

// The declaration with "..." of the name: one the file's symbols hold
// (the declarations loaded for it), else one of another file; null
// without one.
const Function *VariadicPrototype(const char *name, BinaryFile *file)
{
    const Function *found = nullptr;
    if (file) {
        GrowableArray<Symbol *> symbols;
        file->symbols.FindSymbols(name, symbols);
        for (Symbol *symbol : symbols)
            if (symbol && symbol->kind == kSymFunction && !found)
                found = static_cast<const Function *>(symbol);
    }
    if (!found)
        if (ProjectServices *services = GetProjectServices())
            found = services->FindProcInOtherFiles(name);
    return found && found->variadic ? found : nullptr;
}

// The register pairs of a call's callee: by its declaration's parameter
// types under its convention (and the format of a printf-like one), or
// those its own inference found.
std::vector<CalleePair> CalleePairs(const ExprNode *call, Processor &cpu, BinaryFile *file, const BasicBlock *block,
                                    int index)
{
    std::vector<CalleePair> pairs;
    const Symbol *symbol = ExprNode::CalledSymbol(call);
    const Function *declared = nullptr;
    const Proc *callee = nullptr;
    if (symbol && symbol->kind == kSymFunction)
        declared = dynamic_cast<const Function *>(symbol);
    else if (symbol && symbol->kind == kSymProc)
        if ((callee = dynamic_cast<const Proc *>(symbol)))
            declared = callee->function;
    // A procedure of the C library's name (a PLT stub) takes what its
    // prototype with "..." says.
    if (callee && !declared && callee->NameText()[0])
        declared = VariadicPrototype(callee->NameText(), file);
    if (declared && !declared->parameters.IsEmpty()) {
        CallingConvention *cc = declared->convention ? declared->convention : cpu.GetDefaultCallingConvention(file);
        if (!cc)
            return pairs;
        ParamState state;
        cc->NextArgLocation(state, nullptr, nullptr);
        for (Variable *p : declared->parameters) {
            if (!p)
                break;
            Location first;
            Location second;
            if (cc->NextRegisterPair(state, p->type, &first, &second)) {
                const Type *type = EightBytes(p->type);
                pairs.push_back({first.reg, second.reg, type && type->kind == kTypeFloat});
                continue;
            }
            if (!cc->NextArgLocation(state, p->type, &first) || first.kind != kLocRegister)
                return pairs;
        }
        FormatPairs(*declared, *cc, cpu, file, block, index, pairs);
        return pairs;
    }
    if (callee)
        for (int reg = 0; reg + 1 < 32; ++reg)
            if (callee->pairParams & (1u << reg)) {
                // The callee's own names of the registers (SPARC's %iN of
                // a procedure that opened a window) as the caller sets them.
                const int first = callee->opensWindow ? cpu.CallerRegister(reg) : reg;
                const int second = callee->opensWindow ? cpu.CallerRegister(reg + 1) : reg + 1;
                if (first >= 0 && second >= 0)
                    pairs.push_back({first, second, (callee->pairDoubles & (1u << reg)) != 0});
            }
    return pairs;
}

// Whether the call's callee leaves an 8-byte value in the result pair.
bool CallReturnsPair(const ExprNode *call)
{
    const Symbol *symbol = ExprNode::CalledSymbol(call);
    if (symbol && symbol->kind == kSymFunction)
        return EightBytes(static_cast<const Function *>(symbol)->returnType) != nullptr;
    if (symbol && symbol->kind == kSymProc)
        if (const Proc *callee = dynamic_cast<const Proc *>(symbol))
            return callee->pairResult ||
                   (callee->function && EightBytes(callee->function->returnType) != nullptr);
    return false;
}

} // namespace

void Proc::NotePairRegisters()
{
    pairParams = 0;
    pairDoubles = 0;
    pairResult = 0;
    Processor *cpu = file ? file->processor : nullptr;
    Location returned;
    if (!cpu || cpu->pointerSize != 4 || !cpu->GetReturnLocation(returned) || returned.kind != kLocRegister ||
        !inputRegs)
        return;
    CallingConvention *cc = cpu->GetDefaultCallingConvention(file);
    if (!cc)
        return;
    // The registers a pair parameter may take: those the convention
    // gives an 8-byte argument after any number of word arguments.
    uint32_t pairStarts = 0;
    {
        Type wide;
        wide.kind = kTypeInteger;
        wide.size = 8;
        Type word;
        word.kind = kTypeInteger;
        word.size = 4;
        for (int before = 0; before < 8; ++before) {
            ParamState state;
            cc->NextArgLocation(state, nullptr, nullptr);
            Location place;
            Location second;
            bool placed = true;
            for (int k = 0; k < before && placed; ++k)
                placed = cc->NextArgLocation(state, &word, &place);
            if (!placed || !cc->NextRegisterPair(state, &wide, &place, &second))
                continue;
            // This procedure's own names of them (SPARC's %iN where it
            // opened a register window).
            const int first = opensWindow ? cpu->CalleeRegister(place.reg) : place.reg;
            const int next = opensWindow ? cpu->CalleeRegister(second.reg) : second.reg;
            if (first >= 0 && first < 31 && next == first + 1)
                pairStarts |= 1u << first;
        }
    }
    if (!pairStarts)
        return;
    PairTracer tracer(*this, *cpu, returned.reg);
    auto isInput = [this](int reg) {
        return reg >= 0 && static_cast<uint32_t>(reg) < inputRegs->nbits && inputRegs->Test(static_cast<uint32_t>(reg));
    };
    // Pair parameters: an input pair that reaches a callee's pair whole.
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count(); ++i) {
            const Statement *s = block->statements.At(i);
            ExprNode *tree = s && (s->kind == kStmtExpression || s->kind == kStmtIf) && s->expr ? s->expr->root
                                                                                             : nullptr;
            ExprNode *call = tree ? ExprNode::FirstCall(tree) : nullptr;
            if (!call)
                continue;
            for (const CalleePair &pair : CalleePairs(call, *cpu, file, block, i)) {
                const Origin first = tracer.RegisterAt(pair.first, block, i, 0);
                const Origin second = tracer.RegisterAt(pair.second, block, i, 0);
                if (first.kind != Origin::kInput || second.kind != Origin::kInput || first.reg < 0 ||
                    first.reg >= 31 || second.reg != first.reg + 1 || !(pairStarts & (1u << first.reg)) ||
                    !isInput(first.reg) || !isInput(second.reg))
                    continue;
                pairParams |= 1u << first.reg;
                if (pair.isDouble)
                    pairDoubles |= 1u << first.reg;
            }
        }
    }
    // Pair parameters: an input pair stored into two adjacent words that
    // are then read as one 8-byte value (o32's "sw a2,16(s8); sw a3,
    // 20(s8); ldc1 $f0,16(s8)"): a double unless it is read into an
    // integer register (a 32-bit machine has no 8-byte integer load).
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count(); ++i) {
            const Statement *s = block->statements.At(i);
            const ExprNode *tree = s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
            if (!tree || tree->kind != kExprAssign || !tree->right || tree->right == tree ||
                cpu->AccessBytes(tree->right->size) != 8 ||
                !(tree->right->kind == kExprDeref || ExprNode::IsMemoryReference(tree->right)))
                continue;
            Origin low;
            Origin high;
            if (!tracer.WordsRead(tree->right, block, i, low, high) || low.kind != Origin::kInput ||
                high.kind != Origin::kInput || low.reg < 0 || low.reg >= 31 || high.reg != low.reg + 1 ||
                !(pairStarts & (1u << low.reg)) || !isInput(low.reg) || !isInput(high.reg))
                continue;
            pairParams |= 1u << low.reg;
            const Register *target = ExprNode::IsRegister(tree->left) ? cpu->GetRegister(ExprNode::RegisterNumber(tree->left))
                                                                      : nullptr;
            if (!target || target->kind != kTypeInteger)
                pairDoubles |= 1u << low.reg;
        }
    }
    // A pair result: every return leaves both result registers as one
    // call that returns a pair left them.
    bool anyExit = false;
    bool allPairs = true;
    for (BasicBlock *block : analysis_.blocks) {
        if (!block || block->statements.IsEmpty() || !allPairs)
            continue;
        const Statement *last = block->statements.At(block->statements.Count() - 1);
        const bool returns = last && (last->kind == kStmtReturn ||
                                      (last->kind == kStmtExpression && last->expr && last->expr->root &&
                                       last->expr->root->kind == kExprReturn));
        if (!returns)
            continue;
        anyExit = true;
        const int end = block->statements.Count() - 1;
        const Origin low = tracer.RegisterAt(returned.reg, block, end, 0);
        const Origin high = tracer.RegisterAt(returned.reg + 1, block, end, 0);
        allPairs = low.kind == Origin::kResult && high.kind == Origin::kResult && low.call == high.call &&
                   low.word == 0 && high.word == 1 && CallReturnsPair(low.call);
    }
    pairResult = anyExit && allPairs ? 1 : 0;
}
