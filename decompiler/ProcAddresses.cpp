// Addresses that only become known late: loads of words the file fixes
// (literal pools in code, read-only data) become the words they read, and
// constants that folding turned into addresses become what lies there.
//
// FoldConstantLoad, on an assignment to an integer register or temporary:
//   x = *(T *)A      => x = W     A in a mapped section that is not
//                                  writable, W the word the file holds
//                                  there (4 bytes, or a pointer's size);
//                                  never at an import slot; or a GOT
//                                  slot whose word the file fixes
//                                  (ELFFile::FixedGotWord)
// AddressesToSymbols, per expression (nested statements too):
//   the loads above, anywhere in the tree
//   constant operands folded (ExprTree::FoldConstants)
//   C => PROC | FUNCTION | (T *)&VARIABLE | (char *)"string"
//     | (T *)&VARIABLE.member | (T *)&VARIABLE[i] | (char *)&VARIABLE + n
//                    C used as a pointer (an address dereferenced, a call
//                    argument, a value stored to memory), or C at or above
//                    the lowest section start of the file and 0x10000
//                    (small numbers of a file mapped from 0 stay
//                    numbers); never an operand of * / % & | ^ << >> or
//                    the subtrahend of -; the elements, offsets and
//                    strings no instruction named only here, a string
//                    never as an address that is read
//   x = C            => x = (T *)&VARIABLE ...  where some statement of
//                                  the procedure reads register or
//                                  temporary x as a pointer (the address
//                                  of a load or store, x + c included, or
//                                  a call argument): a value assigned on
//                                  each arm of a join is named there
//   (T *)&SYMBOL + C => the address SYMBOL + C, then named as above, when
//                                  SYMBOL is a label or variable at an
//                                  address (a base such as the GOT that
//                                  position-independent code adds to)
//   0 + x, x + 0     => x
// Then, where the operands of one call or one comparison hold the address
// of an object X and the address one past X's end (a bound: f(table,
// table + 64), p != table + 64):
//   f(&X, C), f(&X, &M)   => f(&X, (char *)&X + size)   C or the marker
//                                  M's address X's end
// An object's end is its start plus the size the symbol table gives (ELF);
// in a file whose symbols have no sizes, only the end of the section whose
// last symbol X is (the next symbol's address bounds X, it is no size).
// Where another object starts at X's end (ELF: a symbol of type object;
// elsewhere: any address a section holds) the address stays that object's:
// f(&X, &Y) may pass two neighbours. Without an operand holding X's
// address beside it the address stays what it named.
// Before naming, once the single-assignment values went into their uses
// (ComputeFrame), the loads above whose address that made constant, and
// their words into the uses again; then at level 9:
//   t = c, t = &SYMBOL, t = u, t = PARAM, t = VARIABLE
//                    => (empty)   nothing reads t
#include <cstdint>
#include <cstring>
#include <utility>
#include <unordered_set>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/ELFFile.h"
#include "binfile/Function.h"
#include "binfile/Section.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/ExpressionWalk.h"
#include "decompiler/discovery/CodeWalker.h"
#include "decompiler/Proc.h"
#include "ir/ExprNode.h"
#include "ir/ExprNodeRewrite.h"
#include "ir/ExprTree.h"
#include "ir/NodeSet.h"
#include "ir/Statement.h"
#include "ircore/Location.h"
#include "processors/Processor.h"
#include "processors/Register.h"

