// Demangler: a compact reader of "_Z" (Itanium C++ ABI) symbol names for
// labels and function names. It covers the common subset of the scheme and
// writes its own layout: every type is followed by a blank and a function's
// parameters are always listed ("foo(void )").
#pragma once

#include <string>

#include "foundation/String.h"

// Writes the readable text of `input` into `output` (replacing its text).
// A name that does not begin with "_Z", or one the demangler cannot follow,
// comes back unchanged; an input without text gives an empty output.
// Names come from files: the work and the output are bounded whatever the
// input (a name whose text would pass the bound comes back unchanged).
void DemangleName(const String &input, String &output);
void DemangleName(const char *input, String &output);
// The same into a standard string, whose storage is reused.
void DemangleName(const char *input, std::string &output);
