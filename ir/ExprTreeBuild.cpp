// ExprTree::Build: the tree of one instruction from its micro-code.
//
// One statement tree per micro-instruction, by its operation (a, b, c its
// operands; "copy" a new Location from the tree's pool, "itself" the
// micro-instruction's own Location):
//   kExprAssign        copy(a) = copy(b)
//   kExprCondGoto      if (K(copy(c), 0)) goto copy(b)   K the comparison kind held in a
//   kExprGoto          goto itself(a) [targets]           targets of the main file's
//                                                         indirect-jump entry, for a
//                                                         jump through memory
//   kExprCall          itself(a)()                        memset/memcpy bound to the
//                                                         main file's symbol of that
//                                                         name; a call through memory
//                                                         with a known target calls
//                                                         the symbol there (an import
//                                                         slot: the imported function)
//   kExprReturn        return, right the constant a
//   kExprSelect        copy(a) = K ? copy(b) : copy(c)    K the micro-instruction's
//                                                         comparison kind; marked
//                                                         onPrevious after a compare
//                                                         into a temporary T,
//                                                         K(copy(T), 0) (SPARC's movr
//                                                         tests a register, not the
//                                                         flags)
//   kExprPush, kExprPop  _push(itself(a)), _pop(itself(a))
//   kExprConstant      the constant 0 (no operation)
//   kExprAssembly      assembly placeholder of the instruction at a (an
//                      absolute address)
//   kExprCast          copy(a) = (T)copy(b)          T the main file's "float" or
//                                                     "double" (floating-point result
//                                                     of the value's bytes), else "int"
//                                                     or "long long" ("unsigned int" or
//                                                     "unsigned long long" when the
//                                                     comparison kind is unsigned)
//   kExprIntrinsic     copy(a) = N(copy(b), copy(c))  N the intrinsic named by the
//                                                     comparison kind byte; without
//                                                     a, N(copy(b), copy(c)) alone
//   other kind k       copy(a) = copy(b) k copy(c)   a compare whose comparison
//                                                     kind is unsigned is marked
//                                                     kUnsignedCompare, one of
//                                                     floating-point values
//                                                     kFloatCompare
// Each root carries the micro-instruction's flag mask. Several trees are
// chained through sequence nodes (kExprSequence), right-leaning, built from
// the last tree backwards without recursion.
#include <cstring>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/IndirectJumpTable.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "foundation/GrowableArray.h"
#include "foundation/PoolAllocator.h"
#include "foundation/SmallStack.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "ir/ProjectServices.h"

