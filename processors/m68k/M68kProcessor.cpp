// m68k: decoding, classification and translation into micro-instructions
// of the Motorola 68000-family processor.
#include "processors/m68k/M68kProcessor.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "foundation/CharClass.h"
#include "ircore/ExprNodeKind.h"
#include "ircore/InsnCode.h"
#include "ircore/Intrinsic.h"
#include "ircore/Location.h"
#include "processors/M68kCallingConventions.h"
#include "ircore/MicroInstruction.h"
#include "processors/ProcessorRegistry.h"
#include "processors/m68k/M68kBranchTable.h"
#include "processors/m68k/M68kClassifier.h"
#include "processors/m68k/M68kDecoder.h"
#include "processors/m68k/M68kInsn.h"
#include "processors/m68k/M68kTranslationTable.h"

namespace {

// Translation classes of the translation table.
enum : int {
    kClassLea = 29,
    kClassClr = 30,
    kClassNeg = 32,
    kClassNot = 34,
    kClassLink = 37,
    kClassLinkWord = 50,
    kClassUnlk = 51,
    kClassNop = 55,
    kClassPea = 40,
    kClassExt = 41,
    kClassExtb = 42,
    kClassMovem = 43,
    kClassTst = 44,
    kClassReturn = 59,
    kClassCall = 63,
    kClassJump = 64,
    kClassDbra = 67,
    kClassCompare = 80,
    kClassSubx = 79,
    kClassAddx = 92,
    kClassNegx = 33,
    kClassRoxr = 111,
    kClassRoxl = 112,
};

bool IsMoveClass(int klass) { return klass == 21 || klass == 23 || klass == 25 || klass == 71; }

bool IsArithmeticClass(int klass)
{
    switch (klass) {
    case 47:
    case 48:
    case 65:
    case 69:
    case 72:
    case 73:
    case 77:
    case 78:
    case 82:
    case 84:
    case 85:
    case 90:
    case 91:
    case 105:
    case 106:
    case 107: return true;
    default: return false;
    }
}

bool IsBccClass(int klass) { return klass >= 99 && klass <= 104; }

bool Is(const char *text, const char *a, const char *b, const char *c)
{
    return text && (strcmp(text, a) == 0 || strcmp(text, b) == 0 || strcmp(text, c) == 0);
}

// The registers of a movem list ("d2-d4/a2-a6"), by number in list
// order (d0-d7 are 0-7, a0-a7 8-15); false for anything else.
bool RegisterList(const char *text, std::vector<int> &regs)
{
    auto number = [](const char *&p, int &reg) {
        if (*p == '%')
            ++p;
        if ((p[0] != 'd' && p[0] != 'a') || p[1] < '0' || p[1] > '7')
            return false;
        reg = (p[0] == 'a' ? 8 : 0) + (p[1] - '0');
        p += 2;
        return true;
    };
    const char *p = text;
    while (p && *p) {
        int first = 0;
        int last = 0;
        if (!number(p, first))
            return false;
        last = first;
        if (*p == '-') {
            ++p;
            if (!number(p, last) || last < first)
                return false;
        }
        for (int r = first; r <= last; ++r)
            regs.push_back(r);
        if (*p == '/')
            ++p;
        else if (*p)
            return false;
    }
    return !regs.empty();
}

// The bare hexadecimal digits at the start of a counter-branch target
// ("ffe"); false without a digit or with more than eight.
bool LeadingHex(const char *text, uint32_t &value)
{
    value = 0;
    int n = 0;
    for (; text && HexDigit(text[n]) >= 0; ++n) {
        if (n == 8)
            return false;
        value = (value << 4) | static_cast<uint32_t>(HexDigit(text[n]));
    }
    return n > 0;
}

// The classifier's record for an instruction record whose text is decoded.
void ToM68kInsn(const Instruction &insn, M68kInsn &out)
{
    out.address = static_cast<uint32_t>(insn.address.Value());
    memcpy(out.text, insn.text, sizeof out.text);
    out.text[sizeof out.text - 1] = 0;
    out.flags = insn.flags;
    out.target = static_cast<uint32_t>(insn.target.Value());
    out.length = insn.length;
    out.SplitOperands();
}

void FromM68kInsn(const M68kInsn &from, Instruction &insn)
{
    insn.flags = from.flags;
    insn.target = Address(from.target);
}

} // namespace

Processor *GetM68kProcessor()
{
    static m68k processor;
    return &processor;
}

m68k::m68k()
{
    name.Assign("m68k");
    SetProperties(1, 12, 1, 2, 4);
    InitRegisters(registers);
    CallingConvention *made[2] = {nullptr, nullptr};
    CreateM68kCallingConventions(made);
    conventions_[0].reset(made[0]);
    conventions_[1].reset(made[1]);
}

void m68k::SetName(const char *) {}

void m68k::GetReturnInsn(uint8_t *) {}

int m68k::GetMaxInsnLength() { return kM68kMaxInsnLength; }

bool m68k::GetReturnLocation(Location &out)
{
    out = Location();
    out.kind = kLocRegister;
    out.reg = 0;
    return true;
}

int m68k::Disassemble(const uint8_t *bytes, Address &address, char *text, int textSize)
{
    char scratch[Instruction::kTextSize];
    if (!text || textSize <= 0) {
        text = scratch;
        textSize = sizeof scratch;
    }
    if (!bytes) {
        text[0] = 0;
        return kM68kUnknownLength;
    }
    return m68k_disassemble(bytes, static_cast<size_t>(GetMaxInsnLength()), static_cast<uint32_t>(address.Value()),
                            text, static_cast<size_t>(textSize));
}

bool m68k::InitRegisters(GrowableArray<Register *> &list)
{
    FillRegisters(list, kM68kRegisters, kM68kRegisterCount, regs_);
    return true;
}

bool m68k::DecodeInsn(Instruction &insn)
{
    insn.mode = 32;
    insn.text[0] = 0;
    insn.flags = 0;
    insn.target = Address();
    M68kInsn m;
    m.address = static_cast<uint32_t>(insn.address.Value());
    memcpy(m.bytes, insn.bytes, sizeof m.bytes);
    m.byteCount = sizeof m.bytes;
    bool answer = M68kClassifier::DecodeInsn(m);
    memcpy(insn.text, m.text, sizeof insn.text);
    insn.text[sizeof insn.text - 1] = 0;
    insn.length = m.length;
    FromM68kInsn(m, insn);
    // A word that is no instruction decodes to an empty text.
    insn.invalid = m.text[0] == '\0';
    insn.SplitOperands();
    return answer;
}

bool m68k::GetCallingConventions(GrowableArray<CallingConvention *> &list)
{
    list.RemoveAll();
    for (const std::unique_ptr<CallingConvention> &cc : conventions_)
        if (cc)
            list.Append(cc.get());
    return true;
}

CallingConvention *m68k::GetDefaultCallingConvention(const BinaryFile *) { return conventions_[0].get(); }

bool m68k::FindNextProcStart(Address &, BinaryFile *) { return false; }

bool m68k::IdentifyCompiler(Address entry, BinaryFile *file) { return glibc.AnalyzeEntry(entry, file); }

int m68k::RegisterNumber(const char *text) { return M68kOperandParser::RegisterNumber(text); }

bool m68k::ParseTarget(Instruction &insn)
{
    M68kInsn m;
    ToM68kInsn(insn, m);
    bool answer = M68kClassifier::ParseTarget(m);
    FromM68kInsn(m, insn);
    return answer;
}

bool m68k::IsReturn(Instruction &insn)
{
    M68kInsn m;
    ToM68kInsn(insn, m);
    bool answer = M68kClassifier::IsReturn(m);
    FromM68kInsn(m, insn);
    return answer;
}

bool m68k::IsBranch(Instruction &insn)
{
    M68kInsn m;
    ToM68kInsn(insn, m);
    bool answer = M68kClassifier::IsBranch(m);
    FromM68kInsn(m, insn);
    if (answer)
        insn.SplitOperands();
    return answer;
}

bool m68k::IsCall(Instruction &insn)
{
    M68kInsn m;
    ToM68kInsn(insn, m);
    bool answer = M68kClassifier::IsCall(m);
    FromM68kInsn(m, insn);
    if (answer)
        insn.SplitOperands();
    return answer;
}

Location *m68k::NewNamedLoc(const char *text, int size)
{
    Location *loc = NewConstLoc(0, size);
    if (loc) {
        loc->kind = kLocName;
        loc->name.Assign(text);
    }
    return loc;
}

