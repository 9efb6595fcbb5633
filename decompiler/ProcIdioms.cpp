// The level-1 steps of the procedure pipeline: idiom translation, locations
// to symbols (with the node naming what lies at an address and the casts of
// addresses) and the assignment of call results.
//
// TranslateIdioms, first the realigned prologue of gcc's main (R a
// register, K a power of two; the return address copied above the new
// alignment, R keeping the caller's stack pointer):
//   R = sp + 4; sp = sp & -K; push(*(R - 4));    =>  push(fp); fp = sp;
//   push(fp); fp = sp; push(R);                       sp = sp - 4;
//   ...; R = *(fp - 4) | pop(R); ...; sp = R - 4;    =>  ...; ...;
// (where R is read on, R = fp + 8 follows the slot: the first argument's
// address); then a scratch register pushed last only to align the stack
// (P the other pushes, popped in reverse order before each return):
//   P...; push(r); ...; sp = sp + n; pop P...; return  =>  push(r) => sp = sp - n
// (a tail call, "call(f); return" at the jump's address, ends an exit too)
// then a system call whose number the block sets before it to one the
// system interface lists (A = N; ... T0 = __args(a0, T1) ... __syscall(A, T0))
// keeps the argument links of the arguments N takes (see
// TrimKnownSystemCalls), then per statement root (children first):
//   x = x            => 0 (the statement goes)
//   x - x, x ^ x     => 0
//   x & x, x | x     => compare(x, 0)
//   x | -1, x & 0    => -1, 0
// LocationsToSymbols, per statement root, first:
//   x = *(T *)A                 => x = W   the word the file fixes at A
//                                          (Proc::FoldConstantLoad)
// LocationToSymbol, per node (children first):
//   call(*(cast)&__imp__NAME)   => call(NAME)   another file defines NAME
//   loc(absolute A)             => PROC | FUNCTION at A
//   loc(reg + A), loc(const A)  => PROC | FUNCTION at A
//                               => (T *)&VARIABLE, (char *)"string"
//                               => (T *)&VARIABLE.member
//                               => (T *)&VARIABLE[i]   inside an array
//                               => (char *)&VARIABLE + n   inside other data
// AssignCallResults, first the calls through a register the block loaded
// with a callee's address (NameCallsThroughLoadedRegisters):
//   R = F; ...; call(R)         => R = F; ...; call(F)
// then per statement root:
//   return                      => return R     R among the output registers
//   call(*(cast)&__imp__NAME)   => call(NAME)   NAME a function of the file
//   call(F)                     => R = call(F)  F returns an integer, pointer
//                                               or enumeration, or R is an
//                                               output register of F
#include <algorithm>
#include <cstring>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"
#include "binfile/Function.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/CallsThroughRegisters.h"
#include "decompiler/ExpressionWalk.h"
#include "decompiler/FrameStatements.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"
#include "decompiler/RegisterParameters.h"
#include "decompiler/ResultRegisters.h"
#include "decompiler/ResultWordPairs.h"
#include "decompiler/discovery/StringBytes.h"
#include "decompiler/dataflow/UnknownCallArguments.h"
#include "ircore/BitSet.h"
#include "ir/ExprNode.h"
#include "ir/ExprNodeRewrite.h"
#include "ir/ExprTree.h"
#include "ir/FlatMap.h"
#include "ircore/Location.h"
#include "ir/ProcContext.h"
#include "ir/ProjectServices.h"
#include "ir/Statement.h"
#include "ircore/Intrinsic.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"

namespace {

const char kImportPrefix[] = "__imp__";

// The kind of data range entered for a string that only the decompiler's
// naming of late addresses found: not listed with the strings the analysis
// recognised, and not taken by the naming of locations before the values
// are known (so that a second run prints as the first).
constexpr uint32_t kUnlistedString = AddrRange::kFloat8 + 1;
const size_t kImportPrefixLength = sizeof kImportPrefix - 1;

// The name after "__imp__" of a variable symbol so named, or none.
const char *ImportedName(const Symbol *symbol)
{
    if (!symbol || symbol->kind != kSymVariable)
        return nullptr;
    const char *name = symbol->NameText();
    return std::strncmp(name, kImportPrefix, kImportPrefixLength) == 0 ? name + kImportPrefixLength : nullptr;
}

Function *FunctionInOtherFiles(const char *name)
{
    ProjectServices *services = GetProjectServices();
    return services && name && *name ? services->FindProcInOtherFiles(name) : nullptr;
}

ExprNode *NewSymbolNode(Symbol *symbol)
{
    ExprNode *node = CurrentProcContext().NewNode(kExprSymbol);
    node->payload.symbol = symbol;
    return node;
}

// Makes `node` a symbol node naming the symbol (the rest of it cleared).
void BecomeSymbol(ExprNode *node, Symbol *symbol)
{
    node->Init(kExprSymbol);
    node->payload.symbol = symbol;
}

// A kExprLocation node on a new register location.
ExprNode *NewRegisterNode(uint16_t reg)
{
    Location where;
    where.kind = kLocRegister;
    where.reg = reg;
    ExprNode *node = CurrentProcContext().NewNode(kExprLocation);
    node->payload.location = CurrentProcContext().NewLocation(where);
    return node;
}

bool ReturnsInRegister(uint32_t kind)
{
    return kind == kTypeInteger || kind == kTypePointer || kind == kTypeEnum;
}

// The statements of every block, top level, in order; each is visited
// once even when the visit removes it.
template <typename Visit>
void ForEachTopStatement(Proc &proc, Visit visit)
{
    for (int b = 0; b < proc.Analysis().blocks.Count(); ++b) {
        BasicBlock *block = proc.Analysis().blocks.At(b);
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count();) {
            Statement *s = block->statements.At(i);
            if (visit(block, s))
                ++i; // kept; a removed statement leaves i at the next one
        }
    }
}

// Rewrites every statement root with `rewrite`; a root that becomes the
// constant 0 leaves no statement behind.
template <typename Rewrite>
void RewriteRoots(Proc &proc, Rewrite rewrite)
{
    ForEachTopStatement(proc, [&rewrite](BasicBlock *block, Statement *s) {
        if (!s || !s->expr || !s->expr->root)
            return true;
        ExprTree *tree = s->expr;
        tree->root = rewrite(*tree);
        if (ExprNode::IsConstant(tree->root) && ExprNode::ConstantValue(tree->root) == 0) {
            tree->root = nullptr;
            // The last occurrence of the statement goes, the order of the
            // rest stays.
            for (int i = block->statements.Count() - 1; i >= 0; --i)
                if (block->statements.At(i) == s) {
                    block->statements.RemoveAt(i);
                    return false;
                }
        }
        return true;
    });
}

} // namespace

