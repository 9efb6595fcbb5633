// The .text of real PowerPC programs (tests/fixtures/ppc, built by
// regenerate.sh) decodes to the same instructions as
// `powerpc-linux-gnu-objdump -d -m powerpc:common -M raw`, compared through
// the canonical forms of PPCObjdumpForm.h.
#include "foundation/PoolAllocator.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "processors/ppc/PPCDecoder.h"
#include "processors/ppc/PPCProcessor.h"
#include "processors/WordReader.h"
#include "processors/TranslationPools.h"
#include "tests/processors/ppc/PPCObjdumpForm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string FixturePath(const std::string &name)
{
    return std::string(ZAV_FIXTURES_DIR) + "/ppc/" + name;
}

std::vector<uint8_t> ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One instruction line of the listing.
struct ListedInsn {
    uint32_t word;
    std::string text;
};

// Instruction lines of an objdump -d listing by address; the address of
// the first one in *start.
std::map<uint32_t, ListedInsn> ReadListing(const std::string &path, uint32_t *start)
{
    std::map<uint32_t, ListedInsn> rows;
    std::ifstream in(path);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        size_t t1 = line.find('\t');
        if (t1 == std::string::npos || line.find(':') > t1)
            continue;
        size_t t2 = line.find('\t', t1 + 1);
        if (t2 == std::string::npos)
            continue;
        unsigned b[4];
        if (sscanf(line.c_str() + t1 + 1, "%x %x %x %x", &b[0], &b[1], &b[2], &b[3]) != 4)
            continue;
        uint32_t address = static_cast<uint32_t>(strtoul(line.c_str(), nullptr, 16));
        rows[address] = {(b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3], line.substr(t2 + 1)};
        if (first) {
            *start = address;
            first = false;
        }
    }
    return rows;
}

void CompareFixture(const std::string &name)
{
    const std::vector<uint8_t> text = ReadBytes(FixturePath(name + ".text"));
    uint32_t start = 0;
    const auto listing = ReadListing(FixturePath(name + ".objdump"), &start);
    ASSERT_FALSE(text.empty()) << name;
    ASSERT_EQ(text.size() % 4, 0u) << name;
    ASSERT_EQ(listing.size(), text.size() / 4) << name;
    int compared = 0;
    for (size_t off = 0; off + 4 <= text.size(); off += 4) {
        const uint32_t address = start + static_cast<uint32_t>(off);
        char ours[kPPCTextSize];
        ASSERT_EQ(ppc_disassemble_bytes(text.data() + off, text.size() - off, address, ours,
                                        sizeof ours),
                  4);
        auto it = listing.find(address);
        ASSERT_NE(it, listing.end()) << name << " at " << std::hex << address;
        uint32_t word = 0;
        WordReader::Word32(text.data() + off, 4, ByteOrder::Big, word);
        ASSERT_EQ(it->second.word, word) << "listing and .text disagree at " << std::hex << address;
        EXPECT_EQ(ppcform::CanonOurs(ours), ppcform::CanonObjdump(it->second.text))
            << name << " at 0x" << std::hex << address << ": ours \"" << ours
            << "\", objdump \"" << it->second.text << "\"";
        ++compared;
    }
    EXPECT_GT(compared, 50);
}

TEST(PPCFixture, ExecutableTextMatchesObjdump) { CompareFixture("calc"); }
TEST(PPCFixture, SixtyFourBitObjectMatchesObjdump) { CompareFixture("wide"); }
TEST(PPCFixture, LoopObjectMatchesObjdump) { CompareFixture("loop"); }

// What the processor's classification must give for a branch that objdump
// lists as "b T", "bl T" or "bc BO,BI,T": b a jump, bl (and bcl that
// branches always) a call unless T is the next instruction (the get-PC
// idiom, no call), bc a
// conditional jump when it decrements the count register without a
// condition (bdnz, bdz) or tests a condition bit other than so without
// decrementing; all with the target T. Anything else: nothing.
struct ExpectedClass {
    bool classified = false;
    uint32_t flags = 0;
    uint32_t target = 0;
};

ExpectedClass ExpectedFromObjdump(const std::string &text, uint32_t address)
{
    ExpectedClass e;
    std::istringstream in(text);
    std::string mnemonic, operands;
    in >> mnemonic >> operands;
    std::vector<std::string> parts;
    std::stringstream split(operands);
    for (std::string part; std::getline(split, part, ',');)
        parts.push_back(part);
    if (parts.empty())
        return e;
    const uint32_t target = static_cast<uint32_t>(strtoul(parts.back().c_str(), nullptr, 16));
    const bool nextInsn = target == address + 4;
    if (mnemonic == "b" && parts.size() == 1) {
        e = {true, kInsnJump | kInsnDirect, target};
    } else if (mnemonic == "bl" && parts.size() == 1) {
        if (!nextInsn)
            e = {true, kInsnCall | kInsnDirect, target};
    } else if (mnemonic == "bcl" && parts.size() == 3 &&
               (strtoul(parts[0].c_str(), nullptr, 10) & 0x14) == 0x14) {
        // branch always and link: the decoder's bl; PIC code's bcl 20,31,$+4
        // only reads the address
        if (!nextInsn)
            e = {true, kInsnCall | kInsnDirect, target};
    } else if (mnemonic == "bc" && parts.size() == 3) {
        const unsigned bo = static_cast<unsigned>(strtoul(parts[0].c_str(), nullptr, 10));
        const std::string &bi = parts[1];
        const bool so = bi.size() >= 2 && bi.compare(bi.size() - 2, 2, "so") == 0;
        // BO 16 and 18 (bdnz, bdz), also with the branch-prediction bit 1 or 8 set
        const bool countOnly = (bo & 0x16) == 0x10;
        const bool conditionOnly = (bo & 0x14) == 0x04 && !so;
        if (countOnly || conditionOnly)
            e = {true, kInsnJump | kInsnDirect | kInsnConditional, target};
    }
    return e;
}