int m68k::StepBytes(int reg) const
{
    int bytes = accessBits_ / 8;
    if (bytes <= 0)
        bytes = 4;
    // The stack pointer stays word-aligned.
    if (bytes == 1 && reg == kM68kSPRegister)
        bytes = 2;
    return bytes;
}

M68kOperand m68k::ParseSlot(const OperandSlot &slot, int size, bool memory)
{
    M68kOperand op = M68kOperandParser::ParseOperand(slot.text, size, memory);
    if (op.kind != M68kOperandKind::Indexed || op.reg != kM68kPCRegister || !slot.pcKnown)
        return op;
    // (bd,pc) and (bd,pc,xN) of a full extension word: pc is the address
    // of the extension word.
    if (op.indexReg < 0) {
        op.kind = M68kOperandKind::Constant;
        op.value = static_cast<uint32_t>(slot.pc + static_cast<uint32_t>(op.value));
        op.reg = -1;
        op.size = 32;
    } else {
        op.value = static_cast<uint32_t>(slot.pc + static_cast<uint32_t>(op.value));
        op.reg = -1;
    }
    return op;
}

bool m68k::IndirectPcSlot(const OperandSlot &slot, uint32_t &address)
{
    // "([bd,pc])": bd in decimal, optionally followed by "!$hex".
    const char *p = slot.text;
    if (!slot.pcKnown || !p || strncmp(p, "([", 2) != 0)
        return false;
    p += 2;
    bool negative = *p == '-';
    if (negative)
        ++p;
    if (!IsDigit(*p))
        return false;
    int64_t bd = 0;
    for (int digits = 0; IsDigit(*p); ++p)
        if (++digits > 10)
            return false;
        else
            bd = bd * 10 + (*p - '0');
    if (*p == '!') {
        ++p;
        if (*p++ != '$')
            return false;
        while (std::isxdigit(static_cast<unsigned char>(*p)))
            ++p;
    }
    if (strcmp(p, ",pc])") != 0)
        return false;
    address = slot.pc + static_cast<uint32_t>(negative ? -bd : bd);
    return true;
}

Location *m68k::PcSlotWord(const OperandSlot &slot)
{
    uint32_t word = 0;
    if (!IndirectPcSlot(slot, word))
        return nullptr;
    Location *a = NewConstLoc(word, 32);
    if (a)
        a->flags |= kLocMemory;
    return a;
}

Location *m68k::MakeLocation(InsnCode &, OperandSlot &slot, int size, bool memory)
{
    // Parsed again for this read: immediates and names take the read's size.
    M68kOperand op = ParseSlot(slot, size, true);
    Location *loc = nullptr;
    switch (op.kind) {
    case M68kOperandKind::Register: loc = NewRegisterLoc(op.reg); break;
    case M68kOperandKind::Constant: loc = NewConstLoc(op.value, op.size); break;
    case M68kOperandKind::Indexed:
        if (!slot.sum)
            return nullptr;
        loc = NewConstLoc(0, size);
        if (loc) {
            slot.sum->CopyTo(loc);
            // The access's bytes (the read's size counts bits).
            loc->size = static_cast<uint8_t>(op.memory ? size / 8 : size);
        }
        break;
    case M68kOperandKind::Named:
        // fp0-fp7: the floating-point registers.
        if (strncmp(op.name, "fp", 2) == 0 && op.name[2] >= '0' && op.name[2] <= '7' && !op.name[3]) {
            loc = NewRegisterLoc(kM68kFp0Register + (op.name[2] - '0'));
            if (loc)
                loc->size = static_cast<uint8_t>(size / 8);
            return loc;
        }
        return NewNamedLoc(op.name, size);
    }
    if (loc && memory && op.memory) {
        loc->flags |= kLocMemory;
        // An absolute address reads as many bytes as the access (the
        // read's size counts bits).
        if (op.kind == M68kOperandKind::Constant)
            loc->size = static_cast<uint8_t>(size / 8);
        // So does one through an address register ((aN), (aN)+, -(aN)).
        if (op.kind == M68kOperandKind::Register && size >= 8 && size <= 64)
            loc->size = static_cast<uint8_t>(size / 8);
    }
    return loc;
}

Location *m68k::Read(InsnCode &code, OperandSlot &slot, int size, bool memory)
{
    if (!slot.text)
        return nullptr;
    if (!slot.ready) {
        slot.ready = true;
        slot.parsed = ParseSlot(slot, size, true);
        const M68kOperand &op = slot.parsed;
        if (op.kind == M68kOperandKind::Indexed && op.indirect) {
            if (!(slot.sum = IndirectAddress(code, op)))
                return nullptr;
        } else if (op.kind == M68kOperandKind::Indexed) {
            // The address: displacement + base + index * scale, in
            // temporaries of their own.
            // A PC-relative form resolved to its address has no register.
            Location *base = op.reg >= 0 ? NewRegisterLoc(op.reg) : NewConstLoc(op.value, 32);
            const int64_t displacement = op.reg >= 0 ? op.value : 0;
            Location *sum = nullptr;
            if (op.indexReg >= 0) {
                Location *index = NewRegisterLoc(op.indexReg);
                if (index && op.indexSize == 16)
                    index->size = 2; // the low word, sign-extended
                if (op.scale != 1) {
                    Location *scaled = NewTempLoc(32);
                    if (!Emit(code, kExprMul, 32, 0, 3, scaled, index, NewConstLoc(op.scale, 32)))
                        return nullptr;
                    index = NewConstLoc(0, 32);
                    if (!index)
                        return nullptr;
                    scaled->CopyTo(index);
                }
                sum = NewTempLoc(32);
                if (!Emit(code, kExprAdd, 32, 0, 3, sum, base, index))
                    return nullptr;
                if (displacement != 0) {
                    Location *partial = NewConstLoc(0, 32);
                    if (!partial)
                        return nullptr;
                    sum->CopyTo(partial);
                    sum = NewTempLoc(32);
                    if (!Emit(code, kExprAdd, 32, 0, 3, sum, partial, NewConstLoc(displacement, 32)))
                        return nullptr;
                }
            } else {
                // Register first: the frame analysis reads "reg + d" as a
                // stack or frame slot.
                sum = NewTempLoc(32);
                if (!Emit(code, kExprAdd, 32, 0, 3, sum, base, NewConstLoc(op.value, 32)))
                    return nullptr;
            }
            slot.sum = sum;
        }
        if (op.preDecrement) {
            // -(aN): aN moves down before the access.
            if (!Emit(code, kExprSub, 32, 0, 3, NewRegisterLoc(op.reg), NewRegisterLoc(op.reg),
                      NewConstLoc(StepBytes(op.reg), 32)))
                return nullptr;
        }
    }
    postIncrement = slot.parsed.postIncrement;
    preDecrement = slot.parsed.preDecrement;
    return MakeLocation(code, slot, size, memory);
}

Location *m68k::IndirectAddress(InsnCode &code, const M68kOperand &op)
{
    // ([bd,aN,xN],od): t1 = aN + bd; t2 = t1 + xN * k; t3 = the long at t2;
    // t4 = t3 + od. Post-indexed ([bd,aN],xN,od) adds the index to t3
    // instead. Without base register, bd is the first term.
    auto copy = [&](const Location *loc) {
        Location *made = NewConstLoc(0, 32);
        return made && loc ? loc->CopyTo(made) : nullptr;
    };
    auto add = [&](Location *left, Location *right) -> Location * {
        Location *sum = NewTempLoc(32);
        return sum && left && right && Emit(code, kExprAdd, 32, 0, 3, sum, left, right) ? sum : nullptr;
    };
    auto index = [&]() -> Location * {
        Location *reg = NewRegisterLoc(op.indexReg);
        if (!reg)
            return nullptr;
        if (op.indexSize == 16)
            reg->size = 2; // the low word, sign-extended
        if (op.scale == 1)
            return reg;
        Location *scaled = NewTempLoc(32);
        return scaled && Emit(code, kExprMul, 32, 0, 3, scaled, reg, NewConstLoc(op.scale, 32)) ? copy(scaled)
                                                                                                  : nullptr;
    };
    Location *inner = op.reg >= 0 ? copy(add(NewRegisterLoc(op.reg), NewConstLoc(op.value, 32)))
                                  : NewConstLoc(op.value, 32);
    if (inner && op.indexReg >= 0 && !op.postIndexed)
        inner = copy(add(inner, index()));
    if (!inner)
        return nullptr;
    inner->flags |= kLocMemory;
    inner->size = 4;
    Location *pointer = NewTempLoc(32);
    if (!pointer || !Emit(code, kExprAssign, 32, 0, 2, pointer, inner, nullptr))
        return nullptr;
    Location *address = pointer;
    if (op.indexReg >= 0 && op.postIndexed)
        address = add(copy(address), index());
    if (address && op.outer != 0)
        address = add(copy(address), NewConstLoc(op.outer, 32));
    if (address == pointer) // a sum of its own, as the callers copy it
        address = add(copy(pointer), NewConstLoc(0, 32));
    return address;
}

