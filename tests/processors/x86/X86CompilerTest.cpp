// The x86 compiler models on hand-made images: the "msvc6" prologue scan
// and the "msvb6" start-up recognition with its labels, including damaged
// and hostile structures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Symbol.h"
#include "processors/ProcessorRegistry.h"
#include "processors/x86/X86Compiler.h"
#include "processors/x86/X86Processor.h"
#include "processors/x86/X86VBCompiler.h"

namespace {

// A raw image written to a temporary file: sections laid out one after the
// other in the file, each mapped at its own address.
class Image {
public:
    // The BinaryFile is destroyed before its temporary file is unlinked. path_ stays empty when
    // Open was never called, so nothing is removed.
    ~Image()
    {
        file_.reset();
        if (!path_.empty())
            unlink(path_.c_str());
    }

    // A section of `size` bytes at `address`; `claimed` overrides the size
    // the section says it has.
    void AddSection(uint64_t address, uint32_t size, uint32_t flags, uint32_t claimed = 0)
    {
        // Sections are laid out back to back in the file in the order added. For example,
        // AddSection(kText, 0x100) and then AddSection(kData, 0x700) put kData at file offset
        // 0x100. A claimed value of 0 means the real size is used.
        layout_.push_back({address, static_cast<uint32_t>(bytes_.size()), size, claimed ? claimed : size, flags});
        bytes_.resize(bytes_.size() + size, 0);
    }
    // OffsetOf returns bytes_.size() for an address outside every section, so at() then throws
    // after the failure has been recorded.
    void Put(uint64_t address, const std::vector<uint8_t> &data)
    {
        for (size_t i = 0; i < data.size(); ++i)
            bytes_.at(OffsetOf(address + i)) = data[i];
    }
    void Put32(uint64_t address, uint32_t value)
    {
        Put(address, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
    }
    void PutText(uint64_t address, const char *text)
    {
        std::string s(text);
        Put(address, std::vector<uint8_t>(s.begin(), s.end() + 0));
        // Writes the terminating NUL after the text.
        Put(address + s.size(), {0});
    }
    // Writes the file and opens it with its sections.
    BinaryFile &Open()
    {
        char name[] = "/tmp/zav-x86-compiler-XXXXXX";
        // mkstemp fills in the XXXXXX and creates the file.
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        if (!bytes_.empty()) {
            EXPECT_EQ(write(fd, bytes_.data(), bytes_.size()), static_cast<ssize_t>(bytes_.size()));
        }
        close(fd);
        path_ = name;
        file_.reset(new BinaryFile(name));
        EXPECT_TRUE(file_->Open());
        for (const Layout &l : layout_) {
            // The section is given the claimed size rather than the number of bytes written, so a
            // section can claim more than the file holds.
            Section *s = new Section(file_.get(), l.offset, l.claimed);
            s->start = Address(l.address);
            s->flags = l.flags;
            file_->AddSection(s);
        }
        return *file_;
    }

private:
    struct Layout {
        uint64_t address;
        uint32_t offset, size, claimed, flags;
    };
    // Comparing address - l.address against l.size, rather than adding to l.address, keeps the
    // check from overflowing near the top of the address range.
    size_t OffsetOf(uint64_t address) const
    {
        for (const Layout &l : layout_)
            if (address >= l.address && address - l.address < l.size)
                return l.offset + (address - l.address);
        ADD_FAILURE() << "no section at " << address;
        return bytes_.size();
    }

    std::vector<uint8_t> bytes_;
    std::vector<Layout> layout_;
    std::string path_;
    std::unique_ptr<BinaryFile> file_;
};

const uint64_t kText = 0x401000;
const uint64_t kData = 0x402000;

struct ScanCase {
    const char *what;
    std::vector<uint8_t> bytes; // at kText + 1 (the scan starts after kText)
    bool found;
    uint64_t start;             // when found
};

TEST(X86CompilerTest, PrologueScan)
{
    // In these cases a found start is the push ebp byte (0x55), or the mov edi,edi (8B FF) after
    // six nops. Four nops are not enough, and push/mov ebp,esp with no add or sub esp is not
    // found.
    const ScanCase cases[] = {
        {"six nops before mov edi,edi", {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x8B, 0xFF, 0x55, 0x8B, 0xEC}, true,
         kText + 7},
        {"int3 fill met first", {0xCC, 0xCC, 0x55, 0x8B, 0xEC, 0x83, 0xC4}, true, kText + 3},
        {"add esp, imm8", {0x33, 0x55, 0x8B, 0xEC, 0x83, 0xC4, 0xF0}, true, kText + 2},
        {"sub esp, imm32", {0x55, 0x8B, 0xEC, 0x81, 0xEC, 0x00, 0x01, 0, 0}, true, kText + 1},
        {"no stack allocation", {0x55, 0x8B, 0xEC, 0x6A, 0xFF, 0x68}, false, 0},
        {"four nops only", {0x90, 0x90, 0x90, 0x90, 0x8B, 0xFF, 0x55, 0x8B, 0xEC}, false, 0},
    };
    for (const ScanCase &c : cases) {
        Image image;
        // The section is 0x40 bytes, so everything after the case's bytes is zero.
        image.AddSection(kText, 0x40, kSectRead | kSectExecute);
        image.Put(kText + 1, c.bytes);
        BinaryFile &file = image.Open();
        X86Compiler msvc6;
        Address address(kText);
        // address is updated in place to the start found.
        EXPECT_EQ(msvc6.FindNextProcStart(address, &file), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(address.Value(), c.start) << c.what;
        }
    }
}

TEST(X86CompilerTest, PrologueScanEndsAtSectionAndFileEnds)
{
    // The prologue starts one byte after the section: not found.
    {
        Image image;
        image.AddSection(kText, 0x10, kSectRead | kSectExecute);
        image.AddSection(kData, 0x20, kSectRead);
        // kData follows kText in the file, so these bytes come directly after kText's 0x10 bytes.
        image.Put(kData, {0x55, 0x8B, 0xEC, 0x83, 0xC4, 0xF0});
        BinaryFile &file = image.Open();
        X86Compiler msvc6;
        Address address(kText);
        EXPECT_FALSE(msvc6.FindNextProcStart(address, &file));
    }
    // A candidate byte with too few bytes after it ends the scan.
    {
        Image image;
        image.AddSection(kText, 0x10, kSectRead | kSectExecute);
        image.Put(kText + 0x0C, {0x55, 0x8B, 0xEC, 0x83}); // the file's last bytes
        // The empty data section adds no bytes, so the file ends at kText + 0x10, right after the
        // four prologue bytes.
        image.AddSection(kData, 0, kSectRead);
        BinaryFile &file = image.Open();
        X86Compiler msvc6;
        Address address(kText);
        EXPECT_FALSE(msvc6.FindNextProcStart(address, &file));
    }
    // A section claiming 4 GB of a small file is scanned only as far as
    // the file goes.
    {
        Image image;
        // The section claims 0xFFFFFF00 bytes, but only 0x100 zero bytes were written to the file.
        image.AddSection(kText, 0x100, kSectRead | kSectExecute, 0xFFFFFF00u);
        BinaryFile &file = image.Open();
        X86Compiler msvc6;
        Address address(kText);
        EXPECT_FALSE(msvc6.FindNextProcStart(address, &file));
    }
    // No section, no file.
    {
        Image image;
        image.AddSection(kText, 0x10, kSectRead | kSectExecute);
        BinaryFile &file = image.Open();
        X86Compiler msvc6;
        Address address(0x500000);
        EXPECT_FALSE(msvc6.FindNextProcStart(address, &file));
        EXPECT_FALSE(msvc6.FindNextProcStart(address, nullptr));
    }
}

// Every label of the file: address -> "name/flags" texts in the order added.
std::map<uint64_t, std::vector<std::string>> Labels(BinaryFile &file, const std::vector<uint64_t> &addresses)
{
    // FindSymbolAt gives the first symbol at an address, and the rest follow through chain.
    // Non-label symbols are skipped, and flags are printed in hex after a slash, as in "entry/20".
    std::map<uint64_t, std::vector<std::string>> out;
    for (uint64_t a : addresses) {
        for (AddrLocation *r = file.symbols.FindSymbolAt(Address(a)); r; r = r->chain) {
            Symbol *s = static_cast<Symbol *>(r->data);
            if (s->kind != kSymLabel)
                continue;
            char flags[16];
            snprintf(flags, sizeof flags, "/%x", static_cast<Label *>(s)->flags);
            out[a].push_back(std::string(s->NameText()) + flags);
        }
    }
    return out;
}

// Layout of the start-up structures in the data section.
const uint64_t kHeader = kData;
// All these structures fit inside the 0x700-byte data section.
const uint64_t kProject = kData + 0x100;
const uint64_t kObjectTable = kData + 0x200;
const uint64_t kDescriptors = kData + 0x300;
const uint64_t kInfoForm = kData + 0x400;
const uint64_t kInfoModule = kData + 0x480;
const uint64_t kControls = kData + 0x500;
const uint64_t kEvents = kData + 0x580;
const uint64_t kNames = kData + 0x600;

// A program with one form (two controls, the first with two event
// handlers) and one plain module.
void BuildVBProgram(Image &image)
{
    image.AddSection(kText, 0x100, kSectRead | kSectExecute);
    image.AddSection(kData, 0x700, kSectRead | kSectWrite);
    // The entry is 68 <kHeader> (push imm32) followed at kText + 5 by E8 with rel32 0x10 (call).
    image.Put(kText, {0x68});
    image.Put32(kText + 1, static_cast<uint32_t>(kHeader));
    image.Put(kText + 5, {0xE8, 0x10, 0, 0, 0});
    image.PutText(kHeader, "VB5!");
    // The header holds the project block's address at offset 48, and the project block holds the
    // object table's address at offset 4.
    image.Put32(kHeader + 48, static_cast<uint32_t>(kProject));
    image.Put32(kProject + 4, static_cast<uint32_t>(kObjectTable));
    image.Put32(kProject + 12, 0x401010);
    image.Put32(kProject + 16, 0x4010F0);
    image.Put32(kProject + 28, 0x401020);
    image.Put32(kProject + 32, 0); // no data start: no label
    image.Put32(kProject + 52, static_cast<uint32_t>(kData + 0x6F0));
    image.Put32(kObjectTable + 48, static_cast<uint32_t>(kDescriptors));
    // Descriptor 0: the form; descriptor 1: the module; then the end.
    image.Put32(kDescriptors + 0, static_cast<uint32_t>(kInfoForm));
    image.Put32(kDescriptors + 24, static_cast<uint32_t>(kNames));
    image.Put32(kDescriptors + 48, static_cast<uint32_t>(kInfoModule));
    image.Put32(kDescriptors + 48 + 24, static_cast<uint32_t>(kNames + 0x10));
    image.PutText(kNames, "Form1");
    image.PutText(kNames + 0x10, "Module1");
    image.PutText(kNames + 0x20, "Command1");
    image.Put32(kInfoForm + 12, 0x402650);
    // The form's info holds the control count (2) at +88 and the control array at +92. Each
    // control is 40 bytes, with an event table pointer at +24 and a name pointer at +32.
    image.Put32(kInfoForm + 88, 2);
    image.Put32(kInfoForm + 92, static_cast<uint32_t>(kControls));
    image.Put32(kInfoModule + 12, 0xFFFFFFFFu);
    image.Put32(kControls + 24, static_cast<uint32_t>(kEvents));
    image.Put32(kControls + 32, static_cast<uint32_t>(kNames + 0x20));
    // Event entry numbers are the byte offset divided by 4: 24 / 4 = 6, 76 / 4 = 19 and 80 / 4 =
    // 20.
    image.Put32(kEvents + 24, 0x401030);      // entry 6
    image.Put32(kEvents + 76, 0x401040);      // entry 19
    image.Put32(kEvents + 80, 0x401050);      // entry 20: not an event
}

TEST(X86CompilerTest, VBStartUpIsRecognisedAndLabelled)
{
    Image image;
    BuildVBProgram(image);
    BinaryFile &file = image.Open();
    file.symbols.AddLabel(Address(kText), "entry");
    X86VBCompiler msvb6;
    // On success the model also records the file it analysed.
    ASSERT_TRUE(msvb6.AnalyzeEntry(Address(kText), &file));
    EXPECT_EQ(msvb6.file, &file);

    // Each vector lists labels in the order they were added. The "entry" label added above is also
    // reported, showing that recognition keeps existing labels.
    std::map<uint64_t, std::vector<std::string>> expected = {
        {kText, {"entry/20"}},
        {0x401020, {"_vb_code_start_/2", "_vb_exc_handler_/20"}},
        {0x4010F0, {"_vb_code_end_/20"}},
        {kData + 0x6F0, {"_vb_extern_struct_/20"}},
        {kObjectTable, {"_vb_project_root_/20", "_vb_tree_root_/20"}},
        {kDescriptors, {"_vb_Module_Info_Form1_/20"}},
        {kDescriptors + 48, {"_vb_Module_Info_Module1_/20"}},
        {kInfoForm, {"_vb_Module_Descr_Form1_/20", "_vb_For_Descr_Form1_/20"}},
        {kInfoModule, {"_vb_Module_Descr_Module1_/20"}},
        {kControls, {"_vb_Form1.Command1_/20"}},
        {kControls + 40, {"_vb_Form1._1_/20"}},
        {0x401030, {"_vb_Form1.Command1_._6_/2"}},
        {0x401040, {"_vb_Form1.Command1_._19_/2"}},
    };
    std::vector<uint64_t> addresses;
    for (const auto &e : expected)
        addresses.push_back(e.first);
    // These two addresses are queried but left out of expected, so the map comparison fails if
    // either gains a label. They are event entry 20 and the third control slot beyond the count of
    // 2.
    addresses.push_back(0x401050);
    addresses.push_back(kControls + 80);
    EXPECT_EQ(Labels(file, addresses), expected);
}

TEST(X86CompilerTest, VBStartUpNotRecognised)
{
    struct Damage {
        const char *what;
        void (*apply)(Image &);
    } cases[] = {
        {"header without VB5!", [](Image &i) { i.PutText(kHeader, "VB6!"); }},
        {"no push at the entry", [](Image &i) { i.Put(kText, {0x6A}); }},
        {"no call after the push", [](Image &i) { i.Put(kText + 5, {0xE9}); }},
        {"header outside every section", [](Image &i) { i.Put32(kText + 1, 0x900000); }},
        {"project block outside every section", [](Image &i) { i.Put32(kHeader + 48, 0x900000); }},
        {"project block cut by the file's end", [](Image &i) { i.Put32(kHeader + 48, kData + 0x6E0); }},
    };
    // Each case breaks one part of an otherwise valid program before the file is written. Besides
    // failing, recognition must leave no label at 0x401020, the address the intact program labels.
    for (const Damage &c : cases) {
        Image image;
        BuildVBProgram(image);
        c.apply(image);
        BinaryFile &file = image.Open();
        X86VBCompiler msvb6;
        EXPECT_FALSE(msvb6.AnalyzeEntry(Address(kText), &file)) << c.what;
        EXPECT_EQ(file.symbols.FindSymbolAt(Address(0x401020)), nullptr) << c.what;
    }
    // The entry must lie in an executable section.
    Image image;
    BuildVBProgram(image);
    BinaryFile &file = image.Open();
    // SectionAt(0) is the kText section; its flags are changed after Open, so the entry no longer
    // lies in executable memory.
    file.SectionAt(0)->flags = kSectRead;
    X86VBCompiler msvb6;
    EXPECT_FALSE(msvb6.AnalyzeEntry(Address(kText), &file));
    EXPECT_FALSE(msvb6.AnalyzeEntry(Address(kText), nullptr));
}

TEST(X86CompilerTest, VBDamagedStructuresEndTheirPartQuietly)
{
    // An object table that cannot be read: the project labels only.
    {
        Image image;
        BuildVBProgram(image);
        // 0x900000 lies outside every section.
        image.Put32(kProject + 4, 0x900000);
        BinaryFile &file = image.Open();
        X86VBCompiler msvb6;
        EXPECT_TRUE(msvb6.AnalyzeEntry(Address(kText), &file));
        EXPECT_NE(file.symbols.FindSymbolAt(Address(0x401020)), nullptr);
        EXPECT_EQ(file.symbols.FindSymbolAt(Address(kDescriptors)), nullptr);
    }
    // A control count of 2^32 - 1 with the controls running into the end
    // of the data: as many controls as can be read, names read up to 255
    // characters, and an unterminated name at the end of the file.
    {
        Image image;
        BuildVBProgram(image);
        // The count is 2^32 - 1, and the array starts 3 controls (3 * 40 bytes) before the end of
        // the data section, which is also the end of the file.
        image.Put32(kInfoForm + 88, 0xFFFFFFFFu);
        image.Put32(kInfoForm + 92, static_cast<uint32_t>(kData + 0x700 - 3 * 40));
        std::string longName(300, 'x');
        image.Put(kNames + 0x40, std::vector<uint8_t>(longName.begin(), longName.begin() + 0x80));
        // The form's name pointer is set to two bytes before the end of the file.
        image.Put32(kDescriptors + 24, static_cast<uint32_t>(kData + 0x6FE));
        BinaryFile &file = image.Open();
        X86VBCompiler msvb6;
        EXPECT_TRUE(msvb6.AnalyzeEntry(Address(kText), &file));
        int controls = 0;
        // Counts the 3 control slots that fit before the end of the data that carry a symbol.
        for (uint64_t a = kData + 0x700 - 3 * 40; a < kData + 0x700; a += 40)
            controls += file.symbols.FindSymbolAt(Address(a)) != nullptr;
        EXPECT_EQ(controls, 3);
    }
    // Descriptors without an end: the walk stops where the data ends.
    {
        Image image;
        BuildVBProgram(image);
        // Fills descriptor slots from the third one onward with a nonzero word, as long as a whole
        // 48-byte slot fits. The test only requires that the walk finishes and reports success.
        for (uint64_t a = kDescriptors + 96; a + 48 <= kData + 0x700; a += 48)
            image.Put32(a, 0x12345678);
        BinaryFile &file = image.Open();
        X86VBCompiler msvb6;
        EXPECT_TRUE(msvb6.AnalyzeEntry(Address(kText), &file));
    }
}

TEST(X86CompilerTest, ProcessorForwardsToItsModels)
{
    // The processor object comes from the registry and keeps currentCompiler between calls.
    X86Processor &cpu = *static_cast<X86Processor *>(GetX86Processor());
    Image image;
    BuildVBProgram(image);
    BinaryFile &file = image.Open();
    // At kText the VB start-up is recognised and msvb6 is chosen. At kText + 1 there is no push,
    // so msvc6 is chosen, and it stays current for FindNextProcStart below.
    EXPECT_TRUE(cpu.IdentifyCompiler(Address(kText), &file));
    EXPECT_EQ(cpu.currentCompiler, cpu.msvb6);
    EXPECT_TRUE(cpu.IdentifyCompiler(Address(kText + 1), &file));
    EXPECT_EQ(cpu.currentCompiler, cpu.msvc6);

    Image code;
    code.AddSection(kText, 0x20, kSectRead | kSectExecute);
    // Two sequences start at kText + 8 and kText + 13; the expected start is kText + 13, the push
    // ebp of the second sequence.
    code.Put(kText + 8, {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x55, 0x8B, 0xEC, 0x83, 0xC4, 0xF8});
    BinaryFile &codeFile = code.Open();
    Address address(kText);
    EXPECT_TRUE(cpu.FindNextProcStart(address, &codeFile));
    EXPECT_EQ(address.Value(), kText + 13);
}

} // namespace
