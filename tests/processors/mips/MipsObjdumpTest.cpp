// The .text of real MIPS programs (both byte orders, see
// tests/fixtures/mips/regenerate.sh) decoded and compared line by line
// with the listing of `objdump -d -M no-aliases`, after turning objdump's
// number forms into ours.
//
// Normalisation of an objdump line (mnemonic, operands) into our text:
//   operand kinds by mnemonic, kNormal below:
//     R  register, kept                     M  offset(base), kept
//     (objdump's "at" is our "AT", also as a base register)
//     S  signed decimal  -> "#0x%lx" of it sign-extended to 64 bits
//     U  hexadecimal     -> "#0x%lx"
//     H  lui hexadecimal -> "#0x%lx" of it shifted left by 16
//     A  shift amount, hexadecimal -> "#%ld"
//     C  trap code, hexadecimal    -> "#%ld"
//     B  branch or jump target "addr" (hex, no prefix) -> "0x%lx"
//   rewrites before that:
//     jalr rs            -> jalr ra,rs   (objdump leaves out rd = ra)
//     div/divu zero,a,b  -> div/divu a,b
//     negu rd,rt         -> subu rd,zero,rt (objdump keeps this alias)
//     break code         -> break        (we show no code)
//   a mnemonic missing from kNormal is one our decoder does not know: the
//   expected text is "Unknown opcode 0x%08lx" of the word (seh, madd...).
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/PoolAllocator.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "ircore/TempCounter.h"
#include "processors/ProcessorRegistry.h"
#include "processors/mips/MipsProcessor.h"
#include "processors/mips/MipsDecoder.h"
#include "processors/mips/MipsDisassembler.h"

namespace {

const std::map<std::string, std::string> kNormal = {
    {"add", "RRR"},   {"addu", "RRR"},  {"sub", "RRR"},   {"subu", "RRR"},  {"and", "RRR"},
    {"or", "RRR"},    {"xor", "RRR"},   {"nor", "RRR"},   {"slt", "RRR"},   {"sltu", "RRR"},
    {"movn", "RRR"},  {"movz", "RRR"},  {"mul", "RRR"},  {"sllv", "RRR"},  {"srlv", "RRR"},  {"srav", "RRR"},
    {"addi", "RRS"},  {"addiu", "RRS"}, {"slti", "RRS"},  {"sltiu", "RRS"}, {"andi", "RRU"},
    {"ori", "RRU"},   {"xori", "RRU"},  {"lui", "RH"},    {"sll", "RRA"},   {"srl", "RRA"},
    {"sra", "RRA"},   {"mult", "RR"},   {"multu", "RR"},  {"div", "RR"},    {"divu", "RR"},
    {"mfhi", "R"},    {"mflo", "R"},    {"mthi", "R"},    {"mtlo", "R"},    {"jr", "R"},
    {"jalr", "RR"},   {"teq", "RRC"},   {"tne", "RRC"},   {"beq", "RRB"},   {"bne", "RRB"},
    {"bgez", "RB"},   {"bgezal", "RB"}, {"bltz", "RB"},   {"bltzal", "RB"}, {"blez", "RB"},
    {"bgtz", "RB"},   {"j", "B"},       {"jal", "B"},     {"lb", "RM"},     {"lbu", "RM"},
    {"lh", "RM"},     {"lhu", "RM"},    {"lw", "RM"},     {"lwl", "RM"},    {"lwr", "RM"},
    {"sb", "RM"},     {"sh", "RM"},     {"sw", "RM"},     {"swl", "RM"},    {"swr", "RM"},
    {"break", ""},    {"syscall", ""},  {"sync", ""},    {"seb", "RR"},    {"seh", "RR"},
    {"madd", "RR"},   {"maddu", "RR"},  {"msub", "RR"},   {"msubu", "RR"},
    {"ext", "RRAA"},  {"ins", "RRAA"},  {"ror", "RRA"},   {"rorv", "RRR"},  {"wsbh", "RR"},
    {"clz", "RR"},    {"rdhwr", "RR"},
};

std::vector<std::string> SplitCommas(const std::string& s)
{
    std::vector<std::string> out;
    if (s.empty())
        return out;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, ','))
        out.push_back(part);
    return out;
}

