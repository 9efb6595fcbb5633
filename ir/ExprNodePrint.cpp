// ExprNode::Print: the C-like text of an expression tree.
//
// Forms, by kind:
//   infix      left OP right (kExprAssign..kExprXor, kExprShl..kExprShr,
//              kExprCompare..kExprLogicalOr, kExprMerge; " ?_? " for
//              kExprNone, kExprShift16, kExprShift17, kExprAssembly and
//              unknown kinds with both operands)
//   prefix     OP operand (kExprLogicalNot, kExprNot,
//              kExprAddressOf..kExprPreDec, goto kExprGoto; " ?_? "
//              otherwise)
//   postfix    x++ x-- x->m x.m f(args) a[i] #fsave(x) #frestore(x)
//   statements if (c) goto T; goto T[t1, t2]; return x; c ? a : b; a, b;
//              _push(x) _pop(x) { }
//   leaves     constants, labels, temporaries, locations, strings, symbols
//   cast       (type)(x)
//   intrinsic  name(x) or name(x, y)
//   unsigned   (unsigned)a < (unsigned)b, the cast by operand size (char,
//   order      short, int, long long); a constant operand keeps no cast;
//              a logical shift right of an operand not read as unsigned
//              likewise: (unsigned)x >> 31; an arithmetic one of an
//              operand read as unsigned takes the signed cast: (int)x >> 1
// Integer constants print with their sign (-7, -0x30); an addition of a
// negative constant prints as a subtraction: x - 0x30.
// Parentheses follow C: an operand of an infix operator that binds less
// tightly is parenthesised, a right operand of the same level too (so
// a - (b + c) keeps its meaning); the compare node prints " - " and is
// parenthesised as a subtraction; the object of -> and ., the base of [],
// a callee and the operand of x++ are parenthesised unless they are primary
// or postfix expressions: (p + 1)[i], ( *p)->m, ( *fp)(x).
//
// The walk keeps its own stack, so deep trees and long chains print
// without recursion; an operand that is the node itself or one of the
// nodes being printed around it prints "!CYCLE!".
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Section.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "foundation/NumberText.h"
#include "foundation/String.h"
#include "ircore/Intrinsic.h"
#include "foundation/TStream.h"
#include "ir/ExprNode.h"
#include "ir/LinkText.h"
#include "ircore/Location.h"
#include "ir/NodeSet.h"
#include "ir/ProcContext.h"
#include "ir/ProcLink.h"
#include "processors/Processor.h"
#include "processors/Register.h"

namespace {

// Text beyond this many bytes is cut with " ...": trees that share
// subtrees can expand to far more text than they have nodes.
const size_t kMaxText = 4u << 20;
// Bytes of a string literal read at most.
const uint32_t kMaxLiteral = 65536;

const char kCycle[] = "!CYCLE!";

// Whether two casts name the same type: the same node of the type tree,
// or types whose declarations read alike ("char*" made twice).
bool SameCastType(const Type *a, const Type *b)
{
    if (!a || !b)
        return false;
    if (a == b || Type::ResolveAlias(a) == Type::ResolveAlias(b))
        return true;
    String ta, tb;
    Type::Print(a, ta, false, false);
    Type::Print(b, tb, false, false);
    return strcmp(ta.Text(), tb.Text()) == 0;
}

// The operand of a cast with the casts to that same type beneath it
// skipped: (T)((T)(x)) says no more than (T)(x).
const ExprNode *UnderSameCasts(const ExprNode *cast, const ExprNode *operand)
{
    const ExprNode *inner = operand;
    for (int depth = 0; depth < 64 && inner && inner->kind == kExprCast && inner != cast &&
                        SameCastType(cast->type, inner->type);
         ++depth) {
        const ExprNode *next = inner->left == inner ? nullptr : inner->left;
        if (!next)
            break;
        inner = next;
    }
    return inner;
}

// Whether `part` is the low end of `whole` (al of eax of rax), through
// its alias chain.
bool IsLowPart(const Register *part, const Register *whole)
{
    const Register *r = part;
    for (int depth = 0; depth < Register::kMaxAliasDepth && r && r != whole; ++depth) {
        const Register *outer = r->alias;
        if (!outer || r->bitOffset + r->width != outer->width)
            return false;
        r = outer;
    }
    return r == whole && part != whole;
}

// The name of a register location of `bytes` bytes: a location narrower
// than its register is the low part written or read ("al" of rax, or
// "dil" where the list has no such register).
const char *PartName(Processor &processor, const Register &reg, int bytes)
{
    if (bytes <= 0 || bytes * 8 >= reg.width)
        return reg.name.Text();
    const int count = processor.GetRegisterCount();
    for (int r = 0; r < count; ++r) {
        const Register *part = processor.GetRegister(r);
        if (part && part->width == bytes * 8 && IsLowPart(part, &reg))
            return part->name.Text();
    }
    const char *spelled = processor.PartRegisterName(reg.number, bytes);
    return spelled ? spelled : reg.name.Text();
}

// The name after "__imp__" of an import-slot variable, or none.
const char *ImportedObjectName(const Symbol *symbol)
{
    static const char kPrefix[] = "__imp__";
    if (!symbol || symbol->kind != kSymVariable)
        return nullptr;
    const char *name = symbol->NameText();
    if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0 || !name[sizeof kPrefix - 1])
        return nullptr;
    return name + sizeof kPrefix - 1;
}

