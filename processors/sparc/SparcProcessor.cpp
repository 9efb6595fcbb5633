// Sparc: decoding, classification and registers of the SPARC processor, and
// its translation of the decoder's text into micro-instructions.
//
// Delay slots. A classified transfer (return, call, integer branch) is
// decoded with length 8, so the code walker never visits its delay slot on
// its own; the translation covers the same 8 bytes and puts the delay-slot
// instruction where it takes effect, in front of the transfer:
//   call T; X            X; call T
//   jmpl A + B, rd; X    t = A + B; X; call t (rd not %g0) / goto t (rd %g0)
//   jmpl %i7 + 8, %g0; X X; return (also %o7 and + 12)
//   return %i7 + 8; X    X'; sp = fp; return (V9's return, which the
//                        decoder names by V8's rett: the window is restored
//                        before the slot runs, so X names the caller's
//                        registers: X' is X with %oN as the procedure's
//                        %iN and %sp as its %fp; a slot that names the
//                        caller's locals or ins stays assembly)
//   ba T; X              X; goto T
//   ba,a T               goto T; 4 bytes: the slot is never executed, so
//                        the word after it is an instruction of its own
//   bcc T; X             X; if (kind, T, flags)
//   bcc T; X (X sets the flags)
//                        t = flags; X; if (kind, T, t)
//   bcc,a T; nop         if (kind, T, flags)
//   bcc,a T; X           X with each write d = v made t = v; then
//                        d = select (kind, t, d) for each; if (kind, T, flags)
//                        (X runs only on the taken path, which the selects
//                        on the branch's own condition say; the flags are
//                        still those the branch tests)
//   bcc,a T; X (X stores to memory)
//                        if (not kind, B + 8, flags); X;
//                        if (kind, T, flags) (a guarded store: a select
//                        would read and write the place on the path that
//                        skips it, through a pointer that may be null; the
//                        last jump goes when T is B + 8; the if statements
//                        put X on the taken path, so the condition reads
//                        once: if (kind) { X; goto T })
// (B is the branch's address.) Floating-point branches (fbcc) go the same way on "fcc", the condition
// that fcmp sets: fcmpd %fA, %fB is Compare (fcc, fA, fB). V9's predicted
// branches ("bne %icc, T", "fbe %fcc0, T") are the same branches; a branch
// on a register ("brz %o0, T") tests the register against 0 in place of
// the flags (read before a slot that writes it, as the flags are).
// The transfer always translates. A slot that is itself a transfer, that is
// not translated, whose bytes are missing, or (annulled) that sets the flags
// or does more than assign, becomes
//   assembly (slot address)  op 57 on the slot's absolute address
// in its place, so the instruction is kept as an assembly statement. In a
// slot, "restore A, B, rd" is the caller's rd = A + B: rd %oN is the
// callee's %iN, %gN stays. Every restore gives the window restore of the
// stack pointer, sp = fp (the inverse of save's fp = sp; the renaming of the
// registers is not modelled); a restore writing the caller's locals or ins
// is not translated, nor one outside a slot that writes a register.
#include "processors/sparc/SparcProcessor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ircore/ExprNodeKind.h"
#include "ircore/InsnCode.h"
#include "ircore/Intrinsic.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "processors/SparcCallingConventions.h"
#include "processors/sparc/SparcDecodeInstr.h"
#include "processors/sparc/SparcInsn.h"
#include "processors/sparc/SparcOperand.h"
#include "processors/sparc/SparcTranslationTable.h"

namespace {

// Size value of operands and constants of every translation.
const int kOperandSize = 32;
// Size of the terms of an address computation.
const int kAddressSize = 4;
// Flags mask of a micro-instruction that sets the condition flags.
const uint16_t kSetsFlags = 15;
// sethi 0, %g0.
const uint32_t kNopWord = 0x01000000;

bool Is(const char *text, const char *what) { return text && strcmp(text, what) == 0; }

// The number after "%hi(" in a sethi operand ("%hi(0x12345400)").
bool ReadHi(const char *text, int64_t &value)
{
    if (!text || strncmp(text, "%hi(", 4) != 0)
        return false;
    const char *close = strchr(text + 4, ')');
    if (!close || close[1] != '\0')
        return false;
    std::string inner(text + 4, static_cast<size_t>(close - (text + 4)));
    SparcOperand operand;
    if (!SparcParseOperand(inner.c_str(), operand) || operand.memory || operand.op != 0 ||
        operand.base.kind != SparcTerm::Constant)
        return false;
    value = operand.base.value;
    return true;
}

// Does the code write the condition flags?
bool WritesFlags(const InsnCode &code)
{
    for (int i = 0; i < code.Count(); ++i) {
        const MicroInstruction *m = code.items[i];
        if (m->flagsMask != 0)
            return true;
        if (m->a && m->a->kind == kLocRegister && m->a->reg == kSparcFlagsRegister)
            return true;
    }
    return false;
}

// Does the code write the register (a delay slot that changes what a
// branch on that register tests)?
bool WritesRegister(const InsnCode &code, int reg)
{
    for (int i = 0; i < code.Count(); ++i) {
        const MicroInstruction *m = code.items[i];
        if (m->a && m->a->kind == kLocRegister && !(m->a->flags & kLocMemory) && m->a->reg == reg)
            return true;
    }
    return false;
}

// Can a micro-instruction of an annulled slot be made conditional: a plain
// assignment or binary operation "a = b op c" that leaves the flags alone?
bool IsPlainWrite(const MicroInstruction *m)
{
    if (!m->a || m->flagsMask != 0)
        return false;
    if (m->a->kind == kLocRegister && m->a->reg == kSparcFlagsRegister)
        return false;
    switch (m->op) {
    case kExprAssign:
    case kExprAdd:
    case kExprSub:
    case kExprAnd:
    case kExprOr:
    case kExprXor:
    case kExprMul:
    case kExprDiv:
    case kExprSar:
    case kExprShl2:
    case kExprShr:
        return true;
    default:
        return false;
    }
}

// Does the micro-instruction write a place that outlives the instruction:
// a register or memory, not one of its own address temporaries nor the
// constant that stands for a dropped result?
bool WritesLastingPlace(const MicroInstruction *m)
{
    const Location *a = m->a;
    if (a->flags & kLocMemory)
        return true;
    return a->kind != kLocTemp && a->kind != kLocConstant;
}

} // namespace

Sparc::Sparc()
{
    name.Assign("Sparc");
    SetProperties(1, 4, 1, 4, 4);
    InitRegisters(registers);
    CallingConvention *made[2] = {nullptr, nullptr};
    CreateSparcCallingConventions(made);
    conventions_[0].reset(made[0]);
    conventions_[1].reset(made[1]);
}

void Sparc::SetName(const char *) {}

void Sparc::GetReturnInsn(uint8_t *) {}

bool Sparc::GetReturnLocation(Location &out)
{
    out = Location();
    out.kind = kLocRegister;
    out.reg = 8; // %o0
    out.size = 4;
    return true;
}

int Sparc::Disassemble(const uint8_t *bytes, Address &address, char *text, int textSize)
{
    if (!text || textSize <= 0)
        return kSparcInsnLength;
    if (!bytes) {
        snprintf(text, static_cast<size_t>(textSize), "?");
        return kSparcInsnLength;
    }
    SparcDisassemble(bytes, kSparcInsnLength, address.Value(), text, static_cast<size_t>(textSize));
    return kSparcInsnLength;
}

bool Sparc::InitRegisters(GrowableArray<Register *> &list)
{
    FillRegisters(list, kSparcRegisters, kSparcRegisterCount, registerStore_);
    return true;
}

bool Sparc::DecodeInsn(Instruction &insn)
{
    SparcInsn decoded;
    bool answer = SparcDecodeInsn(insn.bytes, Instruction::kByteCount,
                                  insn.address.Value() & 0xFFFFFFFFu, decoded);
    insn.mode = 32;
    static_assert(sizeof insn.text >= sizeof decoded.text, "text fits");
    memcpy(insn.text, decoded.text, sizeof decoded.text);
    insn.text[Instruction::kTextSize - 1] = 0;
    insn.length = decoded.length;
    insn.flags = decoded.flags;
    // A word of no instruction, or of an opcode the instruction set leaves
    // undefined ("invalid op3").
    insn.invalid = !decoded.decoded || strncmp(decoded.text, "invalid", 7) == 0;
    // No target survives from an earlier instruction: 0 unless found.
    insn.target = Address((decoded.flags & kSparcFlagDirect) ? decoded.target : 0);
    insn.SplitOperands();
    return answer;
}