namespace {

const char kImportPrefix[] = "__imp__";

// Below this a constant is named only where it is read as a pointer: the
// numbers a program computes with are mostly small.
constexpr uint64_t kSmallestPlainAddress = 0x10000;

ExprNode *Operand(ExprNode *parent, ExprNode *child) { return child != parent ? child : nullptr; }

// A constant node (kExprConstant, or a location on a constant that is no
// memory reference).
bool IsPlainConstant(const ExprNode *node)
{
    if (!node)
        return false;
    if (node->kind == kExprConstant)
        return true;
    const Location *where = node->kind == kExprLocation ? node->GetLocation() : nullptr;
    return where && where->kind == kLocConstant && !(where->flags & kLocMemory);
}

// The address constant a dereference reads through (casts skipped), or none.
ExprNode *DerefAddress(ExprNode *deref)
{
    if (!deref || deref->kind != kExprDeref)
        return nullptr;
    ExprNode *address = Operand(deref, deref->left);
    for (int hops = 0; address && address->kind == kExprCast && hops < 4; ++hops)
        address = Operand(address, address->left);
    return IsPlainConstant(address) ? address : nullptr;
}

// An assignment of a load from a constant address, or from a sum or
// difference of two constants (folded here; `folded` then set).
bool LoadFromConstant(ExprNode *&assign, bool &folded)
{
    if (!assign || assign->kind != kExprAssign)
        return false;
    ExprNode *load = Operand(assign, assign->right);
    if (!load || load->kind != kExprDeref)
        return false;
    if (DerefAddress(load))
        return true;
    ExprNode *address = Operand(load, load->left);
    for (int hops = 0; address && address->kind == kExprCast && hops < 4; ++hops)
        address = Operand(address, address->left);
    if (!address || (address->kind != kExprAdd && address->kind != kExprSub) ||
        !IsPlainConstant(Operand(address, address->left)) || !IsPlainConstant(Operand(address, address->right)))
        return false;
    ExprTree tree(assign);
    assign = tree.FoldConstants(assign);
    folded = true;
    return true;
}

// The bytes a dereference reads: its own size, else the size of what the
// pointer cast under it points to; 0 when neither tells.
int AccessBytes(const ExprNode *deref)
{
    if (deref->size > 0)
        return deref->size;
    const ExprNode *cast = deref->left != deref ? deref->left : nullptr;
    if (!cast || cast->kind != kExprCast || !cast->type || cast->type->kind != kTypePointer || !cast->type->target)
        return 0;
    return static_cast<int>(cast->type->target->size);
}

// An import slot lies at the address: its word is the loader's to fill.
bool IsImportSlot(SymbolTable &symbols, Address address)
{
    for (const AddrLocation *at = symbols.FindSymbolAt(address); at; at = at->chain) {
        const Symbol *s = static_cast<const Symbol *>(at->data);
        if (!s)
            continue;
        if (s->kind == kSymFunction)
            return true;
        if (s->kind == kSymVariable && std::strncmp(s->NameText(), kImportPrefix, sizeof kImportPrefix - 1) == 0)
            return true;
    }
    return false;
}

// The key of a plain register or temporary place, or 0 for any other node.
uint64_t PlaceKey(const ExprNode *node)
{
    if (!node || (node->kind != kExprLocation && node->kind != kExprParamLocation))
        return 0;
    const Location *where = node->GetLocation();
    if (!where || (where->flags & kLocMemory))
        return 0;
    if (where->kind == kLocRegister)
        return (uint64_t{1} << 62) | where->reg;
    if (where->kind == kLocTemp)
        return (uint64_t{2} << 62) | (static_cast<uint64_t>(where->value) & ((uint64_t{1} << 62) - 1));
    return 0;
}

// The address a symbol node stands for under "&" (casts skipped), when the
// symbol is a label or a global variable with an address; 0 otherwise.
uint64_t SymbolAddressOf(ExprNode *node)
{
    for (int hops = 0; node && node->kind == kExprCast && hops < 4; ++hops)
        node = Operand(node, node->left);
    if (!node || node->kind != kExprAddressOf)
        return 0;
    ExprNode *target = Operand(node, node->left);
    const Symbol *symbol = target && target->kind == kExprSymbol ? target->GetSymbol() : nullptr;
    if (!symbol || (symbol->kind != kSymLabel && symbol->kind != kSymVariable) ||
        symbol->location.kind != kLocAbsolute)
        return 0;
    return symbol->GetAddress().Value();
}

// Whether the sum rewrite of ConstantsToSymbols may replace the node: an
// addition of a constant 0, a symbol's address plus or minus a constant,
// an or with a constant.
bool MayRewriteSum(const ExprNode *node)
{
    if (node->kind != kExprAdd && node->kind != kExprSub && node->kind != kExprOr)
        return false;
    ExprNode *left = node->left != node ? node->left : nullptr;
    ExprNode *right = node->right != node ? node->right : nullptr;
    if (!left || !right)
        return false;
    if (node->kind == kExprOr)
        return ExprNode::IsConstantValue(left) || ExprNode::IsConstantValue(right);
    if (node->kind == kExprAdd && ((ExprNode::IsConstantValue(left) && ExprNode::ConstantValue(left) == 0) ||
                                   (ExprNode::IsConstantValue(right) && ExprNode::ConstantValue(right) == 0)))
        return true;
    return ExprNode::IsConstantValue(right) && SymbolAddressOf(left) != 0;
}

// A temporary's location node without operands that is no memory
// reference.
bool IsPlainTemp(const ExprNode *node)
{
    const Location *where = node && (node->kind == kExprLocation || node->kind == kExprParamLocation) && !node->left &&
                                    !node->right
                                ? node->GetLocation()
                                : nullptr;
    return where && where->kind == kLocTemp && !(where->flags & kLocMemory);
}

// A register parameter's incoming value, which reads nothing that changes.
bool IsIncomingRegister(const ExprNode *node)
{
    const Location *where =
        node && node->kind == kExprParamLocation && !node->left && !node->right ? node->GetLocation() : nullptr;
    return where && where->kind == kLocRegister && !(where->flags & kLocMemory);
}

// A read of a variable: its symbol, or *(cast)&VARIABLE.
bool IsVariableRead(const ExprNode *node)
{
    if (node && node->kind == kExprDeref && node->left && node->left != node) {
        node = node->left;
        for (int depth = 0; node && node->kind == kExprCast && node->left != node && depth < 64; ++depth)
            node = node->left;
        if (!node || node->kind != kExprAddressOf || node->left == node)
            return false;
        node = node->left;
    }
    return node && node->kind == kExprSymbol && !node->left && !node->right && node->payload.symbol &&
           node->payload.symbol->kind == kSymVariable;
}

// Assignments of a constant, a symbol's address or a copy (of a temporary,
// a register parameter or a variable) to a temporary that no statement
// reads lose their tree; one that no statement names any more, its local
// variable.
void RemoveUnreadConstantTemps(Proc &proc)
{
    std::vector<const Location *> removed;
    std::unordered_set<int64_t> read;
    ForEachExpression(proc, [&read](ExprNode *root) {
        ExprNode::VisitPreOrder(root, [&read](ExprNode *n) {
            if (n->kind == kExprAssign && n->left != n && IsPlainTemp(n->left))
                return ExprNode::Walk::kSkipLeft;
            if (IsPlainTemp(n))
                read.insert(n->GetLocation()->value);
            return ExprNode::Walk::kDescend;
        });
        return root;
    });
    for (BasicBlock *block : proc.Analysis().blocks) {
        for (int i = 0; block && i < block->statements.Count(); ++i) {
            Statement *statement = block->statements.At(i);
            ExprNode *root = statement && statement->kind == kStmtExpression && statement->expr
                                 ? statement->expr->root
                                 : nullptr;
            if (!root || root->kind != kExprAssign || root->left == root || !IsPlainTemp(root->left) ||
                read.count(root->left->GetLocation()->value))
                continue;
            ExprNode *value = Operand(root, root->right);
            if (value && (ExprNode::IsConstantValue(value) || SymbolAddressOf(value) != 0 || IsPlainTemp(value) ||
                          IsIncomingRegister(value) || IsVariableRead(value))) {
                removed.push_back(root->left->GetLocation());
                statement->expr->root = nullptr;
            }
        }
    }
    if (removed.empty())
        return;
    // A temporary no statement names any more loses its local variable.
    std::unordered_set<int64_t> named;
    ForEachExpression(proc, [&named](ExprNode *root) {
        ExprNode::VisitPreOrder(root, [&named](ExprNode *n) {
            if (IsPlainTemp(n))
                named.insert(n->GetLocation()->value);
            return ExprNode::Walk::kDescend;
        });
        return root;
    });
    for (const Location *temp : removed)
        if (!named.count(temp->value))
            proc.RemoveUse(temp);
}


// The address an operand stands for: a constant's, or a symbol's under "&"
// (casts skipped); 0 for anything else.
uint64_t OperandAddress(const Proc &proc, ExprNode *node)
{
    if (IsPlainConstant(node))
        return proc.AddressBits(ExprNode::ConstantValue(node));
    return SymbolAddressOf(node);
}

// Whether `end` is one past the last byte of the object that starts at
// `start` (see the file comment for where the size comes from), and no
// other object starts there: f(other, table) passes two objects laid out
// one after the other, which no reading of the code tells from a bound.
bool EndsObject(BinaryFile &file, uint64_t start, uint64_t end)
{
    if (start >= end)
        return false;
    if (ELFFile *elf = dynamic_cast<ELFFile *>(&file)) {
        uint64_t begins = 0;
        return elf->ObjectEndingAt(end, begins) && begins == start && !elf->ObjectStartsAt(end);
    }
    const Section *section = file.FindSectionByAddress(Address(start));
    if (!section || (section->flags & kSectExecute) || section->start.Value() + section->size != end ||
        section != file.FindSectionByAddress(Address(end - 1)) || file.FindSectionByAddress(Address(end)))
        return false;
    const AddrLocation *next = file.symbols.symbolsByAddress.FindNext(Address(start));
    return !next || next->address.Value() >= end;
}

// (char *)&X + bytes: the address `bytes` past the start of X.
ExprNode *ObjectEnd(Proc &proc, Symbol *object, uint64_t bytes, int16_t size)
{
    ExprNode *base = proc.NewExprNode(kExprConstant);
    ExprNode *symbol = proc.NewExprNode(kExprSymbol);
    symbol->payload.symbol = object;
    proc.MakeAddressCast(base, symbol, nullptr);
    ExprNode *offset = proc.NewExprNode(kExprConstant);
    offset->payload.value = static_cast<int64_t>(bytes);
    ExprNode *sum = proc.NewExprNode(kExprAdd);
    sum->left = base;
    sum->right = offset;
    sum->size = size;
    return sum;
}

// The operands of one call or comparison (each slot that holds one): an
// operand whose address is the end of an object whose address another
// operand holds becomes that object's end.
void NameEndsAmong(Proc &proc, const std::vector<ExprNode **> &slots)
{
    BinaryFile *file = proc.file;
    if (!file || slots.size() < 2)
        return;
    // An end is named only beside a symbol's address.
    bool symbol = false;
    for (ExprNode **slot : slots)
        symbol = symbol || SymbolAddressOf(*slot) != 0;
    if (!symbol)
        return;
    std::vector<uint64_t> addresses;
    for (ExprNode **slot : slots)
        addresses.push_back(OperandAddress(proc, *slot));
    for (size_t i = 0; i < slots.size(); ++i) {
        const uint64_t end = addresses[i];
        if (end == 0)
            continue;
        for (size_t j = 0; j < slots.size(); ++j) {
            const uint64_t start = addresses[j];
            if (j == i || start == 0 || SymbolAddressOf(*slots[j]) != start || !EndsObject(*file, start, end))
                continue;
            ExprNode *named = *slots[j];
            for (int hops = 0; named && named->kind == kExprCast && hops < 4; ++hops)
                named = Operand(named, named->left);
            named = named ? Operand(named, named->left) : nullptr;
            Symbol *object = named ? named->GetSymbol() : nullptr;
            if (!object)
                break;
            const int16_t size = (*slots[i])->size > 0 ? (*slots[i])->size : named->size;
            *slots[i] = ObjectEnd(proc, object, end - start, size);
            addresses[i] = 0;
            break;
        }
    }
}

// Whether the node is a call or a comparison, whose operands NameEndsAmong
// looks at.
bool HoldsBoundOperands(const ExprNode *node)
{
    return node->kind == kExprCall || (node->kind >= kExprCompare && node->kind <= kExprLe);
}

// NameEndsAmong over the call's arguments or the comparison's two operands.
void NameObjectEnds(Proc &proc, ExprNode *node, std::vector<ExprNode **> &slots)
{
    slots.clear();
    if (node->kind == kExprCall) {
        for (ExprNode *link = Operand(node, node->right); link;) {
            if (link->kind != kExprSequence)
                break;
            if (Operand(link, link->left))
                slots.push_back(&link->left);
            ExprNode *next = Operand(link, link->right);
            if (next && next->kind != kExprSequence) {
                slots.push_back(&link->right);
                break;
            }
            link = next;
        }
    } else if (Operand(node, node->left) && Operand(node, node->right)) {
        slots.push_back(&node->left);
        slots.push_back(&node->right);
    }
    NameEndsAmong(proc, slots);
}

} // namespace

