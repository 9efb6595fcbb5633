// SymbolTable: adding and finding symbols, types and ranges, the builtin
// types, and the two fix-ups (type resolution, parameter placement).
#include "binfile/SymbolTable.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "binfile/BuiltinTypes.h"
#include "binfile/LineTable.h"
#include "binfile/Module.h"
#include "binfile/Type.h"
#include "processors/CallingConvention.h"

// Functions, types and modules go through their lists, and the procedure list through the callback
// given with it. Symbols taken by Own go next, newest first. Scopes, ranges and locations go last,
// after the symbols that point at them.
SymbolTable::~SymbolTable()
{
    functions.DeleteAll();
    types.DeleteAll();
    modules.DeleteAll();
    if (procs_ && destroyProcs_)
        destroyProcs_(procs_);
    procs_ = nullptr;
    indirectJumps.DeleteRecords();
    for (auto it = ownedSymbols_.rbegin(); it != ownedSymbols_.rend(); ++it)
        delete *it;
    // The labels in the arena: their memory goes with the arena.
    for (auto it = arenaLabels_.rbegin(); it != arenaLabels_.rend(); ++it)
        (*it)->~Label();
    for (Scope *s : ownedScopes_)
        delete s;
    for (AddrRange *r : ownedRanges_)
        delete r;
    for (Location *l : ownedLocations_)
        delete l;
}

// Functions and procedures are skipped because other lists delete them. The ownedByTable flag
// turns a second call into a no-op, so nothing is listed, and so deleted, twice.
void SymbolTable::Own(Symbol *symbol)
{
    // Functions belong to the function list, procedures to the procedure list.
    if (!symbol || symbol->kind == kSymFunction || symbol->kind == kSymProc)
        return;
    if (symbol->ownedByTable)
        return;
    symbol->ownedByTable = true;
    ownedSymbols_.push_back(symbol);
}

void SymbolTable::Adopt(Symbol *symbol)
{
    Own(symbol);
}

void SymbolTable::Adopt(Scope *scope)
{
    if (scope)
        ownedScopes_.push_back(scope);
    // A change is noted on every call, even with null, so the next look-up by address rebuilds its
    // index.
    NoteSymbolChange();
}

void SymbolTable::Adopt(Location *location)
{
    // AddExternalSlot adopts a location and then AddVariable adopts it again through the variable;
    // it is listed only when the set's Insert answers true.
    if (location && ownedLocSet_.Insert(location))
        ownedLocations_.push_back(location);
    NoteSymbolChange();
}

void SymbolTable::SetProcList(ProcList *list, void (*destroy)(ProcList *))
{
    // The old list is destroyed only when a different list replaces it, so setting the same list
    // again keeps it alive, while the destroy function is replaced either way.
    if (procs_ && destroyProcs_ && procs_ != list)
        destroyProcs_(procs_);
    procs_ = list;
    destroyProcs_ = destroy;
}

// --- Adding ---

NameEntry *SymbolTable::AddName(const char *name, Symbol *symbol)
{
    // A null name is entered as "".
    return names.Add(name ? name : "", symbol);
}

void SymbolTable::AddSymbolAt(Address address, Symbol *symbol)
{
    if (!symbol)
        return;
    Own(symbol);
    symbolsByAddress.Insert(address, symbol);
}

void SymbolTable::AddVariable(Variable *variable)
{
    if (!variable)
        return;
    // The variable's existing places are adopted along with it; places added later through
    // Variable::AddLocation are not.
    Own(variable);
    for (VarLocation *vl : variable->locations)
        if (vl)
            Adopt(vl->location);
    // The variable is indexed at its own address in both the variable index and the general symbol
    // index.
    variablesByAddress.Insert(variable->location.address, variable);
    symbolsByAddress.Insert(variable->location.address, variable);
    NoteSymbolChange();
}

void SymbolTable::AddProc(Function *function)
{
    if (!function)
        return;
    // A function the list does not take is not indexed either.
    if (!functions.Append(function))
        return;
    symbolsByAddress.Insert(function->location.address, function);
    NoteSymbolChange();
}

