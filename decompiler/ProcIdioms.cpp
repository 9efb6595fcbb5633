// The level-1 steps of the procedure pipeline: idiom translation, locations
// to symbols (with the node naming what lies at an address and the casts of
// addresses) and the assignment of call results.
//
// TranslateIdioms, per statement root (children first):
//   x = x            => 0 (the statement goes)
//   x - x, x ^ x     => 0
//   x & x, x | x     => compare(x, 0)
// LocationToSymbol, per node (children first):
//   call(*(cast)&__imp__NAME)   => call(NAME)   another file defines NAME
//   loc(absolute A)             => PROC | FUNCTION at A
//   loc(reg + A), loc(const A)  => PROC | FUNCTION at A
//                               => (T *)&VARIABLE, (char *)"string"
//                               => (T *)&VARIABLE.member
// AssignCallResults, per statement root:
//   return                      => return R     R among the output registers
//   call(*(cast)&__imp__NAME)   => call(NAME)   NAME a function of the file
//   call(F)                     => R = call(F)  F returns an integer, pointer
//                                               or enumeration, or R is an
//                                               output register of F
#include <cstring>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"
#include "decompiler/RegisterParameters.h"
#include "ircore/BitSet.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/ProcContext.h"
#include "ir/ProjectServices.h"
#include "ir/Statement.h"
#include "processors/Processor.h"

namespace {

const char kImportPrefix[] = "__imp__";
const size_t kImportPrefixLength = sizeof kImportPrefix - 1;

// The name after "__imp__" of a variable symbol so named, or none.
const char *ImportedName(const Symbol *symbol)
{
    if (!symbol || symbol->kind != kSymVariable)
        return nullptr;
    const char *name = symbol->NameText();
    return std::strncmp(name, kImportPrefix, kImportPrefixLength) == 0 ? name + kImportPrefixLength : nullptr;
}

Function *FunctionInOtherFiles(const char *name)
{
    ProjectServices *services = GetProjectServices();
    return services && name && *name ? services->FindProcInOtherFiles(name) : nullptr;
}

ExprNode *NewSymbolNode(Symbol *symbol)
{
    ExprNode *node = CurrentProcContext().NewNode(kExprSymbol);
    node->payload.symbol = symbol;
    return node;
}

// Makes `node` a symbol node naming the symbol (the rest of it cleared).
void BecomeSymbol(ExprNode *node, Symbol *symbol)
{
    node->Init(kExprSymbol);
    node->payload.symbol = symbol;
}

// A kExprLocation node on a new register location.
ExprNode *NewRegisterNode(uint16_t reg)
{
    Location where;
    where.kind = kLocRegister;
    where.reg = reg;
    ExprNode *node = CurrentProcContext().NewNode(kExprLocation);
    node->payload.location = CurrentProcContext().NewLocation(where);
    return node;
}

bool ReturnsInRegister(uint32_t kind)
{
    return kind == kTypeInteger || kind == kTypePointer || kind == kTypeEnum;
}

// The statements of every block, top level, in order; each is visited
// once even when the visit removes it.
template <typename Visit>
void ForEachTopStatement(Proc &proc, Visit visit)
{
    for (int b = 0; b < proc.blocks.Count(); ++b) {
        BasicBlock *block = proc.blocks.At(b);
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count();) {
            Statement *s = block->statements.At(i);
            if (visit(block, s))
                ++i; // kept; a removed statement leaves i at the next one
        }
    }
}

// Rewrites every statement root with `rewrite`; a root that becomes the
// constant 0 leaves no statement behind.
template <typename Rewrite>
void RewriteRoots(Proc &proc, Rewrite rewrite)
{
    ForEachTopStatement(proc, [&rewrite](BasicBlock *block, Statement *s) {
        if (!s || !s->expr || !s->expr->root)
            return true;
        ExprTree *tree = s->expr;
        tree->root = rewrite(*tree);
        if (ExprNode::IsConstant(tree->root) && ExprNode::ConstantValue(tree->root) == 0) {
            tree->root = nullptr;
            // The last occurrence of the statement goes, the order of the
            // rest stays.
            for (int i = block->statements.Count() - 1; i >= 0; --i)
                if (block->statements.At(i) == s) {
                    block->statements.RemoveAt(i);
                    return false;
                }
        }
        return true;
    });
}

} // namespace

