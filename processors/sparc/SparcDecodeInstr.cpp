// SPARC instruction decoder entry points: word reading and the dispatch by
// the op field to the format decoders.
#include "processors/sparc/SparcDecodeInstr.h"

#include "processors/WordReader.h"
#include "processors/sparc/decode.h"

char* sparc_decode_instr(uint32_t word, uint32_t address, char* buf, size_t size)
{
    // A null buffer or zero size returns buf untouched, since not even the terminator fits.
    if (buf == nullptr || size == 0)
        return buf;
    buf[0] = '\0';
    sparc_decoder::Fields f = sparc_decoder::Split(word, address);
    switch (f.op) {
    case 1:  // call: 30-bit word displacement, wrapping in 32 bits
        // The shifted field is added in 32 bits: disp30 0x3FFFFFFF at address 0x1000 gives
        // 0x00000FFC, a call four bytes back.
        sparc_decoder::Emit(buf, size, "call 0x%08x", address + (f.disp30 << 2));
        break;
    case 0:
        sparc_decoder::table_f2(f, buf, size);
        break;
    case 2:
        sparc_decoder::arithmetic(f, buf, size);
        break;
    default:
        // On SPARC, op 3 is the load and store format, and it is what reaches this default.
        sparc_decoder::memory(f, buf, size);
        break;
    }
    return buf;
}

int sparc_disassemble(uint32_t word, uint32_t address, char* buf, size_t size)
{
    sparc_decode_instr(word, address, buf, size);
    // The length is 4 whatever the buffer, even when nothing was written.
    return kSparcInsnLength;
}

int SparcDisassemble(const uint8_t* bytes, size_t size, uint64_t address, char* text, size_t textSize)
{
    uint32_t word;
    if (!WordReader::Word32(bytes, size, ByteOrder::Big, word)) {
        if (text != nullptr && textSize > 0) {
            // With one byte of room, only the NUL fits.
            text[0] = textSize > 1 ? '?' : '\0';
            if (textSize > 1)
                text[1] = '\0';
        }
        return 0;
    }
    return sparc_disassemble(word, (uint32_t)address, text, textSize);
}
