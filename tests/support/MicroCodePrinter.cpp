// Compact text of translated micro-code for the processor tests.
#include "tests/support/MicroCodePrinter.h"

#include <cinttypes>
#include <cstdio>

#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "processors/Processor.h"

// Only the processor and name quoting change. hexFrom keeps its default of 256 and the layout
// stays numbered.
MicroCodeStyle MicroCodeStyle::Numbered(Processor *processor)
{
    MicroCodeStyle style;
    style.processor = processor;
    style.quoteNames = true;
    return style;
}

// The processor stays null, so register names come from the function; constants from 10 on are
// written in hexadecimal.
MicroCodeStyle MicroCodeStyle::Named(std::function<std::string(int reg)> registerName)
{
    MicroCodeStyle style;
    style.registerName = std::move(registerName);
    style.hexFrom = 10;
    style.named = true;
    return style;
}

const char *MicroCodePrinter::OpName(uint32_t op)
{
    switch (op) {
    case 1: return "mov";
    case 2: return "add";
    case 3: return "sub";
    case 4: return "mul";
    case 5: return "div";
    case 7: return "and";
    case 8: return "or";
    case 9: return "xor";
    case 13: return "sar";
    case 14: return "shl";
    case 15: return "shr";
    case 26: return "cmp";
    case 35: return "if";
    case 36: return "goto";
    case 37: return "call";
    case 38: return "ret";
    case 39: return "sel";
    case 41: return "frame";
    case 57: return "asm";
    // Any op number not listed reads as "?".
    default: return "?";
    }
}

std::string MicroCodePrinter::LocationText(const Location *loc, int64_t tempBase) const
{
    if (!loc)
        return "-";
    char text[200];
    // Every kind except a register compares its size with otherUsualSize.
    int usual = style_.otherUsualSize;
    switch (loc->kind) {
    case kLocRegister:
        usual = style_.registerUsualSize;
        // The function wins over the processor, and the processor wins over the "rN" fallback.
        if (style_.registerName) {
            snprintf(text, sizeof text, "%s", style_.registerName(loc->reg).c_str());
        } else if (style_.processor) {
            Register *reg = style_.processor->GetRegister(loc->reg);
            snprintf(text, sizeof text, "%s", reg ? reg->name.Text() : "?");
        } else {
            snprintf(text, sizeof text, "r%d", loc->reg);
        }
        break;
    case kLocConstant: {
        int64_t v = loc->value;
        // The magnitude is taken in unsigned arithmetic, so even the most negative value has one.
        // With hexFrom 256, -300 prints as "-0x12c".
        uint64_t mag = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
        // A negative value is written in decimal whatever its magnitude when negativeHex is false.
        bool decimal = mag < style_.hexFrom || (v < 0 && !style_.negativeHex);
        snprintf(text, sizeof text, decimal ? "%s%s%" PRIu64 : "%s%s0x%" PRIx64,
                 style_.constantPrefix, v < 0 ? "-" : "", mag);
        break;
    }
    case kLocTemp:
        // Temporaries are numbered from tempBase: the temporary tempBase + 3 reads "t3".
        snprintf(text, sizeof text, "t%" PRId64, loc->value - tempBase);
        break;
    case kLocName:
        snprintf(text, sizeof text, style_.quoteNames ? "'%s'" : "%s", loc->name.Text());
        break;
    case kLocAbsolute:
        snprintf(text, sizeof text, "@0x%" PRIx64, loc->address.Value());
        break;
    default:
        snprintf(text, sizeof text, "kind%u", loc->kind);
        break;
    }
    std::string out = text;
    // With registerUsualSize 4, a size-2 register reads "r3:2"; with kSizeNotShown no size is
    // written.
    if (usual != MicroCodeStyle::kSizeNotShown && loc->size != usual)
        out += ":" + std::to_string(loc->size);
    if (loc->flags & kLocMemory) {
        // The brackets enclose any size suffix, and memorySizeAfter adds the size once more after
        // them, as in "[r3:2]:2".
        out = "[" + out + "]";
        if (style_.memorySizeAfter)
            out += ":" + std::to_string(loc->size);
    }
    return out;
}

std::string MicroCodePrinter::MicroText(const MicroInstruction &m, int64_t tempBase) const
{
    std::string out;
    if (style_.named) {
        out += OpName(m.op);
        if (style_.showCompareKind && m.compareKind)
            out += "{" + std::to_string(m.compareKind) + "}";
        out += "/" + std::to_string(m.value);
        if (m.flagsMask)
            out += "!" + std::to_string(m.flagsMask);
    } else {
        out += std::to_string(m.op);
        if (style_.showCompareKind && m.compareKind)
            out += "{" + std::to_string(m.compareKind) + "}";
        // The numbered layout writes the mask even when it is 0.
        out += "/" + std::to_string(m.value) + "/" + std::to_string(m.flagsMask) + "(";
    }
    const Location *ops[] = {m.a, m.b, m.c};
    // Operands up to the last non-null one are written, and a null one before it prints as "-":
    // with only a and c set the text is "x,-,z".
    int n = m.c ? 3 : m.b ? 2 : m.a ? 1 : 0;
    for (int i = 0; i < n; ++i)
        out += (i ? "," : style_.named ? " " : "") + LocationText(ops[i], tempBase);
    if (!style_.named)
        out += ")";
    return out;
}

std::string MicroCodePrinter::CodeText(const InsnCode &code, int64_t tempBase) const
{
    std::string out;
    // Items are written in their order in code, with "; " between them and nothing after the last.
    for (const MicroInstruction *m : code.items) {
        if (!out.empty())
            out += "; ";
        out += MicroText(*m, tempBase);
    }
    return out;
}

