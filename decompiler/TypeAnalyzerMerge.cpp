// TypeAnalyzer: the merge rules, the member conversion and index
// expressions, and the rewrites of whole procedures:
//   (P *)(Q *)&sym        => (P *)&sym        cast simplification
//   p + c                 => &p->m.n[i]       member conversion
//   p + x                 => &p[x]            index expression
//   *&x                   => x                after the merge rules
//   w  (local in s)       => s.m              aggregate locals
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/ExpressionWalk.h"
#include "decompiler/Proc.h"
#include "decompiler/TypeAnalyzer.h"
#include "ir/ExprNode.h"
#include "ir/ExprNodeRewrite.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/RepeatableWalk.h"
#include "ir/Statement.h"
#include "processors/Processor.h"
#include "binfile/VariablePlaces.h"

namespace {

bool IsAggregate(const Type *type)
{
    return type && (type->kind == kTypeStruct || type->kind == kTypeClass || type->kind == kTypeUnion);
}

ExprNode *Child(const ExprNode *node, ExprNode *child)
{
    return child == node ? nullptr : child;
}

// True when a pointer cast of the address of a variable's member is read
// through for more bytes than the member holds ("*(long long *)&b.v[2]"
// stores two ints at once): without the cast the access would name one
// member.
bool WiderThanMember(const TypeInfo *parentInfo, const ExprNode *address, const Processor *cpu)
{
    const ExprNode *object = Child(address, address->left);
    const Type *own = object ? Type::ResolveAlias(object->type) : nullptr;
    if (!own || own->size == 0 || IsAggregate(own) || own->kind == kTypeArray)
        return false;
    for (int depth = 0; object && depth < 16; ++depth) {
        if (object->kind == kExprSymbol)
            break;
        if (object->kind != kExprMember && object->kind != kExprArrayElement)
            return false;
        object = Child(object, object->left);
    }
    if (!object || object->kind != kExprSymbol || object == Child(address, address->left))
        return false;
    // Indexing a pointer steps by its own elements: only a struct or array
    // variable's member is meant.
    const Type *whole = Type::ResolveAlias(object->type);
    if (!whole || (!IsAggregate(whole) && whole->kind != kTypeArray))
        return false;
    const ExprNode *parent = parentInfo ? parentInfo->node : nullptr;
    if (!parent || parent->kind != kExprDeref)
        return false;
    const int bytes = cpu ? cpu->AccessBytes(parent->size) : parent->size;
    return bytes > 0 && static_cast<uint32_t>(bytes) > own->size;
}

bool IsPointer(const Type *type)
{
    const Type *resolved = Type::ResolveAlias(type);
    return resolved && resolved->kind == kTypePointer;
}

// The offset that places a location of kind kLocAbsolute, kLocRegOffset or kLocFrame in its space.
int64_t PlaceOffset(const Location *where)
{
    return where->kind == kLocAbsolute ? static_cast<int64_t>(where->address.Value()) : where->value;
}

} // namespace

void TypeAnalyzer::Settle(TypeInfo *info, Type *type)
{
    info->type = type;
    info->fixed = 1;
    SetNodeType(info->node, type);
    changed_ = true;
}

ExprNode *TypeAnalyzer::CloneNode(TypeInfo *info)
{
    ExprNode *node = info->node;
    ExprNode *copy = NewNode(node->kind);
    *copy = *node;
    if (copy->left == node)
        copy->left = copy;
    if (copy->right == node)
        copy->right = copy;
    TypeInfo *mine = NewInfo(copy, info, info->statement);
    mine->fixed = 1;
    mine->type = copy->type;
    // The operands now hang below the copy.
    for (ExprNode *operand : {copy->left, copy->right})
        if (operand && operand != copy)
            if (TypeInfo *below = InfoOf(operand))
                if (below->node == operand)
                    below->parent = mine->position;
    return copy;
}

void TypeAnalyzer::IndexExpression(TypeInfo *info, ExprNode *pointer, ExprNode *index, Type *element)
{
    ExprNode *n = info->node;
    ExprNode *array = NewNode(kExprArrayElement);
    array->left = pointer;
    array->right = index;
    array->type = element;
    array->size = static_cast<int16_t>(element ? element->size : 0);
    n->left = array;
    n->right = nullptr;
    n->kind = kExprAddressOf;
    TypeInfo *arrayInfo = NewInfo(array, info, info->statement);
    arrayInfo->fixed = 1;
    arrayInfo->type = element;
    if (!InfoOf(index) || InfoOf(index)->node != index)
        NewInfo(index, arrayInfo, info->statement);
    Touched(n);
    Settle(info, PointerTo(element));
}

