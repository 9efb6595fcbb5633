// Fuzz target: a signature file read from the input, then scanned over the
// code of a real program (the 32-bit PE fixture) so that every signature
// read, however odd, is also matched.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "binfile/BinaryFile.h"
#include "binfile/FormatDetection.h"
#include "binfile/SignatureFile.h"
#include "fuzz/FuzzSupport.h"

namespace {

// The repository root, found from this source file's own path.
std::string SourceDir()
{
    std::string path = __FILE__;
    size_t cut = path.rfind("/fuzz/");
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static BinaryFile *program = [] {
        BinaryFile *file = OpenBinaryFile((SourceDir() + "/tests/fixtures/pe/hello32.exe").c_str(), nullptr);
        if (file) {
            file->CreateSections();
            file->SortSections();
        }
        return file;
    }();
    fuzz::TempFile input(data, size, "input.sig");
    SignatureFile signatures;
    if (!signatures.Read(input.Path()))
        return 0;
    if (program && signatures.Count() <= 64)
        signatures.Scan(*program);
    return 0;
}
