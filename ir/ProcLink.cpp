// The hypertext link of a procedure.
#include "ir/ProcLink.h"

#include <cstring>

#include "binfile/Symbol.h"
#include "foundation/String.h"
#include "foundation/TStream.h"
#include "ir/LinkText.h"

void AppendProcLink(std::string &out, const Symbol &proc, const Symbol *function)
{
    String address;
    proc.GetAddress().ToString(address);
    const char *name = proc.NameText();
    if (*name) {
        out += "@zav ";
        if (std::strchr(name, '@'))
            out += address.Text();
        else
            out += name;
        out += '@';
        AppendHypertextName(out, name);
        out += '@';
        return;
    }
    const char *functionName = function ? function->NameText() : "";
    out += "@zav ";
    out += address.Text();
    out += '@';
    if (*functionName) {
        AppendHypertextName(out, functionName);
    } else {
        out += 'L';
        out += WithoutHexPrefix(address.Text());
    }
    out += '@';
}

void PrintProcLink(TStream &out, const Symbol &proc, const Symbol *function)
{
    std::string text;
    AppendProcLink(text, proc, function);
    out.Append(text.c_str());
}