Location *m68k::ParseOperand(InsnCode &code, const char *text, int size, bool memory)
{
    OperandSlot slot;
    slot.text = text ? text : "";
    return Read(code, slot, size, memory);
}

bool m68k::GenerateCode(InsnCode &code, const uint8_t *bytes, uint16_t length, PoolAllocator *nodes,
                        PoolAllocator *locs)
{
    this->nodePool = nodes;
    this->locPool = locs;
    currentCode = &code;
    code.translated = 0;
    code.length = 4;

    insn_.Clear();
    insn_.address = code.address;
    insn_.mode = 32;
    size_t count = length < sizeof insn_.bytes ? length : sizeof insn_.bytes;
    if (bytes && count)
        memcpy(insn_.bytes, bytes, count);
    else
        count = 0;
    insn_.length = static_cast<uint16_t>(m68k_disassemble(
        insn_.bytes, count, static_cast<uint32_t>(code.address.Value()), insn_.text, sizeof insn_.text));
    code.length = insn_.length;
    insn_.SplitOperands();
    currentInsn = &insn_;
    postIncrement = preDecrement = false;

    const M68kTranslationRow *row = FindM68kTranslation(insn_.mnemonic);
    int start = code.Count();
    if (!row ? !TranslateFloat(code, insn_) : !Translate(code, insn_, *row)) {
        // Nothing half-made stays behind (address sums, register updates).
        while (code.Count() > start)
            code.items.RemoveAt(code.Count() - 1);
        return false;
    }
    code.translated = 1;
    return true;
}

// The size in bits of a floating-point operation's operand by its suffix.
static int FloatOperandBits(const char *mnemonic)
{
    const char *dot = mnemonic ? strchr(mnemonic, '.') : nullptr;
    if (!dot || !dot[1] || dot[2])
        return 0;
    switch (dot[1]) {
    case 'b': return 8;
    case 'w': return 16;
    case 'l':
    case 's': return 32;
    case 'd': return 64;
    case 'x':
    case 'p': return 96;
    default: return 0;
    }
}

namespace {

// The condition of an integer set (scc, sls, ...) by the letters after
// "s"; kExprNone for the overflow tests, which no comparison says.
struct SetConditionRow {
    const char *condition;
    uint32_t kind;
};
const SetConditionRow kSetConditions[] = {
    {"eq", kExprEq},  {"ne", kExprNe},  {"gt", kExprGt},   {"ge", kExprGe},   {"lt", kExprLt},
    {"le", kExprLe},  {"mi", kExprLt},  {"pl", kExprGe},   {"hi", kExprUGt},  {"ls", kExprULe},
    {"cc", kExprUGe}, {"cs", kExprULt}, {"hs", kExprUGe},  {"lo", kExprULt},  {"vc", kExprNone},
    {"vs", kExprNone},
};

} // namespace

bool m68k::TranslateSet(InsnCode &code, Instruction &insn)
{
    // scc ea and fscc ea set the byte to all ones when the condition
    // holds, else to 0:
    //   t = flags <kind> 0; ea.b = 0 - t      (flags: sr, or fpcc for fscc)
    //   st ea, sf ea (fst, fsf): ea.b = -1 or 0
    const char *m = insn.mnemonic;
    if (!m || !insn.operands[0] || insn.operands[1])
        return false;
    const bool floating = m[0] == 'f';
    const char *condition = m + (floating ? 2 : 1);
    if (m[floating ? 1 : 0] != 's' || strchr(condition, '.'))
        return false;
    int kind = -1, constant = 0;
    if (floating) {
        char branch[8] = "fb";
        if (strlen(condition) > 5)
            return false;
        strcat(branch, condition);
        const M68kFloatBranchRow *row = FindM68kFloatBranch(branch);
        if (!row)
            return false;
        if (row->code == 0 || row->code == 1)
            constant = row->code == 1 ? -1 : 0;
        else if (row->kind != kExprNone)
            kind = static_cast<int>(row->kind);
        else
            return false;
    } else if (strcmp(condition, "t") == 0 || strcmp(condition, "f") == 0) {
        constant = condition[0] == 't' ? -1 : 0;
    } else {
        for (const SetConditionRow &row : kSetConditions)
            if (strcmp(condition, row.condition) == 0)
                kind = row.kind == kExprNone ? -2 : static_cast<int>(row.kind);
        if (kind < 0)
            return false;
    }
    OperandSlot dst;
    dst.text = insn.operands[0];
    dst.pcKnown = true;
    dst.pc = static_cast<uint32_t>(insn.address.Value()) + 2;
    accessBits_ = 8;
    Location *a = Read(code, dst, 32, true);
    if (!a || preDecrement || postIncrement)
        return false;
    if (kind < 0)
        return Emit(code, kExprAssign, 8, 0, 2, a, NewConstLoc(constant, 8), nullptr);
    Location *flags = floating ? NewRegisterLoc(kM68kFpccRegister) : NewRegisterLoc(kM68kSRRegister);
    Location *truth = NewTempLoc(32);
    Location *again = NewConstLoc(0, 32);
    if (!truth || !again)
        return false;
    truth->CopyTo(again);
    return Emit(code, static_cast<uint32_t>(kind), 8, 0, 3, truth, flags, NewConstLoc(0, 32)) &&
           Emit(code, kExprSub, 8, 0, 3, a, NewConstLoc(0, 32), again);
}

namespace {

// Is the location one of the floating-point registers fp0-fp7?
bool IsFloatRegister(const Location *loc)
{
    return loc && loc->kind == kLocRegister && loc->reg >= kM68kFp0Register && loc->reg < kM68kFp0Register + 8;
}

} // namespace

bool m68k::AdvanceAfter(InsnCode &code, OperandSlot &slot)
{
    if (!slot.ready || !slot.parsed.postIncrement)
        return true;
    const int reg = slot.parsed.reg;
    return Emit(code, kExprAdd, 32, 0, 3, NewRegisterLoc(reg), NewRegisterLoc(reg), NewConstLoc(StepBytes(reg), 32));
}

Location *m68k::ReadFloatSource(InsnCode &code, FloatOperands &ops)
{
    // A floating-point immediate ("#1.5", "#-0.25", "#1e+10") is no integer
    // constant: it stays the decimal text the decoder wrote, a named value.
    const char *text = ops.src.text;
    if (!ops.integer && text && text[0] == '#' && text[1]) {
        Location *loc = NewNamedLoc(text + 1, ops.bits);
        if (loc) {
            loc->size = static_cast<uint8_t>(ops.bits / 8);
            return loc;
        }
    }
    return Read(code, ops.src, ops.bits, true);
}

Location *m68k::ConvertedValue(InsnCode &code, Location *value, bool toInteger)
{
    Location *temp = NewTempLoc(toInteger ? 4 : 8);
    Location *read = NewConstLoc(0, 32);
    if (!temp || !read ||
        !Emit(code, kExprCast, static_cast<uint8_t>(toInteger ? 4 : 8), 0, 2, temp, value, nullptr))
        return nullptr;
    if (!toInteger)
        code.items.At(code.Count() - 1)->compareKind = static_cast<uint8_t>(kExprFloatConstant);
    temp->CopyTo(read);
    return read;
}

