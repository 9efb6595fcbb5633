// DataFlow and calls: the arguments a call gets from its callee's
// convention; the resolution of its callee (import slots, prototypes of
// other files, procedures by name); its stack arguments, which a
// CallArgumentCollector collects; what it kills; its result register;
// and the calls-parameters step.
//
// Arguments by convention (before liveness, once per call):
//   f(...)            f(r1, r2, ..., ...)   r1, r2 the registers the
//                                           convention places the first
//                                           parameters in, ahead of the
//                                           arguments the call has
// Result (a bare call that got its arguments, its callee has a result):
//   f(...)            r = f(...)            r the return register
// Kill at a call: the callee's changed and result registers; when they are
// not known (a callee that is a location, an unresolved pointer, a label,
// an import, a function whose convention has no register sets) those of
// the processor's default convention, or every register on a processor
// without one; and every definition loading memory.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/RegisterParameters.h"
#include "decompiler/ResultRegisters.h"
#include "foundation/ReportError.h"
#include "ircore/BitSet.h"
#include "decompiler/dataflow/CallArgumentCollector.h"
#include "decompiler/dataflow/DataFlow.h"
#include "decompiler/dataflow/FormatKinds.h"
#include "decompiler/dataflow/RegisterUncolor.h"
#include "ir/RepeatableWalk.h"
#include "decompiler/dataflow/ScratchSet.h"
#include "decompiler/dataflow/UnknownCallArguments.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/NodeSet.h"
#include "ir/ProcContext.h"
#include "ir/ProjectServices.h"
#include "ir/Statement.h"
#include "ir/StatementRoots.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "processors/Register.h"

namespace {

constexpr const char kImportPrefix[] = "__imp__";
// The label address whose calls are resolved by name in other files.
constexpr uint64_t kResolvedLabelAddress = 0x401440;
// Most stack bytes the further arguments of one formatted call take.
constexpr int64_t kMaxFormatStackBytes = 1024;

// The symbol node under casts and one address-of, or none.
ExprNode *SymbolUnder(ExprNode *operand)
{
    operand = DataFlow::UnderCastsAndAddressOf(operand);
    return operand && operand->kind == kExprSymbol && operand->payload.symbol ? operand : nullptr;
}

// Whether the function's return type is not void.
bool ReturnsValue(const Function *function)
{
    if (!function || !function->returnType)
        return false;
    const Type *type = Type::ResolveAlias(function->returnType);
    return type && type->kind != kTypeVoid;
}

// Whether the function's convention has the callee remove its arguments.
bool CalleeCleans(const Function *function)
{
    return function && function->convention && function->convention->CalleeCleansStack();
}

// Whether a block that leads into `block` writes the register whose root
// is `root`; or, a few blocks further back, one that leads into a block
// that neither reads nor changes it (calls of procedures of the program
// that leave it alone pass): gcc keeps further arguments of printf in
// their registers across a branch and such calls.
bool WrittenOnTheWayIn(Processor *cpu, int root, const BasicBlock *block, int depth)
{
    constexpr int kMaxBlocksBack = 3;
    for (const BasicBlock *other : block->predecessors) {
        bool written = false;
        for (int j = 0; other && !written && j < other->statements.Count(); ++j) {
            ExprNode *tree = RootOf(other->statements.At(j));
            if (!tree)
                continue;
            ExprNode::VisitPreOrder(tree, [&](ExprNode *n) {
                if ((n->kind == kExprAssign || n->kind == kExprPop) && n->left && n->left != n &&
                    ExprNode::IsRegister(n->left) && !(n->left->payload.location->flags & kLocMemory) &&
                    cpu->GetRootRegister(ExprNode::RegisterNumber(n->left)) == root)
                    written = true;
                return written || ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
            });
        }
        if (written)
            return true;
    }
    if (depth >= kMaxBlocksBack)
        return false;
    for (const BasicBlock *other : block->predecessors) {
        if (!other || other == block)
            continue;
        bool passes = true;
        for (int j = 0; passes && j < other->statements.Count(); ++j) {
            const Statement *s = other->statements.At(j);
            if (s && s->kind == kStmtAssembly) {
                passes = false;
                break;
            }
            ExprNode *tree = RootOf(s);
            if (!tree)
                continue;
            ExprNode::VisitPreOrder(tree, [&](ExprNode *n) {
                if (ExprNode::IsRegister(n) && cpu->GetRootRegister(ExprNode::RegisterNumber(n)) == root)
                    passes = false;
                if (n->kind == kExprCall) {
                    const Proc *known = CalledProc(n);
                    if (!known || known->jumpsOut ||
                        (!known->convention && (!known->changedRegs || !known->outputRegs)) ||
                        ProcTouchesRegister(*known, *cpu, root, true))
                        passes = false;
                }
                return passes ? ExprNode::Walk::kDescend : ExprNode::Walk::kSkip;
            });
        }
        if (passes && WrittenOnTheWayIn(cpu, root, other, depth + 1))
            return true;
    }
    return false;
}

// Whether the block sets the register (or a part of it) up for the
// call at `index`: written before it, not read since, and no call
// between that may read or change it; or, where the block's start
// comes first, written in a block that leads into it.
bool SetUpForCall(Processor *cpu, int reg, const BasicBlock *block, int index)
{
    if (!cpu || !block || index > block->statements.Count())
        return false;
    const int root = cpu->GetRootRegister(reg);
    const int count = cpu->GetRegisterCount();
    if (root < 0 || root >= count)
        return false;
    for (int j = index - 1; j >= 0; --j) {
        const Statement *s = block->statements.At(j);
        if (s && s->kind == kStmtAssembly)
            return false;
        ExprNode *tree = RootOf(s);
        if (!tree)
            continue;
        bool written = false;
        bool read = false;
        const ExprNode *call = nullptr;
        ExprNode::VisitPreOrder(tree, [&](ExprNode *n) {
            if ((n->kind == kExprAssign || n->kind == kExprPop) && n->left && n->left != n &&
                ExprNode::IsRegister(n->left) && !(n->left->payload.location->flags & kLocMemory)) {
                written = written || cpu->GetRootRegister(ExprNode::RegisterNumber(n->left)) == root;
                return ExprNode::Walk::kSkipLeft;
            }
            if (ExprNode::IsRegister(n) && cpu->GetRootRegister(ExprNode::RegisterNumber(n)) == root)
                read = true;
            if (n->kind == kExprCall && !call)
                call = n;
            return ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
        });
        // Read after its last write: a value the caller keeps there.
        if (read)
            return false;
        if (written)
            return true;
        if (!call)
            continue;
        const Proc *known = CalledProc(call);
        if (!known || known->jumpsOut || (!known->convention && (!known->changedRegs || !known->outputRegs)) ||
            ProcTouchesRegister(*known, *cpu, root, true))
            return false;
    }
    // Set on the way into the block (in a branch before a join): an
    // argument when a block that leads here writes the register.
    return WrittenOnTheWayIn(cpu, root, block, 0);
}

// Whether, going back from statement `index` of the block, a call that
// changes the register comes before any write of it: what the register
// holds at the call is what that earlier call left, no argument.
bool ClobberedBeforeCall(Processor *cpu, int reg, const BasicBlock *block, int index)
{
    if (!cpu || !block || index > block->statements.Count())
        return false;
    const int root = cpu->GetRootRegister(reg);
    const int count = cpu->GetRegisterCount();
    if (root < 0 || root >= count)
        return false;
    for (int j = index - 1; j >= 0; --j) {
        const Statement *s = block->statements.At(j);
        // An untranslated instruction may set it.
        if (s && s->kind == kStmtAssembly)
            return false;
        ExprNode *tree = RootOf(s);
        if (!tree)
            continue;
        const ExprNode *call = nullptr;
        if (TreeWritesRegister(tree, *cpu, root, call))
            return false;
        if (!call)
            continue;
        // A procedure of the program that neither changes nor returns in
        // the register leaves it as it was.
        const Proc *known = CalledProc(call);
        if (!known || known->jumpsOut || (!known->convention && (!known->changedRegs || !known->outputRegs)) ||
            ProcTouchesRegister(*known, *cpu, root))
            return true;
    }
    return false;
}
} // namespace

