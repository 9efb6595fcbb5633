// X86PlainForms against the decoder: wherever it answers for random bytes,
// the decoder decodes them to the same length and mnemonic, and the
// translation reads the same operand forms from its operands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "processors/Instruction.h"
#include "processors/ProcessorRegistry.h"
#include "processors/x86/X86PlainForms.h"
#include "processors/x86/X86Processor.h"
#include "tests/processors/x86/RandomInstructionBytes.h"

namespace {

std::string Hex(const uint8_t *bytes, int count)
{
    std::string text;
    char hex[4];
    for (int k = 0; k < count; ++k) {
        snprintf(hex, sizeof hex, "%02x ", bytes[k]);
        text += hex;
    }
    return text;
}

// Decodes `bytes` both ways; false when X86PlainForms does not answer.
bool Agrees(const uint8_t *bytes, int available, int mode, uint64_t address)
{
    X86PlainInsn plain;
    if (!X86PlainForms(bytes, available, mode, address, plain))
        return false;
    X86Processor &cpu = *static_cast<X86Processor *>(mode == 64 ? GetX86_64Processor() : GetX86Processor());
    const std::string hex = std::to_string(mode) + ": " + Hex(bytes, available < 15 ? available : 15);
    char text[Instruction::kTextSize];
    const int length = X86Processor::DecodeText(bytes, text, sizeof text, mode, Address(address), available);
    EXPECT_EQ(length, plain.length) << hex;
    X86Processor::Decode(bytes, mode, Address(address), available);
    X86PlainInsn decoded;
    // A register the translation does not know sends both readings to the text.
    if (!cpu.KnowsFormRegisters(plain)) {
        EXPECT_FALSE(cpu.DecodedForms(decoded)) << hex << text;
        return true;
    }
    EXPECT_TRUE(cpu.DecodedForms(decoded)) << hex << text;
    EXPECT_EQ(decoded.mnemonic, plain.mnemonic) << hex << text;
    EXPECT_EQ(decoded.count, plain.count) << hex << text;
    for (int i = 0; i < plain.count && i < decoded.count; ++i) {
        const X86OperandForm &a = plain.forms[i], &b = decoded.forms[i];
        EXPECT_TRUE(SameX86OperandForm(a, b))
            << hex << text << " operand " << i << ": kind " << int(a.kind) << "/" << int(b.kind) << " size "
            << int(a.sizeWord) << "/" << int(b.sizeWord) << " reg " << a.reg << "/" << b.reg << " base " << a.base
            << "/" << b.base << " index " << a.index << "/" << b.index << " scale " << int(a.scale) << "/"
            << int(b.scale) << " value " << a.value << "/" << b.value << " minus " << a.minus << "/" << b.minus
            << " plus " << a.plus << "/" << b.plus;
    }
    return true;
}

TEST(X86PlainFormsTest, AgreesWithTheDecoderWhereItAnswers)
{
    RandomInstructionBytes random(1234);
    int answered = 0;
    for (int i = 0; i < 300000 && !HasFailure(); ++i) {
        const int mode = (i & 1) ? 64 : 32;
        uint8_t bytes[16];
        random.Fill(bytes, sizeof bytes);
        // Near the top of the address space now and then: targets wrap.
        const uint64_t address = (i & 2) ? 0x401000 : (i & 4) ? 0xFFFFFFF0u : 0xFFFFFFFFFFFFFFF0ull;
        if (Agrees(bytes, 16, mode, address))
            ++answered;
    }
    EXPECT_GT(answered, 50000);
}

// Forms random bytes rarely make, each in both modes: endbr64, endbr32,
// calls and jumps through memory and registers, the long no-operation.
TEST(X86PlainFormsTest, RareFormsAgreeWithTheDecoder)
{
    const std::vector<std::vector<uint8_t>> cases = {
        {0xF3, 0x0F, 0x1E, 0xFA}, {0xF3, 0x0F, 0x1E, 0xFB},
        {0xFF, 0x25, 0x10, 0x20, 0x30, 0x00}, {0xFF, 0x15, 0xF0, 0xFF, 0xFF, 0xFF},
        {0xFF, 0x93, 0x10, 0x01, 0x00, 0x00}, {0xFF, 0xE0}, {0xFF, 0xD0}, {0x41, 0xFF, 0xD4},
        {0x0F, 0x1F, 0x44, 0x00, 0x00}, {0x0F, 0x1F, 0x80, 0x00, 0x00, 0x00, 0x00}, {0x0F, 0x1F, 0x00},
    };
    for (const std::vector<uint8_t> &bytes : cases) {
        for (int mode : {32, 64}) {
            if (mode == 32 && bytes[0] == 0x41)
                continue; // a REX byte only in mode 64
            EXPECT_TRUE(Agrees(bytes.data(), static_cast<int>(bytes.size()), mode, 0x401000)) << mode;
        }
    }
}

// An instruction cut short by the bytes given is none; the same bytes whole
// are one.
TEST(X86PlainFormsTest, ReadsOnlyTheBytesGiven)
{
    const uint8_t add[] = {0x81, 0x84, 0x88, 0x10, 0x20, 0x30, 0x40, 0x01, 0x02, 0x03, 0x04}; // 11 bytes
    X86PlainInsn plain;
    for (int available = 1; available < 11; ++available)
        EXPECT_FALSE(X86PlainForms(add, available, 32, 0x1000, plain)) << available;
    EXPECT_TRUE(Agrees(add, 11, 32, 0x1000));
    EXPECT_EQ(plain.length, 0);
}

} // namespace