bool m68k::TranslateFloatMove(InsnCode &code, FloatOperands &ops)
{
    const int bits = ops.bits;
    const bool integer = ops.integer;
    Location *b = ReadFloatSource(code, ops);
    if (!b || preDecrement)
        return false;
    // -(a7) as the destination is a push.
    Location *a = Read(code, ops.dst, bits, true);
    if (!a)
        return false;
    // A floating-point register holds the converted integer as a
    // double.
    if (integer && (IsFloatRegister(a) != IsFloatRegister(b))) {
        const bool toFloat = IsFloatRegister(a);
        (toFloat ? a : b)->size = 8;
        // A data register gives or takes its low word or byte alone.
        Location *other = toFloat ? b : a;
        if (other->kind == kLocRegister && !(other->flags & kLocMemory))
            other->size = static_cast<uint8_t>(bits / 8);
        if (!Emit(code, kExprCast, static_cast<uint8_t>(toFloat ? 8 : bits / 8), 0, 2, a, b, nullptr))
            return false;
        if (toFloat)
            code.items.At(code.Count() - 1)->compareKind = static_cast<uint8_t>(kExprFloatConstant);
        return (!toFloat || SetFloatCondition(code, a)) && AdvanceAfter(code, ops.src) && AdvanceAfter(code, ops.dst);
    }
    // fmove.s fpN,ea rounds the register's value to a float.
    if (bits == 32 && !integer && IsFloatRegister(b) && !IsFloatRegister(a)) {
        b->size = 8;
        if (!Emit(code, kExprCast, 4, 0, 2, a, b, nullptr))
            return false;
        code.items.At(code.Count() - 1)->compareKind = static_cast<uint8_t>(kExprFloatConstant);
        return AdvanceAfter(code, ops.src) && AdvanceAfter(code, ops.dst);
    }
    if (integer)
        for (Location *loc : {a, b})
            if (IsFloatRegister(loc))
                loc->size = 8;
    if (!Emit(code, kExprAssign, static_cast<uint8_t>(bits), 0, 2, a, b, nullptr))
        return false;
    // A .s, .d or .x operand in memory holds a floating-point value.
    if (!integer)
        MarkFloatAccess(code);
    return (!IsFloatRegister(a) || SetFloatCondition(code, a)) && AdvanceAfter(code, ops.src) &&
           AdvanceAfter(code, ops.dst);
}

void m68k::MarkFloatAccess(InsnCode &code)
{
    // The operation just emitted reads or writes a floating-point value
    // (an operand in memory is a float, double or extended there, by
    // the format the instruction names).
    if (MicroInstruction *last = code.Count() ? code.items.At(code.Count() - 1) : nullptr) {
        last->compareKind = static_cast<uint8_t>(kExprFloatConstant);
        last->floatValue = true;
    }
}

bool m68k::SetFloatCondition(InsnCode &code, Location *result)
{
    // fpcc = the result compared with 0, as the coprocessor sets its
    // condition from every result it leaves in a register. The operation
    // just emitted writes a temporary instead, so that the register's
    // last write stays its assignment (where a procedure leaves its
    // floating-point result):
    //   t = x op y; fpcc = t compared with 0; fpN = t
    MicroInstruction *last = code.Count() ? code.items.At(code.Count() - 1) : nullptr;
    if (!last || last->a != result)
        return false;
    Location *value = NewTempLoc(64);
    Location *compared = NewConstLoc(0, 64), *assigned = NewConstLoc(0, 64);
    if (!value || !compared || !assigned)
        return false;
    value->size = 8;
    value->CopyTo(compared);
    value->CopyTo(assigned);
    last->a = value;
    return Emit(code, kExprCompare, 64, 15, 3, NewRegisterLoc(kM68kFpccRegister), compared, NewConstLoc(0, 64)) &&
           Emit(code, kExprAssign, 64, 0, 2, result, assigned, nullptr);
}

bool m68k::TranslateFloatTruncate(InsnCode &code, FloatOperands &ops)
{
    // fintrz.x fpS,fpD; fintrz.d (a0),fpD.
    Location *c = ReadFloatSource(code, ops);
    if (!c || preDecrement)
        return false;
    if (IsFloatRegister(c))
        c->size = 8;
    if (!ops.dst.text)
        return false;
    Location *a = Read(code, ops.dst, 64, true);
    if (!IsFloatRegister(a) || postIncrement || preDecrement)
        return false;
    a->size = 8;
    Location *whole = ConvertedValue(code, c, true);
    Location *back = whole ? ConvertedValue(code, whole, false) : nullptr;
    return back && Emit(code, kExprAssign, 64, 0, 2, a, back, nullptr) && SetFloatCondition(code, a) &&
           AdvanceAfter(code, ops.src);
}

bool m68k::TranslateFloatArithmetic(InsnCode &code, FloatOperands &ops, uint32_t op)
{
    Location *c = ReadFloatSource(code, ops);
    if (!c || preDecrement)
        return false;
    Location *a = Read(code, ops.dst, 96, true);
    Location *b = Read(code, ops.dst, 96, true);
    if (!IsFloatRegister(a) || !IsFloatRegister(b) || postIncrement || preDecrement)
        return false;
    a->size = b->size = 8;
    if (IsFloatRegister(c))
        c->size = 8;
    else if (ops.integer && !(c = ConvertedValue(code, c, false)))
        return false;
    if (!Emit(code, op, 64, 0, 3, a, b, c))
        return false;
    if (!ops.integer)
        MarkFloatAccess(code);
    return SetFloatCondition(code, a) && AdvanceAfter(code, ops.src);
}

bool m68k::TranslateFloatTest(InsnCode &code, FloatOperands &ops, bool compare, bool test)
{
    const int bits = ops.bits;
    Location *c = ReadFloatSource(code, ops);
    Location *b = compare ? Read(code, ops.dst, bits, true) : c;
    if (test)
        c = NewConstLoc(0, bits);
    if (!b || !c || postIncrement || preDecrement)
        return false;
    if (!Emit(code, kExprCompare, static_cast<uint8_t>(bits), 15, 3, NewRegisterLoc(kM68kFpccRegister), b, c))
        return false;
    if (!ops.integer)
        MarkFloatAccess(code);
    return true;
}

bool m68k::TranslateFloat(InsnCode &code, Instruction &insn)
{
    const char *m = insn.mnemonic;
    if (TranslateSet(code, insn))
        return true;
    if (const M68kFloatBranchRow *fp = FindM68kFloatBranch(m)) {
        uint32_t target = 0;
        if (fp->code == 0 || !insn.operands[0] || !LeadingHex(insn.operands[0], target))
            return false;
        if (fp->code == 1)
            return Emit(code, kExprGoto, 32, 0, 1, NewConstLoc(target, 32), nullptr, nullptr);
        if (fp->kind == kExprNone)
            return false;
        return Emit(code, kExprCondGoto, 8, 15, 3, NewConstLoc(fp->kind, 0), NewConstLoc(target, 32),
                    NewRegisterLoc(kM68kFpccRegister));
    }
    // fcmp src,fpN compares fpN with src; ftst x compares x with 0; fmove
    // between floating-point formats (not the conversions from and to
    // integers) is an assignment.
    // fmove.l, fmove.w and fmove.b between an integer and a floating-point
    // register are conversions: fpN = (double)x, x = (int)fpN (fmove.s fpN,x:
    // x = (float)fpN); the control
    // registers (fpcr, fpsr, fpiar) stay untranslated. fintrz rounds toward
    // zero: t = (int)x; fpN = (double)t.
    if (strcmp(m ? m : "", "bfextu") == 0 || strcmp(m ? m : "", "bfffo") == 0)
        return TranslateBitField(code, insn);
    if (strcmp(m ? m : "", "divs.l") == 0 || strcmp(m ? m : "", "divul.l") == 0 ||
        strcmp(m ? m : "", "divsl.l") == 0)
        return TranslateLongDivide(code, insn);
    if (strcmp(m ? m : "", "fmovem.x") == 0)
        return TranslateFloatSaves(code, insn);
    if (strcmp(m ? m : "", "fmovecr") == 0)
        return TranslateFloatConstant(code, insn);
    const bool compare = strncmp(m ? m : "", "fcmp.", 5) == 0;
    const bool test = strncmp(m ? m : "", "ftst.", 5) == 0;
    const bool move = strncmp(m ? m : "", "fmove.", 6) == 0;
    const bool truncate = strncmp(m ? m : "", "fintrz.", 7) == 0;
    // fadd, fsub, fmul, fdiv and the single-precision fsglmul, fsgldiv:
    // fpN = fpN op src, an integer source converted as fmove converts it.
    static const struct {
        const char *name;
        uint32_t op;
    } kArithmetic[] = {{"fadd.", kExprAdd},    {"fsub.", kExprSub},    {"fmul.", kExprMul},
                       {"fdiv.", kExprDiv},    {"fsglmul.", kExprMul}, {"fsgldiv.", kExprDiv}};
    uint32_t arithmetic = kExprNone;
    for (const auto &row : kArithmetic)
        if (strncmp(m ? m : "", row.name, strlen(row.name)) == 0)
            arithmetic = row.op;
    const int bits = FloatOperandBits(m);
    if ((!compare && !test && !move && !truncate && arithmetic == kExprNone) || !bits)
        return false;
    for (const char *operand : {insn.operands[0], insn.operands[1]})
        if (operand && (strncmp(operand, "fpc", 3) == 0 || strncmp(operand, "fps", 3) == 0 ||
                        strncmp(operand, "fpi", 3) == 0))
            return false;
    FloatOperands ops;
    ops.src.text = insn.operands[0];
    ops.dst.text = insn.operands[0] ? insn.operands[1] : nullptr;
    ops.src.pcKnown = true;
    ops.src.pc = static_cast<uint32_t>(insn.address.Value()) + 4; // after the command word
    // fintrz.x fpN is fintrz.x fpN,fpN.
    if (truncate && ops.src.text && !ops.dst.text && strncmp(ops.src.text, "fp", 2) == 0)
        ops.dst.text = ops.src.text;
    if (!ops.src.text || (!test && !ops.dst.text) || (test && ops.dst.text))
        return false;
    accessBits_ = bits;
    ops.bits = bits;
    ops.integer = bits <= 32 && m[strlen(m) - 1] != 's';
    if (move)
        return TranslateFloatMove(code, ops);
    if (truncate)
        return TranslateFloatTruncate(code, ops);
    if (arithmetic != kExprNone)
        return TranslateFloatArithmetic(code, ops, arithmetic);
    return TranslateFloatTest(code, ops, compare, test);
}

