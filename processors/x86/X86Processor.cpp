// X86Processor: registers, decoding, disassembly and control-flow
// classification of the x86 and x86_64 processors.
#include "processors/x86/X86Processor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "binfile/BinaryFile.h"
#include "foundation/ParseNumber.h"
#include "ircore/ExprNodeKind.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "processors/X86CallingConventions.h"
#include "processors/X86_64CallingConventions.h"
#include "processors/x86/Udis86.h"
#include "processors/x86/Udis86Tables.h"
#include "processors/x86/X86PlainLength.h"
#include "processors/x86/X86Compiler.h"
#include "processors/x86/X86RegisterTable.h"
#include "processors/x86/X86VBCompiler.h"
#include "processors/GlibcCompiler.h"
#include "processors/Register.h"

namespace {

// The one decoder state of both processors: every DecodeText call sets
// mode, program counter, syntax and input afresh.
ud_t &Decoder()
{
    static ud_t state;
    static bool initialised = false;
    if (!initialised) {
        ud_init(&state);
        initialised = true;
    }
    return state;
}

// Bytes the decoder is offered at most.
const int kDecoderInput = 32;

// The numbers of the last instruction DecodeFlow read from its bytes alone
// (PlainTransfer, PlainLength), as the decoder's path would give them, for
// FlowNumbers. Every decoding through the shared decoder state (Decode,
// DecodeMinimal) clears it: the instruction FlowNumbers answers for is the
// one decoded last.
struct PlainTransferNumbers {
    bool held = false;
    uint64_t address = 0;
    uint16_t length = 0;
    int16_t mode = 0;
    int count = 0;
    bool full = false; // more numbers than values holds: FlowNumbers answers -1
    uint64_t values[16] = {};
};

PlainTransferNumbers &LastPlainTransfer()
{
    static PlainTransferNumbers last;
    return last;
}

// `text` when it starts with `prefix`, moved past it; else `text`.
const char *Skip(const char *text, const char *prefix)
{
    size_t n = strlen(prefix);
    return strncmp(text, prefix, n) == 0 ? text + n : text;
}

// Whether the first `n` characters of `text` are those of `prefix` (as
// strncmp finds them equal): a text that ends earlier does not start so.
bool StartsWith(const char *text, const char *prefix, int n)
{
    for (int i = 0; i < n; ++i)
        if (text[i] != prefix[i])
            return false;
    return true;
}

// The jump-condition row whose name equals `mnemonic`; none when none does.
// Compared in place (the row knows its length): every branch the walk
// meets is looked up here.
const X86JumpCondition *ExactCondition(const char *mnemonic)
{
    for (const X86JumpCondition &row : kX86JumpConditions)
        if (StartsWith(mnemonic, row.name, row.length) && mnemonic[row.length] == 0)
            return &row;
    return nullptr;
}

} // namespace

X86Processor::X86Processor(bool wide)
{
    // The registry's two processors are function-local statics, built in
    // whatever order they are first asked for; which one is made is said
    // by the argument, not by counting instances.
    SetProperties(0, 1, 1, 1, wide ? 8 : 4);
    name.Assign(wide ? "x86_64" : "x86");
    is64 = wide ? 1 : 0;
    BuildRegisterList();
    Decoder();
    CreateConventions();
    CreateCompilers();
}

X86Processor::~X86Processor()
{
    for (CallingConvention *&cc : conventions) {
        delete cc;
        cc = nullptr;
    }
    delete msvc6;
    delete msvb6;
    delete glibc;
    registers.Clear();
}

void X86Processor::BuildRegisterList()
{
    const X86RegisterRow *rows = is64 ? kX86_64RegisterRows : kX86RegisterRows;
    int count = is64 ? kX86_64RegisterCount : kX86RegisterCount;
    registerStore_.reset(new Register[static_cast<size_t>(count)]);
    for (int i = 0; i < count; ++i) {
        Register &reg = registerStore_[i];
        reg.name.Assign(rows[i].name);
        reg.kind = rows[i].kind;
        reg.width = rows[i].width;
        reg.number = i;
        reg.mask = uint64_t(1) << (i % 64);
        registers.Append(&reg);
    }
    // Aliases once every register of the table exists: in the 64-bit
    // table eax ... eip come before the registers that contain them.
    for (int i = 0; i < count; ++i) {
        if (!rows[i].alias)
            continue;
        for (int j = 0; j < count; ++j) {
            if (registerStore_[j].name == rows[i].alias) {
                registerStore_[i].alias = &registerStore_[j];
                registerStore_[i].bitOffset = rows[i].bitOffset;
                break;
            }
        }
    }
    // The role flags of the register-definition rows of the same name.
    for (int i = 0; i < RegisterDefCount(); ++i) {
        const X86RegisterDef &def = RegisterDefs()[i];
        for (int j = 0; j < count; ++j)
            if (registerStore_[j].name == def.name)
                registerStore_[j].flags = def.flags;
    }
}

