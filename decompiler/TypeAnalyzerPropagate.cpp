// TypeAnalyzer: the propagation rules, one node at a time, and the types a
// call gives its arguments and result.
//   a = b         settled side fixes the other
//   p + c*k       => &p[c]          p a pointer to k-byte elements
//   p + c         => &p->m          p a pointer to an aggregate
//   p + c         => &p[c / k]      p a pointer to other k-byte elements
//   *&x, *(s.m)   => x, s.m         by the settled pointer's target
//   (T)x          => x              x settled
#include <algorithm>
#include <cstring>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "decompiler/Proc.h"
#include "decompiler/RegisterParameters.h"
#include "decompiler/TypeAnalyzer.h"
#include "ir/ExprNode.h"
#include "processors/Processor.h"

namespace {

bool IsAggregate(const Type *type)
{
    return type && (type->kind == kTypeStruct || type->kind == kTypeClass || type->kind == kTypeUnion);
}

Member *FirstMember(const Type *type)
{
    return type && !type->members.IsEmpty() ? type->members.At(0) : nullptr;
}

ExprNode *Child(const ExprNode *node, ExprNode *child)
{
    return child == node ? nullptr : child;
}

// An unsigned integer type: one the analysis made so, or a declared one
// named so ("unsigned int").
bool IsUnsignedInteger(const Type *type)
{
    return type && type->kind == kTypeInteger &&
           (type->signedness == kTypeUnsigned || strncmp(type->name.Text(), "unsigned ", 9) == 0);
}

// A cast to an unsigned integer type: an operand the machine code divides
// as an unsigned number (the cast says so and must stay).
bool IsUnsignedCast(const ExprNode *node)
{
    const Type *type = node && node->kind == kExprCast ? Type::ResolveAlias(node->type) : nullptr;
    return IsUnsignedInteger(type);
}

} // namespace