std::string Hex(uint64_t v, const char* prefix = "0x")
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%s%" PRIx64, prefix, v);
    return buf;
}

// Our text for one objdump line, by the table above.
std::string Normalise(uint32_t word, std::string mnemonic, const std::string& operandText)
{
    std::vector<std::string> ops = SplitCommas(operandText);
    if (mnemonic == "jalr" && ops.size() == 1)
        ops.insert(ops.begin(), "ra");
    if ((mnemonic == "div" || mnemonic == "divu") && ops.size() == 3 && ops[0] == "zero")
        ops.erase(ops.begin());
    if (mnemonic == "negu" && ops.size() == 2) {
        mnemonic = "subu";
        ops.insert(ops.begin() + 1, "zero");
    }
    if (mnemonic == "break")
        ops.clear();
    auto it = kNormal.find(mnemonic);
    if (it == kNormal.end()) {
        char buf[40];
        std::snprintf(buf, sizeof(buf), "Unknown opcode 0x%08" PRIx32, word);
        return buf;
    }
    const std::string& kinds = it->second;
    if (kinds.size() != ops.size())
        return "<operand count of " + mnemonic + " " + operandText + ">";
    std::string text = mnemonic;
    for (size_t i = 0; i < ops.size(); i++) {
        const std::string& o = ops[i];
        std::string t;
        switch (kinds[i]) {
        case 'R': t = o == "at" ? "AT" : o; break;
        case 'M': t = o.size() > 4 && o.compare(o.size() - 4, 4, "(at)") == 0 ? o.substr(0, o.size() - 4) + "(AT)" : o; break;
        case 'S': t = Hex(uint64_t(std::stoll(o, nullptr, 10)), "#0x"); break;
        case 'U': t = Hex(std::stoull(o, nullptr, 16), "#0x"); break;
        case 'H': t = Hex(std::stoull(o, nullptr, 16) << 16, "#0x"); break;
        case 'A': case 'C': t = "#" + std::to_string(std::stoull(o, nullptr, 16)); break;
        case 'B': t = Hex(std::stoull(o, nullptr, 16)); break;
        }
        text += (i ? "," : " ") + t;
    }
    return text;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The .text section of a 32-bit ELF file: its address and bytes. Every
// field is checked against the file's size.
struct TextSection {
    uint64_t address = 0;
    std::vector<uint8_t> bytes;
    bool bigEndian = false;
};

bool FindText(const std::vector<uint8_t>& f, TextSection& out)
{
    if (f.size() < 52 || std::memcmp(f.data(), "\x7F" "ELF", 4) != 0 || f[4] != 1)
        return false;
    out.bigEndian = f[5] == 2;
    auto u16 = [&](size_t o) -> uint32_t {
        return out.bigEndian ? (f[o] << 8 | f[o + 1]) : (f[o + 1] << 8 | f[o]);
    };
    auto u32 = [&](size_t o) -> uint32_t {
        uint32_t w = 0;
        WordReader(f.data(), f.size(), MipsByteOrder(out.bigEndian)).Peek32(o, w);
        return w;
    };
    uint64_t shoff = u32(32), shentsize = u16(46), shnum = u16(48), shstrndx = u16(50);
    if (shentsize < 40 || shoff + shnum * shentsize > f.size() || shstrndx >= shnum)
        return false;
    uint64_t strOff = u32(size_t(shoff + shstrndx * shentsize + 16));
    for (uint64_t i = 0; i < shnum; i++) {
        size_t sh = size_t(shoff + i * shentsize);
        uint64_t name = strOff + u32(sh);
        if (name + 6 > f.size() || std::memcmp(&f[size_t(name)], ".text", 6) != 0)
            continue;
        uint64_t off = u32(sh + 16), size = u32(sh + 20);
        if (off + size > f.size())
            return false;
        out.address = u32(sh + 12);
        out.bytes.assign(f.begin() + long(off), f.begin() + long(off + size));
        return true;
    }
    return false;
}

void Compare(const char* program, bool bigEndian, const char* folder = "/mips/", const char* listingSuffix = ".objdump")
{
    std::string dir = std::string(ZAV_FIXTURES_DIR) + folder;
    TextSection text;
    ASSERT_TRUE(FindText(ReadFile(dir + program), text)) << program;
    ASSERT_EQ(text.bigEndian, bigEndian);
    std::ifstream listing(dir + program + listingSuffix);
    ASSERT_TRUE(listing) << program;
    MipsDecoder decoder(bigEndian);
    Processor* processor = bigEndian ? CreateMIPSProcessor() : CreateMIPSLEProcessor();
    ASSERT_NE(processor, nullptr);
    std::string line;
    int lines = 0, known = 0, mismatches = 0;
    while (std::getline(listing, line)) {
        // "  400530:\t27bdffe0 \taddiu\tsp,sp,-32"
        unsigned long long address;
        unsigned word;
        char mnemonic[32] = "", operands[96] = "";
        if (std::sscanf(line.c_str(), " %llx: %x %31s %95s", &address, &word, mnemonic, operands) < 3)
            continue;
        ASSERT_GE(address, text.address);
        uint64_t offset = address - text.address;
        ASSERT_LE(offset + 4, text.bytes.size());
        lines++;
        const uint8_t* at = text.bytes.data() + offset;
        size_t left = text.bytes.size() - size_t(offset);
        char ours[128];
        EXPECT_EQ(MipsDisassemble(at, left, address, bigEndian, ours, sizeof(ours)), 4);
        MipsDecodedInsn insn;
        decoder.DecodeInsn(at, left, address, insn);
        ASSERT_EQ(insn.word, word) << line;
        std::string expected = Normalise(word, mnemonic, operands);
        if (expected.compare(0, 7, "Unknown") != 0)
            known++;
        if (expected != ours && ++mismatches <= 20)
            ADD_FAILURE() << program << ": " << line << "\n  ours:     " << ours << "\n  expected: " << expected;

        // The same text through the processor, and its record split into
        // the mnemonic and operands objdump shows.
        char viaProcessor[128];
        Address at32(address);
        EXPECT_EQ(processor->Disassemble(at, at32, viaProcessor, sizeof(viaProcessor)), 4);
        EXPECT_STREQ(viaProcessor, ours) << line;
        Instruction record;
        record.address = at32;
        std::memcpy(record.bytes, at, left < 16 ? left : 16);
        processor->DecodeInsn(record);
        if (expected.compare(0, 7, "Unknown") != 0) {
            EXPECT_STREQ(record.text, ours) << line;
            std::string split = record.mnemonic;
            for (int i = 0; record.operands[i]; i++)
                split += std::string(i ? "," : " ") + record.operands[i];
            EXPECT_EQ(split, expected) << line;
        }
    }
    EXPECT_EQ(mismatches, 0) << program;
    EXPECT_GT(lines, 100) << program;
    EXPECT_GT(known * 100, lines * 95) << program << ": too few known instructions";
}

TEST(MipsObjdump, PicProgramBigEndian) { Compare("prog-be", true); }
TEST(MipsObjdump, PicProgramLittleEndian) { Compare("prog-el", false); }
TEST(MipsObjdump, DirectProgramBigEndian) { Compare("direct-be", true); }
TEST(MipsObjdump, DirectProgramLittleEndian) { Compare("direct-el", false); }
// MIPS32r2 code: ext, ins, ror, rorv, wsbh, clz and rdhwr among it.
TEST(MipsObjdump, Release2Program) { Compare("bitops-mips-O2", true, "/bitops/", ".text.objdump"); }

// Translation of every word of the real programs through the processor:
// most words are translated, every branch with its delay slot, and every
// temporary is made before it is read.
TEST(MipsObjdump, TranslationOfEveryWord)
{
    for (const char* program : {"prog-be", "prog-el", "direct-be", "direct-el"}) {
        TextSection text;
        ASSERT_TRUE(FindText(ReadFile(std::string((ZAV_FIXTURES_DIR + "/mips/")) + program), text));
        Processor* processor = text.bigEndian ? CreateMIPSProcessor() : CreateMIPSLEProcessor();
        ASSERT_NE(processor, nullptr);
        processor->pic = program[0] == 'p';
        PoolAllocator nodes{"fixture.nodes", sizeof(MicroInstruction)};
        PoolAllocator locs{"fixture.locs", sizeof(Location)};
        int words = 0, translated = 0;
        for (size_t off = 0; off + 4 <= text.bytes.size(); off += 4) {
            words++;
            InsnCode code;
            code.address = Address(text.address + off);
            gTempCounter = 0;
            size_t left = text.bytes.size() - off;
            ASSERT_TRUE(processor->GenerateCode(code, text.bytes.data() + off, uint16_t(left < 16 ? left : 16),
                                                &nodes, &locs));
            translated += code.translated;
            ASSERT_EQ(code.translated != 0, code.Count() > 0);
            int made = 0;
            for (const MicroInstruction* m : code.items) {
                const Location* operands[] = {m->a, m->b, m->c};
                for (int k = 0; k < 3; k++) {
                    const Location* l = operands[k];
                    if (!l || l->kind != kLocTemp)
                        continue;
                    if (l->value > made) {
                        EXPECT_EQ(k, 0) << program << " at " << Hex(text.address + off);
                        made = int(l->value);
                    }
                }
            }
            EXPECT_EQ(made, gTempCounter) << program << " at " << Hex(text.address + off);
            // The pools keep records, not what they own: named places (hi,
            // lo, the f registers) give their names back here.
            for (MicroInstruction* m : code.items)
                for (Location* l : {m->a, m->b, m->c})
                    if (l && l->kind == kLocName)
                        l->name.Clear();
        }
        processor->pic = 0;
        EXPECT_GT(translated * 100, words * 85) << program << ": " << translated << " of " << words;
    }
}

// Classification over a real program: every lw t9,x(gp) followed by
// jalr ra,t9 is one 12-byte GOT call, jr ra is a return and jr t9 an
// indirect jump.
TEST(MipsObjdump, ClassificationOfPicProgram)
{
    for (const char* program : {"prog-be", "prog-el"}) {
        TextSection text;
        ASSERT_TRUE(FindText(ReadFile(std::string((ZAV_FIXTURES_DIR + "/mips/")) + program), text));
        MipsDecoder decoder(text.bigEndian);
        int gotCalls = 0, returns = 0, indirectJumps = 0;
        for (size_t off = 0; off + 4 <= text.bytes.size(); off += 4) {
            MipsDecodedInsn insn;
            decoder.DecodeInsn(text.bytes.data() + off, text.bytes.size() - off, text.address + off, insn);
            if (insn.flags & kMipsInsnGotCall) {
                gotCalls++;
                EXPECT_EQ(insn.length, 12);
                EXPECT_LT(insn.gotOffset, 0);
            }
            if (insn.flags & kMipsInsnReturn) {
                returns++;
                EXPECT_EQ(insn.word, 0x03E00008u);
            }
            if (insn.flags == (kMipsInsnJump | kMipsInsnIndirect)) {
                indirectJumps++;
                EXPECT_EQ(insn.word, 0x03200008u);  // jr t9 in the tm_clones helpers
            }
        }
        EXPECT_GE(gotCalls, 2) << program;
        EXPECT_GE(returns, 8) << program;
        EXPECT_EQ(indirectJumps, 2) << program;
    }
}

}  // namespace
