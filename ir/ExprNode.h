// ExprNode: the one node type of the intermediate representation
// (operators, comparisons, assignments, calls, gotos, returns, constants,
// labels, locations, strings, symbols, casts, assembly placeholders), with
// its C-like printer and the small operations every later step uses.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/GrowableArray.h"
#include "ir/NodeSet.h"
#include "ircore/ExprNodeKind.h"
#include "ircore/Location.h"

class AddrRange;
class BasicBlock;
class BitSet;
class Member;
class Proc;
class Symbol;
class SymbolTable;
class Statement;
class TStream;
class Type;

// One node. Nodes come from a procedure's or a decoder's node pool
// (`new (pool) ExprNode` then Init) and are never freed one by one; they
// may be shared between trees. Every walk below skips a child that is the
// node itself, visits a shared node once and keeps its own stack, so deep
// trees, long chains and cycles cannot exhaust the call stack or hang it.
class ExprNode {
public:
    // Value ConstantValue answers for a node that holds no constant.
    static constexpr int64_t kNoConstant = 0xBADBAD;

    // Sets the kind and clears every other field.
    void Init(uint32_t kind)
    {
        this->kind = kind;
        left = nullptr;
        right = nullptr;
        size = 0;
        flags = 0;
        type = nullptr;
        payload.value = 0;
    }

    // --- Predicates on a node that may be missing ---
    // A location node: kExprParamLocation or kExprLocation.
    static bool IsLocationNode(const ExprNode *node)
    {
        return node && (node->kind == kExprParamLocation || node->kind == kExprLocation);
    }
    // The register number of a location node (kExprParamLocation,
    // kExprLocation) on a register; -1 for a location node on anything
    // else; 0 for a missing node, any other kind and a location node
    // without its Location.
    // These predicates are inlined: the analyses ask them of every node.
    static int RegisterNumber(const ExprNode *node)
    {
        if (!IsLocationNode(node) || !node->payload.location)
            return 0;
        const Location *loc = node->payload.location;
        return loc->kind == kLocRegister ? loc->reg : -1;
    }
    // A location node (kExprParamLocation, kExprLocation) on a register.
    static bool IsRegister(const ExprNode *node)
    {
        return IsLocationNode(node) && node->payload.location && node->payload.location->kind == kLocRegister;
    }
    // A location node on a register or a temporary.
    static bool IsRegisterOrStack(const ExprNode *node)
    {
        if (!IsLocationNode(node) || !node->payload.location)
            return false;
        const uint32_t kind = node->payload.location->kind;
        return kind == kLocRegister || kind == kLocTemp;
    }
    // A node naming a storage place: kExprLocation, kExprParamLocation or
    // kExprTemp.
    static bool IsPlaceNode(const ExprNode *node)
    {
        return node && (node->kind == kExprLocation || node->kind == kExprParamLocation || node->kind == kExprTemp);
    }
    // A location node (kExprLocation, kExprParamLocation) whose Location
    // has the memory flag.
    static bool IsMemoryReference(const ExprNode *node)
    {
        return IsLocationNode(node) && node->payload.location && (node->payload.location->flags & kLocMemory);
    }
    // A kExprConstant node, or a kExprLocation node on a constant Location
    // (not a kExprParamLocation one).
    static bool IsConstant(const ExprNode *node)
    {
        if (!node)
            return false;
        if (node->kind == kExprConstant)
            return true;
        return node->kind == kExprLocation && node->payload.location &&
               node->payload.location->kind == kLocConstant;
    }
    // A constant that is a value: not a load from a constant address (a
    // constant Location with the memory flag).
    static bool IsConstantValue(const ExprNode *node) { return IsConstant(node) && !IsMemoryReference(node); }
    // The value of a constant node; kNoConstant otherwise.
    static int64_t ConstantValue(const ExprNode *node)
    {
        if (!IsConstant(node))
            return kNoConstant;
        return node->kind == kExprConstant ? node->payload.value : node->payload.location->value;
    }
    // A register node whose register is the stack-pointer (frame-pointer)
    // register of the processor of the project's main file.
    static bool IsStackPointer(const ExprNode *node);
    static bool IsFrameRegister(const ExprNode *node);
    // Those registers' numbers; -1 without a main file or processor.
    static int MainFileStackPointer();
    static int MainFileFrameRegister();
    // The first call of the tree in pre-order, not looking inside places;
    // none without one.
    static ExprNode *FirstCall(ExprNode *tree);