void SymbolTable::AddModule(Module *module)
{
    if (module)
        modules.Append(module);
}

int SymbolTable::AddType(Type *type)
{
    if (type)
        types.Append(type);
    // Answers the list count after the append, which is the new type's position plus one, or the
    // unchanged count when the type is null.
    return types.Count();
}

Label *SymbolTable::NewLabel(Address address)
{
    // Readers make a label per symbol of the file: they come from the
    // table's arena, and the table destroys them itself.
    if (void *block = labelArena_.Allocate(sizeof(Label), alignof(Label))) {
        // Placement new into arena memory, so the label must never reach delete.
        Label *label = new (block) Label(address);
        // Marked owned here so that Own, called by AddSymbolAt, skips it and it stays out of
        // ownedSymbols_. A heap label from the fallback below is left unmarked and is taken by Own
        // instead.
        label->ownedByTable = true;
        arenaLabels_.push_back(label);
        return label;
    }
    return new Label(address);
}

Label *SymbolTable::AddNamedLabel(Address address, const char *name, bool keptText)
{
    Label *label = NewLabel(address);
    if (name && *name) {
        // keptText selects names.AddKept instead of AddName, and the linkage name shares the same
        // name entry.
        label->name = keptText ? names.AddKept(name, label) : AddName(name, label);
        label->linkageName = label->name;
    }
    AddSymbolAt(address, label);
    return label;
}

Label *SymbolTable::AddLabel(Address address, const char *name) { return AddNamedLabel(address, name, false); }

void SymbolTable::AddExternalSlot(Address at, const std::string &name, bool function, uint8_t slotBytes)
{
    // Any symbol already at the address, of any kind, leaves the slot as it is.
    if (FindSymbolAt(at))
        return;
    if (function) {
        // An imported function becomes a stub label; other imports become a variable with an
        // absolute place of slotBytes bytes.
        if (Label *label = AddLabel(at, name.c_str()))
            MarkImportStub(label);
        return;
    }
    Variable *variable = new Variable(at);
    variable->name = AddName(name.c_str(), variable);
    variable->linkageName = variable->name;
    Location *location = new Location(kLocAbsolute, at);
    location->size = slotBytes;
    Adopt(location);
    variable->AddLocation(location);
    AddVariable(variable);
}

Label *SymbolTable::AddLabelNamedByKeptText(Address address, const char *name)
{
    return AddNamedLabel(address, name, true);
}

void SymbolTable::ReserveLabels(int count)
{
    if (count <= 0)
        return;
    // Reserves room for count more arena labels and count more names, with the name total clamped
    // to INT32_MAX.
    const size_t more = arenaLabels_.size() + static_cast<size_t>(count);
    if (more > arenaLabels_.capacity())
        arenaLabels_.reserve(more);
    const int64_t names64 = static_cast<int64_t>(names.Count()) + count;
    names.Reserve(names64 > INT32_MAX ? INT32_MAX : static_cast<int>(names64));
}

Label *SymbolTable::AddBranchLabel(Address address)
{
    Label *label = new Label(address);
    Own(label);
    // Owned by the table but kept only in branchLabels, not in symbolsByAddress.
    branchLabels.Insert(address, label);
    return label;
}

// The records of the indirect-jump table are IndirectJumps only (the table
// deletes them as such), so the target is recorded in the jump's record and
// the label kept by the table's owner.
Label *SymbolTable::AddJumpTargetLabel(Address jump, Address target)
{
    IndirectJump *record = indirectJumps.FindJump(jump);
    if (!record)
        record = indirectJumps.AddJump(jump, Address());
    record->AddTarget(target);
    Label *label = new Label(target);
    // The label is owned but not entered in any address index.
    Own(label);
    return label;
}

AddrRange *SymbolTable::AddRange(Address address, uint32_t kind)
{
    AddrRange *range = new AddrRange;
    range->start = address;
    // Every range starts one unit long; callers widen it.
    range->length = 1;
    range->kind = kind;
    ownedRanges_.push_back(range);
    ranges.Insert(address, range);
    return range;
}