void X86Processor::CreateConventions()
{
    if (is64) {
        CallingConvention *made[2] = {};
        CreateX86_64CallingConventions(made);
        conventions[8] = made[0];
        conventions[9] = made[1];
    } else {
        CreateX86CallingConventions(conventions);
    }
}

void X86Processor::CreateCompilers()
{
    msvc6 = new X86Compiler();
    msvb6 = new X86VBCompiler();
    glibc = new GlibcCompiler("glibc", this, is64 ? GlibcStartup::kX86_64 : GlibcStartup::kX86);
}

const X86RegisterDef *X86Processor::RegisterDefs() const
{
    return is64 ? kX86_64RegisterDefs : kX86RegisterDefs;
}

int X86Processor::RegisterDefCount() const
{
    return is64 ? kX86_64RegisterCount : kX86RegisterCount;
}

void X86Processor::SetName(const char *text) { name.Assign(text); }

void X86Processor::GetReturnInsn(uint8_t *buffer)
{
    if (buffer)
        buffer[0] = 0xC3;
}

bool X86Processor::GetReturnLocation(Location &out)
{
    out = Location();
    out.kind = kLocRegister;
    out.reg = 0;
    return true;
}

ud &X86Processor::DecoderState() { return Decoder(); }

namespace {

// Decode without the operands (ud_decode_minimal), into the shared state.
int DecodeMinimal(const uint8_t *bytes, int mode, Address address, int available)
{
    ud_t &u = Decoder();
    LastPlainTransfer().held = false;
    u.insn_buffer[0] = 0;
    u.operands_decoded = false;
    if (!bytes || available <= 0)
        return 0;
    ud_set_mode(&u, static_cast<uint8_t>(mode == 16 || mode == 64 ? mode : 32));
    ud_set_pc(&u, address.Value());
    ud_set_input_buffer(&u, bytes, static_cast<size_t>(available < kDecoderInput ? available : kDecoderInput));
    return static_cast<int>(ud_decode_minimal(&u));
}

} // namespace

int X86Processor::Decode(const uint8_t *bytes, int mode, Address address, int available)
{
    ud_t &u = Decoder();
    LastPlainTransfer().held = false;
    u.insn_buffer[0] = 0;
    if (!bytes || available <= 0)
        return 0;
    ud_set_mode(&u, static_cast<uint8_t>(mode == 16 || mode == 64 ? mode : 32));
    ud_set_pc(&u, address.Value());
    ud_set_syntax(&u, UD_SYN_INTEL);
    ud_set_input_buffer(&u, bytes, static_cast<size_t>(available < kDecoderInput ? available : kDecoderInput));
    return static_cast<int>(ud_decode(&u));
}

int X86Processor::DecodeText(const uint8_t *bytes, char *text, int textSize, int mode, Address address,
                             int available)
{
    if (text && textSize > 0)
        text[0] = 0;
    if (!bytes || available <= 0)
        return 0;
    int length = Decode(bytes, mode, address, available);
    if (length > 0)
        TextOfDecoded(text, textSize);
    else if (text && textSize > 0)
        text[0] = 0;
    return length;
}

void X86Processor::TextOfDecoded(char *text, int textSize)
{
    ud_t &u = Decoder();
    ud_translate_intel(&u);
    if (text && textSize > 0) {
        const char *decoded = ud_insn_asm(&u);
        size_t n = strlen(decoded);
        if (n > static_cast<size_t>(textSize) - 1)
            n = static_cast<size_t>(textSize) - 1;
        memcpy(text, decoded, n);
        text[n] = 0;
    }
}

