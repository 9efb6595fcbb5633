// Test support for the builders and location expressions: a stand-in
// processor, a loader that runs the DWARF reader into an ELFFile's symbol
// table, look-ups by name, and a writer of hand-made units as trees of
// entries with labelled references.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DwarfTestSupport.h"
#include "binfile/ELFFile.h"
#include "binfile/Function.h"
#include "binfile/Module.h"
#include "binfile/Type.h"
#include "binfile/dwarf/DwarfConstants.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"

namespace dwarftest {

// A processor that answers only what the DWARF reader asks of it.
class StandInCpu : public Processor {
public:
    // sp becomes what GetSPRegister returns, ptrSize goes into Processor::pointerSize, and each
    // name becomes a CallingConvention owned by this object.
    StandInCpu(int sp, int ptrSize, std::vector<const char *> conventionNames = {})
        : sp_(sp)
    {
        pointerSize = ptrSize;
        for (const char *n : conventionNames)
            conventions_.emplace_back(new CallingConvention(n));
    }
    // No registers and no code generation; these answer with false only to satisfy the Processor
    // interface.
    bool InitRegisters(GrowableArray<Register *> &) override { return false; }
    int GetPCRegister() override { return 0; }
    int GetSPRegister() override { return sp_; }
    int GetFPRegister() override { return 0; }
    // DWARF register numbers are this processor's own.
    int MapDwarfRegister(uint64_t number) override { return number < 64 ? (int)number : -1; }
    bool GenerateCode(InsnCode &, const uint8_t *, uint16_t, PoolAllocator *, PoolAllocator *) override
    {
        return false;
    }
    // The appended pointers stay owned by conventions_; with no names given, nothing is appended
    // and false is returned.
    bool GetCallingConventions(GrowableArray<CallingConvention *> &list) override
    {
        for (auto &c : conventions_)
            list.Append(c.get());
        return !conventions_.empty();
    }

private:
    int sp_;
    std::vector<std::unique_ptr<CallingConvention>> conventions_;
};

// A file loaded as the ELF reader does it: DwarfMain with DwarfCurrentFile
// set, then the type resolution.
struct Loaded {
    std::unique_ptr<ELFFile> file;
    RunResult run;
    // The reference points into file, so it is valid only while this Loaded lives.
    SymbolTable &Symbols() { return file->symbols; }
};

// The processor must be set before the run, because the DWARF reader takes it from
// DwarfCurrentFile. The global is cleared after RunPath, which catches DwarfMain's int exception,
// so it never outlives this file. ResolveTypes runs last and fills in derived values such as array
// sizes.
inline std::unique_ptr<Loaded> LoadWith(const std::string &path, Processor *cpu)
{
    std::unique_ptr<Loaded> l(new Loaded);
    l->file.reset(new ELFFile(path.c_str()));
    l->file->processor = cpu;
    DwarfCurrentFile = l->file.get();
    l->run = RunPath(path);
    DwarfCurrentFile = nullptr;
    l->file->symbols.ResolveTypes();
    return l;
}

// The first function in t.functions with that name; null entries and unnamed functions are
// skipped.
inline Function *FindFunction(SymbolTable &t, const char *name)
{
    for (Function *f : t.functions)
        if (f && f->name && std::string(f->NameText()) == name)
            return f;
    return nullptr;
}

// Any symbol of that name and kind (also functions not in the list).
inline Symbol *FindNamed(SymbolTable &t, const char *name, uint32_t kind)
{
    GrowableArray<Symbol *> all;
    // LookupName gathers symbols of any kind, so this finds functions that are not in t.functions
    // as well.
    t.LookupName(name, all);
    for (Symbol *s : all)
        if (s && s->kind == kind)
            return s;
    return nullptr;
}

inline Variable *Parameter(Function *f, const char *name)
{
    for (Variable *v : f->parameters)
        if (v && std::string(v->NameText()) == name)
            return v;
    return nullptr;
}

// Searches the items of every scope in order and casts the first one with that name to Variable
// without checking its kind.
inline Variable *Local(Function *f, const char *name)
{
    for (int i = 0; i < f->ScopeCount(); i++)
        for (Symbol *s : f->ScopeAt(i)->items)
            if (s && std::string(s->NameText()) == name)
                return static_cast<Variable *>(s);
    return nullptr;
}

// Renders a type as the tests expect it, e.g. "struct point*" or "const struct pair*".
inline std::string TypeText(const Type *t)
{
    String s;
    Type::Print(t, s, false, false);
    return s.Text();
}

// "kind reg value address" of a location, or "none".
inline std::string LocText(const Location *l)
{
    if (!l)
        return "none";
    char text[96];
    // E.g. kind 6, register 4, value 4 and address 0 print as "6 4 4 0x0".
    snprintf(text, sizeof text, "%u %u %lld 0x%llx", l->kind, l->reg, (long long)l->value,
             (unsigned long long)l->address.Value());
    return text;
}

inline std::string FirstLocText(const Variable *v)
{
    // An empty list, or a null first entry, gives "no VarLocation", which keeps it apart from an
    // entry whose location is null ("none").
    if (!v || v->locations.Count() == 0 || !v->locations[0])
        return "no VarLocation";
    return LocText(v->locations[0]->location);
}

// --- Hand-made units ---

// One attribute: a value in a form, a block, a string or a reference to a
// labelled entry.
struct Attr {
    // Which field is written depends on form: value for udata, data4, addr and unlabelled ref4,
    // block for block1, text for string, and ref for labelled ref4.
    uint32_t name = 0, form = 0;
    uint64_t value = 0;
    std::vector<uint8_t> block;
    std::string text;
    std::string ref;   // label of the entry referred to (DW_FORM_ref4)
};

inline Attr MakeAttr(uint32_t name, uint32_t form)
{
    Attr a;
    a.name = name;
    a.form = form;
    return a;
}
inline Attr AName(const std::string &s) { Attr a = MakeAttr(DW_AT_name, DW_FORM_string); a.text = s; return a; }
inline Attr AStr(uint32_t name, const std::string &s) { Attr a = MakeAttr(name, DW_FORM_string); a.text = s; return a; }
inline Attr AUdata(uint32_t name, uint64_t v) { Attr a = MakeAttr(name, DW_FORM_udata); a.value = v; return a; }
inline Attr AData4(uint32_t name, uint64_t v) { Attr a = MakeAttr(name, DW_FORM_data4); a.value = v; return a; }
inline Attr AAddr(uint32_t name, uint64_t v) { Attr a = MakeAttr(name, DW_FORM_addr); a.value = v; return a; }
inline Attr ABlock(uint32_t name, std::vector<uint8_t> b) { Attr a = MakeAttr(name, DW_FORM_block1); a.block = b; return a; }
inline Attr ARef(uint32_t name, const std::string &label) { Attr a = MakeAttr(name, DW_FORM_ref4); a.ref = label; return a; }
// A reference by raw unit-relative offset.
inline Attr ARaw(uint32_t name, uint32_t offset) { Attr a = MakeAttr(name, DW_FORM_ref4); a.value = offset; return a; }

// hasChildren decides both the abbreviation's children flag and the terminating null entry; label
// records where this entry starts.
struct Die {
    uint32_t tag;
    std::vector<Attr> attrs;
    std::vector<Die> children;
    std::string label;
    bool hasChildren = false;
};

inline Die D(uint32_t tag, std::vector<Attr> attrs, std::vector<Die> kids = {}, std::string label = "")
{
    Die d{tag, std::move(attrs), std::move(kids), std::move(label)};
    // An entry without children gets no null terminator written after it.
    d.hasChildren = !d.children.empty();
    return d;
}

// Writes units (32-bit format, version 2) and their abbreviations.
class UnitWriter {
public:
    explicit UnitWriter(uint8_t addressSize = 8) : addressSize_(addressSize) {}

