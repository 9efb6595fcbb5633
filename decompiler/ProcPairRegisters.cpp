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
#include <cstring>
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
#include "decompiler/RegisterParameters.h"
#include "decompiler/ResultWordPairs.h"
#include "decompiler/dataflow/FormatKinds.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/ProjectServices.h"
#include "ir/Statement.h"
#include "ir/StatementRoots.h"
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
// Steps of the computation of a constant followed (a GOT pointer set from
// the link register, adjusted twice, then read through).
constexpr int kMaxConstantDepth = 32;
// Statements and blocks looked at in all, for one procedure.
constexpr int64_t kMaxWork = 200000;

// Where a word came from.
struct Origin {
    enum Kind { kUnknown, kInput, kResult, kStackInput } kind = kUnknown;
    int reg = -1;                 // kInput: the input register
    const ExprNode *call = nullptr; // kResult: the call
    int word = 0;                 // kResult: 0 the result register, 1 the one after it
    int64_t offset = 0;           // kStackInput: the word's offset from the stack pointer at entry
};

// A place of memory as a base register's value at the procedure's entry
// (or at the start of the blocks looked at) plus an offset.
struct FramePlace {
    int base = -1;
    const void *def = nullptr; // the statement that set the base, or none for its entry value
    int64_t offset = 0;
    bool operator==(const FramePlace &o) const { return base == o.base && def == o.def && offset == o.offset; }
};