int X86Processor::Disassemble(const uint8_t *bytes, Address &address, char *text, int textSize)
{
    char decoded[Instruction::kTextSize];
    int length = DecodeText(bytes, decoded, sizeof decoded, is64 ? 64 : 32, address, GetMaxInsnLength());

    // "[rip+d]" names the absolute address of the next instruction plus d.
    char rewritten[Instruction::kTextSize + 24];
    const char *result = decoded;
    if (const char *open = strstr(decoded, "[rip+")) {
        const char *end = nullptr;
        int64_t displacement = ParseNumber(open + 5, &end, 10);
        if (!end)
            end = open + 5;
        uint64_t absolute = (address + length + displacement).Value();
        snprintf(rewritten, sizeof rewritten, "%.*s0x%llX%s", static_cast<int>(open + 1 - decoded), decoded,
                 static_cast<unsigned long long>(absolute), end);
        result = rewritten;
    }
    if (text && textSize > 0) {
        size_t n = strlen(result);
        if (n > static_cast<size_t>(textSize) - 1)
            n = static_cast<size_t>(textSize) - 1;
        memcpy(text, result, n);
        text[n] = 0;
    }
    return length;
}

namespace {

uint64_t Cut(uint64_t value, unsigned bits) { return bits >= 64 ? value : (value & ((uint64_t(1) << bits) - 1)); }

// Collects numbers up to a capacity; `full` once one did not fit.
struct NumberList {
    uint64_t *values;
    int capacity;
    int count = 0;
    bool full = false;
    void Add(uint64_t value)
    {
        if (count < capacity)
            values[count++] = value;
        else
            full = true;
    }
};

// Whether the decoder's spelling of a mnemonic is one that IsCall,
// IsBranch or IsReturn may take (every "j..." name counts; the text
// decides). Udis86Describe renames only opcodes 0xCA and 0xCB to one of
// them ("retf"), and Zydis names those "ret".
bool MayTransfer(ZydisMnemonic mnemonic)
{
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> rows(static_cast<size_t>(ZYDIS_MNEMONIC_MAX_VALUE) + 1, 0);
        for (size_t m = 0; m < rows.size(); ++m) {
            const char *name = Udis86MnemonicName(static_cast<ZydisMnemonic>(m));
            rows[m] = name[0] == 'j' || strcmp(name, "call") == 0 || strcmp(name, "lcall") == 0 ||
                              strstr(name, "ret") != nullptr || strcmp(name, "hlt") == 0 ||
                              strcmp(name, "ud2") == 0
                          ? 1
                          : 0;
        }
        return rows;
    }();
    return static_cast<unsigned>(mnemonic) >= table.size() || table[static_cast<size_t>(mnemonic)] != 0;
}

// The numbers of the instruction the decoder holds (decoded at the
// address with the length); see DisassembleNumbers.
int DecodedNumbers(const ud_t &u, Address address, int length, uint64_t *values, int capacity, int &count)
{
    const uint64_t next = address.Value() + static_cast<uint64_t>(length);
    NumberList list{values, capacity};
    unsigned operands = u.insn.operand_count_visible;
    if (operands > ZYDIS_MAX_OPERAND_COUNT_VISIBLE)
        operands = ZYDIS_MAX_OPERAND_COUNT_VISIBLE;
    for (unsigned i = 0; i < operands; ++i) {
        const ZydisDecodedOperand &op = u.operand[i];
        switch (op.type) {
        case ZYDIS_OPERAND_TYPE_MEMORY:
            if (op.mem.disp.has_displacement) {
                const uint64_t d = static_cast<uint64_t>(op.mem.disp.value);
                list.Add(d);
                list.Add(0 - d);
                list.Add(Cut(d, u.insn.raw.disp.size ? u.insn.raw.disp.size : 64));
                if (op.mem.base == ZYDIS_REGISTER_RIP) {
                    list.Add(next + d);
                    list.Add(next + Cut(d, 32));
                }
            }
            break;
        case ZYDIS_OPERAND_TYPE_POINTER:
            list.Add(op.ptr.segment);
            list.Add(op.ptr.offset);
            list.Add(op.ptr.offset & 0xffff);
            break;
        case ZYDIS_OPERAND_TYPE_IMMEDIATE:
            if (op.imm.is_relative) {
                const uint64_t target = next + op.imm.value.u;
                list.Add(target);
                list.Add(Cut(target, 16));
                list.Add(Cut(target, 32));
            } else {
                list.Add(op.imm.value.u);
                list.Add(Cut(op.imm.value.u, op.size));
                list.Add(Cut(op.imm.value.u, u.insn.operand_width));
            }
            break;
        default:
            break;
        }
    }
    if (list.full)
        return -1;
    count = list.count;
    return length;
}