// Registers and temporaries some statement reads as a pointer.
struct PointerPlaces {
    std::unordered_set<uint64_t> keys;

    bool Contains(const ExprNode *node) const
    {
        const uint64_t key = PlaceKey(node);
        return key != 0 && keys.count(key) != 0;
    }

    void NoteTree(ExprNode *root)
    {
        // Only reads the tree: visited in place, no list of its nodes made.
        ExprNode::VisitPreOrder(root, [this](ExprNode *node) {
            if (node->kind == kExprDeref) {
                // *(x), *(x + c), through casts.
                ExprNode *address = Operand(node, node->left);
                for (int hops = 0; address && address->kind == kExprCast && hops < 4; ++hops)
                    address = Operand(address, address->left);
                if (address && (address->kind == kExprAdd || address->kind == kExprSub) &&
                    IsPlainConstant(Operand(address, address->right)))
                    address = Operand(address, address->left);
                Note(address);
            } else if (node->kind == kExprCall) {
                for (ExprNode *link = Operand(node, node->right); link;) {
                    Note(link->kind == kExprSequence ? Operand(link, link->left) : link);
                    if (link->kind != kExprSequence)
                        break;
                    link = Operand(link, link->right);
                }
            }
            return ExprNode::Walk::kDescend;
        });
    }

private:
    void Note(const ExprNode *node)
    {
        if (const uint64_t key = PlaceKey(node))
            keys.insert(key);
    }
};