void DataFlow::CreateCallArguments()
{
    if (!proc)
        return;
    for (BasicBlock *block : proc->Analysis().blocks) {
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count(); ++i)
            if (ExprNode *root = RootOf(block->statements.At(i)))
                CreateCallArgumentsFor(root, block, i);
    }
    if (!flagUnknownCallsGiven)
        AddUnknownCallArguments(*proc);
}
ExprNode *DataFlow::SymbolCall(ExprNode *tree, Symbol *&symbol)
{
    symbol = nullptr;
    // The first call in the order node, left operands, right operands (a
    // node met again holds no call: the walk ends at the first).
    ExprNode *call = nullptr;
    VisitPreOrderRepeatable(
        tree,
        [&call](ExprNode *n) {
            if (!call && n->kind == kExprCall)
                call = n;
            return call || ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
        },
        [&call] { call = nullptr; });
    if (!call)
        return nullptr;
    ExprNode *callee = call->left;
    if (callee && callee->kind == kExprDeref) {
        callee = callee->left;
        for (int guard = 0; callee && callee->kind == kExprCast && guard < kMaxTreeDepth; ++guard)
            callee = callee->left;
    }
    if (!callee || callee->kind != kExprSymbol || !callee->payload.symbol)
        return nullptr;
    symbol = callee->payload.symbol;
    return call;
}

void DataFlow::CreateCallArgumentsFor(ExprNode *tree, const BasicBlock *block, int index)
{
    Symbol *symbol = nullptr;
    ExprNode *call = SymbolCall(tree, symbol);
    if (!call)
        return;
    if (symbol->kind == kSymFunction) {
        if (Function *function = dynamic_cast<Function *>(symbol))
            AssignCallArguments(call, function, nullptr, block, index);
    } else if (symbol->kind == kSymProc) {
        if (Proc *callee = dynamic_cast<Proc *>(symbol))
            AssignCallArguments(call, callee->function, callee, block, index);
    }
}