// What an import slot points to (*__imp__NAME), which prints as NAME.
bool IsImportedObject(const ExprNode *node)
{
    const ExprNode *operand = node && node->kind == kExprDeref && node->left != node ? node->left : nullptr;
    return operand && operand->kind == kExprSymbol && !operand->left && !operand->right &&
           ImportedObjectName(operand->payload.symbol);
}

bool IsPrimaryOrPostfix(const ExprNode *node)
{
    return (GetExprKindInfo(node->kind).flags & (kKindPrimary | kKindPostfix)) != 0 || IsImportedObject(node);
}

// The work lists of a printer, kept from one expression to the next so
// that printing a statement's tree does not make them afresh. Each printer
// leaves them empty (or takes lists of its own while another printer of the
// thread holds them).
struct PrinterLists {
    struct Item {
        enum What { kText, kNode, kExit, kAddressConstant, kMemberName, kCastType, kMagnitude } what;
        const ExprNode *node;
        const char *text;
    };
    std::vector<Item> stack;
    std::vector<Item> pending;
    // Texts made while printing, kept until the items that name them are
    // written (a deque keeps them in place as it grows).
    std::deque<std::string> texts;
    bool busy = false;
};

thread_local PrinterLists tPrinterLists;

class Printer {
public:
    explicit Printer(std::string &out)
        : out_(out), base_(out.size()), own_(tPrinterLists.busy ? new PrinterLists : nullptr),
          lists_(own_ ? *own_ : tPrinterLists), stack_(lists_.stack),
          pending_(lists_.pending), texts_(lists_.texts)
    {
        lists_.busy = true;
    }
    ~Printer()
    {
        stack_.clear();
        pending_.clear();
        texts_.clear();
        lists_.busy = false;
    }
    Printer(const Printer &) = delete;
    Printer &operator=(const Printer &) = delete;

    void Run(const ExprNode *root)
    {
        Schedule(root);
        Flush();
        while (!stack_.empty() && Written() <= kMaxText) {
            Item item = stack_.back();
            stack_.pop_back();
            switch (item.what) {
            case Item::kText:
                out_ += item.text;
                break;
            case Item::kExit:
                path_.Erase(item.node);
                break;
            case Item::kNode:
                Expand(item.node);
                Flush();
                break;
            case Item::kAddressConstant: {
                char text[Address::kTextBytes];
                out_.append(text, Address(static_cast<uint64_t>(item.node->payload.value)).Format(text));
                break;
            }
            case Item::kMemberName:
                AppendHypertextName(out_, item.node->payload.member->name.Text());
                break;
            case Item::kMagnitude:
                Magnitude(item.node);
                break;
            case Item::kCastType: {
                String text;
                Type::Print(item.node->type, text, false, false);
                AppendHypertextName(out_, text.Text());
                break;
            }
            }
        }
        if (Written() > kMaxText)
            out_ += " ...";
    }

private:
    using Item = PrinterLists::Item;

    // Bytes this printer has appended.
    size_t Written() const { return out_.size() - base_; }

    // The items of the node being expanded are gathered in order, then
    // pushed in reverse so that they are taken in order.
    void Text(const char *text) { pending_.push_back({Item::kText, nullptr, text}); }
    void Special(Item::What what, const ExprNode *node) { pending_.push_back({what, node, nullptr}); }
    void Node(const ExprNode *node)
    {
        if (path_.Contains(node))
            Text(kCycle);
        else
            pending_.push_back({Item::kNode, node, nullptr});
    }
    void Operand(const ExprNode *node, bool parens)
    {
        if (!node)
            return;
        if (path_.Contains(node)) {
            Text(kCycle);
            return;
        }
        if (parens)
            Text("(");
        Node(node);
        if (parens)
            Text(")");
    }
    // An operand that C allows only as a primary or postfix expression.
    void PostfixOperand(const ExprNode *node) { Operand(node, node && !IsPrimaryOrPostfix(node)); }
    void Schedule(const ExprNode *node)
    {
        if (node)
            Node(node);
    }
    void Flush()
    {
        for (size_t i = pending_.size(); i-- > 0;)
            stack_.push_back(pending_[i]);
        pending_.clear();
    }

