// Function: prototype printing, scope look-ups and location overrides;
// Scope and AddrRange helpers.
#include "binfile/Function.h"

#include <cstring>

#include "binfile/Type.h"
#include "foundation/HypertextText.h"
#include "foundation/NameTable.h"
#include "foundation/String.h"

// Scans the scope's items in declaration order and returns the first match, so a later item of the
// same name is never found. An empty slot ends the scan, so items behind it are never looked at.
// Unnamed items are skipped.
Symbol *AddrRange::FindByName(const Scope *scope, const char *name)
{
    if (!scope || !name)
        return nullptr;
    for (Symbol *item : scope->items) {
        if (!item)
            break;
        if (item->name && std::strcmp(item->name->Text(), name) == 0)
            return item;
    }
    return nullptr;
}

void Scope::AddChild(Scope *child)
{
    if (!child)
        return;
    // The child's parent is overwritten. Adding the same child twice lists it twice among the
    // children.
    child->parent = this;
    children.Append(child);
}

Function::~Function()
{
    // Only the override ranges are deleted here; each range's destructor deletes its own entries.
    // Scopes and parameters are left to their owners.
    overrides.DeleteAll();
}

void Function::PrintName(TStream &out) const
{
    String text;
    location.address.ToString(text);
    const char *digits = text.Text();
    // Strips a leading "0x" or "0X" only. Text "0x401000" prints as "L401000", and "0" prints as
    // "L0", since its second character is the terminating NUL.
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits += 2;
    out << "L" << digits;
}

// Appends the short text of a type, with type-tree links.
static void AppendTypeText(const Type *type, TStream &out)
{
    String text;
    Type::Print(type, text, false, true);
    out << text.Text();
}

void Function::PrintPrototype(TStream &out, bool withNames, bool hypertext) const
{
    // Only names are escaped for hypertext. Type texts come from Type::Print with links and are
    // written unchanged.
    auto writeName = [&](const char *text) {
        if (!hypertext) {
            out << text;
            return;
        }
        String escaped;
        AppendHypertextName(escaped, text);
        out << escaped.Text();
    };
    if (returnType) {
        AppendTypeText(returnType, out);
        out << " ";
    }
    if (!name) {
        // The address label is built in a String first so that it can pass through the same
        // escaping.
        if (hypertext) {
            String plain;
            PrintName(plain);
            writeName(plain.Text());
        } else {
            PrintName(out);
        }
    } else {
        const char *text = name->Text();
        const char *paren = std::strchr(text, '(');
        // For a name such as "f(int)", with names wanted and parameters known, only "f" is written
        // and the list is rebuilt from the parameters. Otherwise the full name text is written as
        // it stands.
        if (withNames && paren && parameters.Count() > 0) {
            String head;
            head.Append(text);
            head.Truncate(static_cast<int>(paren - text));
            writeName(head.Text());
        } else {
            writeName(text);
        }
    }
    out << "(";
    for (int i = 0; i < parameters.Count(); ++i) {
        Variable *p = parameters[i];
        // A null parameter ends the list; the parameters before it are already written.
        if (!p)
            break;
        if (i > 0)
            out << ", ";
        if (p->type)
            AppendTypeText(p->type, out);
        if (withNames) {
            out << " ";
            writeName(p->NameText());
        }
    }
    // A declared "..." stays in the text: callers pass further arguments.
    if (variadic)
        out << (parameters.Count() > 0 ? ", ..." : "...");
    out << ")";
}

void Function::CollectVariables(GrowableArray<Symbol *> &out) const
{
    // A symbol that several block scopes share is appended once. IndexOf makes this quadratic in
    // the number of items.
    for (void *s : list) {
        const Scope *scope = static_cast<const Scope *>(s);
        if (!scope)
            continue;
        for (Symbol *item : scope->items)
            if (item && out.IndexOf(item) < 0)
                out.Append(item);
    }
}

Symbol *Function::FindVariable(Address address, const char *name) const
{
    // Block scopes are tried in the order they were added, not innermost first. A scope that holds
    // the address but lacks the name does not end the search.
    for (void *s : list) {
        const Scope *scope = static_cast<const Scope *>(s);
        if (!scope || !scope->Contains(address))
            continue;
        if (Symbol *found = AddrRange::FindByName(scope, name))
            return found;
    }
    return nullptr;
}

bool Function::FindRangeStart(Address address, Address &start) const
{
    for (void *s : list) {
        const Scope *scope = static_cast<const Scope *>(s);
        if (scope && scope->Contains(address)) {
            start = scope->start;
            return true;
        }
    }
    return false;
}

bool Function::ApplyLocationOverrides(Address address, Location &location, uint16_t spRegister) const
{
    Location copy = location;
    bool marked = false;
    // The copy changes only while it is still a register location with the original value. Once an
    // entry turns it into "nowhere" or a frame offset, every later entry is skipped. For example,
    // kFrame with offset -8 gives spRegister-8. A kRegister entry changes only the register, so
    // later entries still apply. An unknown kind marks the location without changing it.
    for (LocationOverrideRange *range : overrides) {
        // Once address >= start is checked, the unsigned difference is the offset. With start
        // 0x1000 and length 0x20, 0x101F is inside and 0x1020 is outside.
        if (!range || address < range->start || address.Value() - range->start.Value() >= range->length)
            continue;
        for (LocationOverride *entry : range->entries) {
            if (!entry || copy.kind != kLocRegister || copy.value != location.value)
                break;
            switch (entry->kind) {
            case LocationOverride::kNone:
                copy.kind = kLocNowhere;
                break;
            case LocationOverride::kFrame:
            case LocationOverride::kFrame2:
                copy.kind = kLocRegOffset;
                copy.reg = spRegister;
                copy.value = entry->offset;
                break;
            case LocationOverride::kRegister:
                copy.reg = static_cast<uint16_t>(entry->reg);
                break;
            default:
                break;
            }
            marked = true;
        }
    }
    if (marked)
        location = copy;
    return marked;
}
