// Helpers of the code-walker tests: a small image written to a temporary
// file with sections laid over it, and the committed fixtures loaded as
// "open" loads them, with a walk of every code symbol to a fixed point.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/FormatDetection.h"
#include "binfile/Function.h"
#include "binfile/Section.h"
#include "decompiler/discovery/CodeWalker.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"
#include "ir/ProjectServices.h"
#include "processors/Processor.h"
#include "processors/ProcessorRegistry.h"
#include "tests/support/TestVariable.h"

namespace walktest {

using Bytes = std::vector<uint8_t>;

inline Bytes Word32(uint32_t w, bool bigEndian)
{
    Bytes b(4);
    for (int i = 0; i < 4; ++i)
        b[static_cast<size_t>(bigEndian ? 3 - i : i)] = static_cast<uint8_t>(w >> (8 * i));
    return b;
}
inline Bytes Le32(uint64_t value) { return Word32(static_cast<uint32_t>(value), false); }

inline Bytes Join(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Where the small test programs lie.
const uint64_t kBase = 0x10000; // code
const uint64_t kData = 0x20000; // data
const uint32_t kCode = kSectRead | kSectExecute;

// Bytes at addresses: the image of a test program.
class Image {
public:
    // An image whose file holds `size` bytes of `fill`.
    explicit Image(size_t size, uint8_t fill = 0) : bytes_(size, fill) {}
    ~Image()
    {
        file_.reset();
        if (!path_.empty())
            std::remove(path_.c_str());
    }

    // Puts the bytes at a file offset, growing the image as needed.
    void Put(size_t offset, const std::vector<uint8_t> &bytes)
    {
        if (bytes_.size() < offset + bytes.size())
            bytes_.resize(offset + bytes.size(), 0);
        std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
    }
    void PutWord(size_t offset, uint64_t value, int size, bool bigEndian = false)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i)
            bytes[static_cast<size_t>(bigEndian ? size - 1 - i : i)] = static_cast<uint8_t>(value >> (8 * i));
        Put(offset, bytes);
    }

    // Writes the bytes to a temporary file and opens it as a file of the
    // processor (no sections yet).
    BinaryFile &Open(Processor *cpu, bool bigEndian = false)
    {
        char name[] = "/tmp/zavwalkXXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) {
            size_t done = 0;
            while (done < bytes_.size()) {
                ssize_t n = write(fd, bytes_.data() + done, bytes_.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            close(fd);
            path_ = name;
        }
        file_.reset(new BinaryFile(path_.c_str()));
        file_->Open();
        file_->SetBigEndian(bigEndian ? 1 : 0);
        file_->processor = cpu;
        return *file_;
    }

    // A section over file bytes [offset, offset + size) at `start`.
    Section *AddSection(uint32_t offset, uint32_t size, uint64_t start, uint32_t flags)
    {
        Section *section = new Section(file_.get(), offset, size);
        section->start = Address(start);
        section->flags = flags;
        file_->AddSection(section);
        file_->SortSections();
        return section;
    }

    BinaryFile &File() { return *file_; }

private:
    std::vector<uint8_t> bytes_;
    std::string path_;
    std::unique_ptr<BinaryFile> file_;
};

// A program with code at kBase (file offset 0, 0x100 bytes of x86 no-ops
// unless given) and data at kData (file offset 0x100, 0x100 bytes of 0).
struct CodeDataProgram {
    explicit CodeDataProgram(Processor *cpu = GetX86Processor()) : cpu(cpu), image(0x200, 0x90)
    {
        image.Put(0x100, Bytes(0x100, 0));
    }
    void Code(uint64_t address, const Bytes &bytes) { image.Put(static_cast<size_t>(address - kBase), bytes); }
    void DataWord(uint64_t address, uint64_t value, int size = 4)
    {
        image.PutWord(static_cast<size_t>(address - kData + 0x100), value, size);
    }
    BinaryFile &Open(uint32_t dataFlags = kSectRead | kSectWrite)
    {
        BinaryFile &file = image.Open(cpu);
        codeSection = image.AddSection(0, 0x100, kBase, kCode);
        dataSection = image.AddSection(0x100, 0x100, kData, dataFlags);
        walker.SetFile(&file);
        return file;
    }
    // An import slot variable "__imp__" + name at the address.
    void ImportSlot(uint64_t address, const char *name)
    {
        BinaryFile &file = image.File();
        std::string full = std::string("__imp__") + name;
        Variable *slot = new TestVariable(Address(address));
        slot->name = file.symbols.AddName(full.c_str(), slot);
        Location *place = new Location(kLocAbsolute, Address(address));
        file.symbols.Adopt(place);
        slot->AddLocation(place);
        file.symbols.AddVariable(slot);
    }