bool m68k::TranslateExtend(InsnCode &code, int klass, int bits, OperandSlot &src, OperandSlot &dst)
{
    // The extend bit X as a number, 0 or 1 (the carry of the operation
    // that set it, as bcs reads it), then:
    //   addx s,d: t = s + x; d = d + t      subx s,d: t = s + x; d = d - t
    //   subx d,d: d = 0 - x                 negx d:   t = d + x; d = 0 - t
    //   roxr #1,d: d = (d >> 1) | (x << bits - 1)
    //   roxl #1,d: d = (d << 1) | x
    // Memory forms (-(aN),-(aM)) and other rotate counts stay untranslated.
    const bool unary = klass == kClassNegx;
    OperandSlot &target = unary ? src : dst;
    if (!src.text || (!unary && !dst.text) || (unary && dst.text))
        return false;
    const M68kOperand d = ParseSlot(target, bits, true);
    if (d.kind != M68kOperandKind::Register || d.reg < 0 || d.reg >= 8)
        return false;
    auto temp = [&](Location *&made, Location *&copy) {
        made = NewTempLoc(32);
        copy = NewConstLoc(0, 32);
        if (made && copy)
            made->CopyTo(copy);
        return made && copy;
    };
    auto reg = [&](int number) {
        Location *loc = NewRegisterLoc(number);
        if (loc)
            loc->size = static_cast<uint8_t>(bits / 8);
        return loc;
    };
    Location *x = nullptr, *xAgain = nullptr;
    if (!temp(x, xAgain) || !Emit(code, kExprULt, static_cast<uint8_t>(bits), 0, 3, x, NewRegisterLoc(kM68kSRRegister),
                                  NewConstLoc(0, 32)))
        return false;
    // The carry of the last operation that set X, past moves, compares and
    // logic, which leave X as it was.
    code.items.At(code.Count() - 1)->compareKind = kReadsExtend;
    const uint8_t size = static_cast<uint8_t>(bits);
    const uint16_t sets = 15 | kSetsExtend;
    if (klass == kClassRoxr || klass == kClassRoxl) {
        const M68kOperand count = ParseSlot(src, bits, true);
        if (count.kind != M68kOperandKind::Constant || count.value != 1)
            return false;
        Location *moved = nullptr, *movedAgain = nullptr, *in = nullptr, *inAgain = nullptr;
        if (!temp(moved, movedAgain))
            return false;
        if (!Emit(code, klass == kClassRoxr ? kExprShr : kExprShl, size, 0, 3, moved, reg(d.reg), NewConstLoc(1, 32)))
            return false;
        if (klass == kClassRoxl)
            return Emit(code, kExprOr, size, sets, 3, reg(d.reg), movedAgain, xAgain);
        if (!temp(in, inAgain) || !Emit(code, kExprShl, size, 0, 3, in, xAgain, NewConstLoc(bits - 1, 32)))
            return false;
        return Emit(code, kExprOr, size, sets, 3, reg(d.reg), movedAgain, inAgain);
    }
    if (klass == kClassNegx) {
        Location *t = nullptr, *tAgain = nullptr;
        return temp(t, tAgain) && Emit(code, kExprAdd, size, 0, 3, t, reg(d.reg), xAgain) &&
               Emit(code, kExprSub, size, sets, 3, reg(d.reg), NewConstLoc(0, 32), tAgain);
    }
    const M68kOperand s = ParseSlot(src, bits, true);
    if (s.kind != M68kOperandKind::Register || s.reg < 0 || s.reg >= 8)
        return false;
    if (klass == kClassSubx && s.reg == d.reg)
        return Emit(code, kExprSub, size, sets, 3, reg(d.reg), NewConstLoc(0, 32), xAgain);
    Location *t = nullptr, *tAgain = nullptr;
    return temp(t, tAgain) && Emit(code, kExprAdd, size, 0, 3, t, reg(s.reg), xAgain) &&
           Emit(code, klass == kClassAddx ? kExprAdd : kExprSub, size, sets, 3, reg(d.reg), reg(d.reg), tAgain);
}

bool m68k::TranslateBitField(InsnCode &code, Instruction &insn)
{
    // bfextu ea{offset:width},dN with a constant offset and width (bits
    // counted from the most significant one): dN = the field, zero-extended.
    // A data register is read whole; memory as the byte, word or long at ea
    // that holds the field:
    //   t = ea >> (bits - offset - width); dN = t & (2^width - 1)
    // bfffo finds the field's first set bit: its offset, or offset + width
    // for a field of 0. With f the field as above (its flags those of the
    // field) and __clz the leading zeros of a long (32 for 0):
    //   dN = __clz(f) + offset + width - 32
    // A field in a register's offset or width, or one past a long, stays
    // untranslated.
    const bool firstOne = strcmp(insn.mnemonic, "bfffo") == 0;
    const char *src = insn.operands[0], *dst = src ? insn.operands[1] : nullptr;
    if (!src || !dst || insn.operands[2] || dst[0] != 'd' || dst[1] < '0' || dst[1] > '7' || dst[2])
        return false;
    const char *brace = strchr(src, '{');
    if (!brace || brace == src || static_cast<size_t>(brace - src) >= 64)
        return false;
    auto number = [](const char *&p, int &value) {
        int digits = 0;
        value = 0;
        for (; *p >= '0' && *p <= '9' && digits < 3; ++p, ++digits)
            value = value * 10 + (*p - '0');
        return digits > 0;
    };
    const char *p = brace + 1;
    int offset = 0, width = 0;
    if (!number(p, offset) || *p++ != ':' || !number(p, width) || *p++ != '}' || *p)
        return false;
    if (width == 0)
        width = 32; // a width of 0 stands for 32
    if (offset + width > 32)
        return false;
    char text[64];
    memcpy(text, src, static_cast<size_t>(brace - src));
    text[brace - src] = 0;
    OperandSlot slot;
    slot.text = text;
    slot.pcKnown = true;
    slot.pc = static_cast<uint32_t>(insn.address.Value()) + 4; // after the extension word
    const M68kOperand parsed = ParseSlot(slot, 32, true);
    const bool inRegister = parsed.kind == M68kOperandKind::Register && !parsed.memory;
    if (inRegister && (parsed.reg < 0 || parsed.reg >= 8))
        return false;
    const int bits = inRegister || offset + width > 16 ? 32 : offset + width > 8 ? 16 : 8;
    accessBits_ = bits;
    Location *field = Read(code, slot, bits, true);
    if (!field || postIncrement || preDecrement || (!inRegister && !(field->flags & kLocMemory)))
        return false;
    if (inRegister)
        field->size = 4;
    const int shift = bits - offset - width;
    Location *target = firstOne ? NewTempLoc(32) : NewRegisterLoc(dst[1] - '0');
    if (!target)
        return false;
    if (shift > 0) {
        Location *moved = NewTempLoc(32);
        Location *again = NewConstLoc(0, 32);
        if (!moved || !again || !Emit(code, kExprShr, static_cast<uint8_t>(bits), 0, 3, moved, field,
                                      NewConstLoc(shift, 32)))
            return false;
        moved->CopyTo(again);
        field = again;
    }
    if (width == 32 ? !Emit(code, kExprAssign, 32, 15, 2, target, field, nullptr)
                    : !Emit(code, kExprAnd, 32, 15, 3, target, field, NewConstLoc((int64_t(1) << width) - 1, 32)))
        return false;
    if (!firstOne)
        return true;
    auto copy = [&](const Location *loc) {
        Location *made = NewConstLoc(0, 32);
        return made ? loc->CopyTo(made) : nullptr;
    };
    const int adjust = offset + width - 32;
    Location *zeros = adjust ? NewTempLoc(32) : NewRegisterLoc(dst[1] - '0');
    if (!zeros || !Emit(code, kExprIntrinsic, 32, 0, 2, zeros, copy(target), nullptr))
        return false;
    code.items.At(code.Count() - 1)->compareKind = kIntrinsicLeadingZeros;
    return !adjust || Emit(code, kExprAdd, 32, 0, 3, NewRegisterLoc(dst[1] - '0'), copy(zeros), NewConstLoc(adjust, 32));
}