namespace {

const char kImportPrefix[] = "__imp__";

BinaryFile *MainFile()
{
    ProjectServices *services = GetProjectServices();
    return services ? services->MainFile() : nullptr;
}

// The indirect-jump record of the main file for the instruction, when it
// lists targets.
const IndirectJump *KnownTargets(Address instruction)
{
    BinaryFile *file = MainFile();
    const IndirectJump *jump = file ? file->symbols.indirectJumps.FindJump(instruction) : nullptr;
    return jump && jump->targets.Count() > 0 ? jump : nullptr;
}

// A node kind taken from a number a translator handed over; kinds outside
// the table become "none" (0).
uint32_t KindFromValue(int64_t value)
{
    return value >= 0 && value < kExprKindCount ? static_cast<uint32_t>(value) : kExprNone;
}

// The function an import slot named "__imp__NAME" stands for: the first
// function NAME of the main file, else one of the project's other files.
Symbol *ImportedFunction(const SymbolTable &symbols, const char *slotName)
{
    if (std::strncmp(slotName, kImportPrefix, sizeof kImportPrefix - 1) != 0)
        return nullptr;
    const char *name = slotName + sizeof kImportPrefix - 1;
    GrowableArray<Symbol *> found;
    symbols.FindSymbols(name, found);
    for (int i = 0; i < found.Count(); ++i)
        if (found[i] && found[i]->kind == kSymFunction)
            return found[i];
    ProjectServices *services = GetProjectServices();
    return services ? services->FindProcInOtherFiles(name) : nullptr;
}

// The symbol a call through memory reaches when its first known target is
// `target`: the symbol there by kind; for an import slot the function it
// imports. None when nothing is entered there.
Symbol *CalleeAt(BinaryFile *file, Address target)
{
    const SymbolTable &symbols = file->symbols;
    PickedSymbol found;
    Symbol *picked = PickSymbolByKind(symbols.FindSymbolAt(target), &found);
    if (!picked || !(picked->kind == kSymVariable || (picked->kind == kSymProc && found.variable)))
        return picked;
    Variable *slot = symbols.FindVariableByLocation(target);
    if (!slot)
        return picked;
    Symbol *imported = ImportedFunction(symbols, slot->NameText());
    return imported ? imported : slot;
}

// memset and memcpy (the x86 string instructions) become a call of the
// main file's label, function or procedure of that name.
void BindStringFunction(Location *callee)
{
    if (!callee || callee->kind != kLocName || !callee->name.HasBuffer())
        return;
    const char *name = callee->name.Text();
    if (std::strcmp(name, "memset") != 0 && std::strcmp(name, "memcpy") != 0)
        return;
    BinaryFile *file = MainFile();
    if (!file)
        return;
    GrowableArray<Symbol *> found;
    file->symbols.LookupName(name, found);
    for (int i = 0; i < found.Count(); ++i) {
        Symbol *symbol = found[i];
        if (symbol && (symbol->kind == kSymLabel || symbol->kind == kSymFunction || symbol->kind == kSymProc)) {
            callee->kind = kLocAbsolute;
            callee->address = symbol->GetAddress();
            return;
        }
    }
}

// The type a conversion micro-instruction makes: by its result's bytes
// and whether it is floating point; none when the main file has no such
// type (the cast then prints without one).
Type *ConversionType(const MicroInstruction &m)
{
    BinaryFile *file = MainFile();
    if (!file)
        return nullptr;
    const bool unsignedResult = (GetExprKindInfo(m.compareKind).flags & kKindUnsigned) != 0;
    const char *name = m.compareKind == kExprFloatConstant ? (m.value == 4 ? "float" : "double")
                       : unsignedResult ? (m.value == 8 ? "unsigned long long" : "unsigned int")
                                        : (m.value == 8 ? "long long" : "int");
    return file->symbols.FindType(name);
}

// The marks of a memory operand of a floating-point operation.
int16_t FloatAccessFlags(const MicroInstruction &m)
{
    return static_cast<int16_t>(ExprNode::kFloatAccess | (m.floatValue ? ExprNode::kFloatValue : 0));
}

class Builder {
public:
    Builder(ExprTree &tree, const InsnCode &code)
        : tree_(tree), code_(code), nodes_(Fits(tree.nodePool, sizeof(ExprNode))),
          locs_(Fits(tree.locPool, sizeof(Location)))
    {
    }

