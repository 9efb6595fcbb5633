// ProcLink: the hypertext link of a procedure, a link that runs "zav" on
// it. The procedure's own PrintLink and the expression printer both write
// it here.
#pragma once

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

// How the expression printer finds the debug-information function that
// describes a procedure symbol; the procedure decompiler installs it.
// Without it procedures print as if they had none.
using ProcFunctionLookup = const Symbol *(*)(const Symbol &proc);
void SetProcFunctionLookup(ProcFunctionLookup lookup);
const Symbol *FindProcFunction(const Symbol &proc);