uint64_t Proc::AddressBits(int64_t value) const
{
    const int pointer = file && file->processor ? file->processor->pointerSize : 4;
    return pointer == 4 ? static_cast<uint32_t>(value) : static_cast<uint64_t>(value);
}

bool Proc::ReadConstantWord(Address address, int size, int64_t &value)
{
    if (!file || (size != 4 && size != 8))
        return false;
    Section *section = file->FindSectionByAddress(address);
    if (!section || !section->IsMapped() || IsImportSlot(file->symbols, address))
        return false;
    // A GOT slot is written once, by the loader, with the address the
    // file gives it where the file fixes one.
    if (section->flags & (kSectWrite | kSectZeroFill)) {
        ELFFile *elf = dynamic_cast<ELFFile *>(file);
        uint64_t word = 0;
        if (!elf || !elf->FixedGotWord(address.Value(), static_cast<uint32_t>(size), word))
            return false;
        value = size == 4 ? static_cast<int64_t>(static_cast<int32_t>(word)) : static_cast<int64_t>(word);
        return true;
    }
    uint64_t word = 0;
    if (!CodeWalker::ReadFileWord(file, address, size, word, nullptr))
        return false;
    value = size == 4 ? static_cast<int64_t>(static_cast<int32_t>(word)) : static_cast<int64_t>(word);
    return true;
}

