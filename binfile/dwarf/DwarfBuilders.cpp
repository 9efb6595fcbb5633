// Builders of the DWARF reader: modules and source files from units, types
// with members, bases and dimensions, global and local variables, functions
// with their ranges, parameters and labels, all entered into the symbol
// table of DwarfCurrentFile.
//
// The entries come from the file: references may point anywhere, form
// cycles (DW_AT_abstract_origin chains, pointers to themselves) or repeat;
// each following of references is bounded and checked against the section,
// and types are found by id through the symbol table's index.
#include "binfile/dwarf/DwarfBuilders.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "binfile/Demangler.h"
#include "binfile/ELFFile.h"
#include "binfile/Module.h"
#include "binfile/Type.h"
#include "binfile/dwarf/DwarfConstants.h"
#include "binfile/dwarf/DwarfLocation.h"
#include "binfile/dwarf/DwarfMain.h"
#include "binfile/dwarf/DwarfOpcodes.h"
#include "binfile/dwarf/DwarfReader.h"
#include "processors/Processor.h"

Module *DwarfCurrentModule;
int32_t DwarfCurrentLanguage = -1;
uint32_t DwarfUnnamedModuleCount;
uint32_t DwarfUnnamedMemberCount;

// Keeps what the builders make for one file that nothing else owns: the
// members and bases of types (a Type does not own them) and the functions
// that are not entered in the function list. Adopted by the file's symbol
// table as an unnamed symbol, so it lives and dies with the table.
class DwarfObjectStore : public Symbol {
public:
    std::vector<std::unique_ptr<Member>> members;
    std::vector<std::unique_ptr<Function>> functions;
    // Parameter names per function, so a repeated name is found at once.
    std::unordered_map<const Function *, std::unordered_set<std::string>> parameterNames;
    // The unit's source files by file number (DW_AT_decl_file).
    std::vector<SourceFile *> unitFiles;
};