    void Expand(const ExprNode *node)
    {
        if (Leaf(node))
            return;
        // The node is on the path while its operands print.
        path_.Insert(node);
        stack_.push_back({Item::kExit, node, nullptr});
        const ExprKindInfo &info = GetExprKindInfo(node->kind);
        // The node is on the path, so an operand that is the node itself
        // prints "!CYCLE!".
        const ExprNode *l = node->left, *r = node->right;
        switch (node->kind) {
        case kExprCondGoto:
            Text("if (");
            Operand(l, false);
            Operand(r, false);
            Text(") goto ");
            Operand(node->payload.target, false);
            return;
        case kExprGoto:
            if (r) {
                GotoList(node, l);
                return;
            }
            break;
        case kExprCall:
            PostfixOperand(l);
            Arguments(node);
            return;
        case kExprReturn:
            Text("return");
            if (l) {
                Text(" ");
                Operand(TakenLow(l), false);
            }
            return;
        case kExprSelect:
            Select(node, l, r);
            return;
        case kExprSequence:
            if (l)
                Operand(l, false);
            else
                Text("asm(\"?_?\");");
            Text(", ");
            Operand(r, false);
            return;
        case kExprPtrMember:
        case kExprMember:
            // (&x)->m is x.m.
            if (node->kind == kExprPtrMember && l && l->kind == kExprAddressOf && l->left && l->left != l) {
                PostfixOperand(l->left);
                Text(GetExprKindInfo(kExprMember).text);
            } else {
                PostfixOperand(l);
                Text(info.text);
            }
            if (r)
                Operand(r, false);
            else if (node->payload.member)
                Special(Item::kMemberName, node);
            else
                Text("?");
            return;
        case kExprPostInc:
        case kExprPostDec:
            PostfixOperand(l);
            Text(info.text);
            return;
        case kExprPush:
        case kExprPop:
        case kExprFSave:
        case kExprFRestore:
            Text(info.text);
            Operand(l, false);
            Text(")");
            return;
        case kExprArrayElement:
            PostfixOperand(l);
            Text("[");
            Operand(r, false);
            Text("]");
            return;
        case kExprIntrinsic: {
            // A link of a longer operand list prints as its operands.
            const bool link = node->payload.value == kIntrinsicArguments;
            if (!link) {
                Text(IntrinsicName(node->payload.value));
                Text("(");
            }
            // The unordered test of a compare's flags names the two
            // values compared.
            if (node->payload.value == kIntrinsicUnordered && l && !r && l->kind == kExprCompare && l->left &&
                l->right && l->left != l && l->right != l) {
                r = l->right;
                l = l->left;
            }
            if (l)
                Operand(l, false);
            if (l && r) {
                Text(", ");
                Operand(r, false);
            }
            if (!link)
                Text(")");
            return;
        }
        case kExprCast:
            if (node->type) {
                Text("(");
                Special(Item::kCastType, node);
                Text(")");
            }
            if (l && l->kind == kExprSequence) {
                // A struct made of the values of a list: (struct pair){x, y}.
                Text("{");
                ListItems(l);
                Text("}");
                return;
            }
            Text("(");
            Operand(UnderSameCasts(node, l), false);
            Text(")");
            return;
        default:
            break;
        }
        bool infix = (info.flags & kKindInfix) ||
                     (!(info.flags & kKindPrefix) && node->left && node->right);
        if (infix)
            Infix(node, info.text);
        else
            Prefix(node, info.text);
    }

    // Leaves print at once; answers false for a node with operands to print.
    bool Leaf(const ExprNode *node)
    {
        char text[64];
        switch (node->kind) {
        case kExprConstant: {
            // Negative values print with their sign: -7, -0x30.
            const int64_t value = node->payload.value;
            const uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
            char *at = text;
            if (value < 0)
                *at++ = '-';
            out_.append(text, static_cast<size_t>(Unsigned(at, v) - text));
            return true;
        }
        case kExprLabel: {
            text[0] = 'L';
            out_.append(text, static_cast<size_t>(WriteSigned(text + 1, node->payload.label) - text));
            return true;
        }
        case kExprTemp: {
            text[0] = '_';
            text[1] = 't';
            out_.append(text, static_cast<size_t>(
                                  WriteSigned(text + 2, static_cast<int>(node->payload.value)) - text));
            return true;
        }
        case kExprFloatConstant:
            FloatLiteral(node, text, sizeof text);
            out_ += text;
            return true;
        case kExprParamLocation:
        case kExprLocation:
            LocationText(node->payload.location);
            return true;
        case kExprString:
            StringLiteral(node->payload.string);
            return true;
        case kExprSymbol:
            SymbolText(node->payload.symbol);
            return true;
        case kExprBlockOpen:
            out_ += "{";
            return true;
        case kExprBlockClose:
            out_ += "}";
            return true;
        default:
            return false;
        }
    }

    // A floating-point constant as a C floating literal that reads back as
    // the same value: the fewest digits that do, a decimal point when the
    // digits have none (1.0, not 1), an "f" for a 4-byte value, an "L" for
    // an extended one (10, 12 or 16 bytes: x87, m68k). Values C has no
    // literal for print as expressions of literals.
    static void FloatLiteral(const ExprNode *node, char *text, size_t size)
    {
        const double value = node->payload.real;
        const bool single = node->size == 4;
        const char *suffix = single ? "f" : node->size > 8 ? "L" : "";
        if (std::isnan(value)) {
            snprintf(text, size, "(0.0%s / 0.0%s)", suffix, suffix);
            return;
        }
        if (std::isinf(value)) {
            snprintf(text, size, "(%s1.0%s / 0.0%s)", value < 0 ? "-" : "", suffix, suffix);
            return;
        }
        // Between 1e-4 and 1e15 the digits are written out (10.0, not 1e+01).
        const bool plain = std::fabs(value) >= 1e-4 && std::fabs(value) < 1e15;
        for (int digits = 1; digits <= 17; ++digits) {
            snprintf(text, size, "%.*g", digits, value);
            if (plain && strchr(text, 'e') && digits < 17)
                continue;
            const double back = strtod(text, nullptr);
            if (single ? static_cast<float>(back) == static_cast<float>(value) : back == value)
                break;
        }
        if (!strpbrk(text, ".e"))
            strncat(text, ".0", size - strlen(text) - 1);
        strncat(text, suffix, size - strlen(text) - 1);
    }