bool m68k::TranslateLongDivide(InsnCode &code, Instruction &insn)
{
    // divs.l ea,dQ: dQ = dQ / ea. divul.l and divsl.l ea,dR:dQ divide the
    // long dQ and leave the remainder in dR (none when dR is dQ):
    //   t1 = dQ / ea; t2 = dQ % ea; dR = t2; dQ = t1
    // the flags those of the quotient. divu.l and divs.l ea,dR:dQ divide
    // the quad dR:dQ, made by an intrinsic, the same way:
    //   q = __quad(dR, dQ); t1 = q / ea; t2 = q % ea; dR = t2; dQ = t1
    // Divisors that move an address register stay untranslated, as does a
    // quad of one register twice.
    const char *src = insn.operands[0], *dst = src ? insn.operands[1] : nullptr;
    if (!src || !dst || insn.operands[2])
        return false;
    auto dataRegister = [](const char *p) { return p[0] == 'd' && p[1] >= '0' && p[1] <= '7' ? p[1] - '0' : -1; };
    int quotient = -1, remainder = -1;
    if (dst[0] && dst[1] && !dst[2]) {
        quotient = remainder = dataRegister(dst);
    } else if (strlen(dst) == 5 && dst[2] == ':') {
        remainder = dataRegister(dst);
        quotient = dataRegister(dst + 3);
    }
    if (quotient < 0 || remainder < 0)
        return false;
    const bool withRemainder = insn.mnemonic[strlen(insn.mnemonic) - 3] == 'l'; // divul.l, divsl.l
    const bool quad = !withRemainder && strchr(dst, ':');
    if (quad && remainder == quotient)
        return false;
    OperandSlot divisorSlot;
    divisorSlot.text = src;
    Location *divisor = Read(code, divisorSlot, 32, true);
    if (!divisor || postIncrement || preDecrement)
        return false;
    auto copy = [&](const Location *loc) {
        Location *made = NewConstLoc(0, 32);
        return made ? loc->CopyTo(made) : nullptr;
    };
    if (remainder == quotient)
        return Emit(code, kExprDiv, 32, 15, 3, NewRegisterLoc(quotient), NewRegisterLoc(quotient), divisor);
    Location *dividend = NewRegisterLoc(quotient);
    if (quad) {
        Location *pair = NewTempLoc(64);
        if (!pair || !Emit(code, kExprIntrinsic, 64, 0, 3, pair, NewRegisterLoc(remainder), NewRegisterLoc(quotient)))
            return false;
        code.items.At(code.Count() - 1)->compareKind = kIntrinsicQuad;
        pair->size = 8;
        dividend = copy(pair);
    }
    Location *t1 = NewTempLoc(32), *t2 = NewTempLoc(32);
    return t1 && t2 && dividend && Emit(code, kExprDiv, 32, 0, 3, t1, dividend, divisor) &&
           Emit(code, kExprRem, 32, 0, 3, t2, copy(dividend), copy(divisor)) &&
           Emit(code, kExprAssign, 32, 0, 2, NewRegisterLoc(remainder), copy(t2)) &&
           Emit(code, kExprAssign, 32, 15, 2, NewRegisterLoc(quotient), copy(t1));
}

bool m68k::TranslateLongMultiply(InsnCode &code, Instruction &insn)
{
    // mulu.l (muls.l) ea,dH:dL: the high long of the unsigned (signed)
    // product first, from dL before it changes:
    //   t = __umulh(dL, ea); dL = dL * ea; dH = t
    // with the flags of the quad, here those of dH. dH = dL and divisors
    // that move an address register stay untranslated.
    const char *src = insn.operands[0], *dst = src ? insn.operands[1] : nullptr;
    if (!src || !dst || insn.operands[2] || strlen(dst) != 5 || dst[2] != ':' || dst[0] != 'd' || dst[3] != 'd' ||
        dst[1] < '0' || dst[1] > '7' || dst[4] < '0' || dst[4] > '7' || dst[1] == dst[4])
        return false;
    const int high = dst[1] - '0', low = dst[4] - '0';
    OperandSlot factorSlot;
    factorSlot.text = src;
    Location *factor = Read(code, factorSlot, 32, true);
    if (!factor || postIncrement || preDecrement)
        return false;
    Location *again = NewConstLoc(0, 32);
    Location *t = NewTempLoc(32), *tAgain = NewConstLoc(0, 32);
    if (!again || !t || !tAgain)
        return false;
    factor->CopyTo(again);
    t->CopyTo(tAgain);
    if (!Emit(code, kExprIntrinsic, 32, 0, 3, t, NewRegisterLoc(low), factor))
        return false;
    code.items.At(code.Count() - 1)->compareKind =
        insn.mnemonic[3] == 's' ? kIntrinsicMulHighSigned : kIntrinsicMulHighUnsigned;
    return Emit(code, kExprMul, 32, 0, 3, NewRegisterLoc(low), NewRegisterLoc(low), again) &&
           Emit(code, kExprAssign, 32, 15, 2, NewRegisterLoc(high), tAgain);
}

bool m68k::TranslateFloatConstant(InsnCode &code, Instruction &insn)
{
    // fmovecr #offset,fpN loads a constant of the coprocessor's ROM: fpN =
    // the constant, named by its decimal value. The decoder writes the
    // offset in decimal first ("15!$f!0.0"); offsets without a value here
    // stay untranslated.
    static const struct {
        unsigned offset;
        const char *value;
    } kConstants[] = {
        {0x00, "3.141592653589793"},  {0x0b, "0.3010299956639812"}, {0x0c, "2.718281828459045"},
        {0x0d, "1.4426950408889634"}, {0x0e, "0.4342944819032518"}, {0x0f, "0.0"},
        {0x30, "0.6931471805599453"}, {0x31, "2.302585092994046"},  {0x32, "1.0"},
        {0x33, "10.0"},               {0x34, "100.0"},              {0x35, "10000.0"},
        {0x36, "1e8"},                {0x37, "1e16"},               {0x38, "1e32"},
        {0x39, "1e64"},               {0x3a, "1e128"},              {0x3b, "1e256"},
    };
    const char *src = insn.operands[0], *dst = src ? insn.operands[1] : nullptr;
    if (!src || !dst || insn.operands[2] || dst[0] != 'f' || dst[1] != 'p' || dst[2] < '0' || dst[2] > '7' || dst[3])
        return false;
    unsigned offset = 0;
    int digits = 0;
    for (const char *p = src; *p >= '0' && *p <= '9' && digits < 4; ++p, ++digits)
        offset = offset * 10 + static_cast<unsigned>(*p - '0');
    if (digits == 0)
        return false;
    for (const auto &row : kConstants) {
        if (row.offset != offset)
            continue;
        Location *reg = NewRegisterLoc(kM68kFp0Register + (dst[2] - '0'));
        Location *value = NewNamedLoc(row.value, 64);
        if (!reg || !value)
            return false;
        reg->size = value->size = 8;
        return Emit(code, kExprAssign, 64, 0, 2, reg, value, nullptr);
    }
    return false;
}

bool m68k::TranslateFloatSaves(InsnCode &code, Instruction &insn)
{
    // fmovem.x list,-(a7) pushes the floating-point registers of the list
    // (the last first) as twelve-byte slots; fmovem.x (a7)+,list pops them,
    // the first first: the saves of a procedure's frame. Other forms stay
    // untranslated.
    const char *src = insn.operands[0], *dst = src ? insn.operands[1] : nullptr;
    if (!src || !dst || insn.operands[2])
        return false;
    const bool push = Is(dst, "-(a7)", "-(sp)", "%sp@-");
    const bool pop = Is(src, "(a7)+", "(sp)+", "%sp@+");
    if (push == pop)
        return false;
    // fpA, fpA-fpB and those joined by "/".
    std::vector<int> regs;
    for (const char *p = push ? src : dst; *p;) {
        if (p[0] != 'f' || p[1] != 'p' || p[2] < '0' || p[2] > '7')
            return false;
        int first = p[2] - '0', last = first;
        p += 3;
        if (p[0] == '-') {
            if (p[1] != 'f' || p[2] != 'p' || p[3] < '0' || p[3] > '7' || p[3] - '0' < first)
                return false;
            last = p[3] - '0';
            p += 4;
        }
        for (int r = first; r <= last; ++r)
            regs.push_back(kM68kFp0Register + r);
        if (*p == '/')
            ++p;
        else if (*p)
            return false;
    }
    if (push)
        std::reverse(regs.begin(), regs.end());
    for (int r : regs) {
        Location *reg = NewRegisterLoc(r);
        if (!reg)
            return false;
        reg->size = 12;
        if (!Emit(code, push ? kExprPush : kExprPop, 96, 0, 1, reg, nullptr, nullptr))
            return false;
    }
    return !regs.empty();
}

