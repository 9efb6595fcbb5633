// Proc: joining the words of a struct passed by value into one argument of
// the call, where the callee's declaration says the struct takes them:
//   pair_sum(p.a, p.b)                 pair_sum(p)
//   big_sum(b.v[0], ..., b.v[5], k)    big_sum(b, k)
//   pair_sum(x, y)                     pair_sum((struct pair){x, y})
// The words are one argument each as the collectors make them (stack
// slots, argument registers). When they read the words of one struct
// variable in order, from its start to its end, the argument is that
// variable; otherwise it is the struct made of those values, which says
// what the callee gets without claiming a variable the code never named.
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "binfile/VariablePlaces.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/ExpressionWalk.h"
#include "decompiler/Proc.h"
#include "decompiler/RegisterParameters.h"
#include "decompiler/dataflow/DataFlow.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/Statement.h"
#include "ir/StatementRoots.h"
#include "ircore/Location.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"

namespace {

// Longest argument chain looked at.
constexpr int kMaxLinks = 64;

// The struct or union type of a parameter, aliases resolved; none for any
// other type or one of unknown size.
const Type *AggregateType(const Variable *parameter)
{
    const Type *type = parameter ? Type::ResolveAlias(parameter->type) : nullptr;
    if (!type || type->size == 0 ||
        (type->kind != kTypeStruct && type->kind != kTypeClass && type->kind != kTypeUnion))
        return nullptr;
    return type;
}

// What a word reads: a variable and the byte offset in it ("p.b", "b.v[3]",
// "*(&p.b)"); false for anything else.
bool WordOf(const ExprNode *node, const Variable *&variable, int64_t &offset, int depth = 0)
{
    if (!node || depth > 16)
        return false;
    switch (node->kind) {
    case kExprCast:
        return WordOf(node->left, variable, offset, depth + 1);
    case kExprDeref: {
        // *(&x), *(T *)&x, and *(T *)(&x + c) with c in bytes.
        const ExprNode *address = node->left;
        for (int casts = 0; address && address->kind == kExprCast && casts < 8; ++casts)
            address = address->left;
        int64_t added = 0;
        if (address && address->kind == kExprAdd && ExprNode::IsConstantValue(address->right)) {
            added = ExprNode::ConstantValue(address->right);
            address = address->left;
            for (int casts = 0; address && address->kind == kExprCast && casts < 8; ++casts)
                address = address->left;
        }
        if (!address || address->kind != kExprAddressOf || !WordOf(address->left, variable, offset, depth + 1))
            return false;
        offset += added;
        return true;
    }
    case kExprSymbol:
        if (!node->payload.symbol || node->payload.symbol->kind != kSymVariable)
            return false;
        variable = static_cast<const Variable *>(node->payload.symbol);
        offset = 0;
        return true;
    case kExprMember:
    case kExprPtrMember: {
        // (&x)->m reads as x.m.
        const ExprNode *base = node->left;
        if (node->kind == kExprPtrMember) {
            if (!base || base->kind != kExprAddressOf)
                return false;
            base = base->left;
        }
        if (!node->payload.member || node->right || !WordOf(base, variable, offset, depth + 1))
            return false;
        offset += node->payload.member->offset;
        return true;
    }
    case kExprArrayElement: {
        // (&x)[i] reads the i-th element from x on.
        const ExprNode *index = node->right;
        const Type *element = Type::ResolveAlias(node->type);
        const ExprNode *base = node->left;
        // ((void *)&b.v[0])[2], a wide word read past a member: the index
        // counts the member's elements.
        for (int casts = 0; base && base->kind == kExprCast && base->left != base && casts < 8; ++casts)
            base = base->left;
        if (base != node->left && base && base->kind == kExprAddressOf && (!element || element->size == 0) &&
            base->left && base->left != base)
            element = Type::ResolveAlias(base->left->type);
        if (base && base->kind == kExprAddressOf)
            base = base->left;
        if (!ExprNode::IsConstantValue(index) || !element || element->size == 0 ||
            !WordOf(base, variable, offset, depth + 1))
            return false;
        offset += ExprNode::ConstantValue(index) * static_cast<int64_t>(element->size);
        return true;
    }
    default:
        return false;
    }
}

// True when the type's scalars are words one after another, without gaps
// (int a, b; int v[6]): a list of the words' values initialises them in
// order, so the struct made of the words is written {w0, w1, ...}.
bool FlatWords(const Type *type, int32_t word, int64_t &at, int depth = 0)
{
    type = Type::ResolveAlias(type);
    if (!type || depth > 8)
        return false;
    switch (type->kind) {
    case kTypeInteger:
    case kTypePointer:
    case kTypeEnum:
        if (type->size != word)
            return false;
        at += word;
        return true;
    case kTypeArray: {
        const Type *element = Type::ResolveAlias(type->target);
        if (!element || element->size == 0 || type->size % element->size != 0)
            return false;
        for (uint32_t k = 0; k < type->size / element->size; ++k)
            if (!FlatWords(element, word, at, depth + 1))
                return false;
        return true;
    }
    case kTypeStruct:
    case kTypeClass: {
        const int64_t start = at;
        for (const Member *member : type->members) {
            if (!member || start + member->offset != at || !FlatWords(member->type, word, at, depth + 1))
                return false;
        }
        return at - start == type->size;
    }
    default:
        return false;
    }
}

// The variable whose words, in order from its start, the values are, when
// its type is the parameter's struct; none otherwise.
const Variable *WholeVariable(const std::vector<ExprNode *> &words, const Type *type, int32_t word)
{
    const Variable *whole = nullptr;
    for (size_t k = 0; k < words.size(); ++k) {
        const Variable *variable = nullptr;
        int64_t offset = 0;
        if (!WordOf(words[k], variable, offset) || offset != static_cast<int64_t>(k) * word ||
            (whole && variable != whole))
            return nullptr;
        whole = variable;
    }
    const Type *own = whole ? Type::ResolveAlias(whole->type) : nullptr;
    return own && (own == type || (own->size == type->size && Type::SameAs(own, type))) ? whole : nullptr;
}

// The frame offset of the variable a word reads whole ("_v40"); false for
// any other word.
bool FrameWord(const ExprNode *node, int64_t &offset)
{
    for (int casts = 0; node && node->kind == kExprCast && node->left != node && casts < 8; ++casts)
        node = node->left;
    // "*(&v)", as a word of a wider read leaves it.
    if (node && node->kind == kExprDeref && node->left != node) {
        node = node->left;
        for (int casts = 0; node && node->kind == kExprCast && node->left != node && casts < 8; ++casts)
            node = node->left;
        node = node && node->kind == kExprAddressOf ? node->left : nullptr;
    }
    if (!node || node->kind != kExprSymbol || !node->payload.symbol || node->payload.symbol->kind != kSymVariable)
        return false;
    const Location *place = FirstLocation(static_cast<const Variable *>(node->payload.symbol));
    if (!place || place->kind != kLocFrame)
        return false;
    offset = place->value;
    return true;
}

// The declared variable of the parameter's struct type that lies where the
// words, frame variables one word after another, start: the struct whose
// words optimised code keeps in slot variables of its own (a structure
// built in place on the stack and copied to the outgoing arguments).
const Variable *FrameStruct(const std::vector<ExprNode *> &words, const Type *type, int32_t word,
                            const GrowableArray<Symbol *> &variables)
{
    int64_t start = 0;
    for (size_t k = 0; k < words.size(); ++k) {
        int64_t offset = 0;
        if (!FrameWord(words[k], offset) || (k > 0 && offset != start + static_cast<int64_t>(k) * word))
            return nullptr;
        if (k == 0)
            start = offset;
    }
    if (words.empty() || static_cast<int64_t>(words.size()) * word < static_cast<int64_t>(type->size))
        return nullptr;
    for (const Symbol *symbol : variables) {
        if (!symbol || symbol->kind != kSymVariable)
            continue;
        const Variable *v = static_cast<const Variable *>(symbol);
        const Location *place = FirstLocation(v);
        const Type *own = v ? Type::ResolveAlias(v->type) : nullptr;
        if (place && place->kind == kLocFrame && place->value == start && own &&
            (own == type || (own->size == type->size && Type::SameAs(own, type))))
            return v;
    }
    return nullptr;
}

const ExprNode *WithoutCasts(const ExprNode *node)
{
    for (int casts = 0; node && node->kind == kExprCast && casts < 8; ++casts)
        node = node->left;
    return node;
}

// The number of a temporary a node names: its location node, or the
// variable it became; -1 for any other node.
int64_t TempNumber(const ExprNode *node)
{
    if (IsTempNode(node))
        return node->payload.location->value;
    if (node && node->kind == kExprSymbol && node->payload.symbol && node->payload.symbol->kind == kSymVariable) {
        const Location *place = FirstLocation(static_cast<const Variable *>(node->payload.symbol));
        if (place && place->kind == kLocTemp && !(place->flags & kLocMemory))
            return place->value;
    }
    return -1;
}

// The values the procedure assigns to each temporary, by its number; a
// temporary assigned twice maps to none.
std::map<int64_t, ExprNode *> TempValues(const GrowableArray<BasicBlock *> &blocks)
{
    std::map<int64_t, ExprNode *> values;
    for (BasicBlock *block : blocks) {
        if (!block)
            continue;
        for (Statement *s : block->statements) {
            ExprNode *root = RootOf(s);
            const int64_t temp = root && root->kind == kExprAssign ? TempNumber(root->left) : -1;
            if (temp < 0)
                continue;
            auto found = values.find(temp);
            if (found == values.end())
                values[temp] = root->right;
            else
                found->second = nullptr;
        }
    }
    return values;
}

// The variable whose address a pointer argument is ("&v", "(char *)&v",
// a temporary assigned that once): the copy a caller passes a struct by.
Variable *CopyPassed(const ExprNode *value, const std::map<int64_t, ExprNode *> &temps)
{
    for (int hops = 0; value && hops < 4; ++hops) {
        for (int casts = 0; value && value->kind == kExprCast && casts < 8; ++casts)
            value = value->left;
        if (!value)
            return nullptr;
        if (value->kind == kExprAddressOf) {
            const ExprNode *named = value->left;
            if (!named || named->kind != kExprSymbol || !named->payload.symbol ||
                named->payload.symbol->kind != kSymVariable)
                return nullptr;
            return static_cast<Variable *>(named->payload.symbol);
        }
        const int64_t temp = TempNumber(value);
        auto found = temp >= 0 ? temps.find(temp) : temps.end();
        if (found == temps.end())
            return nullptr;
        value = found->second;
    }
    return nullptr;
}

// "&variable": the address of a whole variable of `bytes` bytes, an
// address of `addressBytes`.
ExprNode *VariableAddress(Proc &proc, Variable *variable, int bytes, int addressBytes)
{
    ExprNode *name = proc.NewExprNode(kExprSymbol);
    name->payload.symbol = variable;
    name->type = variable->type;
    name->size = static_cast<int16_t>(bytes);
    ExprNode *address = proc.NewExprNode(kExprAddressOf);
    address->left = name;
    address->size = static_cast<int16_t>(addressBytes);
    return address;
}

} // namespace