bool Sparc::GetCallingConventions(GrowableArray<CallingConvention *> &list)
{
    list.RemoveAll();
    for (const std::unique_ptr<CallingConvention> &cc : conventions_)
        if (cc)
            list.Append(cc.get());
    return true;
}

CallingConvention *Sparc::GetDefaultCallingConvention(const BinaryFile *) { return conventions_[0].get(); }

int Sparc::RegisterNumber(const char *text) { return SparcRegisterNumber(text); }

// --- Translation ---

Location *Sparc::NamedLoc(const char *text, int length, int size)
{
    // A pool record made through the helper, then turned into a name.
    Location *loc = NewConstLoc(0, size);
    if (!loc)
        return nullptr;
    loc->kind = kLocName;
    loc->value = 0;
    loc->name.Assign(std::string(text ? text : "", text && length > 0 ? static_cast<size_t>(length) : 0)
                         .c_str());
    return loc;
}

Location *Sparc::TermLocation(const SparcTerm &term, int size)
{
    switch (term.kind) {
    case SparcTerm::Register:
        return NewRegisterLoc(term.reg);
    case SparcTerm::Constant:
        return NewConstLoc(term.value, kOperandSize);
    default:
        return NamedLoc(term.name, term.nameLength, size);
    }
}

Location *Sparc::ParseOperand(InsnCode &code, const char *text, int size)
{
    SparcOperand operand;
    if (!SparcParseOperand(text, operand))
        return nullptr;
    // Inside brackets the address is computed with size 4.
    const int inner = operand.memory ? kAddressSize : size;
    Location *loc;
    if (operand.op != 0) {
        // reg + x, reg - x: T = reg op x, the result is (a copy of) T.
        Location *base = TermLocation(operand.base, kAddressSize);
        Location *offset = TermLocation(operand.offset, kAddressSize);
        Location *temp = NewTempLoc(inner);
        uint32_t op = operand.op == '+' ? kExprAdd : kExprSub;
        if (!Emit(code, op, static_cast<uint8_t>(inner), 0, 3, temp, base, offset))
            return nullptr;
        loc = NewConstLoc(0, inner);
        if (!loc)
            return nullptr;
        *loc = *temp;
    } else {
        loc = TermLocation(operand.base, inner);
        if (!loc)
            return nullptr;
    }
    if (operand.memory) {
        loc->flags |= kLocMemory;
        loc->size = static_cast<uint8_t>(size);
    }
    return loc;
}

bool Sparc::GenerateCode(InsnCode &code, const uint8_t *bytes, uint16_t length,
                         PoolAllocator *nodes, PoolAllocator *locs)
{
    nodePool = nodes;
    locPool = locs;
    code.translated = 0;
    code.length = kSparcInsnLength;
    if (!bytes)
        return false;

    SparcInsn insn;
    SparcDecodeInsn(bytes, length, code.address.Value() & 0xFFFFFFFFu, insn);
    if (!insn.decoded)
        return false;
    // The same length as DecodeInsn: a classified transfer takes its slot.
    code.length = insn.length;

    // Nothing of a failed translation stays behind.
    const int start = code.Count();
    if (!TranslateInsn(code, insn)) {
        while (code.Count() > start)
            code.items.RemoveAt(code.Count() - 1);
        return false;
    }
    code.translated = 1;
    return true;
}

bool Sparc::TranslateInsn(InsnCode &code, const SparcInsn &insn)
{
    // ba,a has no slot but is a transfer all the same.
    if (insn.length > kSparcInsnLength || (insn.flags & kSparcFlagJump))
        return TranslateTransfer(code, insn);
    return TranslateOne(code, insn, false);
}

bool Sparc::TranslateDelaySlot(InsnCode &code, const SparcInsn &insn)
{
    if (!insn.hasDelayWord)
        return false;
    uint8_t bytes[4] = {uint8_t(insn.delayWord >> 24), uint8_t(insn.delayWord >> 16),
                        uint8_t(insn.delayWord >> 8), uint8_t(insn.delayWord)};
    SparcInsn slot;
    SparcDecodeInsn(bytes, sizeof bytes, (insn.address + 4) & 0xFFFFFFFFu, slot);
    // A transfer in a delay slot (a couple of transfers) is not followed.
    if (!slot.decoded || slot.delayed)
        return false;
    return TranslateOne(code, slot, true);
}

bool Sparc::EmitPlaceholder(InsnCode &code, uint64_t address)
{
    Location *at = NewConstLoc(0, kAddressSize);
    if (!at)
        return false;
    at->kind = kLocAbsolute;
    at->value = 0;
    at->address = Address(address & 0xFFFFFFFFu);
    return Emit(code, kExprAssembly, kAddressSize, 0, 1, at);
}

bool Sparc::SlotOrPlaceholder(InsnCode &code, const SparcInsn &insn)
{
    const int start = code.Count();
    if (TranslateDelaySlot(code, insn))
        return true;
    while (code.Count() > start)
        code.items.RemoveAt(code.Count() - 1);
    return EmitPlaceholder(code, insn.address + 4);
}

bool Sparc::WindowReturnSlot(InsnCode &code, const SparcInsn &insn)
{
    InsnCode slot;
    slot.address = Address((insn.address + 4) & 0xFFFFFFFFu);
    if (!TranslateDelaySlot(slot, insn))
        return EmitPlaceholder(code, insn.address + 4);
    // Each register as the returning procedure names it, each location
    // once (a location the slot's code shares is renamed once).
    std::vector<Location *> renamed;
    for (int i = 0; i < slot.Count(); ++i) {
        MicroInstruction *m = slot.items[i];
        for (Location *loc : {m->a, m->b, m->c}) {
            if (!loc || (loc->kind != kLocRegister && loc->kind != kLocRegOffset))
                continue;
            if (std::find(renamed.begin(), renamed.end(), loc) != renamed.end())
                continue;
            const int own = CalleeRegister(loc->reg);
            if (own < 0)
                return EmitPlaceholder(code, insn.address + 4);
            loc->reg = static_cast<uint16_t>(own);
            renamed.push_back(loc);
        }
    }
    for (int i = 0; i < slot.Count(); ++i)
        if (!code.Append(slot.items[i]))
            return false;
    return true;
}