    // The precedence of a parent towards its operands: the compare node
    // is a subtraction.
    static int ParentLevel(const ExprNode *node)
    {
        return node->kind == kExprCompare ? kLevelAdditive : ExprNode::Level(node->kind);
    }

    // The cast that makes C compare an operand as an unsigned number of
    // its size (else the other operand's size; else int's).
    static const char *UnsignedCast(const ExprNode *operand, const ExprNode *other)
    {
        int size = operand->size > 0 ? operand->size : other ? other->size : 0;
        switch (size) {
        case 1: return "(unsigned char)";
        case 2: return "(unsigned short)";
        case 8: return "(unsigned long long)";
        default: return "(unsigned)";
        }
    }

    // Whether the node is a cast that prints as `cast` ("(unsigned)" and
    // "(unsigned int)" alike).
    static bool IsCastTo(const ExprNode *node, const char *cast)
    {
        if (!node || node->kind != kExprCast || !node->type)
            return false;
        String text;
        Type::Print(node->type, text, false, false);
        const std::string written = std::string("(") + text.Text() + ")";
        return written == cast || (strcmp(cast, "(unsigned)") == 0 && written == "(unsigned int)");
    }

    // a < b as unsigned numbers: (unsigned)a < (unsigned)b. A constant
    // takes the other operand's type in C, so it keeps no cast of its own
    // unless both operands are constants.
    void UnsignedRelation(const ExprNode *node, const char *text)
    {
        const ExprNode *l = node->left, *r = node->right;
        bool bothConstant = ExprNode::IsConstant(l) && ExprNode::IsConstant(r);
        const int castLevel = ExprNode::Level(kExprNot);
        for (int side = 0; side < 2; ++side) {
            const ExprNode *operand = side == 0 ? l : r;
            if (side == 1)
                Text(text);
            if (!operand)
                continue;
            if (!ExprNode::IsConstant(operand) || (bothConstant && side == 0)) {
                const char *cast = UnsignedCast(operand, side == 0 ? r : l);
                // An operand cast to that type already says it.
                const bool castAlready = IsCastTo(operand, cast);
                if (!castAlready)
                    Text(cast);
                Operand(operand, !castAlready && ExprNode::Level(operand->kind) > castLevel);
            } else {
                Operand(operand, false);
            }
        }
    }

    // The value of a negative integer constant (kExprConstant, or a
    // location node holding a constant), when the node is one.
    static bool NegativeConstant(const ExprNode *node)
    {
        if (!node || !ExprNode::IsConstant(node))
            return false;
        const int64_t value = ExprNode::ConstantValue(node);
        return value < 0 && value != INT64_MIN;
    }

    // An integer constant's digits: decimal up to 9, else hexadecimal
    // after "0x".
    static char *Unsigned(char *at, uint64_t v)
    {
        if (v <= 9)
            return WriteDecimal(at, v);
        *at++ = '0';
        *at++ = 'x';
        return WriteHex(at, v);
    }

    // A negative constant without its sign, as the constant itself prints.
    void Magnitude(const ExprNode *node)
    {
        char text[32];
        const uint64_t v = 0 - static_cast<uint64_t>(ExprNode::ConstantValue(node));
        char *end;
        if (node->kind == kExprConstant) {
            end = Unsigned(text, v);
        } else {
            end = WriteDecimal(text, v);
            if (node->payload.location->size == 8)
                *end++ = 'L';
        }
        out_.append(text, static_cast<size_t>(end - text));
    }

    // Whether the text of the node reads as an unsigned integer in C: a
    // cast to such a type, or a symbol declared with one. (The type the
    // analysis gave an inner node shows nowhere in the text.)
    static bool ReadsUnsigned(const ExprNode *node)
    {
        const Type *declared = node->kind == kExprCast     ? node->type
                               : node->kind == kExprSymbol ? (node->payload.symbol ? node->payload.symbol->type : nullptr)
                                                           : PlaceType(node);
        const Type *type = Type::ResolveAlias(declared);
        if (!type)
            return false;
        if (type->kind == kTypeInteger && type->signedness == kTypeUnsigned)
            return true;
        return (type->kind == kTypeInteger || type->kind == kTypeNamed) && type->name.Text() &&
               strncmp(type->name.Text(), "unsigned", 8) == 0;
    }