namespace {

// The first register of a pair that holds one 8-byte argument, marked for
// ConventionArgumentLinks: a size of 8 on a register place (a register
// of 4 bytes never has it), kLocFloat for a double.
Location MarkPairFirst(Location where, bool isDouble)
{
    where.size = 8;
    if (isDouble)
        where.flags |= kLocFloat;
    return where;
}

// The first storage place of a parameter, or none.
Location *FirstPlace(const Variable *p)
{
    return p && p->locations.Count() > 0 && p->locations.At(0) ? p->locations.At(0)->location : nullptr;
}

// The registers the parameters go in, up to the first that goes elsewhere:
// by the convention (`state` follows it), else by each one's own place.
std::vector<Location> ParameterRegisters(CallingConvention *cc, ParamState &state,
                                         const GrowableArray<Variable *> &params, const Proc *callee, Processor *cpu)
{
    std::vector<Location> registers;
    for (Variable *p : params) {
        if (!p)
            break;
        Location where;
        Location second;
        int ownReg = -1; // the register as the callee names it
        if (cc && cc->NextRegisterPair(state, p->type, &where, &second)) {
            // Two registers, one argument (a double or a long long).
            const Type *type = Type::ResolveAlias(p->type);
            registers.push_back(MarkPairFirst(where, type && type->kind == kTypeFloat));
            registers.push_back(second);
            continue;
        }
        // A struct by value: one argument per word its registers hold (a
        // later step joins them); its words past the registers end them.
        std::vector<Location> words;
        if (cc && cc->NextAggregateRegisters(state, p->type, words)) {
            registers.insert(registers.end(), words.begin(), words.end());
            const int32_t word = cpu && cpu->pointerSize > 0 ? cpu->pointerSize : 4;
            if (static_cast<int64_t>(words.size()) * word < CallingConvention::StackBytes(p->type, word))
                break;
            continue;
        }
        if (cc) {
            if (!cc->NextArgLocation(state, p->type, &where))
                break;
        } else if (Location *own = FirstPlace(p)) {
            where = *own;
            ownReg = where.kind == kLocRegister ? where.reg : -1;
            // A callee's register as the caller names it (a callee that
            // opens a register window takes its %iN in the caller's %oN).
            if (callee && callee->opensWindow && cpu && where.kind == kLocRegister) {
                const int caller = cpu->CallerRegister(where.reg);
                if (caller < 0)
                    break;
                where.reg = static_cast<uint16_t>(caller);
            }
        } else {
            break;
        }
        // A struct the convention puts on the stack (x86-64's larger ones)
        // leaves the registers to the parameters after it.
        if (where.kind != kLocRegister && cc && where.kind == kLocFrame && CallingConvention::IsAggregate(p->type))
            continue;
        if (where.kind != kLocRegister)
            break;
        // A callee whose own code takes this register and the next as the
        // two words of one 8-byte value.
        if (!cc && callee && ownReg >= 0 && ownReg < 31 && (callee->pairParams & (1u << ownReg)))
            where = MarkPairFirst(where, (callee->pairDoubles & (1u << ownReg)) != 0);
        registers.push_back(where);
    }
    return registers;
}

// The further argument registers of a call of a prototype with "...": the
// next registers of the convention (for arguments of type `further`) that
// the caller set up for the call at `index` of the block. Where one is not
// set up but the convention would pass an 8-byte argument in the two
// after it (the gap before a pair: printf("%f", d) on ARM passes r0 and
// r2:r3), those two go on when the caller set them up.
void AddFurtherRegisters(CallingConvention &cc, ParamState &state, Type *further, Processor *cpu,
                         const BasicBlock *block, int index, std::vector<Location> &registers)
{
    constexpr size_t kMaxFurtherRegisters = 16;
    for (size_t n = 0; n < kMaxFurtherRegisters; ++n) {
        const ParamState before = state;
        Location where;
        if (!cc.NextArgLocation(state, further, &where) || where.kind != kLocRegister)
            break;
        if (SetUpForCall(cpu, where.reg, block, index)) {
            registers.push_back(where);
            continue;
        }
        ParamState paired = before;
        Location first;
        Location second;
        if (!cc.NextRegisterPair(paired, FormatKindType(kFormatDouble), &first, &second) || first.reg == where.reg ||
            !SetUpForCall(cpu, first.reg, block, index) || !SetUpForCall(cpu, second.reg, block, index))
            break;
        // (Not marked as a pair: the format joins it once it is known.)
        registers.push_back(first);
        registers.push_back(second);
        state = paired;
    }
}

// The last assignment of the temporary before statement `index` of the
// block (its statement's number in `at`); null when there is none.
const ExprNode *TempAssignmentBefore(const BasicBlock *block, int index, const ExprNode *temp, int &at)
{
    if (!block || !temp || temp->kind != kExprLocation || !temp->payload.location ||
        temp->payload.location->kind != kLocTemp || index > block->statements.Count())
        return nullptr;
    const int64_t wanted = temp->payload.location->value;
    for (int j = index - 1; j >= 0; --j) {
        const ExprNode *tree = RootOf(block->statements.At(j));
        if (!tree || tree->kind != kExprAssign || !tree->left || tree->left == tree)
            continue;
        const ExprNode *left = tree->left;
        if (left->kind == kExprLocation && left->payload.location && left->payload.location->kind == kLocTemp &&
            left->payload.location->value == wanted) {
            at = j;
            return tree;
        }
    }
    return nullptr;
}

// The format address a temporary holds at statement `index` of the
// block: the last assignment of it before, when that is one.
int64_t TempValueBefore(const BasicBlock *block, int index, const ExprNode *temp)
{
    int at = 0;
    const ExprNode *assignment = TempAssignmentBefore(block, index, temp, at);
    return assignment ? FormatArgumentAddress(assignment->right) : ExprNode::kNoConstant;
}

// The register's value before statement `index` of the block, where the
// block computes it from constants by additions ("bcl 20,31,.+4; mflr
// r30; addis r30,r30,1; addi r30,r30,-22388"); ExprNode::kNoConstant
// otherwise.
int64_t ComputedBefore(const BasicBlock *block, int index, Processor &cpu, int reg, int depth);

// The value of an address computed from constants and registers by
// additions and subtractions, registers as the block sets them before
// statement `index`.
int64_t ComputedValue(const BasicBlock *block, int index, Processor &cpu, const ExprNode *value, int depth)
{
    constexpr int kMaxDepth = 8;
    for (int casts = 0; value && value->kind == kExprCast && value->left != value && casts < 16; ++casts)
        value = value->left;
    if (!value || depth > kMaxDepth)
        return ExprNode::kNoConstant;
    if (ExprNode::IsConstantValue(value))
        return ExprNode::ConstantValue(value);
    if (ExprNode::IsRegister(value) && !ExprNode::IsMemoryReference(value))
        return ComputedBefore(block, index, cpu, ExprNode::RegisterNumber(value), depth + 1);
    // A temporary: what the block last assigned it.
    if (value->kind == kExprLocation && value->payload.location && value->payload.location->kind == kLocTemp) {
        int at = 0;
        const ExprNode *assignment = TempAssignmentBefore(block, index, value, at);
        return assignment ? ComputedValue(block, at, cpu, assignment->right, depth + 1) : ExprNode::kNoConstant;
    }
    // (SPARC puts an address together as "sethi %hi(a),r; or r,%lo(a),r".)
    if ((value->kind == kExprAdd || value->kind == kExprSub || value->kind == kExprOr) && value->left &&
        value->right && value->left != value && value->right != value) {
        const int64_t a = ComputedValue(block, index, cpu, value->left, depth + 1);
        const int64_t b = a == ExprNode::kNoConstant ? a : ComputedValue(block, index, cpu, value->right, depth + 1);
        if (b == ExprNode::kNoConstant)
            return b;
        if (value->kind == kExprOr)
            return a | b;
        const uint64_t sum = value->kind == kExprAdd ? static_cast<uint64_t>(a) + static_cast<uint64_t>(b)
                                                     : static_cast<uint64_t>(a) - static_cast<uint64_t>(b);
        return static_cast<int64_t>(sum);
    }
    return FormatArgumentAddress(value);
}

int64_t ComputedBefore(const BasicBlock *block, int index, Processor &cpu, int reg, int depth)
{
    if (!block || index < 0 || index > block->statements.Count())
        return ExprNode::kNoConstant;
    const int root = cpu.GetRootRegister(reg);
    for (int j = index - 1; j >= 0; --j) {
        const ExprNode *tree = RootOf(block->statements.At(j));
        if (!tree)
            continue;
        if (tree->kind != kExprAssign || tree->left == tree || !tree->left)
            return ExprNode::kNoConstant;
        if (!ExprNode::IsRegister(tree->left) || ExprNode::IsMemoryReference(tree->left))
            continue;
        if (cpu.GetRootRegister(ExprNode::RegisterNumber(tree->left)) != root)
            continue;
        if (ExprNode::RegisterNumber(tree->left) != reg)
            return ExprNode::kNoConstant; // a part of it
        return ComputedValue(block, j, cpu, tree->right, depth);
    }
    return ExprNode::kNoConstant;
}

// The address a format argument holds when it is loaded from a word that
// the file fixes (position-independent code reads a string's address from
// its GOT: "lwz r3,-32760(r30)"), the registers of the load's address as
// the block sets them before statement `index`; ExprNode::kNoConstant
// otherwise.
int64_t LoadedFormatAddress(const ExprNode *value, Proc *reader, const BasicBlock *block, int index, Processor &cpu)
{
    for (int casts = 0; value && value->kind == kExprCast && value->left != value && casts < 16; ++casts)
        value = value->left;
    if (!reader || !value || value->kind != kExprDeref || !value->left || value->left == value)
        return ExprNode::kNoConstant;
    const int64_t slot = ComputedValue(block, index, cpu, value->left, 0);
    const int word = cpu.pointerSize == 8 ? 8 : 4;
    int64_t address = 0;
    if (slot == ExprNode::kNoConstant || !reader->ReadConstantWord(Address(static_cast<uint64_t>(slot)), word, address))
        return ExprNode::kNoConstant;
    return word == 4 ? static_cast<int64_t>(static_cast<uint32_t>(address)) : address;
}

// The value the block last assigns the register before statement `index`
// (which becomes that assignment's index); null when a statement other
// than an assignment comes first.
const ExprNode *LoadedBefore(const BasicBlock *block, int &index, Processor &cpu, int reg)
{
    if (!block || index < 0 || index > block->statements.Count())
        return nullptr;
    const int root = cpu.GetRootRegister(reg);
    for (int j = index - 1; j >= 0; --j) {
        const ExprNode *tree = RootOf(block->statements.At(j));
        if (!tree)
            continue;
        if (tree->kind != kExprAssign || tree->left == tree || !tree->left)
            return nullptr;
        if (!ExprNode::IsRegister(tree->left) || ExprNode::IsMemoryReference(tree->left))
            continue;
        if (cpu.GetRootRegister(ExprNode::RegisterNumber(tree->left)) == root) {
            index = j;
            return tree->right;
        }
    }
    return nullptr;
}

// Where the further arguments of a call of a prototype with "..." go when
// its last named parameter (in register `format`) is a printf-like format
// string the caller sets to a constant address: one place per argument
// the format takes, placed by the convention from `state` (past the named
// parameters) as an int, a long long or a double. The register places go
// to `registers`; `stackBytes` gets the bytes the others take on the
// stack. An argument the convention passes in a pair of integer registers
// takes both (joined into one once the values are known:
// Proc::JoinRegisterPairArguments). False when the format is not known,
// or an argument goes where no one register, pair or stack place holds
// it: the caller then places them as it can.
bool FormatArgumentPlaces(CallingConvention &cc, ParamState state, Processor *cpu, BinaryFile *file,
                          const ExprNode *call, const BasicBlock *block, int index, int format,
                          std::vector<Location> &registers, int32_t &stackBytes, Proc *reader = nullptr)
{
    stackBytes = 0;
    if (!cpu || !file || !block)
        return false;
    // The format register's value: the call's link for it, once the
    // assignment moved there, else what the block last put in it.
    int64_t address = ExprNode::kNoConstant;
    NodeSet seen;
    for (const ExprNode *link = call ? call->right : nullptr; link && link->kind == kExprSequence && seen.Insert(link);
         link = link->right) {
        const int reg = ConventionLinkRegister(link);
        if (reg >= 0 && cpu->GetRootRegister(reg) == cpu->GetRootRegister(format)) {
            address = FormatArgumentAddress(link->left);
            if (address == ExprNode::kNoConstant && cpu)
                address = LoadedFormatAddress(link->left, reader, block, index, *cpu);
            // A copy of another register: what the block put in that one;
            // of a temporary: what the block assigned it.
            if (address == ExprNode::kNoConstant && link->left && ExprNode::IsRegister(link->left) &&
                !ExprNode::IsMemoryReference(link->left))
                format = ExprNode::RegisterNumber(link->left);
            else if (address == ExprNode::kNoConstant)
                address = TempValueBefore(block, index, link->left);
            break;
        }
    }
    if (address == ExprNode::kNoConstant)
        address = ConstantBefore(block, index, *cpu, format);
    // An address the block adds up (ARM's position-independent "ldr r0,
    // [pc, #k]; add r0, pc, r0").
    if (address == ExprNode::kNoConstant)
        address = ComputedBefore(block, index, *cpu, format, 0);
    if (address == ExprNode::kNoConstant && reader) {
        int at = index;
        const ExprNode *loaded = LoadedBefore(block, at, *cpu, format);
        address = LoadedFormatAddress(loaded, reader, block, at, *cpu);
    }
    std::string kinds;
    if (address == ExprNode::kNoConstant || !FormatKinds(file, address, kinds))
        return false;
    const int word = cpu->pointerSize > 0 ? cpu->pointerSize : 4;
    std::vector<Location> places;
    int64_t stack = 0;
    const int64_t stackStart = state.stackOffset;
    for (char kind : kinds) {
        Type *type = FormatKindType(kind);
        Location where;
        Location second;
        if (cc.NextRegisterPair(state, type, &where, &second)) {
            places.push_back(MarkPairFirst(where, kind == kFormatDouble));
            places.push_back(second);
            continue;
        }
        if (!cc.NextArgLocation(state, type, &where))
            return false;
        if (where.kind == kLocRegister) {
            const Register *reg = cpu->GetRegister(where.reg);
            if (!reg || static_cast<uint32_t>(reg->width) < type->size * 8)
                return false;
            places.push_back(where);
        } else if (where.kind == kLocFrame) {
            // (A double the convention aligns leaves a gap before it.)
            const int32_t bytes = CallingConvention::StackBytes(type, word);
            stack = std::max<int64_t>(stack + bytes, where.value - stackStart + bytes);
            if (stack > kMaxFormatStackBytes)
                return false;
        } else {
            return false;
        }
    }
    registers.insert(registers.end(), places.begin(), places.end());
    stackBytes = static_cast<int32_t>(stack);
    return true;
}

// The stack bytes of the further arguments of a call of `f` (with "...")
// at `index` of the block, where every named parameter goes in a
// register and the last is a format string the caller sets to a
// constant address; false when that does not hold.
bool FormatStackBytes(CallingConvention &cc, Function &f, Processor *cpu, BinaryFile *file, const ExprNode *call,
                      const BasicBlock *block, int index, int32_t &bytes, Proc *reader)
{
    ParamState state;
    cc.NextArgLocation(state, nullptr, nullptr);
    Location where;
    for (Variable *p : f.parameters)
        if (!p || !cc.NextArgLocation(state, p->type, &where) || where.kind != kLocRegister)
            return false;
    if (f.parameters.IsEmpty())
        return false;
    std::vector<Location> registers;
    return FormatArgumentPlaces(cc, state, cpu, file, call, block, index, where.reg, registers, bytes, reader);
}

// A call of `f` (with "...") whose arguments were all pushed and whose
// last named one is a format string at a known address: the arguments
// past those the format consumes go when they only read a register or a
// constant (gcc pads the stack with a push of any register before a call's
// pushes, and its clean-up removes the padding with the arguments).
void DropPushedPadding(ExprNode *call, Function &f, Processor *cpu, BinaryFile *file)
{
    const int slot = cpu && cpu->pointerSize > 0 ? cpu->pointerSize : 4;
    const int named = f.parameters.Count();
    if (!call || !file || named == 0)
        return;
    for (Variable *p : f.parameters)
        if (!p || !p->type || CallingConvention::StackBytes(p->type, slot) != slot)
            return;
    std::vector<ExprNode *> links;
    NodeSet seen;
    for (ExprNode *link = call->right; link && seen.Insert(link); link = link->right) {
        if (link->kind != kExprSequence || (link->flags & ExprNode::kConventionLink) || links.size() > 64)
            return;
        links.push_back(link);
    }
    if (static_cast<int>(links.size()) <= named)
        return;
    std::string kinds;
    const int64_t address = FormatArgumentAddress(links[static_cast<size_t>(named - 1)]->left);
    if (address == ExprNode::kNoConstant || !FormatKinds(file, address, kinds))
        return;
    // One argument per conversion, each a slot but for a double or a long
    // long (two slots, one argument).
    for (char kind : kinds)
        if (CallingConvention::StackBytes(FormatKindType(kind), slot) != slot)
            return;
    const size_t wanted = static_cast<size_t>(named) + kinds.size();
    if (links.size() <= wanted)
        return;
    for (size_t i = wanted; i < links.size(); ++i) {
        const ExprNode *value = links[i]->left;
        if (!value || !(ExprNode::IsConstantValue(value) ||
                        (ExprNode::IsRegister(value) && !ExprNode::IsMemoryReference(value))))
            return;
    }
    links[wanted - 1]->right = nullptr;
}

// The chain of argument links for the registers (each named by the part
// the caller last wrote before the call at `index`); `last` its last link.
ExprNode *ConventionArgumentLinks(const std::vector<Location> &registers, Proc *proc, Processor *cpu,
                                  const BasicBlock *block, int index, ExprNode *&last)
{
    ProcContext &context = CurrentProcContext();
    ExprNode *first = nullptr;
    last = nullptr;
    for (Location where : registers) {
        // The first of a pair (MarkPairFirst): its link and the next make
        // one argument.
        int16_t pairFlags = 0;
        if (where.size == 8 && cpu && cpu->GetRegister(where.reg) && cpu->GetRegister(where.reg)->width == 32) {
            pairFlags = (where.flags & kLocFloat) ? ExprNode::kPairDouble : ExprNode::kPairWide;
            where.size = 0;
            where.flags = static_cast<uint8_t>(where.flags & ~kLocFloat);
        }
        NarrowArgumentPlace(cpu, where, block, index);
        Location *loc = context.NewLocation(where);
        if (cpu)
            if (Register *reg = cpu->GetRegister(loc->reg))
                if (!loc->size)
                    loc->size = static_cast<uint8_t>(reg->width / 8);
        if (proc)
            proc->NoteLocation(loc);
        ExprNode *link = NewConventionLink(loc);
        link->flags |= pairFlags;
        if (last)
            last->right = link;
        else
            first = link;
        last = link;
    }
    return first;
}

} // namespace

