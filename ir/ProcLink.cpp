// The hypertext link of a procedure.
#include "ir/ProcLink.h"

#include <cstring>

#include "binfile/Symbol.h"
#include "foundation/String.h"
#include "foundation/TStream.h"
#include "ir/LinkText.h"

// Scans backwards from the final ')' and counts nesting, returning the index of the '(' that
// balances it, which is also the length of the part before it: "ns::f(int )" gives 5 and
// "A::operator()(int )" gives 13.
size_t NameWithoutParameters(const char *name)
{
    const size_t length = std::strlen(name);
    // An empty name, or one whose last character is not ')', has no trailing parameter list, so
    // its whole length is kept.
    if (length == 0 || name[length - 1] != ')')
        return length;
    int depth = 0;
    for (size_t i = length; i-- > 0;) {
        if (name[i] == ')') {
            ++depth;
        } else if (name[i] == '(' && --depth == 0) {
            // A group that starts at index 0, such as "(int )", would leave an empty name, so the
            // whole length is returned instead.
            return i > 0 ? i : length;
        }
    }
    // Reached when no '(' balances the final ')'.
    return length;
}

namespace {

// Writes "@zav TARGET@TEXT@": the target is the name, or the address when the name contains '@';
// without a name it is the address, and the text is the describing function's name or 'L' and the
// address.
void AppendLink(std::string &out, const Symbol &proc, const Symbol *function, bool expression)
{
    char address[Address::kTextBytes];
    proc.GetAddress().Format(address);
    const char *name = proc.NameText();
    if (*name) {
        out += "@zav ";
        // '@' separates the link's fields, so a name that contains one cannot serve as the target
        // and the address is used instead.
        if (std::strchr(name, '@'))
            out += address;
        else
            out += name;
        out += '@';
        // npos when not in an expression, so the whole name is shown.
        AppendHypertextName(out, name, expression ? NameWithoutParameters(name) : std::string::npos);
        out += '@';
        return;
    }
    const char *functionName = function ? function->NameText() : "";
    out += "@zav ";
    out += address;
    out += '@';
    if (*functionName) {
        AppendHypertextName(out, functionName,
                            expression ? NameWithoutParameters(functionName) : std::string::npos);
    } else {
        out += 'L';
        out += WithoutHexPrefix(address);
    }
    out += '@';
}

} // namespace

void AppendProcLink(std::string &out, const Symbol &proc, const Symbol *function)
{
    AppendLink(out, proc, function, false);
}

void AppendProcExprLink(std::string &out, const Symbol &proc, const Symbol *function)
{
    AppendLink(out, proc, function, true);
}

void PrintProcLink(TStream &out, const Symbol &proc, const Symbol *function)
{
    std::string text;
    AppendProcLink(text, proc, function);
    out.Append(text.c_str());
}