bool Proc::FoldConstantLoad(ExprNode *assign)
{
    if (!assign || assign->kind != kExprAssign || !file || !file->processor)
        return false;
    ExprNode *dest = Operand(assign, assign->left);
    ExprNode *load = Operand(assign, assign->right);
    ExprNode *address = DerefAddress(load);
    if (!dest || !address)
        return false;
    // Only integer places take the word: a floating-point register loads a
    // number the word's bits do not spell.
    const Location *place = dest->kind == kExprLocation ? dest->GetLocation() : nullptr;
    if (!place || (place->flags & kLocMemory))
        return false;
    if (place->kind == kLocRegister) {
        Register *reg = file->processor->GetRegister(place->reg);
        if (!reg || reg->kind != kTypeInteger)
            return false;
    } else if (place->kind != kLocTemp) {
        return false;
    }
    const int pointer = file->processor->pointerSize > 0 ? file->processor->pointerSize : 4;
    const int access = AccessBytes(load);
    const int size = access > 0 ? access : pointer;
    if (size != 4 && size != pointer)
        return false;
    // A place wider than the word (an x87 register taking a double whose
    // load was sized as a word) takes no word.
    const int placeBytes = dest->size > 0 ? dest->size : place->size;
    if (placeBytes > 0 && placeBytes != size)
        return false;
    int64_t word = 0;
    if (!ReadConstantWord(Address(AddressBits(ExprNode::ConstantValue(address))), size, word))
        return false;
    ExprNode *constant = NewExprNode(kExprConstant);
    constant->payload.value = word;
    constant->size = static_cast<int16_t>(size);
    assign->right = constant;
    return true;
}