bool m68k::TranslateLea(InsnCode &code, OperandSlot &src, OperandSlot &dst)
{
    Location *a = Read(code, dst, 32, false);
    if (!a || a->kind != kLocRegister)
        return false;
    const M68kOperand op = ParseSlot(src, 32, true);
    if (op.postIncrement || op.preDecrement)
        return false;
    if (op.kind == M68kOperandKind::Indexed && op.indexReg < 0 && !op.indirect && op.reg >= 0) {
        // (d,aN): aM = aN + d, which the frame analysis follows when aN
        // is the stack or frame pointer.
        if (op.value == 0)
            return Emit(code, kExprAssign, 32, 0, 2, a, NewRegisterLoc(op.reg), nullptr);
        return Emit(code, kExprAdd, 32, 0, 3, a, NewRegisterLoc(op.reg), NewConstLoc(op.value, 32));
    }
    // (aN), an absolute or PC-relative address, an indexed sum, or the
    // address a memory-indirect form computes.
    if (!op.memory || op.kind == M68kOperandKind::Named)
        return false;
    Location *b = Read(code, src, 32, false);
    return b && Emit(code, kExprAssign, 32, 0, 2, a, b, nullptr);
}

namespace {

// A pushed or popped operand: the stack offsets count a push by its
// operand's size in bytes, as registers give it, where constants and
// memory operands carry bits; a whole slot (4 bytes) at least.
Location *StackSlot(Location *operand)
{
    if (operand && operand->kind != kLocRegister)
        operand->size = 4;
    return operand;
}

} // namespace

bool m68k::TranslateMove(InsnCode &code, const M68kTranslationRow &row, OperandSlot &src, OperandSlot &dst)
{
    const uint8_t size = static_cast<uint8_t>(row.size);
    if (Is(dst.text, "-(a7)", "-(sp)", "%sp@-"))
        return Emit(code, kExprPush, size, 15, 1, StackSlot(Read(code, src, 32, true)), nullptr, nullptr);
    if (Is(src.text, "(a7)+", "(sp)+", "%sp@+"))
        return Emit(code, kExprPop, size, 15, 1, StackSlot(Read(code, dst, 32, true)), nullptr, nullptr);
    // move.w and move.b read and write a word or a byte: of a data
    // register its low part, the rest kept. movea.w sign-extends
    // the word into the whole address register (as ext does).
    const int bits = row.klass == 71 ? 32 : row.size;
    Location *b = Read(code, src, bits, true);
    Location *a = Read(code, dst, bits, true);
    auto narrow = [bits](Location *loc) {
        if (loc && loc->kind == kLocRegister && !(loc->flags & kLocMemory) && bits < 32)
            loc->size = static_cast<uint8_t>(bits / 8);
    };
    narrow(b);
    if (a && !(a->kind == kLocRegister && !(a->flags & kLocMemory) && a->reg >= 8 && a->reg <= 15))
        narrow(a);
    return a && b && Emit(code, kExprAssign, size, 15, 2, a, b, nullptr);
}

bool m68k::TranslateExt(InsnCode &code, const M68kTranslationRow &row, OperandSlot &src)
{
    // ext.w widens a byte, ext.l a word, extb.l a byte.
    int fromBits = row.klass == kClassExtb ? 8 : row.size / 2;
    Location *a = Read(code, src, row.size, true);
    Location *b = Read(code, src, fromBits, true);
    if (!a || !b || a->kind != kLocRegister || b->kind != kLocRegister)
        return false;
    a->size = static_cast<uint8_t>(row.size / 8);
    b->size = static_cast<uint8_t>(fromBits / 8);
    return Emit(code, kExprAssign, static_cast<uint8_t>(row.size), 15, 2, a, b, nullptr);
}

bool m68k::TranslateJump(InsnCode &code, Instruction &insn, const M68kTranslationRow &row, OperandSlot &src)
{
    bool direct = ParseTarget(insn) && (insn.flags & kInsnDirect);
    M68kOperand op = ParseSlot(src, 32, false);
    Location *a = PcSlotWord(src);
    if (a) {
        // jmp ([bd,pc]): through the memory word (an import slot).
    } else if (op.kind == M68kOperandKind::Constant) {
        a = NewConstLoc(direct ? static_cast<int64_t>(insn.target.Value()) : op.value, 32);
    } else if (op.kind == M68kOperandKind::Register || op.kind == M68kOperandKind::Indexed) {
        // A jump through a register goes where the register points.
        a = Read(code, src, 32, false);
    }
    return Emit(code, kExprGoto, static_cast<uint8_t>(row.size), 0, 1, a, nullptr, nullptr);
}

bool m68k::TranslateDbra(InsnCode &code, const M68kTranslationRow &row, OperandSlot &src, OperandSlot &dst)
{
    // Decrement the counter and branch while it has not reached -1.
    const uint8_t size = static_cast<uint8_t>(row.size);
    const uint16_t mask = row.noMask ? 0 : 15;
    uint32_t target = 0;
    if (!src.text || !dst.text || !LeadingHex(dst.text, target))
        return false;
    Location *counter = Read(code, src, 32, true);
    if (!counter || counter->kind != kLocRegister)
        return false;
    return Emit(code, kExprSub, size, 15, 3, counter, Read(code, src, 32, false), NewConstLoc(1, row.size)) &&
           Emit(code, kExprCompare, size, 15, 3, NewRegisterLoc(kM68kSRRegister), Read(code, src, 32, true),
                NewConstLoc(-1, row.size)) &&
           Emit(code, kExprCondGoto, size, mask, 3, NewConstLoc(kExprNe, 0), NewConstLoc(target, 32),
                NewRegisterLoc(kM68kSRRegister));
}

bool m68k::TranslateLink(InsnCode &code, OperandSlot &src, OperandSlot &dst)
{
    // link aN,#d: push aN; aN = a7; a7 = a7 + d.
    M68kOperand disp = M68kOperandParser::ParseOperand(dst.text ? dst.text : "", 32, false);
    Location *reg = Read(code, src, 32, false);
    if (!reg || reg->kind != kLocRegister || disp.kind != M68kOperandKind::Constant)
        return false;
    bool made = Emit(code, kExprPush, 32, 0, 1, reg, nullptr, nullptr) &&
                Emit(code, kExprAssign, 32, 0, 2, NewRegisterLoc(reg->reg), NewRegisterLoc(kM68kSPRegister), nullptr);
    if (made && disp.value != 0)
        made = Emit(code, kExprAdd, 32, 0, 3, NewRegisterLoc(kM68kSPRegister), NewRegisterLoc(kM68kSPRegister),
                    NewConstLoc(disp.value, 32));
    return made;
}

bool m68k::TranslateUnlk(InsnCode &code, OperandSlot &src)
{
    // unlk aN: a7 = aN; pop aN.
    Location *reg = Read(code, src, 32, false);
    if (!reg || reg->kind != kLocRegister)
        return false;
    return Emit(code, kExprAssign, 32, 0, 2, NewRegisterLoc(kM68kSPRegister), NewRegisterLoc(reg->reg), nullptr) &&
           Emit(code, kExprPop, 32, 0, 1, reg, nullptr, nullptr);
}

bool m68k::TranslateMovem(InsnCode &code, OperandSlot &src, OperandSlot &dst)
{
    // Registers saved on the stack and taken back: movem.l list,-(a7)
    // pushes the last of the list first; movem.l (a7)+,list pops the
    // first first.
    const bool push = Is(dst.text, "-(a7)", "-(sp)", "%sp@-");
    const bool pop = Is(src.text, "(a7)+", "(sp)+", "%sp@+");
    std::vector<int> regs;
    if (!push && !pop)
        return TranslateMovemAt(code, src, dst);
    if (!RegisterList(push ? src.text : dst.text, regs))
        return false;
    if (push)
        std::reverse(regs.begin(), regs.end());
    for (int r : regs)
        if (!Emit(code, push ? kExprPush : kExprPop, 32, 0, 1, NewRegisterLoc(r), nullptr, nullptr))
            return false;
    return true;
}