Symbol *SymbolTable::AddComment(Address address, const char *text)
{
    Symbol *comment = new Symbol(kSymComment, address);
    comment->name = AddName(text ? text : "", comment);
    comment->linkageName = comment->name;
    AddSymbolAt(address, comment);
    return comment;
}

void SymbolTable::AddBuiltinTypes()
{
    // Runs once per table. The builtins take the first list positions in this order: the table
    // rows, then float, double and intOrPtr.
    if (builtinsAdded_)
        return;
    builtinsAdded_ = true;
    auto add = [this](const char *name, uint32_t kind, uint16_t size, uint16_t cls) {
        Type *t = new Type;
        t->kind = kind;
        t->name = name;
        t->size = size;
        t->analysisClass = cls;
        AddType(t);
    };
    for (int i = 0; i < kBuiltinTypeCount; ++i) {
        const BuiltinTypeRow &row = kBuiltinTypes[i];
        // A row of size 0 becomes void, any other size an integer.
        add(row.name, row.size == 0 ? kTypeVoid : kTypeInteger, row.size, kTypeClassDeclared);
    }
    add("float", kTypeFloat, 4, kTypeClassDeclared);
    add("double", kTypeFloat, 8, kTypeClassDeclared);
    add("intOrPtr", kTypeNamed, 4, kTypeClassIntOrPtr);
}

// --- Finding by name ---

void SymbolTable::IndexTypes() const
{
    // The indexes are mutable caches filled incrementally: only types past typesIndexed_ are added
    // on each call.
    const int n = types.Count();
    // Types taken out of the list, or a type renamed after it was indexed
    // (in this table or another): start again.
    if (n < typesIndexed_ || typeRenames_ != TypeRenameCount())
        ForgetTypeIndex();
    typeRenames_ = TypeRenameCount();
    for (int i = typesIndexed_; i < n; ++i) {
        const Type *t = types.Items()[i];
        if (!t)
            continue;
        // Plain assignment, so a later type of the same name or id overwrites an earlier one and
        // the index answers the newest, as the backward walks in FindType and FindTypeById do.
        typeByName_[t->name.Text()] = i;
        typeById_[t->id] = i;
        t->name.MarkIndexed();
    }
    typesIndexed_ = n;
}

// Newest-first walks the indexes stand for; used when an indexed answer no
// longer fits (an entry replaced behind the table's back).
Type *SymbolTable::FindType(const char *name) const
{
    if (!name)
        return nullptr;
    IndexTypes();
    auto it = typeByName_.find(name);
    if (it == typeByName_.end())
        return nullptr;
    Type *t = types.At(it->second);
    // The indexed entry is checked against the list. When it no longer matches, the index is
    // dropped and the list is walked from the end.
    if (t && t->name == name)
        return t;
    ForgetTypeIndex();
    for (int i = types.Count() - 1; i >= 0; --i) {
        t = types.Items()[i];
        if (t && t->name == name)
            return t;
    }
    return nullptr;
}

Type *SymbolTable::FindTypeById(uint32_t id) const
{
    IndexTypes();
    auto it = typeById_.find(id);
    if (it == typeById_.end())
        return nullptr;
    Type *t = types.At(it->second);
    if (t && t->id == id)
        return t;
    ForgetTypeIndex();
    for (int i = types.Count() - 1; i >= 0; --i) {
        t = types.Items()[i];
        if (t && t->id == id)
            return t;
    }
    return nullptr;
}

const char *BuiltinTypeName(uint32_t size)
{
    // Sizes other than 1, 2, 4 and 8, zero included, give "void". For example, size 4 gives
    // "intOrPtr", so PointerType(4, …) is named "intOrPtr *".
    switch (size) {
    case 1: return "char";
    case 2: return "short";
    case 4: return "intOrPtr";
    case 8: return "long long";
    default: return "void";
    }
}

Type *SymbolTable::FindBuiltinType(uint32_t size) const
{
    return FindType(BuiltinTypeName(size));
}