// DecodedNumbers for an instruction decoded without operands, from the raw
// displacement and immediates: every number DecodedNumbers would give is
// among them (a displacement is also taken from rip in mode 64, an
// immediate comes at every width an operand may have, and 1 stands for the
// implicit count of the shifts by one), each once. An instruction whose
// operand scales its displacement (EVEX, MVEX) must be decoded with
// operands instead.
int RawNumbers(const X86RawParts &in, int mode, Address address, int length, uint64_t *values, int capacity,
               int &count)
{
    const uint64_t next = address.Value() + static_cast<uint64_t>(length);
    NumberList list{values, capacity};
    auto add = [&list](uint64_t value) {
        for (int i = 0; i < list.count; ++i)
            if (list.values[i] == value)
                return;
        list.Add(value);
    };
    if (in.dispSize) {
        const uint64_t d = static_cast<uint64_t>(in.disp);
        add(d);
        add(0 - d);
        add(Cut(d, in.dispSize));
        if (mode == 64) {
            add(next + d);
            add(next + Cut(d, 32));
        }
    }
    bool immediate = false;
    for (const auto &imm : in.imm) {
        if (!imm.size)
            continue;
        immediate = true;
        const uint64_t v = imm.value;
        if (imm.relative) {
            const uint64_t target = next + v;
            add(target);
            add(Cut(target, 16));
            add(Cut(target, 32));
        } else {
            add(v);
            add(Cut(v, 8));
            add(Cut(v, 16));
            add(Cut(v, 32));
        }
    }
    if (!immediate && in.shiftByOne)
        add(1);
    if (list.full)
        return -1;
    count = list.count;
    return length;
}

// Whether DecodeFlow must decode the instruction with its operands: it may
// transfer control (its text decides), or its operands scale what the raw
// displacement holds.
bool NeedsOperands(const ZydisDecodedInstruction &in)
{
    return MayTransfer(in.mnemonic) || in.encoding == ZYDIS_INSTRUCTION_ENCODING_EVEX ||
           in.encoding == ZYDIS_INSTRUCTION_ENCODING_MVEX;
}

// Bytes that start a call, jump or return whatever follows (no prefix
// before the opcode): the walk needs their operands, so a decoding without
// them would be done for nothing.
bool StartsTransfer(const uint8_t *bytes)
{
    const uint8_t first = bytes[0];
    if (first == 0xE8 || first == 0xE9 || first == 0xEB || (first >= 0x70 && first <= 0x7F) || first == 0xC2 ||
        first == 0xC3)
        return true;
    return first == 0x0F && bytes[1] >= 0x80 && bytes[1] <= 0x8F;
}