void DataFlow::AssignCallArguments(ExprNode *call, Function *function, Proc *callee, const BasicBlock *block,
                                   int index)
{
    if (!call)
        return;
    ParamState state;
    CallingConvention *cc = function ? function->convention : nullptr;
    if (callee && cc && cc->CalleeCleansStack()) {
        callee->paramStackSize = CallArgumentCollector(*this).StackArgumentBytes(function);
        callee->flags |= kProcCallKnown;
    }
    if (cc)
        cc->NextArgLocation(state, nullptr, nullptr);
    const GrowableArray<Variable *> *params = function ? &function->parameters : callee ? &callee->Params() : nullptr;
    if (!params || params->IsEmpty())
        return;
    // A variadic procedure reads every register a caller may pass in; the
    // registers written before each call tell its arguments instead
    // (AddUnknownCallArguments).
    if (!function && callee && callee->variadicRegisters)
        return;
    if (!FirstPlace(params->At(0)))
        return;
    // Once per call: the temporaries step and the full step both run this
    // (what is worked out below only reads).
    if (call->right && call->right->kind == kExprSequence && (call->right->flags & ExprNode::kConventionLink))
        return;
    std::vector<Location> registers = ParameterRegisters(cc, state, *params, callee, processor_);
    // A prototype with "..." whose named parameters all go in registers:
    // the next argument registers the caller set up for this call carry
    // further arguments (placed as the first named one, when that is no
    // floating-point value).
    // The format string, where the last named parameter is one, tells
    // them (doubles in floating-point registers among them).
    if (function && function->variadic && cc && block && registers.size() == static_cast<size_t>(params->Count())) {
        int32_t stackBytes = 0;
        Type *further = params->At(0) ? params->At(0)->type : nullptr;
        if (!FormatArgumentPlaces(*cc, state, processor_, proc ? proc->file : nullptr, call, block, index,
                                  registers.back().reg, registers, stackBytes, proc) &&
            further && !CallingConvention::IsFloat(further))
            AddFurtherRegisters(*cc, state, further, processor_, block, index, registers);
    }
    // Parameters inferred from the callee's own reads (no prototype): a
    // trailing one whose register a call before this one changed, with no
    // write since, is not set up for this call (a variadic callee that
    // stores every argument register, called with fewer arguments).
    if (!function && block)
        while (!registers.empty() && ClobberedBeforeCall(processor_, registers.back().reg, block, index))
            registers.pop_back();
    if (registers.empty())
        return;
    ExprNode *last = nullptr;
    ExprNode *first = ConventionArgumentLinks(registers, proc, processor_, block, index, last);
    last->right = call->right;
    call->right = first;
}