void TypeAnalyzer::PropagateInfo(TypeInfo *info)
{
    ExprNode *n = info->node;
    if (!n)
        return;
    ExprNode *l = Child(n, n->left);
    ExprNode *r = Child(n, n->right);
    switch (n->kind) {
    case kExprAssign: {
        if (!l || !r)
            return;
        TypeInfo *li = InfoOf(l);
        TypeInfo *ri = InfoOf(r);
        Type *lt = TypeOf(l, li);
        Type *rt = TypeOf(r, ri);
        // A floating-point type of one width does not pass to a read
        // through a pointer to the other ("*(double *)p = f" where f came
        // out as a float).
        // Nor does a long long to a store of one word through a pointer
        // (the low word of a long long result stored on its own).
        const bool wordMachine = proc_ && proc_->file && proc_->file->processor && proc_->file->processor->pointerSize == 4;
        auto fits = [wordMachine](const Type *type, const ExprNode *other) {
            const Type *resolved = Type::ResolveAlias(type);
            const int read = FloatReadSize(other);
            const bool wordStore = wordMachine && other->kind == kExprDeref && other->size == 4;
            return !(resolved && resolved->kind == kTypeFloat && read && resolved->size != read) &&
                   !(resolved && resolved->kind == kTypeInteger && resolved->size == 8 && wordStore);
        };
        if (lt && !rt && li && li->fixed && fits(lt, r))
            FixType(r, ri, lt);
        else if (rt && !lt && ri && ri->fixed && fits(rt, l))
            FixType(l, li, rt);
        return;
    }
    case kExprAdd:
        if (l && r)
            PropagateAdd(info);
        return;
    case kExprDiv:
    case kExprRem:
        // An unsigned division: its casts keep their type, the rest and
        // the quotient are unsigned.
        if (IsUnsignedCast(l) || IsUnsignedCast(r)) {
            for (ExprNode *child : {l, r})
                if (child && !ExprNode::IsConstant(child))
                    FixType(child, IsUnsignedCast(child) ? child->type : CreateBaseTypes(child->size, false));
            FixType(n, CreateBaseTypes(n->size, false));
            return;
        }
        // fall through
    case kExprMul:
    case kExprAnd:
    case kExprOr:
    case kExprXor:
    case kExprLogicalNot:
    case kExprNot:
    case kExprShl:
    case kExprSar:
    case kExprShl2:
        for (ExprNode *child : {l, r})
            if (child && !ExprNode::IsConstant(child))
                FixType(child, CreateBaseTypes(child->size, true));
        FixType(n, CreateBaseTypes(n->size, true));
        return;
    case kExprShr:
        if (l)
            FixType(l, CreateBaseTypes(l->size, false));
        FixType(n, CreateBaseTypes(n->size, false));
        if (r && !ExprNode::IsConstant(r))
            FixType(r, CreateBaseTypes(r->size, true));
        return;
    case kExprAddressOf: {
        if (!l)
            return;
        TypeInfo *li = InfoOf(l);
        if (info->fixed && !(li && li->fixed)) {
            if (n->type != info->type) {
                n->type = info->type;
                changed_ = true;
            }
            const Type *resolved = Type::ResolveAlias(info->type);
            // An object passed as "void *" (memset's) has a type of its own.
            const Type *target = resolved ? Type::ResolveAlias(resolved->target) : nullptr;
            if (resolved && !(target && target->kind == kTypeVoid))
                FixType(l, resolved->target);
        } else if (!info->fixed && li && li->fixed && li->type) {
            FixType(n, PointerTo(li->type));
        }
        return;
    }
    case kExprDeref:
        if (l)
            PropagateDeref(info);
        return;
    case kExprMember:
        if (!info->fixed && l && n->payload.member && !r)
            FixType(n, n->payload.member->type);
        return;
    case kExprCall:
        ApplyCallTypes(info, false);
        return;
    case kExprReturn: {
        if (!l || n->type || !proc_->function)
            return;
        Type *returnType = proc_->function->returnType;
        TypeInfo *li = InfoOf(l);
        if (returnType && !(li && li->fixed)) {
            FixType(l, returnType);
            FixType(n, returnType);
        }
        return;
    }
    case kExprLocation:
        if (!n->type && info->fixed && info->type) {
            FixType(n, info->type);
            if (!n->type) {
                n->type = info->type;
                changed_ = true;
            }
        }
        return;
    case kExprSymbol: {
        Symbol *symbol = n->GetSymbol();
        if (!info->fixed) {
            if (!symbol || symbol->kind != kSymVariable)
                return;
            if (Type *own = SymbolType(symbol)) {
                FixType(n, own);
            } else if (const TypeLoc *place = LocOfInfo(info); place && place->fixed && place->types.Count() == 1) {
                Type *only = place->types.At(0);
                FixType(n, only);
                GiveSymbolType(symbol, only);
                changed_ = true;
            }
        } else if (!n->type && info->type) {
            n->type = info->type;
            changed_ = true;
        }
        return;
    }
    case kExprCast: {
        if (!l || IsConversion(n))
            return;
        TypeInfo *li = InfoOf(l);
        // An unsigned cast of a value settled otherwise stays where it
        // makes a division unsigned, or makes what a shift shifts an
        // unsigned 8-byte number.
        const TypeInfo *parentInfo = ParentOf(info);
        const ExprNode *parent = parentInfo ? parentInfo->node : nullptr;
        const Type *castType = Type::ResolveAlias(n->type);
        const bool keeps = parent && (parent->kind == kExprDiv || parent->kind == kExprRem ||
                                      ((parent->kind == kExprShr || parent->kind == kExprShl2 ||
                                        parent->kind == kExprShl) &&
                                       parent->left == n && castType && castType->size == 8));
        if (IsUnsignedCast(n) && keeps) {
            // Not given to its operand either (a widening cast's operand
            // keeps its own width); dropped only where the operand is such
            // a number already.
            const Type *settled = li && li->fixed ? Type::ResolveAlias(li->type) : nullptr;
            const Type *own = Type::ResolveAlias(n->type);
            if (!IsUnsignedInteger(settled) || !own || settled->size != own->size) {
                if (!info->fixed)
                    FixType(n, n->type);
                return;
            }
        }
        // On a 32-bit processor a word cast of a long long stays: it takes
        // the low word ("v = (unsigned)t" of a pair result, v one word).
        const Type *settledOperand = li && li->fixed ? Type::ResolveAlias(li->type) : nullptr;
        const bool wordMachine = proc_ && proc_->file && proc_->file->processor && proc_->file->processor->pointerSize == 4;
        if (wordMachine && settledOperand && settledOperand->kind == kTypeInteger && settledOperand->size == 8 &&
            castType && castType->kind == kTypeInteger && castType->size == 4) {
            if (!info->fixed)
                FixType(n, n->type);
            return;
        }
        if (!info->fixed && li && li->fixed && li->type && !CastKeepsUnits(info)) {
            TraceStep("Before ", n, info->statement);
            SetNodeType(l, li->type);
            if (ReplaceInParent(info, l)) {
                changed_ = true;
                TraceStep("After  ", l, info->statement);
            }
        } else if (info->fixed && !(li && li->fixed)) {
            // A widening integer cast of a place ("(long long)x * y" of a
            // word x) leaves the place its own width.
            Type *cast = Type::ResolveAlias(n->type ? n->type : info->type);
            const bool place = l->kind == kExprLocation || l->kind == kExprParamLocation || l->kind == kExprSymbol;
            const int from = l->size > 0                                            ? l->size
                             : l->kind == kExprLocation && l->payload.location ? l->payload.location->size
                                                                               : 0;
            if (!(place && cast && cast->kind == kTypeInteger && from > 0 && from < static_cast<int>(cast->size)))
                FixType(l, cast);
        }
        return;
    }
    default:
        return;
    }
}