bool Sparc::AnnulledSlot(InsnCode &code, const SparcInsn &insn, uint8_t kind, Location *flags,
                         bool &guarded)
{
    guarded = false;
    InsnCode slot;
    slot.address = Address((insn.address + 4) & 0xFFFFFFFFu);
    if (!TranslateDelaySlot(slot, insn))
        return EmitPlaceholder(code, insn.address + 4);
    bool stores = false;
    for (int i = 0; i < slot.Count(); ++i) {
        if (!IsPlainWrite(slot.items[i]))
            return EmitPlaceholder(code, insn.address + 4);
        if (slot.items[i]->a->flags & kLocMemory)
            stores = true;
    }
    if (stores) {
        // A store runs only on the taken path: a select would read and
        // write the place on the other path too (through a pointer the
        // branch may just have found null). The path that does not take
        // the branch skips the slot; the slot's code follows.
        const int negated = GetExprKindInfo(kind).negated;
        if (negated <= 0)
            return EmitPlaceholder(code, insn.address + 4);
        Location *tested = NewConstLoc(0, kAddressSize);
        if (!tested)
            return false;
        *tested = *flags;
        if (!Emit(code, kExprCondGoto, 0, 0, 3, NewConstLoc(negated, kOperandSize),
                  NewConstLoc(static_cast<int64_t>((insn.address + 8) & 0xFFFFFFFFu), kOperandSize), tested))
            return false;
        for (int i = 0; i < slot.Count(); ++i)
            if (!code.Append(slot.items[i]))
                return false;
        guarded = true;
        return true;
    }
    // Each lasting write goes to a temporary first; the selects follow.
    MicroInstruction *writes[8] = {};
    Location *values[8] = {};
    int count = 0;
    for (int i = 0; i < slot.Count(); ++i) {
        MicroInstruction *m = slot.items[i];
        if (WritesLastingPlace(m)) {
            if (count == static_cast<int>(sizeof writes / sizeof writes[0]))
                return EmitPlaceholder(code, insn.address + 4);
            Location *temp = NewTempLoc(kAddressSize);
            if (!temp)
                return false;
            writes[count] = m;
            values[count++] = temp;
        }
    }
    for (int i = 0, k = 0; i < slot.Count(); ++i) {
        MicroInstruction *m = slot.items[i];
        if (k < count && writes[k] == m) {
            // The select reads the place and the value through copies of
            // their own; the instruction now writes the temporary.
            Location *place = m->a;
            Location *value = NewConstLoc(0, kAddressSize);
            Location *old = NewConstLoc(0, kAddressSize);
            if (!value || !old)
                return false;
            *value = *values[k];
            *old = *place;
            m->a = values[k];
            if (!code.Append(m))
                return false;
            MicroInstruction *select = NewNode(kExprSelect, m->value);
            if (!select)
                return false;
            select->compareKind = kind;
            select->a = place;
            select->b = value;
            select->c = old;
            writes[k] = select;  // appended after the slot's own code
            ++k;
            continue;
        }
        if (!code.Append(m))
            return false;
    }
    for (int k = 0; k < count; ++k)
        if (!code.Append(writes[k]))
            return false;
    return true;
}

bool Sparc::TranslateTransfer(InsnCode &code, const SparcInsn &insn)
{
    const char *m = insn.Mnemonic();
    uint64_t target = 0;

    if (Is(m, "call")) {
        if (!SparcParseTarget(insn.Operand(0), target) || !SlotOrPlaceholder(code, insn))
            return false;
        return Emit(code, kExprCall, 0, 0, 1, NewConstLoc(static_cast<int64_t>(target), kOperandSize));
    }
    // jmpl to the return address, and rett.
    if (insn.flags & kSparcFlagReturn) {
        // op3 0x39: V8's rett, V9's return; only the latter is in user code.
        if (Is(m, "rett") || Is(m, "return"))
            return WindowReturnSlot(code, insn) &&
                   Emit(code, kExprAssign, kOperandSize, 0, 2, NewRegisterLoc(kSparcSPRegister),
                        NewRegisterLoc(kSparcFPRegister)) &&
                   Emit(code, kExprReturn, 0, 0, 0, nullptr);
        return SlotOrPlaceholder(code, insn) && Emit(code, kExprReturn, 0, 0, 0, nullptr);
    }
    if (Is(m, "jmpl")) {
        // The destination is computed before the slot runs.
        Location *to = ParseOperand(code, insn.Operand(0), kOperandSize);
        if (!to || !SlotOrPlaceholder(code, insn))
            return false;
        uint32_t op = (insn.flags & kSparcFlagCall) ? kExprCall : kExprGoto;
        return Emit(code, op, 0, 0, 1, to);
    }
    const SparcBranchRow *branch = SparcFindBranch(m);
    const SparcBranchRow *onRegister = branch ? nullptr : SparcFindRegisterBranch(m);
    const bool floating = !branch && !onRegister;
    if (floating)
        branch = SparcFindFloatBranch(m);
    if (onRegister)
        branch = onRegister;
    if (!branch || !SparcParseTarget(SparcBranchTarget(insn), target))
        return false;  // anything else that is no branch
    Location *to = NewConstLoc(static_cast<int64_t>(target), kOperandSize);
    if (branch->code == 1) {
        // ba,a never executes its slot.
        if (!insn.annul && !SlotOrPlaceholder(code, insn))
            return false;
        return Emit(code, kExprGoto, 0, 0, 1, to);
    }
    // fbu and fbo test for a NaN alone, which no comparison says.
    if (branch->conditionKind == kExprNone)
        return false;
    // A floating-point branch reads the condition of the last fcmp; a
    // branch on a register compares the register with 0.
    Location *flags = nullptr;
    if (onRegister) {
        flags = insn.operandCount == 2 ? ParseOperand(code, insn.Operand(0), kOperandSize) : nullptr;
        if (!flags || flags->kind != kLocRegister || (flags->flags & kLocMemory))
            return false;
    } else {
        flags = floating ? FloatConditionLoc() : NewRegisterLoc(kSparcFlagsRegister);
    }
    if (!flags)
        return false;
    if (insn.annul) {
        // The slot runs only when the branch is taken.
        // (The selects of an annulled slot test the flags: a branch on a
        // register keeps its slot as an assembly statement.) After a
        // guarded slot the branch, on the same flags, is always taken.
        if (!insn.hasDelayWord || insn.delayWord != kNopWord) {
            bool guarded = false;
            if (onRegister ? !EmitPlaceholder(code, insn.address + 4)
                           : !AnnulledSlot(code, insn, static_cast<uint8_t>(branch->conditionKind), flags,
                                           guarded))
                return false;
            // A branch to the word after its slot only guards the slot.
            if (guarded && target == ((insn.address + 8) & 0xFFFFFFFFu))
                return true;
        }
    } else {
        InsnCode slot;
        slot.address = Address((insn.address + 4) & 0xFFFFFFFFu);
        if (!SlotOrPlaceholder(slot, insn))
            return false;
        // The condition is taken before the slot runs.
        if (onRegister ? WritesRegister(slot, flags->reg) : WritesFlags(slot)) {
            Location *saved = NewTempLoc(kAddressSize);
            if (!Emit(code, kExprAssign, kOperandSize, 0, 2, saved, flags))
                return false;
            flags = NewConstLoc(0, kAddressSize);
            if (!flags)
                return false;
            *flags = *saved;
        }
        for (int i = 0; i < slot.Count(); ++i)
            if (!code.Append(slot.items[i]))
                return false;
    }
    return Emit(code, kExprCondGoto, 0, 0, 3, NewConstLoc(branch->conditionKind, kOperandSize), to,
                flags);
}