int Proc::JoinStructArguments()
{
    Processor *cpu = file ? file->processor : nullptr;
    const int32_t word = cpu && cpu->pointerSize > 0 ? cpu->pointerSize : 4;
    int joined = 0;
    std::map<int64_t, ExprNode *> temps;
    bool tempsRead = false;
    std::vector<std::pair<Variable *, const Type *>> copies;
    std::vector<int64_t> addressTemps; // temporaries that held a copy's address
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (Statement *s : block->statements) {
            if (!s || s->kind != kStmtExpression || !s->expr || !s->expr->root)
                continue;
            Symbol *symbol = nullptr;
            ExprNode *call = DataFlow::SymbolCall(s->expr->root, symbol);
            if (!call || !symbol)
                continue;
            const Function *declared = DeclarationOf(symbol);
            if (!declared || declared->parameters.IsEmpty())
                continue;
            // The links of each parameter. The collectors put the register
            // arguments first, in parameter order, and the stack arguments
            // after them: a struct takes a link per word (in registers as
            // far as they go, the rest on the stack), any other parameter
            // one.
            CallingConvention *cc = declared->convention;
            // A struct passed by reference is one link, the address of the
            // caller's copy.
            const bool byReference = cc && cc->PassesAggregatesByReference();
            ParamState state;
            if (cc)
                cc->NextArgLocation(state, nullptr, nullptr);
            std::vector<int> inRegisters;
            std::vector<int> onStack;
            bool anyStruct = false; // a struct parameter, even of one word
            bool known = true;
            for (const Variable *p : declared->parameters) {
                const Type *type = AggregateType(p);
                const int n = type && !byReference ? static_cast<int>((type->size + word - 1) / word) : 1;
                if (!p || n <= 0 || n > kMaxLinks) {
                    known = false;
                    break;
                }
                anyStruct = anyStruct || type;
                int registers = 0;
                if (cc) {
                    Location where;
                    Location second;
                    std::vector<Location> words;
                    if (cc->NextRegisterPair(state, p->type, &where, &second))
                        registers = 1; // the pair is one argument by now
                    else if (type && cc->NextAggregateRegisters(state, p->type, words))
                        registers = static_cast<int>(words.size());
                    else if (!cc->NextArgLocation(state, p->type, &where) ||
                             (where.kind != kLocRegister && where.kind != kLocFrame))
                        known = false;
                    else if (where.kind == kLocRegister)
                        registers = type ? n : 1;
                }
                inRegisters.push_back(std::min(registers, n));
                onStack.push_back(n - std::min(registers, n));
            }
            if (!known || !anyStruct || inRegisters.size() != static_cast<size_t>(declared->parameters.Count()))
                continue;
            std::vector<ExprNode *> links;
            for (ExprNode *link = call->right; link && link->kind == kExprSequence && links.size() <= kMaxLinks;
                 link = link->right)
                links.push_back(link);
            size_t regTotal = 0;
            size_t total = 0;
            for (size_t i = 0; i < inRegisters.size(); ++i) {
                regTotal += static_cast<size_t>(inRegisters[i]);
                total += static_cast<size_t>(inRegisters[i] + onStack[i]);
            }
            if (links.size() != total)
                continue;
            std::vector<std::vector<ExprNode *>> own(inRegisters.size());
            size_t nextRegister = 0;
            size_t nextStack = regTotal;
            for (size_t i = 0; i < inRegisters.size(); ++i) {
                for (int k = 0; k < inRegisters[i]; ++k)
                    own[i].push_back(links[nextRegister++]);
                for (int k = 0; k < onStack[i]; ++k)
                    own[i].push_back(links[nextStack++]);
            }
            // Rebuild the chain with new links, one per parameter (the
            // call's own links stay as they are until the whole chain is
            // made, so a parameter that cannot be joined leaves the call
            // unchanged).
            auto copyOf = [this](const ExprNode *link) {
                ExprNode *copy = NewExprNode(kExprSequence);
                copy->flags = link->flags;
                copy->size = link->size;
                copy->left = link->left;
                return copy;
            };
            bool unchanged = false;
            bool changed = false;
            ExprNode *first = nullptr;
            ExprNode *last = nullptr;
            for (size_t i = 0; i < own.size() && !unchanged; ++i) {
                const Variable *p = declared->parameters.At(static_cast<int>(i));
                const Type *type = AggregateType(p);
                ExprNode *link = nullptr;
                if (type && byReference) {
                    // The copy the address is of: the struct passed.
                    if (!tempsRead) {
                        temps = TempValues(analysis_.blocks);
                        tempsRead = true;
                    }
                    if (Variable *copy = CopyPassed(own[i].front()->left, temps)) {
                        copies.emplace_back(copy, type);
                        const int64_t temp = TempNumber(WithoutCasts(own[i].front()->left));
                        if (temp >= 0)
                            addressTemps.push_back(temp);
                        ExprNode *value = NewExprNode(kExprSymbol);
                        value->payload.symbol = copy;
                        value->type = copy->type;
                        value->size = static_cast<int16_t>(type->size);
                        link = NewExprNode(kExprSequence);
                        link->flags = own[i].front()->flags;
                        link->left = value;
                        changed = true;
                    }
                } else if (type) {
                    std::vector<ExprNode *> words;
                    for (ExprNode *piece : own[i])
                        words.push_back(piece->left);
                    ExprNode *value = nullptr;
                    int64_t flat = 0;
                    const Variable *whole = WholeVariable(words, type, word);
                    if (!whole) {
                        // The procedure's variables and those its
                        // description declares.
                        GrowableArray<Symbol *> variables;
                        if (function)
                            function->CollectVariables(variables);
                        for (Variable *local : locals)
                            variables.Append(local);
                        whole = FrameStruct(words, type, word, variables);
                    }
                    if (whole) {
                        value = NewExprNode(kExprSymbol);
                        value->payload.symbol = const_cast<Variable *>(whole);
                        value->type = whole->type;
                    } else if (own[i].size() > 1 && FlatWords(type, word, flat)) {
                        // The struct made of the words: a cast of a list of
                        // their values (printed as a compound literal).
                        value = NewExprNode(kExprCast);
                        value->type = p->type;
                        ExprNode *tail = nullptr;
                        for (ExprNode *piece : own[i]) {
                            ExprNode *item = copyOf(piece);
                            // A struct variable read for one word is its
                            // first member there (_v60.a, not _v60).
                            const ExprNode *read = item->left;
                            if (read && read->kind == kExprSymbol && read->payload.symbol &&
                                read->payload.symbol->kind == kSymVariable) {
                                Variable *v = static_cast<Variable *>(read->payload.symbol);
                                const Type *own = Type::ResolveAlias(v->type);
                                if (own && own->size > static_cast<uint32_t>(word) &&
                                    (own->kind == kTypeStruct || own->kind == kTypeClass))
                                    if (ExprNode *member = MemberAccess(v, own, 0, word))
                                        item->left = member;
                            }
                            if (tail)
                                tail->right = item;
                            else
                                value->left = item;
                            tail = item;
                        }
                    } else if (own[i].size() > 1) {
                        // Words that hold several members each (x86-64's
                        // 8-byte words of a struct of ints) say nothing a
                        // list of values could: the call stays as it is.
                        unchanged = true;
                    }
                    if (value) {
                        value->size = static_cast<int16_t>(type->size);
                        link = NewExprNode(kExprSequence);
                        link->flags = own[i].front()->flags;
                        link->left = value;
                        changed = true;
                    }
                }
                if (!link && own[i].size() != 1) {
                    unchanged = true;
                    break;
                }
                if (!link)
                    link = copyOf(own[i].front());
                if (last)
                    last->right = link;
                else
                    first = link;
                last = link;
            }
            if (unchanged || !changed)
                continue;
            call->right = first;
            ++joined;
        }
    }
    DropUnreadTemps(addressTemps);
    // A slot that copies structs of two types, or that lies over another
    // copy, keeps its words as they are.
    for (size_t i = 0; i < copies.size(); ++i) {
        const Location *place = FirstLocation(copies[i].first);
        bool clash = !place;
        for (size_t k = 0; k < copies.size() && !clash; ++k) {
            const Location *other = FirstLocation(copies[k].first);
            if (k == i || !other)
                continue;
            if (copies[k].first == copies[i].first)
                clash = !Type::SameAs(copies[k].second, copies[i].second);
            else if (other->kind == place->kind)
                clash = other->value < place->value + static_cast<int64_t>(copies[i].second->size) &&
                        place->value < other->value + static_cast<int64_t>(copies[k].second->size);
        }
        if (!clash)
            TypeStructCopy(copies[i].first, copies[i].second);
    }
    return joined;
}

