// Helpers of the declaration tests: parse a text into a fresh file, find
// what it declared and print it with the type printer.
#pragma once

#include <memory>
#include <string>

#include "binfile/BinaryFile.h"
#include "binfile/DeclParser.h"
#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "processors/CallingConvention.h"
#include "processors/ProcessorRegistry.h"

namespace decltest {

// A file named "decl-test" for the x86 processor (or none) with `text`
// parsed into it as "def-func" parses its argument.
inline std::unique_ptr<BinaryFile> Parse(const std::string &text, bool withProcessor = true)
{
    auto file = std::make_unique<BinaryFile>("decl-test");
    file->processor = withProcessor ? GetX86Processor() : nullptr;
    DeclParser parser(nullptr, *file);
    parser.InitBuiltinTypes();
    parser.SetText(text.c_str());
    parser.ParseDeclarations();
    return file;
}

inline Function *FindFunction(const BinaryFile &file, const char *name)
{
    for (Function *f : file.symbols.functions)
        if (f && std::string(f->NameText()) == name)
            return f;
    return nullptr;
}

inline std::string TypeText(const Type *type, bool full = false)
{
    String out;
    Type::Print(type, out, full, false);
    return out.Text();
}

// "RETURN NAME(TYPE NAME, ...)" without links; an unnamed parameter is its type.
inline std::string Prototype(const Function *f)
{
    if (!f)
        return "<none>";
    std::string text;
    if (f->returnType)
        text = TypeText(f->returnType) + " ";
    text += f->NameText();
    text += "(";
    for (int i = 0; i < f->parameters.Count(); ++i) {
        const Variable *p = f->parameters[i];
        text += i > 0 ? ", " : "";
        text += TypeText(p->type);
        if (*p->NameText())
            text += std::string(" ") + p->NameText();
    }
    return text + ")";
}

inline std::string ConventionName(const Function *f)
{
    return f && f->convention ? f->convention->name.Text() : "";
}

} // namespace decltest