bool Sparc::TranslateArithmetic(InsnCode &code, const SparcInsn &insn, uint32_t op, uint8_t value)
{
    const char *m = insn.Mnemonic();
    // inc and dec: op0 = op0 +/- 1.
    if ((Is(m, "inc") || Is(m, "dec")) && insn.operandCount == 1)
        return Emit(code, op, value, 0, 3, ParseOperand(code, insn.Operand(0), kOperandSize),
                    ParseOperand(code, insn.Operand(0), kOperandSize), NewConstLoc(1, kOperandSize));

    // "op N, rd" (rs1 %g0) reads as "op %g0, N, rd".
    const char *src1 = nullptr, *src2 = nullptr, *dest = nullptr;
    if (!SparcArithmeticOperands(insn, src1, src2, dest))
        return false;
    const bool subcc = Is(m, "subcc");
    // andn, orn, xnor and their cc forms take the complement of the second
    // source: rd = a & ~b, a | ~b, a ^ ~b (which is ~(a ^ b)).
    const bool complement = strncmp(m, "andn", 4) == 0 || strncmp(m, "orn", 3) == 0 || strncmp(m, "xnor", 4) == 0;
    // addcc, andcc, orcc, xorcc: the operation, then the flags from its result.
    const bool setsFlags = !subcc && insn.operandCount == 3 && strlen(m) > 2 && strcmp(m + strlen(m) - 2, "cc") == 0;
    if (setsFlags && op == kExprAdd && Is(m, "addcc")) {
        // addcc a, b, d: T = a + b; carry = T <u a; d = T; flags from T.
        // The carry is what addx adds next (the high word of a long long
        // sum); the flags say how the sum compares with 0.
        Location *sum = NewTempLoc(kAddressSize);
        Location *a = ParseOperand(code, src1, kOperandSize);
        Location *b = ParseOperand(code, src2, kOperandSize);
        Location *first = CopyLoc(a);
        if (!sum || !a || !b || !first || !Emit(code, kExprAdd, value, 0, 3, sum, a, b) ||
            !Emit(code, kExprULt, value, 0, 3, NewRegisterLoc(kSparcCarryRegister), CopyLoc(sum), first))
            return false;
        if (!Is(dest, "%g0") &&
            !Emit(code, kExprAssign, value, 0, 2, ParseOperand(code, dest, kOperandSize), CopyLoc(sum)))
            return false;
        return Emit(code, kExprCompare, value, kSetsFlags, 3, NewRegisterLoc(kSparcFlagsRegister), CopyLoc(sum),
                    NewConstLoc(0, kOperandSize));
    }
    if (setsFlags) {
        Location *result = Is(dest, "%g0") ? NewTempLoc(kAddressSize) : ParseOperand(code, dest, kOperandSize);
        Location *b = ParseOperand(code, src1, kOperandSize);
        Location *c = complement ? ComplementOperand(code, src2) : ParseOperand(code, src2, kOperandSize);
        Location *again = NewConstLoc(0, kOperandSize);
        if (!result || !b || !c || !again)
            return false;
        *again = *result;
        return Emit(code, op, value, kSetsFlags, 3, result, b, c) &&
               Emit(code, kExprCompare, value, kSetsFlags, 3, NewRegisterLoc(kSparcFlagsRegister), again,
                    NewConstLoc(0, kOperandSize));
    }
    if (Is(dest, "%g0") && !subcc)
        // The result is dropped: nothing happens.
        return Emit(code, kExprAssign, 0, 0, 2, NewConstLoc(0, kOperandSize),
                    NewConstLoc(0, kOperandSize));
    if (complement) {
        // orn %g0, x, rd and xnor %g0, x, rd are rd = ~x; xnor x, %g0, rd
        // (not) the same; andn %g0, x, rd is rd = 0.
        Location *d = ParseOperand(code, dest, kOperandSize);
        if (op == kExprAnd && Is(src1, "%g0"))
            return Emit(code, kExprAssign, value, 0, 2, d, NewConstLoc(0, kOperandSize));
        if (op != kExprAnd && (Is(src1, "%g0") || (op == kExprXor && Is(src2, "%g0")))) {
            Location *x = ParseOperand(code, Is(src1, "%g0") ? src2 : src1, kOperandSize);
            if (x && x->kind == kLocConstant && !(x->flags & kLocMemory)) {
                x->value = ~x->value;
                return Emit(code, kExprAssign, value, 0, 2, d, x);
            }
            return Emit(code, kExprNot, value, 0, 2, d, x);
        }
        Location *b = ParseOperand(code, src1, kOperandSize);
        Location *c = ComplementOperand(code, src2);
        return Emit(code, op, value, 0, 3, d, b, c);
    }
    // or %g0, x, rd is rd = x (never rd = x | rd).
    if (op == kExprOr && Is(src1, "%g0"))
        return Emit(code, kExprAssign, value, 0, 2, ParseOperand(code, dest, kOperandSize),
                    ParseOperand(code, src2, kOperandSize));
    // subcc into %g0 (cmp) only sets the flags: the compare of its operands.
    // Into a register it also sets them, as the compare of its operands
    // does (the procedure's frame step places that compare).
    const bool compare = subcc && Is(dest, "%g0");
    Location *a = compare ? NewRegisterLoc(kSparcFlagsRegister) : ParseOperand(code, dest, kOperandSize);
    Location *b = ParseOperand(code, src1, kOperandSize);
    Location *c = ParseOperand(code, src2, kOperandSize);
    return Emit(code, compare ? static_cast<uint32_t>(kExprCompare) : op, value, subcc ? kSetsFlags : 0, 3, a, b,
                c);
}

bool Sparc::TranslateRestore(InsnCode &code, const SparcInsn &insn, bool inSlot)
{
    const char *src1 = nullptr, *src2 = nullptr, *dest = nullptr;
    if (!SparcArithmeticOperands(insn, src1, src2, dest))
        return false;
    // The window restore: the caller's %sp is the callee's %fp again (the
    // inverse of save's fp = sp), whatever else the instruction adds.
    if (Is(dest, "%g0"))
        return Emit(code, kExprAssign, kOperandSize, 0, 2, NewRegisterLoc(kSparcSPRegister),
                    NewRegisterLoc(kSparcFPRegister));
    if (!inSlot)
        return false;
    SparcOperand d;
    if (!SparcParseOperand(dest, d) || d.memory || d.op != 0 || d.base.kind != SparcTerm::Register)
        return false;
    const int reg = CalleeRegister(d.base.reg);
    if (reg < 0)
        return false;
    const bool made = Is(src1, "%g0")
                          ? Emit(code, kExprAssign, kOperandSize, 0, 2, NewRegisterLoc(reg),
                                 ParseOperand(code, src2, kOperandSize))
                          : Emit(code, kExprAdd, kOperandSize, 0, 3, NewRegisterLoc(reg),
                                 ParseOperand(code, src1, kOperandSize), ParseOperand(code, src2, kOperandSize));
    return made && Emit(code, kExprAssign, kOperandSize, 0, 2, NewRegisterLoc(kSparcSPRegister),
                        NewRegisterLoc(kSparcFPRegister));
}

Location *Sparc::FloatConditionLoc() { return NewRegisterLoc(kSparcFccRegister); }

Location *Sparc::FloatRegister(unsigned n, int bytes)
{
    Location *loc = NewRegisterLoc(kSparcF0Register + static_cast<int>(n & 31));
    if (loc)
        loc->size = static_cast<uint8_t>(bytes);
    return loc;
}

