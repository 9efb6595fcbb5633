// Fuzz target: the C declaration parser, on the input as a type
// declaration file and as annotated declaration text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "binfile/BinaryFile.h"
#include "binfile/DeclParser.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        fuzz::TempFile input(data, size, "input.h");
        FILE *file = std::fopen(input.Path(), "rb");
        if (!file)
            return 0;
        BinaryFile target("fuzz-target");
        ParseDeclFile(file, target);
        std::fclose(file);
    }
    const std::string text(reinterpret_cast<const char *>(data), size);
    BinaryFile target("fuzz-target");
    DeclParser parser(nullptr, target);
    parser.InitBuiltinTypes();
    parser.SetText(text.c_str());
    parser.ParseDeclarations();
    return 0;
}