    // The type the procedure being printed declares for the register or
    // temporary the node reads (a register read whole); none else.
    static const Type *PlaceType(const ExprNode *node)
    {
        const ProcContext &context = CurrentProcContext();
        if (!context.declaredType || !node)
            return nullptr;
        Location temp;
        const Location *place = nullptr;
        if (node->kind == kExprTemp) {
            temp.kind = kLocTemp;
            temp.value = node->payload.value;
            place = &temp;
        } else if (ExprNode::IsLocationNode(node) && node->payload.location &&
                   !(node->payload.location->flags & kLocMemory)) {
            place = node->payload.location;
        }
        if (!place || (place->kind != kLocRegister && place->kind != kLocTemp))
            return nullptr;
        const Type *type = context.declaredType(*place);
        const Type *resolved = Type::ResolveAlias(type);
        // A temporary is the variable itself; a register read in fewer
        // bytes than its declared type is a part that prints by its own name.
        const int size = node->size > 0 ? node->size : place->size;
        return resolved && resolved->kind == kTypeInteger &&
                       (place->kind == kLocTemp || size == 0 || static_cast<int>(resolved->size) == size)
                   ? type
                   : nullptr;
    }

    // Whether C reads the node's text as unsigned: it reads so itself, is a
    // logical shift right (which prints so), or an arithmetic operation
    // with such an operand (the usual conversions make it unsigned).
    static bool TextUnsigned(const ExprNode *node, int depth = 0)
    {
        if (!node || depth > 16)
            return false;
        if (ReadsUnsigned(node))
            return true;
        // A logical shift prints its operand unsigned, unless that is a
        // constant that keeps its value as an int.
        if (node->kind == kExprShr)
            return node->left && node->left != node &&
                   !(ExprNode::IsConstant(node->left) && ExprNode::ConstantValue(node->left) >= 0);
        switch (node->kind) {
        case kExprAdd:
        case kExprSub:
        case kExprMul:
        case kExprDiv:
        case kExprRem:
        case kExprAnd:
        case kExprOr:
        case kExprXor:
            return (node->left != node && TextUnsigned(node->left, depth + 1)) ||
                   (node->right != node && TextUnsigned(node->right, depth + 1));
        case kExprNot:
        case kExprShl:
        case kExprShl2:
        case kExprSar:
            return node->left != node && TextUnsigned(node->left, depth + 1);
        default:
            return false;
        }
    }

    // The cast that makes C read an operand as a signed number of its size
    // (else the shift's size).
    static const char *SignedCast(const ExprNode *operand, const ExprNode *other)
    {
        int size = operand->size > 0 ? operand->size : other ? other->size : 0;
        switch (size) {
        case 1: return "(signed char)";
        case 2: return "(short)";
        case 8: return "(long long)";
        default: return "(int)";
        }
    }

    // x >> n copying the sign bit, where C would read x as unsigned:
    // (int)(a + (unsigned)b >> 31) >> 1.
    void ArithmeticShift(const ExprNode *node, const char *text)
    {
        const ExprNode *l = node->left, *r = node->right;
        Text(SignedCast(l, node));
        Operand(l, ExprNode::Level(l->kind) > ExprNode::Level(kExprNot));
        Text(text);
        if (r) {
            int child = ExprNode::Level(r->kind);
            Operand(r, ParentLevel(node) <= child && child > kLevelPrimary);
        }
    }

    // x >> n shifting in zeros: C shifts a signed value arithmetically, so
    // an operand not known as unsigned is read as the unsigned number of
    // its width, (unsigned)x >> 31. A constant keeps its value either way
    // when it is not negative.
    void LogicalShift(const ExprNode *node, const char *text)
    {
        const ExprNode *l = node->left, *r = node->right;
        if (l && !path_.Contains(l) && !TextUnsigned(l) &&
            !(ExprNode::IsConstant(l) && ExprNode::ConstantValue(l) >= 0)) {
            const char *cast = UnsignedCast(l, node);
            if (!IsCastTo(l, cast)) {
                Text(cast);
                Operand(l, ExprNode::Level(l->kind) > ExprNode::Level(kExprNot));
            } else {
                Operand(l, false);
            }
        } else if (l) {
            Operand(l, ParentLevel(node) < ExprNode::Level(l->kind));
        }
        Text(text);
        if (r) {
            int child = ExprNode::Level(r->kind);
            Operand(r, ParentLevel(node) <= child && child > kLevelPrimary);
        }
    }

    // The size of what the node points to when its text reads as a pointer
    // (a symbol declared so, a cast to one; a place's declared type is not
    // known here: the type its nodes carry may not be the one declared);
    // 0 otherwise or when the size is not known.
    static int PointeeSize(const ExprNode *node)
    {
        const Type *declared = node->kind == kExprSymbol ? (node->payload.symbol ? node->payload.symbol->type : nullptr)
                               : node->kind == kExprCast ? node->type
                                                         : nullptr;
        const Type *type = Type::ResolveAlias(declared);
        if (!type || type->kind != kTypePointer)
            return 0;
        const Type *target = Type::ResolveAlias(type->target);
        if (!target || target->kind == kTypeVoid || target->kind == kTypeFuncPtr)
            return 0;
        return target->size;
    }