bool Sparc::TranslateFloatOp(InsnCode &code, uint32_t word)
{
    // By opf (bits 5-13) of FPop1 (op3 0x34) and FPop2 (op3 0x35); s, d and
    // q are 4, 8 and 16 bytes:
    //   fcmp[e]{s,d,q} %fA, %fB   Compare (fcc, fA, fB)
    //   fmovs, fmovd %fB, %fD     fD = fB
    //   fnegs, fnegd %fB, %fD     fD = 0 - fB
    //   f{add,sub,mul,div}{s,d,q} fD = fA op fB
    //   fsmuld, fdmulq            fD = fA * fB, the product wider
    //   fitos, fdtoi, fstod ...   fD = (T)fB: a conversion between formats,
    //                             each register as wide as its format
    if ((word >> 30) != 2)
        return false;
    const unsigned op3 = (word >> 19) & 0x3F;
    const unsigned opf = (word >> 5) & 0x1FF;
    const unsigned rd = (word >> 25) & 31, rs1 = (word >> 14) & 31, rs2 = word & 31;
    static const int kBytes[4] = {0, 4, 8, 16};
    if (op3 == 0x35) {
        if (opf < 0x51 || opf > 0x57 || opf == 0x54)
            return false;
        const int bytes = kBytes[opf & 3];
        if (!Emit(code, kExprCompare, static_cast<uint8_t>(8 * bytes), kSetsFlags, 3, FloatConditionLoc(),
                  FloatRegister(rs1, bytes), FloatRegister(rs2, bytes)))
            return false;
        // A compare of floating-point values: its operands are such values.
        if (code.Count() > 0)
            code.items.At(code.Count() - 1)->compareKind = static_cast<uint8_t>(kExprFloatConstant);
        return true;
    }
    if (op3 != 0x34)
        return false;
    // Conversions: 0xC4-0xD3, the source format in bits 2-3 of opf (i 0,
    // s 1, d 2, q 3 through the table below), the result in bits 0-1.
    static const int kFormatBytes[4] = {4, 4, 8, 16};
    switch (opf) {
    case 0x001:
        return Emit(code, kExprAssign, 32, 0, 2, FloatRegister(rd, 4), FloatRegister(rs2, 4));
    case 0x002: // fmovd (SPARC V9), a double moved as a pair
        return Emit(code, kExprAssign, 64, 0, 2, FloatRegister(rd, 8), FloatRegister(rs2, 8));
    case 0x005:
        return Emit(code, kExprSub, 32, 0, 3, FloatRegister(rd, 4), NewConstLoc(0, 4), FloatRegister(rs2, 4));
    case 0x006: // fnegd (SPARC V9)
        return Emit(code, kExprSub, 64, 0, 3, FloatRegister(rd, 8), NewConstLoc(0, 8), FloatRegister(rs2, 8));
    case 0x041: case 0x042: case 0x043:
    case 0x045: case 0x046: case 0x047:
    case 0x049: case 0x04A: case 0x04B:
    case 0x04D: case 0x04E: case 0x04F: {
        static const uint32_t kOps[4] = {kExprAdd, kExprSub, kExprMul, kExprDiv};
        const int bytes = kBytes[opf & 3];
        return Emit(code, kOps[(opf - 0x41) >> 2], static_cast<uint8_t>(8 * bytes), 0, 3, FloatRegister(rd, bytes),
                    FloatRegister(rs1, bytes), FloatRegister(rs2, bytes));
    }
    case 0x069:
        return Emit(code, kExprMul, 64, 0, 3, FloatRegister(rd, 8), FloatRegister(rs1, 4), FloatRegister(rs2, 4));
    case 0x06E:
        return Emit(code, kExprMul, 128, 0, 3, FloatRegister(rd, 16), FloatRegister(rs1, 8), FloatRegister(rs2, 8));
    case 0x0C4: case 0x0C6: case 0x0C7:   // fitos, fdtos, fqtos
    case 0x0C8: case 0x0C9: case 0x0CB:   // fitod, fstod, fqtod
    case 0x0CC: case 0x0CD: case 0x0CE:   // fitoq, fstoq, fdtoq
    case 0x0D1: case 0x0D2: case 0x0D3: { // fstoi, fdtoi, fqtoi
        const int to = opf >= 0x0D1 ? 4 : kBytes[(opf >> 2) & 3 ? ((opf >> 2) & 3) : 1];
        const int from = opf >= 0x0D1 ? kFormatBytes[opf & 3] : (opf & 3) == 0 ? 4 : kFormatBytes[opf & 3];
        // A cast to the result's format: a floating-point value of `to`
        // bytes, or (fstoi, fdtoi, fqtoi) an int.
        if (!Emit(code, kExprCast, static_cast<uint8_t>(to), 0, 2, FloatRegister(rd, to), FloatRegister(rs2, from)))
            return false;
        if (opf < 0x0D1 && code.Count() > 0)
            code.items.At(code.Count() - 1)->compareKind = static_cast<uint8_t>(kExprFloatConstant);
        return true;
    }
    default:
        return false;
    }
}

Location *Sparc::NextWord(InsnCode &code, const char *text, Location *first)
{
    // [r + n] and [r - n] give [r + (n + 4)] (or [r - (n - 4)]), so that the
    // frame analysis sees a register and a constant; [r] gives [r + 4];
    // any other address the first word's address + 4.
    SparcOperand operand;
    if (!SparcParseOperand(text, operand) || !operand.memory)
        return nullptr;
    Location *temp = NewTempLoc(kAddressSize);
    if (!temp)
        return nullptr;
    if (operand.base.kind == SparcTerm::Register &&
        (operand.op == 0 || operand.offset.kind == SparcTerm::Constant)) {
        int64_t offset = operand.op == 0 ? 0 : operand.op == '+' ? operand.offset.value : -operand.offset.value;
        offset += 4;
        const uint32_t op = offset < 0 ? kExprSub : kExprAdd;
        if (!Emit(code, op, kAddressSize, 0, 3, temp, NewRegisterLoc(operand.base.reg),
                  NewConstLoc(offset < 0 ? -offset : offset, kOperandSize)))
            return nullptr;
    } else {
        Location *address = NewConstLoc(0, kAddressSize);
        if (!first || !address)
            return nullptr;
        *address = *first;
        address->flags &= static_cast<uint8_t>(~kLocMemory);
        address->size = kAddressSize;
        if (!Emit(code, kExprAdd, kAddressSize, 0, 3, temp, address, NewConstLoc(4, kOperandSize)))
            return nullptr;
    }
    Location *loc = NewConstLoc(0, kAddressSize);
    if (!loc)
        return nullptr;
    *loc = *temp;
    loc->flags |= kLocMemory;
    loc->size = static_cast<uint8_t>(kOperandSize);
    return loc;
}

bool Sparc::TranslateTransferData(InsnCode &code, const SparcInsn &insn, uint8_t value)
{
    // ld [A], %fN; st %fN, [A]       fN = memory at A (4 bytes), and back
    // ldd [A], %fN; std %fN, [A]     the double in fN (8 bytes)
    // (the memory side marked as a floating-point register's: a read of
    // the constant pool prints as its number, 8 bytes as a double)
    // ldd [A], %rN                   rN = memory at A; rN+1 = memory at A + 4
    // std %rN, [A]                   memory at A = rN; memory at A + 4 = rN+1
    // %fsr and %fq transfers stay untranslated.
    const bool load = strncmp(insn.Mnemonic(), "ld", 2) == 0;
    const bool pair = value == 64;
    const char *regText = insn.Operand(load ? 1 : 0);
    const char *memText = insn.Operand(load ? 0 : 1);
    SparcOperand reg;
    if (!SparcParseOperand(regText, reg) || reg.memory || reg.op != 0 || reg.base.kind != SparcTerm::Register)
        return false;
    const int number = reg.base.reg;
    Location *mem = ParseOperand(code, memText, kOperandSize);
    if (!mem || !(mem->flags & kLocMemory))
        return false;
    if (number >= kSparcF0Register) {
        Location *f = FloatRegister(static_cast<unsigned>(number - kSparcF0Register), pair ? 8 : 4);
        // The double moves as one 8-byte value.
        if (pair)
            mem->size = 8;
        if (!Emit(code, kExprAssign, value, 0, 2, load ? f : mem, load ? mem : f))
            return false;
        // What a floating-point register is loaded with or stores is a
        // floating-point value (a constant-pool entry prints as one).
        code.items.At(code.Count() - 1)->compareKind = static_cast<uint8_t>(kExprFloatConstant);
        return true;
    }
    // An odd first register is no valid pair.
    if (!pair || (number & 1) || number >= kSparcPCRegister)
        return false;
    Location *second = NextWord(code, memText, mem);
    if (!second)
        return false;
    Location *r0 = NewRegisterLoc(number);
    Location *r1 = NewRegisterLoc(number + 1);
    if (load && number == 0)  // %g0 is not written; its pair %g1 is
        return Emit(code, kExprAssign, 32, 0, 2, r1, second);
    Location *first = number == 0 ? NewConstLoc(0, kOperandSize) : r0;
    return Emit(code, kExprAssign, 32, 0, 2, load ? first : mem, load ? mem : first) &&
           Emit(code, kExprAssign, 32, 0, 2, load ? r1 : second, load ? second : r1);
}

Location *Sparc::CopyLoc(const Location *temp)
{
    Location *copy = temp ? NewConstLoc(0, kOperandSize) : nullptr;
    if (copy)
        *copy = *temp;
    return copy;
}

Location *Sparc::ComplementOperand(InsnCode &code, const char *text)
{
    if (Is(text, "%g0"))
        return NewConstLoc(-1, kOperandSize);
    Location *source = ParseOperand(code, text, kOperandSize);
    if (!source)
        return nullptr;
    if (source->kind == kLocConstant && !(source->flags & kLocMemory)) {
        source->value = ~source->value;
        return source;
    }
    Location *temp = NewTempLoc(kAddressSize);
    if (!Emit(code, kExprNot, kOperandSize, 0, 2, temp, source))
        return nullptr;
    return CopyLoc(temp);
}

