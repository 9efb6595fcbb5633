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