namespace {

// The longest member and module name kept.
const size_t kMaxName = 255;
// DW_AT_abstract_origin and DW_AT_specification references followed for
// one entry; a longer chain is a cycle or hostile.
const int kMaxReferences = 16;

SymbolTable *Table()
{
    return DwarfCurrentFile ? &DwarfCurrentFile->symbols : nullptr;
}

DwarfObjectStore *Store(DwarfReader &reader)
{
    if (!reader.store && Table()) {
        reader.store = new DwarfObjectStore;
        Table()->Adopt(reader.store);
    }
    return reader.store;
}

Member *NewMember(DwarfReader &reader)
{
    Member *m = new Member;
    Store(reader)->members.emplace_back(m);
    return m;
}

// The entry's own type (the one whose id is its offset).
Type *OwnType(DwarfReader &reader)
{
    return DwarfTypeAt(reader.entryOffset);
}

void SetSize(DwarfReader &reader, Type *t)
{
    if (reader.attrs.hasByteSize)
        t->size = (uint16_t)reader.attrs.byteSize;
}

std::string PrintType(const Type *t)
{
    String text;
    Type::Print(t, text, false, false);
    return text.Text();
}

// The Type that the innermost open entry was opened with, or none.
Type *InnermostType(DwarfReader &reader)
{
    const DwarfScopeEntry *top = reader.Innermost();
    if (!top || !top->data)
        return nullptr;
    switch (top->tag) {
    case DW_TAG_array_type:
    case DW_TAG_structure_type:
    case DW_TAG_class_type:
    case DW_TAG_interface_type:
    case DW_TAG_union_type:
    case DW_TAG_enumeration_type:
        return top->type;
    default:
        return nullptr;
    }
}

// The function of the innermost open entry, stepping out of lexical
// blocks (never below the bottom entry); none when that is no subprogram.
Function *EnclosingFunction(DwarfReader &reader)
{
    uint32_t n = reader.OpenCount();
    if (n == 0)
        return nullptr;
    uint32_t i = n - 1;
    while (i > 0 && reader.OpenEntryAt(i).tag == DW_TAG_lexical_block)
        i--;
    const DwarfScopeEntry &e = reader.OpenEntryAt(i);
    return e.tag == DW_TAG_subprogram ? e.function : nullptr;
}

// Adds the attributes of the entry at the offset, when the offset lies in
// .debug_info and the chain of references is still within its bound.
bool Follow(DwarfReader &reader, uint64_t offset, int &budget)
{
    if (budget <= 0 || offset >= reader.sections->info.size)
        return false;
    budget--;
    reader.ReadAttributes(offset);
    return true;
}

// References of variables and parameters: the abstract origin, the
// specification it brings, then further abstract origins.
void FollowReferences(DwarfReader &reader)
{
    DwarfAttributes &a = reader.attrs;
    int budget = kMaxReferences;
    if (!a.hasAbstractOrigin)
        return;
    a.hasAbstractOrigin = false;
    Follow(reader, a.abstractOrigin, budget);
    if (a.hasSpecification) {
        a.hasSpecification = false;
        a.hasAbstractOrigin = false;
        Follow(reader, a.specification, budget);
    }
    while (a.hasAbstractOrigin) {
        a.hasAbstractOrigin = false;
        if (!Follow(reader, a.abstractOrigin, budget))
            break;
    }
}

std::string Cut(const std::string &text)
{
    return text.size() > kMaxName ? text.substr(0, kMaxName) : text;
}

// Struct, union and enumeration types.
void OnAggregate(DwarfReader &reader, uint32_t kind)
{
    Type *t = OwnType(reader);
    if (t) {
        t->kind = kind;
        t->analysisClass = kTypeClassDeclared;
        if (reader.attrs.hasName)
            t->name = reader.attrs.name.c_str();
        SetSize(reader, t);
    }
    if (!reader.noChildren)
        reader.OpenEntry(t);
    DwarfUnnamedMemberCount = 0;
}

// Where a subprogram's frame base lies, counted from the stack pointer at
// the function's entry (where the code's frame slots count from).
// - A location list's first entry holds at the entry itself: the stack
//   pointer plus c there (the list's frame base keeps c + 4) is c.
// - The canonical frame address (DW_OP_call_frame_cfa) is the stack
//   pointer before the call: the return address a call pushes lies
//   between (x86, m68k); where the return address goes to a register
//   (ARM, MIPS, PowerPC, SPARC) the two agree.
// - The frame pointer where a call pushes its return address (x86,
//   m68k) sits right below it at entry - pointer size (x86's "push ebp;
//   mov ebp, esp", m68k's link): a frame base on it, alone or with an
//   offset, is placed from there.
// - Any other register with an offset, or a register alone, names the
//   code's own frame register after its prologue; compilers that describe
//   the frame so make that register plus offset the canonical frame
//   address (gcc's "fp + 4" on ARM, "s8 + frame size" on MIPS, "%fp" on
//   SPARC), so it is taken as that.
int64_t FrameBaseAtEntry(const DwarfEvalEntry &base)
{
    Processor *cpu = DwarfCurrentFile ? DwarfCurrentFile->processor : nullptr;
    const int sp = DwarfStackPointerRegister();
    const int64_t cfa = cpu ? cpu->ReturnAddressBytes() : 0;
    switch (base.kind) {
    case kEvalLocList:
        if (DwarfProcessorRegister(base.value) == sp)
            return base.offset - 4;
        return cfa;
    case kEvalRegOffset: {
        // The stack pointer itself (a function that never moves it).
        if (DwarfProcessorRegister(base.value) == sp)
            return base.offset;
        int64_t framePointer = 0;
        if (DwarfFramePointerAtEntry(DwarfProcessorRegister(base.value), framePointer))
            return framePointer + base.offset;
        return cfa;
    }
    case kEvalRegister: {
        int64_t framePointer = 0;
        if (DwarfFramePointerAtEntry(DwarfProcessorRegister(base.value), framePointer))
            return framePointer;
        return cfa;
    }
    default:
        return cfa;
    }
}

} // namespace

Type *DwarfTypeAt(uint64_t offset)
{
    SymbolTable *table = Table();
    if (!table || offset > UINT32_MAX)
        return nullptr;
    if (Type *t = table->FindTypeById((uint32_t)offset))
        return t;
    Type *t = new Type;
    t->id = (uint32_t)offset;
    table->AddType(t);
    return t;
}