void DataFlow::KillCallRegisters(const BitSet &registers)
{
    // Members in ascending order, a word of bits at a time.
    registers.ForEachMember([this](uint32_t i) {
        if (static_cast<int64_t>(i) < nLocs)
            KillWrite(static_cast<int>(i));
    });
}

namespace {

// Adds the indices of the registers of a register-number set.
void AddIndices(const DataFlow &df, const BitSet &numbers, BitSet &indices)
{
    numbers.ForEachMember([&df, &indices](uint32_t r) {
        const int index = df.RegisterIndex(static_cast<int>(r));
        if (index >= 0 && static_cast<uint32_t>(index) < indices.nbits)
            indices.Set(static_cast<uint32_t>(index));
    });
}

} // namespace

bool DataFlow::CalleeRegisters(Proc *known, Function *function, BitSet &indices)
{
    if (nRegs <= 0)
        return false;
    // A declared function of the program's own code changes what its
    // procedure does.
    if (!known && function)
        known = Proc::Describing(function, proc ? proc->file : nullptr);
    if (known) {
        const CalleeIndices &callee = IndicesOfCallee(known);
        for (const std::vector<int> *list : {&callee.changed, &callee.outputs})
            for (int index : *list)
                if (static_cast<uint32_t>(index) < indices.nbits)
                    indices.Set(static_cast<uint32_t>(index));
        return true;
    }
    CallingConvention *cc = function ? function->convention : nullptr;
    if (!cc || !cc->changedRegs)
        return false;
    BitSet numbers(static_cast<uint32_t>(nRegs));
    cc->GetChangedRegisters(numbers);
    if (const Proc *described = DescribedProc(function, proc ? proc->file : nullptr))
        DropUntouchedRegisters(*described, numbers);
    AddIndices(*this, numbers, indices);
    numbers.ClearAll();
    cc->GetOutputRegisters(numbers);
    AddIndices(*this, numbers, indices);
    return true;
}

void DataFlow::KillForCall(const ExprNode *call)
{
    BitSet registers(static_cast<uint32_t>(nLocs));
    bool known = false;
    if (call && call->kind == kExprCall && call->left && call->left->kind == kExprSymbol && call->left->payload.symbol) {
        Symbol *symbol = call->left->payload.symbol;
        if (symbol->kind == kSymProc)
            known = CalleeRegisters(dynamic_cast<Proc *>(symbol), nullptr, registers);
        else if (symbol->kind == kSymFunction)
            known = CalleeRegisters(nullptr, dynamic_cast<Function *>(symbol), registers);
    }
    if (!known)
        AddUnknownCallRegisters(registers);
    KillCallRegisters(registers);
    KillDefsReadingMemory();
}


ExprNode *DataFlow::AssignCallResult(CallSite &site, const BitSet &results, const Function *declared)
{
    int index = -1;
    int number = -1;
    Location returned;
    if (processor_ && processor_->GetReturnLocation(returned) && returned.kind == kLocRegister) {
        const int r = RegisterIndex(returned.reg);
        if (r >= 0 && static_cast<uint32_t>(r) < results.nbits && results.Test(static_cast<uint32_t>(r))) {
            index = r;
            number = returned.reg;
        }
    }
    for (uint32_t i = 0; index < 0 && i < results.nbits && static_cast<int>(i) < nRegs; ++i)
        if (results.Test(i)) {
            index = static_cast<int>(i);
            number = static_cast<int>(i) - regBase;
        }
    if (index < 0)
        return site.call;
    Location where;
    where.kind = kLocRegister;
    where.reg = static_cast<uint16_t>(number);
    if (processor_)
        if (Register *reg = processor_->GetRegister(number))
            where.size = static_cast<uint8_t>(reg->width / 8);
    if (processor_ && declared && ReturnsValue(declared)) {
        const int wide = DeclaredResultRegister(*processor_, number, declared);
        if (wide != number)
            if (Register *reg = processor_->GetRegister(wide)) {
                where.reg = static_cast<uint16_t>(wide);
                where.size = static_cast<uint8_t>(reg->width / 8);
            }
    }
    ProcContext &context = CurrentProcContext();
    Location *loc = context.NewLocation(where);
    if (proc)
        proc->NoteLocation(loc);
    ExprNode *target = context.NewNode(kExprLocation);
    target->payload.location = loc;
    target->size = loc->size;
    ExprNode *assign = context.NewNode(kExprAssign);
    assign->left = target;
    assign->right = site.call;
    assign->size = loc->size;
    KillCallRegisters(results);
    // A call is never a definition to substitute (it would run twice);
    // this forgets the register's former value.
    RecordDef(loc, site.call, site.statement);
    return assign;
}

bool DataFlow::ResultReadAfter(const CallSite &site, int resultReg)
{
    Location returned;
    if (!processor_ || !processor_->GetReturnLocation(returned) || returned.kind != kLocRegister || !site.block)
        return false;
    if (resultReg >= 0)
        returned.reg = static_cast<uint16_t>(resultReg);
    // One scan of the register chains serves every statement after the
    // call (what a statement's tree gives a register does not depend on
    // the trees scanned before it).
    std::unique_ptr<RegisterScan> scan;
    int resultRoot = -1;
    std::vector<uint16_t> out;
    std::vector<int> touched;
    for (int j = site.index + 1; j >= 1 && j < site.block->statements.Count(); ++j) {
        Statement *s = site.block->statements.At(j);
        ExprNode *root = ExpressionOrConditionRoot(s);
        if (!root)
            continue;
        // A bare return reads every output: no reader of its own.
        if (root->kind == kExprReturn && (!root->left || root->left == root))
            return false;
        if (!proc)
            continue;
        if (!scan) {
            scan.reset(new RegisterScan(*proc, processor_));
            resultRoot = scan->Root(returned.reg);
            out.assign(static_cast<size_t>(scan->nRegs), 0);
        }
        if (resultRoot < 0 || resultRoot >= scan->nRegs)
            continue;
        for (int touchedRoot : touched)
            if (touchedRoot >= 0 && touchedRoot < scan->nRegs)
                out[static_cast<size_t>(touchedRoot)] = 0;
        touched.clear();
        scan->ScanTree(root, out, touched, -1);
        const uint16_t flags = out[static_cast<size_t>(resultRoot)] & (kRefRead | kRefWrite);
        if (flags & 1)
            return true;
        if (flags & 2)
            return false;
    }
    // Past the block: as liveness says.
    return true;
}

// What PropagateStatement learns of a call as it goes.
struct DataFlow::CallResolution {
    explicit CallResolution(const CallSite &site, uint32_t nLocs) : site(site), results(nLocs) {}