void Proc::TranslateIdioms()
{
    RewriteRoots(*this, [](ExprTree &tree) { return tree.SimplifySelfOps(tree.root); });
}

void Proc::FoldConstants()
{
    RewriteRoots(*this, [](ExprTree &tree) { return tree.FoldConstants(tree.root); });
}

void Proc::SimplifyStatements()
{
    ForEachTopStatement(*this, [](BasicBlock *, Statement *s) {
        if (!s)
            return true;
        switch (s->kind) {
        case kStmtExpression:
        case kStmtReturn:
        case kStmtIf:
        case kStmtDoWhile:
        case kStmtWhile:
        case kStmtSwitch:
        case kStmtCase:
            if (s->expr)
                s->expr->Simplify();
            break;
        case kStmtFor:
            for (ExprTree *tree : {s->init, s->step, s->expr})
                if (tree)
                    tree->Simplify();
            break;
        default:
            break;
        }
        return true;
    });
}

void Proc::SimplifyAllStatements()
{
    ForEachTopStatement(*this, [](BasicBlock *, Statement *s) {
        if (s)
            s->Simplify();
        return true;
    });
}

void Proc::ResolveCharPtrMembers()
{
    if (!file)
        return;
    const SymbolTable &symbols = file->symbols;
    ForEachTopStatement(*this, [&symbols](BasicBlock *, Statement *s) {
        if (s && s->expr && s->expr->root)
            ExprNode::CharPtrOffsetToMember(s->expr->root, symbols);
        return true;
    });
}

void Proc::LocationsToSymbols(bool keepLocations)
{
    // The location list is filled again by the register renaming only.
    if (!keepLocations)
        locations.RemoveAll();
    ForEachTopStatement(*this, [this](BasicBlock *, Statement *s) {
        if (s && s->expr && s->expr->root)
            s->expr->root = LocationToSymbol(s->expr->root);
        return true;
    });
}

ExprNode *Proc::LocationToSymbol(ExprNode *root)
{
    // Every rewrite is made in place, so a node shared by two parents is
    // rewritten for both.
    return ExprNode::RewritePostOrder(root, [this](ExprNode *node) {
        if (node->kind == kExprCall) {
            ExprNode *c = node->left;
            if (c && c->kind == kExprDeref)
                c = c->left;
            if (c && c->kind == kExprCast)
                c = c->left;
            if (c && c->kind == kExprAddressOf)
                c = c->left;
            if (c && c->kind == kExprSymbol) {
                if (Function *function = FunctionInOtherFiles(ImportedName(c->GetSymbol())))
                    BecomeSymbol(node->left, function);
            }
            // A constant call target named the declared function there.
            // Without a calling convention nothing places its parameters
            // and the call would count as changing every register: the
            // procedure at that address is called instead (as for an
            // absolute target), whose register sets tell what the call
            // reads and changes.
            ExprNode *callee = node->left != node ? node->left : nullptr;
            Symbol *named = callee && callee->kind == kExprSymbol ? callee->GetSymbol() : nullptr;
            if (named && named->kind == kSymFunction && file) {
                const ProcList *procs = ProcList::ForFile(file->symbols);
                Proc *proc = procs ? procs->FindByAddress(named->GetAddress()) : nullptr;
                if (proc && proc->function == named && !proc->convention)
                    BecomeSymbol(callee, proc);
            }
            return node;
        }
        if (node->kind != kExprLocation && node->kind != kExprParamLocation)
            return node;
        const Location *where = node->GetLocation();
        if (!where || !file)
            return node;
        if (where->kind == kLocRegister) {
            // A register that holds a declared parameter for the whole
            // procedure is that parameter (not while the inference still
            // reads the registers' uses).
            const bool plain = node->kind == kExprLocation && !(where->flags & kLocMemory);
            Variable *parameter = plain && !inferring ? ListedRegisterParameter(*this, where->reg) : nullptr;
            if (parameter) {
                const int16_t size = node->size;
                BecomeSymbol(node, parameter);
                node->size = size;
                node->type = parameter->type;
            }
            return node;
        }
        if (where->kind == kLocAbsolute) {
            const ProcList *procs = ProcList::ForFile(file->symbols);
            Proc *proc = procs ? procs->FindByAddress(where->address) : nullptr;
            if (proc && file->FindSectionByAddress(where->address))
                BecomeSymbol(node, proc);
            else if (!proc)
                if (Function *function = file->symbols.FindProcByAddress(where->address))
                    BecomeSymbol(node, function);
            return node;
        }
        if (where->kind != kLocRegOffset && where->kind != kLocConstant)
            return node;
        ExprNode *t = AddressToNode(Address(static_cast<uint64_t>(where->value)));
        if (!t)
            return node;
        const Symbol *named = t->kind == kExprSymbol ? t->GetSymbol() : nullptr;
        if (named && (named->kind == kSymFunction || named->kind == kSymProc))
            *node = *t;
        else
            MakeAddressCast(node, t, t->type);
        return node;
    });
}

