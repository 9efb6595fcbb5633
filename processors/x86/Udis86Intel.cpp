// udis86 1.6's Intel-syntax text of a Zydis-decoded instruction: prefix words,
// udis86's mnemonic and register names, its memory and number forms and size words.
#include "processors/x86/Udis86.h"
#include "processors/x86/Udis86Tables.h"

namespace {

// Appends to the fixed text buffer of the decoder state; never writes past it.
class TextOut
{
public:
    // end_ is the last byte, kept back for the NUL the destructor writes, so at most size - 1
    // characters are stored. A size of at least 1 is assumed.
    TextOut(char* buffer, size_t size) : p_(buffer), end_(buffer + size - 1) {}
    // The text is ended only when the TextOut goes out of scope. The buffer therefore holds a C
    // string once the translator returns, early returns included.
    ~TextOut() { *p_ = '\0'; }

    void Put(char c)
    {
        // Characters past the room are dropped silently, so long text is cut rather than failed.
        if (p_ < end_)
            *p_++ = c;
    }
    void Put(const char* s)
    {
        while (*s && p_ < end_)
            *p_++ = *s++;
    }
    // "0x" and the number in lowercase hexadecimal.
    void Hex(uint64_t v)
    {
        // Sixteen places hold any 64-bit value. Digits are collected lowest first and put out in
        // reverse: 0x1a0 prints "0x1a0", and 0 prints "0x0".
        char digits[16];
        int n = 0;
        do
        {
            digits[n++] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v);
        Put('0');
        Put('x');
        while (n > 0)
            Put(digits[--n]);
    }
    void Dec(unsigned v)
    {
        // Twelve places hold the at most ten digits of a 32-bit unsigned value. Zero prints "0".
        char digits[12];
        int n = 0;
        do
        {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        while (n > 0)
            Put(digits[--n]);
    }

private:
    char* p_;
    char* end_;
};

uint64_t Mask(uint64_t v, unsigned bits)
{
    // Keeps the low bits, but 64 bits or more return v whole, because shifting a 64-bit value by
    // 64 is undefined.
    return bits >= 64 ? v : (v & ((uint64_t(1) << bits) - 1));
}

const char* SegmentName(uint8_t prefix)
{
    switch (prefix)
    {
    case 0x26: return "es";
    case 0x2e: return "cs";
    case 0x36: return "ss";
    case 0x3e: return "ds";
    case 0x64: return "fs";
    case 0x65: return "gs";
    // Any other byte gives the empty name.
    default: return "";
    }
}

void PutSizeWord(TextOut& out, unsigned bits)
{
    switch (bits)
    {
    case 8: out.Put("byte "); break;
    case 16: out.Put("word "); break;
    case 32: out.Put("dword "); break;
    case 64: out.Put("qword "); break;
    case 80: out.Put("tword "); break;
    // Other widths, such as 128 or 0, get no size word.
    default: break;
    }
}

void PutMemory(TextOut& out, const ud_t* u, const ZydisDecodedOperand& op, const Udis86Prefixes& pfx)
{
    const ZydisDecodedInstruction& in = u->insn;
    out.Put('[');
    // The segment override goes inside the bracket before the base, as in "[fs:eax+0x4]".
    if (pfx.segment)
    {
        out.Put(SegmentName(pfx.segment));
        out.Put(':');
    }
    bool any = false;
    if (op.mem.base != ZYDIS_REGISTER_NONE)
    {
        out.Put(Udis86RegisterName(op.mem.base));
        any = true;
    }
    if (op.mem.index != ZYDIS_REGISTER_NONE)
    {
        if (any)
            out.Put('+');
        out.Put(Udis86RegisterName(op.mem.index));
        any = true;
        // A scale of 1 is not printed.
        if (op.mem.scale > 1)
        {
            out.Put('*');
            out.Dec(op.mem.scale);
        }
    }
    if (op.mem.disp.has_displacement)
    {
        int64_t disp = op.mem.disp.value;
        unsigned size = in.raw.disp.size;
        // 8-bit displacements, and 32-bit ones under 64-bit addressing, print signed: -8 gives
        // "-0x8". The minus takes the place of '+', so it appears even with no base or index.
        if (size == 8 || (size == 32 && in.address_width == 64))
        {
            if (disp < 0)
            {
                out.Put('-');
                out.Hex(uint64_t(-disp));
            }
            else
            {
                if (any)
                    out.Put('+');
                out.Hex(uint64_t(disp));
            }
        }
        else
        {
            // Other displacements print unsigned at their own width. A 32-bit -8 under 32-bit
            // addressing gives "+0xfffffff8", and a size of 0 keeps all 64 bits.
            if (any)
                out.Put('+');
            out.Hex(Mask(uint64_t(disp), size ? size : 64));
        }
    }
    out.Put(']');
}

}  // namespace

Udis86Prefixes Udis86ReadPrefixes(const ZydisDecodedInstruction& in)
{
    Udis86Prefixes p;
    // Only lock, rep, repne and the six segment bytes are recorded. When several segment prefixes
    // appear, the last one wins.
    for (unsigned i = 0; i < in.raw.prefix_count && i < ZYDIS_MAX_INSTRUCTION_LENGTH; ++i)
    {
        uint8_t v = in.raw.prefixes[i].value;
        switch (v)
        {
        case 0xf0:
            p.lock = true;
            break;
        case 0xf2:
            p.repne = true;
            break;
        case 0xf3:
            p.rep = true;
            break;
        case 0x26:
        case 0x2e:
        case 0x36:
        case 0x3e:
        case 0x64:
        case 0x65:
            p.segment = v;
            break;
        default:
            break;
        }
    }
    return p;
}

void ud_translate_intel(ud_t* u)
{
    // A decoding without operands has no text.
    if (!u->operands_decoded)
    {
        u->insn_buffer[0] = '\0';
        return;
    }
    TextOut out(u->insn_buffer, sizeof(u->insn_buffer));
    const ZydisDecodedInstruction& in = u->insn;
    Udis86Prefixes pfx = Udis86ReadPrefixes(in);
    const Udis86InsnInfo info = Udis86Describe(in, u->operand, u->dis_mode);

    // 66 prints the name of the width it switches to: o32 in mode 16 and o16 otherwise. 67
    // likewise prints a16 in mode 32 and a32 otherwise.
    if (info.printO16)
        out.Put(u->dis_mode == 16 ? "o32 " : "o16 ");
    if (info.printAdr)
        out.Put(u->dis_mode == 32 ? "a16 " : "a32 ");
    if (pfx.lock)
        out.Put("lock ");
    // rep and repne are printed only before string instructions; elsewhere F2 and F3 print
    // nothing.
    if (info.isString && pfx.rep)
        out.Put("rep ");
    if (info.isString && pfx.repne)
        out.Put("repne ");
    out.Put(info.mnemonic);
    // A space follows the mnemonic even when no operand follows, so the text can end in a space.
    out.Put(' ');
    if (info.isString)
        return;

    unsigned count = in.operand_count_visible;
    if (count > ZYDIS_MAX_OPERAND_COUNT_VISIBLE)
        count = ZYDIS_MAX_OPERAND_COUNT_VISIBLE;
    bool first = true;
    for (unsigned i = 0; i < count; ++i)
    {
        const ZydisDecodedOperand& op = u->operand[i];
        // A set skip bit hides operand i without adding a comma, because first is left unchanged.
        if (info.skip & (1u << i))
            continue;
        if (!first)
            out.Put(", ");
        first = false;
        bool cast = (info.cast & (1u << i)) != 0;
        switch (op.type)
        {
        case ZYDIS_OPERAND_TYPE_REGISTER:
            // The "st0, " comes before the register itself. The habits set st0First only for x87
            // forms with one visible operand.
            if (info.st0First)
                out.Put("st0, ");
            // A register chosen by the habits replaces Zydis's; NONE means keep Zydis's register.
            out.Put(Udis86RegisterName(info.reg[i] != ZYDIS_REGISTER_NONE ? info.reg[i] : op.reg.value));
            break;
        case ZYDIS_OPERAND_TYPE_MEMORY:
            if (cast)
            {
                PutSizeWord(out, info.castBits[i]);
                // far and near come after the size word, and only when the operand is cast.
                if (info.isFar)
                    out.Put("far ");
                else if (info.isNear)
                    out.Put("near ");
            }
            PutMemory(out, u, op, pfx);
            break;
        case ZYDIS_OPERAND_TYPE_POINTER:
            // A 32-bit pointer (16:16) gets "word" and its offset cut to 16 bits, as in "word
            // 0x10:0x1234". Any other size gets "dword" and the whole offset.
            out.Put(op.size == 32 ? "word " : "dword ");
            out.Hex(op.ptr.segment);
            out.Put(':');
            out.Hex(op.size == 32 ? (op.ptr.offset & 0xffff) : op.ptr.offset);
            break;
        case ZYDIS_OPERAND_TYPE_IMMEDIATE:
            if (cast)
                PutSizeWord(out, info.castBits[i]);
            if (op.imm.is_relative)
            {
                // Relative targets count from the end of the instruction, and outside mode 64 they
                // wrap at the operand width. Offset 0xfff0, length 3 and imm 0x20 with a 16-bit
                // width give 0x10013, which is masked to 0x13.
                uint64_t target = u->insn_offset + in.length + uint64_t(op.imm.value.s);
                if (u->dis_mode != 64)
                    target = Mask(target, in.operand_width == 16 ? 16 : 32);
                out.Hex(target);
            }
            else if (info.immDecimal & (1u << i))
                out.Dec(unsigned(op.imm.value.u));
            else
                out.Hex(info.immValue[i]);
            break;
        default:
            break;
        }
    }
}