    // `previous`: the micro-instruction before `m` in the same code, if any.
    ExprNode *Statement(MicroInstruction &m, const MicroInstruction *previous)
    {
        ExprNode *root = nullptr;
        switch (m.op) {
        case kExprAssign:
            root = Node(kExprAssign, Copy(m.a), Copy(m.b));
            root->size = SizeOf(m.a);
            // A load into or a store from a floating-point register.
            if (m.compareKind == kExprFloatConstant && m.b && (m.b->flags & kLocMemory) && root->right)
                root->right->flags |= FloatAccessFlags(m);
            if (m.compareKind == kExprFloatConstant && m.a && (m.a->flags & kLocMemory) && root->left)
                root->left->flags |= FloatAccessFlags(m);
            break;
        case kExprCondGoto: {
            uint32_t relation = KindFromValue(m.a ? m.a->value : 0);
            root = Node(kExprCondGoto, nullptr, Node(relation, Copy(m.c, false), NewConstant(0)));
            root->payload.target = Copy(m.b, false);
            break;
        }
        case kExprGoto:
            root = Node(kExprGoto, Itself(m.a), nullptr);
            root->size = SizeOf(m.a);
            // A jump through a table, whether through memory or through a
            // register the entry was loaded into (SPARC's jmp %g1), lists
            // the table's targets.
            if (m.a)
                if (const IndirectJump *jump = KnownTargets(code_.address))
                    if (!jump->callDest)
                        root->right = TargetChain(*jump);
            break;
        case kExprCall:
            root = Node(kExprCall, Callee(m.a), nullptr);
            root->size = root->left ? root->left->size : 0;
            break;
        case kExprReturn:
            root = Node(kExprReturn, nullptr, m.a ? NewConstant(m.a->value) : nullptr);
            break;
        case kExprSelect: {
            ExprNode *values = Node(kExprSelect, Copy(m.b, false), Copy(m.c, false));
            ExprNode *condition = NewNode(KindFromValue(m.compareKind));
            if (m.onPrevious && previous && previous->op == kExprCompare && previous->a && previous->a->kind == kLocTemp &&
                !(previous->a->flags & kLocMemory)) {
                condition->left = Copy(previous->a);
                condition->right = NewConstant(0);
                condition->right->size = SizeOf(previous->a);
            }
            ExprNode *select = Node(kExprSelect, condition, values);
            root = Node(kExprAssign, Copy(m.a, false), select);
            break;
        }
        case kExprPush:
        case kExprPop:
            root = Node(m.op, Itself(m.a), nullptr);
            root->size = SizeOf(m.a);
            break;
        case kExprConstant: {
            // The no-operation instruction: the constant 0 over the operand.
            ExprNode *operand = NewConstant(m.a && m.a->kind == kLocConstant ? m.a->value : 0);
            operand->size = SizeOf(m.a);
            root = Node(kExprConstant, operand, nullptr);
            root->size = SizeOf(m.a);
            break;
        }
        case kExprAssembly:
            root = Node(kExprAssembly, nullptr, nullptr);
            root->payload.address =
                (m.a && m.a->kind == kLocAbsolute ? m.a->address : code_.address).Value();
            break;
        default: {
            ExprNode *value = Node(m.op, Copy(m.b), m.c ? Copy(m.c) : nullptr);
            if (m.op == kExprCompare && (GetExprKindInfo(m.compareKind).flags & kKindUnsigned))
                value->flags = ExprNode::kUnsignedCompare;
            if (m.op == kExprCompare && m.compareKind == kExprFloatConstant)
                value->flags = ExprNode::kFloatCompare;
            // An operand in memory of a floating-point operation or compare
            // (m68k's fadd.d (a0),fp0) is read as a floating-point value.
            if (m.compareKind == kExprFloatConstant &&
                (m.op == kExprCompare || m.op == kExprAdd || m.op == kExprSub || m.op == kExprMul ||
                 m.op == kExprDiv))
                for (ExprNode *operand : {value->left, value->right})
                    if (operand && ExprNode::IsMemoryReference(operand))
                        operand->flags |= FloatAccessFlags(m);
            if (m.op == kExprCast)
                value->type = ConversionType(m);
            if (m.op == kExprIntrinsic)
                value->payload.value = m.compareKind;
            if (m.compareKind == kReadsExtend && IsRelationKind(m.op))
                value->flags = ExprNode::kExtendRead;
            // Arithmetic of a floating-point register with a float or double
            // in memory (x87 fmul m32fp).
            if (m.compareKind == kExprFloatConstant &&
                (m.op == kExprAdd || m.op == kExprSub || m.op == kExprMul || m.op == kExprDiv)) {
                if (m.b && (m.b->flags & kLocMemory) && value->left)
                    value->left->flags |= FloatAccessFlags(m);
                if (m.c && (m.c->flags & kLocMemory) && value->right)
                    value->right->flags |= FloatAccessFlags(m);
            }
            if (m.op == kExprIntrinsic && !m.a) {
                // An intrinsic without a destination: a statement of its own.
                root = value;
                break;
            }
            root = Node(kExprAssign, Copy(m.a), value);
            value->size = SizeOf(m.a);
            root->size = SizeOf(m.a);
            break;
        }
        }
        root->flags = static_cast<int16_t>(m.flagsMask);
        return root;
    }

private:
    static int16_t SizeOf(const Location *loc) { return loc ? loc->size : 0; }
    static PoolAllocator *Fits(PoolAllocator *pool, size_t size)
    {
        return pool && pool->ObjectSize() >= size ? pool : nullptr;
    }