    CallSite site;
    bool placed = false;           // the statement stands where the index says
    int returnIndex = -1;          // index of the processor's return register
    ExprNode *symbolNode = nullptr; // the callee's symbol node
    bool throughPointer = false;   // a call through a pointer to that symbol
    Function *prototype = nullptr; // the callee's declaration
    Proc *known = nullptr;         // the procedure called
    bool registersKnown = true;    // the callee tells what it changes
    BitSet results;                // the registers it leaves a result in
    const Function *declared = nullptr; // the declaration that says the result's width
    int32_t bytes = 0;             // its stack arguments
    bool calleeCleans = false;     // the callee removes them
};

ExprNode *DataFlow::PropagateStatement(ExprNode *call, Statement *statement, BasicBlock *block, int index,
                                       bool rightOfAssignment)
{
    if (!call)
        return call;
    // A call through a register that holds a procedure's address goes
    // there (the register's definition stays, as a constant's does).
    const NodeDef *callee = call->kind == kExprCall && call->left && call->left != call &&
                                    ExprNode::IsRegister(call->left)
                                ? GetDef(NodeIndex(call->left))
                                : nullptr;
    if (callee && callee->value && callee->value->kind == kExprSymbol) {
        calleeRead_ = true;
        call->left = SubstituteUse(call->left, statement, 2);
        calleeRead_ = false;
    } else if (!callee && call->kind == kExprCall && call->left && call->left != call &&
               ExprNode::IsRegister(call->left)) {
        // A register loaded with an import slot's value before a loop
        // that calls through it: no definition reaches the loop's head,
        // but the one write there is reaches every call.
        if (ExprNode *function = ImportLoadedOnce(call->left, block, index))
            call->left = function;
    }
    call = SubstituteUses(call, statement);
    if (!call || call->kind != kExprCall)
        return call;
    handledCall_ = call;
    CallResolution r(CallSite{call, statement, block, index, rightOfAssignment, false},
                     static_cast<uint32_t>(nLocs));
    r.placed = block && index >= 0 && index < block->statements.Count() && block->statements.At(index) == statement;
    if (!r.placed && block)
        ReportError("out of bounds access");
    {
        Location returned;
        if (processor_ && processor_->GetReturnLocation(returned) && returned.kind == kLocRegister)
            r.returnIndex = RegisterIndex(returned.reg);
    }

    // Step 2: the callee.
    ResolveCallee(r);
    // Steps 3 to 5: the prototype, the known procedure, the arguments.
    if (r.prototype)
        ApplyPrototype(r);
    if (r.known)
        ApplyKnownProc(r);
    const bool pushedToUnknown = CollectCallArguments(r);

    // Step 6: what the call changes.
    ScratchSet killed(static_cast<uint32_t>(nLocs));
    if (!r.registersKnown || !CalleeRegisters(r.known, r.prototype, killed.set))
        AddUnknownCallRegisters(killed.set);
    killed.set.UnionWith(r.results);
    KillCallRegisters(killed.set);
    KillDefsReadingMemory();

    // Step 7: a call through a pointer to what became known is direct.
    if (r.throughPointer && (r.known || r.prototype) && r.symbolNode) {
        call->left = r.symbolNode;
        if (r.known)
            NoteCallDest(statement, r.known->GetAddress());
    }

    if (r.site.converted && !rightOfAssignment && !pushedToUnknown)
        return AssignCallResult(r.site, r.results, r.declared);
    return ResultWhenRead(r);
}

void DataFlow::NoteCallDest(const Statement *statement, Address destination)
{
    if (flagFull && proc && statement && proc->RecordCallDest(statement->address, destination))
        proc->flags |= kProcRestart;
}

void DataFlow::AddDeclaredResult(CallResolution &r, Function *f) const
{
    if (ReturnsValue(f) && r.returnIndex >= 0 && r.returnIndex < nLocs) {
        r.results.Set(static_cast<uint32_t>(r.returnIndex));
        r.declared = f;
    }
}

int32_t DataFlow::PrototypeArgumentBytes(const CallResolution &r, Function *f)
{
    // (Where arguments go in registers first, the further ones are
    // registers, placed with the named ones.)
    CallArgumentCollector collector(*this);
    int32_t base = 0;
    const int32_t named = collector.StackArgumentBytes(f, &base);
    CallingConvention *cc = f && f->convention ? f->convention : DefaultConvention();
    if (!f || !f->variadic || !r.placed || !cc || !processor_)
        return named;
    // Registers first: the format string tells what goes on the stack.
    if (!FirstArgumentOnStack(*cc, processor_->pointerSize)) {
        int32_t further = 0;
        if (named == 0 && FormatStackBytes(*cc, *f, processor_, proc ? proc->file : nullptr, r.site.call,
                                           r.site.block, r.site.index, further, proc))
            return further;
        return named;
    }
    return collector.VariadicArgumentBytes(r.site, named, base);
}

void DataFlow::ResolveCallee(CallResolution &r)
{
    ExprNode *callee = r.site.call->left;
    if (callee && callee->kind == kExprDeref) {
        r.symbolNode = SymbolUnder(callee->left);
        r.throughPointer = r.symbolNode != nullptr;
    } else if (callee && callee->kind == kExprSymbol && callee->payload.symbol) {
        r.symbolNode = callee;
    }
    Symbol *symbol = r.symbolNode ? r.symbolNode->payload.symbol : nullptr;
    if (!symbol) {
        r.registersKnown = false;
    } else if (symbol->kind == kSymLabel) {
        r.registersKnown = false;
        ResolveLabelCallee(r, symbol);
    } else if (symbol->kind == kSymVariable) {
        r.registersKnown = false;
        const char *name = symbol->NameText();
        if (std::strncmp(name, kImportPrefix, sizeof kImportPrefix - 1) == 0 && callee) {
            Function *f = dynamic_cast<Function *>(FindImportedProc(callee, name));
            if (f && r.placed)
                PropagateIntoCallArgs(r.site, PrototypeArgumentBytes(r, f), CalleeCleans(f), nullptr, f);
        }
        r.throughPointer = false;
    } else if (symbol->kind == kSymFunction) {
        r.prototype = dynamic_cast<Function *>(symbol);
        if (r.prototype)
            ResolveFunctionCallee(r);
    } else if (symbol->kind == kSymProc) {
        r.known = dynamic_cast<Proc *>(symbol);
        r.prototype = r.known ? r.known->function : nullptr;
    } else {
        r.registersKnown = false;
    }
}

void DataFlow::ResolveLabelCallee(CallResolution &r, Symbol *label)
{
    ProjectServices *services = GetProjectServices();
    Function *f = nullptr;
    if (label->GetAddress().Value() == kResolvedLabelAddress && services && label->NameText()[0])
        f = services->FindProcInOtherFiles(label->NameText());
    if (!f)
        return;
    AddDeclaredResult(r, f);
    if (!CalleeCleans(f) && f->calleePopBytes == 0) {
        uint32_t sum = 0;
        for (Variable *p : f->parameters)
            if (p && p->type)
                sum += p->type->size;
        f->calleePopBytes = sum;
    }
    if (!f->parameters.IsEmpty() && r.placed)
        PropagateIntoCallArgs(r.site, PrototypeArgumentBytes(r, f), CalleeCleans(f), nullptr, f);
}