Type *SymbolTable::PointerType(uint32_t size, uint32_t pointerBytes)
{
    std::string name = std::string(BuiltinTypeName(size)) + " *";
    // Found by name alone, so a later call with the same size but another pointerBytes answers the
    // type made first.
    if (Type *t = FindType(name.c_str()))
        return t;
    Type *t = new Type;
    t->kind = kTypePointer;
    t->name = name.c_str();
    // For example, PointerType(2, 4) makes "short *" with a 4-byte size, aimed at the builtin
    // "short" and taking its analysis class.
    t->target = FindBuiltinType(size);
    t->analysisClass = t->target ? t->target->analysisClass : 0;
    t->size = static_cast<uint16_t>(pointerBytes);
    AddType(t);
    return t;
}

bool SymbolTable::LookupName(const char *name, GrowableArray<Symbol *> &out) const
{
    // Appends to out without clearing it, so the answer is also true when out already held entries
    // before the call.
    if (NameEntry *e = names.Find(name ? name : ""))
        for (void *item : e->Items())
            if (item)
                out.Append(static_cast<Symbol *>(item));
    return out.Count() > 0;
}

bool SymbolTable::FindSymbols(const char *name, GrowableArray<Symbol *> &out) const
{
    if (NameEntry *e = names.Find(name ? name : ""))
        for (void *item : e->Items()) {
            Symbol *s = static_cast<Symbol *>(item);
            // Only labels and functions count; variables and comments of that name are left out.
            if (s && (s->kind == kSymLabel || s->kind == kSymFunction))
                out.Append(s);
        }
    return out.Count() > 0;
}

void SymbolTable::MarkImportStub(Label *label)
{
    label->flags |= Label::kImportStub;
    const Address at = label->GetAddress();
    // The lowest and highest stub addresses bound the quick rejection in OwnExportOfStub.
    if (at < firstStub_)
        firstStub_ = at;
    if (lastStub_ < at)
        lastStub_ = at;
}

bool SymbolTable::OwnExportOfStub(Address stub, Address &entry) const
{
    if (stub < firstStub_ || lastStub_ < stub)
        return false;
    const Label *label = nullptr;
    // Takes the first stub-flagged label in the chain of symbols at this address.
    for (AddrLocation *at = symbolsByAddress.Find(stub); at && !label; at = at->chain) {
        const Symbol *symbol = static_cast<const Symbol *>(at->data);
        if (symbol && symbol->kind == kSymLabel && (static_cast<const Label *>(symbol)->flags & Label::kImportStub))
            label = static_cast<const Label *>(symbol);
    }
    if (!label || !label->name)
        return false;
    NameEntry *e = names.Find(label->NameText());
    if (!e)
        return false;
    for (void *item : e->Items()) {
        const Symbol *s = static_cast<const Symbol *>(item);
        // Looks for another symbol of the same name at a different absolute address.
        if (!s || s == label || s->location.kind != kLocAbsolute || s->GetAddress() == stub)
            continue;
        // A label counts only with the entry bit and without the stub bit: flags 0x02 pass, 0x82
        // do not. Any function counts.
        const bool procEntry =
            (s->kind == kSymLabel && (static_cast<const Label *>(s)->flags & (Label::kEntry | Label::kImportStub)) ==
                                         Label::kEntry) ||
            s->kind == kSymFunction;
        if (procEntry) {
            entry = s->GetAddress();
            return true;
        }
    }
    return false;
}

Variable *SymbolTable::FindVariableByName(const char *name) const
{
    NameEntry *e = names.Find(name ? name : "");
    if (!e)
        return nullptr;
    for (void *item : e->Items()) {
        Symbol *s = static_cast<Symbol *>(item);
        if (!s || s->kind != kSymVariable)
            continue;
        Variable *v = static_cast<Variable *>(s);
        if (v->locations.Count() == 0 || !v->locations[0])
            continue;
        // Answers the variable indexed at the first place's start, which may differ from the named
        // one; the named one is answered only when nothing is indexed there.
        if (AddrLocation *at = variablesByAddress.Find(v->locations[0]->start))
            return static_cast<Variable *>(at->data);
        return v;
    }
    return nullptr;
}

// The part of a path after its last "/", ":" or "\".
static const char *LastComponent(const char *path)
{
    // For example, "C:\src\a.c" gives "a.c", and a path ending in a separator gives "".
    const char *last = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == ':' || *p == '\\')
            last = p + 1;
    return last;
}