bool Sparc::TranslateCarry(InsnCode &code, const SparcInsn &insn)
{
    // The carry is read as bcs reads it: the flags as an unsigned "below"
    // (after subcc or cmp the borrow of the compare; after addcc, whose
    // flags follow its result, what the flags say of that result):
    //   addx %g0, 0, rd      rd = flags <u 0 (the carry itself)
    //   subx %g0, -1, rd     rd = flags >=u 0 (1 - carry)
    //   subx a, b, rd        C = flags <u 0; T = b + C; rd = a - T
    // (b 0: rd = a - C; a %g0 reads as 0). A result into %g0 is dropped.
    // Any other addx follows an addcc (the high word of a multi-word sum):
    //   addx a, b, rd        T = b + carry; rd = a + T
    // with the carry that addcc leaves in its own register.
    const char *src1 = nullptr, *src2 = nullptr, *dest = nullptr;
    if (!SparcArithmeticOperands(insn, src1, src2, dest))
        return false;
    if (Is(dest, "%g0"))
        return Emit(code, kExprAssign, 0, 0, 2, NewConstLoc(0, kOperandSize), NewConstLoc(0, kOperandSize));
    const bool add = strcmp(insn.Mnemonic(), "addx") == 0;
    SparcOperand b;
    const bool constant = SparcParseOperand(src2, b) && b.op == 0 && !b.memory && b.base.kind == SparcTerm::Constant;
    if (Is(src1, "%g0") && constant && b.base.value == (add ? 0 : -1))
        return Emit(code, add ? kExprULt : kExprUGe, kOperandSize, 0, 3, ParseOperand(code, dest, kOperandSize),
                    NewRegisterLoc(kSparcFlagsRegister), NewConstLoc(0, kOperandSize));
    if (add) {
        // addx a, b, d after addcc: d = a + (b + carry).
        Location *sum = NewTempLoc(kAddressSize);
        if (!Emit(code, kExprAdd, kOperandSize, 0, 3, sum,
                  Is(src2, "%g0") ? NewConstLoc(0, kOperandSize) : ParseOperand(code, src2, kOperandSize),
                  NewRegisterLoc(kSparcCarryRegister)))
            return false;
        return Is(src1, "%g0") ? Emit(code, kExprAssign, kOperandSize, 0, 2, ParseOperand(code, dest, kOperandSize),
                                      CopyLoc(sum))
                               : Emit(code, kExprAdd, kOperandSize, 0, 3, ParseOperand(code, dest, kOperandSize),
                                      ParseOperand(code, src1, kOperandSize), CopyLoc(sum));
    }
    Location *carry = NewTempLoc(kAddressSize);
    if (!Emit(code, kExprULt, kOperandSize, 0, 3, carry, NewRegisterLoc(kSparcFlagsRegister),
              NewConstLoc(0, kOperandSize)))
        return false;
    Location *addend = CopyLoc(carry);
    if (!(constant && b.base.value == 0)) {
        Location *sum = NewTempLoc(kAddressSize);
        if (!Emit(code, kExprAdd, kOperandSize, 0, 3, sum,
                  Is(src2, "%g0") ? NewConstLoc(0, kOperandSize) : ParseOperand(code, src2, kOperandSize), addend))
            return false;
        addend = CopyLoc(sum);
    }
    Location *first = Is(src1, "%g0") ? NewConstLoc(0, kOperandSize) : ParseOperand(code, src1, kOperandSize);
    return Emit(code, kExprSub, kOperandSize, 0, 3, ParseOperand(code, dest, kOperandSize), first, addend);
}

bool Sparc::TranslateMoveOnCondition(InsnCode &code, const SparcInsn &insn)
{
    const char *m = insn.Mnemonic();
    const char *codes = insn.Operand(0);
    const SparcBranchRow *row = nullptr;
    std::string branch;
    if (Is(codes, "%icc") || Is(codes, "%xcc")) {
        branch = std::string("b") + (m + 3);
        row = SparcFindBranch(branch.c_str());
    } else if (Is(codes, "%fcc0")) {
        branch = std::string("fb") + (m + 3);
        row = SparcFindFloatBranch(branch.c_str());
    }
    if (!row || insn.operandCount != 3)
        return false;
    if (Is(insn.Operand(2), "%g0"))  // the value is dropped
        return Emit(code, kExprAssign, 0, 0, 2, NewConstLoc(0, kOperandSize), NewConstLoc(0, kOperandSize));
    Location *source = ParseOperand(code, insn.Operand(1), kOperandSize);
    Location *dest = ParseOperand(code, insn.Operand(2), kOperandSize);
    if (!source || !dest || dest->kind != kLocRegister || (dest->flags & kLocMemory))
        return false;
    if (row->code == 1)  // always
        return Emit(code, kExprAssign, kOperandSize, 0, 2, dest, source);
    if (row->conditionKind == kExprNone)
        return false;
    Location *old = CopyLoc(dest);
    MicroInstruction *select = NewNode(kExprSelect, kOperandSize);
    if (!old || !select)
        return false;
    select->compareKind = static_cast<uint8_t>(row->conditionKind);
    select->a = dest;
    select->b = source;
    select->c = old;
    return code.Append(select);
}

bool Sparc::TranslateMoveOnRegister(InsnCode &code, const SparcInsn &insn)
{
    // movre and movrne are the branches' brz and brnz.
    const char *suffix = insn.Mnemonic() + 4;
    std::string branch = std::string("br") + (Is(suffix, "e") ? "z" : Is(suffix, "ne") ? "nz" : suffix);
    const SparcBranchRow *row = SparcFindRegisterBranch(branch.c_str());
    if (!row || row->conditionKind == kExprNone || insn.operandCount != 3)
        return false;
    if (Is(insn.Operand(2), "%g0"))  // the value is dropped
        return Emit(code, kExprAssign, 0, 0, 2, NewConstLoc(0, kOperandSize), NewConstLoc(0, kOperandSize));
    Location *tested = WideOperand(code, insn.Operand(0));
    Location *source = WideOperand(code, insn.Operand(1));
    Location *dest = WideOperand(code, insn.Operand(2));
    if (!tested || !source || !dest || dest->kind != kLocRegister || (dest->flags & kLocMemory) ||
        (tested->kind != kLocRegister && tested->kind != kLocConstant) ||
        (source->kind != kLocRegister && source->kind != kLocConstant))
        return false;
    Location *value = NewTempLoc(8);
    Location *old = CopyLoc(dest);
    if (!value || !old || !Emit(code, kExprCompare, 64, 0, 3, value, tested, NewConstLoc(0, kOperandSize)))
        return false;
    MicroInstruction *select = NewNode(kExprSelect, 64);
    if (!select)
        return false;
    select->compareKind = static_cast<uint8_t>(row->conditionKind);
    select->onPrevious = true;
    select->a = dest;
    select->b = source;
    select->c = old;
    return code.Append(select);
}

bool Sparc::TranslateClearDoubleWord(InsnCode &code, const SparcInsn &insn)
{
    if (insn.operandCount != 2 || !Is(insn.Operand(0), "%g0"))
        return false;
    Location *mem = ParseOperand(code, insn.Operand(1), kOperandSize);
    if (!mem || !(mem->flags & kLocMemory))
        return false;
    // One 8-byte store, as std of a double is: the slot is then read back
    // whole (ldd into a floating-point pair) as one value.
    return Emit(code, kExprAssign, 64, 0, 2, mem, NewConstLoc(0, kOperandSize));
}

bool Sparc::TranslateWriteY(InsnCode &code, const SparcInsn &insn)
{
    // "wr A, B, %y ! WRY"; the other state registers stay assembly.
    if (insn.operandCount != 3 || strncmp(insn.Operand(2), "%y", 2) != 0 ||
        (insn.Operand(2)[2] != '\0' && insn.Operand(2)[2] != ' '))
        return false;
    Location *a = ParseOperand(code, insn.Operand(0), kOperandSize);
    const char *second = insn.Operand(1);
    if (Is(second, "0") || Is(second, "%g0"))
        return Emit(code, kExprAssign, kOperandSize, 0, 2, NewRegisterLoc(kSparcYRegister), a);
    return Emit(code, kExprXor, kOperandSize, 0, 3, NewRegisterLoc(kSparcYRegister), a,
                ParseOperand(code, second, kOperandSize));
}