// DecodeFlow of the transfers StartsTransfer knows (no prefix, so each
// opcode has one form in modes 32 and 64) without the decoder: the length,
// flags and target ClassifyDecoded reads from their text ("call 0x...",
// "jz 0x...", "ret", "ret 0x8"), and the numbers FlowNumbers would give
// for them. False for any other bytes, with `insn` untouched.
bool PlainTransfer(Instruction &insn)
{
    const uint8_t *b = insn.bytes;
    uint32_t flags = 0;
    int length = 0;
    int64_t relative = 0;
    bool hasTarget = true;
    if (b[0] == 0xE8 || b[0] == 0xE9) {
        flags = b[0] == 0xE8 ? kInsnCall : kInsnJump;
        length = 5;
        relative = X86Signed32(b + 1);
    } else if (b[0] == 0xEB || (b[0] >= 0x70 && b[0] <= 0x7F)) {
        flags = b[0] == 0xEB ? kInsnJump : kInsnJump | kInsnConditional;
        length = 2;
        relative = static_cast<int8_t>(b[1]);
    } else if (b[0] == 0x0F && b[1] >= 0x80 && b[1] <= 0x8F) {
        flags = kInsnJump | kInsnConditional;
        length = 6;
        relative = X86Signed32(b + 2);
    } else if (b[0] == 0xC3 || b[0] == 0xC2) {
        flags = b[0] == 0xC2 ? kInsnReturn | kInsnReturnOperand : kInsnReturn;
        length = b[0] == 0xC2 ? 3 : 1;
        hasTarget = false;
    } else {
        return false;
    }
    PlainTransferNumbers &numbers = LastPlainTransfer();
    numbers.held = true;
    numbers.address = insn.address.Value();
    numbers.length = static_cast<uint16_t>(length);
    numbers.mode = insn.mode;
    numbers.full = false;
    numbers.count = 0;
    const uint64_t next = insn.address.Value() + static_cast<uint64_t>(length);
    if (hasTarget) {
        const uint64_t target = next + static_cast<uint64_t>(relative);
        numbers.values[0] = target;
        numbers.values[1] = Cut(target, 16);
        numbers.values[2] = Cut(target, 32);
        numbers.count = 3;
        // The text shows the target cut to the operand width below mode 64.
        insn.target = Address(insn.mode == 64 ? target : Cut(target, 32));
        flags |= kInsnDirect;
    } else if (b[0] == 0xC2) {
        // The popped byte count, at its own width and the operand width.
        const uint64_t popped = uint64_t(b[1]) | uint64_t(b[2]) << 8;
        numbers.values[0] = numbers.values[1] = numbers.values[2] = popped;
        numbers.count = 3;
    }
    insn.length = static_cast<uint16_t>(length);
    insn.flags = flags;
    insn.invalid = false;
    insn.mnemonic = nullptr;
    insn.operands[0] = nullptr;
    return true;
}

} // namespace

int X86Processor::DisassembleNumbers(const uint8_t *bytes, Address address, uint64_t *values, int capacity,
                                     int &count)
{
    count = 0;
    const int length = Decode(bytes, is64 ? 64 : 32, address, GetMaxInsnLength());
    if (length <= 0)
        return length;
    return DecodedNumbers(Decoder(), address, length, values, capacity, count);
}

int X86Processor::FlowNumbers(const Instruction &insn, uint64_t *values, int capacity, int &count)
{
    count = 0;
    const ud_t &u = Decoder();
    const int mode = is64 ? 64 : 32;
    const PlainTransferNumbers &plain = LastPlainTransfer();
    if (plain.held) {
        if (insn.length == 0 || plain.length != insn.length || plain.address != insn.address.Value() ||
            plain.mode != mode || insn.mode != mode)
            return -1;
        if (plain.full || plain.count > capacity)
            return -1;
        std::copy(plain.values, plain.values + plain.count, values);
        count = plain.count;
        return insn.length;
    }
    if (insn.length == 0 || u.inp_ctr != insn.length || u.insn_offset != insn.address.Value() || u.dis_mode != mode ||
        insn.mode != mode)
        return -1;
    if (!u.operands_decoded)
        return RawNumbers(X86RawPartsOf(u.insn), u.dis_mode, insn.address, insn.length, values, capacity, count);
    return DecodedNumbers(u, insn.address, insn.length, values, capacity, count);
}

namespace {

// The walk's record of an instruction of `length` bytes that neither
// calls, jumps nor returns (its text and operands are not made).
bool PlainFlow(Instruction &insn, int length)
{
    insn.length = static_cast<uint16_t>(length);
    insn.flags = 0;
    insn.invalid = false;
    insn.mnemonic = nullptr;
    insn.operands[0] = nullptr;
    return false;
}

} // namespace

bool X86Processor::DecodeFlow(Instruction &insn)
{
    insn.mode = is64 ? 64 : 32;
    insn.text[0] = 0;
    // The plain calls, jumps and returns are read from their bytes.
    if (PlainTransfer(insn))
        return true;
    int plainLength = 0;
    X86RawParts parts;
    if (X86PlainLength(insn.bytes, insn.mode, plainLength, parts)) {
        PlainTransferNumbers &numbers = LastPlainTransfer();
        const int answer = RawNumbers(parts, insn.mode, insn.address, plainLength, numbers.values, 16, numbers.count);
        numbers.held = true;
        numbers.address = insn.address.Value();
        numbers.length = static_cast<uint16_t>(plainLength);
        numbers.mode = insn.mode;
        numbers.full = answer < 0;
        return PlainFlow(insn, plainLength);
    }
    // Most instructions need only their length: they are decoded without
    // operands (the decoder agrees with itself on the length and mnemonic
    // either way).
    const int quick = StartsTransfer(insn.bytes) ? 0 : DecodeMinimal(insn.bytes, insn.mode, insn.address, kDecoderInput);
    if (quick > 0 && !NeedsOperands(Decoder().insn))
        return PlainFlow(insn, quick);
    const int length = Decode(insn.bytes, insn.mode, insn.address, kDecoderInput);
    if (length <= 0)
        return DecodeInsn(insn);
    if (MayTransfer(Decoder().insn.mnemonic)) {
        // DecodeInsn's text from the decoding just made.
        TextOfDecoded(insn.text, Instruction::kTextSize);
        return ClassifyDecoded(insn, length);
    }
    return PlainFlow(insn, length);
}