void DataFlow::ResolveFunctionCallee(CallResolution &r)
{
    Function *prototype = r.prototype;
    if (flagIterate && r.placed)
        CollectPrototypeArguments(r.site, prototype);
    if (prototype->location.kind != kLocNowhere) {
        NoteCallDest(r.site.statement, prototype->GetAddress());
        return;
    }
    if (!prototype->NameText()[0])
        return;
    // Without a place of its own: a procedure of its name is the callee,
    // a label of its name gives it its place.
    ProjectServices *services = GetProjectServices();
    BinaryFile *main = services && services->MainFile() ? services->MainFile() : proc ? proc->file : nullptr;
    GrowableArray<Symbol *> found;
    if (main)
        main->symbols.LookupName(prototype->NameText(), found);
    for (Symbol *s : found) {
        if (s && s->kind == kSymProc) {
            r.known = dynamic_cast<Proc *>(s);
            break;
        }
        if (s && s->kind == kSymLabel) {
            prototype->location = Location(kLocAbsolute, s->GetAddress());
            NoteSymbolChange();
            NoteCallDest(r.site.statement, s->GetAddress());
            break;
        }
    }
}

void DataFlow::ApplyPrototype(CallResolution &r)
{
    Function *prototype = r.prototype;
    CallArgumentCollector collector(*this);
    AddDeclaredResult(r, prototype);
    if (r.known && CalleeCleans(prototype)) {
        r.known->paramStackSize = collector.StackArgumentBytes(prototype);
        r.known->flags |= kProcCallKnown;
    }
    if (r.throughPointer) {
        if (r.known)
            NoteCallDest(r.site.statement, r.known->GetAddress());
        else if (prototype->location.kind != kLocNowhere)
            NoteCallDest(r.site.statement, prototype->GetAddress());
    }
    r.bytes = collector.StackArgumentBytes(prototype);
    if (prototype->calleePopBytes == 0 && r.bytes > 0)
        prototype->calleePopBytes = static_cast<uint32_t>(r.bytes);
    r.calleeCleans = CalleeCleans(prototype);
    if (prototype->variadic && !r.calleeCleans)
        r.bytes = PrototypeArgumentBytes(r, prototype);
    CallingConvention *cc = prototype->convention ? prototype->convention : DefaultConvention();
    if (prototype->variadic && !r.calleeCleans && cc && processor_ && flagIterate &&
        FirstArgumentOnStack(*cc, processor_->pointerSize))
        DropPushedPadding(r.site.call, *prototype, processor_, proc ? proc->file : nullptr);
}

void DataFlow::ApplyKnownProc(CallResolution &r)
{
    Proc *known = r.known;
    CallArgumentCollector collector(*this);
    if (known->function && CalleeCleans(known->function)) {
        known->paramStackSize = collector.StackArgumentBytes(known->function);
        r.calleeCleans = true;
    }
    if (r.bytes == 0)
        r.bytes = known->paramStackSize;
    if (!known->function && (known->flags & kProcCalleePops)) {
        // What its returns remove are arguments too; the caller
        // removes the rest.
        const int32_t popped = std::max<int32_t>(known->returnPopBytes, 0);
        r.bytes = std::max(r.bytes, popped);
        r.calleeCleans = popped >= r.bytes;
        r.site.popped = r.calleeCleans ? 0 : popped;
    }
    // A procedure of the program that takes further arguments: what
    // the caller passes since its previous call.
    CallingConvention *cc = DefaultConvention();
    if (known->variadic && !r.prototype && !r.calleeCleans && r.placed && cc && processor_ &&
        FirstArgumentOnStack(*cc, processor_->pointerSize))
        r.bytes = collector.VariadicArgumentBytes(r.site, r.bytes, collector.DefaultStackArgumentBase());
    // One that keeps its argument registers for va_arg names them all: its
    // stack arguments are those the caller stores since its previous call
    // (the named ones all go in registers).
    else if (known->variadicRegisters && !r.prototype && !r.calleeCleans && r.placed && cc && processor_)
        r.bytes = collector.VariadicArgumentBytes(r.site, 0, collector.DefaultStackArgumentBase());
}

bool DataFlow::CollectCallArguments(CallResolution &r)
{
    CallArgumentCollector collector(*this);
    const bool collecting = r.placed && flagIterate && !(proc && proc->inferring);
    const bool hasParameters =
        r.prototype ? !r.prototype->parameters.IsEmpty() : r.known && !r.known->Params().IsEmpty();
    // A tail call takes its stack arguments from this procedure's own
    // argument slots, written again or passed on.
    if (collecting)
        collector.CollectTailCallArguments(r.site, (r.prototype || r.known) && hasParameters ? r.bytes : 0,
                                           r.prototype);
    if ((r.prototype || r.known) && hasParameters && collecting)
        PropagateIntoCallArgs(r.site, r.bytes, r.calleeCleans, r.known, r.prototype);
    // A callee that does not tell what it reads, where arguments go on the
    // stack: the pushes before the call.
    // So does one with "..." whose slots the pushes and stores do not
    // fill in order (a double stored over two pushed slots).
    ExprNode *call = r.site.call;
    if (r.site.converted || !collecting || call->right ||
        !(CalleeInputsUnknown(call->left) || (r.prototype && r.prototype->variadic)))
        return false;
    CallingConvention *cc = DefaultConvention();
    return cc && processor_ && FirstArgumentOnStack(*cc, processor_->pointerSize) &&
           collector.CollectUnknownPushedArguments(r.site);
}

ExprNode *DataFlow::ResultWhenRead(CallResolution &r)
{
    // A bare call whose result register is read afterwards (live after
    // it) gets the result assignment too, when its callee leaves a result
    // there: a procedure's output, a prototype's value, the default
    // convention's result for a callee not known.
    const int returnIndex = r.returnIndex;
    Statement *statement = r.site.statement;
    bool leavesResult = false;
    if (r.prototype) {
        leavesResult = ReturnsValue(r.prototype);
    } else if (returnIndex >= 0 && nRegs > 0) {
        BitSet outputs(static_cast<uint32_t>(nRegs));
        CallingConvention *cc = r.known ? nullptr : DefaultConvention();
        if (r.known)
            r.known->GetOutputRegs(outputs);
        else if (cc && !r.registersKnown)
            cc->GetOutputRegisters(outputs);
        outputs.ForEachMember([&](uint32_t reg) { leavesResult = leavesResult || RegisterIndex(static_cast<int>(reg)) == returnIndex; });
    }
    if (!r.site.rightOfAssignment && leavesResult && returnIndex >= 0 && returnIndex < nLocs && statement &&
        statement->expr && statement->expr->root == r.site.call && statement->expr->liveout &&
        statement->expr->liveout->Test(static_cast<uint32_t>(returnIndex)) && ResultReadAfter(r.site)) {
        BitSet result(static_cast<uint32_t>(nLocs));
        result.Set(static_cast<uint32_t>(returnIndex));
        return AssignCallResult(r.site, result, r.prototype);
    }
    // A procedure of the program that leaves its result in the
    // floating-point register only (a call through a register the
    // propagation named: m68k's "lea f,a2; jsr (a2)").
    if (processor_ && r.known && !leavesResult && floatResultRoot_ == -2)
        floatResultRoot_ = FloatResultRoot(*processor_);
    const int floatRoot = processor_ && r.known && !leavesResult ? floatResultRoot_ : -1;
    const int floatIndex = floatRoot >= 0 ? RegisterIndex(floatRoot) : -1;
    if (floatIndex >= 0 && floatIndex < nLocs && !r.site.rightOfAssignment && statement && statement->expr &&
        statement->expr->root == r.site.call && statement->expr->liveout &&
        statement->expr->liveout->Test(static_cast<uint32_t>(floatIndex))) {
        BitSet outputs(static_cast<uint32_t>(nRegs));
        r.known->GetOutputRegs(outputs);
        if (static_cast<uint32_t>(floatRoot) < outputs.nbits && outputs.Test(static_cast<uint32_t>(floatRoot)) &&
            ResultReadAfter(r.site, floatRoot)) {
            BitSet result(static_cast<uint32_t>(nLocs));
            result.Set(static_cast<uint32_t>(floatIndex));
            return AssignCallResult(r.site, result, nullptr);
        }
    }
    return r.site.call;
}