class PairTracer {
public:
    PairTracer(Proc &proc, Processor &cpu, int resultReg) : proc_(proc), cpu_(cpu), resultReg_(resultReg)
    {
        if (proc.file && proc.file->gotFlag && proc.file->gpValue.Value() != 0 &&
            !std::strncmp(cpu.name.Text(), "MIPS", 4))
            for (int i = 0; i < cpu.registers.Count(); ++i)
                if (cpu.registers.At(i) && cpu.registers.At(i)->name == "gp")
                    gpRegister_ = cpu.GetRootRegister(i);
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
        // A word of an 8-byte register (o32's "mfc1 a3,$f20; mfhc1 a2,
        // $f20": "a3 = f20; a2 = (unsigned long long)f20 >> 32").
        if (node->kind == kExprShr && node->left && node->left != node && ExprNode::IsConstantValue(node->right) &&
            ExprNode::ConstantValue(node->right) == 32) {
            const ExprNode *wide = node->left;
            for (int casts = 0; wide->kind == kExprCast && wide->left && wide->left != wide && casts < 8; ++casts)
                wide = wide->left;
            if (IsWideRegister(wide))
                return WordOf(wide, 1, block, index, depth + 1);
        }
        if (IsWideRegister(node))
            return WordOf(node, 0, block, index, depth + 1);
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

    // Whether the node is a register of 8 bytes (a double's register).
    bool IsWideRegister(const ExprNode *node) const
    {
        if (!ExprNode::IsRegister(node) || ExprNode::IsMemoryReference(node))
            return false;
        const Register *held = cpu_.GetRegister(ExprNode::RegisterNumber(node));
        return held && held->width == 64;
    }

    // The origin of word `word` (0 the low one) of the 8-byte value `node`
    // has at statement `index` of `block`: a register set from a word
    // register ("f20 = a3": its low word), or the two words put together
    // ("(x & 0xffffffff) | y << 32").
    Origin WordOf(const ExprNode *node, int word, const BasicBlock *block, int index, int depth)
    {
        if (!node || depth > kMaxDepth || !Spend())
            return {};
        for (int casts = 0; node->kind == kExprCast && node->left && node->left != node && casts < 8; ++casts)
            node = node->left;
        if (ExprNode::IsRegister(node) && !ExprNode::IsMemoryReference(node)) {
            const Register *held = cpu_.GetRegister(ExprNode::RegisterNumber(node));
            if (!held || held->width <= 32)
                return word == 0 ? RegisterAt(ExprNode::RegisterNumber(node), block, index, depth + 1) : Origin{};
            const ExprNode *assigned = nullptr;
            int at = index;
            const BasicBlock *where = AssignmentOf(ExprNode::RegisterNumber(node), block, at, assigned);
            return where ? WordOf(assigned, word, where, at, depth + 1) : Origin{};
        }
        int at = index;
        if (const ExprNode *assigned = TempValue(node, block, at))
            return WordOf(assigned, word, block, at, depth + 1);
        if (node->kind != kExprOr || !node->left || !node->right || node->left == node || node->right == node)
            return {};
        for (const ExprNode *part : {node->left, node->right}) {
            int partAt = index;
            const ExprNode *value = TempValue(part, block, partAt);
            if (!value) {
                value = part;
                partAt = index;
            }
            if (word == 0 && value->kind == kExprAnd && ExprNode::IsConstantValue(value->right) &&
                ExprNode::ConstantValue(value->right) == 0xffffffffLL)
                return WordOf(value->left, 0, block, partAt, depth + 1);
            if (word == 1 && value->kind == kExprShl && ExprNode::IsConstantValue(value->right) &&
                ExprNode::ConstantValue(value->right) == 32)
                return ValueOf(value->left, block, partAt, depth + 1);
        }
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

    // The constant the value `node` has at statement `index` of `block`:
    // constants added and subtracted, registers and temporaries as the
    // blocks before set them, and words read from the file at a constant
    // address (a string's address in the GOT); kNoConstant otherwise.
    int64_t ConstantAt(const ExprNode *node, const BasicBlock *block, int index, int depth)
    {
        if (!node || depth > kMaxConstantDepth || !Spend())
            return ExprNode::kNoConstant;
        for (int casts = 0; node->kind == kExprCast && node->left && node->left != node && casts < 8; ++casts)
            node = node->left;
        if (ExprNode::IsConstantValue(node))
            return ExprNode::ConstantValue(node);
        if (ExprNode::IsRegister(node) && !ExprNode::IsMemoryReference(node))
            return RegisterConstant(ExprNode::RegisterNumber(node), block, index, depth + 1);
        int at = index;
        if (const ExprNode *assigned = TempValue(node, block, at))
            return ConstantAt(assigned, block, at, depth + 1);
        // (SPARC puts an address together as "sethi %hi(a),r; or r,%lo(a),r".)
        if ((node->kind == kExprAdd || node->kind == kExprSub || node->kind == kExprOr) && node->left &&
            node->right && node->left != node && node->right != node) {
            const int64_t a = ConstantAt(node->left, block, index, depth + 1);
            const int64_t b = a == ExprNode::kNoConstant ? a : ConstantAt(node->right, block, index, depth + 1);
            if (b == ExprNode::kNoConstant)
                return b;
            if (node->kind == kExprOr)
                return static_cast<int64_t>(static_cast<uint32_t>(a | b));
            const uint64_t sum = node->kind == kExprAdd ? static_cast<uint64_t>(a) + static_cast<uint64_t>(b)
                                                        : static_cast<uint64_t>(a) - static_cast<uint64_t>(b);
            return static_cast<int64_t>(static_cast<uint32_t>(sum));
        }
        const bool memory = ExprNode::IsMemoryReference(node) && node->payload.location->kind == kLocRegOffset;
        if ((memory || (node->kind == kExprDeref && node->left && node->left != node)) &&
            (node->size == 4 || node->size == 0)) {
            int64_t address = ExprNode::kNoConstant;
            if (!memory)
                address = ConstantAt(node->left, block, index, depth + 1);
            else if ((address = RegisterConstant(node->payload.location->reg, block, index, depth + 1)) !=
                     ExprNode::kNoConstant)
                address = static_cast<int64_t>(static_cast<uint32_t>(address + node->payload.location->value));
            int64_t word = 0;
            if (address == ExprNode::kNoConstant ||
                !proc_.ReadConstantWord(Address(static_cast<uint64_t>(address)), 4, word))
                return ExprNode::kNoConstant;
            return static_cast<int64_t>(static_cast<uint32_t>(word));
        }
        return FormatArgumentAddress(node);
    }

    // The value the last assignment of register `reg` before statement
    // `index` of `block` gives it (through single predecessors); null
    // when none is found.
    const ExprNode *RegisterValue(int reg, const BasicBlock *block, int index)
    {
        const ExprNode *assigned = nullptr;
        int at = index;
        return AssignmentOf(reg, block, at, assigned) ? assigned : nullptr;
    }

    // The same for register `reg`.
    int64_t RegisterConstant(int reg, const BasicBlock *block, int index, int depth)
    {
        // MIPS code keeps the GOT pointer in gp (set from t9 at entry).
        if (gpRegister_ >= 0 && cpu_.GetRootRegister(reg) == gpRegister_)
            return static_cast<int64_t>(proc_.file->gpValue.Value());
        const ExprNode *assigned = nullptr;
        int at = index;
        const BasicBlock *where = depth <= kMaxConstantDepth ? AssignmentOf(reg, block, at, assigned) : nullptr;
        return where ? ConstantAt(assigned, where, at, depth + 1) : ExprNode::kNoConstant;
    }

private:
    // The block and statement (`index` becomes it) of the assignment that
    // last set register `reg` before statement `index` of `block`, through
    // single predecessors, with its value; null when another write, a
    // call that may change it or the procedure's entry comes first.
    const BasicBlock *AssignmentOf(int reg, const BasicBlock *block, int &index, const ExprNode *&value)
    {
        int looked = 0;
        while (block) {
            for (int j = std::min(index, block->statements.Count()) - 1; j >= 0; --j) {
                if (++looked > kMaxLookBack || !Spend())
                    return nullptr;
                const ExprNode *tree = TreeAt(block, j);
                if (!tree)
                    continue;
                if (tree->kind == kExprAssign && tree->left && tree->left != tree && WritesRegister(tree->left, reg)) {
                    if (ExprNode::RegisterNumber(tree->left) != reg || ExprNode::IsMemoryReference(tree->left) ||
                        CallIn(tree))
                        return nullptr;
                    index = j;
                    value = tree->right;
                    return block;
                }
                if (tree->kind == kExprPop && tree->left && tree->left != tree && WritesRegister(tree->left, reg))
                    return nullptr;
                if (CallIn(tree) && Clobbers(reg))
                    return nullptr;
            }
            if (block == proc_.Analysis().entryBlock)
                return nullptr;
            block = Spend() ? SinglePredecessor(block) : nullptr;
            index = block ? block->statements.Count() : 0;
        }
        return nullptr;
    }

    // What the block last assigned the temporary before statement
    // `index` (which becomes that statement's); null for anything else.
    const ExprNode *TempValue(const ExprNode *node, const BasicBlock *block, int &index)
    {
        if (!IsTempPlaceNode(node) || !block)
            return nullptr;
        const int64_t wanted = node->payload.location->value;
        for (int j = std::min(index, block->statements.Count()) - 1, looked = 0; j >= 0 && looked < kMaxLookBack;
             --j, ++looked) {
            if (!Spend())
                return nullptr;
            const ExprNode *tree = TreeAt(block, j);
            if (tree && tree->kind == kExprAssign && tree->left && tree->left != tree && IsTempPlaceNode(tree->left) &&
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
        return ExpressionOrConditionRoot(s);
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
        // What the pushes and pops passed over moved the stack pointer by.
        int64_t moved = 0;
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
                    if (AddressValue(tree->right, block, j, depth + 1, out)) {
                        out.offset += moved;
                        return true;
                    }
                    // A value not followed further (the frame pointer set
                    // past pushes): that assignment's value is the base.
                    out.base = reg;
                    out.def = tree;
                    out.offset = moved;
                    return true;
                }
                if (CallIn(tree) && Clobbers(reg))
                    return false;
                // A push or a pop moves the stack pointer by the bytes of
                // the register it saves or restores (ARM's "push {r4, lr}"
                // is a push of each), which the translator does not spell
                // as an assignment.
                if ((tree->kind == kExprPush || tree->kind == kExprPop) && reg == cpu_.GetSPRegister()) {
                    const ExprNode *value = tree->left != tree ? tree->left : nullptr;
                    const int bytes = ExprNode::IsRegister(value) && !ExprNode::IsMemoryReference(value)
                                          ? (value->size ? value->size : value->payload.location->size)
                                          : 0;
                    if (bytes != cpu_.pointerSize)
                        return false;
                    moved += tree->kind == kExprPush ? -bytes : bytes;
                }
            }
            if (block == proc_.Analysis().entryBlock) {
                out.base = reg;
                out.offset = moved;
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
            // A word above the stack pointer at entry that nothing stored
            // into: the caller's, a stack argument.
            if (block == proc_.Analysis().entryBlock) {
                if (at.base == cpu_.GetSPRegister() && !at.def && at.offset >= 0)
                    return Origin{Origin::kStackInput, -1, nullptr, 0, at.offset};
                return {};
            }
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
    int gpRegister_ = -1; // MIPS's GOT pointer register, when the file has a GOT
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

// The register pairs that the further arguments of a call of a callee
// declared with "..." take, where its last named parameter is a format
// string the block sets to a constant address: each double or long long
// the format names, placed by the convention from `state` on
// (printf("%lld", w) takes r5:r6 on PowerPC).
void FormatPairs(CallingConvention &cc, ParamState state, int formatReg, BinaryFile *file, PairTracer &tracer,
                 const BasicBlock *block, int index, std::vector<CalleePair> &pairs)
{
    if (formatReg < 0 || !block)
        return;
    const int64_t address = tracer.RegisterConstant(formatReg, block, index, 0);
    std::string kinds;
    if (address == ExprNode::kNoConstant || !FormatKinds(file, address, kinds))
        return;
    for (char kind : kinds) {
        Type *type = FormatKindType(kind);
        Location first;
        Location second;
        if (type && cc.NextRegisterPair(state, type, &first, &second)) {
            pairs.push_back({first.reg, second.reg, kind == kFormatDouble});
            continue;
        }
        if (!type || !cc.NextArgLocation(state, type, &first) || first.kind != kLocRegister)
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
// types under its convention (and a format's arguments after them), or
// those its own inference found. The call is statement `index` of `block`.
std::vector<CalleePair> CalleePairs(const ExprNode *call, Processor &cpu, Proc &caller, PairTracer &tracer,
                                    const BasicBlock *block, int index)
{
    std::vector<CalleePair> pairs;
    const Symbol *symbol = ExprNode::CalledSymbol(call);
    if (!symbol && call->left && call->left != call && call->left->kind == kExprDeref) {
        // A call through a register the block loaded with a procedure's
        // address (o32's "lw t9,off(gp); jalr t9", the GOT word already
        // read as the procedure it names): that procedure.
        const ExprNode *target = call->left->left;
        for (int casts = 0; target && target->kind == kExprCast && target->left != target && casts < 8; ++casts)
            target = target->left;
        if (target && ExprNode::IsRegister(target) && !ExprNode::IsMemoryReference(target)) {
            const ExprNode *value = tracer.RegisterValue(ExprNode::RegisterNumber(target), block, index);
            for (int casts = 0; value && value->kind == kExprCast && value->left != value && casts < 8; ++casts)
                value = value->left;
            if (value && value->kind == kExprAddressOf && value->left != value)
                value = value->left;
            if (value && value->kind == kExprSymbol && value->payload.symbol &&
                (value->payload.symbol->kind == kSymProc || value->payload.symbol->kind == kSymFunction))
                symbol = value->payload.symbol;
        }
    }
    const Function *declared = nullptr;
    const Proc *callee = nullptr;
    if (symbol && symbol->kind == kSymFunction)
        declared = dynamic_cast<const Function *>(symbol);
    else if (symbol && symbol->kind == kSymProc)
        if ((callee = dynamic_cast<const Proc *>(symbol)))
            declared = callee->function;
    // A procedure of the C library's name (a PLT stub) takes what its
    // prototype with "..." says; a stub not yet bound to its prototype,
    // the prototype of its name.
    if (callee && !declared && callee->NameText()[0]) {
        declared = VariadicPrototype(callee->NameText(), caller.file);
        if (!declared && callee->jumpsOut)
            if (ProjectServices *services = GetProjectServices())
                declared = services->FindProcInOtherFiles(callee->NameText());
    }
    if (declared && !declared->parameters.IsEmpty()) {
        CallingConvention *cc =
            declared->convention ? declared->convention : cpu.GetDefaultCallingConvention(caller.file);
        if (!cc)
            return pairs;
        ParamState state;
        cc->NextArgLocation(state, nullptr, nullptr);
        int last = -1; // the register of the last named parameter
        int placed = 0;
        for (Variable *p : declared->parameters) {
            if (!p)
                break;
            Location first;
            Location second;
            last = -1;
            if (cc->NextRegisterPair(state, p->type, &first, &second)) {
                const Type *type = EightBytes(p->type);
                pairs.push_back({first.reg, second.reg, type && type->kind == kTypeFloat});
                ++placed;
                continue;
            }
            if (!cc->NextArgLocation(state, p->type, &first) || first.kind != kLocRegister)
                break;
            last = first.reg;
            ++placed;
        }
        if (declared->variadic && placed == declared->parameters.Count())
            FormatPairs(*cc, state, last, caller.file, tracer, block, index, pairs);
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

// Whether that value is a double.
bool CallReturnsDouble(const ExprNode *call)
{
    const Symbol *symbol = ExprNode::CalledSymbol(call);
    const Function *declared = symbol && symbol->kind == kSymFunction ? static_cast<const Function *>(symbol)
                               : nullptr;
    if (symbol && symbol->kind == kSymProc)
        if (const Proc *callee = dynamic_cast<const Proc *>(symbol)) {
            if (callee->pairResult && !callee->function)
                return (callee->pairResult & Proc::kPairResultDouble) != 0;
            declared = callee->function;
        }
    const Type *type = declared ? Type::ResolveAlias(declared->returnType) : nullptr;
    return type && type->kind == kTypeFloat;
}

// A place of floating-point values: a floating-point register (wider
// than `atLeast` bytes), or a temporary that holds one's value.
bool FloatPlace(const ExprNode *node, Processor &cpu, int atLeast)
{
    if (!node || ExprNode::IsMemoryReference(node))
        return false;
    if (node->kind == kExprLocation && node->payload.location && node->payload.location->kind == kLocTemp)
        return (node->payload.location->flags & kLocFloat) != 0 &&
               (node->size ? node->size : node->payload.location->size) > atLeast;
    if (!ExprNode::IsRegister(node))
        return false;
    Register *reg = cpu.GetRegister(ExprNode::RegisterNumber(node));
    const Register *root = reg ? reg->Root() : nullptr;
    return root && root->kind == 3 && static_cast<int>(reg->width / 8) > atLeast;
}

// A read of 4 bytes of memory, no conversion around it.
bool WordRead(const ExprNode *node)
{
    return node && node->size == 4 && (node->kind == kExprDeref || ExprNode::IsMemoryReference(node));
}

// Notes a parameter whose value `origin` is as a float: a register
// (floatRegParams) or a stack word (floatStackParams).
void NoteFloatOrigin(Proc &proc, const Origin &origin)
{
    if (origin.kind == Origin::kInput && origin.reg >= 0 && origin.reg < 32)
        proc.floatRegParams |= 1u << origin.reg;
    else if (origin.kind == Origin::kStackInput && origin.offset >= 0 && origin.offset % 4 == 0 &&
             origin.offset / 4 < 32)
        proc.floatStackParams |= 1u << (origin.offset / 4);
}

// The parameters the procedure's own code takes as floats (4 bytes): an
// argument of a call whose declared parameter is a float (ARM's
// soft-float "ldr r0, [sp, #16]; bl __extendsfdf2"), and a word of memory
// that a floating-point operation of extended precision reads as it is
// (x87's "fadds 0x10(%esp)", m68k's "fmoves %fp@(20),%fp0"; an integer
// comes through a conversion there).
void NoteFloatParameters(Proc &proc, Processor &cpu, PairTracer &tracer)
{
    CallingConvention *defaultCc = proc.file ? cpu.GetDefaultCallingConvention(proc.file) : nullptr;
    for (BasicBlock *block : proc.Analysis().blocks) {
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count(); ++i) {
            const Statement *s = block->statements.At(i);
            const ExprNode *tree = ExpressionOrConditionRoot(s);
            if (!tree)
                continue;
            if (const ExprNode *call = ExprNode::FirstCall(const_cast<ExprNode *>(tree))) {
                const Function *declared = DeclaredCallee(call);
                CallingConvention *cc = declared && declared->convention ? declared->convention : defaultCc;
                if (declared && cc && !declared->parameters.IsEmpty()) {
                    ParamState state;
                    cc->NextArgLocation(state, nullptr, nullptr);
                    for (Variable *p : declared->parameters) {
                        Location place;
                        if (!p || !cc->NextArgLocation(state, p->type, &place))
                            break;
                        const Type *type = Type::ResolveAlias(p->type);
                        if (type && type->kind == kTypeFloat && type->size == 4 && place.kind == kLocRegister)
                            NoteFloatOrigin(proc, tracer.RegisterAt(place.reg, block, i, 0));
                    }
                }
            }
            if (tree->kind != kExprAssign || !tree->left || tree->left == tree || !tree->right ||
                tree->right == tree)
                continue;
            // A word read straight into a temporary of 8 bytes or more: no
            // integer of a 32-bit machine widens without a conversion
            // (m68k's "fmoves %fp@(20),%fp0" goes through one).
            if (IsTempPlaceNode(tree->left) && WordRead(tree->right) &&
                (tree->left->size ? tree->left->size : tree->left->payload.location->size) >= 8) {
                NoteFloatOrigin(proc, tracer.ValueOf(tree->right, block, i, 0));
                continue;
            }
            // Only a register of extended precision (x87's 10 bytes,
            // the 68881's 12): a word moved into a register of 8 bytes may
            // be an integer's bits (o32's "lw v0,20(sp); mtc1 v0,$f2"
            // before "cvt.d.w").
            if (!FloatPlace(tree->left, cpu, 8))
                continue;
            // The operands of the operations the value is made of, and
            // the value itself.
            std::vector<const ExprNode *> reads;
            ExprNode::VisitPreOrder(tree->right, [&reads](const ExprNode *node) {
                if (WordRead(node)) {
                    reads.push_back(node);
                    return ExprNode::Walk::kSkip;
                }
                const bool arithmetic = node->kind == kExprAdd || node->kind == kExprSub ||
                                        node->kind == kExprMul || node->kind == kExprDiv;
                return arithmetic ? ExprNode::Walk::kDescend : ExprNode::Walk::kSkip;
            });
            for (const ExprNode *read : reads)
                NoteFloatOrigin(proc, tracer.ValueOf(read, block, i, 0));
        }
        // An operation on a floating-point value of 8 bytes or more and a
        // word (m68k's "_t7 = *(fp + 20); _t8 = _t7 + _t5"): the word is a
        // float.
        for (int i = 0; i < block->statements.Count(); ++i) {
            const Statement *s = block->statements.At(i);
            const ExprNode *tree = ExpressionOrConditionRoot(s);
            if (!tree)
                continue;
            std::vector<const ExprNode *> words;
            ExprNode::VisitPreOrder(tree, [&](const ExprNode *node) {
                const bool arithmetic = node->kind == kExprAdd || node->kind == kExprSub ||
                                        node->kind == kExprMul || node->kind == kExprDiv;
                const ExprNode *l = node->left != node ? node->left : nullptr;
                const ExprNode *r = node->right != node ? node->right : nullptr;
                if (arithmetic && l && r) {
                    if (FloatPlace(l, cpu, 7) && r->size == 4 && r->kind != kExprCast && !ExprNode::IsConstant(r))
                        words.push_back(r);
                    else if (FloatPlace(r, cpu, 7) && l->size == 4 && l->kind != kExprCast &&
                             !ExprNode::IsConstant(l))
                        words.push_back(l);
                }
                return ExprNode::Walk::kDescend;
            });
            for (const ExprNode *word : words)
                NoteFloatOrigin(proc, tracer.ValueOf(word, block, i, 0));
        }
    }
}

} // namespace

void Proc::NotePairRegisters()
{
    pairParams = 0;
    pairDoubles = 0;
    pairResult = 0;
    wideStackParams = 0;
    floatRegParams = 0;
    floatStackParams = 0;
    Processor *cpu = file ? file->processor : nullptr;
    Location returned;
    if (!cpu || cpu->pointerSize != 4 || !cpu->GetReturnLocation(returned) || returned.kind != kLocRegister ||
        !inputRegs)
        return;
    {
        PairTracer tracer(*this, *cpu, returned.reg);
        NoteFloatParameters(*this, *cpu, tracer);
    }
    CallingConvention *cc = cpu->GetDefaultCallingConvention(file);
    if (!cc)
        return;
    // The registers a pair parameter may take: those the convention
    // gives an 8-byte argument after any number of word arguments, by this
    // procedure's own names of them (SPARC's %iN where it opened a
    // register window).
    const uint32_t pairStarts = PairStartRegisters(*cc, [&](int reg) {
        return opensWindow ? cpu->CalleeRegister(reg) : reg;
    });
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
            ExprNode *tree = ExpressionOrConditionRoot(s);
            ExprNode *call = tree ? ExprNode::FirstCall(tree) : nullptr;
            if (!call)
                continue;
            for (const CalleePair &pair : CalleePairs(call, *cpu, *this, tracer, block, i)) {
                const Origin first = tracer.RegisterAt(pair.first, block, i, 0);
                const Origin second = tracer.RegisterAt(pair.second, block, i, 0);
                // Two adjacent stack arguments of this procedure passed
                // on whole (o32's "lw a2,16+N(sp); lw a3,20+N(sp)" for a
                // long long after four argument words): one 8-byte
                // stack parameter.
                if (first.kind == Origin::kStackInput && second.kind == Origin::kStackInput &&
                    second.offset == first.offset + 4 && first.offset % 4 == 0 && first.offset / 4 < 32)
                    wideStackParams |= 1u << (first.offset / 4);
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
    // Pair parameters: an input pair moved into one register of 8 bytes
    // (o32's "mtc1 a3,$f20; mthc1 a2,$f20": f20 = (a3 & 0xffffffff) |
    // a2 << 32), the word at the lower address the high one on a
    // big-endian machine: a double.
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count(); ++i) {
            const Statement *s = block->statements.At(i);
            const ExprNode *tree = s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
            if (!tree || tree->kind != kExprAssign || !tree->left || tree->left == tree ||
                !tracer.IsWideRegister(tree->left))
                continue;
            const Origin low = tracer.WordOf(tree->right, 0, block, i, 0);
            const Origin high = tracer.WordOf(tree->right, 1, block, i, 0);
            if (low.kind != Origin::kInput || high.kind != Origin::kInput)
                continue;
            const int first = file->bigEndian ? high.reg : low.reg;
            const int second = file->bigEndian ? low.reg : high.reg;
            if (first < 0 || first >= 31 || second != first + 1 || !(pairStarts & (1u << first)) ||
                !isInput(first) || !isInput(second))
                continue;
            pairParams |= 1u << first;
            pairDoubles |= 1u << first;
        }
    }
    // A pair result: every return leaves both result registers as one
    // call that returns a pair left them.
    bool anyExit = false;
    bool allPairs = true;
    bool allDoubles = true;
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
        allDoubles = allDoubles && allPairs && CallReturnsDouble(low.call);
    }
    pairResult = anyExit && allPairs ? kPairResult | (allDoubles ? kPairResultDouble : 0) : 0;
    // Both words written by its own code, and a caller reads the second
    // after the call (NoteCallPairReads).
    if (!pairResult && (resultCandidates & kResultInPair) && (resultReads & kReadsSecondResult))
        pairResult = kOwnPairResult;
    if (pairResult || !file->bigEndian)
        return;
    // A pair result of its own: a return that leaves the halves of one
    // 64-bit value in the result register and the next (big-endian: the
    // high word first), split from a 64-bit register or a product's two
    // words (SPARC's %o0:%o1, %i0:%i1 after a save). One such return says
    // what all return: a function has one result type.
    Location own;
    if (!OwnReturnLocation(own) || own.kind != kLocRegister || own.reg + 1 >= cpu->GetRegisterCount())
        return;
    for (BasicBlock *block : analysis_.blocks) {
        if (!block || block->statements.IsEmpty() || pairResult)
            continue;
        const int end = block->statements.Count() - 1;
        const Statement *last = block->statements.At(end);
        const bool returns = last && (last->kind == kStmtReturn ||
                                      (last->kind == kStmtExpression && last->expr && last->expr->root &&
                                       last->expr->root->kind == kExprReturn));
        if (returns && ReturnsWordPair(block, end, own.reg))
            pairResult = kOwnPairResult;
    }
}