bool X86Processor::InitRegisters(GrowableArray<Register *> &list)
{
    const X86RegisterDef *defs = RegisterDefs();
    for (int i = 0; i < RegisterDefCount(); ++i) {
        Register *reg = new Register(defs[i].name, defs[i].width);
        reg->number = list.Count();
        reg->mask = uint64_t(1) << (i % 64);
        reg->flags = defs[i].flags;
        reg->kind = (defs[i].flags & kRegFloat) ? 3 : 2;
        if (!list.Append(reg)) {
            delete reg;
            break;
        }
    }
    return true;
}

bool X86Processor::DecodeInsn(Instruction &insn)
{
    insn.mode = is64 ? 64 : 32;
    insn.text[0] = 0;
    int length = DecodeText(insn.bytes, insn.text, Instruction::kTextSize, insn.mode, insn.address, kDecoderInput);
    return ClassifyDecoded(insn, length);
}

bool X86Processor::ClassifyDecoded(Instruction &insn, int length)
{
    insn.length = static_cast<uint16_t>(length);
    insn.flags = 0;
    insn.invalid = length == 0;
    if (length == 0) {
        snprintf(insn.text, sizeof insn.text, "db 0x%x", insn.bytes[0]);
        insn.length = 1;
    }
    insn.SplitMnemonic();
    return IsCall(insn) || IsBranch(insn) || IsReturn(insn);
}

void X86Processor::ClassifyOperand(Instruction &insn, const char *operand)
{
    if (operand[0] == '*' || operand[0] == '[') {
        const char *inside = operand + 1;
        if (strncmp(inside, "rip+", 4) == 0) {
            int64_t displacement = ParseNumber(inside + 4, nullptr, 10);
            insn.target = insn.address + insn.length + displacement;
        } else {
            insn.flags |= kInsnIndirect;
        }
    } else if (operand[0] == '0' && operand[1] == 'x') {
        insn.flags |= kInsnDirect;
        insn.target = Address(static_cast<uint64_t>(ParseNumber(operand, nullptr, 16)));
    }
}

bool X86Processor::IsCall(Instruction &insn)
{
    // "a32 call T" in 64-bit code: the address-size prefix changes nothing
    // of a relative call (the linker leaves it where it relaxed a call
    // through the GOT).
    if (insn.mode == 64 && strcmp(insn.mnemonic, "a32") == 0) {
        insn.SplitOperands();
        const char *rest = insn.operands[0];
        if (!rest || strncmp(rest, "call ", 5) != 0 || insn.operands[1])
            return false;
        insn.flags |= kInsnCall;
        ClassifyOperand(insn, Skip(rest + 5, "near "));
        return true;
    }
    if (strcmp(insn.mnemonic, "call") != 0 && strcmp(insn.mnemonic, "lcall") != 0)
        return false;
    insn.flags |= kInsnCall;
    insn.SplitOperands();
    // Only a distance word is skipped: "dword near [m]" stays unclassified.
    if (insn.operands[0])
        ClassifyOperand(insn, Skip(insn.operands[0], "near "));
    return true;
}