    Section *code() const { return codeSection; }

    Processor *cpu;
    Image image;
    Section *codeSection = nullptr;
    Section *dataSection = nullptr;
    CodeWalker walker; // destroyed before the file
};

// Project services whose main file is the given one, installed while the
// object lives.
class ScopedMainFile : public ProjectServices {
public:
    explicit ScopedMainFile(BinaryFile *file) : file_(file), old_(SetProjectServices(this)) {}
    ~ScopedMainFile() override { SetProjectServices(old_); }

    BinaryFile *MainFile() const override { return file_; }
    Function *FindProcInOtherFiles(const char *) const override { return nullptr; }
    void RunSection(const char *) override {}
    void ShowAnalysisStatus(const char *) override {}

private:
    BinaryFile *file_;
    ProjectServices *old_;
};

// The registered processor of that name, or none.
inline Processor *ProcessorNamed(const char *name)
{
    // SPARC V8+ files hold 32-bit SPARC code, as "open" takes them.
    if (name && std::strcmp(name, "Sparc32Plus") == 0)
        name = "Sparc";
    for (int i = 0; i < kRegisteredProcessorCount; ++i)
        if (std::strcmp(kProcessorNames[i], name) == 0)
            return kProcessorMakers[i]();
    return nullptr;
}

inline std::string FixturePath(const char *relative) { return std::string(ZAV_FIXTURES_DIR) + "/" + relative; }

// A fixture read as "open" reads it: format, sections, file map, and the
// registered processor the file names.
inline std::unique_ptr<BinaryFile> LoadFixture(const char *relative)
{
    std::unique_ptr<BinaryFile> file(OpenBinaryFile(FixturePath(relative).c_str(), nullptr));
    if (!file)
        return file;
    // The processor first, as "open" binds it: the debug information that
    // the file map reads places frame slots by the processor's registers.
    file->processor = ProcessorNamed(file->GetCpuName());
    file->CreateSections();
    file->SortSections();
    file->BuildFileMap();
    return file;
}

// Whether every symbol at the entry is a code symbol (a label that is not
// data, a function or a procedure).
inline bool AllCodeSymbols(const AddrLocation *at)
{
    for (; at; at = at->chain) {
        const Symbol *symbol = static_cast<const Symbol *>(at->data);
        if (!symbol)
            continue;
        if (symbol->kind == kSymLabel && !(static_cast<const Label *>(symbol)->flags & Label::kData))
            continue;
        if (symbol->kind == kSymFunction || symbol->kind == kSymProc)
            continue;
        return false;
    }
    return true;
}

// Labels named "main", "_main", "WinMain" or "DllMain" become procedure
// entries, as the whole-file analysis makes them.
inline void MarkEntryNames(BinaryFile &file)
{
    for (AddrLocation *at = file.symbols.symbolsByAddress.First(); at; at = file.symbols.symbolsByAddress.Next(at))
        for (AddrLocation *c = at; c; c = c->chain) {
            Symbol *symbol = static_cast<Symbol *>(c->data);
            if (!symbol || symbol->kind != kSymLabel)
                continue;
            const char *name = symbol->NameText();
            if (!std::strcmp(name, "main") || !std::strcmp(name, "_main") || !std::strcmp(name, "WinMain") ||
                !std::strcmp(name, "DllMain"))
                static_cast<Label *>(symbol)->flags |= Label::kEntry;
        }
}

// Walks every code symbol of the file in an executable section and makes
// the procedures, pass after pass, until a pass adds nothing (at most
// `passes`); then builds the blocks. Answers the number of passes made.
inline int WalkCodeSymbols(CodeWalker &walker, BinaryFile &file, int passes = 20)
{
    MarkEntryNames(file);
    int made = 0;
    for (bool adding = true; adding && made < passes; ++made) {
        adding = false;
        for (AddrLocation *at = file.symbols.symbolsByAddress.First(); at;
             at = file.symbols.symbolsByAddress.Next(at)) {
            if (!AllCodeSymbols(at))
                continue;
            const Section *section = file.FindSectionByAddress(at->address);
            if (section && (section->flags & kSectExecute) && walker.Walk(at->address))
                adding = true;
        }
        if (walker.CreateProcs())
            adding = true;
    }
    walker.BuildProcBlocks();
    return made;
}

} // namespace walktest