bool SymbolTable::FindSourceFiles(const char *name, GrowableArray<SourceFile *> &out) const
{
    if (!name)
        return false;
    bool found = false;
    for (Module *m : modules) {
        if (!m)
            continue;
        for (SourceFile *f : m->files) {
            if (!f)
                continue;
            const char *path = f->path.Text();
            // A file matches on its whole path or on its last component alone.
            if (std::strcmp(path, name) == 0 || std::strcmp(LastComponent(path), name) == 0) {
                out.Append(f);
                found = true;
            }
        }
    }
    return found;
}

// --- Finding by address ---

AddrLocation *SymbolTable::FindSymbolAtOrBefore(Address address) const
{
    // An exact start wins; otherwise the nearest symbol before the address is answered.
    if (AddrLocation *e = symbolsByAddress.Find(address))
        return e;
    return symbolsByAddress.FindPrevious(address);
}

AddrRange *SymbolTable::FindRangeAt(Address address) const
{
    AddrLocation *e = ranges.Find(address);
    return e ? static_cast<AddrRange *>(e->data) : nullptr;
}

AddrRange *SymbolTable::FindRange(Address address) const
{
    if (AddrRange *r = FindRangeAt(address))
        return r;
    // The range starting before the address is answered only when it reaches over the address.
    AddrLocation *e = ranges.FindPrevious(address);
    if (!e)
        return nullptr;
    AddrRange *r = static_cast<AddrRange *>(e->data);
    return r && r->Contains(address) ? r : nullptr;
}

// The plain walks the indexes stand for; a look-up whose indexed answer
// no longer fits (changed behind the table's back) answers through them.
static Function *ProcStartingAt(const GrowableArray<Function *> &functions, Address address)
{
    // These walks answer the first function in list order, which matches the first-wins rule of
    // IndexFunctions.
    for (Function *f : functions) {
        if (!f)
            continue;
        for (int i = 0; i < f->ScopeCount(); ++i) {
            Scope *s = f->ScopeAt(i);
            if (s && s->start == address)
                return f;
        }
    }
    return nullptr;
}

static Function *FunctionHolding(const GrowableArray<Function *> &functions, Address address)
{
    for (Function *f : functions) {
        if (!f)
            continue;
        for (int i = 0; i < f->ScopeCount(); ++i) {
            Scope *s = f->ScopeAt(i);
            if (s && s->Contains(address))
                return f;
        }
    }
    return nullptr;
}

static bool HasPlaceAt(const Variable *v, const Location &wanted)
{
    for (VarLocation *vl : v->locations)
        if (vl && vl->location && vl->location->Equals(&wanted))
            return true;
    return false;
}

bool SymbolTable::FunctionIndexCurrent() const
{
    // The index is current only if no function was added and no symbol change was noted since it
    // was built.
    return functionsIndexed_ == functions.Count() && functionsStamp_ == SymbolChangeCount();
}

void SymbolTable::IndexFunctions() const
{
    functionsStamp_ = SymbolChangeCount();
    functionsIndexed_ = functions.Count();
    procByStart_.clear();
    functionRanges_.Clear();
    for (Function *f : functions) {
        if (!f)
            continue;
        for (int i = 0; i < f->ScopeCount(); ++i) {
            Scope *s = f->ScopeAt(i);
            if (!s)
                continue;
            // emplace keeps the first function for a start. Only scopes with a positive length
            // enter the range index.
            procByStart_.emplace(s->start.Value(), f); // the first function keeps a start
            if (s->length > 0)
                functionRanges_.Add(s->start.Value(), static_cast<uint64_t>(s->length), f);
        }
    }
    // Build runs once, after every Add.
    functionRanges_.Build();
}