bool TypeAnalyzer::MemberConversion(TypeInfo *info, ExprNode *pointer, int64_t offset, bool merge)
{
    ExprNode *n = info->node;
    if (offset < 0 || offset > UINT32_MAX)
        return false;
    // The aggregate the pointer points to; through a cast (to a byte
    // pointer), the one its operand points to.
    auto aggregateOf = [this](const ExprNode *node) -> Type * {
        const Type *pointerType = Type::ResolveAlias(TypeOf(node));
        if (!pointerType && node) {
            TypeInfo *known = InfoOf(node);
            const TypeLoc *place = known ? LocOfInfo(known) : nullptr;
            if (place && place->types.Count() == 1)
                pointerType = Type::ResolveAlias(place->types.At(0));
        }
        if (!pointerType || pointerType->kind != kTypePointer)
            return nullptr;
        Type *target = Type::ResolveAlias(pointerType->target);
        return IsAggregate(target) ? target : nullptr;
    };
    Type *aggregate = aggregateOf(pointer);
    if (!aggregate && pointer->kind == kExprCast)
        aggregate = aggregateOf(Child(pointer, pointer->left));
    if (!aggregate)
        return false;
    Member *member = Type::FindMemberCovering(aggregate, static_cast<uint32_t>(offset), true);
    if (!member)
        return false;
    uint32_t c = static_cast<uint32_t>(offset);
    n->kind = kExprPtrMember;
    n->payload.member = member;
    n->type = member->type;
    if (pointer->kind == kExprCast && Child(pointer, pointer->left)) {
        // The cast stays as it is: another expression may hold it too.
        n->left = pointer->left;
    } else {
        n->left = pointer;
    }
    n->right = nullptr;
    Type *memberType = Type::ResolveAlias(member->type);
    if (memberType && memberType->kind == kTypeArray)
        n->type = PointerTo(memberType->target);
    Touched(n);
    changed_ = true;
    TraceStep(merge ? "ADD:  " : "ADD!  ", n, info->statement);

    // The descent: a member type entered once, and never deeper than the
    // bound (a type that contains itself would otherwise go on for ever).
    std::unordered_set<const Type *> entered{aggregate};
    int depth = 0;
    if (merge && IsAggregate(memberType) && !memberType->members.IsEmpty() && !entered.count(memberType)) {
        c -= std::min(c, member->offset);
        entered.insert(memberType);
        Member *first = memberType->members.At(0);
        if (first) {
            ExprNode *inner = CloneNode(info);
            n->kind = kExprMember;
            n->left = inner;
            n->payload.member = first;
            n->type = first->type;
            Touched(n);
            TraceStep("ADD:: ", n, info->statement);
            member = first;
        }
    }
    while (member && member->offset < c && depth++ < kMaxMemberDepth) {
        c -= member->offset;
        Type *type = Type::ResolveAlias(member->type);
        if (!type)
            break;
        if (type->kind == kTypeArray && c < type->size) {
            const Type *element = Type::ResolveAlias(type->target);
            const uint32_t size = element ? element->size : 0;
            ExprNode *inner = CloneNode(info);
            IndexExpression(info, inner, NewConstant(size ? c / size : c), type->target);
            return true;
        }
        if (entered.count(type))
            break;
        entered.insert(type);
        Member *next = Type::FindMemberCovering(type, c, true);
        if (!next)
            break;
        ExprNode *inner = CloneNode(info);
        n->kind = kExprMember;
        n->left = inner;
        n->payload.member = next;
        n->type = next->type;
        Touched(n);
        member = next;
    }
    ExprNode *inner = CloneNode(info);
    Type *address = PointerTo(inner->type);
    n->kind = kExprAddressOf;
    n->left = inner;
    n->right = nullptr;
    n->size = static_cast<int16_t>(address ? address->size : 0);
    Touched(n);
    Settle(info, address);
    return true;
}