Type *DwarfTypeOf(DwarfReader &reader)
{
    return reader.attrs.hasType ? DwarfTypeAt(reader.attrs.type) : nullptr;
}

void DwarfOnCompileUnit(DwarfReader &reader)
{
    const DwarfAttributes &a = reader.attrs;
    DwarfCurrentLanguage = a.hasLanguage ? (int32_t)a.language : -1;
    SymbolTable *table = Table();
    if (!table)
        return;
    std::string name;
    if (a.hasName) {
        name = Cut(a.name);
    } else {
        char text[32];
        snprintf(text, sizeof text, "MODULE_%u", ++DwarfUnnamedModuleCount);
        name = text;
    }
    Module *module = new Module(DwarfCurrentFile, name.c_str());
    module->AddSourceFile(name.c_str());
    table->AddModule(module);
    DwarfCurrentModule = module;
    if (DwarfObjectStore *store = Store(reader))
        store->unitFiles.clear();
}

void DwarfOnBaseType(DwarfReader &reader)
{
    const DwarfAttributes &a = reader.attrs;
    Type *t = OwnType(reader);
    if (!t)
        return;
    t->kind = a.hasEncoding && a.encoding == DW_ATE_float ? kTypeFloat : kTypeInteger;
    t->analysisClass = kTypeClassDeclared;
    t->size = a.hasByteSize ? (uint16_t)a.byteSize : 0;
    if (a.hasName)
        t->name = a.name.c_str();
}

void DwarfOnPointerType(DwarfReader &reader)
{
    Type *t = OwnType(reader);
    if (!t)
        return;
    t->kind = kTypePointer;
    t->target = DwarfTypeOf(reader);
    if (t->target) {
        // The printer stops at cycles (a pointer to itself prints bounded text).
        t->name = (PrintType(t->target) + "*").c_str();
        t->analysisClass = kTypeClassDeclared;
    }
    SetSize(reader, t);
}

void DwarfOnStructType(DwarfReader &reader)
{
    OnAggregate(reader, kTypeStruct);
}

void DwarfOnUnionType(DwarfReader &reader)
{
    OnAggregate(reader, kTypeUnion);
}

void DwarfOnEnumType(DwarfReader &reader)
{
    OnAggregate(reader, kTypeEnum);
}

void DwarfOnTypedef(DwarfReader &reader)
{
    Type *t = OwnType(reader);
    if (!t)
        return;
    t->kind = kTypeAlias;
    t->target = DwarfTypeOf(reader);
    t->analysisClass = kTypeClassDeclared;
    if (reader.attrs.hasName)
        t->name = reader.attrs.name.c_str();
    SetSize(reader, t);
}

void DwarfOnConstType(DwarfReader &reader)
{
    Type *t = OwnType(reader);
    if (!t)
        return;
    if (reader.attrs.hasName)
        t->name = reader.attrs.name.c_str();
    t->kind = kTypeAlias;
    t->target = DwarfTypeOf(reader);
    if (t->target)
        t->name = ("const " + PrintType(t->target)).c_str();
    SetSize(reader, t);
}

void DwarfOnArrayType(DwarfReader &reader)
{
    Type *t = OwnType(reader);
    if (t) {
        t->kind = kTypeArray;
        SetSize(reader, t);
        t->dimCount = 0;
        t->analysisClass = kTypeClassDeclared;
        t->target = DwarfTypeOf(reader);
    }
    if (!reader.noChildren)
        reader.OpenEntry(t);
}

void DwarfOnSubrange(DwarfReader &reader)
{
    const DwarfScopeEntry *top = reader.Innermost();
    if (!top || top->tag != DW_TAG_array_type || !top->type || !reader.attrs.hasUpperBound)
        return;
    Type *t = top->type;
    if (t->dimCount >= Type::kMaxDimensions)
        return;
    t->dims[t->dimCount++] = (int32_t)(reader.attrs.upperBound + 1);
}

void DwarfOnMember(DwarfReader &reader)
{
    Type *owner = InnermostType(reader);
    if (!owner)
        return;
    const DwarfAttributes &a = reader.attrs;
    Member *m = NewMember(reader);
    if (a.hasName) {
        m->name = Cut(a.name).c_str();
    } else {
        char text[32];
        snprintf(text, sizeof text, "field_%u", ++DwarfUnnamedMemberCount);
        m->name = text;
    }
    m->offset = a.hasDataMemberLocation ? (uint32_t)a.dataMemberLocation.value : 0;
    m->type = DwarfTypeOf(reader);
    owner->AddMember(m);
}