void Proc::DropUnreadTemps(const std::vector<int64_t> &temps)
{
    if (temps.empty())
        return;
    // The reads of each temporary; its assignments are no reads.
    std::map<int64_t, int> reads;
    std::vector<ExprNode *> stack;
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (Statement *s : block->statements) {
            ExprNode *root = ExpressionOrConditionRoot(s);
            if (!root)
                continue;
            ExprNode::VisitPreOrder(
                root,
                [&](ExprNode *n) {
                    if (n->kind == kExprAssign && TempNumber(n->left) >= 0)
                        return ExprNode::Walk::kSkipLeft;
                    const int64_t temp = TempNumber(n);
                    if (temp >= 0)
                        ++reads[temp];
                    return ExprNode::Walk::kDescend;
                },
                stack);
        }
    }
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (int i = block->statements.Count() - 1; i >= 0; --i) {
            ExprNode *root = RootOf(block->statements.Items()[i]);
            const int64_t temp = root && root->kind == kExprAssign ? TempNumber(root->left) : -1;
            if (temp >= 0 && std::find(temps.begin(), temps.end(), temp) != temps.end() && reads[temp] == 0)
                block->statements.RemoveAt(i);
        }
    }
    // The variables they became go from the list too (unlisted only: the
    // sweep at the next build deletes them).
    for (int i = locals.Count() - 1; i >= 0; --i) {
        const Location *place = FirstLocation(locals.Items()[i]);
        if (place && place->kind == kLocTemp && !(place->flags & kLocMemory) &&
            std::find(temps.begin(), temps.end(), place->value) != temps.end() && reads[place->value] == 0)
            locals.RemoveAt(i);
    }
}

