// The .text of every ELF fixture walked by GenerateCode's lengths, as the
// procedure decompiler walks a procedure: every step that DecodeInsn calls
// a jump, call or return yields at least one control-transfer
// micro-instruction (conditional goto, goto, call, return), so no branch is
// lost from the intermediate code. A MIPS call through the GOT (lw t9 and
// jalr, one 12-byte step for DecodeInsn) translates as the load and then
// the jalr with its slot: it counts through the jalr.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ircore/ExprNodeKind.h"
#include "ircore/InsnCode.h"
#include "ircore/MicroInstruction.h"
#include "ircore/TempCounter.h"
#include "processors/Instruction.h"
#include "processors/Processor.h"
#include "processors/ProcessorRegistry.h"
#include "processors/TranslationPools.h"

namespace {

// The .text section of an ELF file and the processor of its machine.
struct TextSection {
    std::vector<uint8_t> bytes;
    uint64_t address = 0;
    bool bigEndian = false;
    bool is64 = false;
    const char *processor = nullptr;  // registered name; none for another machine
};

uint64_t Read(const std::vector<uint8_t> &file, size_t at, int size, bool big)
{
    uint64_t v = 0;
    for (int i = 0; i < size; ++i)
        v |= uint64_t(file[at + (big ? size - 1 - i : i)]) << (8 * i);
    return v;
}

// False when the file is no ELF file with a .text section inside it.
bool ReadText(const std::string &path, TextSection &text)
{
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    if (!in.read(magic, 4) || memcmp(magic, "\x7F" "ELF", 4) != 0)
        return false;
    in.seekg(0);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 64 || memcmp(file.data(), "\x7F" "ELF", 4) != 0)
        return false;
    text.is64 = file[4] == 2;
    text.bigEndian = file[5] == 2;
    const bool big = text.bigEndian;
    const int word = text.is64 ? 8 : 4;
    switch (Read(file, 18, 2, big)) {
    case 2: text.processor = "Sparc"; break;
    case 3: text.processor = "x86"; break;
    case 4: text.processor = "m68k"; break;
    case 8: text.processor = big ? "MIPS" : "MIPSLE"; break;
    case 20: text.processor = "PowerPC"; break;
    case 40: text.processor = "ARM"; break;
    case 62: text.processor = "x86_64"; break;
    default: break;
    }
    // An ARM program whose entry has bit 0 set is built in Thumb code,
    // which the ARM processor does not decode.
    if (text.processor && strcmp(text.processor, "ARM") == 0 && (Read(file, 24, word, big) & 1))
        return false;
    const uint64_t shoff = Read(file, text.is64 ? 40 : 32, word, big);
    const size_t entsize = Read(file, text.is64 ? 58 : 46, 2, big);
    const size_t count = Read(file, text.is64 ? 60 : 48, 2, big);
    const size_t strndx = Read(file, text.is64 ? 62 : 50, 2, big);
    if (entsize < (text.is64 ? 64u : 40u) || shoff > file.size() || count > (file.size() - shoff) / entsize ||
        strndx >= count)
        return false;
    // Section header fields: the name (4 bytes at 0), then address, offset
    // and size (4 bytes each at 12, 16, 20; 8 bytes at 16, 24, 32 in ELF64).
    auto field = [&](size_t index, int at32, int at64) {
        return Read(file, shoff + index * entsize + size_t(text.is64 ? at64 : at32), word, big);
    };
    auto nameOf = [&](size_t index) { return Read(file, shoff + index * entsize, 4, big); };
    const uint64_t strOffset = field(strndx, 16, 24);
    for (size_t i = 0; i < count; ++i) {
        const uint64_t name = strOffset + nameOf(i);
        const uint64_t offset = field(i, 16, 24), size = field(i, 20, 32);
        if (name + 6 > file.size() || memcmp(&file[name], ".text", 6) != 0)
            continue;
        if (offset > file.size() || size > file.size() - offset)
            return false;
        text.address = field(i, 12, 16);
        text.bytes.assign(file.begin() + long(offset), file.begin() + long(offset + size));
        return true;
    }
    return false;
}

Processor *Find(const char *name)
{
    for (int i = 0; i < kRegisteredProcessorCount; ++i)
        if (strcmp(kProcessorNames[i], name) == 0)
            return kProcessorMakers[i]();
    return nullptr;
}