Function *SymbolTable::FindProcByAddress(Address address) const
{
    if (!FunctionIndexCurrent())
        IndexFunctions();
    auto it = procByStart_.find(address.Value());
    if (it == procByStart_.end())
        return nullptr;
    Function *f = it->second;
    // Checks that the indexed function still has a scope at that start. When it does not, the
    // index is marked stale with -1 so the next call rebuilds it, and this call answers by walking
    // the functions.
    for (int i = 0; i < f->ScopeCount(); ++i) {
        Scope *s = f->ScopeAt(i);
        if (s && s->start == address)
            return f;
    }
    functionsIndexed_ = -1;
    return ProcStartingAt(functions, address);
}

Function *SymbolTable::FindFunctionContaining(Address address) const
{
    if (!FunctionIndexCurrent())
        IndexFunctions();
    Function *f = static_cast<Function *>(functionRanges_.Find(address.Value()));
    if (!f)
        return nullptr;
    for (int i = 0; i < f->ScopeCount(); ++i) {
        Scope *s = f->ScopeAt(i);
        if (s && s->Contains(address))
            return f;
    }
    functionsIndexed_ = -1;
    return FunctionHolding(functions, address);
}

bool SymbolTable::VariableIndexCurrent() const
{
    return variablesIndexed_ == variablesByAddress.GetCount() && variablesStamp_ == SymbolChangeCount();
}

// Only absolute places are indexed: an absolute location equals another
// exactly when both are absolute with the same address.
void SymbolTable::IndexVariables() const
{
    variablesStamp_ = SymbolChangeCount();
    variablesIndexed_ = variablesByAddress.GetCount();
    variableByPlace_.clear();
    // Each chain holds every variable at one address, so all of them are visited.
    for (AddrLocation *e = variablesByAddress.First(); e; e = variablesByAddress.Next(e)) {
        for (AddrLocation *c = e; c; c = c->chain) {
            Variable *v = static_cast<Variable *>(c->data);
            if (!v)
                continue;
            for (VarLocation *vl : v->locations)
                if (vl && vl->location && vl->location->kind == kLocAbsolute)
                    variableByPlace_.emplace(vl->location->address.Value(), v);
        }
    }
}

Variable *SymbolTable::FindVariableByLocation(Address address) const
{
    if (!VariableIndexCurrent())
        IndexVariables();
    auto it = variableByPlace_.find(address.Value());
    if (it == variableByPlace_.end())
        return nullptr;
    Location wanted(kLocAbsolute, address);
    // The indexed answer is checked against the variable's places before it is trusted.
    if (HasPlaceAt(it->second, wanted))
        return it->second;
    // Changed behind the table's back: walk.
    variablesIndexed_ = -1;
    for (AddrLocation *e = variablesByAddress.First(); e; e = variablesByAddress.Next(e))
        for (AddrLocation *c = e; c; c = c->chain)
            if (c->data && HasPlaceAt(static_cast<Variable *>(c->data), wanted))
                return static_cast<Variable *>(c->data);
    return nullptr;
}

LineInfo *SymbolTable::FindSourceLine(Address address) const
{
    // Newest module and newest file first; the first line found in them is answered.
    for (int m = modules.Count() - 1; m >= 0; --m) {
        Module *module = modules.Items()[m];
        if (!module)
            continue;
        for (int f = module->files.Count() - 1; f >= 0; --f) {
            SourceFile *file = module->files.Items()[f];
            if (!file)
                continue;
            GrowableArray<LineInfo *> found;
            if (file->lines.FindByAddress(address, found))
                return found[0];
        }
    }
    return nullptr;
}

// --- Fix-ups ---