void TypeAnalyzer::PropagateAdd(TypeInfo *info)
{
    ExprNode *n = info->node;
    ExprNode *l = n->left;
    ExprNode *r = n->right;
    TypeInfo *li = InfoOf(l);
    TypeInfo *ri = InfoOf(r);
    const Type *lt = li ? Type::ResolveAlias(li->type) : nullptr;
    const Type *rt = ri ? Type::ResolveAlias(ri->type) : nullptr;
    if (li && ri && li->fixed && ri->fixed && rt && rt->kind == kTypePointer && !(lt && lt->kind == kTypePointer)) {
        n->left = r;
        n->right = l;
        Touched(n);
        changed_ = true;
        return;
    }
    // L's settled pointer type, its target resolved.
    const bool pointerL = li && li->fixed && lt && lt->kind == kTypePointer;
    Type *target = pointerL ? Type::ResolveAlias(lt->target) : nullptr;
    if (r->kind == kExprMul || r->kind == kExprShl || r->kind == kExprShl2) {
        ExprNode *factor = Child(r, r->right);
        if (!pointerL || !target || target->kind == kTypeArray || !ExprNode::IsConstant(factor) || !r->left)
            return;
        const int64_t c = ExprNode::ConstantValue(factor);
        int64_t scale = c;
        if (r->kind == kExprShl2 || r->kind == kExprShl)
            scale = c >= 0 && c < 31 ? (int64_t(1) << c) : -1;
        if (target->size == 0 || scale != target->size)
            return;
        IndexExpression(info, l, r->left, target);
        TraceStep("IDX!  ", n, info->statement);
        return;
    }
    if (ExprNode::IsConstant(r)) {
        if (!pointerL || !target || target->kind == kTypeArray || target->size == 0)
            return;
        const int64_t c = ExprNode::ConstantValue(r);
        if (IsAggregate(target)) {
            MemberConversion(info, l, c, false);
            return;
        }
        // An offset that is not a whole number of elements indexes nothing
        // (c / size would name the wrong element).
        if (c % target->size != 0)
            return;
        IndexExpression(info, l, NewConstant(c / target->size), target);
        return;
    }
    if (pointerL && target && target->size == 1)
        IndexExpression(info, l, r, target);
}

void TypeAnalyzer::PropagateDeref(TypeInfo *info)
{
    ExprNode *n = info->node;
    ExprNode *l = n->left;
    TypeInfo *li = InfoOf(l);
    if (info->fixed) {
        if (n->type != info->type) {
            n->type = info->type;
            changed_ = true;
        }
        if (!(li && li->fixed))
            FixType(l, PointerTo(Type::ResolveAlias(n->type)));
        li = InfoOf(l);
        if (l->kind == kExprSymbol && n->kind == kExprDeref) {
            const Type *lt = Type::ResolveAlias(l->type);
            const Type *agg = lt && lt->kind == kTypePointer ? Type::ResolveAlias(lt->target) : nullptr;
            Member *first = IsAggregate(agg) ? FirstMember(agg) : nullptr;
            if (first) {
                const Type *assumed = Type::ResolveAlias(li ? li->type : nullptr);
                BecomeMember(info, assumed && assumed->kind == kTypePointer ? kExprPtrMember : kExprMember, first);
            }
        }
        return;
    }
    if (!li || !li->fixed)
        return;
    const Type *lt = Type::ResolveAlias(li->type);
    if (!lt || lt->kind != kTypePointer)
        return;
    Type *p = Type::ResolveAlias(Type::ResolveAlias(lt->target));
    if (!p)
        return;
    const bool leafL = l->kind == kExprSymbol || l->kind == kExprLocation || l->kind == kExprParamLocation;
    if ((!IsAggregate(p) && p->kind != kTypeArray) || !leafL) {
        // A pointer member read through keeps its dereference: dropping it
        // (or the member with it) would name a different value.
        if ((l->kind == kExprPtrMember || l->kind == kExprMember) && (p->size == 0 || p->size == n->size)) {
            FixType(n, p);
            return;
        }
        if (IsAggregate(p) && FirstMember(p)) {
            BecomeMember(info, kExprPtrMember, FirstMember(p));
            return;
        }
    } else if (p->kind == kTypeArray) {
        const Type *element = Type::ResolveAlias(p->target);
        if (element && element->size == n->size) {
            n->kind = kExprArrayElement;
            n->right = NewConstant(0);
            n->type = p->target;
            Touched(n);
            NewInfo(n->right, info, info->statement);
            Settle(info, p->target);
            changed_ = true;
            return;
        }
    } else if (IsAggregate(p) && FirstMember(p)) {
        if (Member *m = Type::FindMemberAt(p, 0, true)) {
            BecomeMember(info, kExprPtrMember, m);
            return;
        }
    }
    if (l->kind == kExprAddressOf && Child(l, l->left)) {
        ExprNode *x = l->left;
        if (p->size != 0 && p->size != n->size) {
            Member *first = IsAggregate(p) ? FirstMember(p) : nullptr;
            if (!first) {
                FixType(n, p);
            } else {
                n->left = x;
                BecomeMember(info, kExprMember, first);
            }
        } else {
            FixType(n, p);
            TraceStep("UNLINK *(& sym) -> sym -- ", n, info->statement);
            if (ReplaceInParent(info, x))
                changed_ = true;
        }
        return;
    }
    FixType(n, p);
}