bool HasTransfer(const InsnCode &code)
{
    for (int i = 0; i < code.Count(); ++i) {
        const uint32_t op = code.items[i]->op;
        if (op == kExprCondGoto || op == kExprGoto || op == kExprCall || op == kExprReturn)
            return true;
    }
    return false;
}

struct Counts {
    int transfers = 0;   // steps DecodeInsn classifies
    int translated = 0;  // of them, with a control-transfer micro-instruction
    std::vector<std::string> lost;  // "file: address text" of the others (first few)
};

// A trap (x86 hlt and ud2, MIPS break and teq): it ends the path but
// transfers nowhere, and stays an assembly statement.
bool IsTrap(const char *text)
{
    for (const char *trap : {"hlt", "ud2", "break", "teq"}) {
        size_t n = strlen(trap);
        if (strncmp(text, trap, n) == 0 && (text[n] == 0 || text[n] == ' ' || text[n] == '\t'))
            return true;
    }
    return false;
}

void Walk(const std::string &name, const TextSection &text, Processor &cpu, Counts &counts)
{
    cpu.SetFileByteOrder(text.bigEndian);
    TranslationPools pools("test.transfers.nodes", "test.transfers.locs");
    const size_t maxRead = size_t(cpu.GetMaxInsnLength()) < size_t(Instruction::kByteCount)
                               ? size_t(cpu.GetMaxInsnLength())
                               : size_t(Instruction::kByteCount);
    bool gotCallPending = false;
    std::string pendingText;
    size_t offset = 0;
    while (offset < text.bytes.size()) {
        const size_t left = text.bytes.size() - offset;
        const uint64_t address = text.address + offset;
        Instruction insn;
        insn.address = Address(address);
        insn.mode = text.is64 ? 64 : 32;
        memcpy(insn.bytes, &text.bytes[offset], left < maxRead ? left : maxRead);
        cpu.DecodeInsn(insn);

        gTempCounter = 0;
        InsnCode code;
        code.address = Address(address);
        cpu.GenerateCode(code, &text.bytes[offset], uint16_t(left < 64 ? left : 64), &pools.nodes, &pools.locs);
        const bool transfer = HasTransfer(code);

        auto count = [&](bool ok, const std::string &what) {
            counts.transfers++;
            counts.translated += ok;
            if (!ok && counts.lost.size() < 20) {
                char at[32];
                snprintf(at, sizeof at, "0x%llx ", static_cast<unsigned long long>(address));
                counts.lost.push_back(name + ": " + at + what);
            }
        };
        if (gotCallPending) {
            count(transfer, pendingText + " (through the next step)");
            gotCallPending = false;
        } else if (insn.flags & kInsnGotCall) {
            gotCallPending = true;  // the load; the jalr is the next step
            pendingText = insn.text;
        } else if ((insn.flags & (kInsnJump | kInsnCall | kInsnReturn)) && !IsTrap(insn.text)) {
            count(transfer, insn.text);
        }
        pools.Reset();
        offset += code.length > 0 ? code.length : 1;
    }
    cpu.SetFileByteOrder(false);
}

TEST(TransferTranslation, EveryClassifiedTransferOfTheElfFixturesTranslates)
{
    // Every ELF file among the fixtures whose machine is a registered
    // processor (the SPARC V9 one is not).
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(ZAV_FIXTURES_DIR))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    std::map<std::string, Counts> byProcessor;
    int walked = 0;
    for (const std::string &file : files) {
        TextSection text;
        if (!ReadText(file, text) || !text.processor)
            continue;
        Processor *cpu = Find(text.processor);
        ASSERT_NE(cpu, nullptr) << file;
        Walk(file.substr(ZAV_FIXTURES_DIR.size() + 1), text, *cpu, byProcessor[text.processor]);
        walked++;
    }
    EXPECT_GE(walked, 30);
    EXPECT_EQ(byProcessor.size(), 8u);
    for (const auto &entry : byProcessor) {
        const Counts &c = entry.second;
        SCOPED_TRACE(entry.first);
        std::string lost;
        for (const std::string &line : c.lost)
            lost += "\n  " + line;
        EXPECT_GE(c.transfers, 20);
        EXPECT_EQ(c.translated, c.transfers) << "transfers without control-transfer micro-code:" << lost;
        // The counts, for the record.
        printf("%-8s %d transfers, %d translated\n", entry.first.c_str(), c.transfers, c.translated);
    }
}

} // namespace