uint64_t Proc::LowestSectionStart() const
{
    uint64_t lowest = UINT64_MAX;
    if (!file)
        return lowest;
    for (int i = 0; i < file->SectionCount(); ++i) {
        const Section *section = file->SectionAt(i);
        if (section && section->IsMapped() && section->start.Value() != 0 && section->start.Value() < lowest)
            lowest = section->start.Value();
    }
    return lowest;
}

ExprNode *Proc::ConstantsToSymbols(ExprNode *root, uint64_t lowest, const PointerPlaces *places,
                                   std::vector<ExprNode *> *bounds)
{
    if (!root || !file)
        return root;
    // An address (a symbol's, a string's) or-ed with low bits it has clear
    // is the address it makes (SPARC's sethi %hi and or %lo): the object
    // the address lies in, not the one at the high part.
    // The constant address the node makes, when the file maps it: anything
    // else stays as it is.
    auto mappedAddress = [this](ExprNode *node, int64_t made) -> ExprNode * {
        const uint64_t value = AddressBits(made);
        if (!file->FindSectionByAddress(Address(value)))
            return node;
        ExprNode *constant = NewExprNode(kExprConstant);
        constant->payload.value = static_cast<int64_t>(value);
        constant->size = node->size;
        return constant;
    };
    auto orOfAddress = [this, &mappedAddress](ExprNode *node) -> ExprNode * {
        ExprNode *left = Operand(node, node->left);
        ExprNode *right = Operand(node, node->right);
        if (!left || !right)
            return node;
        if (ExprNode::IsConstantValue(left) && !ExprNode::IsConstantValue(right))
            std::swap(left, right);
        if (!ExprNode::IsConstantValue(right))
            return node;
        ExprNode *inner = left;
        for (int hops = 0; inner && inner->kind == kExprCast && hops < 4; ++hops)
            inner = Operand(inner, inner->left);
        if (inner && inner->kind == kExprAddressOf)
            inner = Operand(inner, inner->left);
        uint64_t base = SymbolAddressOf(left);
        if (!base && inner && inner->kind == kExprString && inner->payload.string)
            base = inner->payload.string->start.Value();
        const uint64_t bits = static_cast<uint64_t>(ExprNode::ConstantValue(right));
        if (base == 0 || (base & bits) != 0)
            return node;
        if (bits == 0)
            return left;
        return mappedAddress(node, static_cast<int64_t>(base | bits));
    };
    // A symbol's address with an offset is an address; an addition of 0
    // is its other operand. A tree with no such node (MayRewriteSum) is
    // left as it is without the walk: no node of it would be replaced.
    std::vector<ExprNode *> nodes;
    ExprNode::AppendPreOrder(root, nodes);
    bool sums = false;
    for (const ExprNode *node : nodes)
        sums = sums || MayRewriteSum(node);
    if (sums) {
        root = RewritePostOrderWith(root, [this, &orOfAddress, &mappedAddress](ExprNode *node) {
            if (node->kind == kExprOr)
                return orOfAddress(node);
            if (node->kind != kExprAdd && node->kind != kExprSub)
                return node;
            ExprNode *left = Operand(node, node->left);
            ExprNode *right = Operand(node, node->right);
            if (!left || !right)
                return node;
            if (node->kind == kExprAdd && ExprNode::IsConstantValue(left) && ExprNode::ConstantValue(left) == 0)
                return right;
            if (node->kind == kExprAdd && ExprNode::IsConstantValue(right) && ExprNode::ConstantValue(right) == 0)
                return left;
            const uint64_t base = SymbolAddressOf(left);
            if (base == 0 || !ExprNode::IsConstantValue(right))
                return node;
            const int64_t offset = ExprNode::ConstantValue(right);
            return mappedAddress(node, static_cast<int64_t>(node->kind == kExprAdd
                                                                ? base + static_cast<uint64_t>(offset)
                                                                : base - static_cast<uint64_t>(offset)));
        });
        nodes.clear();
        ExprNode::AppendPreOrder(root, nodes);
    }
    // The loads of fixed words first, then the folds they allow. Loads
    // from constant addresses are noted: without one the GOT reads below
    // have nothing to replace (FoldConstantLoad makes none, it only puts
    // words in place of such loads).
    bool folded = false;
    bool constantLoads = false;
    for (ExprNode *node : nodes) {
        // Only an assignment of a load may load a fixed word.
        if (node->kind == kExprAssign && node->right && node->right != node && node->right->kind == kExprDeref)
            folded |= FoldConstantLoad(node);
        constantLoads = constantLoads || DerefAddress(node);
    }
    // A GOT slot read anywhere else (an argument, an operand) holds an
    // address wherever it is read; a store into it stays.
    ELFFile *elf = constantLoads ? dynamic_cast<ELFFile *>(file) : nullptr;
    if (elf) {
        NodeSet stores;
        for (ExprNode *node : nodes)
            if (node->kind == kExprAssign && node->left && node->left != node)
                stores.Insert(node->left);
        const int pointer = file->processor && file->processor->pointerSize > 0 ? file->processor->pointerSize : 4;
        root = RewritePostOrderWith(root, [&](ExprNode *node) {
            ExprNode *address = DerefAddress(node);
            const int access = address ? AccessBytes(node) : 0;
            if (!address || stores.Contains(node) || (access > 0 && access != pointer))
                return node;
            const uint64_t slot = AddressBits(ExprNode::ConstantValue(address));
            uint64_t word = 0;
            if (IsImportSlot(file->symbols, Address(slot)) ||
                !elf->FixedGotWord(slot, static_cast<uint32_t>(pointer), word))
                return node;
            ExprNode *constant = NewExprNode(kExprConstant);
            constant->payload.value = static_cast<int64_t>(word);
            constant->size = static_cast<int16_t>(pointer);
            folded = true;
            return constant;
        });
    }
    if (folded) {
        ExprTree tree(root);
        root = tree.FoldConstants(root);
        nodes.clear();
        ExprNode::AppendPreOrder(root, nodes);
    }
    // Where a constant is read as a pointer, and where it is no value.
    NodeSet pointers, skipped, loaded;
    for (ExprNode *node : nodes) {
        switch (node->kind) {
        case kExprDeref:
            if (ExprNode *address = DerefAddress(node)) {
                pointers.Insert(address);
                loaded.Insert(address);
            }
            break;
        case kExprCall:
            for (ExprNode *link = Operand(node, node->right); link;) {
                ExprNode *argument = link->kind == kExprSequence ? Operand(link, link->left) : link;
                if (IsPlainConstant(argument))
                    pointers.Insert(argument);
                if (link->kind != kExprSequence)
                    break;
                ExprNode *next = Operand(link, link->right);
                link = next;
            }
            break;
        case kExprAssign:
            if (node->left && node->left != node && node->left->kind == kExprDeref &&
                IsPlainConstant(Operand(node, node->right)))
                pointers.Insert(node->right);
            // A constant given to a place that is read as a pointer.
            if (places && places->Contains(Operand(node, node->left)) && IsPlainConstant(Operand(node, node->right)))
                pointers.Insert(node->right);
            break;
        case kExprSub:
        case kExprMul:
        case kExprDiv:
        case kExprRem:
        case kExprAnd:
        case kExprOr:
        case kExprXor:
        case kExprShl:
        case kExprShr:
        case kExprShl2:
        case kExprSar:
        case kExprShift16:
        case kExprShift17:
            // An amount, a factor, a mask or an offset taken away: a
            // number, whatever section it falls in.
            if (IsPlainConstant(Operand(node, node->right)))
                skipped.Insert(node->right);
            if (node->kind != kExprSub && IsPlainConstant(Operand(node, node->left)))
                skipped.Insert(node->left);
            break;
        case kExprReturn:
            // The return instruction's operand.
            if (node->right && node->right != node)
                skipped.Insert(node->right);
            break;
        default:
            break;
        }
    }
    // The naming below replaces constants only, which hold no calls or
    // comparisons: those of the tree stay where they are.
    if (bounds)
        for (ExprNode *node : nodes)
            if (HoldsBoundOperands(node))
                bounds->push_back(node);
    // The constants that may name something; the rest stay numbers.
    auto mayName = [&](const ExprNode *node) {
        if (!IsPlainConstant(node) || (skipped.Contains(node) && !pointers.Contains(node)))
            return false;
        // A byte or a halfword holds no address.
        if (node->size > 0 && node->size < 4)
            return false;
        const uint64_t value = AddressBits(ExprNode::ConstantValue(node));
        return value != 0 && (pointers.Contains(node) || (value >= lowest && value >= kSmallestPlainAddress));
    };
    // Without such a constant the walk below would replace nothing.
    bool naming = false;
    for (const ExprNode *node : nodes)
        if (mayName(node)) {
            naming = true;
            break;
        }
    if (!naming)
        return root;
    return RewritePostOrderWith(root, [&](ExprNode *node) {
        if (!mayName(node))
            return node;
        const uint64_t value = AddressBits(ExprNode::ConstantValue(node));
        // Addresses inside data, and strings no instruction's text named,
        // only for constants taken as addresses; a string is no word read.
        struct NamingScope {
            Proc &proc;
            uint8_t saved;
            ~NamingScope() { proc.Analysis().addressNaming = saved; }
        } scope{*this, analysis_.addressNaming};
        analysis_.addressNaming = kNameInside;
        if (!loaded.Contains(node))
            analysis_.addressNaming |= kNameUnlistedStrings;
        ExprNode *t = AddressToNode(Address(value));
        if (!t)
            return node;
        const Symbol *named = t->kind == kExprSymbol ? t->GetSymbol() : nullptr;
        if ((named && (named->kind == kSymFunction || named->kind == kSymProc)) || t->kind == kExprAdd)
            return t;
        // A node of its own: the constant may be shared with other trees.
        ExprNode *address = NewExprNode(kExprConstant);
        *address = *node;
        MakeAddressCast(address, t, t->type);
        return address;
    });
}