    // --- Tree operations ---
    // Negates a condition in place: == and !=, > and <=, < and >= swap;
    // && and || swap with both operands negated; a conditional goto negates
    // its condition; a logical not is unwrapped; any other node becomes a
    // logical not of itself (its content moves to a new node of the current
    // procedure). A missing node is ignored.
    static void NegateCondition(ExprNode *node);
    // Full structural equality: same kinds, operands present on both sides
    // or on neither and equal, equal payloads (constants, labels,
    // temporaries, locations, symbols, members, goto targets, strings, cast
    // types, floating-point values, assembly addresses).
    static bool SameTree(const ExprNode *a, const ExprNode *b);
    // Whether a kExprLocation node of the tree has a Location equal to `loc`.
    static bool References(const ExprNode *tree, const Location *loc);
    // A copy of one node from the current procedure's pools: same kind and
    // size, no operands, no type; the payload of kExprCondGoto,
    // kExprConstant, kExprLabel, kExprTemp and kExprSymbol; a new copy of the
    // Location of kExprParamLocation and kExprLocation.
    static ExprNode *Clone(const ExprNode *node);
    // A copy of the whole tree from the current procedure's pools:
    // payloads, types and flags kept. Location nodes get copies of their
    // Locations, or with `sharePlaces` are shared themselves (a statement
    // reading one place twice then takes one replacement for both). Below
    // a bounded depth the rest of the tree is shared.
    static ExprNode *CopyTree(const ExprNode *node, bool sharePlaces, int depth = 0);
    // Empties the list, then appends every node of the tree once, in
    // post-order (left subtree, right subtree, node).
    static void CollectNodes(ExprNode *root, GrowableArray<ExprNode *> &list);
    // Appends every node of the tree once, in pre-order (node, left
    // subtree, right subtree).
    static void AppendPreOrder(ExprNode *root, std::vector<ExprNode *> &out);
    // What the visitor of VisitPreOrder answers for the node it was handed:
    // which of the node's operands the walk goes on into.
    enum class Walk {
        kDescend,  // both operands
        kSkip,     // neither
        kSkipLeft, // the right one only (the left one is written, not read)
    };
    // Hands every node of the tree once to `visit` (a callable taking the
    // node and answering a Walk), in pre-order: the node, then its left
    // subtree, then its right subtree, as far as the answers go. A node met
    // again (shared, or on a cycle) is not handed over again, also when it
    // is met below a node that did not descend to it first. The walk keeps
    // its own stack; the second form reuses the caller's, which it empties
    // first. The const form hands the visitor const nodes.
    template <typename Visit>
    static void VisitPreOrder(ExprNode *root, Visit &&visit);
    template <typename Visit>
    static void VisitPreOrder(ExprNode *root, Visit &&visit, std::vector<ExprNode *> &stack);
    template <typename Visit>
    static void VisitPreOrder(const ExprNode *root, Visit &&visit);
    // Rewrites the tree bottom-up: every node once, in post-order (left
    // subtree, right subtree, node); a node's operand slots first take the
    // replacements of their operands, then `rewrite` answers the node's own
    // replacement (the node itself to keep it), which every parent met
    // afterwards takes in its slot, also the parents of a shared node.
    // Answers the root's replacement; none for a missing root.
    static ExprNode *RewritePostOrder(ExprNode *root, const std::function<ExprNode *(ExprNode *)> &rewrite);
    // Turns every kExprLocation node whose Location equals the symbol's
    // first storage place into a kExprSymbol node naming the symbol.
    static void BindSymbol(Symbol *symbol, ExprNode *tree);
    // Rewrites "*(char *)&x + n", where x is a pointer to a struct with a
    // member at byte offset n, into "&x->member". Answers whether the root
    // itself was rewritten.
    static bool CharPtrOffsetToMember(ExprNode *tree, const SymbolTable &symbols);

