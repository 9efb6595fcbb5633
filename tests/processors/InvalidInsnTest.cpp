// Each processor's flow decoding marks a word that is no instruction
// invalid (the code walker ends a path at a run of them) and leaves every
// instruction a compiler makes valid, traps and padding included.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "processors/Instruction.h"
#include "processors/Processor.h"
#include "processors/ProcessorRegistry.h"

namespace {

// One byte sequence for one processor and whether decoding must flag it invalid; what names the
// case in failure messages.
struct InvalidCase {
    // A factory in the shape of the registry's makers, so each case obtains its own processor.
    Processor *(*cpu)();
    std::vector<uint8_t> bytes;
    bool invalid;
    const char *what;
};

// Decodes the bytes on a fresh Instruction at a fixed address, so every case starts from the same
// record, through DecodeFlow or DecodeInsn as flow selects, and answers the invalid flag.
bool DecodesInvalid(Processor &cpu, const std::vector<uint8_t> &bytes, bool flow)
{
    Instruction insn;
    insn.address = Address(0x10000);
    memcpy(insn.bytes, bytes.data(), bytes.size());
    if (flow)
        cpu.DecodeFlow(insn);
    else
        cpu.DecodeInsn(insn);
    return insn.invalid;
}

TEST(InvalidInsn, FlowDecodingMarksWordsOfNoInstruction)
{
    // Each processor gets one word that must be flagged invalid and several that must not, among
    // them traps, padding and, for ARM, forms only the classifier knows.
    const InvalidCase cases[] = {
        {GetX86_64Processor, {0x06, 0x90}, true, "push es in 64-bit code"},
        {GetX86_64Processor, {0x0F, 0x0B}, false, "ud2"},
        {GetX86_64Processor, {0xF4}, false, "hlt"},
        {GetX86_64Processor, {0x00, 0x00}, false, "add [rax], al (zero padding)"},
        {GetX86Processor, {0xFF, 0xFF, 0x90}, true, "FF /7"},
        {GetX86Processor, {0xE8, 0, 0, 0, 0}, false, "call"},
        {CreateMIPSProcessor, {0xEC, 0x00, 0x00, 0x00}, true, "opcode 0x3b"},
        {CreateMIPSProcessor, {0x00, 0x00, 0x00, 0x00}, false, "nop"},
        {CreateMIPSProcessor, {0x00, 0x00, 0x00, 0x0D}, false, "break"},
        {GetPPCProcessor, {0x04, 0x00, 0x00, 0x00}, true, "primary opcode 1"},
        {GetPPCProcessor, {0x7F, 0xE0, 0x00, 0x08}, false, "trap"},
        {GetPPCProcessor, {0x4E, 0x80, 0x00, 0x20}, false, "blr"},
        {GetM68kProcessor, {0xFF, 0xFF}, true, "line F with no coprocessor form"},
        {GetM68kProcessor, {0x4A, 0xFC}, false, "illegal"},
        {GetM68kProcessor, {0x4E, 0x75}, false, "rts"},
        {GetSparcProcessor, {0x80, 0xE8, 0x00, 0x00}, true, "op 2, op3 0x1d"},
        {GetSparcProcessor, {0x00, 0x00, 0x00, 0x00}, false, "unimp 0"},
        {GetSparcProcessor, {0x91, 0xD0, 0x20, 0x10}, false, "ta 16"},
        {GetARMProcessor, {0xF0, 0x00, 0xF0, 0xE7}, true, "permanently undefined"},  // little-endian words
        // (the text decoder knows no BX and BLX; the classifier does)
        {GetARMProcessor, {0x1E, 0xFF, 0x2F, 0xE1}, false, "bx lr"},
        {GetARMProcessor, {0xF8, 0x40, 0x6D, 0xE1}, false, "strd r4, [sp, #-8]!"},
        {GetARMProcessor, {0xD0, 0x00, 0xC1, 0xE1}, false, "ldrd r0, [r1]"},
        {GetARMProcessor, {0x11, 0x0F, 0x6F, 0xE1}, false, "clz r0, r1"},
        {GetARMProcessor, {0x33, 0xFF, 0x2F, 0xE1}, false, "blx r3"},

    };
    // The same bytes go through both decoders, and each must agree with the expected flag.
    for (const InvalidCase &c : cases) {
        Processor *cpu = c.cpu();
        ASSERT_NE(cpu, nullptr) << c.what;
        // The message names the processor as well as the case, since the case texts repeat across
        // processors.
        EXPECT_EQ(DecodesInvalid(*cpu, c.bytes, true), c.invalid) << cpu->name.Text() << ": " << c.what;
        EXPECT_EQ(DecodesInvalid(*cpu, c.bytes, false), c.invalid) << cpu->name.Text() << ": " << c.what;
    }
}

} // namespace