    // p + c where p points to elements of `element` bytes and c counts
    // bytes: p + c / element when c is whole elements, else the byte
    // address (char*)p + c.
    void ElementOffset(const ExprNode *node, int element)
    {
        const ExprNode *l = node->left;
        int64_t bytes = ExprNode::ConstantValue(node->right);
        uint64_t magnitude = bytes < 0 ? 0 - static_cast<uint64_t>(bytes) : static_cast<uint64_t>(bytes);
        bool minus = (bytes < 0) != (node->kind == kExprSub);
        const bool whole = magnitude % static_cast<uint64_t>(element) == 0;
        if (whole) {
            magnitude /= static_cast<uint64_t>(element);
            Operand(l, ParentLevel(node) < ExprNode::Level(l->kind));
        } else {
            Text("(char*)");
            Operand(l, ExprNode::Level(l->kind) > ExprNode::Level(kExprNot));
        }
        char text[32];
        snprintf(text, sizeof text, magnitude <= 9 ? "%s%" PRIu64 : "%s0x%" PRIx64, minus ? " - " : " + ", magnitude);
        texts_.emplace_back(text);
        Text(texts_.back().c_str());
    }

    // p + x * c or p + (x << c) where p points to elements of `element`
    // bytes: the code adds x * c bytes, p + x * (c / element) in C when c
    // is whole elements, else the byte address (char*)p + x * c. False
    // (nothing printed) for any other sum.
    bool ScaledOffset(const ExprNode *node, int element)
    {
        const ExprNode *l = node->left, *r = node->right;
        const ExprNode *x = r->left;
        if (!x || x == r || !r->right || r->right == r || path_.Contains(x) || path_.Contains(r->right) ||
            !ExprNode::IsConstantValue(r->right))
            return false;
        const int64_t c = ExprNode::ConstantValue(r->right);
        uint64_t factor = 0;
        if ((r->kind == kExprShl || r->kind == kExprShl2) && c >= 0 && c < 32)
            factor = uint64_t{1} << c;
        else if (r->kind == kExprMul && c > 0)
            factor = static_cast<uint64_t>(c);
        if (factor == 0)
            return false;
        const int level = ParentLevel(node);
        const char *sign = node->kind == kExprSub ? " - " : " + ";
        if (factor % static_cast<uint64_t>(element) != 0) {
            Text("(char*)");
            Operand(l, ExprNode::Level(l->kind) > ExprNode::Level(kExprNot));
            Text(sign);
            const int child = ExprNode::Level(r->kind);
            Operand(r, level <= child && child > kLevelPrimary);
            return true;
        }
        const uint64_t count = factor / static_cast<uint64_t>(element);
        Operand(l, level < ExprNode::Level(l->kind));
        Text(sign);
        if (count == 1) {
            const int child = ExprNode::Level(x->kind);
            Operand(x, level <= child && child > kLevelPrimary);
            return true;
        }
        Operand(x, ExprNode::Level(x->kind) > ExprNode::Level(kExprMul));
        char digits[32];
        snprintf(digits, sizeof digits, " * %" PRIu64, count);
        texts_.emplace_back(digits);
        Text(texts_.back().c_str());
        return true;
    }

    void Infix(const ExprNode *node, const char *text)
    {
        if (GetExprKindInfo(node->kind).flags & kKindUnsigned) {
            UnsignedRelation(node, text);
            return;
        }
        if (node->kind == kExprShr) {
            LogicalShift(node, text);
            return;
        }
        if (node->kind == kExprSar && node->left && !path_.Contains(node->left) && TextUnsigned(node->left)) {
            ArithmeticShift(node, text);
            return;
        }
        int level = ParentLevel(node);
        // p + c on a pointer to wider elements: the code adds bytes.
        if ((node->kind == kExprAdd || node->kind == kExprSub) && node->left && node->right &&
            !path_.Contains(node->left) && !path_.Contains(node->right) &&
            ExprNode::IsConstantValue(node->right)) {
            const int element = PointeeSize(node->left);
            if (element > 1) {
                ElementOffset(node, element);
                return;
            }
        }
        // p + x * c: the same for a scaled index.
        if ((node->kind == kExprAdd || node->kind == kExprSub) && node->left && node->right &&
            !path_.Contains(node->left) && !path_.Contains(node->right) &&
            (node->right->kind == kExprShl || node->right->kind == kExprShl2 || node->right->kind == kExprMul)) {
            const int element = PointeeSize(node->left);
            if (element > 1 && ScaledOffset(node, element))
                return;
        }
        // x + -c prints as x - c.
        if (node->kind == kExprAdd && node->left && NegativeConstant(node->right) && !path_.Contains(node->right)) {
            Operand(node->left, level < ExprNode::Level(node->left->kind));
            Text(" - ");
            Special(Item::kMagnitude, node->right);
            return;
        }
        bool merge = node->kind == kExprMerge;
        // The assignment groups to the right: a left operand of its own
        // level needs parentheses.
        bool leftSame = node->kind == kExprAssign;
        if (const ExprNode *l = node->left) {
            int child = ExprNode::Level(l->kind);
            Operand(l, merge || level < child || (leftSame && level == child));
        }
        Text(text);
        if (const ExprNode *r = node->right) {
            int child = ExprNode::Level(r->kind);
            Operand(r, merge || (level <= child && child > kLevelPrimary));
        }
    }