bool TypeAnalyzer::MergeInfo(TypeInfo *info)
{
    ExprNode *n = info->node;
    if (!n)
        return false;
    const bool before = changed_;
    changed_ = false;
    ExprNode *l = Child(n, n->left);
    ExprNode *r = Child(n, n->right);
    // The node's own type, looked up only by the kinds that read it.
    Type *t = nullptr;
    switch (n->kind) {
    case kExprAdd:
    case kExprAddressOf:
    case kExprDeref:
    case kExprLocation:
    case kExprSymbol:
    case kExprCast:
        t = TypeOf(n);
        break;
    default:
        break;
    }
    switch (n->kind) {
    case kExprAssign: {
        if (!l || !r)
            break;
        // One proposal at most follows the look-ups: the infos hold.
        TypeInfo *li = InfoOf(l);
        TypeInfo *ri = InfoOf(r);
        Type *lt = TypeOf(l, li);
        Type *rt = TypeOf(r, ri);
        if (lt && !rt) {
            ProposeType(r, ri, lt);
        } else if (rt && !lt) {
            // A long long does not pass to a store of one word through a
            // pointer (the low word of a long long result on its own).
            const Type *rr = Type::ResolveAlias(rt);
            const bool wordStore = proc_ && proc_->file && proc_->file->processor &&
                                   proc_->file->processor->pointerSize == 4 && l->kind == kExprDeref && l->size == 4;
            if (!(rr && rr->kind == kTypeInteger && rr->size == 8 && wordStore))
                ProposeType(l, li, rt);
        } else if (lt && rt && lt != rt) {
            const Type *lr = Type::ResolveAlias(lt);
            const Type *rr = Type::ResolveAlias(rt);
            if (intOrPtr_ && lt == intOrPtr_)
                ProposeType(l, li, rt);
            else if (intOrPtr_ && rt == intOrPtr_)
                ProposeType(r, ri, lt);
            else if (lr && rr && lr->kind == kTypePointer && rr->kind == kTypePointer && lr->target &&
                     rr->target) {
                if (intOrPtr_ && lr->target == intOrPtr_)
                    ProposeType(l, li, rt);
                else if (intOrPtr_ && rr->target == intOrPtr_)
                    ProposeType(r, ri, lt);
            }
        } else if (lt && rt) {
            ProposeType(l, li, lt);
        }
        break;
    }
    case kExprAdd: {
        if (!l || !r || t || !ExprNode::IsConstant(r))
            break;
        // A cast operand must be a byte pointer; the conversion looks
        // through it.
        if (l->kind == kExprCast) {
            const Type *cast = Type::ResolveAlias(TypeOf(l));
            const Type *target = cast && cast->kind == kTypePointer ? Type::ResolveAlias(cast->target) : nullptr;
            if (!target || target->size != 1)
                break;
        }
        MemberConversion(info, l, ExprNode::ConstantValue(r), true);
        break;
    }
    case kExprAddressOf:
        if (l && t) {
            const Type *resolved = Type::ResolveAlias(t);
            // An object passed as "void *" (memset's) has a type of its own.
            const Type *target = resolved ? Type::ResolveAlias(resolved->target) : nullptr;
            if (resolved && !(target && target->kind == kTypeVoid))
                ProposeType(l, resolved->target);
            if (Type *lt = TypeOf(l))
                ProposeType(n, PointerTo(lt));
        }
        break;
    case kExprDeref:
        if (!l)
            break;
        if (t) {
            ProposeType(l, PointerTo(Type::ResolveAlias(t)));
        } else if (Type *lt = TypeOf(l)) {
            if (intOrPtr_ && lt == intOrPtr_ && symbols_)
                ProposeType(l, symbols_->PointerType(static_cast<uint32_t>(n->size)));
            const Type *resolved = Type::ResolveAlias(TypeOf(l));
            if (resolved)
                ProposeType(n, resolved->target);
        } else if (symbols_) {
            ProposeType(l, symbols_->PointerType(static_cast<uint32_t>(n->size)));
        }
        break;
    case kExprCall:
        ApplyCallTypes(info, false);
        break;
    case kExprLocation: {
        const TypeLoc *place = LocOfInfo(info);
        if (t)
            ProposeType(n, t);
        else if (place && place->types.Count() == 1)
            ProposeType(n, place->types.At(0));
        break;
    }
    case kExprSymbol: {
        Symbol *symbol = n->GetSymbol();
        const TypeLoc *place = LocOfInfo(info);
        if (!t && place && place->types.Count() == 1)
            ProposeType(n, place->types.At(0));
        if (symbol && symbol->kind == kSymVariable) {
            if (Type *own = SymbolType(symbol)) {
                ProposeType(n, own);
            } else if (place && place->fixed && place->types.Count() == 1) {
                GiveSymbolType(symbol, place->types.At(0));
                changed_ = true;
            }
        }
        break;
    }
    case kExprCast: {
        if (!l || !t || IsConversion(n) || CastKeepsUnits(info))
            break;
        const Type *resolved = Type::ResolveAlias(t);
        if (resolved && resolved->kind == kTypePointer && l->kind == kExprAddressOf &&
            WiderThanMember(ParentOf(info), l, proc_ && proc_->file ? proc_->file->processor : nullptr))
            break;
        if (resolved && resolved->kind == kTypePointer && l->kind == kExprAddressOf) {
            ProposeType(l, t);
            if (ReplaceInParent(info, l)) {
                changed_ = true;
                ExprNode *x = Child(l, l->left);
                if (x && (x->kind == kExprTemp || x->kind == kExprParamLocation || x->kind == kExprLocation ||
                          x->kind == kExprSymbol))
                    ProposeType(x, resolved->target);
            }
        } else if (resolved && resolved->kind == kTypePointer &&
                   (l->kind == kExprSymbol || l->kind == kExprLocation || l->kind == kExprParamLocation)) {
            ProposeType(l, t);
            if (ReplaceInParent(info, l))
                changed_ = true;
        } else if (TypeOf(l) == t) {
            if (ReplaceInParent(info, l))
                changed_ = true;
        }
        break;
    }
    default:
        break;
    }
    const bool changed = changed_;
    changed_ = before || changed;
    return changed;
}

