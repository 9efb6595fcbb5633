// Type::Print and Type::SameAs: a type as C-like declaration text, in the
// short form used inside other text or as the full declaration of the
// type-tree view, optionally with "type-tree" hypertext links.
#include "binfile/Type.h"

#include <cstring>

namespace {

// Deepest chain of component types printed (pointer to pointer to ...);
// deeper chains and cycles print kCutText in place of the rest.
constexpr int kMaxPrintDepth = 256;
const char kCutText[] = "...";

// The types being printed, outermost first, with the form of each: a type
// met again in the same form is a cycle in the type graph.
struct PrintPath {
    const Type *type[kMaxPrintDepth];
    bool full[kMaxPrintDepth];
    int depth = 0;

    bool Enter(const Type *t, bool f)
    {
        if (depth >= kMaxPrintDepth)
            return false;
        for (int i = 0; i < depth; ++i)
            if (type[i] == t && full[i] == f)
                return false;
        type[depth] = t;
        full[depth] = f;
        ++depth;
        return true;
    }
    void Leave() { --depth; }
};

// Appends a name; in hypertext every "@" is doubled so that a name read
// from a file can never start or end a link.
void AppendName(TStream &out, const char *name, bool links)
{
    if (!links || !std::strchr(name, '@')) {
        out.Append(name);
        return;
    }
    String escaped;
    for (const char *p = name; *p; ++p) {
        if (*p == '@')
            escaped << "@@";
        else
            escaped << *p;
    }
    out.Append(escaped.Text());
}

// Replaces the sink's text with a name (escaped as AppendName does).
void WriteName(TStream &out, const char *name, bool links)
{
    out.Assign("");
    AppendName(out, name, links);
}

// Appends the link "@type-tree NAME@NAME@".
void AppendTypeTreeLink(TStream &out, const char *name)
{
    out.Append("@type-tree ");
    AppendName(out, name, true);
    out.Append("@");
    AppendName(out, name, true);
    out.Append("@");
}

void PrintType(const Type *type, TStream &out, bool full, bool links, PrintPath &path);

// Appends the short text of a component type (or `missing` when there is
// none), printed into a text of its own.
void AppendComponent(const Type *type, TStream &out, bool full, bool links, PrintPath &path,
                     const char *missing)
{
    if (!type) {
        out.Append(missing);
        return;
    }
    String text;
    PrintType(type, text, full, links, path);
    out.Append(text.Text());
}

// Struct, class and union: "struct NAME" and, in full, the bases, the size
// line, one line per member and "} ".
void PrintAggregate(const Type *type, TStream &out, bool full, bool links, PrintPath &path)
{
    const char *keyword = type->kind == kTypeStruct  ? "struct "
                          : type->kind == kTypeClass ? "class "
                                                     : "union ";
    out.Assign(keyword);
    if (!full && links) {
        AppendTypeTreeLink(out, type->name.Text());
        return;
    }
    AppendName(out, type->name.Text(), links);
    if (!full)
        return;
    if (type->bases.Count() > 0) {
        out.Append(" :\n");
        for (const Member *base : type->bases) {
            if (base && base->type) {
                AppendComponent(base->type, out, false, links, path, "");
                out.Printf("   // offset: 0x%x", base->offset);
            } else {
                out.Append("?");
            }
            out.Append("\n");
        }
    }
    out.Printf(" {    // Size: %d bytes (0x%x)\n", type->size, type->size);
    for (const Member *member : type->members) {
        out.Append("    ");
        if (!member || !member->type)
            continue; // the next member goes on on the same line
        AppendComponent(member->type, out, false, links, path, "");
        out.Append(" ");
        AppendName(out, member->name.Text(), links);
        out.Printf(";  /* byte offset: %d */\n", static_cast<int>(member->offset));
    }
    out.Append("} ");
}

// Enumeration: "enum NAME" and, in full, one line per constant and "} ".
void PrintEnum(const Type *type, TStream &out, bool full, bool links)
{
    out.Assign("enum ");
    if (!type->name.IsEmpty()) {
        if (!full && links) {
            AppendTypeTreeLink(out, type->name.Text());
            return;
        }
        AppendName(out, type->name.Text(), links);
    }
    if (!full)
        return;
    out.Append(" {\n");
    for (const Member *constant : type->members) {
        if (!constant)
            continue;
        out.Append("    ");
        AppendName(out, constant->name.Text(), links);
        out.Printf(" = %d,\n", static_cast<int>(constant->offset));
    }
    out.Append("} ");
}

void PrintType(const Type *type, TStream &out, bool full, bool links, PrintPath &path)
{
    if (!type) {
        out.Assign("_Null");
        return;
    }
    if (!path.Enter(type, full)) {
        out.Assign(kCutText);
        return;
    }
    switch (type->kind) {
    case kTypeNamed:
        if (type->name.IsEmpty())
            out.Assign("_None");
        else
            WriteName(out, type->name.Text(), links);
        break;
    case kTypeVoid:
        out.Assign("void");
        break;
    case kTypeInteger:
    case kTypeFloat:
        WriteName(out, type->name.Text(), links);
        break;
    case kTypePointer:
        if (type->target) {
            PrintType(type->target, out, false, links, path);
        } else if (type->name == "intOrPtr") {
            out.Append("intOrPtr");
        } else {
            out.Assign("_Unknown_base");
        }
        out.Append("*");
        break;
    case kTypeStruct:
    case kTypeClass:
    case kTypeUnion:
        PrintAggregate(type, out, full, links, path);
        break;
    case kTypeEnum:
        PrintEnum(type, out, full, links);
        break;
    case kTypeAlias:
        if (full) {
            out.Assign("typedef ");
            AppendComponent(type->target, out, true, links, path, "_Unknown_base");
            out.Append(" ");
            AppendName(out, type->name.Text(), links);
        } else if (links) {
            out.Assign("");
            AppendTypeTreeLink(out, type->name.Text());
        } else {
            WriteName(out, type->name.Text(), false);
        }
        break;
    case kTypeArray: {
        out.Assign("");
        AppendComponent(type->target, out, false, links, path, "_Unknown_base");
        int count = type->dimCount < Type::kMaxDimensions ? type->dimCount : Type::kMaxDimensions;
        for (int i = 0; i < count; ++i)
            out.Printf("[%d]", type->dims[i]);
        break;
    }
    case kTypeFuncPtr:
        out.Assign("");
        AppendComponent(type->target, out, false, links, path, "_Unknown_base");
        out.Append("(*)()");
        break;
    case kTypeTemplate:
        out.Assign("template <TODO> ");
        break;
    case kTypeLabel:
        out.Assign("Label <TODO> ");
        break;
    default:
        break; // kind 5 and unknown kinds print nothing
    }
    path.Leave();
}

} // namespace

void Type::Print(const Type *type, TStream &out, bool full, bool links)
{
    PrintPath path;
    PrintType(type, out, full, links, path);
}

bool Type::SameAs(const Type *a, const Type *b)
{
    String first, second;
    Print(a, first, false, false);
    Print(b, second, false, false);
    return !first.IsEmpty() && second.HasBuffer() && first == second;
}