ExprNode *Proc::AddressToNode(Address address)
{
    if (!file || !file->FindSectionByAddress(address))
        return nullptr;
    SymbolTable &symbols = file->symbols;
    AddrRange *range = symbols.FindRangeAt(address);
    if (Symbol *s = PickSymbolByKind(symbols.FindSymbolAt(address))) {
        Symbol *named = s;
        if ((s->kind == kSymLabel || s->kind == kSymProc) && s->name)
            if (Function *function = FunctionInOtherFiles(s->NameText()))
                named = function;
        if (range) {
            ExprNode *text = CurrentProcContext().NewNode(kExprString);
            text->payload.string = range;
            return text;
        }
        ExprNode *node = NewSymbolNode(named);
        node->type = named->type;
        return node;
    }
    if (range) {
        ExprNode *text = CurrentProcContext().NewNode(kExprString);
        text->payload.string = range;
        return text;
    }
    Symbol *s = PickSymbolByKind(symbols.FindSymbolAtOrBefore(address));
    if (!s || s->kind != kSymVariable || !s->type || s->type->kind != kTypeStruct)
        return nullptr;
    const Address start = s->location.address;
    const uint64_t offset = address.Value() - start.Value();
    if (address < start || offset >= s->type->size)
        return nullptr;
    Member *member = Type::FindMemberAt(s->type, static_cast<uint32_t>(offset), true);
    if (!member)
        return nullptr;
    ExprNode *access = CurrentProcContext().NewNode(kExprMember);
    access->left = NewSymbolNode(s);
    access->payload.member = member;
    access->type = member->type;
    return access;
}

void Proc::MakeAddressCast(ExprNode *node, ExprNode *target, Type *type)
{
    Type *pointer = nullptr;
    if (type) {
        pointer = PrintType(type);
    } else if (file) {
        SymbolTable &symbols = file->symbols;
        pointer = symbols.FindType("char *");
        if (!pointer) {
            Type *character = symbols.FindType("char");
            if (!character) {
                character = new Type();
                character->kind = kTypeInteger;
                character->name.Assign("char");
                character->size = 1;
                symbols.AddType(character);
            }
            pointer = new Type();
            pointer->kind = kTypePointer;
            pointer->name.Assign("char *");
            pointer->target = character;
            pointer->size = 4;
            pointer->analysisClass = 9;
            symbols.AddType(pointer);
        }
    }
    ExprNode *address = CurrentProcContext().NewNode(kExprAddressOf);
    address->left = target;
    const int16_t size = node->size;
    node->Init(kExprCast);
    node->size = size;
    node->type = pointer;
    node->left = address;
}