bool DataFlow::CollectPrototypeArguments(CallSite &site, Function *function)
{
    return CallArgumentCollector(*this).CollectPrototypeArguments(site, function);
}

bool DataFlow::PropagateIntoCallArgs(CallSite &site, int32_t bytes, bool calleeCleans, Proc *known,
                                     Function *function)
{
    return CallArgumentCollector(*this).CollectStackArguments(site, bytes, calleeCleans, known, function);
}

int DataFlow::PropagateIntoCalls()
{
    if (!proc || !usable_ || proc->Analysis().blocks.IsEmpty())
        return 0;
    for (BasicBlock *block : proc->Analysis().blocks)
        if (block)
            block->visited = 0;
    // Definitions left by the propagation must not reach the first block.
    ClearDefs();
    int converted = 0;
    GrowableArray<BasicBlock *> stack;
    stack.Append(proc->Analysis().blocks.At(0));
    while (!stack.IsEmpty()) {
        BasicBlock *block = stack.At(stack.Count() - 1);
        stack.RemoveAt(stack.Count() - 1);
        if (!block || block->visited)
            continue;
        converted += PropagateIntoBlockCalls(block);
        ClearDefs();
        for (BasicBlock *next : block->successors)
            if (next && !next->visited)
                stack.Append(next);
    }
    // The definitions of the step go with it, and so do the readers'
    // lists (a list keeps its room once an index was read; the table is
    // made again by the next SetDef): the object stays to the end of the
    // pipeline, which needs them no more.
    ClearDefs();
    savedDefs_.clear();
    ReleaseNodeDefs();
    std::vector<std::vector<int>>().swap(readers_);
    return converted;
}

int DataFlow::PropagateIntoBlockCalls(BasicBlock *block)
{
    if (!block)
        return 0;
    block->visited = 1;
    int converted = 0;
    for (int i = 0; i < block->statements.Count(); ++i) {
        Statement *s = block->statements.At(i);
        if (!s || (s->kind != kStmtExpression && s->kind != kStmtIf) || !s->expr || !s->expr->root ||
            s->expr->root->kind != kExprCall)
            continue;
        bool done = false;
        s->expr->root = PropagateIntoCall(s->expr->root, s, block, i, &done);
        if (done)
            ++converted;
    }
    return converted;
}

ExprNode *DataFlow::PropagateIntoCall(ExprNode *call, Statement *statement, BasicBlock *block, int index,
                                      bool *converted)
{
    if (converted)
        *converted = false;
    if (!call)
        return call;
    call = SubstituteUses(call, statement);
    if (!call || call->kind != kExprCall || !call->left || call->left->kind != kExprSymbol ||
        !call->left->payload.symbol || call->left->payload.symbol->kind != kSymProc)
        return call;
    Proc *callee = dynamic_cast<Proc *>(call->left->payload.symbol);
    if (!callee || nRegs <= 0)
        return call;
    // What the callee writes and does not read loses its definitions.
    ScratchSet numberRoom(static_cast<uint32_t>(nRegs));
    ScratchSet writtenRoom(static_cast<uint32_t>(nRegs));
    BitSet &numbers = numberRoom.set;
    BitSet &written = writtenRoom.set;
    callee->GetChangedRegs(numbers);
    written.UnionWith(numbers);
    callee->GetOutputRegs(numbers);
    written.UnionWith(numbers);
    callee->GetInputRegs(numbers);
    for (uint32_t r = 0; r < numbers.nbits; ++r)
        if (numbers.Test(r))
            written.Reset(r);
    ScratchSet killed(static_cast<uint32_t>(nLocs));
    AddIndices(*this, written, killed.set);
    KillCallRegisters(killed.set);

    CallSite site{call, statement, block, index, false, false};
    if (CallArgumentCollector(*this).CollectCalleePopArguments(site, callee) && converted)
        *converted = true;
    return call;
}

namespace {

// Whether call node `call` leaves the register whose root is `root` as it
// was: its callee is a procedure of the program whose changed and result
// registers are known and do not hold it.
bool KeepsRegister(const ExprNode *call, Processor &cpu, int root)
{
    const Proc *known = CalledProc(call);
    return known && !known->jumpsOut && known->changedRegs && known->outputRegs &&
           !ProcTouchesRegister(*known, cpu, root);
}

} // namespace

// (DataFlow.h)
int NarrowArgumentRegister(Processor *cpu, int reg, const BasicBlock *block, int index, int &bytes)
{
    bytes = 0;
    // On a 64-bit processor a 32-bit write clears the upper half: an int
    // argument set by "mov ecx, 5" is the value of ecx, which the link
    // then names so that the value reaches the call.
    Register *wide = cpu && cpu->pointerSize == 8 ? cpu->GetRegister(reg) : nullptr;
    if (!wide || !block || wide->width != 64 || index > block->statements.Count())
        return reg;
    const int root = cpu->GetRootRegister(reg);
    for (int j = index - 1; j >= 0; --j) {
        const ExprNode *tree = RootOf(block->statements.At(j));
        if (!tree)
            continue;
        // A call ends the search, but for one of a procedure of the program
        // that leaves the register alone: gcc sets an argument for a later
        // call before such a call ("mov %ebp,%edi; call seven; ...; call
        // eight" passes edi to both).
        bool calls = false;
        ExprNode::VisitPreOrder(const_cast<ExprNode *>(tree), [&](ExprNode *n) {
            if (n->kind == kExprCall && !KeepsRegister(n, *cpu, root))
                calls = true;
            return calls || ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
        });
        if (calls)
            return reg;
        if ((tree->kind != kExprAssign && tree->kind != kExprPop) || !ExprNode::IsRegister(tree->left))
            continue;
        const int written = ExprNode::RegisterNumber(tree->left);
        if (cpu->GetRootRegister(written) != root)
            continue;
        const Register *part = cpu->GetRegister(written);
        const Location *place = tree->left->kind == kExprLocation ? tree->left->payload.location : nullptr;
        // (x86-64 names the low half of r8 to r15 without a register of
        // its own: r8d; a write of it clears the upper half too.)
        if (tree->kind == kExprAssign && written == reg && place && place->kind == kLocRegister &&
            place->size == 4 && !(place->flags & kLocMemory) && cpu->PartRegisterName(reg, 4))
            bytes = 4;
        return tree->kind == kExprAssign && part && part->width == 32 && part->alias == wide &&
                       part->bitOffset == 32 && (part->flags & kRegZeroExtends)
                   ? written
                   : reg;
    }
    return reg;
}

void NarrowArgumentPlace(Processor *cpu, Location &where, const BasicBlock *block, int index)
{
    int bytes = 0;
    const int narrow = NarrowArgumentRegister(cpu, where.reg, block, index, bytes);
    if (narrow != where.reg) {
        where.reg = static_cast<uint16_t>(narrow);
        where.size = 0;
    } else if (bytes) {
        where.size = static_cast<uint8_t>(bytes);
    }
}

ExprNode *NewConventionLink(Location *loc)
{
    ProcContext &context = CurrentProcContext();
    ExprNode *arg = context.NewNode(kExprLocation);
    arg->payload.location = loc;
    arg->size = loc->size;
    ExprNode *link = context.NewNode(kExprSequence);
    link->left = arg;
    link->flags = ExprNode::kConventionLink;
    link->payload.value = loc->kind == kLocRegister ? loc->reg : -1;
    return link;
}

int ConventionLinkRegister(const ExprNode *link)
{
    if (!link || link->kind != kExprSequence || !(link->flags & ExprNode::kConventionLink) ||
        link->payload.value < 0 || link->payload.value > INT16_MAX)
        return -1;
    return static_cast<int>(link->payload.value);
}