    // *(T*)(&v + c): the code reads c bytes into v, where C would step c
    // whole objects of v's type. The cast goes onto v's address and the
    // offset counts T's: *((T*)&v + c / sizeof(T)), or bytes through a
    // byte pointer when c is no whole number of T's. False for any other
    // read (nothing printed).
    bool CastSymbolOffset(const ExprNode *deref, const char *star)
    {
        const ExprNode *cast = deref->left;
        if (!cast || cast == deref || cast->kind != kExprCast || !cast->type || path_.Contains(cast))
            return false;
        const ExprNode *sum = UnderSameCasts(cast, cast->left);
        if (!sum || sum == cast || (sum->kind != kExprAdd && sum->kind != kExprSub) || path_.Contains(sum))
            return false;
        const ExprNode *address = sum->left;
        // (char*)&v + c counts the same bytes.
        if (address && address != sum && address->kind == kExprCast && PointeeSize(address) == 1 &&
            address->left && address->left != address && !path_.Contains(address))
            address = address->left;
        if (!address || address == sum || address->kind != kExprAddressOf || !address->left ||
            address->left == address || address->left->kind != kExprSymbol || !sum->right ||
            !ExprNode::IsConstantValue(sum->right) || path_.Contains(address))
            return false;
        const int element = PointeeSize(cast);
        if (element <= 1)
            return false;
        const int64_t bytes = ExprNode::ConstantValue(sum->right);
        if (bytes == 0)
            return false;
        uint64_t magnitude = bytes < 0 ? 0 - static_cast<uint64_t>(bytes) : static_cast<uint64_t>(bytes);
        const bool minus = (bytes < 0) != (sum->kind == kExprSub);
        const bool whole = magnitude % static_cast<uint64_t>(element) == 0;
        Text(star);
        Text("((");
        Special(Item::kCastType, cast);
        Text(")");
        if (whole) {
            magnitude /= static_cast<uint64_t>(element);
        } else {
            Text("((char*)");
        }
        Node(address);
        char offset[32];
        snprintf(offset, sizeof offset, magnitude <= 9 ? "%s%" PRIu64 : "%s0x%" PRIx64, minus ? " - " : " + ",
                 magnitude);
        texts_.emplace_back(offset);
        Text(texts_.back().c_str());
        Text(whole ? ")" : "))");
        return true;
    }

    void Prefix(const ExprNode *node, const char *text)
    {
        const ExprNode *operand = node->left;
        if (node->kind == kExprAddressOf && operand && operand != node && operand->kind == kExprString) {
            Node(operand);
            return;
        }
        // What an import slot points to is the imported object itself:
        // *__imp__stdout is stdout.
        if (IsImportedObject(node)) {
            const char *imported = ImportedObjectName(operand->payload.symbol);
            size_t length = 0;
            while (imported[length] && imported[length] != '(')
                ++length;
            AppendHypertextName(out_, imported, length);
            return;
        }
        if (node->kind == kExprDeref && CastSymbolOffset(node, text))
            return;
        Text(text);
        if (!operand)
            return;
        if (path_.Contains(operand)) {
            Text(kCycle);
            return;
        }
        uint32_t k = operand->kind;
        if ((k >= kExprPreInc && k <= kExprPostDec) || (k >= kExprLabel && k <= kExprSymbol))
            Node(operand);
        else if (k == kExprConstant)
            Special(Item::kAddressConstant, operand);
        else
            Operand(operand, true);
    }

    // goto T[t1, t2, ...]: the targets are chained through their right
    // operands.
    void GotoList(const ExprNode *node, const ExprNode *target)
    {
        Text("goto ");
        Operand(target, false);
        Text("[");
        NodeSet chain;
        chain.Insert(node);
        bool first = true;
        for (const ExprNode *m = node->right; m && chain.Insert(m); m = m->right) {
            if (!first)
                Text(", ");
            first = false;
            Operand(m, false);
        }
        Text("]");
    }

    // (a, b, c): the arguments are the left operands of a chain of
    // sequence links; a last right operand that is no link is the last
    // argument.
    // A call's argument and a returned value are read in the width the
    // register part was written: a zero extension of it does not print.
    static const ExprNode *TakenLow(const ExprNode *node)
    {
        return node->kind == kExprCast && (node->flags & ExprNode::kZeroExtensionCast) && node->left && node->left != node
                   ? node->left
                   : node;
    }
    void Arguments(const ExprNode *call)
    {
        Text("(");
        ListItems(call->right, call);
        Text(")");
    }
    // The values of a list of links, separated by ", " (`owner`: the node
    // that holds the list, none for a list of its own).
    void ListItems(const ExprNode *list, const ExprNode *owner = nullptr)
    {
        NodeSet chain;
        if (owner)
            chain.Insert(owner);
        bool first = true;
        const ExprNode *link = list;
        for (; link && link->kind == kExprSequence && chain.Insert(link); link = link->right) {
            const ExprNode *arg = link->left;
            if (!arg)
                continue;
            if (!first)
                Text(", ");
            first = false;
            Operand(TakenLow(arg), false);
        }
        if (link && link->kind != kExprSequence) {
            if (!first)
                Text(", ");
            Operand(TakenLow(link), false);
        }
    }