bool TypeAnalyzer::CastKeepsUnits(const TypeInfo *info)
{
    const ExprNode *n = info ? info->node : nullptr;
    if (!n || n->kind != kExprCast)
        return false;
    const Type *type = Type::ResolveAlias(n->type);
    if (!type || type->kind != kTypePointer)
        return false;
    // The address of a variable, under casts: the text of &v + c steps
    // whole objects of v.
    auto variableAddress = [](const ExprNode *node) {
        for (int depth = 0; node && node->kind == kExprCast && depth < 16; ++depth)
            node = Child(node, node->left);
        return node && node->kind == kExprAddressOf;
    };
    const ExprNode *l = Child(n, n->left);
    if (l && (l->kind == kExprAdd || l->kind == kExprSub))
        return variableAddress(Child(l, l->left));
    if (!variableAddress(l))
        return false;
    // A pointer to a structure plus an offset becomes a member access,
    // whose text steps nothing.
    const Type *own = Type::ResolveAlias(TypeOf(l));
    if (own && own->kind == kTypePointer && IsAggregate(Type::ResolveAlias(own->target)))
        return false;
    // A difference of two addresses counts the bytes between them either
    // way, and C takes no difference of pointers of two types.
    const TypeInfo *parentInfo = ParentOf(info);
    const ExprNode *parent = parentInfo ? parentInfo->node : nullptr;
    return parent && (parent->kind == kExprAdd || parent->kind == kExprSub) && parent->left == n &&
           parent->right && parent->right != parent && parent->right->kind != kExprAddressOf &&
           parent->right->kind != kExprSymbol;
}

bool TypeAnalyzer::DerefOfAddressPass()
{
    std::vector<const ExprNode *> cut; // the dereferences this pass takes out
    auto rewrite = [this, &cut](ExprNode *root) {
        return RewritePostOrderWith(root, [this, &cut](ExprNode *node) {
            if (node->kind == kExprDeref) {
                ExprNode *address = Child(node, node->left);
                if (address && address->kind == kExprAddressOf && Child(address, address->left)) {
                    cutDerefs_.insert(node);
                    cut.push_back(node);
                    return address->left;
                }
            }
            return node;
        });
    };
    // Every node a statement's trees hold has an info of that statement
    // (the trees were collected whole, and a rewrite puts into a tree only
    // nodes of it or new ones, whose infos it gives the statement), and no
    // rewrite makes a dereference: only the statements of the infos whose
    // node is a "*&x" can hold one. A dereference this step cut out of the
    // trees stays out, so it does not count. Assembly statements' trees
    // are not collected; a procedure with one is walked whole.
    bool whole = hasAssemblyTrees_;
    std::vector<Statement *> holders;
    std::unordered_set<const Statement *> held;
    for (size_t i = 0; i < infos_.size() && !whole; ++i) {
        const TypeInfo *info = infos_[i];
        const ExprNode *node = info->node;
        if (!node || node->kind != kExprDeref)
            continue;
        const ExprNode *address = Child(node, node->left);
        if (!address || address->kind != kExprAddressOf || !Child(address, address->left) || cutDerefs_.count(node))
            continue;
        if (!info->statement)
            whole = true;
        else if (held.insert(info->statement).second)
            holders.push_back(info->statement);
    }
    if (whole) {
        ForEachExpression(*proc_, rewrite);
        if (!cut.empty())
            Reindex();
        return !cut.empty();
    }
    for (Statement *statement : holders)
        ForEachExpressionInStatement(statement, rewrite);
    // The rewrite changed only the operand slots that held a cut
    // dereference (and statements' roots, which no hash covers): the nodes
    // of those slots and the nodes above them are re-hashed.
    for (const ExprNode *node : cut)
        TouchHolders(node);
    return !cut.empty();
}