void Proc::AddressesToSymbols()
{
    if (!file)
        return;
    // The registers and temporaries read as pointers, noted in the pass
    // over the loads below (one pass fewer over a long procedure): valid
    // unless that pass or the steps after it changed a tree, when they are
    // noted again.
    PointerPlaces places;
    bool placesNoted = false;
    // After the propagation, a value that a temporary written once holds
    // (an address built from the get-PC idiom, a GOT base) reaches the
    // uses its assignment dominates, also past a join; the sums it makes
    // fold. Above level 8 such an assignment that nothing reads any more
    // goes, as dead assignments go.
    if (ranLevel >= 3) {
        const bool replaced = ComputeFrame();
        if (replaced)
            FoldConstants();
        // A load of a fixed word whose address only the propagation made
        // constant (a GOT slot read through the PIC base): the word goes
        // into the uses too, as the words of addresses known earlier went.
        bool loaded = false;
        bool changed = false;
        ForEachExpression(*this, [this, &loaded, &changed, &places](ExprNode *root) {
            bool folded = false;
            if (LoadFromConstant(root, folded)) {
                const bool word = FoldConstantLoad(root);
                loaded |= word;
                changed |= folded || word;
            }
            places.NoteTree(root);
            return root;
        });
        if (loaded && ComputeFrame())
            FoldConstants();
        const bool removing = (replaced || loaded) && ranLevel > 8;
        if (removing)
            RemoveUnreadConstantTemps(*this);
        placesNoted = !changed && !removing;
    }
    const uint64_t lowest = LowestSectionStart();
    if (!placesNoted) {
        places = PointerPlaces();
        ForEachExpression(*this, [&places](ExprNode *root) {
            places.NoteTree(root);
            return root;
        });
    }
    // The calls and comparisons of every tree once all are named, in the
    // order of the trees: the naming replaces no call or comparison, so
    // the lists stand for the named trees.
    std::vector<ExprNode *> bounds;
    ForEachExpression(*this, [this, lowest, &places, &bounds](ExprNode *root) {
        return ConstantsToSymbols(root, lowest, &places, &bounds);
    });
    std::vector<ExprNode **> slots;
    for (ExprNode *node : bounds)
        NameObjectEnds(*this, node, slots);
}