void TypeAnalyzer::BecomeMember(TypeInfo *info, uint32_t kind, Member *member)
{
    ExprNode *n = info->node;
    n->kind = kind;
    n->payload.member = member;
    n->right = nullptr;
    Touched(n);
    Settle(info, member->type);
    changed_ = true;
}

bool TypeAnalyzer::ApplyCallTypes(TypeInfo *info, bool propose)
{
    ExprNode *call = info->node;
    ExprNode *callee = Child(call, call->left);
    if (!callee || callee->kind != kExprSymbol)
        return false;
    Symbol *symbol = callee->GetSymbol();
    Function *function = nullptr;
    Proc *known = nullptr;
    if (symbol && symbol->kind == kSymFunction) {
        function = static_cast<Function *>(symbol);
    } else if (symbol && symbol->kind == kSymProc) {
        Proc *callProc = static_cast<Proc *>(symbol);
        if (callProc->function)
            function = callProc->function;
        else if (callProc->flags & kProcCallKnown)
            known = callProc;
    }
    if (!function && !known)
        return false;
    const bool before = changed_;
    changed_ = false;
    // The arguments: the left operands along the chain of sequence nodes.
    std::vector<ExprNode *> &arguments = callArguments_;
    arguments.clear();
    ExprNode *rest = Child(call, call->right);
    for (int guard = 0; rest && guard < 4096; ++guard) {
        if (rest->kind == kExprSequence) {
            if (ExprNode *argument = Child(rest, rest->left))
                arguments.push_back(argument);
            rest = Child(rest, rest->right);
        } else {
            arguments.push_back(rest);
            rest = nullptr;
        }
    }
    if (function) {
        Type *returnType = function->returnType;
        const Type *resolved = Type::ResolveAlias(returnType);
        TypeInfo *parent = ParentOf(info);
        if (parent && parent->node->kind == kExprAssign && parent->node->right == call && returnType && resolved &&
            resolved->kind != kTypeVoid)
            if (ExprNode *target = Child(parent->node, parent->node->left))
                FixType(target, returnType);
        const int count = std::min(static_cast<int>(arguments.size()), function->parameters.Count());
        for (int i = 0; i < count; ++i)
            if (Variable *parameter = function->parameters.At(i))
                if (Type *type = SymbolType(parameter)) {
                    if (propose)
                        ProposeType(arguments[static_cast<size_t>(i)], type);
                    else
                        FixType(arguments[static_cast<size_t>(i)], type);
                }
        if (returnType)
            FixType(call, returnType);
    } else {
        // A parameter the callee made has the type its own last
        // decompilation inferred, if any: whether and when that ran is no
        // business of this one. Declared parameters keep theirs.
        auto memo = argumentParameters_.find(known);
        if (memo == argumentParameters_.end() || !running_)
            memo = argumentParameters_.insert_or_assign(known, ArgumentParameters(*known)).first;
        const std::vector<Variable *> &parameters = memo->second;
        const size_t count = std::min(arguments.size(), parameters.size());
        for (size_t i = 0; i < count; ++i)
            if (Variable *parameter = parameters[i])
                if (known == proc_ || !known->OwnsVariable(parameter))
                    if (Type *type = SymbolType(parameter))
                        ProposeType(arguments[i], type);
        if (known->type)
            ProposeType(call, known->type);
    }
    const bool changed = changed_;
    changed_ = before || changed;
    return changed;
}