// A forward-declared struct, class or union (size 0) becomes an alias of the
// first type of that name with a size, counted from the start of the list
// as it stands when the type is reached (so a declaration resolved earlier
// in the pass counts). Arrays without a size get
// (product of dimensions) x (element size), in 16-bit arithmetic.
void SymbolTable::ResolveTypes()
{
    const int n = types.Count();
    Type **list = types.Items();
    // First index with a size, by name.
    std::unordered_map<std::string, int> firstSized;
    for (int i = 0; i < n; ++i)
        if (list[i] && list[i]->size != 0)
            firstSized.emplace(list[i]->name.Text(), i);
    auto becameSized = [&](int i) {
        auto it = firstSized.find(list[i]->name.Text());
        if (it == firstSized.end())
            firstSized.emplace(list[i]->name.Text(), i);
        else if (i < it->second)
            it->second = i;
    };
    for (int i = 0; i < n; ++i) {
        Type *t = list[i];
        if (!t || t->size != 0)
            continue;
        // The alias target is the first sized type of the name, which may lie after this one in
        // the list. The declaration's bases are cleared when it becomes an alias.
        if (t->kind == kTypeStruct || t->kind == kTypeClass || t->kind == kTypeUnion) {
            auto it = firstSized.find(t->name.Text());
            if (it == firstSized.end())
                continue;
            Type *def = list[it->second];
            t->kind = kTypeAlias;
            t->size = def->size;
            t->target = def;
            t->bases.RemoveAll();
            // A declaration resolved ahead of the recorded first index becomes that name's first
            // for the declarations after it.
            becameSized(i);
        } else if (t->kind == kTypeArray && t->target) {
            uint16_t count = 1;
            // At most Type::kMaxDimensions dimensions are used.
            int dims = t->dimCount < Type::kMaxDimensions ? t->dimCount : Type::kMaxDimensions;
            for (int d = 0; d < dims; ++d)
                count = static_cast<uint16_t>(count * static_cast<uint16_t>(t->dims[d]));
            // Everything wraps at 16 bits. Dimensions 3 and 4 with 2-byte elements give 24, but
            // dimensions 300 and 300 with 1-byte elements give 90000 mod 65536 = 24464.
            t->size = static_cast<uint16_t>(count * t->target->size);
            // An array that still comes out at size 0 is not recorded as sized.
            if (t->size != 0)
                becameSized(i);
        }
    }
}

void SymbolTable::AssignParameterLocations()
{
    for (Function *f : functions) {
        if (!f || !f->convention)
            continue;
        CallingConvention *cc = f->convention;
        ParamState state;
        Location scratch;
        // Called with no type and no output place before the first parameter.
        cc->NextArgLocation(state, nullptr, nullptr);
        uint32_t sum = 0;
        for (Variable *p : f->parameters) {
            // The walk stops at the first null parameter, or at one with no first place. That
            // parameter's type size has already been added to the sum.
            if (!p)
                break;
            if (p->type)
                sum += p->type->size;
            if (p->locations.Count() == 0 || !p->locations[0])
                break;
            VarLocation *vl = p->locations[0];
            // A parameter that already has a place still advances the convention's state, through
            // scratch, so later parameters land after it.
            if (vl->location) {
                cc->NextArgLocation(state, p->type, &scratch);
            } else {
                Location *loc = new Location;
                Adopt(loc);
                vl->location = loc;
                cc->NextArgLocation(state, p->type, loc);
            }
        }
        // For example, two parameters typed 4 and 8 bytes give calleePopBytes 12 when the callee
        // cleans the stack.
        if (cc->CalleeCleansStack())
            f->calleePopBytes = sum;
    }
    // Noted once for the whole pass, since places were added without going through
    // Variable::AddLocation.
    NoteSymbolChange();
}

Symbol *PickSymbolByKind(const AddrLocation *chain, PickedSymbol *out)
{
    PickedSymbol found;
    // The last symbol of each kind in the chain wins. Comments and other kinds are never picked.
    for (const AddrLocation *at = chain; at; at = at->chain) {
        Symbol *symbol = static_cast<Symbol *>(at->data);
        if (!symbol)
            continue;
        switch (symbol->kind) {
        case kSymLabel:
            found.label = static_cast<Label *>(symbol);
            break;
        case kSymVariable:
            found.variable = static_cast<Variable *>(symbol);
            break;
        case kSymFunction:
            found.function = static_cast<Function *>(symbol);
            break;
        case kSymProc:
            found.proc = symbol;
            break;
        default:
            break;
        }
    }
    // Priority is procedure, then variable, then function, then label, so a chain holding only
    // comments gives null.
    if (found.proc)
        found.picked = found.proc;
    else if (found.variable)
        found.picked = found.variable;
    else if (found.function)
        found.picked = found.function;
    else
        found.picked = found.label;
    if (out)
        *out = found;
    return found.picked;
}