Type *TypeAnalyzer::SymbolType(const Symbol *symbol) const
{
    if (!symbol)
        return nullptr;
    auto found = symbolTypes_.find(symbol);
    return found != symbolTypes_.end() ? found->second : symbol->type;
}

void TypeAnalyzer::GiveSymbolType(Symbol *symbol, Type *type)
{
    if (!symbol)
        return;
    if (symbol->kind == kSymVariable && proc_->OwnsVariable(static_cast<const Variable *>(symbol))) {
        symbol->type = type;
        // A parameter's type decides whether a pair's high word is listed.
        argumentParameters_.clear();
    } else
        symbolTypes_[symbol] = type;
}

bool TypeAnalyzer::WrittenRegister(int reg, std::vector<int> &written, bool &scanned) const
{
    Processor *cpu = proc_->file ? proc_->file->processor : nullptr;
    auto root = [cpu](int number) { return cpu ? cpu->GetRootRegister(number) : number; };
    if (!scanned) {
        scanned = true;
        written.clear();
        // A node met twice lists its register twice, which the sorting
        // below takes out again: the walk keeps no record of the nodes met.
        ForEachExpression(*proc_, [&](ExprNode *tree) {
            const size_t before = written.size();
            VisitPreOrderRepeatable(
                tree,
                [&](ExprNode *n) {
                    ExprNode *target =
                        (n->kind == kExprAssign || n->kind == kExprPop) && n->left != n ? n->left : nullptr;
                    if (target && ExprNode::IsRegister(target) && !ExprNode::IsMemoryReference(target))
                        written.push_back(root(ExprNode::RegisterNumber(target)));
                    return ExprNode::Walk::kDescend;
                },
                [&]() { written.resize(before); });
            return tree;
        });
        std::sort(written.begin(), written.end());
        written.erase(std::unique(written.begin(), written.end()), written.end());
    }
    return std::binary_search(written.begin(), written.end(), root(reg));
}

void TypeAnalyzer::TypesIntoSymbols()
{
    std::vector<int> written; // root registers assigned anywhere, ascending
    bool scanned = false;
    for (size_t i = locs_.size(); i-- > 0;) {
        TypeLoc *loc = locs_[i];
        if (loc->types.Count() != 1 || !loc->node)
            continue;
        Type *type = loc->types.At(0);
        ExprNode *node = loc->node;
        if (node->kind == kExprSymbol) {
            Symbol *symbol = node->GetSymbol();
            if (symbol && !SymbolType(symbol))
                GiveSymbolType(symbol, type);
            continue;
        }
        if (node->kind != kExprLocation && node->kind != kExprParamLocation)
            continue;
        const Location *where = node->GetLocation();
        if (!where)
            continue;
        auto give = [&](const GrowableArray<Variable *> &list) {
            bool found = false;
            for (Variable *variable : list)
                if (variable && variable->locations.Count() == 1 && FirstLocation(variable) &&
                    FirstLocation(variable)->Equals(where)) {
                    found = true;
                    if (!SymbolType(variable))
                        GiveSymbolType(variable, type);
                }
            return found;
        };
        // A register that no local stands for and nothing in the procedure
        // writes, read where no copy of the incoming value was made (a
        // procedure that only passes its parameter on: "clear(p) {
        // memset(p, 0, n); }"), is the parameter throughout.
        if (node->kind == kExprParamLocation)
            give(proc_->Params());
        else if (!give(proc_->Locals()) && where->kind == kLocRegister && !(where->flags & kLocMemory) &&
                 !WrittenRegister(where->reg, written, scanned))
            give(proc_->Params());
    }
}