Type *Proc::PrintType(Type *type)
{
    if (!file)
        return nullptr;
    String text;
    Type::Print(type, text, false, false);
    text.Append(" *");
    SymbolTable &symbols = file->symbols;
    if (Type *found = symbols.FindType(text.Text()))
        return found;
    Type *pointer = new Type();
    pointer->kind = kTypePointer;
    pointer->name.Assign(text.Text());
    pointer->target = type;
    pointer->size = static_cast<uint16_t>(file->processor ? file->processor->pointerSize : 4);
    pointer->analysisClass = type && type->analysisClass == kTypeClassDeclared ? kTypeClassDeclared
                                                                               : kTypeClassIntOrPtr;
    symbols.AddType(pointer);
    return pointer;
}

void Proc::AssignCallResults()
{
    Processor *processor = file ? file->processor : nullptr;
    Location result;
    if (!processor || !processor->GetReturnLocation(result) || result.kind != kLocRegister)
        return;
    const uint16_t reg = result.reg;
    const int count = processor->GetRegisterCount();
    BitSet outputs(static_cast<uint32_t>(count > 0 ? count : 0));
    // The result register or the register containing it (x86_64's rax
    // for eax) left as an output.
    const int resultRoot = processor->GetRootRegister(reg);
    auto leavesResult = [&](const BitSet &set) {
        return set.Test(reg) || (resultRoot >= 0 && resultRoot < count && set.Test(static_cast<uint32_t>(resultRoot)));
    };

    ForEachTopStatement(*this, [&](BasicBlock *, Statement *s) {
        ExprNode *root = s && s->expr ? s->expr->root : nullptr;
        if (!root)
            return true;
        if (root->kind == kExprReturn) {
            if (!root->left) {
                GetOwnOutputRegs(outputs);
                if (leavesResult(outputs))
                    root->left = NewRegisterNode(reg);
            }
            return true;
        }
        if (root->kind != kExprCall)
            return true;
        ExprNode *callee = root->left;
        if (callee && callee->kind == kExprDeref) {
            ExprNode *inner = callee->left;
            while (inner && inner->kind == kExprCast && inner->left != inner)
                inner = inner->left;
            if (inner && inner->kind == kExprAddressOf)
                inner = inner->left;
            if (!inner || inner->kind != kExprSymbol)
                return true;
            const char *name = ImportedName(inner->GetSymbol());
            if (!name)
                return true;
            Function *function = nullptr;
            GrowableArray<Symbol *> found;
            if (file->symbols.FindSymbols(name, found))
                for (int i = 0; i < found.Count() && !function; ++i)
                    if (found.At(i) && found.At(i)->kind == kSymFunction)
                        function = static_cast<Function *>(found.At(i));
            if (!function)
                function = FunctionInOtherFiles(name);
            if (!function)
                return true;
            root->left = NewSymbolNode(function);
        }
        if (!root->left || root->left->kind != kExprSymbol)
            return true;
        Symbol *called = ExprNode::CalledSymbol(root);
        bool assign = false;
        if (called && called->kind == kSymFunction) {
            const Function *function = static_cast<const Function *>(called);
            const Type *type = Type::ResolveAlias(function->returnType);
            assign = type && ReturnsInRegister(type->kind);
        } else if (called && called->kind == kSymProc) {
            static_cast<Proc *>(called)->GetOutputRegs(outputs);
            assign = leavesResult(outputs);
        }
        if (assign) {
            ExprNode *assignment = CurrentProcContext().NewNode(kExprAssign);
            assignment->left = NewRegisterNode(reg);
            assignment->right = root;
            s->expr->root = assignment;
        }
        return true;
    });
}