bool m68k::TranslateMovemAt(InsnCode &code, OperandSlot &src, OperandSlot &dst)
{
    // movem.l list,(d,aN) and movem.l (d,aN),list (also (aN)): the
    // registers of the list, d0-d7 then a0-a7, stored or loaded one long
    // each at ascending addresses (gcc restores the registers it saved
    // from the frame so when the stack pointer moved in between: alloca,
    // variable-length data). Other forms stay untranslated.
    std::vector<int> regs;
    const bool load = RegisterList(dst.text, regs);
    if (!load && !RegisterList(src.text, regs))
        return false;
    const M68kOperand place = ParseSlot(load ? src : dst, 32, true);
    const bool plain = place.kind == M68kOperandKind::Register && place.memory && !place.postIncrement &&
                       !place.preDecrement;
    const bool displaced = place.kind == M68kOperandKind::Indexed && place.indexReg < 0 && !place.indirect;
    if ((!plain && !displaced) || place.reg < 8 || place.reg > 15 || place.value < -32768 || place.value > 32767)
        return false;
    std::sort(regs.begin(), regs.end());
    regs.erase(std::unique(regs.begin(), regs.end()), regs.end());
    const int64_t start = plain ? 0 : place.value;
    // Each word's address in a temporary of its own ("aN + d" reads as a
    // frame slot), all of them made before a load may change aN.
    std::vector<Location *> words;
    for (size_t i = 0; i < regs.size(); ++i) {
        const int64_t offset = start + 4 * static_cast<int64_t>(i);
        Location *word = nullptr;
        if (offset == 0) {
            word = NewRegisterLoc(place.reg);
        } else {
            Location *sum = NewTempLoc(32);
            if (!sum || !Emit(code, kExprAdd, 32, 0, 3, sum, NewRegisterLoc(place.reg), NewConstLoc(offset, 32)))
                return false;
            word = NewConstLoc(0, 32);
            if (word)
                sum->CopyTo(word);
        }
        if (!word)
            return false;
        word->flags |= kLocMemory;
        word->size = 4;
        words.push_back(word);
    }
    for (size_t i = 0; i < regs.size(); ++i) {
        Location *reg = NewRegisterLoc(regs[i]);
        if (!Emit(code, kExprAssign, 32, 0, 2, load ? reg : words[i], load ? words[i] : reg, nullptr))
            return false;
    }
    return true;
}

bool m68k::Translate(InsnCode &code, Instruction &insn, const M68kTranslationRow &row)
{
    OperandSlot src, dst;
    src.text = insn.operands[0];
    dst.text = insn.operands[0] ? insn.operands[1] : nullptr;
    const int klass = row.klass;
    const uint8_t size = static_cast<uint8_t>(row.size);
    const uint16_t mask = row.noMask ? 0 : 15;
    // Additions, subtractions, negations and shifts set X along with the
    // carry; every other operation leaves it.
    const bool setsExtend = klass == 90 || klass == 65 || klass == 77 || klass == 69 || klass == kClassNeg ||
                            (klass >= 105 && klass <= 107);
    const uint16_t arithmeticMask = mask && setsExtend ? mask | kSetsExtend : mask;
    accessBits_ = row.size;
    bool made = false;
    // The first operand's extension words follow the opcode word, except
    // for the long multiply and divide, which have a second opcode word.
    src.pcKnown = klass != 47 && klass != 48;
    src.pc = static_cast<uint32_t>(insn.address.Value()) + 2;

    if (klass == kClassAddx || klass == kClassSubx || klass == kClassNegx || klass == kClassRoxr ||
        klass == kClassRoxl)
        return TranslateExtend(code, klass, row.size, src, dst);
    if (IsMoveClass(klass)) {
        if (!src.text || !dst.text)
            return false;
        made = TranslateMove(code, row, src, dst);
    } else if (klass == kClassClr) {
        // "clr.l -(sp)" pushes a zero (gcc passes a 0 argument so).
        if (row.size == 32 && Is(src.text, "-(a7)", "-(sp)", "%sp@-"))
            made = Emit(code, kExprPush, size, 0, 1, StackSlot(NewConstLoc(0, 32)), nullptr, nullptr);
        else
            made = Emit(code, kExprAssign, size, 0, 2, Read(code, src, 32, true), NewConstLoc(0, 32), nullptr);
    } else if (klass == kClassPea) {
        made = Emit(code, kExprPush, size, 0, 1, StackSlot(Read(code, src, 32, false)), nullptr, nullptr);
    } else if (klass == kClassExt || klass == kClassExtb) {
        made = TranslateExt(code, row, src);
    } else if (klass == kClassTst) {
        Location *b = Read(code, src, row.size, true);
        made = b && Emit(code, kExprCompare, size, 15, 3, NewRegisterLoc(kM68kSRRegister), b, NewConstLoc(0, row.size));
    } else if (klass == kClassCompare) {
        Location *c = Read(code, src, row.size, true);
        Location *b = Read(code, dst, row.size, true);
        made = c && b && Emit(code, kExprCompare, size, 15, 3, NewRegisterLoc(kM68kSRRegister), b, c);
    } else if ((klass == 47 || klass == 48) && dst.text && strchr(dst.text, ':')) {
        // The quad forms: a register pair.
        return klass == 47 ? TranslateLongMultiply(code, insn) : TranslateLongDivide(code, insn);
    } else if (IsArithmeticClass(klass)) {
        Location *c = Read(code, src, 32, true);
        Location *a = Read(code, dst, 32, true);
        Location *b = Read(code, dst, 32, true);
        // addq and subq to an address register leave every flag.
        const bool toAddress = (klass == 65 || klass == 69) && a && a->kind == kLocRegister &&
                               !(a->flags & kLocMemory) && a->reg >= 8 && a->reg <= 15;
        made = b && c && Emit(code, static_cast<uint32_t>(row.op), size, toAddress ? 0 : arithmeticMask, 3, a, b, c);
    } else if (klass == kClassReturn) {
        made = Emit(code, kExprReturn, size, 0, 0, nullptr, nullptr, nullptr);
        return made;
    } else if (klass == kClassCall) {
        Location *a = PcSlotWord(src);
        if (!a)
            a = Read(code, src, 32, false);
        made = Emit(code, kExprCall, size, 0, 1, a, nullptr, nullptr);
    } else if (klass == kClassJump) {
        if (!src.text)
            return false;
        made = TranslateJump(code, insn, row, src);
    } else if (klass == kClassDbra) {
        return TranslateDbra(code, row, src, dst);
    } else if (IsBccClass(klass)) {
        const M68kBranchRow *branch = FindM68kBranch(insn.mnemonic);
        // Conditions without a row (bpl, bvc, ...) stay untranslated.
        if (!branch || branch->kind == kExprNone || !ParseTarget(insn))
            return false;
        made = Emit(code, kExprCondGoto, size, mask, 3, NewConstLoc(branch->kind, 0),
                    NewConstLoc(static_cast<int64_t>(insn.target.Value()), 32), NewRegisterLoc(kM68kSRRegister));
        return made;
    } else if (klass == kClassLea) {
        if (!src.text || !dst.text)
            return false;
        return TranslateLea(code, src, dst);
    } else if (klass == kClassLink || klass == kClassLinkWord) {
        return TranslateLink(code, src, dst);
    } else if (klass == kClassUnlk) {
        return TranslateUnlk(code, src);
    } else if (klass == kClassNeg) {
        // neg: 0 - x.
        Location *c = Read(code, src, 32, true);
        Location *a = Read(code, src, 32, true);
        made = a && c && Emit(code, kExprSub, size, 15 | kSetsExtend, 3, a, NewConstLoc(0, 32), c);
    } else if (klass == kClassNot) {
        // not: the bitwise complement.
        Location *b = Read(code, src, 32, true);
        Location *a = Read(code, src, 32, true);
        made = a && b && Emit(code, kExprNot, size, 15, 2, a, b, nullptr);
    } else if (klass == kClassNop) {
        return Emit(code, kExprConstant, 0, 0, 1, NewConstLoc(0, 1), nullptr, nullptr);
    } else if (klass == kClassMovem && size == 32 && src.text && dst.text) {
        return TranslateMovem(code, src, dst);
    } else {
        // The other movem forms and the bit operations.
        return false;
    }
    if (!made)
        return false;

    // (aN)+: aN moves up after the access.
    return AdvanceAfter(code, src) && AdvanceAfter(code, dst);
}