bool X86Processor::IsBranch(Instruction &insn)
{
    if (insn.mnemonic[0] != 'j')
        return false;
    if (ExactCondition(insn.mnemonic))
        insn.flags |= kInsnJump | kInsnConditional;
    else if (strcmp(insn.mnemonic, "jmp") == 0 || strcmp(insn.mnemonic, "ljmp") == 0)
        insn.flags |= kInsnJump;
    else
        return false; // jcxz, jecxz, jrcxz
    insn.SplitOperands();
    if (const char *operand = insn.operands[0]) {
        const char *rest = Skip(operand, "short ");
        if (rest == operand)
            rest = Skip(operand, "dword ");
        if (rest == operand)
            rest = Skip(operand, "qword ");
        ClassifyOperand(insn, Skip(rest, "near "));
    }
    return true;
}

bool X86Processor::IsReturn(Instruction &insn)
{
    const char *m = insn.mnemonic;
    if (strcmp(m, "ret") == 0) {
        insn.flags |= kInsnReturn;
        insn.SplitOperands();
        if (insn.operands[0])
            insn.flags |= kInsnReturnOperand;
        return true;
    }
    // Far and interrupt returns, under the names the decoder prints
    // ("retf", "iretw", "iretd", "iretq") as well as "iret" and "lret".
    if (strcmp(m, "iret") == 0 || strcmp(m, "lret") == 0 || strcmp(m, "retf") == 0 ||
        strcmp(m, "iretw") == 0 || strcmp(m, "iretd") == 0 || strcmp(m, "iretq") == 0) {
        insn.flags |= kInsnReturn;
        return true;
    }
    // hlt and ud2 (the compilers' trap) never fall through: the path ends.
    if (strcmp(m, "hlt") == 0 || strcmp(m, "ud2") == 0) {
        insn.flags |= kInsnReturn;
        return true;
    }
    return false;
}

namespace {

// The rows of a register-definition table sorted by name, rows of equal
// names in table order (the first of a name wins a look-up).
std::vector<int> RowsByName(const X86RegisterDef *defs, int count)
{
    std::vector<int> order(static_cast<size_t>(count > 0 ? count : 0));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(),
                     [defs](int a, int b) { return strcmp(defs[a].name, defs[b].name) < 0; });
    return order;
}

} // namespace

int X86Processor::ReturnAddressFetchRegister(const uint8_t *bytes, int count) const
{
    // ModRM: mod 0, r/m 4 (a SIB byte follows); SIB 24: [esp].
    if (is64 || !bytes || count < 4 || bytes[0] != 0x8B || (bytes[1] & 0xC7) != 0x04 || bytes[2] != 0x24 ||
        bytes[3] != 0xC3)
        return -1;
    // The register field in the hardware's order.
    static const char *const kNames[8] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
    const int field = (bytes[1] >> 3) & 7;
    return field == 4 ? -1 : FindRegister(kNames[field]);
}

const char *X86Processor::PartRegisterName(int reg, int bytes)
{
    if (!is64)
        return nullptr;
    const Register *whole = GetRegister(reg);
    if (!whole)
        return nullptr;
    // The parts the register list leaves out: the low bytes of rsi, rdi,
    // rbp and rsp, and the 32-, 16- and 8-bit parts of r8-r15.
    static const char *const kLowBytes[][2] = {{"rsi", "sil"}, {"rdi", "dil"}, {"rbp", "bpl"}, {"rsp", "spl"}};
    static const char *const kParts[][4] = {
        {"r8", "r8d", "r8w", "r8b"},     {"r9", "r9d", "r9w", "r9b"},     {"r10", "r10d", "r10w", "r10b"},
        {"r11", "r11d", "r11w", "r11b"}, {"r12", "r12d", "r12w", "r12b"}, {"r13", "r13d", "r13w", "r13b"},
        {"r14", "r14d", "r14w", "r14b"}, {"r15", "r15d", "r15w", "r15b"}};
    const char *name = whole->name.Text();
    if (bytes == 1)
        for (const auto &low : kLowBytes)
            if (strcmp(name, low[0]) == 0)
                return low[1];
    const int column = bytes == 4 ? 1 : bytes == 2 ? 2 : bytes == 1 ? 3 : 0;
    if (column)
        for (const auto &part : kParts)
            if (strcmp(name, part[0]) == 0)
                return part[column];
    return nullptr;
}