    // The header is written with a zero length, version 2, abbreviation offset 0 and the address
    // size. The length, counting the bytes after its own four, is filled in afterwards. Offset 0
    // works for every unit because all units share the one abbreviation table that CodeFor builds.
    void AddUnit(const Die &root)
    {
        const size_t start = info_.size();
        info_.u32(0).u16(2).u32(0).u8(addressSize_);
        unitStart_ = start;
        Write(root);
        const uint64_t length = info_.size() - start - 4;
        // The length is stored least significant byte first, matching the little-endian default of
        // info_.
        for (int i = 0; i < 4; i++)
            info_.b[start + i] = (uint8_t)(length >> (8 * i));
        // References are resolved only once the whole unit has been written, so they may point
        // forward; a label that was never defined gets 0xFFFFFF.
        for (auto &p : patches_) {
            auto it = labels_.find(p.second);
            uint32_t v = it == labels_.end() ? 0xFFFFFF : it->second;
            for (int i = 0; i < 4; i++)
                info_.b[p.first + i] = (uint8_t)(v >> (8 * i));
        }
        patches_.clear();
    }
    // Unit-relative offset of a labelled entry of the last unit.
    uint32_t OffsetOf(const std::string &label) const { return labels_.at(label); }

    std::vector<uint8_t> Info() const { return info_.b; }
    // The table's closing 0 is appended to a copy, so further units can still add abbreviations.
    std::vector<uint8_t> Abbrev() const
    {
        Bytes a = abbrev_;
        a.uleb(0);
        return a.b;
    }
    std::vector<ElfSection> Sections(std::vector<ElfSection> more = {}) const
    {
        std::vector<ElfSection> s = {{".debug_info", Info()}, {".debug_abbrev", Abbrev()}};
        s.insert(s.end(), more.begin(), more.end());
        return s;
    }

private:
    // The key joins the tag, the children flag and each attribute's name and form in order.
    // Entries of identical shape share one code, while the same attributes in another order get a
    // new one. Codes are numbered from 1 in order of first use.
    uint32_t CodeFor(const Die &d)
    {
        std::string key = std::to_string(d.tag) + (d.hasChildren ? "+" : "-");
        for (const Attr &a : d.attrs)
            key += "," + std::to_string(a.name) + ":" + std::to_string(a.form);
        auto it = codes_.find(key);
        if (it != codes_.end())
            return it->second;
        uint32_t code = (uint32_t)codes_.size() + 1;
        codes_[key] = code;
        abbrev_.uleb(code).uleb(d.tag).u8(d.hasChildren ? 1 : 0);
        for (const Attr &a : d.attrs)
            abbrev_.uleb(a.name).uleb(a.form);
        abbrev_.uleb(0).uleb(0);
        return code;
    }
    void Write(const Die &d)
    {
        // The offset is taken before the code is written, so it is the entry's start relative to
        // its unit header.
        if (!d.label.empty())
            labels_[d.label] = (uint32_t)(info_.size() - unitStart_);
        info_.uleb(CodeFor(d));
        for (const Attr &a : d.attrs) {
            switch (a.form) {
            case DW_FORM_string: info_.str(a.text); break;
            case DW_FORM_udata: info_.uleb(a.value); break;
            case DW_FORM_data4: info_.u32(a.value); break;
            case DW_FORM_addr: info_.un(a.value, addressSize_); break;
            case DW_FORM_block1: info_.u8(a.block.size()).raw(a.block); break;
            case DW_FORM_ref4:
                // A labelled reference remembers where its four bytes go and writes value (0) for
                // now; an ARaw reference has no label and keeps its offset as given.
                if (!a.ref.empty())
                    patches_.push_back({info_.size(), a.ref});
                info_.u32(a.value);
                break;
            // An unknown form records a non-fatal failure and writes no bytes for the attribute.
            default: ADD_FAILURE() << "form not written by the test: " << a.form;
            }
        }
        for (const Die &c : d.children)
            Write(c);
        if (d.hasChildren)
            info_.u8(0);
    }

    uint8_t addressSize_;
    Bytes info_, abbrev_;
    size_t unitStart_ = 0;
    std::map<std::string, uint32_t> codes_;
    // Kept across units: a label reused in a later unit overwrites the earlier offset.
    std::map<std::string, uint32_t> labels_;
    // Pairs of byte position in info_ and label, cleared after each unit.
    std::vector<std::pair<size_t, std::string>> patches_;
};

// The file is written to the test temporary directory as "dwarf-" plus name, then loaded like a
// fixture.
inline std::unique_ptr<Loaded> LoadSections(const std::string &name, const std::vector<ElfSection> &sections,
                                            Processor *cpu)
{
    return LoadWith(WriteTemp(name, BuildElf(sections)), cpu);
}

} // namespace dwarftest