bool Sparc::TranslateMultiply(InsnCode &code, const SparcInsn &insn)
{
    // umul a, b, rd    y = __umulh(a, b); rd = a * b
    // smul a, b, rd    y = __mulh(a, b); rd = a * b
    // The product's high word goes to %y, where rd %y reads it (first:
    // rd may be a or b). A product into %g0 keeps only its high word.
    const char *src1 = nullptr, *src2 = nullptr, *dest = nullptr;
    if (!SparcArithmeticOperands(insn, src1, src2, dest))
        return false;
    Location *low = Is(dest, "%g0") ? nullptr : ParseOperand(code, dest, kOperandSize);
    Location *a = ParseOperand(code, src1, kOperandSize);
    Location *b = ParseOperand(code, src2, kOperandSize);
    Location *ha = CopyLoc(a), *hb = CopyLoc(b);
    if (!a || !b || !ha || !hb || (!low && !Is(dest, "%g0")))
        return false;
    if (!Emit(code, kExprIntrinsic, kOperandSize, 0, 3, NewRegisterLoc(kSparcYRegister), ha, hb))
        return false;
    code.items.At(code.Count() - 1)->compareKind =
        Is(insn.Mnemonic(), "smul") ? kIntrinsicMulHighSigned : kIntrinsicMulHighUnsigned;
    return !low || Emit(code, kExprMul, kOperandSize, 0, 3, low, a, b);
}

bool Sparc::TranslateUnsignedDivide(InsnCode &code, const SparcInsn &insn)
{
    // udiv a, b, rd    t = (unsigned int)a; u = (unsigned int)b; rd = t / u
    // (a constant divisor that is not negative stays as it is: C divides
    // unsigned once the dividend is). The high word in %y is taken as 0,
    // as the compiler sets it before the division.
    const char *src1 = nullptr, *src2 = nullptr, *dest = nullptr;
    if (!SparcArithmeticOperands(insn, src1, src2, dest))
        return false;
    if (Is(dest, "%g0"))
        return Emit(code, kExprAssign, 0, 0, 2, NewConstLoc(0, kOperandSize), NewConstLoc(0, kOperandSize));
    auto unsignedOperand = [&](const char *text) -> Location * {
        Location *source = Is(text, "%g0") ? NewConstLoc(0, kOperandSize) : ParseOperand(code, text, kOperandSize);
        if (!source || (source->kind == kLocConstant && !(source->flags & kLocMemory) && source->value >= 0))
            return source;
        Location *temp = NewTempLoc(kAddressSize);
        if (!Emit(code, kExprCast, 4, 0, 2, temp, source))
            return nullptr;
        code.items.At(code.Count() - 1)->compareKind = static_cast<uint8_t>(kExprULt);
        return CopyLoc(temp);
    };
    Location *a = unsignedOperand(src1);
    Location *b = unsignedOperand(src2);
    Location *d = ParseOperand(code, dest, kOperandSize);
    return a && b && d && Emit(code, kExprDiv, kOperandSize, 0, 3, d, a, b);
}

bool Sparc::TranslateReadY(InsnCode &code, const SparcInsn &insn)
{
    // "rd %y, rd ! RDY": rd = y. The other state registers stay assembly.
    if (insn.operandCount != 2 || !Is(insn.Operand(0), "%y"))
        return false;
    const char *text = insn.Operand(1);
    const char *blank = strchr(text, ' ');
    const std::string name(text, blank ? static_cast<size_t>(blank - text) : strlen(text));
    if (name == "%g0")
        return Emit(code, kExprAssign, 0, 0, 2, NewConstLoc(0, kOperandSize), NewConstLoc(0, kOperandSize));
    Location *dest = ParseOperand(code, name.c_str(), kOperandSize);
    if (!dest || dest->kind != kLocRegister || (dest->flags & kLocMemory))
        return false;
    return Emit(code, kExprAssign, kOperandSize, 0, 2, dest, NewRegisterLoc(kSparcYRegister));
}

Location *Sparc::WideOperand(InsnCode &code, const char *text)
{
    Location *loc = Is(text, "%g0") ? NewConstLoc(0, kOperandSize) : ParseOperand(code, text, kOperandSize);
    if (loc && loc->kind == kLocRegister && !(loc->flags & kLocMemory))
        loc->size = 8;
    return loc;
}

bool Sparc::TranslateWide(InsnCode &code, const SparcInsn &insn)
{
    // V9's 64-bit operations of SPARC V8+ programs, which hold a 64-bit
    // value in one register (the compiler joins the halves of a long long
    // with sllx and or, and splits it with srlx and a move); the register
    // is read and written whole, 8 bytes:
    //   sllx a, n, d    d = a << n      srlx: >> (logical), srax: >> (sign)
    //   mulx a, b, d    d = a * b       sdivx, udivx: a / b (udivx unsigned)
    //   ldx [A], d      d = the 8 bytes at A
    //   stx d, [A]      the 8 bytes at A = d (stx %g0: 0)
    static const struct {
        const char *name;
        uint32_t op;
    } kOps[] = {{"sllx", kExprShl2}, {"srlx", kExprShr}, {"srax", kExprSar},
                {"mulx", kExprMul},  {"sdivx", kExprDiv}, {"udivx", kExprDiv}};
    const char *m = insn.Mnemonic();
    if (Is(m, "ldx") || Is(m, "stx")) {
        const bool load = Is(m, "ldx");
        if (insn.operandCount != 2)
            return false;
        Location *mem = ParseOperand(code, insn.Operand(load ? 0 : 1), kOperandSize);
        if (!mem || !(mem->flags & kLocMemory))
            return false;
        mem->size = 8;
        const char *regText = insn.Operand(load ? 1 : 0);
        if (load && Is(regText, "%g0"))
            return Emit(code, kExprAssign, 0, 0, 2, NewConstLoc(0, kOperandSize), NewConstLoc(0, kOperandSize));
        Location *reg = WideOperand(code, regText);
        if (!reg || (reg->kind != kLocRegister && reg->kind != kLocConstant))
            return false;
        return Emit(code, kExprAssign, 64, 0, 2, load ? reg : mem, load ? mem : reg);
    }
    for (const auto &row : kOps) {
        if (!Is(m, row.name))
            continue;
        const char *src1 = nullptr, *src2 = nullptr, *dest = nullptr;
        if (!SparcArithmeticOperands(insn, src1, src2, dest))
            return false;
        if (Is(dest, "%g0"))
            return Emit(code, kExprAssign, 0, 0, 2, NewConstLoc(0, kOperandSize), NewConstLoc(0, kOperandSize));
        Location *a = WideOperand(code, src1);
        // A shift count is a plain number.
        Location *b = row.op == kExprMul || row.op == kExprDiv ? WideOperand(code, src2)
                                                                : ParseOperand(code, src2, kOperandSize);
        Location *d = WideOperand(code, dest);
        if (!a || !b || !d || d->kind != kLocRegister)
            return false;
        // sllx by 32 or more keeps only the low word of its operand: that
        // word widened, then shifted (it joins the high word of a long
        // long, which C must widen before the shift). srlx shifts the
        // 64-bit value as unsigned.
        const bool joins = row.op == kExprShl2 && b->kind == kLocConstant && b->value >= 32;
        if ((joins || row.op == kExprShr) && a->kind == kLocRegister) {
            Location *temp = NewTempLoc(8);
            Location *source = CopyLoc(a);
            if (!temp || !source)
                return false;
            if (joins)
                source->size = 4;
            if (!Emit(code, kExprCast, 8, 0, 2, temp, source))
                return false;
            code.items.At(code.Count() - 1)->compareKind = static_cast<uint8_t>(kExprULt);
            a = CopyLoc(temp);
            if (!a)
                return false;
        }
        if (Is(m, "udivx")) {
            // The operands as unsigned numbers.
            for (Location **operand : {&a, &b}) {
                if ((*operand)->kind == kLocConstant && (*operand)->value >= 0)
                    continue;
                Location *temp = NewTempLoc(8);
                if (!Emit(code, kExprCast, 8, 0, 2, temp, *operand))
                    return false;
                code.items.At(code.Count() - 1)->compareKind = static_cast<uint8_t>(kExprULt);
                *operand = CopyLoc(temp);
                if (!*operand)
                    return false;
            }
        }
        return Emit(code, row.op, 64, 0, 3, d, a, b);
    }
    return false;
}