void DwarfOnEnumerator(DwarfReader &reader)
{
    Type *owner = InnermostType(reader);
    if (!owner)
        return;
    const DwarfAttributes &a = reader.attrs;
    Member *m = NewMember(reader);
    if (a.hasName) {
        m->name = Cut(a.name).c_str();
    } else {
        char text[32];
        snprintf(text, sizeof text, "field_%u", ++DwarfUnnamedMemberCount);
        m->name = text;
    }
    m->offset = a.hasConstValue ? (uint32_t)a.constValue : 0;
    m->type = DwarfTypeOf(reader);
    owner->AddMember(m);
}

void DwarfOnInheritance(DwarfReader &reader)
{
    Type *owner = InnermostType(reader);
    const DwarfAttributes &a = reader.attrs;
    if (!owner || (owner->kind != kTypeStruct && owner->kind != kTypeClass) || !a.hasType)
        return;
    Type *base = DwarfTypeOf(reader);
    std::string name = "_base_" + std::string(base ? base->name.Text() : "");
    for (char &c : name)
        if (c == ' ')
            c = '_';
    Member *m = NewMember(reader);
    m->name = Cut(name).c_str();
    m->offset = a.hasDataMemberLocation ? (uint32_t)a.dataMemberLocation.value : 0;
    m->type = base;
    owner->bases.Append(m);
}

void DwarfOnSubprogram(DwarfReader &reader)
{
    SymbolTable *table = Table();
    if (!table) {
        if (!reader.noChildren)
            reader.OpenEntry(nullptr);
        return;
    }
    DwarfAttributes &a = reader.attrs;

    int budget = kMaxReferences;
    if (a.hasSpecification) {
        a.hasSpecification = false;
        Follow(reader, a.specification, budget);
        a.hasSpecification = true;
    }
    if (a.hasAbstractOrigin) {
        a.hasAbstractOrigin = false;
        Follow(reader, a.abstractOrigin, budget);
        if (a.hasSpecification) {
            a.hasSpecification = false;
            a.hasAbstractOrigin = false;
            Follow(reader, a.specification, budget);
        }
    }

    // Made only after the references are followed: a read there that ends
    // the reader must not leave it unowned.
    Function *f = new Function;
    Processor *cpu = DwarfCurrentFile->processor;
    if (a.hasName) {
        if (a.hasLinkageName) {
            f->linkageName = table->AddName(a.linkageName.c_str(), f);
            String readable;
            DemangleName(a.linkageName.c_str(), readable);
            f->name = table->AddName(readable.Text(), f);
        } else {
            f->name = table->AddName(a.name.c_str(), f);
            f->linkageName = f->name;
        }
        if (cpu) {
            f->convention = cpu->FindCallingConvention("__linux");
            if (!f->convention)
                f->convention = cpu->FindCallingConvention(
                    DwarfCurrentLanguage == (int32_t)DW_LANG_C_plus_plus ? "__gccthiscall" : "_cdecl");
        }
    }

    bool listed = false;
    // A low_pc of 0 marks a function the linker left out; in a relocatable
    // object it is the start of its section, where the first function lies.
    if (a.hasLowPc && (a.lowPc != 0 || (reader.sections && reader.sections->relocatable))) {
        f->location = Location(kLocAbsolute, Address(a.lowPc));
        if (a.hasHighPc) {
            Scope *scope = new Scope;
            scope->start = Address(a.lowPc);
            scope->length = (int32_t)(uint32_t)(a.highPc - a.lowPc);
            table->Adopt(scope);
            f->AddScope(scope);
            table->AddProc(f);
            listed = true;
        }
        table->AddLabel(Address(a.lowPc), a.hasName ? a.name.c_str() : nullptr);
    }
    if (!listed)
        Store(reader)->functions.emplace_back(f);

    if (a.hasDeclFile && a.declFile < reader.fileNames.size() && !reader.fileNames[a.declFile].empty()) {
        DwarfObjectStore *store = Store(reader);
        if (store->unitFiles.size() < reader.fileNames.size())
            store->unitFiles.resize(reader.fileNames.size(), nullptr);
        SourceFile *&file = store->unitFiles[a.declFile];
        if (!file) {
            const char *path = reader.fileNames[a.declFile].c_str();
            GrowableArray<SourceFile *> found;
            if (table->FindSourceFiles(path, found))
                file = found[0];
            else if (DwarfCurrentModule)
                file = DwarfCurrentModule->AddSourceFile(path);
        }
        f->sourceFile = file;
        if (a.hasDeclLine)
            f->declLine = (uint32_t)a.declLine;
    }

    // A subprogram without a type returns nothing.
    f->returnType = DwarfTypeOf(reader);
    f->returnDeclared = true;

    // Frame-base offsets become frame slots counted from the stack pointer
    // at the function's entry; the slot maker adds the pointer size to the
    // file's frame offset, so the frame offset is the frame base's place
    // at entry less the pointer size.
    if (a.hasFrameBase)
        reader.frameOffset = (int32_t)(FrameBaseAtEntry(a.frameBase) - DwarfPointerSize());

    if (!reader.noChildren)
        reader.OpenEntry(f);
}