    // c ? a : b, the values held by a second select node. The condition
    // is parenthesised from the select's own level on, the value when false
    // above it.
    void Select(const ExprNode *node, const ExprNode *cond, const ExprNode *values)
    {
        const int level = ExprNode::Level(kExprSelect);
        if (cond)
            Operand(cond, ExprNode::Level(cond->kind) >= level);
        Text(" ? ");
        const ExprNode *yes = nullptr, *no = nullptr;
        if (values && values != node && !path_.Contains(values)) {
            yes = values->left == values ? nullptr : values->left;
            no = values->right == values ? nullptr : values->right;
        }
        if (yes)
            Operand(yes, false);
        Text(" : ");
        if (no)
            Operand(no, ExprNode::Level(no->kind) > level);
    }

    void LocationText(const Location *loc)
    {
        if (!loc) {
            out_ += "?loc?";
            return;
        }
        if (loc->kind == kLocRegister) {
            Processor *processor = CurrentProcContext().GetProcessor();
            Register *reg = processor ? processor->GetRegister(loc->reg) : nullptr;
            if (reg) {
                out_ += "__";
                AppendHypertextName(out_, PartName(*processor, *reg, loc->size));
                return;
            }
        }
        // A named place outside memory prints as its name.
        if (loc->kind == kLocName && !(loc->flags & kLocMemory)) {
            AppendHypertextName(out_, loc->name.IsEmpty() ? "<expr>" : loc->name.Text());
            return;
        }
        String text;
        loc->Print(text);
        AppendHypertextName(out_, text.Text());
    }

    // The text at the string's address, read from the current procedure's
    // file up to its NUL (within the section, at most kMaxLiteral bytes),
    // as a C string literal with "@" doubled.
    void StringLiteral(const AddrRange *entry)
    {
        BinaryFile *file = CurrentProcContext().file;
        Section *section = entry && file ? file->FindSectionByAddress(entry->start) : nullptr;
        if (!section || !section->ContainsAddress(entry->start)) {
            out_ += "?str?";
            return;
        }
        uint64_t inSection = entry->start.Value() - section->start.Value();
        uint64_t limit = section->size - inSection;
        if (limit > kMaxLiteral)
            limit = kMaxLiteral;
        uint32_t saved = file->Tell();
        file->Seek(section->FileOffsetOf(entry->start));
        out_ += '"';
        for (uint64_t i = 0; i < limit; ++i) {
            uint8_t c = file->ReadByte();
            if (c == 0)
                break;
            switch (c) {
            case '\n': out_ += "\\n"; break;
            case '\t': out_ += "\\t"; break;
            case '\r': out_ += "\\r"; break;
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '@': out_ += "@@"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char text[8];
                    snprintf(text, sizeof text, "\\%03o", c);
                    out_ += text;
                } else {
                    out_ += static_cast<char>(c);
                }
            }
        }
        out_ += '"';
        file->Seek(saved);
    }

    void SymbolText(const Symbol *symbol)
    {
        if (!symbol) {
            out_ += "?sym?";
            return;
        }
        if (symbol->kind == kSymProc) {
            // Only procedures are symbols of this kind.
            AppendProcExprLink(out_, *symbol, symbol->DescribingFunction());
            return;
        }
        char address[Address::kTextBytes];
        symbol->GetAddress().Format(address);
        const char *name = symbol->NameText();
        if (!*name) {
            out_ += 'M';
            out_ += WithoutHexPrefix(address);
            return;
        }
        size_t length = 0;
        while (name[length] && name[length] != '(')
            ++length;
        if (symbol->kind == kSymFunction) {
            // A library function declared without an address (a
            // prototype) is linked by its name.
            const bool placed = symbol->location.kind != kLocNowhere;
            out_ += "@zav ";
            if (placed || std::strchr(name, '@'))
                out_ += address;
            else
                out_.append(name, length);
            out_ += '@';
            AppendHypertextName(out_, name, length);
            out_ += '@';
        } else {
            AppendHypertextName(out_, name, length);
        }
    }

    std::string &out_;
    const size_t base_; // the length of out_ before this printer
    std::unique_ptr<PrinterLists> own_; // lists of its own while the thread's are taken
    PrinterLists &lists_;
    std::vector<Item> &stack_;
    std::vector<Item> &pending_;
    std::deque<std::string> &texts_;
    NodeSet path_;
};

} // namespace

void ExprNode::Print(const ExprNode *node, TStream &out)
{
    if (!node)
        return;
    std::string text;
    Printer(text).Run(node);
    out.Append(text.c_str());
}

void ExprNode::Print(const ExprNode *node, std::string &out)
{
    if (node)
        Printer(out).Run(node);
}