void Proc::TypeStructCopy(Variable *copy, const Type *type)
{
    Processor *cpu = file ? file->processor : nullptr;
    const Location *place = FirstLocation(copy);
    const Type *own = copy ? Type::ResolveAlias(copy->type) : nullptr;
    // Only a frame slot the analysis named, not yet of a struct type.
    if (!cpu || !place || place->kind != kLocFrame || DeclaredHere(copy) ||
        (own && (own->kind == kTypeStruct || own->kind == kTypeClass || own->kind == kTypeUnion ||
                 own->kind == kTypeArray)))
        return;
    const int64_t start = place->value;
    const int64_t end = start + static_cast<int64_t>(type->size);
    // The slot variables inside the copy, with their offsets in it.
    auto inside = [&](const ExprNode *node, int64_t &offset) {
        if (!node || node->kind != kExprSymbol || !node->payload.symbol || node->payload.symbol->kind != kSymVariable)
            return false;
        const auto *variable = static_cast<const Variable *>(node->payload.symbol);
        const Location *at = FirstLocation(variable);
        if (!at || at->kind != kLocFrame || at->value < start || at->value >= end ||
            (variable != copy && DeclaredHere(variable)))
            return false;
        offset = at->value - start;
        return true;
    };
    copy->type = const_cast<Type *>(type);
    // The accesses of the copy's first word made here: "&_v48" stays the
    // address of the copy, not of its first member.
    std::vector<const ExprNode *> firstWords;
    const auto rewrite = [&](ExprNode *node) -> ExprNode * {
        if (node->kind == kExprAddressOf &&
            std::find(firstWords.begin(), firstWords.end(), node->left) != firstWords.end()) {
            ExprNode *whole = NewExprNode(kExprSymbol);
            whole->payload.symbol = copy;
            whole->type = copy->type;
            whole->size = static_cast<int16_t>(type->size);
            node->left = whole;
            return node;
        }
        int64_t offset = 0;
        if (!inside(node, offset))
            return node;
        // The copy passed whole stays itself.
        if (offset == 0 && node->payload.symbol == copy && node->size == static_cast<int16_t>(type->size))
            return node;
        // A read of a word takes the word's size (the slot's, where the
        // node has none).
        const Location *at = FirstLocation(static_cast<const Variable *>(node->payload.symbol));
        const int64_t bytes = cpu->AccessBytes(node->size > 0 ? node->size : at->size);
        ExprNode *member = MemberAccess(copy, type, static_cast<uint32_t>(offset), bytes);
        if (member && offset == 0)
            firstWords.push_back(member);
        return member ? member : node;
    };
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (Statement *s : block->statements)
            if (ExpressionOrConditionRoot(s))
                s->expr->root = ExprNode::RewritePostOrder(s->expr->root, rewrite);
    }
}