bool Sparc::TranslateFloatMove(InsnCode &code, const SparcInsn &insn)
{
    // V9's fmov{s,d}cc %icc/%xcc/%fcc0, %fB, %fD: fD = select (condition,
    // fB, fD) on the flags (or fcc) the matching branch tests; "a" a plain
    // move. The other %fcc fields and the conditions no branch is
    // translated for stay assembly.
    const char *m = insn.Mnemonic();
    if (insn.operandCount != 3 || strncmp(m, "fmov", 4) != 0 || (m[4] != 's' && m[4] != 'd'))
        return false;
    const int bytes = m[4] == 's' ? 4 : 8;
    const char *codes = insn.Operand(0);
    const SparcBranchRow *row = nullptr;
    if (Is(codes, "%icc") || Is(codes, "%xcc"))
        row = SparcFindBranch((std::string("b") + (m + 5)).c_str());
    else if (Is(codes, "%fcc0"))
        row = SparcFindFloatBranch((std::string("fb") + (m + 5)).c_str());
    unsigned from = 0, to = 0;
    if (!row || sscanf(insn.Operand(1), "%%f%u", &from) != 1 || sscanf(insn.Operand(2), "%%f%u", &to) != 1 ||
        from > 31 || to > 31)
        return false;
    Location *source = FloatRegister(from, bytes);
    Location *dest = FloatRegister(to, bytes);
    if (!source || !dest)
        return false;
    if (row->code == 1)
        return Emit(code, kExprAssign, static_cast<uint8_t>(8 * bytes), 0, 2, dest, source);
    if (row->conditionKind == kExprNone)
        return false;
    Location *old = FloatRegister(to, bytes);
    MicroInstruction *select = NewNode(kExprSelect, static_cast<uint8_t>(8 * bytes));
    if (!old || !select)
        return false;
    select->compareKind = static_cast<uint8_t>(row->conditionKind);
    select->a = dest;
    select->b = source;
    select->c = old;
    return code.Append(select);
}

bool Sparc::TranslateOne(InsnCode &code, const SparcInsn &insn, bool inSlot)
{
    if (TranslateFloatOp(code, insn.word))
        return true;
    // V9 forms of SPARC V8+ programs: movcc (three operands, where mov has
    // two) and clrx.
    if (insn.operandCount == 3 && strncmp(insn.Mnemonic(), "movr", 4) == 0)
        return TranslateMoveOnRegister(code, insn);
    if (insn.operandCount == 3 && strncmp(insn.Mnemonic(), "mov", 3) == 0)
        return TranslateMoveOnCondition(code, insn);
    if (strncmp(insn.Mnemonic(), "fmov", 4) == 0 && insn.operandCount == 3)
        return TranslateFloatMove(code, insn);
    if (Is(insn.Mnemonic(), "stx") && Is(insn.Operand(0), "%g0"))
        return TranslateClearDoubleWord(code, insn);
    if (TranslateWide(code, insn))
        return true;
    if (Is(insn.Mnemonic(), "wr"))
        return TranslateWriteY(code, insn);
    if (Is(insn.Mnemonic(), "rd"))
        return TranslateReadY(code, insn);
    if (Is(insn.Mnemonic(), "umul") || Is(insn.Mnemonic(), "smul"))
        return TranslateMultiply(code, insn);
    if (Is(insn.Mnemonic(), "udiv"))
        return TranslateUnsignedDivide(code, insn);
    const SparcTranslationRow *row = SparcFindTranslation(insn.Mnemonic());
    if (!row)
        return false;
    if (Is(insn.Mnemonic(), "addx") || Is(insn.Mnemonic(), "subx"))
        return TranslateCarry(code, insn);
    const char *op0 = insn.Operand(0);
    const char *op1 = insn.Operand(1);

    switch (row->type) {
    case kExprNone:  // nop
        return Emit(code, kExprAssign, row->value, 0, 2, NewConstLoc(0, kOperandSize),
                    NewConstLoc(0, kOperandSize));
    case kExprAssign: {
        // Loads, stores and moves: the second operand is the destination.
        if (insn.operandCount != 2)
            return false;
        if (row->value == 64 || strncmp(op0, "%f", 2) == 0 || strncmp(op1, "%f", 2) == 0)
            if (!Is(op0, "%fp") && !Is(op1, "%fp"))
                return TranslateTransferData(code, insn, row->value);
        if (Is(op1, "%g0"))
            // sethi or a load into %g0: the value is dropped.
            return Emit(code, kExprAssign, 0, 0, 2, NewConstLoc(0, kOperandSize),
                        NewConstLoc(0, kOperandSize));
        if (Is(insn.Mnemonic(), "sethi")) {
            int64_t hi = 0;
            if (!ReadHi(op0, hi))
                return false;
            return Emit(code, kExprAssign, row->value, 0, 2, ParseOperand(code, op1, kOperandSize),
                        NewConstLoc(hi, kOperandSize));
        }
        Location *source = ParseOperand(code, op0, kOperandSize);
        Location *dest = ParseOperand(code, op1, kOperandSize);
        return Emit(code, kExprAssign, row->value, 0, 2, dest, source);
    }
    case kExprAdd:
    case kExprSub:
    case kExprAnd:
    case kExprOr:
    case kExprXor:
    case kExprMul:
    case kExprDiv:
    case kExprSar:
    case kExprShl2:
    case kExprShr:
        return TranslateArithmetic(code, insn, row->type, row->value);
    case kExprCompare: {
        // cmp a, b; tst a (compared with 0).
        if (insn.operandCount < 1 || insn.operandCount > 2)
            return false;
        Location *b = ParseOperand(code, op0, kOperandSize);
        Location *c = op1 ? ParseOperand(code, op1, kOperandSize) : NewConstLoc(0, kOperandSize);
        return Emit(code, kExprCompare, row->value, kSetsFlags, 3,
                    NewRegisterLoc(kSparcFlagsRegister), b, c);
    }
    case kExprBlockOpen: {
        // save %sp, x, %sp opens a frame of x: the new window's %fp is the
        // caller's %sp, and %sp moves by x:
        //   fp = sp; sp = sp + x
        // (the window shift itself is not modelled). Other forms stay
        // assembly.
        const char *src1 = nullptr, *src2 = nullptr, *dest = nullptr;
        if (!SparcArithmeticOperands(insn, src1, src2, dest) || !Is(src1, "%sp") || !Is(dest, "%sp"))
            return false;
        Location *amount = ParseOperand(code, src2, kOperandSize);
        return amount &&
               Emit(code, kExprAssign, row->value, 0, 2, NewRegisterLoc(kSparcFPRegister),
                    NewRegisterLoc(kSparcSPRegister)) &&
               Emit(code, kExprAdd, row->value, 0, 3, NewRegisterLoc(kSparcSPRegister),
                    NewRegisterLoc(kSparcSPRegister), amount);
    }
    case kExprBlockClose:
        return TranslateRestore(code, insn, inSlot);
    default:
        // not; transfers that were not classified (blu; a transfer reached
        // here is never followed).
        return false;
    }
}

int Sparc::CallerRegister(int reg) const
{
    // The globals and the stack pointer (which the window restore gives
    // back) are shared; the callee's ins are the caller's outs; its frame
    // pointer, locals and outs live in its own window.
    if (reg == kSparcFPRegister || (reg >= 8 && reg < 24 && reg != kSparcSPRegister))
        return -1;
    if (reg >= 24 && reg < 32)
        return reg - 16;
    return reg;
}

int Sparc::CalleeRegister(int reg) const
{
    // After a restore the callee names the caller's %oN as its %iN (the
    // caller's %sp its %fp); the globals and the registers outside the
    // windows stay; the caller's locals and ins have no name in the
    // callee's window.
    if (reg >= 8 && reg < 16)
        return reg + 16;
    if (reg >= 16 && reg < 32)
        return -1;
    return reg;
}

Processor *GetSparcProcessor()
{
    static Sparc processor;
    return &processor;
}

bool Sparc::IdentifyCompiler(Address entry, BinaryFile *file) { return glibc.AnalyzeEntry(entry, file); }
