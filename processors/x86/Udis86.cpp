// The udis86 1.6 calls over the Zydis decoder: Zydis decodes, and the text is
// built here from its instruction and operands in udis86 1.6's Intel style.
#include "processors/x86/Udis86.h"

namespace {

// The two decoders, set up once: mode 32 and mode 64 (16 for completeness).
struct Decoders
{
    // Six decoders in all, a full and a minimal one for each of modes 16, 32 and 64. Decode picks
    // one by dis_mode and by whether operands are wanted.
    ZydisDecoder mode16;
    ZydisDecoder mode32;
    ZydisDecoder mode64;
    // The same without operands (Zydis's minimal mode).
    ZydisDecoder minimal16;
    ZydisDecoder minimal32;
    ZydisDecoder minimal64;

    // All six decoders turn MPX, LZCNT, TZCNT, CLDEMOTE and WBNOINVD off and CET on, so they read
    // the same instruction set. Only the mode 64 ones add AMD branches, and only the minimal ones
    // skip operands.
    static void Setup(ZydisDecoder& d, ZydisMachineMode mode, ZydisStackWidth width, bool minimal = false)
    {
        ZydisDecoderInit(&d, mode, width);
        ZydisDecoderEnableMode(&d, ZYDIS_DECODER_MODE_MPX, ZYAN_FALSE);
        ZydisDecoderEnableMode(&d, ZYDIS_DECODER_MODE_LZCNT, ZYAN_FALSE);
        ZydisDecoderEnableMode(&d, ZYDIS_DECODER_MODE_TZCNT, ZYAN_FALSE);
        ZydisDecoderEnableMode(&d, ZYDIS_DECODER_MODE_CLDEMOTE, ZYAN_FALSE);
        ZydisDecoderEnableMode(&d, ZYDIS_DECODER_MODE_WBNOINVD, ZYAN_FALSE);
        ZydisDecoderEnableMode(&d, ZYDIS_DECODER_MODE_CET, ZYAN_TRUE);
        // 66-prefixed near branches keep their 16-bit displacement, as udis86 reads them.
        if (mode == ZYDIS_MACHINE_MODE_LONG_64)
            ZydisDecoderEnableMode(&d, ZYDIS_DECODER_MODE_AMD_BRANCHES, ZYAN_TRUE);
        if (minimal)
            ZydisDecoderEnableMode(&d, ZYDIS_DECODER_MODE_MINIMAL, ZYAN_TRUE);
    }

    Decoders()
    {
        Setup(mode16, ZYDIS_MACHINE_MODE_LEGACY_16, ZYDIS_STACK_WIDTH_16);
        Setup(mode32, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32);
        Setup(mode64, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
        Setup(minimal16, ZYDIS_MACHINE_MODE_LEGACY_16, ZYDIS_STACK_WIDTH_16, true);
        Setup(minimal32, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32, true);
        Setup(minimal64, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64, true);
    }
};

const Decoders& GetDecoders()
{
    // A function-local static is built on the first call, as C++ guarantees, and is then shared
    // read-only by every decode.
    static const Decoders decoders;
    return decoders;
}

}  // namespace

void ud_init(ud_t* u)
{
    u->inp_buf = nullptr;
    u->inp_buf_size = 0;
    u->inp_end = 0;
    u->dis_mode = 32;
    u->pc = 0;
    u->insn_offset = 0;
    u->inp_ctr = 0;
    u->translator = nullptr;
    u->insn_buffer[0] = '\0';
    // The call makes the decoders get built here instead of during the first decode.
    GetDecoders();
}

void ud_set_mode(ud_t* u, uint8_t mode)
{
    // Any value other than 16 or 64 becomes 32; 8, for example, gives 32.
    u->dis_mode = (mode == 16 || mode == 64) ? mode : 32;
}

void ud_set_pc(ud_t* u, uint64_t pc)
{
    u->pc = pc;
}

void ud_set_syntax(ud_t* u, ud_translator_t translator)
{
    u->translator = translator;
}

void ud_set_input_buffer(ud_t* u, const uint8_t* buffer, size_t size)
{
    u->inp_buf = buffer;
    // A null buffer counts as empty, whatever size is passed. Clearing inp_end lets decoding start
    // again on the new input.
    u->inp_buf_size = buffer ? size : 0;
    u->inp_end = 0;
}

unsigned int ud_disassemble(ud_t* u)
{
    unsigned int length = ud_decode(u);
    // Text is printed only for a decoded instruction with a syntax set. Otherwise insn_buffer
    // stays as Decode emptied it.
    if (length && u->translator)
        u->translator(u);
    return length;
}

namespace {

unsigned int Decode(ud_t* u, bool minimal)
{
    // The last result is cleared first, so a failure leaves empty text, length 0 and insn_offset
    // at the current pc.
    u->insn_buffer[0] = '\0';
    u->inp_ctr = 0;
    u->insn_offset = u->pc;
    u->operands_decoded = false;
    // Once inp_end is set, each later call answers 0 until ud_set_input_buffer clears it.
    if (u->inp_end || u->inp_buf_size == 0)
    {
        u->inp_end = 1;
        return 0;
    }
    const Decoders& decoders = GetDecoders();
    const ZydisDecoder* decoder =
        minimal ? (u->dis_mode == 64 ? &decoders.minimal64 : u->dis_mode == 16 ? &decoders.minimal16 : &decoders.minimal32)
                : (u->dis_mode == 64 ? &decoders.mode64 : u->dis_mode == 16 ? &decoders.mode16 : &decoders.mode32);
    // Zydis gets at most its maximum instruction length in bytes, and fewer when the buffer ends
    // sooner.
    size_t avail = u->inp_buf_size < ZYDIS_MAX_INSTRUCTION_LENGTH ? u->inp_buf_size
                                                                   : ZYDIS_MAX_INSTRUCTION_LENGTH;
    ZydisDecoderContext context;
    // When decoding fails, neither the input nor pc moves and inp_end stays clear, so the next
    // call reads the same bytes again.
    if (!ZYAN_SUCCESS(ZydisDecoderDecodeInstruction(decoder, &context, u->inp_buf, avail, &u->insn)))
        return 0;
    if (!minimal)
    {
        // Only the visible operands are decoded, into the operand array sized for them.
        if (!ZYAN_SUCCESS(ZydisDecoderDecodeOperands(decoder, &context, &u->insn, u->operand,
                                                     u->insn.operand_count_visible)))
            return 0;
        u->operands_decoded = true;
    }
    // Input and pc advance by the length. A 3-byte instruction at pc 0x1000 leaves pc 0x1003 and
    // insn_offset 0x1000.
    u->inp_ctr = u->insn.length;
    u->inp_buf += u->inp_ctr;
    u->inp_buf_size -= u->inp_ctr;
    u->pc += u->inp_ctr;
    if (u->inp_buf_size == 0)
        u->inp_end = 1;
    return u->inp_ctr;
}

}  // namespace

unsigned int ud_decode(ud_t* u)
{
    return Decode(u, false);
}

unsigned int ud_decode_minimal(ud_t* u)
{
    return Decode(u, true);
}

char* ud_insn_asm(ud_t* u)
{
    return u->insn_buffer;
}
