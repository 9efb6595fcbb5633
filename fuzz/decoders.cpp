// Fuzz target: the instruction decoders. The first input byte picks a
// registered processor (and, for x86, the decoding width and a short text
// buffer); bytes 1 to 4 give the start address; the rest is code, walked
// instruction by instruction through Disassemble, DecodeInsn and
// GenerateCode. Every call gets a heap copy of exactly the bytes it may
// read, so that a read past them is caught.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "foundation/PoolAllocator.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "processors/Instruction.h"
#include "processors/Processor.h"
#include "processors/ProcessorRegistry.h"
#include "processors/TranslationPools.h"

namespace {

// Most instructions walked per input.
const size_t kMaxSteps = 2048;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    static Processor *processors[kRegisteredProcessorCount] = {};
    static bool made = false;
    if (!made) {
        made = true;
        for (int i = 0; i < kRegisteredProcessorCount; ++i)
            processors[i] = kProcessorMakers[i]();
    }
    const uint8_t selector = data[0];
    Processor *cpu = processors[selector % kRegisteredProcessorCount];
    if (!cpu)
        return 0;
    // x86_64 decodes 64-bit code; x86 32-bit or, now and then, 16-bit code.
    int16_t mode = 32;
    if (selector % kRegisteredProcessorCount == 0)
        mode = 64;
    else if (selector % kRegisteredProcessorCount == 1 && (selector & 0x40))
        mode = 16;
    const int textSize = (selector & 0x80) ? 1 + (selector >> 3) % 24 : Instruction::kTextSize;
    uint32_t start = static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8 |
                     static_cast<uint32_t>(data[3]) << 16 | static_cast<uint32_t>(data[4]) << 24;
    data += 5;
    size -= 5;

    int maxLength = cpu->GetMaxInsnLength();
    if (maxLength < 1 || maxLength > Instruction::kByteCount)
        maxLength = Instruction::kByteCount;
    int step = std::max(1, cpu->GetMinInsnLength());

    TranslationPools pools("fuzz.nodes", "fuzz.locs");
    size_t offset = 0;
    for (size_t steps = 0; offset < size && steps < kMaxSteps; ++steps) {
        const size_t left = size - offset;
        const Address address(static_cast<uint64_t>(start) + offset);

        // Disassemble reads up to the longest instruction: the missing
        // bytes are zero, as past the end of a section.
        std::unique_ptr<uint8_t[]> window(new uint8_t[maxLength]());
        std::memcpy(window.get(), data + offset, std::min(left, static_cast<size_t>(maxLength)));
        std::unique_ptr<char[]> text(new char[textSize]());
        Address at = address;
        int length = cpu->Disassemble(window.get(), at, text.get(), textSize);
        if (strnlen(text.get(), textSize) >= static_cast<size_t>(textSize))
            __builtin_trap(); // text not ended inside the buffer

        Instruction insn;
        insn.address = address;
        insn.mode = mode;
        std::memcpy(insn.bytes, data + offset, std::min(left, sizeof insn.bytes));
        cpu->DecodeInsn(insn);
        insn.SplitOperands();

        // GenerateCode gets only the bytes that are there.
        const uint16_t codeLength = static_cast<uint16_t>(std::min(left, static_cast<size_t>(maxLength)));
        std::unique_ptr<uint8_t[]> code(new uint8_t[codeLength]);
        std::memcpy(code.get(), data + offset, codeLength);
        InsnCode insnCode;
        insnCode.address = address;
        cpu->GenerateCode(insnCode, code.get(), codeLength, &pools.nodes, &pools.locs);
        insnCode.items.RemoveAll();
        pools.Reset();

        if (length < step || length > maxLength)
            length = insn.length >= step && insn.length <= maxLength ? insn.length : step;
        offset += static_cast<size_t>(length);
    }
    return 0;
}
