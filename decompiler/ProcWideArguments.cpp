// Proc: joining the two pushed words of an 8-byte argument (a double or a
// long long passed on the stack of 32-bit x86) into one argument, where
// the callee's parameters say the slot is one value of 8 bytes, or where
// the format string of a variadic call names a double or a long long, or
// where a further argument of a variadic call is pushed as the two halves
// of one 8-byte place:
//   f(lo, hi)                 f(v)          v the 8-byte place lo, hi read
//   f(0, 0x40000000)          f(2.0)        a double by f's parameters
//   printf("%f", 0, 0)        printf("%f", 0.0)
//   printf("%lld", *p, *(p + 4))  printf("%lld", *(long long *)p)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "decompiler/ArgumentCalls.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/RegisterParameters.h"
#include "decompiler/dataflow/FormatKinds.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/Statement.h"
#include "ir/StatementRoots.h"
#include "ircore/Intrinsic.h"
#include "ircore/Location.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "binfile/VariablePlaces.h"

namespace {

// Longest argument chain looked at.
constexpr int kMaxLinks = 64;

// One 8-byte parameter: its offset in the argument area, and whether the
// callee's own code hands its two words on as one value (rather than its
// declaration or an 8-byte read telling the size).
struct WideSlot {
    int64_t offset;
    bool handedOn = false;
};

// The offsets, from the bottom of the argument area, of the callee's
// 8-byte stack parameters: from its prototype's parameter types (each
// taking whole words) or else from the stack slots its own code reads.
// Empty when neither tells.
std::vector<WideSlot> WideParameters(const Proc &callee, int32_t returnBytes, int32_t word)
{
    std::vector<WideSlot> wide;
    const Function *declared = callee.function;
    if (declared && !declared->parameters.IsEmpty()) {
        int64_t offset = 0;
        for (const Variable *p : declared->parameters) {
            const Type *type = p ? Type::ResolveAlias(p->type) : nullptr;
            if (!type || type->size == 0)
                return {};
            if (type->size == 8 && (type->kind == kTypeFloat || type->kind == kTypeInteger))
                wide.push_back({offset});
            offset += (type->size + word - 1) / word * word;
        }
        return wide;
    }
    for (const Variable *p : callee.Params()) {
        const Location *place = FirstLocation(p);
        if (!place || place->kind != kLocFrame || place->value < returnBytes)
            continue;
        const bool handedOn = place->value % 4 == 0 && place->value / 4 < 32 &&
                              (callee.wideStackParams & (1u << (place->value / 4))) != 0;
        if (place->size == 8 || handedOn)
            wide.push_back({place->value - returnBytes, handedOn && place->size != 8});
    }
    return wide;
}

// A read of a place: the variable and the byte offset in it, for a
// variable read whole ("v"), or read through its address ("*(&v + c)").
// Frame variables count by their slots: two halves of one stack value are
// two variables of adjacent slots.
struct Place {
    const Variable *variable = nullptr;
    bool frame = false;
    int64_t offset = 0;
};

bool PlaceOf(const ExprNode *node, Place &out, ExprNode **whole = nullptr)
{
    int64_t added = 0;
    if (node && node->kind == kExprDeref) {
        const ExprNode *address = node->left;
        for (int depth = 0; address && address->kind == kExprCast && depth < 16; ++depth)
            address = address->left;
        if (address && address->kind == kExprAdd && ExprNode::IsConstantValue(address->right)) {
            added = ExprNode::ConstantValue(address->right);
            address = address->left;
        }
        if (!address || address->kind != kExprAddressOf)
            return false;
        node = address->left;
    }
    if (!node || node->kind != kExprSymbol || !node->payload.symbol || node->payload.symbol->kind != kSymVariable)
        return false;
    const auto *variable = static_cast<const Variable *>(node->payload.symbol);
    const Location *place = FirstLocation(variable);
    if (whole)
        *whole = added == 0 ? const_cast<ExprNode *>(node) : nullptr;
    out.frame = place && place->kind == kLocFrame;
    out.variable = out.frame ? nullptr : variable;
    out.offset = (out.frame ? place->value : 0) + added;
    return true;
}

// The two halves of one 8-byte place passed as two words, the low one the
// place itself ("v" or "*(&v)") and the high one the word after it: that
// place, where it is 8 bytes wide (a frame slot of 8 bytes, a double or a
// long long, an array); else null.
ExprNode *WholeWidePlace(const ExprNode *low, const ExprNode *high, int32_t word)
{
    Place lo, hi;
    ExprNode *whole = nullptr;
    if (!low || !high || low->size > word || high->size > word || !PlaceOf(low, lo, &whole) || !whole ||
        !PlaceOf(high, hi) || lo.frame != hi.frame || lo.variable != hi.variable || hi.offset != lo.offset + word)
        return nullptr;
    const auto *variable = static_cast<const Variable *>(whole->payload.symbol);
    const Location *place = FirstLocation(variable);
    const Type *type = Type::ResolveAlias(variable->type);
    const bool wide = (place && place->kind == kLocFrame && place->size >= 8) ||
                      (type && (type->size >= 8 || type->kind == kTypeArray));
    return wide ? whole : nullptr;
}

// The address a read goes through, under its casts: "*(T *)(a)" gives a.
const ExprNode *ReadAddress(const ExprNode *node)
{
    if (!node || node->kind != kExprDeref || node->left == node)
        return nullptr;
    const ExprNode *address = node->left;
    for (int depth = 0; address && address->kind == kExprCast && address->left != address && depth < 16; ++depth)
        address = address->left;
    return address;
}

// An address as a sum: its terms other than constants, and the constants
// added up ("&v + 4 + i * 8" gives {&v, i * 8} and 4). False for a sum
// deeper or wider than looked at.
bool SumTerms(const ExprNode *node, std::vector<const ExprNode *> &terms, int64_t &constant, int depth = 0)
{
    if (!node || depth > 16 || terms.size() > 16)
        return false;
    while (node->kind == kExprCast && node->left && node->left != node && depth < 16) {
        node = node->left;
        ++depth;
    }
    // The address of a global (a variable or label at an address of its
    // own) counts as the constant it is.
    if (node->kind == kExprAddressOf && node->left && node->left != node && node->left->kind == kExprSymbol &&
        node->left->payload.symbol) {
        const Symbol *symbol = node->left->payload.symbol;
        const Location *place =
            symbol->kind == kSymVariable ? FirstLocation(static_cast<const Variable *>(symbol)) : nullptr;
        if (!place || place->kind != kLocFrame) {
            const Address at = node->left->payload.symbol->GetAddress();
            if (at.Value() != 0) {
                constant += static_cast<int64_t>(at.Value());
                return true;
            }
        }
    }
    if (node->kind == kExprAdd && node->left && node->right && node->left != node && node->right != node)
        return SumTerms(node->left, terms, constant, depth + 1) && SumTerms(node->right, terms, constant, depth + 1);
    if (ExprNode::IsConstantValue(node)) {
        constant += ExprNode::ConstantValue(node);
        return true;
    }
    terms.push_back(node);
    return true;
}

// Whether `high` reads the 4 bytes after those `low` reads, at addresses
// computed alike ("*(i * 8 + &v)" and "*(&v + 4 + i * 8)").
bool ReadsNextWord(const ExprNode *low, const ExprNode *high, int32_t word)
{
    std::vector<const ExprNode *> lowTerms, highTerms;
    int64_t lowConstant = 0, highConstant = 0;
    if (!SumTerms(ReadAddress(low), lowTerms, lowConstant) || !SumTerms(ReadAddress(high), highTerms, highConstant) ||
        lowTerms.empty() || lowTerms.size() != highTerms.size() || highConstant != lowConstant + word)
        return false;
    std::vector<bool> used(highTerms.size(), false);
    for (const ExprNode *term : lowTerms) {
        bool found = false;
        for (size_t i = 0; i < highTerms.size() && !found; ++i)
            if (!used[i] && ExprNode::SameTree(term, highTerms[i]))
                used[i] = found = true;
        if (!found)
            return false;
    }
    return true;
}

// Whether the 64-bit pattern reads as an ordinary double: zero, or a
// finite number of modest magnitude with few significant digits (a
// constant written in the source), rather than a long long.
bool LooksLikeDouble(uint64_t bits, double &value)
{
    std::memcpy(&value, &bits, sizeof value);
    if (bits == 0)
        return false; // as likely 0LL: left an integer
    if (!std::isfinite(value))
        return false;
    const double magnitude = std::fabs(value);
    if (magnitude < 1e-6 || magnitude > 1e15)
        return false;
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return std::strtod(text, nullptr) == value;
}

// The links of a call's stack arguments in argument order, each with its
// offset in the argument area; a link of a register argument, or the end
// of the chain, ends them.
void StackLinks(ExprNode *call, int32_t word, std::vector<ExprNode *> &links, std::vector<int64_t> &offsets)
{
    int64_t offset = 0;
    ExprNode *link = call->right;
    for (int guard = 0; link && link != call && guard < kMaxLinks; ++guard, link = link->right) {
        if (link->kind != kExprSequence || (link->flags & ExprNode::kConventionLink) || !link->left)
            break;
        links.push_back(link);
        offsets.push_back(offset);
        // A link made of a push keeps the push's size: a wider value
        // pushed narrower takes the push's bytes (m68k's 12-byte fp2
        // pushed as a double).
        int size = link->left->size > 0 ? link->left->size : word;
        if (link->size > 0 && link->size < size)
            size = link->size;
        offset += (size + word - 1) / word * word;
    }
}

// The low link takes the joined value, the high one goes.
void JoinLinks(std::vector<ExprNode *> &links, std::vector<int64_t> &offsets, size_t at, ExprNode *value)
{
    links[at]->left = value;
    links[at]->right = links[at + 1]->right;
    links.erase(links.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    offsets.erase(offsets.begin() + static_cast<std::ptrdiff_t>(at) + 1);
}

// The value whose two words a pair of adjacent arguments passes: the low
// one a product and the high one that product shifted right by 32 (the
// halves of "imul" in edx:eax), or that plus the cross products of a
// multiplication done in words (gcc -O0 multiplying a sign-extended int;
// the low word first, or the high one first on a big-endian machine):
//   f(x * c, x * c >> 32)                          f(x * c)
//   f(x * c, x * 0 + (x >> 31) * c + (x * c >> 32))  f(x * c)
// The 8-byte product, or null for any other pair.
ExprNode *HighWordOf(ExprNode *term, const ExprNode *low, int depth)
{
    if (!term || depth > 8)
        return nullptr;
    if (term->kind == kExprAdd && term->left && term->right && term->left != term && term->right != term) {
        // One side holds the shifted product, the other only products of
        // a sign word ("x >> 31", "0 - (x < 0)") or 0: the cross products
        // of operands that are words extended by their sign. A product of
        // a true high word (an operand of 8 bytes) makes the pair no
        // product of words.
        auto signWord = [](const ExprNode *n) {
            for (int casts = 0; n && n->kind == kExprCast && n->left && n->left != n && casts < 8; ++casts)
                n = n->left;
            if (!n)
                return false;
            if (ExprNode::IsConstantValue(n))
                return ExprNode::ConstantValue(n) == 0;
            if ((n->kind == kExprSar || n->kind == kExprShr) && n->right && n->right != n &&
                ExprNode::IsConstantValue(n->right))
                return ExprNode::ConstantValue(n->right) == 31;
            return n->kind == kExprSub && n->left && n->right && n->left != n && n->right != n &&
                   ExprNode::IsConstantValue(n->left) && ExprNode::ConstantValue(n->left) == 0 &&
                   n->right->kind == kExprLt;
        };
        auto productsOnly = [&signWord](const ExprNode *n) {
            bool only = true;
            int seen = 0;
            ExprNode::VisitPreOrder(const_cast<ExprNode *>(n), [&](ExprNode *m) {
                if (++seen > 64)
                    only = false;
                if (m->kind == kExprAdd)
                    return only ? ExprNode::Walk::kDescend : ExprNode::Walk::kSkip;
                only = only && m->kind == kExprMul && m->left && m->right && m->left != m && m->right != m &&
                       (signWord(m->left) || signWord(m->right));
                return ExprNode::Walk::kSkip;
            });
            return only;
        };
        if (ExprNode *found = HighWordOf(term->right, low, depth + 1))
            return productsOnly(term->left) ? found : nullptr;
        if (ExprNode *found = HighWordOf(term->left, low, depth + 1))
            return productsOnly(term->right) ? found : nullptr;
        return nullptr;
    }
    // The high half of the product as the machine gives it ("mulhw",
    // "mulhwu"): __mulh(x, c) beside x * c.
    if (term->kind == kExprIntrinsic &&
        (term->payload.value == kIntrinsicMulHighSigned || term->payload.value == kIntrinsicMulHighUnsigned) &&
        low && low->kind == kExprMul && term->left && term->right && term->left != term && term->right != term &&
        ((ExprNode::SameTree(term->left, low->left) && ExprNode::SameTree(term->right, low->right)) ||
         (ExprNode::SameTree(term->left, low->right) && ExprNode::SameTree(term->right, low->left))))
        return const_cast<ExprNode *>(low);
    if ((term->kind != kExprSar && term->kind != kExprShr) || !term->left || term->left == term || !term->right ||
        term->right == term || !ExprNode::IsConstantValue(term->right) || ExprNode::ConstantValue(term->right) != 32 ||
        term->left->kind != kExprMul || !ExprNode::SameTree(term->left, low))
        return nullptr;
    return term->left;
}

ExprNode *ProductOfHalves(ExprNode *low, ExprNode *high)
{
    if (!low || !high || low->kind != kExprMul)
        return nullptr;
    return HighWordOf(high, low, 0);
}

// Joins each such pair among a call's stack arguments of a procedure of
// the program that takes no further arguments; answers how many.
int JoinProductHalves(Proc &caller, const Proc &callee, std::vector<ExprNode *> &links,
                      std::vector<int64_t> &offsets, int32_t word)
{
    if (callee.variadic || callee.variadicRegisters || (callee.function && callee.function->variadic))
        return 0;
    // The word at the lower address is the high half on a big-endian
    // machine (m68k pushes the low word first).
    const bool bigEndian = caller.file && caller.file->bigEndian;
    int joined = 0;
    for (size_t at = 0; at + 1 < links.size(); ++at) {
        if (!links[at] || !links[at + 1] || offsets[at + 1] != offsets[at] + word)
            continue;
        ExprNode *low = links[bigEndian ? at + 1 : at]->left;
        ExprNode *high = links[bigEndian ? at : at + 1]->left;
        if (ExprNode *value = caller.ProductValue(low, high)) {
            links[at]->size = 8;
            JoinLinks(links, offsets, at, value);
            ++joined;
        }
    }
    return joined;
}

// Where a convention puts arguments in registers before the stack (ARM,
// o32), no return address among them: the 8-byte arguments it places on
// the stack, by their offset from the first stack argument's place.
struct StackPair {
    int64_t offset;
    bool isDouble;
    // The two words are one value only by how the code hands them on (a
    // callee passing its stack words on whole, a format's conversion past
    // a format on the stack): they join as that value, never as an 8-byte
    // place they might read.
    bool handedOn = false;
};

// The 8-byte stack places of a call of `callee` or `declared`: by the
// declaration's parameter types (and, for one with "...", by the format
// the last named argument points to), else by the 8-byte stack slots the
// callee's own code reads and the pairs of word slots it hands on whole.
// Pairs handed on count only where the stack arguments start past
// reserved slots (`handOn`: o32's home slots of a0-a3). A call through a
// stub that jumps on (`stub`) takes only the pairs of its format, as
// values handed on.
std::vector<StackPair> RegisterFirstStackPairs(CallingConvention &cc, const Function *declared, const Proc *callee,
                                               const ExprNode *call, size_t registerLinks, bool handOn,
                                               bool stub, BinaryFile &file, int64_t &first)
{
    std::vector<StackPair> pairs;
    ParamState state;
    cc.NextArgLocation(state, nullptr, nullptr);
    first = state.stackOffset;
    bool handedOn = false;
    bool record = !stub;
    auto place = [&](Type *type, bool isDouble) {
        Location where;
        Location second;
        if (cc.NextRegisterPair(state, type, &where, &second))
            return true;
        if (!cc.NextArgLocation(state, type, &where))
            return false;
        if (record && where.kind == kLocFrame && CallingConvention::StackBytes(type, 4) == 8)
            pairs.push_back({where.value - first, isDouble, handedOn});
        return where.kind == kLocRegister || where.kind == kLocFrame;
    };
    if (declared && !declared->parameters.IsEmpty()) {
        for (const Variable *p : declared->parameters) {
            const Type *type = p ? Type::ResolveAlias(p->type) : nullptr;
            if (!type || !place(p->type, type->kind == kTypeFloat))
                return pairs;
        }
        if (!declared->variadic)
            return pairs;
        // The format: the last named argument. Past the registers (where
        // the stack must start past reserved slots) the words of its
        // conversions join only as the values they hand on.
        const size_t named = static_cast<size_t>(declared->parameters.Count());
        const ExprNode *link = call->right;
        for (size_t n = 1; link && link != call && n < named && n < kMaxLinks; ++n)
            link = link->right;
        if (!link || link == call || link->kind != kExprSequence || ((stub || named > registerLinks) && !handOn))
            return pairs;
        std::string kinds;
        const int64_t address = FormatArgumentAddress(link->left);
        if (address == ExprNode::kNoConstant || !FormatKinds(&file, address, kinds))
            return pairs;
        handedOn = stub || named > registerLinks;
        record = true;
        for (char kind : kinds)
            if (!place(FormatKindType(kind), kind == kFormatDouble))
                break;
        return pairs;
    }
    if (!callee)
        return pairs;
    if (!callee->variadic && !callee->variadicRegisters)
        for (const Variable *p : callee->Params()) {
            const Location *slot = FirstLocation(p);
            const Type *type = p ? Type::ResolveAlias(p->type) : nullptr;
            if (slot && slot->kind == kLocFrame && slot->size == 8 && slot->value >= first)
                pairs.push_back({slot->value - first, type && type->kind == kTypeFloat});
        }
    // The word slots an undeclared callee hands on as one value.
    if (handOn && !callee->function && callee->wideStackParams)
        for (const WideSlot &slot : WideParameters(*callee, 0, 4))
            if (slot.handedOn)
                pairs.push_back({slot.offset - first, false, true});
    return pairs;
}

} // namespace

ExprNode *Proc::ProductValue(ExprNode *low, ExprNode *high)
{
    ExprNode *value = file ? ProductOfHalves(low, high) : nullptr;
    if (!value)
        return nullptr;
    // A product of 8 bytes: "(long long)x * c" (the multiply extends its
    // word operand by its sign).
    ExprNode *&operand = ExprNode::IsConstantValue(value->left) ? value->right : value->left;
    Type *wide = file->symbols.FindType("long long");
    ExprNode *cast = wide && operand && operand != value && operand->size < 8 ? NewExprNode(kExprCast) : nullptr;
    if (cast) {
        cast->left = operand;
        cast->size = 8;
        cast->type = wide;
        operand = cast;
    }
    value->size = 8;
    return value;
}

ExprNode *Proc::JoinWords(ExprNode *low, ExprNode *high, bool isDouble, bool isWide)
{
    Processor *cpu = file ? file->processor : nullptr;
    const int32_t word = 4;
    if (!cpu || !low || !high)
        return nullptr;
    // Two constants of a word each (m68k's constants carry their size in
    // bits, not bytes).
    auto word32 = [](const ExprNode *n) {
        if (!ExprNode::IsConstantValue(n))
            return false;
        const int64_t v = ExprNode::ConstantValue(n);
        return v >= INT32_MIN && v <= static_cast<int64_t>(UINT32_MAX);
    };
    bool constants = word32(low) && word32(high);
    if (!constants && (cpu->AccessBytes(low->size) > word || cpu->AccessBytes(high->size) > word))
        return nullptr;
    int64_t firstWord = constants ? ExprNode::ConstantValue(low) : 0;
    int64_t secondWord = constants ? ExprNode::ConstantValue(high) : 0;
    if (!constants) {
        // Two words read from the file's read-only data at a constant
        // address and the one after it (a double of the constant pool
        // loaded into an o32 register pair): the words there.
        std::vector<const ExprNode *> lowTerms, highTerms;
        int64_t lowAddress = 0, highAddress = 0;
        constants = SumTerms(ReadAddress(low), lowTerms, lowAddress) && lowTerms.empty() &&
                    SumTerms(ReadAddress(high), highTerms, highAddress) && highTerms.empty() &&
                    highAddress == lowAddress + word && lowAddress > 0 &&
                    ReadConstantWord(Address(static_cast<uint64_t>(lowAddress)), word, firstWord) &&
                    ReadConstantWord(Address(static_cast<uint64_t>(highAddress)), word, secondWord);
    }
    ExprNode *value = nullptr;
    if (constants) {
        // The word at the lower address holds the low half of the value
        // on a little-endian machine, the high half on a big-endian one
        // (m68k).
        const uint64_t first = static_cast<uint32_t>(firstWord);
        const uint64_t second = static_cast<uint32_t>(secondWord);
        const uint64_t bits = file->bigEndian ? first << 32 | second : second << 32 | first;
        double real = 0;
        if (isDouble || LooksLikeDouble(bits, real)) {
            std::memcpy(&real, &bits, sizeof real);
            value = NewExprNode(kExprFloatConstant);
            if (value)
                value->payload.real = real;
        } else {
            value = NewExprNode(kExprConstant);
            if (value)
                value->payload.value = static_cast<int64_t>(bits);
        }
        if (value)
            value->size = 8;
        return value;
    }
    // The two halves of one 8-byte place, the low one the place itself
    // ("v" or "*(&v)"): that place.
    Place lo, hi;
    ExprNode *whole = nullptr;
    if (!PlaceOf(low, lo, &whole) || !whole || !PlaceOf(high, hi) || lo.frame != hi.frame ||
        lo.variable != hi.variable || hi.offset != lo.offset + word) {
        // Two words of memory at an address computed alike: the 8 bytes
        // at the first one's address.
        if (!ReadsNextWord(low, high, word))
            return nullptr;
        ExprNode *cast = NewExprNode(kExprCast);
        value = NewExprNode(kExprDeref);
        if (!cast || !value)
            return nullptr;
        cast->left = const_cast<ExprNode *>(ReadAddress(low));
        cast->size = static_cast<int16_t>(cpu->pointerSize);
        Type *real = isDouble ? file->symbols.FindType("double") : nullptr;
        Type *pointer = real ? PrintType(real) : nullptr;
        cast->type = pointer ? pointer : file->symbols.PointerType(8, static_cast<uint32_t>(cpu->pointerSize));
        value->left = cast;
        value->size = 8;
        return value;
    }
    const auto *variable = static_cast<const Variable *>(whole->payload.symbol);
    const Location *place = FirstLocation(variable);
    const Type *type = Type::ResolveAlias(variable->type);
    const bool wholeIsWide = (place && place->kind == kLocFrame && place->size >= 8) ||
                             (type && (type->size >= 8 || type->kind == kTypeArray));
    if (!wholeIsWide && !isDouble && !isWide)
        return nullptr;
    NoteWideStackParameter(variable);
    if (wholeIsWide)
        return whole;
    // A format names a double or a long long where two words
    // of the frame are passed: the 8 bytes from the low word's address,
    // "*(double *)&v", "*(long long *)&v".
    ExprNode *address = NewExprNode(kExprAddressOf);
    ExprNode *cast = NewExprNode(kExprCast);
    ExprNode *read = NewExprNode(kExprDeref);
    Type *eight = file->symbols.FindType(isDouble ? "double" : "long long");
    Type *pointer = eight ? PrintType(eight) : nullptr;
    if (!pointer && !isDouble)
        pointer = file->symbols.PointerType(8, static_cast<uint32_t>(cpu->pointerSize));
    if (!address || !cast || !read || !pointer)
        return nullptr;
    address->left = whole;
    address->size = static_cast<int16_t>(cpu->pointerSize);
    cast->left = address;
    cast->size = address->size;
    cast->type = pointer;
    read->left = cast;
    read->size = 8;
    return read;
}

void Proc::NoteWideStackParameter(const Variable *low)
{
    // The two halves of one of this procedure's stack parameters handed
    // on as one 8-byte argument: its callers pass one value there.
    const Location *place = FirstLocation(low);
    if (!place || place->kind != kLocFrame || place->value < 0 || place->value % 4 != 0 ||
        place->value / 4 >= 32)
        return;
    for (const Variable *p : params) {
        if (p == low) {
            wideStackParams |= 1u << (place->value / 4);
            return;
        }
    }
}

int Proc::JoinVariadicArguments(ExprNode *call, const Symbol *symbol)
{
    const int32_t word = 4;
    // The named arguments before the further ones, when the callee tells:
    // its prototype's parameters, or the named slots of a procedure that
    // takes further arguments. A callee of the program that takes none
    // has its arguments joined by its parameters; an unknown one (a call
    // through a pointer) is taken at its format.
    int named = -1;
    // A procedure whose own code did not show further arguments (its
    // va_start not recognised) is taken at its format only when the call
    // passes exactly the words the format names.
    bool exact = false;
    if (symbol && symbol->kind == kSymProc) {
        const auto *callee = dynamic_cast<const Proc *>(symbol);
        if (!callee || callee->jumpsOut)
            return 0;
        if (callee->function && !callee->function->parameters.IsEmpty()) {
            if (!callee->function->variadic)
                return 0;
            named = callee->function->parameters.Count();
        } else if (callee->variadic) {
            named = callee->paramStackSize % word == 0 ? callee->paramStackSize / word : -1;
        } else {
            exact = true;
        }
    } else if (symbol && symbol->kind == kSymFunction) {
        const auto *function = static_cast<const Function *>(symbol);
        if (!function->variadic)
            return 0;
        named = function->parameters.Count();
    } else if (symbol && symbol->kind != kSymVariable && symbol->kind != kSymLabel) {
        return 0;
    }
    std::vector<ExprNode *> links;
    std::vector<int64_t> offsets;
    StackLinks(call, word, links, offsets);
    // The format: the last named argument, or (without a count) the first
    // argument that holds the address of a format string.
    size_t format = links.size();
    std::string kinds;
    for (size_t i = 0; i < links.size(); ++i) {
        if (named >= 0 && static_cast<int>(i) + 1 != named)
            continue;
        const int64_t address = FormatArgumentAddress(links[i]->left);
        if (address != ExprNode::kNoConstant && FormatKinds(file, address, kinds)) {
            format = i;
            break;
        }
        if (named >= 0)
            break;
    }
    if (format >= links.size()) {
        // No format tells the further arguments' kinds: two words that
        // are the halves of one 8-byte place, in order, pass that place
        // (total(3, lo, hi) is total(3, d) for a double d).
        int joined = 0;
        for (size_t at = named > 0 ? static_cast<size_t>(named) : links.size(); at + 1 < links.size(); ++at) {
            if (offsets[at + 1] != offsets[at] + word)
                continue;
            if (ExprNode *value = WholeWidePlace(links[at]->left, links[at + 1]->left, word)) {
                JoinLinks(links, offsets, at, value);
                ++joined;
            }
        }
        return joined;
    }
    int64_t needed = 0;
    for (char kind : kinds)
        needed += FormatKindBytes(kind, word);
    const int lastSize = links.back()->left->size > 0 ? links.back()->left->size : word;
    const int64_t end = offsets.back() + (lastSize + word - 1) / word * word;
    const bool fills = offsets[format] + word + needed == end;
    if (exact && !fills)
        return 0;
    int joined = 0;
    size_t at = format + 1;
    for (char kind : kinds) {
        if (at >= links.size())
            break;
        if (FormatKindBytes(kind, word) == word || links[at]->left->size > word) {
            ++at;
            continue;
        }
        if (at + 1 >= links.size())
            break;
        ExprNode *value = JoinWords(links[at]->left, links[at + 1]->left, kind == kFormatDouble,
                                    kind == kFormatWide);
        // Where the words passed are just those the format takes, each
        // 8-byte one is its two words whatever they hold ("__quad(high,
        // low)": gcc's long long in two registers pushed one by one).
        if (!value && fills)
            value = PairValue(links[at]->left, links[at + 1]->left, kind == kFormatDouble);
        if (!value)
            break; // the arguments after it no longer line up with the kinds
        JoinLinks(links, offsets, at, value);
        ++joined;
        ++at;
    }
    return joined;
}

int Proc::JoinWideArguments()
{
    Processor *cpu = file ? file->processor : nullptr;
    if (!cpu || cpu->pointerSize != 4)
        return 0;
    // Past the argument registers (ARM, o32): by the callee's declaration
    // or format, then by the stack words a procedure of the program passes
    // on whole.
    if (cpu->ReturnAddressBytes() <= 0)
        return JoinStackPairsAfterRegisters();
    // Where calls push 4-byte words above a return address.
    const int32_t returnBytes = cpu->ReturnAddressBytes();
    const int32_t word = 4;
    int joined = 0;
    ForEachArgumentCall(analysis_.blocks, [&](const ArgumentCall &c) {
        ExprNode *call = c.call;
        Symbol *symbol = c.symbol;
        const Proc *callee = c.callee;
        joined += JoinVariadicArguments(call, symbol);
        if (!callee || callee->jumpsOut)
            return;
        const std::vector<WideSlot> wide = WideParameters(*callee, returnBytes, word);
        std::vector<ExprNode *> links;
        std::vector<int64_t> offsets;
        StackLinks(call, word, links, offsets);
        joined += JoinProductHalves(*this, *callee, links, offsets, word);
        if (wide.empty())
            return;
        for (const WideSlot &slot : wide) {
            size_t at = 0;
            while (at < offsets.size() && offsets[at] != slot.offset)
                ++at;
            if (at + 1 >= links.size() || !links[at] || !links[at + 1] || offsets[at + 1] != slot.offset + word)
                continue;
            // Two words the callee's own code hands on as one value
            // pass that value ("__quad(high, low)" when nothing better
            // tells).
            ExprNode *value = slot.handedOn ? PairValue(links[at]->left, links[at + 1]->left, false)
                                            : JoinWords(links[at]->left, links[at + 1]->left, false);
            if (value) {
                JoinLinks(links, offsets, at, value);
                ++joined;
            }
        }
    });
    return joined;
}

int Proc::JoinStackPairsAfterRegisters()
{
    Processor *cpu = file ? file->processor : nullptr;
    CallingConvention *defaultCc = cpu ? cpu->GetDefaultCallingConvention(file) : nullptr;
    if (!cpu || cpu->pointerSize != 4)
        return 0;
    const int32_t word = 4;
    // Words handed on join where the stack arguments start past reserved
    // slots (o32), not at the stack pointer (ARM).
    const int64_t firstStack = defaultCc ? FirstStackArgumentOffset(*defaultCc) : -1;
    const bool handOn = firstStack > 0 && firstStack % word == 0;
    int joined = 0;
    ForEachArgumentCall(analysis_.blocks, [&](const ArgumentCall &c) {
        ExprNode *call = c.call;
        const Proc *callee = c.callee;
        const Function *declared = c.declared;
        // A stub that jumps on passes only what its format names.
        const bool stub = callee && callee->jumpsOut;
        if (stub && !(handOn && declared && declared->variadic))
            return;
        CallingConvention *cc = declared && declared->convention ? declared->convention : defaultCc;
        if (!cc || (!declared && !callee))
            return;
        // The register arguments come first, then the stack's, in
        // ascending order of their places.
        std::vector<ExprNode *> registerLinks;
        std::vector<ExprNode *> links;
        std::vector<int64_t> offsets;
        int64_t offset = 0;
        ExprNode *link = call->right;
        for (int guard = 0; link && link != call && link->kind == kExprSequence && guard < kMaxLinks;
             ++guard, link = link->right) {
            if (link->flags & ExprNode::kConventionLink) {
                if (!links.empty())
                    break;
                registerLinks.push_back(link);
                continue;
            }
            if (!link->left)
                break;
            links.push_back(link);
            offsets.push_back(offset);
            const int size = link->left->size > 0 ? link->left->size : word;
            offset += (size + word - 1) / word * word;
        }
        if (links.size() < 2)
            return;
        // A long long product passed as its two words.
        if (callee)
            joined += JoinProductHalves(*this, *callee, links, offsets, word);
        int64_t first = 0;
        for (const StackPair &pair : RegisterFirstStackPairs(*cc, declared, callee, call, registerLinks.size(),
                                                             handOn, stub, *file, first)) {
            size_t at = 0;
            while (at < offsets.size() && offsets[at] != pair.offset)
                ++at;
            if (at + 1 >= links.size() || offsets[at + 1] != pair.offset + word)
                continue;
            ExprNode *low = links[at]->left;
            ExprNode *high = links[at + 1]->left;
            if (pair.handedOn) {
                // The value of two words handed on ("__quad(hi, lo)").
                ExprNode *value = low->size <= word && high->size <= word ? PairValue(low, high, pair.isDouble)
                                                                          : nullptr;
                if (value) {
                    links[at]->size = 8;
                    JoinLinks(links, offsets, at, value);
                    ++joined;
                }
                continue;
            }
            // The 8-byte place or constant the words make, else the
            // value of the two words ("__quad(hi, lo)").
            ExprNode *value = JoinWords(low, high, pair.isDouble, !pair.isDouble);
            if (!value)
                value = PairValue(low, high, pair.isDouble);
            if (value) {
                JoinLinks(links, offsets, at, value);
                ++joined;
            }
        }
    });
    return joined;
}