namespace {

// The offset an address adds to the address of `variable`: "&v" 0,
// "(T *)&v + c" c; false for any other address.
bool OffsetFromAddressOf(const ExprNode *address, const Variable *variable, int64_t &offset)
{
    const auto withoutCasts = [](const ExprNode *node) {
        for (int casts = 0; node && node->kind == kExprCast && casts < 8; ++casts)
            node = node->left;
        return node;
    };
    address = withoutCasts(address);
    offset = 0;
    if (address && address->kind == kExprAdd && ExprNode::IsConstantValue(address->right)) {
        offset = ExprNode::ConstantValue(address->right);
        address = withoutCasts(address->left);
    }
    return address && address->kind == kExprAddressOf && address->left && address->left->kind == kExprSymbol &&
           address->left->payload.symbol == variable;
}

} // namespace

int Proc::NameStructParametersAtAddress()
{
    Processor *cpu = file ? file->processor : nullptr;
    // A prototype of a library tells nothing of this body.
    if (!cpu || !function || function->location.kind == kLocNowhere)
        return 0;
    // The registers the body writes (by their widest alias); a call may
    // change any, so a body with a call keeps its reads as they are.
    std::vector<int> written;
    bool calls = false;
    std::vector<ExprNode *> stack;
    for (BasicBlock *block : analysis_.blocks) {
        if (!block)
            continue;
        for (Statement *s : block->statements) {
            ExprNode *root = ExpressionOrConditionRoot(s);
            if (!root)
                continue;
            ExprNode::VisitPreOrder(
                root,
                [&](ExprNode *n) {
                    if (n->kind == kExprCall)
                        calls = true;
                    else if ((n->kind == kExprAssign || n->kind == kExprPop) && ExprNode::IsRegister(n->left) &&
                             !ExprNode::IsMemoryReference(n->left))
                        written.push_back(cpu->GetRootRegister(ExprNode::RegisterNumber(n->left)));
                    return ExprNode::Walk::kDescend;
                },
                stack);
        }
    }
    if (calls)
        return 0;
    // Where the convention puts each parameter: a struct passed by
    // reference, as the pointer to the copy.
    CallingConvention *cc = convention ? convention : function->convention;
    const bool byReference = cc && cc->PassesAggregatesByReference();
    ParamState state;
    if (byReference)
        cc->NextArgLocation(state, nullptr, nullptr);
    bool placing = byReference;
    int named = 0;
    for (Variable *parameter : function->parameters) {
        Location passed;
        placing = placing && parameter && cc->NextArgLocation(state, parameter->type, &passed);
        const Type *type = AggregateType(parameter);
        const Location *place = FirstLocation(parameter);
        // DW_OP_breg r 0: the parameter lies where the register points;
        // with no place of its own (a location list), where the
        // convention's pointer to the copy points.
        int reg = -1;
        if (place && place->kind == kLocRegOffset && place->value == 0)
            reg = place->reg;
        else if ((!place || place->kind == kLocNowhere) && placing && passed.kind == kLocRegister)
            reg = opensWindow ? cpu->CalleeRegister(passed.reg) : passed.reg;
        if (!type || reg < 0)
            continue;
        const int root = cpu->GetRootRegister(reg);
        if (root < 0 || std::find(written.begin(), written.end(), root) != written.end())
            continue;
        const auto rewrite = [&](ExprNode *node) -> ExprNode * {
            if (ExprNode::IsRegister(node) && !ExprNode::IsMemoryReference(node) &&
                cpu->GetRootRegister(ExprNode::RegisterNumber(node)) == root &&
                (node->size == 0 || node->size == cpu->pointerSize)) {
                return VariableAddress(*this, parameter, static_cast<int>(type->size), cpu->pointerSize);
            }
            int64_t offset = 0;
            if (node->kind != kExprDeref || !OffsetFromAddressOf(node->left, parameter, offset) || offset < 0 ||
                offset >= static_cast<int64_t>(type->size))
                return node;
            const int64_t bytes = node->size > 0 ? cpu->AccessBytes(node->size) : 0;
            ExprNode *member = MemberAccess(parameter, type, static_cast<uint32_t>(offset), bytes);
            if (!member)
                return node;
            ++named;
            return member;
        };
        for (BasicBlock *block : analysis_.blocks) {
            if (!block)
                continue;
            for (Statement *s : block->statements)
                if (ExpressionOrConditionRoot(s))
                    s->expr->root = ExprNode::RewritePostOrder(s->expr->root, rewrite);
        }
    }
    return named;
}

