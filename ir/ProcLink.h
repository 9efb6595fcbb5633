// ProcLink: the hypertext link of a procedure, a link that runs "zav" on
// it. The procedure's own PrintLink and the expression printer both write
// it here.
#pragma once

#include <cstddef>
#include <string>

class Symbol;
class TStream;

// Appends the link of the procedure `proc`:
// - named, with no "@" in the name: "@zav NAME@NAME@";
// - named, with an "@" in the name: "@zav ADDRESS@NAME@", the name's "@"
//   doubled, so that the link runs "zav" on the address;
// - unnamed, described by a debug-information function with a name:
//   "@zav ADDRESS@FUNCTION@";
// - otherwise "@zav ADDRESS@LADDRESS@" with the address without its "0x".
// `function` is the describing function, or none.
void PrintProcLink(TStream &out, const Symbol &proc, const Symbol *function);
void AppendProcLink(std::string &out, const Symbol &proc, const Symbol *function);
// The same link as an expression shows it: a demangled name without the
// parameter list it carries ("@zav ns::f(int )@ns::f@"), so that a call
// reads ns::f(x) rather than ns::f(int )(x). The link still runs "zav" on
// the whole name.
void AppendProcExprLink(std::string &out, const Symbol &proc, const Symbol *function);

// The length of a demangled name without its trailing parameter list: up
// to the "(" that opens the last parenthesised group when the name ends
// with it ("ns::f(int )" -> 4, "A::operator()(int )" -> 13); the whole
// name when it does not end with ")" or the group opens the name.
size_t NameWithoutParameters(const char *name);