    // Replaces every dereference of an address-of below and at the node by
    // the address-of's operand (*&x => x), operands first; answers the
    // node's replacement. FoldDerefOfAddressIn rewrites a tree slot.
    static ExprNode *FoldDerefOfAddress(ExprNode *node);
    static void FoldDerefOfAddressIn(ExprNode *&slot);
    // The symbol a call node calls: its callee when that is a symbol node,
    // else the callee's own operand when that is one (a call through
    // *symbol); none for a location callee and anything else.
    static Symbol *CalledSymbol(const ExprNode *call);

    // --- Printing ---
    // The precedence level of a kind (ExprKindInfo::level).
    static int Level(uint32_t kind);
    // Whether the printer puts a child of `parent` in parentheses by level:
    // false when either is missing; true under a kExprMerge; else whether
    // the parent binds tighter than the child.
    static bool NeedsParentheses(const ExprNode *parent, const ExprNode *child);
    // Appends the C-like text of the tree (hypertext: "@" doubled, symbols
    // as links); a missing node prints nothing.
    static void Print(const ExprNode *node, TStream &out);
    // The same text appended to `out` (the cut of a very long text counts
    // only the bytes this call appends).
    static void Print(const ExprNode *node, std::string &out);

    // --- Payload access by kind ---
    Location *GetLocation() const { return payload.location; }
    Symbol *GetSymbol() const { return payload.symbol; }

    ExprNode *left;     // first operand; none when absent
    ExprNode *right;    // second operand or list continuation
    uint32_t kind;      // ExprNodeKind
    int16_t size;       // bytes of the value; 0 when not set
    int16_t flags;      // the micro-instruction's flag mask on roots built from one;
                        // kConventionLink on a call's argument links;
                        // kUnsignedCompare on an unsigned compare,
                        // kFloatCompare on a floating-point one and on
                        // the relation made of it,
                        // kZeroExtensionCast on a zero-extending cast,
                        // kExtendRead on a carry test of the extend bit
    // The `flags` bit of a call's argument link (kExprSequence) that a
    // calling convention placed: a call whose first link carries it has its
    // register arguments.
    static constexpr int16_t kConventionLink = 0x4000;
    // The `flags` bits of a convention link whose register and the next
    // link's register hold the two words of one 8-byte argument (a pair of
    // 32-bit registers): a long long, or with kPairDouble a double.
    static constexpr int16_t kPairWide = 0x2000;
    static constexpr int16_t kPairDouble = 0x1000;
    // The `flags` bit of a compare (kExprCompare) that orders its operands
    // as unsigned numbers: a relation of its difference with 0 is an
    // unsigned comparison of the operands.
    static constexpr int16_t kUnsignedCompare = 0x2000;
    // The `flags` bit of a compare of floating-point values: whichever
    // condition reads it (the carry tests of x86 included) is an ordinary
    // signed comparison of the operands.
    static constexpr int16_t kFloatCompare = 0x1000;
    // The `flags` bit of a cast (kExprCast) that zero-extends the low bytes
    // of its operand (its unsigned type's size) to the whole register
    // (x86_64's 32-bit writes). The printer leaves it out where the reader
    // takes the low bytes: a call's argument and the returned value.
    static constexpr int16_t kZeroExtensionCast = 0x0800;
    // The `flags` bit of a carry test (an unsigned relation of the flags
    // register with 0) that reads the extend bit: the carry of the nearest
    // flag source that sets it (kSetsExtend in its mask), passing over the
    // flag sources that leave it.
    static constexpr int16_t kExtendRead = 0x0400;
    // The `flags` bit of an access to memory (a memory location or a
    // dereference) loaded into or stored from a floating-point register:
    // read from read-only data (a constant-pool entry), it is the
    // floating-point value of its bytes; its pointer is to a
    // floating-point type. (A floating-point register may also carry an
    // integer's bits: the type analysis does not take it as a type.)
    static constexpr int16_t kFloatAccess = 0x0200;
    // With kFloatAccess: the access is a floating-point value of its own
    // width for sure (a 4-byte one a float), the translator knowing the
    // format (m68k's .s operands).
    static constexpr int16_t kFloatValue = 0x0100;
    Type *type;         // cast target; member type of a member access
    union Payload {
        int64_t value;        // kExprConstant integer constant, kExprTemp temporary number
        double real;          // kExprFloatConstant floating-point constant
        int32_t label;        // kExprLabel label number
        uint64_t address;     // kExprAssembly instruction address
        Location *location;   // kExprParamLocation, kExprLocation
        Symbol *symbol;       // kExprSymbol
        Member *member;       // kExprPtrMember, kExprMember when there is no right operand
        ExprNode *target;     // kExprCondGoto goto target
        AddrRange *string;    // kExprString the recorded string (its start is the text's address)
    } payload;
};