namespace {

// The real statement at or after (before) `index` in the block: labels and
// empty expression statements passed over; -1 (or the count) for none.
int RealAtOrAfter(const BasicBlock *block, int index)
{
    for (; index < block->statements.Count(); ++index) {
        const Statement *s = block->statements.At(index);
        if (s && s->kind != kStmtLabel && !(s->kind == kStmtExpression && (!s->expr || !s->expr->root)))
            return index;
    }
    return block->statements.Count();
}

int RealAtOrBefore(const BasicBlock *block, int index)
{
    for (; index >= 0; --index) {
        const Statement *s = block->statements.At(index);
        if (s && s->kind != kStmtLabel && !(s->kind == kStmtExpression && (!s->expr || !s->expr->root)))
            return index;
    }
    return -1;
}

ExprNode *ExpressionRoot(const BasicBlock *block, int index)
{
    if (index < 0 || index >= block->statements.Count())
        return nullptr;
    const Statement *s = block->statements.At(index);
    return s && s->kind == kStmtExpression && s->expr ? s->expr->root : nullptr;
}

bool IsTemporary(const ExprNode *node)
{
    return ExprNode::IsRegisterOrStack(node) && !ExprNode::IsRegister(node) && !ExprNode::IsMemoryReference(node);
}

bool IsRegisterNumbered(const ExprNode *node, int reg)
{
    return ExprNode::IsRegister(node) && !ExprNode::IsMemoryReference(node) && ExprNode::RegisterNumber(node) == reg;
}

// The value a temporary holds at `index`: the right side of its nearest
// assignment before it in the block, followed through temporaries; the
// assignments passed through go into `through`. Anything else is itself.
const ExprNode *Resolve(const BasicBlock *block, int index, const ExprNode *node, std::vector<int> &through)
{
    for (int depth = 0; depth < 8 && IsTemporary(node); ++depth) {
        int at = index - 1;
        for (; at >= 0; --at) {
            const ExprNode *root = ExpressionRoot(block, at);
            if (root && root->kind == kExprAssign && root->left != root && ExprNode::SameTree(root->left, node))
                break;
        }
        if (at < 0)
            return node;
        through.push_back(at);
        index = at;
        node = ExpressionRoot(block, at)->right;
    }
    return node;
}

const ExprNode *UnderCasts(const ExprNode *node)
{
    for (int depth = 0; node && node->kind == kExprCast && node->left != node && depth < 64; ++depth)
        node = node->left;
    return node;
}

// "reg + c" (c may be negative) or "reg - c": true with the signed amount.
bool RegisterPlus(const ExprNode *node, int reg, int64_t &c)
{
    node = UnderCasts(node);
    if (!node || (node->kind != kExprAdd && node->kind != kExprSub) || !IsRegisterNumbered(node->left, reg) ||
        !ExprNode::IsConstant(node->right))
        return false;
    c = ExprNode::ConstantValue(node->right);
    if (node->kind == kExprSub)
        c = -c;
    return true;
}

// The register an assignment or pop writes; -1 for none.
int WrittenRegister(const ExprNode *root)
{
    if (root && (root->kind == kExprAssign || root->kind == kExprPop) && root->left != root &&
        ExprNode::IsRegister(root->left) && !ExprNode::IsMemoryReference(root->left))
        return ExprNode::RegisterNumber(root->left);
    return -1;
}

bool ReadsRegister(ExprNode *root, int reg)
{
    bool reads = false;
    ExprNode::VisitPreOrder(root, [&](ExprNode *n) {
        if ((n->kind == kExprAssign || n->kind == kExprPop) && n->left != n && ExprNode::IsRegister(n->left) &&
            !ExprNode::IsMemoryReference(n->left))
            return ExprNode::Walk::kSkipLeft;
        if (ExprNode::IsRegister(n) && ExprNode::RegisterNumber(n) == reg)
            reads = true;
        return reads || ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    return reads;
}

// reg = base op amount, all of `slot` bytes: a new assignment tree.
ExprNode *RegisterOffsetAssign(int reg, int base, ExprNodeKind op, int64_t amount, int slot)
{
    ProcContext &context = CurrentProcContext();
    Location where(kLocRegister, Address());
    where.size = static_cast<uint8_t>(slot);
    auto registerNode = [&](int number) {
        where.reg = static_cast<uint16_t>(number);
        ExprNode *node = context.NewNode(kExprLocation);
        node->payload.location = context.NewLocation(where);
        node->size = slot;
        return node;
    };
    ExprNode *target = registerNode(reg);
    ExprNode *left = registerNode(base);
    ExprNode *right = context.NewNode(kExprConstant);
    right->payload.value = amount;
    right->size = slot;
    ExprNode *operation = context.NewNode(op);
    operation->left = left;
    operation->right = right;
    operation->size = slot;
    ExprNode *assign = context.NewNode(kExprAssign);
    assign->left = target;
    assign->right = operation;
    assign->size = slot;
    return assign;
}

// The number a system call at `index` takes from the accumulator node `acc`
// when the block sets it to a constant before: the nearest earlier write
// of acc's root register must be "acc = N" (or "eax = N" for rax, whose
// write clears the upper half) with nothing between that may write it (an
// assignment of another place, a push, an intrinsic statement pass; a
// call, a label or any other statement ends the search). False when not
// known.
bool SystemCallNumber(const BasicBlock *block, int index, const ExprNode *acc, Processor &cpu, int64_t &number)
{
    if (!ExprNode::IsRegister(acc) || ExprNode::IsMemoryReference(acc))
        return false;
    const int root = cpu.GetRootRegister(ExprNode::RegisterNumber(acc));
    if (root < 0)
        return false;
    for (int j = index - 1; j >= 0; --j) {
        const Statement *s = block->statements.At(j);
        if (!s)
            continue;
        if (s->kind == kStmtExpression && (!s->expr || !s->expr->root))
            continue;
        ExprNode *node = ExpressionRoot(block, j);
        if (!node || ExprNode::FirstCall(node))
            return false;
        if (node->kind == kExprPush || node->kind == kExprIntrinsic)
            continue;
        if (node->kind != kExprAssign || !node->left)
            return false;
        const ExprNode *target = node->left;
        if (!ExprNode::IsRegister(target) || ExprNode::IsMemoryReference(target) ||
            cpu.GetRootRegister(ExprNode::RegisterNumber(target)) != root)
            continue;
        // The accumulator's last write: a constant of 4 bytes or more.
        if (target->size < 4 || !ExprNode::IsConstantValue(node->right))
            return false;
        number = ExprNode::ConstantValue(node->right);
        if (target->size == 4)
            number &= 0xffffffff;
        return true;
    }
    return false;
}

// The statement before `index` in the block that assigns the temporary
// `temp`, or -1.
int TempAssignment(const BasicBlock *block, int index, const ExprNode *temp)
{
    for (int j = index - 1; j >= 0; --j) {
        const ExprNode *node = ExpressionRoot(block, j);
        if (node && node->kind == kExprAssign && ExprNode::SameTree(node->left, temp))
            return j;
    }
    return -1;
}

// The x87 control word, a named place ("__fpcw") of the x86 translation.
bool IsControlWord(const ExprNode *node)
{
    const Location *place = node && node->kind == kExprLocation ? node->payload.location : nullptr;
    return place && place->kind == kLocName && std::strcmp(place->name.Text(), "__fpcw") == 0;
}

// "__fpcw = m" (fldcw) and "m = __fpcw" (fnstcw).
bool LoadsControlWord(const ExprNode *root)
{
    return root && root->kind == kExprAssign && root->left != root && IsControlWord(root->left);
}

// A system call with its chain of argument links.
bool IsSystemCallWithArguments(const ExprNode *root)
{
    return root && root->kind == kExprIntrinsic && root->payload.value == kIntrinsicSyscall && root->right;
}

// The statements the idioms below start from, found in one pass over the
// blocks (each pass over a long procedure's statements costs memory
// traffic): the system calls that pass arguments and the loads of the x87
// control word, as (block, index) in block and statement order. The
// rewrites that use them empty statements in place and remove them only
// after their last site, so the indexes stay valid; each site is tested
// again when its turn comes.
struct IdiomSites {
    std::vector<std::pair<BasicBlock *, int>> systemCalls;
    std::vector<std::pair<BasicBlock *, int>> controlWordLoads;

    explicit IdiomSites(Proc &proc)
    {
        for (BasicBlock *block : proc.Analysis().blocks) {
            if (!block)
                continue;
            for (int i = 0; i < block->statements.Count(); ++i) {
                const ExprNode *root = ExpressionRoot(block, i);
                if (IsSystemCallWithArguments(root))
                    systemCalls.emplace_back(block, i);
                else if (LoadsControlWord(root))
                    controlWordLoads.emplace_back(block, i);
            }
        }
    }
};

// A system call whose number the block sets just before keeps the
// arguments that number takes, so that the registers past them are not
// read at all (the data flow trims the call the same way once the number
// has become a constant, which serves calls whose number comes from
// elsewhere). The translator's chain of links, T0 = __args(a0, T1) ...
// T4 = __args(a4, a5), then __syscall(A, T0); for k arguments:
//   k = 0      __syscall(A); the links go
//   k < 6      T(k-1) = a(k-1); the links after it go
void TrimKnownSystemCalls(Proc &proc, Processor &cpu, const IdiomSites &sites)
{
    for (const auto &site : sites.systemCalls) {
        BasicBlock *block = site.first;
        const int i = site.second;
        ExprNode *call = ExpressionRoot(block, i);
        if (!IsSystemCallWithArguments(call))
            continue;
        int64_t number = 0;
        if (!SystemCallNumber(block, i, call->left, cpu, number))
            continue;
        // The links in order, each found before the call.
        std::vector<int> links;
        const ExprNode *rest = call->right;
        int width = 0;
        while (links.size() < 8 && IsTemporary(rest)) {
            const int at = TempAssignment(block, i, rest);
            const ExprNode *link = at >= 0 ? ExpressionRoot(block, at)->right : nullptr;
            if (!link || link->kind != kExprIntrinsic || link->payload.value != kIntrinsicArguments ||
                !link->left || !link->right || link->right == link)
                break;
            links.push_back(at);
            width = link->size;
            rest = link->right;
        }
        if (links.empty() || !ExprNode::IsRegister(rest))
            continue;
        const int count = SystemCallArgumentCount(width, number);
        if (count < 0 || count > static_cast<int>(links.size()))
            continue;
        if (count == 0)
            call->right = nullptr;
        else {
            ExprNode *last = ExpressionRoot(block, links[static_cast<size_t>(count - 1)]);
            last->right = last->right->left;
        }
        for (size_t k = static_cast<size_t>(count); k < links.size(); ++k) {
            Statement *s = block->statements.At(links[k]);
            const ExprNode *temp = s->expr->root->left;
            s->expr->root = nullptr;
            if (temp->payload.location)
                proc.RemoveUse(temp->payload.location);
        }
    }
}

// Whether register `reg`, pushed at `pushR` of the entry, is read on as
// the arguments' address: a read before a write, a call that changes it
// or the block's end.
bool ReadOnAfterPush(Processor *cpu, BinaryFile *file, const BasicBlock *entry, int pushR, int reg)
{
    BitSet changed(static_cast<uint32_t>(std::max(cpu->GetRegisterCount(), 0)));
    if (CallingConvention *cc = cpu->GetDefaultCallingConvention(file))
        cc->GetChangedRegisters(changed);
    const bool callChanges = reg < static_cast<int>(changed.nbits) && changed.Test(static_cast<uint32_t>(reg));
    int j = RealAtOrAfter(entry, pushR + 1);
    for (; j < entry->statements.Count(); j = RealAtOrAfter(entry, j + 1)) {
        const Statement *s = entry->statements.At(j);
        ExprNode *tree = s && s->expr ? s->expr->root : nullptr;
        if (!tree || ReadsRegister(tree, reg))
            return true;
        if (WrittenRegister(tree) == reg || (callChanges && ExprNode::FirstCall(tree)))
            break;
    }
    return j >= entry->statements.Count() && !entry->successors.IsEmpty();
}

// An exit of a realigned frame and its statements that go.
struct RealignedExit {
    BasicBlock *block;
    std::vector<int> gone;
};

// Every exit: R restored (a load from the frame or a pop), then
// sp = R - slot right before the return. False when an exit has not that
// form.
bool RealignedExits(const GrowableArray<BasicBlock *> &blocks, int sp, int fp, int reg, int slot,
                    std::vector<RealignedExit> &exits)
{
    for (BasicBlock *block : blocks) {
        if (!block || block->statements.IsEmpty())
            continue;
        const int last = block->statements.Count() - 1;
        const Statement *end = block->statements.At(last);
        ExprNode *endRoot = end && end->expr ? end->expr->root : nullptr;
        if (!(end && end->kind == kStmtReturn) && !(endRoot && endRoot->kind == kExprReturn))
            continue;
        RealignedExit work{block, {}};
        int j = RealAtOrBefore(block, last - 1);
        ExprNode *release = ExpressionRoot(block, j);
        std::vector<int> through;
        int64_t c = 0;
        if (!release || release->kind != kExprAssign || !IsRegisterNumbered(release->left, sp) ||
            !RegisterPlus(Resolve(block, j, release->right, through), reg, c) || c != -slot)
            return false;
        work.gone = through;
        work.gone.push_back(j);
        for (j = j - 1; j >= 0; --j) {
            ExprNode *before = ExpressionRoot(block, j);
            if (WrittenRegister(before) != reg)
                continue;
            if (before->kind == kExprAssign) {
                std::vector<int> loaded;
                const ExprNode *value = Resolve(block, j, before->right, loaded);
                if (!value || value->kind != kExprDeref ||
                    !RegisterPlus(Resolve(block, j, UnderCasts(value->left), loaded), fp, c))
                    return false;
                work.gone.insert(work.gone.end(), loaded.begin(), loaded.end());
            }
            work.gone.push_back(j);
            break;
        }
        if (j < 0)
            return false;
        exits.push_back(std::move(work));
    }
    return true;
}

// The procedure a call names: by its symbol, or by the constant address
// it calls before the locations are symbols.
const Proc *CalledProc(const BinaryFile &file, const ExprNode *call)
{
    const Symbol *symbol = ExprNode::CalledSymbol(call);
    if (!symbol && call->left && call->left != call && ExprNode::IsLocationNode(call->left) &&
        call->left->payload.location && !ExprNode::IsMemoryReference(call->left)) {
        const Location *target = call->left->payload.location;
        if (target->kind == kLocAbsolute)
            symbol = PickSymbolByKind(file.symbols.FindSymbolAt(target->address));
        else if (target->kind == kLocConstant)
            symbol = PickSymbolByKind(file.symbols.FindSymbolAt(Address(static_cast<uint64_t>(target->value))));
    }
    return symbol && symbol->kind == kSymProc ? dynamic_cast<const Proc *>(symbol) : nullptr;
}

// Registers pushed right before the call that ends a block with no way
// on (a call of a procedure that does not return: "push rax; mov edi, 2;
// call fatal", ARM's "push {r4, lr}; bl fatal"), where the callee is known
// to take no stack arguments: nothing reads the words pushed (an alignment,
// saves never restored), and the pushes go. Register work may stand
// between them and the call. The count of pushes gone.
int DropPaddingBeforeFinalCalls(Proc &proc, const BinaryFile &file, int sp)
{
    int dropped = 0;
    for (BasicBlock *block : proc.Analysis().blocks) {
        if (!block || !block->successors.IsEmpty() || block->statements.IsEmpty())
            continue;
        const int last = RealAtOrBefore(block, block->statements.Count() - 1);
        ExprNode *end = ExpressionRoot(block, last);
        if (!end || end->kind != kExprCall)
            continue;
        const Proc *callee = CalledProc(file, end);
        if (!callee || callee == &proc || !callee->changedRegs || callee->inferring || callee->variadic ||
            callee->jumpsOut || callee->paramStackSize != 0)
            continue;
        for (int j = RealAtOrBefore(block, last - 1); j >= 0; j = RealAtOrBefore(block, j - 1)) {
            ExprNode *root = ExpressionRoot(block, j);
            if (!root)
                break;
            if (root->kind == kExprPush) {
                if (root->left == root || !ExprNode::IsRegister(root->left) ||
                    ExprNode::IsMemoryReference(root->left) || ExprNode::RegisterNumber(root->left) == sp)
                    break;
                block->statements.RemoveAt(j);
                ++dropped;
                continue;
            }
            bool memory = false;
            ExprNode::VisitPreOrder(root, [&](ExprNode *n) {
                memory = memory || n->kind == kExprDeref || ExprNode::IsMemoryReference(n);
                return memory ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
            });
            if (memory || root->kind != kExprAssign || root->left == root || ReadsRegister(root, sp) ||
                ExprNode::FirstCall(root) ||
                !(IsTemporary(root->left) ||
                  (ExprNode::IsRegister(root->left) && !ExprNode::IsMemoryReference(root->left))))
                break;
        }
    }
    return dropped;
}

bool StoresControlWord(const ExprNode *root)
{
    return root && root->kind == kExprAssign && root->right != root && IsControlWord(root->right);
}

// "m = (int)st0", a fist or fistp.
bool ConvertsStackTop(Processor &cpu, const ExprNode *root)
{
    if (!root || root->kind != kExprAssign || root->right == root || !root->right || root->right->kind != kExprCast)
        return false;
    const ExprNode *value = root->right->left != root->right ? root->right->left : nullptr;
    if (!ExprNode::IsRegister(value) || ExprNode::IsMemoryReference(value))
        return false;
    const Register *reg = cpu.GetRegister(ExprNode::RegisterNumber(value));
    return reg && reg->kind == kTypeFloat;
}

// An address an instruction's translation computes into a temporary
// before its operation ("t = ebp - 164" of "fldcw [ebp-164]").
bool IsAddressStep(const ExprNode *root)
{
    if (!root || root->kind != kExprAssign || root->left == root || root->right == root || !IsTemporary(root->left))
        return false;
    bool memory = false;
    ExprNode::VisitPreOrder(root->right, [&](ExprNode *n) {
        memory = memory || n->kind == kExprDeref || ExprNode::IsMemoryReference(n) || n->kind == kExprCall;
        return memory ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    return !memory;
}

// The statement of the next (previous) operation after (before) `index`,
// past the address steps between; past the end (-1) when none.
int OperationAfter(const BasicBlock *block, int index)
{
    int at = RealAtOrAfter(block, index + 1);
    while (at < block->statements.Count() && IsAddressStep(ExpressionRoot(block, at)))
        at = RealAtOrAfter(block, at + 1);
    return at;
}
int OperationBefore(const BasicBlock *block, int index)
{
    int at = RealAtOrBefore(block, index - 1);
    while (at >= 0 && IsAddressStep(ExpressionRoot(block, at)))
        at = RealAtOrBefore(block, at - 1);
    return at;
}

// The address a memory place of the statement at `index` reads or writes
// ("*(T *)t", "_m[t]"): the value of the temporary it goes through (the
// address step before it), or the address itself; none for no memory place.
const ExprNode *PlaceAddress(const BasicBlock *block, int index, const ExprNode *place)
{
    const ExprNode *address = nullptr;
    const Location *slot = nullptr;
    if (place && place->kind == kExprDeref && place->left != place)
        address = UnderCasts(place->left);
    else if (ExprNode::IsMemoryReference(place))
        slot = place->payload.location;
    else
        return nullptr;
    if (address && !IsTemporary(address))
        return address;
    if (!address && (!slot || slot->kind != kLocTemp))
        return place;
    for (int at = RealAtOrBefore(block, index - 1); at >= 0; at = RealAtOrBefore(block, at - 1)) {
        const ExprNode *root = ExpressionRoot(block, at);
        if (!IsAddressStep(root))
            break;
        const Location *temp = root->left->payload.location;
        if (address ? ExprNode::SameTree(root->left, address)
                    : temp && temp->kind == slot->kind && temp->value == slot->value)
            return root->right;
    }
    return address ? address : place;
}

// gcc's x87 conversion of a floating value to an integer switches the
// rounding mode to truncation for the fistp and back (fnstcw A; B = A |
// 0xc00; fldcw B; fistp m; fldcw A): that is what C's cast says, so the
// switch goes: the two loads of the control word around the conversion,
// and where the same block makes B right before, the making of B too.
// Only a B that the procedure makes with the truncation bits and with
// nothing else counts: a mode the program chose (rounding down, up) stays.
struct TruncationWord {
    BasicBlock *block;
    int saved, load, mask, store; // fnstcw [A]; movzx r, [A]; or rh, 0xc; mov [B], rx
    const ExprNode *word;         // B's address
    bool truncates;
};

// The making of a mode word whose store is the statement at `store`.
bool MadeModeWord(BasicBlock *block, int store, Processor &cpu, TruncationWord &made)
{
    made.block = block;
    made.store = store;
    made.mask = OperationBefore(block, store);
    made.load = OperationBefore(block, made.mask);
    made.saved = OperationBefore(block, made.load);
    ExprNode *write = ExpressionRoot(block, store);
    ExprNode *set = ExpressionRoot(block, made.mask);
    ExprNode *read = ExpressionRoot(block, made.load);
    ExprNode *kept = ExpressionRoot(block, made.saved);
    if (!write || !set || !read || !StoresControlWord(kept) || write->kind != kExprAssign ||
        set->kind != kExprAssign || read->kind != kExprAssign || set->right == set || !set->right ||
        set->right->kind != kExprOr || !ExprNode::IsRegister(set->left) || !ExprNode::IsRegister(read->left) ||
        !ExprNode::IsConstantValue(set->right->right))
        return false;
    const ExprNode *value = UnderCasts(read->right);
    if (value && value->kind == kExprAnd && value->left != value)
        value = UnderCasts(value->left);
    const ExprNode *control = PlaceAddress(block, made.saved, kept->left);
    const ExprNode *source = PlaceAddress(block, made.load, value);
    made.word = PlaceAddress(block, store, write->left);
    if (!made.word || !control || !source || !ExprNode::SameTree(control, source))
        return false;
    // ah, bh, ch, dh hold the control word's high byte.
    const Register *reg = ExprNode::IsMemoryReference(set->left) ? nullptr
                                                                 : cpu.GetRegister(ExprNode::RegisterNumber(set->left));
    const char *name = reg ? reg->name.Text() : "";
    const bool high = reg && reg->width == 8 && name[0] && name[1] == 'h' && !name[2];
    const int64_t bits = ExprNode::ConstantValue(set->right->right);
    made.truncates = high ? (bits & 0xC) == 0xC : (bits & 0xC00) == 0xC00;
    return true;
}

// Calls `visit` with each load of the control word (block, index, root).
template <typename Visit>
void ForEachControlWordLoad(const IdiomSites &sites, Visit &&visit)
{
    for (const auto &site : sites.controlWordLoads) {
        ExprNode *root = ExpressionRoot(site.first, site.second);
        if (LoadsControlWord(root))
            visit(site.first, site.second, root);
    }
}

void RemoveTruncationSwitches(Processor &cpu, const IdiomSites &sites)
{
    std::vector<TruncationWord> words;
    ForEachControlWordLoad(sites, [&](BasicBlock *block, int i, ExprNode *) {
        TruncationWord made;
        const int store = OperationBefore(block, i);
        if (store >= 0 && MadeModeWord(block, store, cpu, made))
            words.push_back(made);
    });
    // A word is a truncation word when every making of it is one.
    auto truncating = [&words](const ExprNode *word) {
        bool found = false;
        for (const TruncationWord &made : words) {
            if (!ExprNode::SameTree(made.word, word))
                continue;
            if (!made.truncates)
                return false;
            found = true;
        }
        return found;
    };
    std::vector<std::pair<BasicBlock *, int>> gone;
    ForEachControlWordLoad(sites, [&](BasicBlock *block, int i, ExprNode *root) {
        const int next = OperationAfter(block, i);
        const int after = OperationAfter(block, next);
        if (!ConvertsStackTop(cpu, ExpressionRoot(block, next)) || !LoadsControlWord(ExpressionRoot(block, after)))
            return;
        const ExprNode *word = PlaceAddress(block, i, root->right);
        if (!word || !truncating(word))
            return;
        gone.emplace_back(block, i);
        gone.emplace_back(block, after);
        for (const TruncationWord &made : words)
            if (made.block == block && made.store == OperationBefore(block, i))
                for (int k : {made.store, made.mask, made.load, made.saved})
                    gone.emplace_back(block, k);
    });
    // From the last in each block: the indexes before a removal stay.
    std::sort(gone.begin(), gone.end(), [](const std::pair<BasicBlock *, int> &a, const std::pair<BasicBlock *, int> &b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    for (const auto &statement : gone)
        statement.first->statements.RemoveAt(statement.second);
}

} // namespace

bool Proc::RemoveStackRealignment()
{
    Processor *cpu = file ? file->processor : nullptr;
    BasicBlock *entry =
        analysis_.entryBlock ? analysis_.entryBlock : (analysis_.blocks.IsEmpty() ? nullptr : analysis_.blocks.At(0));
    if (!cpu || !entry)
        return false;
    const int sp = cpu->GetSPRegister();
    const int fp = cpu->GetFPRegister();
    const int slot = cpu->pointerSize > 0 ? cpu->pointerSize : 4;
    if (sp < 0 || fp < 0 || sp == fp)
        return false;

    // The entry: temporaries and R = sp + slot, then the alignment.
    std::vector<int> gone; // statements of the entry that go
    std::vector<int> rDefinition;
    int reg = -1;
    int at = RealAtOrAfter(entry, 0);
    for (; at < entry->statements.Count(); at = RealAtOrAfter(entry, at + 1)) {
        ExprNode *root = ExpressionRoot(entry, at);
        if (!root || root->kind != kExprAssign || root->left == root)
            return false;
        if (IsTemporary(root->left))
            continue;
        if (IsRegisterNumbered(root->left, sp))
            break;
        if (!ExprNode::IsRegister(root->left) || ExprNode::IsMemoryReference(root->left))
            return false;
        const int written = ExprNode::RegisterNumber(root->left);
        std::vector<int> through;
        const ExprNode *value = Resolve(entry, at, root->right, through);
        int64_t c = 0;
        if (reg < 0 && written != sp && written != fp && RegisterPlus(value, sp, c) && c == slot) {
            reg = written;
            rDefinition = through;
            rDefinition.push_back(at);
            continue;
        }
        // Other work before the alignment stays where it is (the address
        // a get-PC thunk gives): it must leave the stack pointer, the frame
        // pointer and R alone.
        if (written == fp || written == reg || ReadsRegister(const_cast<ExprNode *>(value), sp) ||
            ReadsRegister(root, sp))
            return false;
    }
    ExprNode *align = ExpressionRoot(entry, at);
    if (reg < 0 || !align || !align->right || align->right->kind != kExprAnd ||
        !IsRegisterNumbered(align->right->left, sp) || !ExprNode::IsConstant(align->right->right))
        return false;
    // The mask in the pointer's width: ones above a power of two.
    const uint64_t width = slot >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * slot)) - 1;
    const uint64_t mask = static_cast<uint64_t>(ExprNode::ConstantValue(align->right->right)) & width;
    const uint64_t low = (~mask + 1) & width;
    if (low < 2 || (low & (low - 1)) != 0 || (mask | (low - 1)) != width)
        return false;
    gone.push_back(at);
    // Work the compiler scheduled into the prologue stays, when it leaves
    // the stack pointer, the frame pointer and R alone (MinGW's start-up
    // clears eax between the alignment and the return address's copy).
    auto leavesFrameAlone = [&](ExprNode *work) {
        if (!work || work->kind != kExprAssign || work->left == work || ReadsRegister(work, sp))
            return false;
        if (IsTemporary(work->left))
            return true;
        if (!ExprNode::IsRegister(work->left) || ExprNode::IsMemoryReference(work->left))
            return false;
        const int number = ExprNode::RegisterNumber(work->left);
        const int written = cpu->GetRootRegister(number) >= 0 ? cpu->GetRootRegister(number) : number;
        return written != sp && written != fp && written != reg;
    };
    // push(*(R - slot)): the return address copied.
    at = RealAtOrAfter(entry, at + 1);
    while (leavesFrameAlone(ExpressionRoot(entry, at)))
        at = RealAtOrAfter(entry, at + 1);
    {
        ExprNode *root = ExpressionRoot(entry, at);
        if (!root || root->kind != kExprPush || !root->left)
            return false;
        std::vector<int> through;
        const ExprNode *value = Resolve(entry, at, root->left, through);
        int64_t c = 0;
        if (!value || value->kind != kExprDeref ||
            !RegisterPlus(Resolve(entry, at, UnderCasts(value->left), through), reg, c) || c != -slot)
            return false;
        gone.insert(gone.end(), through.begin(), through.end());
        gone.push_back(at);
    }
    // push(fp); fp = sp; saved registers; push(R).
    at = RealAtOrAfter(entry, at + 1);
    ExprNode *root = ExpressionRoot(entry, at);
    if (!root || root->kind != kExprPush || !IsRegisterNumbered(root->left, fp))
        return false;
    at = RealAtOrAfter(entry, at + 1);
    root = ExpressionRoot(entry, at);
    if (!root || root->kind != kExprAssign || !IsRegisterNumbered(root->left, fp) ||
        !IsRegisterNumbered(root->right, sp))
        return false;
    int pushR = -1;
    for (at = RealAtOrAfter(entry, at + 1); pushR < 0; at = RealAtOrAfter(entry, at + 1)) {
        root = ExpressionRoot(entry, at);
        // Work the compiler scheduled among the pushes stays, when it
        // leaves the stack pointer, the frame pointer and R alone.
        if (leavesFrameAlone(root))
            continue;
        if (!root || root->kind != kExprPush || !ExprNode::IsRegister(root->left) ||
            ExprNode::IsMemoryReference(root->left))
            return false;
        if (ExprNode::RegisterNumber(root->left) == reg)
            pushR = at;
    }

    const bool readOn = ReadOnAfterPush(cpu, file, entry, pushR, reg);

    std::vector<RealignedExit> exits;
    if (!RealignedExits(analysis_.blocks, sp, fp, reg, slot, exits))
        return false;
    if (exits.empty())
        return false;

    // The pushed R becomes the slot it takes.
    Statement *slotStatement = entry->statements.At(pushR);
    slotStatement->expr->root = RegisterOffsetAssign(sp, sp, kExprSub, slot, slot);
    gone.insert(gone.end(), rDefinition.begin(), rDefinition.end());
    auto removeAll = [](BasicBlock *block, std::vector<int> &indices) {
        std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
        for (auto i = indices.rbegin(); i != indices.rend(); ++i)
            block->statements.RemoveAt(*i);
    };
    // The exits first: an exit may be the entry itself.
    for (RealignedExit &work : exits)
        if (work.block != entry)
            removeAll(work.block, work.gone);
    for (RealignedExit &work : exits)
        if (work.block == entry)
            gone.insert(gone.end(), work.gone.begin(), work.gone.end());
    removeAll(entry, gone);
    if (readOn) {
        // R read on holds the arguments' address: the frame pointer plus
        // the saved frame pointer and the return address, set after the
        // prologue (which must open the entry for the frame to go).
        ExprNode *assign = RegisterOffsetAssign(reg, fp, kExprAdd, 2 * slot, slot);
        Statement *definition = NewStatement(kStmtExpression);
        definition->address = slotStatement->address;
        definition->expr = NewExprTree(assign);
        for (int i = 0; i < entry->statements.Count(); ++i)
            if (entry->statements.At(i) == slotStatement) {
                entry->statements.InsertAt(i + 1, definition);
                break;
            }
    }
    return true;
}

bool Proc::RemovePaddingPush()
{
    Processor *cpu = file ? file->processor : nullptr;
    BasicBlock *entry =
        analysis_.entryBlock ? analysis_.entryBlock : (analysis_.blocks.IsEmpty() ? nullptr : analysis_.blocks.At(0));
    if (!cpu || !entry)
        return false;
    const int sp = cpu->GetSPRegister();
    const int fp = cpu->GetFPRegister();
    // The pushes that open the entry ("fp = sp" may follow the frame
    // pointer's push).
    std::vector<int> pushed;
    int last = -1;
    for (int at = RealAtOrAfter(entry, 0); at < entry->statements.Count(); at = RealAtOrAfter(entry, at + 1)) {
        ExprNode *root = ExpressionRoot(entry, at);
        if (root && root->kind == kExprPush && root->left != root && ExprNode::IsRegister(root->left) &&
            !ExprNode::IsMemoryReference(root->left)) {
            pushed.push_back(ExprNode::RegisterNumber(root->left));
            last = at;
            continue;
        }
        if (root && root->kind == kExprAssign && pushed.size() == 1 && pushed[0] == fp &&
            IsRegisterNumbered(root->left, fp) && IsRegisterNumbered(root->right, sp))
            continue;
        // Register work the compiler scheduled before the pushes ("dec edi;
        // push rax") leaves the stack alone.
        if (pushed.empty() && root && root->kind == kExprAssign && root->left != root &&
            (IsTemporary(root->left) || (ExprNode::IsRegister(root->left) && !ExprNode::IsMemoryReference(root->left) &&
                                         ExprNode::RegisterNumber(root->left) != sp &&
                                         ExprNode::RegisterNumber(root->left) != fp)) &&
            !ReadsRegister(root, sp) && !ExprNode::FirstCall(root))
            continue;
        break;
    }
    if (last < 0 || pushed.back() == sp || pushed.back() == fp)
        return false;
    // Only a register the convention has callees change and that carries
    // no argument: its value on entry means nothing to the procedure.
    CallingConvention *cc = cpu->GetDefaultCallingConvention(file);
    if (!cc)
        return false;
    BitSet changed(static_cast<uint32_t>(std::max(cpu->GetRegisterCount(), 0)));
    cc->GetChangedRegisters(changed);
    const int reg = cpu->GetRootRegister(pushed.back()) >= 0 ? cpu->GetRootRegister(pushed.back()) : pushed.back();
    if (reg < 0 || static_cast<uint32_t>(reg) >= changed.nbits || !changed.Test(static_cast<uint32_t>(reg)))
        return false;
    for (int argument : ArgumentRegisters(*cc, cpu->pointerSize)) {
        const int whole = cpu->GetRootRegister(argument) >= 0 ? cpu->GetRootRegister(argument) : argument;
        if (whole == reg)
            return false;
    }
    ExprNode *padding = ExpressionRoot(entry, last);
    const int size = padding->size > 0 ? padding->size : cpu->pointerSize;
    // Every exit: "sp = sp + size", or a pop of the same size into
    // another register callees change (gcc's "pop rdx" before the return), then
    // the other registers popped in reverse order, then the return.
    auto scratch = [&](const ExprNode *place) {
        if (!ExprNode::IsRegister(place) || ExprNode::IsMemoryReference(place))
            return false;
        const int number = ExprNode::RegisterNumber(place);
        const int whole = cpu->GetRootRegister(number) >= 0 ? cpu->GetRootRegister(number) : number;
        // A pop back into the pushed register restores it: a save.
        return whole >= 0 && static_cast<uint32_t>(whole) < changed.nbits && changed.Test(static_cast<uint32_t>(whole)) &&
               whole != sp && whole != fp && whole != reg;
    };
    std::vector<std::pair<BasicBlock *, int>> popReleases;
    int exits = 0;
    for (BasicBlock *block : analysis_.blocks) {
        if (!block || block->statements.IsEmpty())
            continue;
        const int end = block->statements.Count() - 1;
        const Statement *ret = block->statements.At(end);
        ExprNode *retRoot = ret && ret->expr ? ret->expr->root : nullptr;
        if (!(ret && ret->kind == kStmtReturn) && !(retRoot && retRoot->kind == kExprReturn))
            continue;
        int j = RealAtOrBefore(block, end - 1);
        // A tail call (the jump made a call and a return at its address)
        // leaves after the same pops.
        if (ExprNode *call = ExpressionRoot(block, j))
            if (call->kind == kExprCall && block->statements.At(j)->address == ret->address)
                j = RealAtOrBefore(block, j - 1);
        for (size_t k = 0; k + 1 < pushed.size(); ++k, j = RealAtOrBefore(block, j - 1)) {
            ExprNode *pop = ExpressionRoot(block, j);
            if (!pop || pop->kind != kExprPop || !IsRegisterNumbered(pop->left, pushed[k]))
                return false;
        }
        ExprNode *release = ExpressionRoot(block, j);
        int64_t c = 0;
        if (release && release->kind == kExprPop && release->left != release && scratch(release->left) &&
            (release->size > 0 ? release->size : cpu->pointerSize) == size) {
            popReleases.emplace_back(block, j);
            ++exits;
            continue;
        }
        if (!release || release->kind != kExprAssign || !IsRegisterNumbered(release->left, sp) ||
            !RegisterPlus(release->right, sp, c) || c != size)
            return false;
        ++exits;
    }
    if (exits == 0)
        return false;
    entry->statements.At(last)->expr->root = RegisterOffsetAssign(sp, sp, kExprSub, size, cpu->pointerSize);
    for (const auto &release : popReleases)
        release.first->statements.At(release.second)->expr->root =
            RegisterOffsetAssign(sp, sp, kExprAdd, size, cpu->pointerSize);
    return true;
}

namespace {

// Whether ExprTree::SimplifySelfOps may rewrite a node of the tree: an
// "and" or "or" with a constant operand on the right, or an assignment,
// subtraction, exclusive or, "and" or "or" of two equal operands. Looks at
// kLooked nodes at most (a node shared or on a cycle counts each time it
// is met) and answers true past them, so the rewrite walks only the trees
// where it may change something. The answer does not depend on the order
// the nodes are met in (a match, or more nodes than that), so the walk
// takes them from a stack in place; an operand without operands of its
// own can match neither form and is only counted.
bool MaySimplifySelfOps(const ExprNode *root)
{
    constexpr int kLooked = 256;
    const ExprNode *pending[kLooked + 1];
    int count = 0;
    int looked = 0;
    if (root)
        pending[count++] = root;
    while (count > 0) {
        const ExprNode *node = pending[--count];
        if (++looked > kLooked)
            return true;
        const uint32_t kind = node->kind;
        const ExprNode *left = node->left != node ? node->left : nullptr;
        const ExprNode *right = node->right != node ? node->right : nullptr;
        if ((kind == kExprAnd || kind == kExprOr) && right && ExprNode::IsConstantValue(right))
            return true;
        // (SameTree answers false for a missing operand or two of
        // different kinds: those pairs are not asked.)
        if ((kind == kExprAssign || kind == kExprSub || kind == kExprXor || kind == kExprAnd || kind == kExprOr) &&
            left && right && left->kind == right->kind && ExprNode::SameTree(left, right))
            return true;
        for (const ExprNode *child : {right, left}) {
            if (!child)
                continue;
            const bool leaf = (!child->left || child->left == child) && (!child->right || child->right == child);
            if (leaf) {
                if (++looked > kLooked)
                    return true;
                continue;
            }
            // Every node on the stack is still to be counted.
            if (looked + count >= kLooked)
                return true;
            pending[count++] = child;
        }
    }
    return false;
}

} // namespace

void Proc::TranslateIdioms()
{
    RemoveStackRealignment();
    RemovePaddingPush();
    ReadBackStackTransfers();
    if (file && file->processor)
        DropPaddingBeforeFinalCalls(*this, *file, file->processor->GetSPRegister());
    if (Processor *cpu = file ? file->processor : nullptr) {
        const IdiomSites sites(*this);
        TrimKnownSystemCalls(*this, *cpu, sites);
        RemoveTruncationSwitches(*cpu, sites);
    }
    RewriteRoots(*this, [](ExprTree &tree) {
        return MaySimplifySelfOps(tree.root) ? tree.SimplifySelfOps(tree.root) : tree.root;
    });
}

void Proc::FoldConstants()
{
    RewriteRoots(*this, [](ExprTree &tree) { return tree.FoldConstants(tree.root); });
}

void Proc::ReturnTailCallResults()
{
    for (BasicBlock *block : analysis_.blocks) {
        if (!block || block == analysis_.exitBlock || !EndsInTailJump(block))
            continue;
        // The return made with the call the jump became (both at the
        // jump's address; what follows the return is not run), and the
        // statement with a tree before it.
        Statement *last[2] = {nullptr, nullptr};
        int found = 0;
        for (int i = block->statements.Count() - 1; i >= 0 && found < 2; --i) {
            Statement *s = block->statements.At(i);
            const bool tree = s && s->expr && s->expr->root;
            if (found == 0 && (!tree || s->kind != kStmtExpression || s->expr->root->kind != kExprReturn))
                continue;
            if (s && s->kind == kStmtExpression && !tree)
                continue;
            last[found++] = s;
        }
        Statement *ret = last[0];
        Statement *call = last[1];
        if (found < 2 || !ret || !call || ret->kind != kStmtExpression || call->kind != kStmtExpression ||
            ret->address != call->address)
            continue;
        ExprNode *returned = ret->expr->root;
        ExprNode *assign = call->expr->root;
        if (returned->kind != kExprReturn || !returned->left || assign->kind != kExprAssign || !assign->left ||
            !assign->right || assign->right->kind != kExprCall ||
            (returned->left->kind != kExprLocation && returned->left->kind != kExprParamLocation &&
             returned->left->kind != kExprSymbol) ||
            !ExprNode::SameTree(assign->left, returned->left))
            continue;
        // Nothing follows the call but the return: its result is what the
        // procedure returns.
        const Location *result = returned->left->kind == kExprSymbol ? nullptr : returned->left->payload.location;
        returned->left = assign->right;
        call->expr->root = nullptr;
        // A temporary that held only that result is declared no more.
        if (result && result->kind == kLocTemp) {
            bool used = false;
            ForEachExpression(*this, [&](ExprNode *root) {
                used = used || ExprNode::References(root, result);
                return root;
            });
            if (!used)
                RemoveUse(result);
        }
    }
}

void Proc::SimplifyStatements()
{
    ReturnTailCallResults();
    ForEachTopStatement(*this, [](BasicBlock *, Statement *s) {
        if (!s)
            return true;
        switch (s->kind) {
        case kStmtExpression:
        case kStmtReturn:
        case kStmtIf:
        case kStmtDoWhile:
        case kStmtWhile:
        case kStmtSwitch:
        case kStmtCase:
            if (s->expr)
                s->expr->Simplify();
            break;
        case kStmtFor:
            for (ExprTree *tree : {s->init, s->step, s->expr})
                if (tree)
                    tree->Simplify();
            break;
        default:
            break;
        }
        return true;
    });
}

void Proc::SimplifyAllStatements()
{
    ForEachTopStatement(*this, [](BasicBlock *, Statement *s) {
        if (s)
            s->Simplify();
        return true;
    });
}

void Proc::ResolveCharPtrMembers()
{
    if (!file)
        return;
    const SymbolTable &symbols = file->symbols;
    ForEachTopStatement(*this, [&symbols](BasicBlock *, Statement *s) {
        if (s && s->expr && s->expr->root)
            ExprNode::CharPtrOffsetToMember(s->expr->root, symbols);
        return true;
    });
}

// What the naming made of the addresses met in one pass of
// LocationsToSymbols. The pass enters no symbol or range (no string
// without an instruction's name is taken there) and the types it enters
// are found again by the same look-ups, so an address named once is named
// the same way again: the node it became is kept, as a copy linked into no
// tree (nothing rewrites it), and copied for each later use.
struct AddressAnswers {
    // An address that named something: `node` as the rewrite left it, its
    // operands fresh copies. A node wrapped in a cast (`whole` false) keeps
    // its own size; one replaced whole takes the answer's.
    struct Named {
        const ExprNode *node;
        bool whole;
    };
    static constexpr int32_t kNothing = -1;

    // kNothing or the index in `named`; 0, the map's free key, is kept
    // apart (named nothing) or never remembered (named something).
    const int32_t *Find(uint64_t address)
    {
        static const int32_t nothing = kNothing;
        if (address == 0)
            return zero ? &nothing : nullptr;
        return answers.Find(address);
    }
    void AddNothing(uint64_t address)
    {
        if (address == 0)
            zero = true;
        else
            answers.Insert(address, kNothing);
    }
    void AddNamed(uint64_t address, const ExprNode *node, bool whole)
    {
        if (address == 0)
            return;
        if (answers.Insert(address, static_cast<int32_t>(named.size())).second)
            named.push_back({node, whole});
    }

    FlatMap<uint64_t, int32_t> answers;
    std::vector<Named> named;
    bool zero = false;
};

void Proc::LocationsToSymbols(bool keepLocations)
{
    // The location list is filled again by the register renaming only.
    if (!keepLocations)
        analysis_.locations.RemoveAll();
    // The same few constants (stack adjustments, sizes, masks) recur in
    // most statements, and name nothing; the addresses of the same
    // functions and variables recur too: each is asked once. Only where
    // the naming enters no new strings, which could lie over one of them.
    AddressAnswers answers;
    AddressAnswers *remembered = (analysis_.addressNaming & kNameUnlistedStrings) ? nullptr : &answers;
    ForEachTopStatement(*this, [this, remembered](BasicBlock *, Statement *s) {
        if (s && s->expr && s->expr->root) {
            // A load of a fixed word (a literal pool) is its word, which
            // the propagation then carries into every use. (Only an
            // assignment of a load may be one: the rest are not asked.)
            ExprNode *root = s->expr->root;
            if (root->kind == kExprAssign && root->right && root->right != root && root->right->kind == kExprDeref)
                FoldConstantLoad(root);
            s->expr->root = LocationToSymbol(s->expr->root, remembered);
        }
        return true;
    });
}

namespace {

// Whether LocationToSymbol may change the tree: it holds a call, or a
// location that could be named (an absolute address, a register standing
// for a listed parameter when `parameters` is given, a constant or offset
// not already known to name nothing). Most statements hold only registers
// and the same few constants: they are passed over without the walk that
// names. A constant 0 is named only where it is called, which the call
// already answers. The check only reads, so a node shared by two parents
// may be met twice; a tree of more than kBudget nodes, or deeper than the
// stack, takes the naming walk.
bool MayNameSomething(const ExprNode *root, AddressAnswers *answers, bool hasFile, const Proc *parameters)
{
    constexpr int kBudget = 256;
    constexpr int kDepth = 32;
    // The right operands still to look at; a left operand is looked at
    // next without the stack.
    const ExprNode *stack[kDepth];
    int depth = 0;
    int budget = kBudget;
    const ExprNode *node = root;
    for (;;) {
        if (--budget < 0)
            return true;
        const uint32_t kind = node->kind;
        if (kind == kExprCall)
            return true;
        if ((kind == kExprLocation || kind == kExprParamLocation) && hasFile && node->GetLocation()) {
            const Location *where = node->GetLocation();
            switch (where->kind) {
            case kLocRegister:
                if (parameters && kind == kExprLocation && !(where->flags & kLocMemory) &&
                    ListedRegisterParameter(*parameters, where->reg))
                    return true;
                break;
            case kLocAbsolute:
                return true;
            case kLocRegOffset:
            case kLocConstant: {
                const uint64_t address = static_cast<uint64_t>(where->value);
                if (address == 0 && where->kind == kLocConstant)
                    break;
                const int32_t *known = answers ? answers->Find(address) : nullptr;
                if (!known || *known != AddressAnswers::kNothing)
                    return true;
                break;
            }
            default:
                break;
            }
        }
        const ExprNode *left = node->left != node ? node->left : nullptr;
        const ExprNode *right = node->right != node ? node->right : nullptr;
        if (left) {
            if (right) {
                if (depth == kDepth)
                    return true;
                stack[depth++] = right;
            }
            node = left;
        } else if (right) {
            node = right;
        } else if (depth > 0) {
            node = stack[--depth];
        } else {
            return false;
        }
    }
}

} // namespace

ExprNode *Proc::LocationToSymbol(ExprNode *root, AddressAnswers *answers)
{
    if (!root || !MayNameSomething(root, answers, file != nullptr, inferring ? nullptr : this))
        return root;
    // A constant 0 called names the procedure there (an object's call not
    // yet relocated); elsewhere it is a number. The called nodes are found
    // when the first 0 is met (most statements hold none): the rewrites
    // below leave every call's operand where it was and make no call.
    std::vector<const ExprNode *> called;
    bool calledFound = false;
    auto isCalled = [root, &called, &calledFound](const ExprNode *node) {
        if (!calledFound) {
            calledFound = true;
            ExprNode::VisitPreOrder(root, [&called](ExprNode *n) {
                if (n->kind == kExprCall && n->left && n->left != n)
                    called.push_back(n->left);
                return ExprNode::Walk::kDescend;
            });
        }
        return std::find(called.begin(), called.end(), node) != called.end();
    };
    // Every rewrite is made in place (no node is replaced), so a node
    // shared by two parents is rewritten for both and the root stays.
    VisitPostOrderOnce(root, [this, answers, &isCalled](ExprNode *node) {
        if (node->kind == kExprCall) {
            ExprNode *c = node->left;
            if (c && c->kind == kExprDeref)
                c = c->left;
            if (c && c->kind == kExprCast)
                c = c->left;
            if (c && c->kind == kExprAddressOf)
                c = c->left;
            if (c && c->kind == kExprSymbol) {
                if (Function *function = FunctionInOtherFiles(ImportedName(c->GetSymbol())))
                    BecomeSymbol(node->left, function);
            }
            // A constant call target named the declared function there.
            // Without a calling convention nothing places its parameters
            // and the call would count as changing every register: the
            // procedure at that address is called instead (as for an
            // absolute target), whose register sets tell what the call
            // reads and changes.
            ExprNode *callee = node->left != node ? node->left : nullptr;
            Symbol *named = callee && callee->kind == kExprSymbol ? callee->GetSymbol() : nullptr;
            if (named && named->kind == kSymFunction && file) {
                const ProcList *procs = ProcList::ForFile(file->symbols);
                Proc *proc = procs ? procs->FindByAddress(named->GetAddress()) : nullptr;
                if (proc && proc->function == named && !proc->convention)
                    BecomeSymbol(callee, proc);
            }
            return true;
        }
        if (node->kind != kExprLocation && node->kind != kExprParamLocation)
            return true;
        const Location *where = node->GetLocation();
        if (!where || !file)
            return true;
        if (where->kind == kLocRegister) {
            // A register that holds a declared parameter for the whole
            // procedure is that parameter (not while the inference still
            // reads the registers' uses).
            const bool plain = node->kind == kExprLocation && !(where->flags & kLocMemory);
            Variable *parameter = plain && !inferring ? ListedRegisterParameter(*this, where->reg) : nullptr;
            if (parameter) {
                const int16_t size = node->size;
                BecomeSymbol(node, parameter);
                node->size = size;
                node->type = parameter->type;
            }
            return true;
        }
        if (where->kind == kLocAbsolute) {
            const ProcList *procs = ProcList::ForFile(file->symbols);
            Proc *proc = procs ? procs->FindByAddress(where->address) : nullptr;
            if (proc && file->FindSectionByAddress(where->address))
                BecomeSymbol(node, proc);
            else if (!proc)
                if (Function *function = file->symbols.FindProcByAddress(where->address))
                    BecomeSymbol(node, function);
            return true;
        }
        if (where->kind != kLocRegOffset && where->kind != kLocConstant)
            return true;
        const uint64_t address = static_cast<uint64_t>(where->value);
        // 0 is the null pointer or the number, never the symbol that an
        // object file's first section starts with.
        if (address == 0 && where->kind == kLocConstant && !isCalled(node))
            return true;
        if (const int32_t *known = answers ? answers->Find(address) : nullptr) {
            if (*known == AddressAnswers::kNothing)
                return true;
            const AddressAnswers::Named &answer = answers->named[static_cast<size_t>(*known)];
            const int16_t size = node->size;
            *node = *answer.node;
            if (node->left)
                node->left = ExprNode::CopyTree(node->left, false);
            if (node->right)
                node->right = ExprNode::CopyTree(node->right, false);
            if (!answer.whole)
                node->size = size;
            return true;
        }
        ExprNode *t = AddressToNode(Address(address));
        if (!t) {
            if (answers)
                answers->AddNothing(address);
            return true;
        }
        const Symbol *named = t->kind == kExprSymbol ? t->GetSymbol() : nullptr;
        // A function or procedure is named; a sum is already an address.
        const bool whole = (named && (named->kind == kSymFunction || named->kind == kSymProc)) || t->kind == kExprAdd;
        if (whole)
            *node = *t;
        else
            MakeAddressCast(node, t, t->type);
        if (answers)
            answers->AddNamed(address, ExprNode::CopyTree(node, false), whole);
        return true;
    });
    return root;
}

ExprNode *Proc::AddressToNode(Address address)
{
    if (!file || !file->FindSectionByAddress(address))
        return nullptr;
    SymbolTable &symbols = file->symbols;
    AddrRange *range = symbols.FindRangeAt(address);
    // A string no instruction named counts only where it was found.
    if (range && range->kind == kUnlistedString && !(analysis_.addressNaming & kNameUnlistedStrings))
        range = nullptr;
    if (Symbol *s = PickSymbolByKind(symbols.FindSymbolAt(address))) {
        Symbol *named = s;
        if ((s->kind == kSymLabel || s->kind == kSymProc) && s->name)
            if (Function *function = FunctionInOtherFiles(s->NameText()))
                named = function;
        if (range) {
            ExprNode *text = CurrentProcContext().NewNode(kExprString);
            text->payload.string = range;
            return text;
        }
        ExprNode *node = NewSymbolNode(named);
        node->type = named->type;
        return node;
    }
    if (!range && (analysis_.addressNaming & kNameUnlistedStrings))
        range = UnlistedStringAt(address);
    if (range) {
        ExprNode *text = CurrentProcContext().NewNode(kExprString);
        text->payload.string = range;
        return text;
    }
    Symbol *s = PickSymbolByKind(symbols.FindSymbolAtOrBefore(address));
    // A data label (a symbol of the file without debug information) stands
    // for a variable of unknown type.
    if (!s || (s->kind != kSymVariable && s->kind != kSymLabel) || s->location.kind != kLocAbsolute ||
        (s->kind == kSymLabel && !(analysis_.addressNaming & kNameInside)))
        return nullptr;
    const Address start = s->location.address;
    if (address < start)
        return nullptr;
    const uint64_t offset = address.Value() - start.Value();
    if (s->type && s->type->kind == kTypeStruct) {
        if (offset >= s->type->size)
            return nullptr;
        Member *member = Type::FindMemberAt(s->type, static_cast<uint32_t>(offset), true);
        if (!member)
            return nullptr;
        ExprNode *access = CurrentProcContext().NewNode(kExprMember);
        access->left = NewSymbolNode(s);
        access->payload.member = member;
        access->type = member->type;
        return access;
    }
    return (analysis_.addressNaming & kNameInside) ? InsideVariable(s, address, offset) : nullptr;
}

AddrRange *Proc::UnlistedStringAt(Address address)
{
    // Longest text taken for a string no instruction named.
    constexpr uint64_t kLongest = 4096;
    Section *section = file->FindSectionByAddress(address);
    // A segment of code and read-only data together (one ELF segment
    // holding .text and .rodata): the file map's region of the address
    // tells which of the two it is.
    if (section && (section->flags & kSectExecute) && !(section->flags & (kSectWrite | kSectZeroFill))) {
        Section *region = file->fileMap.FindByAddress(address);
        if (region && region->IsMapped() && region->ContainsAddress(address) && (region->flags & kSectRead) &&
            !(region->flags & (kSectWrite | kSectExecute | kSectZeroFill)) &&
            region->FileOffsetOf(address) == section->FileOffsetOf(address))
            section = region;
    }
    // An address into a known string is the rest of that string: the
    // linker keeps one copy of a string that ends another ("%d %d\n" in
    // "%d %d %d %d\n"), and code may point past a string's first bytes.
    const AddrRange *holder = file->symbols.FindRange(address);
    const bool inText = holder && (holder->kind == AddrRange::kString || holder->kind == kUnlistedString);
    if (!section || !section->IsMapped() || (section->flags & (kSectWrite | kSectExecute | kSectZeroFill)) ||
        !section->ContainsAddress(address) || (holder && !inText))
        return nullptr;
    const uint64_t inSection = address.Value() - section->start.Value();
    const uint64_t start = section->fileOffset + inSection;
    const uint64_t end = std::min<uint64_t>(section->fileOffset + static_cast<uint64_t>(section->size), file->fileSize);
    if (start >= end)
        return nullptr;
    const uint32_t saved = file->Tell();
    // A string starts after a byte no text holds, such as its 0 (or at
    // the section's start): no address into the middle of a text.
    bool starts = inSection == 0 || inText;
    if (!starts && file->Seek(static_cast<uint32_t>(start - 1))) {
        const uint8_t before = file->ReadByte();
        starts = before == 0 || !IsStringByte(before);
    }
    // Past the first bytes of a text: the rest of it, as long as the text
    // itself is one (the linker's merge of a string into another's tail
    // leaves no 0 in front of the shorter one).
    bool within = false;
    if (!starts) {
        const uint64_t first = static_cast<uint64_t>(section->fileOffset);
        uint64_t at = start - 1;
        for (uint64_t walked = 0; walked <= kLongest; ++walked) {
            if (at == first) {
                within = true;
                break;
            }
            if (!file->Seek(static_cast<uint32_t>(at - 1)))
                break;
            const uint8_t b = file->ReadByte();
            if (b == 0 || !IsStringByte(b)) {
                within = true;
                break;
            }
            --at;
        }
        starts = within;
    }
    uint64_t length = 0;
    bool ended = false;
    if (starts && file->Seek(static_cast<uint32_t>(start))) {
        for (uint64_t at = start; at < end && length <= kLongest; ++at) {
            const uint8_t b = file->ReadByte();
            if (b == 0) {
                ended = true;
                break;
            }
            if (!IsStringByte(b))
                break;
            ++length;
        }
    }
    file->Seek(saved);
    // The rest of a text is taken when it is no stray character or two.
    constexpr uint64_t kShortestRest = 4;
    if (!ended || length == 0 || length > kLongest || (within && length < kShortestRest))
        return nullptr;
    AddrRange *range = file->symbols.AddRange(address, kUnlistedString);
    if (range)
        range->length = static_cast<int32_t>(length + 1);
    return range;
}

ExprNode *Proc::InsideVariable(Symbol *variable, Address address, uint64_t offset)
{
    const Type *type = variable->kind == kSymVariable ? Type::ResolveAlias(variable->type) : nullptr;
    if (type && type->size > 0) {
        if (offset >= type->size)
            return nullptr;
        // An element of an array: the variable indexed.
        const Type *element = type->kind == kTypeArray ? Type::ResolveAlias(type->target) : nullptr;
        if (element && element->size > 0 && offset % element->size == 0) {
            ExprNode *index = CurrentProcContext().NewNode(kExprConstant);
            index->payload.value = static_cast<int64_t>(offset / element->size);
            ExprNode *item = CurrentProcContext().NewNode(kExprArrayElement);
            item->left = NewSymbolNode(variable);
            item->right = index;
            item->type = type->target;
            item->size = static_cast<int16_t>(element->size);
            return item;
        }
    } else {
        // A variable without a type whose storage has a width (an import
        // slot, or the object a copy relocation places in the program's
        // own data) is that wide: a stripped program's data past it is not
        // part of it, however far away the next symbol is.
        if (variable->kind == kSymVariable)
            for (const VarLocation *held : static_cast<Variable *>(variable)->locations) {
                const Location *place = held ? held->location : nullptr;
                if (place && place->kind == kLocAbsolute && place->size > 0 && offset >= place->size)
                    return nullptr;
            }
        // Otherwise it reaches as far as the next symbol within its
        // section, in data only.
        const Section *section = file->FindSectionByAddress(address);
        if (!section || section != file->FindSectionByAddress(variable->location.address) ||
            (section->flags & kSectExecute))
            return nullptr;
        const AddrLocation *next = file->symbols.symbolsByAddress.FindNext(variable->location.address);
        if (next && next->address <= address)
            return nullptr;
    }
    // A byte offset from the variable's address.
    ExprNode *base = CurrentProcContext().NewNode(kExprConstant);
    MakeAddressCast(base, NewSymbolNode(variable), nullptr);
    ExprNode *bytes = CurrentProcContext().NewNode(kExprConstant);
    bytes->payload.value = static_cast<int64_t>(offset);
    ExprNode *sum = CurrentProcContext().NewNode(kExprAdd);
    sum->left = base;
    sum->right = bytes;
    sum->size = static_cast<int16_t>(file->processor && file->processor->pointerSize > 0 ? file->processor->pointerSize : 4);
    return sum;
}

void Proc::MakeAddressCast(ExprNode *node, ExprNode *target, Type *type)
{
    Type *pointer = nullptr;
    if (type) {
        pointer = PrintType(type);
    } else if (file) {
        SymbolTable &symbols = file->symbols;
        pointer = symbols.FindType("char *");
        if (!pointer) {
            Type *character = symbols.FindType("char");
            if (!character) {
                character = new Type();
                character->kind = kTypeInteger;
                character->name.Assign("char");
                character->size = 1;
                symbols.AddType(character);
            }
            pointer = new Type();
            pointer->kind = kTypePointer;
            pointer->name.Assign("char *");
            pointer->target = character;
            pointer->size = 4;
            pointer->analysisClass = 9;
            symbols.AddType(pointer);
        }
    }
    ExprNode *address = CurrentProcContext().NewNode(kExprAddressOf);
    address->left = target;
    const int16_t size = node->size;
    node->Init(kExprCast);
    node->size = size;
    node->type = pointer;
    node->left = address;
}

Type *Proc::PrintType(Type *type)
{
    if (!file)
        return nullptr;
    String text;
    Type::Print(type, text, false, false);
    text.Append(" *");
    SymbolTable &symbols = file->symbols;
    if (Type *found = symbols.FindType(text.Text()))
        return found;
    Type *pointer = new Type();
    pointer->kind = kTypePointer;
    pointer->name.Assign(text.Text());
    pointer->target = type;
    pointer->size = static_cast<uint16_t>(file->processor ? file->processor->pointerSize : 4);
    pointer->analysisClass = type && type->analysisClass == kTypeClassDeclared ? kTypeClassDeclared
                                                                               : kTypeClassIntOrPtr;
    symbols.AddType(pointer);
    return pointer;
}

void Proc::AssignCallResults()
{
    Processor *processor = file ? file->processor : nullptr;
    if (!processor)
        return;
    // The callee's results as a direct call's (m68k's "lea f,a2; jsr (a2)"
    // twice: the first call's long long pair, which the propagation would
    // name only after this step).
    NameCallsThroughLoadedRegisters(*this);
    // The integer result register; a processor that names none (SPARC)
    // may still return in its floating-point one.
    Location result;
    const bool named = processor->GetReturnLocation(result) && result.kind == kLocRegister;
    const int floatRoot = FloatResultRoot(*processor);
    if (!named && floatRoot < 0)
        return;
    const uint16_t reg = named ? result.reg : 0;
    const int count = processor->GetRegisterCount();
    BitSet outputs(static_cast<uint32_t>(count > 0 ? count : 0));
    // The result register or the register containing it (x86_64's rax
    // for eax) left as an output.
    const int resultRoot = named ? processor->GetRootRegister(reg) : -1;
    // The procedure's own result register (SPARC's %i0 after a save, where
    // its calls leave theirs in %o0).
    Location own;
    const bool ownNamed = named && OwnReturnLocation(own) && own.kind == kLocRegister && own.reg < count;
    const uint16_t ownReg = ownNamed ? own.reg : 0;
    const int ownRoot = ownNamed ? processor->GetRootRegister(ownReg) : -1;
    auto leavesResult = [&](const BitSet &set) {
        return named && (set.Test(reg) ||
                         (resultRoot >= 0 && resultRoot < count && set.Test(static_cast<uint32_t>(resultRoot))));
    };
    // The floating-point result register, named as the processor gives it
    // (xmm0, fp0, f1, f0), when the procedure leaves its result there
    // instead.
    auto leavesFloat = [&](const BitSet &set) {
        return floatRoot >= 0 && !leavesResult(set) && static_cast<uint32_t>(floatRoot) < set.nbits &&
               set.Test(static_cast<uint32_t>(floatRoot));
    };

    ForEachTopStatement(*this, [&](BasicBlock *block, Statement *s) {
        ExprNode *root = s && s->expr ? s->expr->root : nullptr;
        if (!root)
            return true;
        if (root->kind == kExprReturn) {
            if (!root->left) {
                GetOwnOutputRegs(outputs);
                const bool leavesOwn = ownNamed && (outputs.Test(ownReg) || (ownRoot >= 0 && ownRoot < count &&
                                                                          outputs.Test(static_cast<uint32_t>(ownRoot))));
                const int wide = leavesOwn && processor->pointerSize == 4
                                     ? WideResultSource(block, block->statements.IndexOf(s), ownReg)
                                     : -1;
                // Both result words of a procedure that returns one 64-bit
                // value in them (big-endian: the high word in the first).
                const int second = ResultPairSecond(*processor, ownReg);
                const bool product = wide < 0 && leavesOwn && pairResult == kOwnPairResult && second >= 0;
                if (wide >= 0) {
                    // The long long the pair holds, whole.
                    root->left = NewRegisterNode(static_cast<uint16_t>(wide));
                    root->left->payload.location->size = 8;
                    root->left->size = 8;
                } else if (product) {
                    // Both words, "__quad(high, low)", until the propagation
                    // shows the value they make (JoinPairResults).
                    ExprNode *pair = CurrentProcContext().NewNode(kExprIntrinsic);
                    pair->payload.value = kIntrinsicQuad;
                    const uint16_t other = static_cast<uint16_t>(second);
                    pair->left = NewRegisterNode(file->bigEndian ? ownReg : other);
                    pair->right = NewRegisterNode(file->bigEndian ? other : ownReg);
                    pair->size = 8;
                    root->left = pair;
                } else if (leavesOwn)
                    root->left = NewRegisterNode(ownReg);
                else if (leavesFloat(outputs))
                    root->left = NewRegisterNode(static_cast<uint16_t>(floatRoot));
            }
            return true;
        }
        if (root->kind != kExprCall)
            return true;
        ExprNode *callee = root->left;
        if (callee && callee->kind == kExprDeref) {
            ExprNode *inner = callee->left;
            while (inner && inner->kind == kExprCast && inner->left != inner)
                inner = inner->left;
            if (inner && inner->kind == kExprAddressOf)
                inner = inner->left;
            if (!inner || inner->kind != kExprSymbol)
                return true;
            const char *name = ImportedName(inner->GetSymbol());
            if (!name)
                return true;
            Function *function = nullptr;
            GrowableArray<Symbol *> found;
            if (file->symbols.FindSymbols(name, found))
                for (int i = 0; i < found.Count() && !function; ++i)
                    if (found.At(i) && found.At(i)->kind == kSymFunction)
                        function = static_cast<Function *>(found.At(i));
            if (!function)
                function = FunctionInOtherFiles(name);
            if (!function)
                return true;
            root->left = NewSymbolNode(function);
        }
        if (!root->left || root->left->kind != kExprSymbol)
            return true;
        Symbol *called = ExprNode::CalledSymbol(root);
        bool assign = false;
        bool inFloat = false;
        uint16_t into = reg;
        if (called && called->kind == kSymFunction) {
            const Function *function = static_cast<const Function *>(called);
            const Type *type = Type::ResolveAlias(function->returnType);
            assign = named && type && ReturnsInRegister(type->kind);
            inFloat = type && type->kind == kTypeFloat && floatRoot >= 0;
            if (assign)
                into = static_cast<uint16_t>(DeclaredResultRegister(*processor, reg, function));
        } else if (called && called->kind == kSymProc) {
            static_cast<Proc *>(called)->GetOutputRegs(outputs);
            assign = leavesResult(outputs);
            inFloat = !assign && leavesFloat(outputs);
            // A callee that returns one 64-bit value in the pair of result
            // registers (big-endian: the high word first) gives it to an
            // 8-byte temporary, which the two registers then take apart:
            //   t = f(); o0 = t >> 32; o1 = (unsigned)t
            // On a little-endian machine the same for a callee whose own
            // code makes the value (edx:eax, r1:r0):
            //   t = f(); edx = t >> 32; eax = (unsigned)t
            const Proc *callee = static_cast<const Proc *>(called);
            const int second = ResultPairSecond(*processor, reg);
            const bool pairCall = callee->pairResult && second >= 0 &&
                                  (file->bigEndian || (callee->pairResult & kOwnPairResult));
            if (assign && !inFloat && pairCall) {
                ExprNode *temp = nullptr;
                Statement *made = frame_statements::NewTempAssignment(*this, s, root, 8, temp);
                const int at = block->statements.IndexOf(s);
                if (made && temp && at >= 0) {
                    NoteLocation(temp->payload.location);
                    NoteLocationNode(temp);
                    s->expr->root = made->expr->root;
                    ExprNode *shift = NewExprNode(kExprShr);
                    shift->left = ExprNode::Clone(temp);
                    NoteLocationNode(shift->left);
                    shift->right = NewExprNode(kExprConstant);
                    shift->right->payload.value = 32;
                    shift->size = 4;
                    const uint16_t other = static_cast<uint16_t>(second);
                    ExprNode *high = NewExprNode(kExprAssign);
                    high->left = NewRegisterNode(file->bigEndian ? reg : other);
                    high->right = shift;
                    ExprNode *low = NewExprNode(kExprAssign);
                    low->left = NewRegisterNode(file->bigEndian ? other : reg);
                    low->right = ExprNode::Clone(temp);
                    NoteLocationNode(low->right);
                    // Each register takes a word: "(unsigned)t", so that
                    // what stores it stores 4 bytes.
                    if (Type *word = file->symbols.FindType("unsigned int")) {
                        ExprNode *cast = NewExprNode(kExprCast);
                        cast->left = low->right;
                        cast->size = 4;
                        cast->type = word;
                        low->right = cast;
                    }
                    int next = at + 1;
                    for (ExprNode *word : {high, low}) {
                        Statement *statement = NewStatement(kStmtExpression);
                        statement->address = s->address;
                        statement->stackOffset = s->stackOffset;
                        statement->expr = NewExprTree(word);
                        block->statements.InsertAt(next++, statement);
                    }
                    return true;
                }
            }
        }
        if (assign || inFloat) {
            ExprNode *assignment = CurrentProcContext().NewNode(kExprAssign);
            assignment->left = NewRegisterNode(inFloat ? static_cast<uint16_t>(floatRoot) : into);
            assignment->right = root;
            s->expr->root = assignment;
        }
        return true;
    });
}