void DwarfOnVariable(DwarfReader &reader)
{
    SymbolTable *table = Table();
    if (!table)
        return;
    FollowReferences(reader);
    const DwarfAttributes &a = reader.attrs;
    if (!a.hasName)
        return;
    Location *where = DwarfLocation(reader);
    if (!where)
        return;

    if (where->kind == kLocAbsolute) {
        if (table->FindVariableByName(a.name.c_str())) {
            delete where;
            return;
        }
        Variable *v = new Variable;
        v->type = DwarfTypeOf(reader);
        v->name = table->AddName(a.name.c_str(), v);
        v->AddLocation(where, Address(), -1);
        v->location = Location(kLocAbsolute, where->address);
        table->AddVariable(v);
        return;
    }

    Function *f = reader.OpenCount() >= 2 ? EnclosingFunction(reader) : nullptr;
    if (!f) {
        delete where;
        return;
    }
    table->Adopt(where);
    Variable *v = new Variable;
    table->Adopt(v);
    v->type = DwarfTypeOf(reader);
    v->name = table->AddName(a.name.c_str(), v);
    v->AddLocation(where, Address(), -1);
    v->location.kind = kLocFrame;
    v->location.reg = (uint16_t)DwarfStackPointerRegister();
    v->location.value = where->value;
    if (f->ScopeCount() == 0) {
        Scope *scope = new Scope;
        table->Adopt(scope);
        f->AddScope(scope);
    }
    Scope *scope = f->ScopeAt(0);
    v->scope = scope;
    scope->AddItem(v);
}

void DwarfOnFormalParameter(DwarfReader &reader)
{
    SymbolTable *table = Table();
    if (!table)
        return;
    FollowReferences(reader);
    const DwarfAttributes &a = reader.attrs;
    if (!a.hasName)
        return;
    Function *f = EnclosingFunction(reader);
    if (!f)
        return;
    std::unordered_set<std::string> &names = Store(reader)->parameterNames[f];
    if (!names.insert(a.name).second)
        return;
    Variable *v = new Variable;
    table->Adopt(v);
    v->type = DwarfTypeOf(reader);
    v->name = table->AddName(a.name.c_str(), v);
    Location *where = DwarfLocation(reader);
    table->Adopt(where);
    v->AddLocation(where, Address(), -1);
    f->AddParameter(v);
}

void DwarfEndUnit(DwarfReader &reader)
{
    if (DwarfCurrentModule) {
        GrowableArray<SourceFile *> &files = DwarfCurrentModule->files;
        for (int i = files.Count() - 1; i >= 0; i--)
            if (files[i])
                files[i]->lines.Sort();
    }
    DwarfCurrentModule = nullptr;
    if (reader.store)
        reader.store->unitFiles.clear();
}

void DwarfEndFile(DwarfReader &reader)
{
    if (SymbolTable *table = Table())
        table->TypesChanged();
    if (reader.store)
        reader.store->parameterNames.clear();
}