    // The tree's NewNode, NewConstant and NewLocation with the pools
    // checked once per instruction instead of once per record (an
    // instruction makes a handful of each): a pool that cannot hold the
    // records, and a location holding a name (which the procedure context
    // must know of), go through the tree.
    ExprNode *NewNode(uint32_t kind)
    {
        if (!nodes_)
            return tree_.NewNode(kind);
        ExprNode *node = new (*nodes_) ExprNode;
        node->Init(kind);
        return node;
    }
    ExprNode *NewConstant(int64_t value)
    {
        ExprNode *node = NewNode(kExprConstant);
        node->payload.value = value;
        return node;
    }
    Location *NewLocation(const Location &from)
    {
        if (!locs_ || from.name.HasBuffer())
            return tree_.NewLocation(from);
        return new (*locs_) Location(from);
    }

    ExprNode *Node(uint32_t kind, ExprNode *left, ExprNode *right)
    {
        ExprNode *node = NewNode(kind);
        node->left = left;
        node->right = right;
        return node;
    }
    // A location node on a copy of `loc`, of its size unless `sized` is
    // false; none for a missing location.
    ExprNode *Copy(const Location *loc, bool sized = true)
    {
        if (!loc)
            return nullptr;
        ExprNode *node = NewNode(kExprLocation);
        node->payload.location = NewLocation(*loc);
        node->size = sized ? loc->size : 0;
        return node;
    }
    // A location node on `loc` itself.
    ExprNode *Itself(Location *loc)
    {
        if (!loc)
            return nullptr;
        ExprNode *node = NewNode(kExprLocation);
        node->payload.location = loc;
        node->size = loc->size;
        return node;
    }
    ExprNode *Absolute(Address address)
    {
        Location place(kLocAbsolute, address);
        ExprNode *node = NewNode(kExprLocation);
        node->payload.location = NewLocation(place);
        return node;
    }

    // The known targets as a chain through `right`, in the record's order.
    ExprNode *TargetChain(const IndirectJump &jump)
    {
        ExprNode *first = nullptr, *last = nullptr;
        for (int i = 0; i < jump.targets.Count(); ++i) {
            ExprNode *node = Absolute(jump.targets[i]);
            (last ? last->right : first) = node;
            last = node;
        }
        return first;
    }

    ExprNode *Callee(Location *a)
    {
        BindStringFunction(a);
        if (!a || !(a->flags & kLocMemory))
            return Itself(a);
        const IndirectJump *jump = KnownTargets(code_.address);
        if (!jump)
            return Itself(a);
        Address target = jump->targets[0];
        Symbol *symbol = CalleeAt(MainFile(), target);
        if (!symbol)
            return Absolute(target);
        ExprNode *node = NewNode(kExprSymbol);
        node->payload.symbol = symbol;
        return node;
    }

    ExprTree &tree_;
    const InsnCode &code_;
    PoolAllocator *nodes_; // the tree's node pool when it holds nodes
    PoolAllocator *locs_;  // the tree's location pool when it holds locations
};

} // namespace

void ExprTree::Build(InsnCode &code, PoolAllocator *nodes, PoolAllocator *locs)
{
    nodePool = nodes;
    locPool = locs;
    root = nullptr;
    Clear();
    // On the stack: an instruction makes a few trees, and a list from the
    // heap would cost more than building them.
    SmallStack<ExprNode *, 16> trees;
    Builder builder(*this, code);
    for (int i = 0; i < code.Count(); ++i) {
        MicroInstruction *m = code.items[i];
        if (m)
            trees.push_back(builder.Statement(*m, i > 0 ? code.items[i - 1] : nullptr));
    }
    if (trees.empty())
        return;
    ExprNode *chain = trees[trees.size() - 1];
    for (int i = static_cast<int>(trees.size()) - 2; i >= 0; --i) {
        ExprNode *link = NewNode(kExprSequence);
        link->left = trees[i];
        link->right = chain;
        chain = link;
    }
    root = chain;
}