// Every instruction of a fixture through the processor: branches are
// classified as objdump's listing says, and translation never fails
// half-way (a translated instruction has micro-instructions, an
// untranslated one none).
void ClassifyFixture(const std::string &name, int minBranches)
{
    const std::vector<uint8_t> text = ReadBytes(FixturePath(name + ".text"));
    uint32_t start = 0;
    const auto listing = ReadListing(FixturePath(name + ".objdump"), &start);
    ASSERT_FALSE(text.empty()) << name;
    PPCProcessor cpu;
    TranslationPools pools("test.ppc.fixture.nodes", "test.ppc.fixture.locs");
    int branches = 0, translated = 0;
    for (size_t off = 0; off + 4 <= text.size(); off += 4) {
        const uint32_t address = start + static_cast<uint32_t>(off);
        auto it = listing.find(address);
        ASSERT_NE(it, listing.end());
        Instruction insn;
        insn.address = Address(address);
        memcpy(insn.bytes, text.data() + off, 4);
        const bool answer = cpu.DecodeInsn(insn);
        const ExpectedClass e = ExpectedFromObjdump(it->second.text, address);
        if (e.classified) {
            ++branches;
            EXPECT_TRUE(answer) << insn.text;
            EXPECT_EQ(insn.flags, e.flags) << insn.text << " / " << it->second.text;
            EXPECT_EQ(insn.target.Value(), e.target) << insn.text;
        } else if (insn.flags & (kInsnJump | kInsnCall)) {
            // bctr is the one jump objdump lists otherwise (bcctr 20,...);
            // a conditional return (bclr 12,eq) falls through when not taken.
            const std::string m = insn.mnemonic;
            EXPECT_TRUE(m == "bctr" || (m == "bclr" && (insn.flags & kInsnConditional))) << it->second.text;
        }

        InsnCode code;
        code.address = Address(address);
        const bool made = cpu.GenerateCode(code, insn.bytes, 4, &pools.nodes, &pools.locs);
        EXPECT_EQ(made, code.Count() > 0) << insn.text;
        translated += made;
    }
    EXPECT_GE(branches, minBranches) << name;
    EXPECT_GT(translated * 2, static_cast<int>(text.size() / 4)) << name;
}

TEST(PPCFixture, ProcessorClassifiesLikeObjdump)
{
    ClassifyFixture("calc", 20);
    ClassifyFixture("loop", 4);  // two bdnz back edges, two bc ne
}

// The normalisation itself, on the forms where the two texts differ most.
TEST(PPCFixture, CanonicalFormsAgree)
{
    struct Case {
        const char *ours;
        const char *objdump;
    } cases[] = {
        {"li r3,0", "addi    r3,0,0"},
        {"lis r3,0xffff0000", "addis   r3,0,-1"},
        {"mr r31,r3", "or      r31,r3,r3"},
        {"or r4,r5,r3", "or      r4,r3,r5"},
        {"nop", "ori     r0,r0,0"},
        {"cmpi cr7,r3,0", "cmpi    cr7,0,r3,0"},
        {"cmpli cr7,r3,-1", "cmpli   cr7,0,r3,65535"},
        {"mfspr r0,lr", "mfspr   r0,8"},
        {"blr ", "bclr    20,lt,0"},
        {"bctr ", "bcctr   20,lt,0"},
        {"bc cr1,ge,0x5c", "bc      4,4*cr1+lt,5c <f+0x1c>"},
        {"bdnz 0x40", "bc      16,lt,40 <g>"},
        {"fadd fr1,fr2,fr3 ", "fadd    f1,f2,f3"},
        {"creqv cr6:eq,cr6:eq,cr6:eq", "creqv   4*cr6+eq,4*cr6+eq,4*cr6+eq"},
        {"lwz r0,0x14(r1)", "lwz     r0,20(r1)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ppcform::CanonOurs(c.ours), ppcform::CanonObjdump(c.objdump)) << c.ours;
    // A real difference stays visible.
    EXPECT_NE(ppcform::CanonOurs("addi r3,r3,9"), ppcform::CanonObjdump("addi    r3,r3,10"));
}

}  // namespace