static_assert(std::is_trivially_destructible<ExprNode>::value, "pooled records are never destroyed");
static_assert(std::is_trivially_default_constructible<ExprNode>::value, "Init clears a pooled node");

namespace exprnode_detail {

// The pending nodes of one pre-order walk: the first entries in place, so
// that the walks over the usual small trees allocate nothing; a deeper
// walk goes on in a vector.
class WalkStack {
public:
    bool empty() const { return count_ == 0; }
    void clear()
    {
        count_ = 0;
        more_.clear();
    }
    void push_back(ExprNode *node)
    {
        if (count_ < kInPlace)
            inPlace_[count_] = node;
        else
            more_.push_back(node);
        ++count_;
    }
    ExprNode *back() const { return count_ > kInPlace ? more_.back() : inPlace_[count_ - 1]; }
    void pop_back()
    {
        if (count_ > kInPlace)
            more_.pop_back();
        --count_;
    }

private:
    static constexpr size_t kInPlace = 32;
    ExprNode *inPlace_[kInPlace];
    size_t count_ = 0;
    std::vector<ExprNode *> more_;
};

// What the pre-order walk does with a node it takes off its stack.
enum class Take { kVisit, kPass, kStop };

// The pre-order walk from what is on `stack`: `take(node)` says whether a
// node is visited, passed over (with its operands) or ends the walk;
// false when it ended so.
template <typename Stack, typename TakeNode, typename Visit>
bool WalkPreOrder(Stack &stack, TakeNode &&take, Visit &visit)
{
    while (!stack.empty()) {
        ExprNode *node = stack.back();
        stack.pop_back();
        const Take taken = take(node);
        if (taken == Take::kStop)
            return false;
        if (taken == Take::kPass)
            continue;
        const ExprNode::Walk walk = visit(node);
        if (walk == ExprNode::Walk::kSkip)
            continue;
        // The left operand goes on top: it comes out first.
        if (node->right && node->right != node)
            stack.push_back(node->right);
        if (walk == ExprNode::Walk::kDescend && node->left && node->left != node)
            stack.push_back(node->left);
    }
    return true;
}

template <typename Stack, typename Visit>
void VisitPreOrderWith(ExprNode *root, Visit &visit, Stack &stack)
{
    stack.clear();
    if (!root)
        return;
    NodeSet seen;
    stack.push_back(root);
    WalkPreOrder(stack, [&seen](ExprNode *node) { return seen.Insert(node) ? Take::kVisit : Take::kPass; }, visit);
}

} // namespace exprnode_detail

template <typename Visit>
void ExprNode::VisitPreOrder(ExprNode *root, Visit &&visit, std::vector<ExprNode *> &stack)
{
    exprnode_detail::VisitPreOrderWith(root, visit, stack);
}

template <typename Visit>
void ExprNode::VisitPreOrder(ExprNode *root, Visit &&visit)
{
    exprnode_detail::WalkStack stack;
    exprnode_detail::VisitPreOrderWith(root, visit, stack);
}

template <typename Visit>
void ExprNode::VisitPreOrder(const ExprNode *root, Visit &&visit)
{
    VisitPreOrder(const_cast<ExprNode *>(root),
                  [&visit](ExprNode *node) { return visit(static_cast<const ExprNode *>(node)); });
}
