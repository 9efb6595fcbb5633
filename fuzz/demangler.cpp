// Fuzz target: the name demangler on any text (cut at its first NUL, as
// names read from files are).
#include <cstddef>
#include <cstdint>
#include <string>

#include "binfile/Demangler.h"
#include "foundation/String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string name(reinterpret_cast<const char *>(data), size);
    String out;
    DemangleName(name.c_str(), out);
    return 0;
}