bool TypeAnalyzer::CheckAggregateLocals()
{
    bool replaced = false;
    const GrowableArray<Variable *> &locals = proc_->Locals();
    for (int v = locals.Count() - 1; v >= 0; --v) {
        Variable *outer = locals.At(v);
        const Location *outerPlace = FirstLocation(outer);
        const Type *outerType = outer ? Type::ResolveAlias(outer->type) : nullptr;
        if (!outerPlace || !IsAggregate(outerType) ||
            (outerPlace->kind != kLocAbsolute && outerPlace->kind != kLocRegOffset && outerPlace->kind != kLocFrame))
            continue;
        const int64_t start = PlaceOffset(outerPlace);
        for (int w = locals.Count() - 1; w >= 0; --w) {
            Variable *inner = locals.At(w);
            const Location *innerPlace = FirstLocation(inner);
            if (!inner || inner == outer || !innerPlace || innerPlace->kind != outerPlace->kind ||
                (innerPlace->kind == kLocRegOffset && innerPlace->reg != outerPlace->reg))
                continue;
            const int64_t at = PlaceOffset(innerPlace);
            if (at < start || at >= start + outerType->size)
                continue;
            // A variable the debug information declares keeps its own
            // slot under a struct only the analysis typed (the hidden
            // result's pointer in a0's home slot, typed as the struct it
            // points to, lies next to parameter a in a1's).
            if (proc_->DeclaredHere(inner) && !proc_->DeclaredHere(outer))
                continue;
            Member *member = Type::FindMemberAt(outerType, static_cast<uint32_t>(at - start), true);
            if (!member)
                continue;
            auto names = [inner](const ExprNode *node) {
                if (!node || node->kind != kExprSymbol)
                    return false;
                const Symbol *symbol = node->GetSymbol();
                if (symbol == inner)
                    return true;
                if (!symbol || symbol->kind != inner->kind)
                    return false;
                const Location *place = FirstLocation(static_cast<const Variable *>(symbol));
                return place && place->Equals(FirstLocation(inner));
            };
            int count = 0;
            ForEachExpression(*proc_, [&](ExprNode *root) {
                return RewritePostOrderWith(root, [&](ExprNode *node) {
                    for (ExprNode **slot : {&node->left, &node->right}) {
                        if (*slot == node || !names(*slot))
                            continue;
                        ExprNode *access = NewNode(kExprMember);
                        ExprNode *symbol = NewNode(kExprSymbol);
                        symbol->payload.symbol = outer;
                        symbol->type = outer->type;
                        access->left = symbol;
                        access->payload.member = member;
                        access->type = member->type;
                        access->size = static_cast<int16_t>(member->type ? member->type->size : 0);
                        *slot = access;
                        ++count;
                    }
                    return node;
                });
            });
            if (count == 0)
                continue;
            bool left = false;
            ForEachExpression(*proc_, [&](ExprNode *root) {
                GrowableArray<ExprNode *> nodes;
                ExprNode::CollectNodes(root, nodes);
                for (ExprNode *node : nodes)
                    if (names(node))
                        left = true;
                return root;
            });
            replaced = true;
            // The local leaves the list once nothing names it any more; its
            // owner (the procedure, or the describing function) keeps it.
            if (!left) {
                proc_->RemoveLocalAt(w);
                if (w < v)
                    --v;
            }
        }
    }
    if (replaced)
        Reindex();
    return replaced;
}

void TypeAnalyzer::SimplifyCasts()
{
    if (!proc_)
        return;
    size_t nodes = 0;
    ForEachExpression(*proc_, [&nodes](ExprNode *root) {
        return RewritePostOrderWith(root, [&nodes](ExprNode *node) {
            ++nodes;
            if (node->kind != kExprCast || !IsPointer(node->type))
                return node;
            ExprNode *inner = Child(node, node->left);
            if (!inner || inner->kind != kExprCast || !IsPointer(inner->type))
                return node;
            ExprNode *address = Child(inner, inner->left);
            if (!address || address->kind != kExprAddressOf)
                return node;
            ExprNode *symbol = Child(address, address->left);
            if (symbol && symbol->kind == kExprSymbol)
                node->left = address;
            return node;
        });
    });
    treeNodes_ = nodes;
}