namespace {

// The struct variable whose first member (at any depth: p.a, b.v[0],
// s.in.x) an address argument takes, when the address is of nothing
// else; none otherwise.
Variable *FirstMemberAddressOwner(const ExprNode *value)
{
    value = WithoutCasts(value);
    if (!value || value->kind != kExprAddressOf || !value->left || value->left == value)
        return nullptr;
    const ExprNode *object = value->left;
    if (object->kind != kExprMember && object->kind != kExprArrayElement)
        return nullptr;
    const Variable *variable = nullptr;
    int64_t offset = 0;
    if (!WordOf(object, variable, offset) || offset != 0 || !AggregateType(variable))
        return nullptr;
    return const_cast<Variable *>(variable);
}

// The struct a pointer type points to, aliases resolved; none for any
// other type.
const Type *PointedStruct(const Type *type)
{
    const Type *pointer = Type::ResolveAlias(type);
    if (!pointer || pointer->kind != kTypePointer)
        return nullptr;
    const Type *target = Type::ResolveAlias(pointer->target);
    return target && target->size != 0 && (target->kind == kTypeStruct || target->kind == kTypeClass) ? target
                                                                                                      : nullptr;
}

} // namespace

int Proc::PassWholeStructAddresses()
{
    int passed = 0;
    // Every call, nested statements' too (a call in a branch).
    ForEachExpression(*this, [&](ExprNode *root) {
        Symbol *symbol = nullptr;
        ExprNode *call = DataFlow::SymbolCall(root, symbol);
        if (!call || !symbol)
            return root;
        const Function *declared = DeclarationOf(symbol);
        if (!declared)
            return root;
        std::vector<ExprNode *> links;
        for (ExprNode *link = call->right; link && link->kind == kExprSequence && links.size() <= kMaxLinks;
             link = link->right)
            links.push_back(link);
        const size_t count = static_cast<size_t>(declared->parameters.Count());
        // What each link points to: the declared parameter's struct; a
        // callee returning a struct takes the buffer's address first, one
        // link more than it declares (or one where it declares no pointer
        // first: the buffer's link then stands in that parameter's place,
        // and the others are not matched).
        std::vector<const Type *> pointed(links.size(), nullptr);
        const Type *returned = Type::ResolveAlias(declared->returnType);
        const bool returnsStruct =
            returned && returned->size != 0 && (returned->kind == kTypeStruct || returned->kind == kTypeClass);
        const Variable *firstParameter = count > 0 ? declared->parameters.At(0) : nullptr;
        const Type *firstType = firstParameter ? Type::ResolveAlias(firstParameter->type) : nullptr;
        const bool buffer = returnsStruct && !links.empty() &&
                            (links.size() == count + 1 || !firstType || firstType->kind != kTypePointer);
        if (buffer)
            pointed[0] = returned;
        const size_t skip = buffer ? 1 : 0;
        if (links.size() == count + skip)
            for (size_t i = skip; i < links.size(); ++i)
                if (const Variable *parameter = declared->parameters.At(static_cast<int>(i - skip)))
                    pointed[i] = PointedStruct(parameter->type);
        for (size_t i = 0; i < links.size(); ++i) {
            Variable *owner = pointed[i] ? FirstMemberAddressOwner(links[i]->left) : nullptr;
            const Type *own = owner ? Type::ResolveAlias(owner->type) : nullptr;
            if (!own || !(own == pointed[i] || (own->size == pointed[i]->size && Type::SameAs(own, pointed[i]))))
                continue;
            links[i]->left = VariableAddress(*this, owner, static_cast<int>(own->size), links[i]->left ? links[i]->left->size : 0);
            ++passed;
        }
        return root;
    });
    return passed;
}