int X86Processor::FindRegister(const char *text) const
{
    if (!text)
        return -1;
    if (*text == '%')
        ++text;
    // The translator asks for every register operand it reads.
    static const std::vector<int> rows32 = RowsByName(kX86RegisterDefs, kX86RegisterCount);
    static const std::vector<int> rows64 = RowsByName(kX86_64RegisterDefs, kX86_64RegisterCount);
    const X86RegisterDef *defs = RegisterDefs();
    const std::vector<int> &rows = is64 ? rows64 : rows32;
    auto at = std::lower_bound(rows.begin(), rows.end(), text,
                               [defs](int row, const char *name) { return strcmp(defs[row].name, name) < 0; });
    return at != rows.end() && strcmp(defs[*at].name, text) == 0 ? defs[*at].number : -1;
}

int X86Processor::FindCondition(const char *suffix)
{
    if (!suffix)
        return 0;
    for (const X86JumpCondition &row : kX86JumpConditions)
        if (strcmp(row.name + 1, suffix) == 0)
            return row.code;
    return 0;
}

int X86Processor::IsJump(const Instruction &insn) { return IsJump(insn.mnemonic); }

int X86Processor::IsJump(const char *mnemonic)
{
    const char *m = mnemonic ? mnemonic : "";
    // Every condition name starts with "j": other mnemonics (most) only
    // look for "call".
    if (m[0] == 'j') {
        for (const X86JumpCondition &row : kX86JumpConditions)
            if (StartsWith(m, row.name, row.length))
                return row.code;
        if (StartsWith(m, "jmp", 3))
            return 1;
        return 0;
    }
    return StartsWith(m, "call", 4) ? 1 : 0;
}

int X86Processor::ConditionNodeKind(int code)
{
    switch (code) {
    case 2: return kExprEq;
    case 3: return kExprNe;
    case 4: return kExprGt;
    case 5: return kExprLt;
    case 6: return kExprGe;
    case 7: return kExprLe;
    // ja, jb, jae and jbe test the carry: unsigned comparisons.
    case 8: return kExprUGt;
    case 9: return kExprULt;
    case 10: return kExprUGe;
    case 11: return kExprULe;
    // js is "sign set": the compared value is below 0.
    case 13: return kExprLt;
    case 12: return kExprGe;
    // jo and jno: the overflow of the compilers' overflow checks, the
    // multiplies, which set it with the carry (the high half of the
    // product lost); read as the carry. (An overflow of an add or sub has
    // no compare of its own.)
    case 14: return kExprULt;
    case 15: return kExprUGe;
    case 16: case 17: return kExprNe;
    default: return 0;
    }
}

bool X86Processor::GetCallingConventions(GrowableArray<CallingConvention *> &list)
{
    list.RemoveAll();
    for (CallingConvention *cc : conventions)
        if (cc)
            list.Append(cc);
    return true;
}

CallingConvention *X86Processor::FindCallingConvention(const char *wanted)
{
    if (!wanted)
        return nullptr;
    for (int i = kConventionSlots - 1; i >= 0; --i)
        if (conventions[i] && conventions[i]->name == wanted)
            return conventions[i];
    return nullptr;
}

CallingConvention *X86Processor::GetDefaultCallingConvention(const BinaryFile *file)
{
    if (!is64)
        return FindCallingConvention("_cdecl");
    const char *format = file ? file->formatName.Text() : nullptr;
    // "PE COFF" and "COFF" (Windows objects).
    const bool windows = format && std::strstr(format, "COFF") != nullptr;
    return FindCallingConvention(windows ? "__ms" : "__linux");
}

bool X86Processor::FindNextProcStart(Address &address, BinaryFile *file)
{
    return msvc6 && msvc6->FindNextProcStart(address, file);
}

bool X86Processor::IdentifyCompiler(Address entry, BinaryFile *file)
{
    currentCompiler = msvc6;
    if (msvb6 && msvb6->AnalyzeEntry(entry, file))
        currentCompiler = msvb6;
    else if (glibc && glibc->AnalyzeEntry(entry, file))
        currentCompiler = glibc;
    return true;
}

Processor *GetX86Processor()
{
    static X86Processor processor(false);
    return &processor;
}

Processor *GetX86_64Processor()
{
    static X86Processor processor(true);
    return &processor;
}

int X86Processor::MapDwarfRegister(uint64_t number)
{
    if (is64)
        return number < (uint64_t)kX86_64DwarfRegisterCount ? kX86_64DwarfRegisters[number] : -1;
    return number < (uint64_t)kX86DwarfRegisterCount ? kX86DwarfRegisters[number] : -1;
}
