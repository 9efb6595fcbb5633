// Addresses that only become known late: loads of words the file fixes
// (literal pools in code, read-only data) become the words they read, and
// constants that folding turned into addresses become what lies there.
//
// FoldConstantLoad, on an assignment to an integer register or temporary:
//   x = *(T *)A      => x = W     A in a mapped section that is not
//                                  writable, W the word the file holds
//                                  there (4 bytes, or a pointer's size);
//                                  never at an import slot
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
#include <cstdint>
#include <cstring>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "decompiler/CodeWalker.h"
#include "decompiler/Proc.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/NodeSet.h"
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

} // namespace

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
    if (!section || !section->IsMapped() || (section->flags & (kSectWrite | kSectZeroFill)) ||
        IsImportSlot(file->symbols, address))
        return false;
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
    const int size = load->size > 0 ? load->size : pointer;
    if (size != 4 && size != pointer)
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

ExprNode *Proc::ConstantsToSymbols(ExprNode *root, uint64_t lowest)
{
    if (!root || !file)
        return root;
    // The loads of fixed words first, then the folds they allow.
    std::vector<ExprNode *> nodes;
    ExprNode::AppendPreOrder(root, nodes);
    bool folded = false;
    for (ExprNode *node : nodes)
        folded |= FoldConstantLoad(node);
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
    return ExprNode::RewritePostOrder(root, [&](ExprNode *node) {
        if (!IsPlainConstant(node) || (skipped.Contains(node) && !pointers.Contains(node)))
            return node;
        // A byte or a halfword holds no address.
        if (node->size > 0 && node->size < 4)
            return node;
        const uint64_t value = AddressBits(ExprNode::ConstantValue(node));
        const bool pointer = pointers.Contains(node);
        if (value == 0 || (!pointer && (value < lowest || value < kSmallestPlainAddress)))
            return node;
        // Addresses inside data, and strings no instruction's text named,
        // only for constants taken as addresses; a string is no word read.
        struct NamingScope {
            Proc &proc;
            uint8_t saved;
            ~NamingScope() { proc.addressNaming = saved; }
        } scope{*this, addressNaming};
        addressNaming = kNameInside;
        if (!loaded.Contains(node))
            addressNaming |= kNameUnlistedStrings;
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
    const uint64_t lowest = LowestSectionStart();
    ForEachExpression(*this, [this, lowest](ExprNode *root) { return ConstantsToSymbols(root, lowest); });
}
