// ARM micro-code translator. Notation of the comments: Add (a, b, c) is a
// micro-instruction of kind kExprAdd (every kind is named without "kExpr");
// T is a new temporary, a "copy" of a location names the same place for the
// next micro-instruction; pc read as an operand is the constant address + 8;
// flags is register 16.
//
//   AND/EOR/SUB/ADD/ORR Rd,Rn,op2   And/Xor/Sub/Add/Or (Rd, Rn, op2), mask 12/15 with S
//   any of them with S (ANDS...)    then Compare (flags, Rd, 0), mask 15
//   RSB Rd,Rn,op2                   Sub (Rd, op2, Rn)
//   ADD/SUB Rd,pc,#imm (ADR)        Assign (Rd, constant address + 8 +/- imm)
//   MOV / MVN Rd,op2                Assign / Not (Rd, op2); MOV r0,r0 is Constant (0)
//   BIC Rd,Rn,op2                   Not (T, op2), And (Rd, Rn, T)
//   CMP / CMN Rn,op2                Compare / Add (flags, Rn, op2), mask 15
//   TST / TEQ Rn,op2                And / Xor (T, Rn, op2), Compare (flags, T, 0)
//   op2 Rm,LSL/LSR/ASR #n or Rs     Shl2/Shr/Sar (T, Rm, n or Rs) first
//   Rd<cond> of the above (no S)    the result into T, then Select (Rd, T, Rd)
//   MUL / MLA                       Mul (Rd, Rm, Rs) / Mul (T, Rm, Rs), Add (Rd, T, Rn)
//   UMULL / SMULL Lo,Hi,Rm,Rs       Mul (T, Rm, Rs), Mul.8 (T2, Rm, Rs) (8 bytes),
//                                   Shr / Sar (Hi, T2, 32), Assign (Lo, T)
//   LDR/STR[B/H/SB/SH] addressing   T = Add/Sub (T, Rn, offset) pre-indexed; Rn updated
//                                   after the access for write-back and post-indexing
//   LDR / LDRSB / LDRSH             Assign (Rd, *T) of 4, 1 or 2 bytes
//   LDRB / LDRH                     Assign (T2, *T), And (Rd, T2, 255 or 65535)
//   STR[B/H]                        Assign (*T, Rd)
//   STMDB sp!,{..} / LDMIA sp!,{..} Push (Ri) highest first / Pop (Ri) lowest first
//   other LDM/STM                   one load or store per register, then Rn +/- 4n
//   B / B<cond>                     Goto (target) / CondGoto (kind, target, flags)
//   BL                              Call (target), value 0
//   returns (MOV pc,lr; BX lr;      Return, value 0 (after the pops or loads of an LDM)
//     LDR pc,[sp],#4; LDM ..pc)
//   MOV pc,Rm; BX Rm; LDR pc,[..]   Goto (Rm, or the memory operand; a
//                                   pre-indexed base update comes first)
//   BLX Rm; MOV lr,pc + jump        Call (Rm as memory, or the memory operand), value 0
//   <cond> transfers of pc          CondGoto (inverse kind, next address, flags) first
//   VCMP{E}.F64 Dd,Dm / Dd,#0       Compare (fpscr, Dd, Dm or 0), mask 15
//   VMRS APSR_nzcv,FPSCR            Assign (flags, fpscr), mask 15
//   VLDR / VSTR Dd,[Rn,#+-imm]      Assign (Dd, *(Rn +/- imm)) / Assign (*(..), Dd), 8 bytes
//                                   (Sd: 4 bytes)
//   VMOV.F64 Dd,Dm                  Assign (Dd, Dm)
//   VMOV Sn,Rt / VMOV Rt,Sn         Assign (Sn, Rt) / Assign (Rt, Sn)
//   VCVT.F64.S32 Dd,Sm              Cast (Dd, Sm) to double; VCVT.S32.F64 Sd,Dm: to int
//   VADD/VSUB/VMUL/VDIV.F64 Dd,Dn,Dm  Add/Sub/Mul/Div (Dd, Dn, Dm)
// The VFP compares are marked floating point: HI, LS, CS and CC after them
// read as plain orders.
#include "processors/arm/ARMTranslator.h"

#include "ircore/ExprNodeKind.h"
#include "ircore/Intrinsic.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "processors/Processor.h"
#include "processors/arm/ARMClassifier.h"
#include "processors/arm/ARMDecoder.h"
#include "processors/arm/ARMRegisterTable.h"

namespace {

inline uint32_t Bit(uint32_t w, int n) { return (w >> n) & 1; }
inline uint32_t Field(uint32_t w, int lo, int bits) { return (w >> lo) & ((1u << bits) - 1); }

constexpr uint32_t kPC = 15;
constexpr uint32_t kSP = 13;

// How a data-processing opcode (bits 21-24) is translated.
enum class DataForm : uint8_t {
    Carry,      // ADC, SBC, RSC: Rd = Rn op op2 with the carry
    Binary,     // Rd = Rn op op2
    Reverse,    // Rd = op2 op Rn
    Move,       // Rd = op2
    MoveNot,    // Rd = ~op2
    BitClear,   // Rd = Rn & ~op2
    Test,       // flags = (Rn op op2) compared with 0
    Compare,    // flags = Rn - op2
    CompareNeg, // flags = Rn + op2
};

struct DataRow {
    DataForm form;
    uint32_t op;    // expression-node kind
    uint16_t mask;  // flags mask with S (compares always set it)
};

const DataRow kDataRows[16] = {
    {DataForm::Binary, kExprAnd, 12},     {DataForm::Binary, kExprXor, 15},   // AND EOR
    {DataForm::Binary, kExprSub, 15},     {DataForm::Reverse, kExprSub, 15},  // SUB RSB
    {DataForm::Binary, kExprAdd, 15},     {DataForm::Carry, kExprAdd, 15},    // ADD ADC
    {DataForm::Carry, kExprSub, 15},      {DataForm::Carry, kExprNone, 15},   // SBC RSC
    {DataForm::Test, kExprAnd, 15},       {DataForm::Test, kExprXor, 15},     // TST TEQ
    {DataForm::Compare, kExprCompare, 15}, {DataForm::CompareNeg, kExprAdd, 15}, // CMP CMN
    {DataForm::Binary, kExprOr, 15},      {DataForm::Move, kExprAssign, 15},  // ORR MOV
    {DataForm::BitClear, kExprAnd, 12},   {DataForm::MoveNot, kExprNot, 15},  // BIC MVN
};

// Comparison kind of each condition (the flags compared with 0); 0 where
// no kind fits (VS, VC, AL, NV). The carry conditions (CS, CC, HI, LS)
// compare unsigned.
const uint8_t kConditionKinds[16] = {
    kExprEq, kExprNe, kExprUGe, kExprULt, // EQ NE CS CC
    kExprLt, kExprGe, kExprNone, kExprNone, // MI PL VS VC
    kExprUGt, kExprULe, kExprGe, kExprLt, // HI LS GE LT
    kExprGt, kExprLe, kExprNone, kExprNone, // GT LE AL NV
};

// Shift kinds by bits 5-6 (ROR has no operation).
const uint32_t kShiftOps[4] = {kExprShl2, kExprShr, kExprSar, kExprNone};

// Largest number of micro-instructions of one instruction: an LDM of 16
// registers with a copied base, write-back and return.
constexpr int kMaxItems = 40;

// Makes the micro-instructions of one instruction; fails as a whole.
class Builder {
public:
    Builder(Processor &processor, uint64_t address) : p_(processor), address_(address) {}

    bool ok = true;

    Location *Reg(uint32_t n)
    {
        if (n == kPC)
            return Const(static_cast<uint32_t>(address_ + 8));
        return Check(p_.NewRegisterLoc(static_cast<int>(n)));
    }
    Location *Flags() { return Check(p_.NewRegisterLoc(kARMRegFlags)); }
    Location *Const(int64_t value, int size = 4) { return Check(p_.NewConstLoc(value, size)); }
    // A 32-bit value as a signed constant.
    Location *Word(uint32_t value) { return Const(static_cast<int32_t>(value)); }
    Location *Temp(int size = 4) { return Check(p_.NewTempLoc(size)); }
    // The same place again, for another micro-instruction.
    Location *Copy(const Location *src)
    {
        if (!src)
            return Fail();
        Location *loc = Check(p_.NewConstLoc(0, 0));
        return loc ? src->CopyTo(loc) : nullptr;
    }
    // The memory of `size` bytes at the place `addr` holds.
    Location *Mem(const Location *addr, int size)
    {
        Location *loc = Copy(addr);
        if (loc) {
            loc->flags |= kLocMemory;
            loc->size = static_cast<uint8_t>(size);
        }
        return loc;
    }
    MicroInstruction *Emit(uint32_t op, uint8_t value, Location *a, Location *b = nullptr,
                           Location *c = nullptr, uint16_t mask = 0)
    {
        if (!ok)
            return nullptr;
        if (count_ >= kMaxItems) {
            ok = false;
            return nullptr;
        }
        MicroInstruction *m = p_.NewNode(op, value);
        if (!m) {
            ok = false;
            return nullptr;
        }
        m->a = a;
        m->b = b;
        m->c = c;
        m->flagsMask = mask;
        items_[count_++] = m;
        return m;
    }
    Location *Fail()
    {
        ok = false;
        return nullptr;
    }
    uint64_t Address() const { return address_; }

    // Makes the effect made so far conditional: each register it writes
    // is written into a new temporary instead (read from there by the
    // micro-instructions after it), then selects between that temporary
    // and its old value by the condition `kind`; the flags last, since the
    // other selects read them. Nothing made sets the flags but that last
    // select. Fails for effects no select holds (memory writes, stack
    // operations, transfers).
    bool Conditionalize(uint8_t kind)
    {
        struct Redirect {
            uint16_t reg;
            Location *temp;
        };
        Redirect redirects[kMaxItems];
        int n = 0;
        auto latest = [&](const Location *loc) -> Location * {
            if (!loc || loc->kind != kLocRegister)
                return nullptr;
            for (int i = n - 1; i >= 0; --i)
                if (redirects[i].reg == loc->reg)
                    return redirects[i].temp;
            return nullptr;
        };
        auto reread = [&](Location *&operand) {
            Location *temp = latest(operand);
            if (!temp)
                return;
            const uint8_t memory = operand->flags & kLocMemory, size = operand->size;
            Location *copy = Copy(temp);
            if (copy && memory) {
                copy->flags |= kLocMemory;
                copy->size = size;
            }
            operand = copy;
        };
        const int made = count_;
        for (int i = 0; i < made && ok; ++i) {
            MicroInstruction *m = items_[i];
            switch (m->op) {
            case kExprPush:
            case kExprPop:
            case kExprCall:
            case kExprGoto:
            case kExprCondGoto:
            case kExprReturn:
            case kExprConstant:
            case kExprSelect:
                Fail();
                return false;
            default:
                break;
            }
            reread(m->b);
            reread(m->c);
            m->flagsMask = 0;
            if (!m->a || (m->a->flags & kLocMemory)) {
                Fail();
                return false;
            }
            if (m->a->kind == kLocRegister) {
                Location *temp = Temp(m->a->size ? m->a->size : 4);
                if (!temp || n >= kMaxItems)
                    return Fail(), false;
                redirects[n++] = {m->a->reg, temp};
                m->a = temp;
            }
        }
        // The last temporary of each register, registers in the order
        // first written, the flags after them.
        for (int pass = 0; pass < 2 && ok; ++pass)
            for (int i = 0; i < n; ++i) {
                const bool isFlags = redirects[i].reg == kARMRegFlags;
                if (isFlags != (pass == 1))
                    continue;
                bool first = true;
                for (int j = 0; j < i; ++j)
                    first = first && redirects[j].reg != redirects[i].reg;
                if (!first)
                    continue;
                Location *value = nullptr;
                for (int j = n - 1; j >= 0 && !value; --j)
                    if (redirects[j].reg == redirects[i].reg)
                        value = redirects[j].temp;
                Location *reg = Check(p_.NewRegisterLoc(redirects[i].reg));
                Location *old = Check(p_.NewRegisterLoc(redirects[i].reg));
                MicroInstruction *s = Emit(kExprSelect, 4, reg, Copy(value), old, isFlags ? 15 : 0);
                if (s)
                    s->compareKind = kind;
            }
        return ok;
    }
    // Appends everything made, when everything was made.
    bool Commit(InsnCode &code)
    {
        if (!ok || count_ == 0)
            return false;
        for (int i = 0; i < count_; ++i)
            if (!code.Append(items_[i])) {
                code.items.Clear();
                return false;
            }
        return true;
    }

private:
    Location *Check(Location *loc)
    {
        if (!loc)
            ok = false;
        return loc;
    }

    Processor &p_;
    uint64_t address_;
    MicroInstruction *items_[kMaxItems] = {};
    int count_ = 0;
};

uint32_t RotatedImmediate(uint32_t w)
{
    const uint32_t imm = w & 0xFF, rot = Field(w, 8, 4) * 2;
    return rot ? (imm >> rot) | (imm << (32 - rot)) : imm;
}

// The carry flag as a number, 0 or 1: the condition CS (the flags read as
// a compare, whose carry is set when nothing was borrowed).
Location *CarryBit(Builder &b)
{
    Location *c = b.Temp();
    b.Emit(kExprUGe, 4, c, b.Flags(), b.Const(0));
    return b.Copy(c);
}

// Rm shifted by an immediate amount (bits 7-11): Rm itself for LSL #0;
// ROR #n as two shifts; RRX as the carry shifted in at the top; fails for
// LSR #32 and ASR #32.
Location *ShiftedRegister(Builder &b, uint32_t w)
{
    const uint32_t rm = Field(w, 0, 4), type = Field(w, 5, 2), amount = Field(w, 7, 5);
    if (type == 0 && amount == 0)
        return b.Reg(rm);
    if (type == 3) {
        Location *low = b.Temp(), *high = b.Temp(), *t = b.Temp();
        b.Emit(kExprShr, 4, low, b.Reg(rm), b.Const(amount ? amount : 1));
        if (amount)
            b.Emit(kExprShl2, 4, high, b.Reg(rm), b.Const(32 - amount));
        else
            b.Emit(kExprShl2, 4, high, CarryBit(b), b.Const(31));
        b.Emit(kExprOr, 4, t, b.Copy(low), b.Copy(high));
        return b.Copy(t);
    }
    if (amount == 0)
        return b.Fail();
    Location *t = b.Temp();
    b.Emit(kShiftOps[type], 4, t, b.Reg(rm), b.Const(amount));
    return b.Copy(t);
}

// Operand 2 of data processing.
Location *Operand2(Builder &b, uint32_t w)
{
    if (Bit(w, 25))
        return b.Word(RotatedImmediate(w));
    if (!Bit(w, 4))
        return ShiftedRegister(b, w);
    // Shift by a register; pc reads differently here and is left alone.
    const uint32_t rm = Field(w, 0, 4), rs = Field(w, 8, 4), type = Field(w, 5, 2);
    if (!kShiftOps[type] || rm == kPC || rs == kPC)
        return b.Fail();
    Location *t = b.Temp();
    b.Emit(kShiftOps[type], 4, t, b.Reg(rm), b.Reg(rs));
    return b.Copy(t);
}

// The flags of an S-suffixed operation: its result compared with 0, as TST
// sets them, so that a condition after it reads that result.
void ResultFlags(Builder &b, Location *dest)
{
    b.Emit(kExprCompare, 4, b.Flags(), b.Copy(dest), b.Const(0), 15);
}

// Whether the word reads the carry as an operand: ADC, SBC, RSC, or a
// move of Rm,RRX.
bool ReadsCarry(uint32_t w)
{
    if (Field(w, 26, 2) != 0 || (!Bit(w, 25) && Bit(w, 4) && Bit(w, 7)))
        return false;
    const uint32_t op = Field(w, 21, 4);
    if (op >= 5 && op <= 7)
        return true;
    return op == 13 && !Bit(w, 25) && Field(w, 4, 8) == 6; // MOV Rd,Rm,RRX
}

// The flags of an S-suffixed operation that a carry reader follows (the
// 64-bit idioms ADDS+ADC, SUBS+SBC, RSBS+RSC, MOVS LSR #1+RRX): a compare
// whose carry condition is the operation's carry out. False when the word
// is no such operation.
bool CarryFlags(Builder &b, uint32_t w, Location *src)
{
    const DataRow &row = kDataRows[Field(w, 21, 4)];
    const uint32_t rn = Field(w, 16, 4);
    if (row.form == DataForm::Binary && row.op == kExprSub) { // borrow when Rn < op2
        b.Emit(kExprCompare, 4, b.Flags(), b.Reg(rn), b.Copy(src), 15);
        return true;
    }
    if (row.form == DataForm::Reverse && row.op == kExprSub) {
        b.Emit(kExprCompare, 4, b.Flags(), b.Copy(src), b.Reg(rn), 15);
        return true;
    }
    Location *carry = b.Temp();
    if (row.form == DataForm::Binary && row.op == kExprAdd) {
        // The sum carries when it is below an operand.
        Location *sum = b.Temp();
        b.Emit(kExprAdd, 4, sum, b.Reg(rn), b.Copy(src));
        b.Emit(kExprULt, 4, carry, b.Copy(sum), b.Copy(src));
    } else if (row.form == DataForm::Move && !Bit(w, 25) && !Bit(w, 4) && Field(w, 7, 5) == 1 &&
               (Field(w, 5, 2) == 1 || Field(w, 5, 2) == 2)) {
        // A shift right by one carries out bit 0.
        b.Emit(kExprAnd, 4, carry, b.Reg(Field(w, 0, 4)), b.Const(1));
    } else {
        return false;
    }
    b.Emit(kExprCompare, 4, b.Flags(), b.Copy(carry), b.Const(1), 15);
    return true;
}

// The value of a data-processing word into `dest` (a register or a
// temporary); for compares, the flags. With `carryNext` the flags of an S
// form are those a carry reader after it needs. False when not translated.
bool DataValue(Builder &b, uint32_t w, Location *dest, bool setFlags, bool carryNext = false)
{
    const DataRow &row = kDataRows[Field(w, 21, 4)];
    const uint32_t rn = Field(w, 16, 4);
    const uint16_t mask = setFlags ? row.mask : 0;
    // ADR: the address is known.
    if (rn == kPC && Bit(w, 25) && !setFlags && (row.op == kExprAdd || row.op == kExprSub) &&
        row.form == DataForm::Binary) {
        const uint32_t base = static_cast<uint32_t>(b.Address() + 8), imm = RotatedImmediate(w);
        b.Emit(kExprAssign, 4, dest, b.Word(row.op == kExprAdd ? base + imm : base - imm));
        return b.ok;
    }
    Location *src = Operand2(b, w);
    if (!b.ok)
        return false;
    // The flags first, while the operands are unchanged.
    const bool carryFlags = setFlags && carryNext && row.form != DataForm::Test &&
                            row.form != DataForm::Compare && row.form != DataForm::CompareNeg &&
                            CarryFlags(b, w, src);
    switch (row.form) {
    case DataForm::Carry: {
        // ADC: Rn + (op2 + C); SBC: Rn - (op2 + !C); RSC: op2 - (Rn + !C).
        Location *c = b.Temp();
        b.Emit(row.op == kExprAdd ? kExprUGe : kExprULt, 4, c, b.Flags(), b.Const(0));
        Location *t = b.Temp();
        if (row.op == kExprNone) {
            b.Emit(kExprAdd, 4, t, b.Reg(rn), b.Copy(c));
            b.Emit(kExprSub, 4, dest, src, b.Copy(t), carryFlags ? 0 : mask);
        } else {
            b.Emit(kExprAdd, 4, t, src, b.Copy(c));
            b.Emit(row.op, 4, dest, b.Reg(rn), b.Copy(t), carryFlags ? 0 : mask);
        }
        break;
    }
    case DataForm::Binary:
        b.Emit(row.op, 4, dest, b.Reg(rn), carryFlags ? b.Copy(src) : src, carryFlags ? 0 : mask);
        break;
    case DataForm::Reverse:
        b.Emit(row.op, 4, dest, carryFlags ? b.Copy(src) : src, b.Reg(rn), carryFlags ? 0 : mask);
        break;
    case DataForm::Move:
    case DataForm::MoveNot:
        b.Emit(row.op, 4, dest, src, nullptr, carryFlags ? 0 : mask);
        break;
    case DataForm::BitClear: {
        Location *t = b.Temp();
        b.Emit(kExprNot, 4, t, src);
        b.Emit(kExprAnd, 4, dest, b.Reg(rn), b.Copy(t), mask);
        break;
    }
    case DataForm::Test: {
        Location *t = b.Temp();
        b.Emit(row.op, 4, t, b.Reg(rn), src, 15);
        b.Emit(kExprCompare, 4, b.Flags(), b.Copy(t), b.Const(0), 15);
        return b.ok;
    }
    case DataForm::Compare:
    case DataForm::CompareNeg:
        b.Emit(row.op, 4, b.Flags(), b.Reg(rn), src, 15);
        return b.ok;
    }
    if (setFlags && !carryFlags)
        ResultFlags(b, dest);
    return b.ok;
}

bool IsCompare(uint32_t w)
{
    const DataForm f = kDataRows[Field(w, 21, 4)].form;
    return f == DataForm::Test || f == DataForm::Compare || f == DataForm::CompareNeg;
}

// Data processing into a register other than pc. `carryNext`: the word
// after it reads the carry.
bool DataProcessing(Builder &b, uint32_t w, uint32_t cond, bool carryNext)
{
    if (w == 0xE1A00000) { // MOV r0,r0: the no-operation
        b.Emit(kExprConstant, 1, b.Const(0, 1));
        return b.ok;
    }
    const bool setFlags = Bit(w, 20) || IsCompare(w);
    const uint32_t rd = Field(w, 12, 4);
    // Compares without S are MRS and MSR; with Rd = pc (TSTP and the like)
    // they write the status register.
    if (IsCompare(w) && (!Bit(w, 20) || rd == kPC))
        return false;
    if (cond == kARMCondAlways || cond == kARMCondNever)
        return DataValue(b, w, IsCompare(w) ? nullptr : b.Reg(rd), setFlags, carryNext);
    // Conditional: a select between the new value and the old one (the S
    // forms and the compares are made conditional as a whole instead).
    const uint8_t kind = kConditionKinds[cond];
    if (setFlags || !kind)
        return false;
    Location *t = b.Temp();
    if (!DataValue(b, w, t, false))
        return false;
    MicroInstruction *m = b.Emit(kExprSelect, 4, b.Reg(rd), b.Copy(t), b.Reg(rd));
    if (m)
        m->compareKind = kind;
    return b.ok;
}

// What a single or halfword transfer does with its memory operand.
enum class Access : uint8_t { Load, Store, Goto, Call };

// LDR/STR (bits 26-27 = 01) and the halfword forms (`half`): the address,
// the access, the base update.
bool Transfer(Builder &b, uint32_t w, bool half, Access access)
{
    const uint32_t rn = Field(w, 16, 4), rd = Field(w, 12, 4);
    const bool pre = Bit(w, 24), up = Bit(w, 23), load = Bit(w, 20);
    const bool writeBack = !pre || Bit(w, 21);
    int size = 4;
    bool zeroExtend = false;
    if (half) {
        const uint32_t sh = Field(w, 5, 2);
        if (sh == 0 || (!load && sh != 1))
            return false;
        size = sh == 2 ? 1 : 2;
        zeroExtend = sh == 1;
    } else if (Bit(w, 22)) {
        size = 1;
        zeroExtend = true;
    }
    // A jump through a pre-indexed word that updates its base (the PLT
    // stub's "ldr pc,[ip,#n]!") updates it before it jumps.
    const bool jumpWriteBack = access == Access::Goto && pre && writeBack;
    if (access != Access::Load && access != Access::Store && (size != 4 || (writeBack && !jumpWriteBack)))
        return false;
    if (access == Access::Store && rd == kPC)
        return false;
    // Write-back into the register just loaded, or on pc, is unpredictable.
    if (writeBack && (rn == kPC || (load && rn == rd)))
        return false;

    // A register the callee keeps for its caller (r4 to fp, lr) saved or
    // restored alone: "str rd,[sp,#-4]!" and "ldr rd,[sp],#4" are the
    // single-register forms of push and pop, as in a leaf's "str fp,
    // [sp,#-4]!". An argument or scratch register (r0 to r3, ip) put on
    // the stack that way is an outgoing argument: it stays a store.
    const bool kept = (rd >= 4 && rd <= 11) || rd == 14;
    if (rn == kSP && size == 4 && !half && !Bit(w, 25) && Field(w, 0, 12) == 4 && kept) {
        if (access == Access::Store && pre && writeBack && !up) {
            b.Emit(kExprPush, 4, b.Reg(rd));
            return b.ok;
        }
        if (access == Access::Load && !pre && !Bit(w, 21) && up) {
            b.Emit(kExprPop, 4, b.Reg(rd));
            return b.ok;
        }
    }
    // The offset.
    Location *offset = nullptr;
    bool zero = false;
    if (half ? !Bit(w, 22) : Bit(w, 25)) {
        if (half) {
            if (Field(w, 0, 4) == kPC)
                return false;
            offset = b.Reg(Field(w, 0, 4));
        } else {
            if (Field(w, 0, 4) == kPC)
                return false;
            offset = ShiftedRegister(b, w);
        }
    } else {
        const uint32_t imm = half ? (Field(w, 8, 4) << 4) | Field(w, 0, 4) : Field(w, 0, 12);
        zero = imm == 0;
        if (rn == kPC) {
            // A literal: the address is known.
            const uint32_t base = static_cast<uint32_t>(b.Address() + 8);
            offset = b.Word(up ? base + imm : base - imm);
        } else {
            offset = b.Const(imm);
        }
    }
    if (!b.ok)
        return false;
    const uint32_t addOp = up ? kExprAdd : kExprSub;

    Location *addr = nullptr;
    Location *t = nullptr;
    if (rn == kPC && !Bit(w, 25) && !(half && !Bit(w, 22))) {
        addr = offset; // the literal's address
    } else if (!pre || zero) {
        addr = b.Reg(rn);
    } else {
        t = b.Temp();
        b.Emit(addOp, 4, t, b.Reg(rn), offset);
        addr = b.Copy(t);
    }
    if (!b.ok)
        return false;

    const uint8_t value = static_cast<uint8_t>(size);
    switch (access) {
    case Access::Load:
        if (zeroExtend) {
            Location *t2 = b.Temp();
            b.Emit(kExprAssign, value, t2, b.Mem(addr, size));
            b.Emit(kExprAnd, 4, b.Reg(rd), b.Copy(t2), b.Const(size == 1 ? 255 : 65535));
        } else {
            b.Emit(kExprAssign, value, b.Reg(rd), b.Mem(addr, size));
        }
        break;
    case Access::Store:
        b.Emit(kExprAssign, value, b.Mem(addr, size), b.Reg(rd));
        break;
    case Access::Goto:
        if (jumpWriteBack && t)
            b.Emit(kExprAssign, 4, b.Reg(rn), b.Copy(t));
        b.Emit(kExprGoto, 4, b.Mem(addr, 4));
        return b.ok;
    case Access::Call:
        b.Emit(kExprCall, 0, b.Mem(addr, 4));
        return b.ok;
    }
    if (writeBack && !zero) {
        if (pre)
            b.Emit(kExprAssign, 4, b.Reg(rn), b.Copy(t));
        else
            b.Emit(addOp, 4, b.Reg(rn), b.Reg(rn), b.Copy(offset));
    }
    return b.ok;
}

// LDRD/STRD Rt,[Rn,...]: Rt at the address, Rt+1 four bytes above it;
// the address as the halfword transfers form it.
bool DoubleTransfer(Builder &b, uint32_t w)
{
    const uint32_t rn = Field(w, 16, 4), rt = Field(w, 12, 4), rm = Field(w, 0, 4);
    const bool pre = Bit(w, 24), up = Bit(w, 23), load = Field(w, 5, 2) == 2;
    const bool writeBack = !pre || Bit(w, 21);
    if ((rt & 1) || rt == 14 || (writeBack && (rn == kPC || (load && (rn == rt || rn == rt + 1)))) ||
        (!Bit(w, 22) && rm == kPC))
        return false;
    const uint32_t imm = (Field(w, 8, 4) << 4) | Field(w, 0, 4);
    Location *offset;
    if (Bit(w, 22))
        offset = rn == kPC ? b.Const(0) : b.Const(imm);
    else
        offset = b.Reg(rm);
    const uint32_t addOp = up ? kExprAdd : kExprSub;
    // The address, into a temporary: a load may overwrite its base.
    Location *addr = b.Temp();
    if (rn == kPC && Bit(w, 22)) {
        const uint32_t base = static_cast<uint32_t>(b.Address() + 8);
        b.Emit(kExprAssign, 4, addr, b.Word(up ? base + imm : base - imm));
    } else if (pre) {
        b.Emit(addOp, 4, addr, b.Reg(rn), offset);
    } else {
        b.Emit(kExprAssign, 4, addr, b.Reg(rn));
    }
    Location *high = b.Temp();
    if (pre && Bit(w, 22) && (rn == kSP || (load && rn == 11 && !writeBack))) {
        // On the stack pointer, or a load on the frame pointer (fp): each
        // word's address from the base, as a single transfer forms it, so
        // that each is a stack slot of its own ("strd r2, [sp]" stores two
        // outgoing argument words, at sp and sp + 4; "ldrd r2, [fp, #4]"
        // reads both words of an 8-byte stack parameter).
        const int64_t above = (up ? static_cast<int64_t>(imm) : -static_cast<int64_t>(imm)) + 4;
        b.Emit(above < 0 ? kExprSub : kExprAdd, 4, high, b.Reg(rn),
               b.Const(static_cast<uint32_t>(above < 0 ? -above : above)));
    } else {
        b.Emit(kExprAdd, 4, high, b.Copy(addr), b.Const(4));
    }
    if (load) {
        b.Emit(kExprAssign, 4, b.Reg(rt), b.Mem(addr, 4));
        b.Emit(kExprAssign, 4, b.Reg(rt + 1), b.Mem(high, 4));
    } else {
        b.Emit(kExprAssign, 4, b.Mem(addr, 4), b.Reg(rt));
        b.Emit(kExprAssign, 4, b.Mem(high, 4), b.Reg(rt + 1));
    }
    if (writeBack) {
        if (pre)
            b.Emit(kExprAssign, 4, b.Reg(rn), b.Copy(addr));
        else
            b.Emit(addOp, 4, b.Reg(rn), b.Reg(rn), b.Copy(offset));
    }
    return b.ok;
}

// LDM/STM.
bool BlockTransfer(Builder &b, uint32_t w)
{
    const uint32_t list = w & 0xFFFF, rn = Field(w, 16, 4);
    const bool pre = Bit(w, 24), up = Bit(w, 23), writeBack = Bit(w, 21), load = Bit(w, 20);
    if (!list || Bit(w, 22) || rn == kPC)
        return false;
    int n = 0;
    for (uint32_t r = 0; r < 16; ++r)
        n += Bit(list, static_cast<int>(r));
    const bool loadsPC = load && Bit(list, 15);
    const bool hasBase = Bit(list, static_cast<int>(rn));

    if (rn == kSP && writeBack && !Bit(list, kSP)) {
        if (load && !pre && up) { // LDMFD sp!: pops
            for (uint32_t r = 0; r < 15; ++r)
                if (Bit(list, static_cast<int>(r)))
                    b.Emit(kExprPop, 4, b.Reg(r));
            if (loadsPC)
                b.Emit(kExprReturn, 0, nullptr);
            return b.ok;
        }
        if (!load && pre && !up && !Bit(list, 15)) { // STMFD sp!: pushes
            for (int r = 14; r >= 0; --r)
                if (Bit(list, r))
                    b.Emit(kExprPush, 4, b.Reg(static_cast<uint32_t>(r)));
            return b.ok;
        }
    }
    if ((load && writeBack && hasBase) || (!load && Bit(list, 15)))
        return false;
    // The lowest register goes to the lowest address.
    const int64_t start = up ? (pre ? 4 : 0) : (pre ? -4 * n : -4 * n + 4);
    // A base that is also loaded is read once, before the loads.
    Location *base = nullptr;
    if (load && hasBase) {
        base = b.Temp();
        b.Emit(kExprAssign, 4, base, b.Reg(rn));
    }
    int k = 0;
    for (uint32_t r = 0; r < 16; ++r) {
        if (!Bit(list, static_cast<int>(r)))
            continue;
        const int64_t off = start + 4 * k++;
        if (load && r == kPC)
            continue;
        Location *addr = base ? b.Copy(base) : b.Reg(rn);
        if (off != 0) {
            Location *t = b.Temp();
            b.Emit(kExprAdd, 4, t, addr, b.Const(off));
            addr = b.Copy(t);
        }
        if (load)
            b.Emit(kExprAssign, 4, b.Reg(r), b.Mem(addr, 4));
        else
            b.Emit(kExprAssign, 4, b.Mem(addr, 4), b.Reg(r));
    }
    if (writeBack)
        b.Emit(up ? kExprAdd : kExprSub, 4, b.Reg(rn), b.Reg(rn), b.Const(4 * n));
    if (loadsPC)
        b.Emit(kExprReturn, 0, nullptr);
    return b.ok;
}

// UMULL/SMULL RdLo,RdHi,Rm,Rs: the low word of the product into RdLo and
// the high word of the twice as wide product into RdHi. The flag-setting
// forms and the accumulating ones (UMLAL, SMLAL) are not translated.
bool LongMultiply(Builder &b, uint32_t w)
{
    const uint32_t hi = Field(w, 16, 4), lo = Field(w, 12, 4);
    const uint32_t rs = Field(w, 8, 4), rm = Field(w, 0, 4);
    if (Bit(w, 20) || Bit(w, 21) || hi == lo || hi == kPC || lo == kPC || rs == kPC || rm == kPC)
        return false;
    Location *low = b.Temp();
    Location *wide = b.Temp(8);
    b.Emit(kExprMul, 4, low, b.Reg(rm), b.Reg(rs));
    b.Emit(kExprMul, 8, wide, b.Reg(rm), b.Reg(rs));
    b.Emit(Bit(w, 22) ? kExprSar : kExprShr, 4, b.Reg(hi), b.Copy(wide), b.Const(32));
    b.Emit(kExprAssign, 4, b.Reg(lo), b.Copy(low));
    return b.ok;
}

bool IsDataProcessing(uint32_t w)
{
    return Field(w, 26, 2) == 0 && !(!Bit(w, 25) && Bit(w, 4) && Bit(w, 7));
}

// A jump (or, for the pair MOV lr,pc + jump, a call) through the word `w`,
// which arm_transfer_kind calls an indirect jump.
bool IndirectTransfer(Builder &b, uint32_t w, bool call)
{
    const uint32_t op = call ? kExprCall : kExprGoto;
    const uint8_t value = call ? 0 : 4;
    if ((w & 0x0FFFFFD0) == 0x012FFF10 || (w & 0x0FFFFFF0) == 0x01A0F000) { // BX/BLX Rm, MOV pc,Rm
        Location *rm = b.Reg(Field(w, 0, 4));
        b.Emit(op, value, call ? b.Mem(rm, 4) : rm);
        return b.ok;
    }
    if (Field(w, 26, 2) == 1)
        return Transfer(b, w, false, call ? Access::Call : Access::Goto);
    if (IsDataProcessing(w) && !Bit(w, 20)) {
        Location *t = b.Temp();
        if (!DataValue(b, w, t, false))
            return false;
        b.Emit(op, value, call ? b.Mem(t, 4) : b.Copy(t));
        return b.ok;
    }
    return false;
}

} // namespace

// The double register of a VFP instruction: the 4-bit field at `lo`
// extended by the bit at `high` (d16 to d31 of VFPv3).
Location *DoubleReg(Builder &b, uint32_t w, int lo, int high)
{
    return b.Reg(static_cast<uint32_t>(kARMRegD0) + (Bit(w, high) << 4 | Field(w, lo, 4)));
}

// The VFP instructions of double precision that compares and their
// operands need (coprocessor 11; VMRS on coprocessor 10); others are not
// translated.
// The single register of a VFP instruction: the 4-bit field at `lo`
// joined with the bit at `low` as its lowest bit.
Location *SingleReg(Builder &b, uint32_t w, int lo, int low)
{
    return b.Reg(static_cast<uint32_t>(kARMRegS0) + (Field(w, lo, 4) << 1 | Bit(w, low)));
}

// A compare of floating-point values: the carry conditions that read it
// (HI, LS, CS, CC) are plain orders.
bool FloatCompare(Builder &b, Location *x, Location *y)
{
    MicroInstruction *m = b.Emit(kExprCompare, 8, b.Reg(kARMRegFpscr), x, y, 15);
    if (m)
        m->compareKind = static_cast<uint8_t>(kExprFloatConstant);
    return b.ok;
}

// A conversion between the integer and floating-point values of VFP
// registers.
bool Convert(Builder &b, int size, Location *to, Location *from, bool toFloat)
{
    MicroInstruction *m = b.Emit(kExprCast, static_cast<uint8_t>(size), to, from);
    if (m && toFloat)
        m->compareKind = static_cast<uint8_t>(kExprFloatConstant);
    return b.ok;
}

bool Vfp(Builder &b, uint32_t w)
{
    if ((w & 0x0FBF0F50) == 0x0EB40B40) // VCMP{E}.F64 Dd, Dm
        return FloatCompare(b, DoubleReg(b, w, 12, 22), DoubleReg(b, w, 0, 5));
    if ((w & 0x0FBF0F7F) == 0x0EB50B40) // VCMP{E}.F64 Dd, #0.0
        return FloatCompare(b, DoubleReg(b, w, 12, 22), b.Const(0, 8));
    if ((w & 0x0FE00F7F) == 0x0E000A10) { // VMOV Sn, Rt / VMOV Rt, Sn
        const uint32_t rt = Field(w, 12, 4);
        if (rt == kPC)
            return false;
        if (Bit(w, 20))
            b.Emit(kExprAssign, 4, b.Reg(rt), SingleReg(b, w, 16, 7));
        else
            b.Emit(kExprAssign, 4, SingleReg(b, w, 16, 7), b.Reg(rt));
        return b.ok;
    }
    if ((w & 0x0FBF0F50) == 0x0EB80B40) // VCVT.F64.S32/U32 Dd, Sm
        return Convert(b, 8, DoubleReg(b, w, 12, 22), SingleReg(b, w, 0, 5), true);
    if ((w & 0x0FBE0F50) == 0x0EBC0B40) // VCVT{R}.S32/U32.F64 Sd, Dm
        return Convert(b, 4, SingleReg(b, w, 12, 22), DoubleReg(b, w, 0, 5), false);
    {
        // VADD, VSUB, VMUL, VDIV .F64 Dd, Dn, Dm
        static const struct {
            uint32_t bits;
            uint32_t op;
        } kArithmetic[] = {{0x0E300B00, kExprAdd}, {0x0E300B40, kExprSub}, {0x0E200B00, kExprMul},
                           {0x0E800B00, kExprDiv}};
        for (const auto &row : kArithmetic)
            if ((w & 0x0FB00F50) == row.bits) {
                b.Emit(row.op, 8, DoubleReg(b, w, 12, 22), DoubleReg(b, w, 16, 7), DoubleReg(b, w, 0, 5));
                return b.ok;
            }
    }
    if ((w & 0x0FFFFFFF) == 0x0EF1FA10) { // VMRS APSR_nzcv, FPSCR
        b.Emit(kExprAssign, 4, b.Flags(), b.Reg(kARMRegFpscr), nullptr, 15);
        return b.ok;
    }
    if ((w & 0x0FBF0FD0) == 0x0EB00B40) { // VMOV.F64 Dd, Dm
        b.Emit(kExprAssign, 8, DoubleReg(b, w, 12, 22), DoubleReg(b, w, 0, 5));
        return b.ok;
    }
    if ((w & 0x0F200E00) == 0x0D000A00) { // VLDR / VSTR Dd or Sd, [Rn, #+-imm8*4]
        const bool single = Bit(w, 8) == 0;
        const int size = single ? 4 : 8;
        const uint32_t rn = Field(w, 16, 4);
        const uint32_t offset = Field(w, 0, 8) * 4;
        Location *address;
        if (rn == kPC) {
            const uint32_t base = static_cast<uint32_t>(b.Address() + 8);
            address = b.Word(Bit(w, 23) ? base + offset : base - offset);
        } else if (offset == 0) {
            address = b.Reg(rn);
        } else {
            address = b.Temp();
            b.Emit(Bit(w, 23) ? kExprAdd : kExprSub, 4, address, b.Reg(rn), b.Const(offset));
        }
        Location *reg = single ? SingleReg(b, w, 12, 22) : DoubleReg(b, w, 12, 22);
        if (Bit(w, 20))
            b.Emit(kExprAssign, static_cast<uint8_t>(size), reg, b.Mem(address, size));
        else
            b.Emit(kExprAssign, static_cast<uint8_t>(size), b.Mem(address, size), reg);
        return b.ok;
    }
    return false;
}

bool arm_translate_insn(Processor &processor, InsnCode &code, uint32_t w, uint32_t next, bool hasNext)
{
    code.translated = 0;
    code.length = kARMInsnLength;
    Builder b(processor, code.address.Value());
    const uint32_t cond = w >> 28;
    const ARMFlow flow = arm_classify(w, next, hasNext, code.address.Value());
    // Of the words with condition "never" only BLX (a call of Thumb code)
    // does something.
    if (cond == kARMCondNever && flow.transfer != ARMTransfer::BranchLink)
        return false;
    code.length = flow.length;
    bool done = false;
    // A guarded word: when its condition fails, a jump over it to the next
    // word; then its effect as if it had none.
    uint32_t effective = cond;
    if (flow.length == 4 && arm_is_guarded(w)) {
        const uint8_t inverse = kConditionKinds[cond ^ 1];
        if (!inverse)
            return false;
        b.Emit(kExprCondGoto, 4, b.Const(inverse, 0), b.Word(static_cast<uint32_t>(code.address.Value() + 4)),
               b.Flags());
        effective = kARMCondAlways;
    }
    const bool carryNext = hasNext && ReadsCarry(next);
    // Any other conditional word that writes no pc: its effect made
    // conditional as a whole (Builder::Conditionalize), except plain data
    // processing, which selects its one result itself.
    const bool isClz = (w & 0x0FFF0FF0) == 0x016F0F10;
    // (Conditional coprocessor words stay untranslated.)
    const bool selected = flow.transfer == ARMTransfer::None && effective != kARMCondAlways &&
                          effective != kARMCondNever && Field(w, 26, 2) != 3 &&
                          !(IsDataProcessing(w) && !Bit(w, 20) && !isClz);
    if (selected) {
        if (!kConditionKinds[cond])
            return false;
        effective = kARMCondAlways;
    }
    if (flow.length == 8) {
        done = IndirectTransfer(b, next, true);
    } else {
        // A conditional transfer of pc: skip it when the condition fails.
        const bool pcWrite = flow.transfer == ARMTransfer::Return || flow.transfer == ARMTransfer::IndirectJump;
        if (pcWrite && cond != kARMCondAlways) {
            const uint8_t inverse = kConditionKinds[cond ^ 1];
            if (!inverse)
                return false;
            b.Emit(kExprCondGoto, 4, b.Const(inverse, 0),
                   b.Word(static_cast<uint32_t>(code.address.Value() + 4)), b.Flags());
        }
        switch (flow.transfer) {
        case ARMTransfer::Branch:
            if (cond == kARMCondAlways) {
                b.Emit(kExprGoto, 4, b.Word(flow.target));
            } else if (kConditionKinds[cond]) {
                b.Emit(kExprCondGoto, 4, b.Const(kConditionKinds[cond], 0), b.Word(flow.target), b.Flags());
            } else {
                return false;
            }
            done = b.ok;
            break;
        case ARMTransfer::BranchLink:
            // A conditional call is skipped when its condition fails.
            if (cond != kARMCondAlways && cond != kARMCondNever) {
                const uint8_t inverse = kConditionKinds[cond ^ 1];
                if (!inverse)
                    return false;
                b.Emit(kExprCondGoto, 4, b.Const(inverse, 0),
                       b.Word(static_cast<uint32_t>(code.address.Value() + 4)), b.Flags());
            }
            b.Emit(kExprCall, 0, b.Word(flow.target));
            done = b.ok;
            break;
        case ARMTransfer::Return:
            if (Field(w, 25, 3) == 4) {
                done = BlockTransfer(b, w);
            } else if (IsDataProcessing(w) || (w & 0x0FFFFFF0) == 0x012FFF10 || Field(w, 26, 2) == 1) {
                // MOV(S) pc,lr; BX lr; LDR pc,[sp],#4
                b.Emit(kExprReturn, 0, nullptr);
                done = b.ok;
            }
            break;
        case ARMTransfer::IndirectJump:
            done = IndirectTransfer(b, w, false);
            break;
        case ARMTransfer::IndirectCall:
            done = IndirectTransfer(b, w, true);
            break;
        case ARMTransfer::None:
            if (isClz) { // CLZ Rd,Rm
                const uint32_t rd = Field(w, 12, 4), rm = Field(w, 0, 4);
                if (rd == kPC || rm == kPC || effective != kARMCondAlways)
                    return false;
                MicroInstruction *m = b.Emit(kExprIntrinsic, 4, b.Reg(rd), b.Reg(rm));
                if (m)
                    m->compareKind = kIntrinsicLeadingZeros;
                done = b.ok;
                break;
            }
            if (IsDataProcessing(w)) {
                done = DataProcessing(b, w, effective, carryNext);
                break;
            }
            if (effective != kARMCondAlways)
                return false;
            if (Field(w, 26, 2) == 3) {
                done = Vfp(b, w);
            } else if (Field(w, 26, 2) == 1) {
                // A register offset with bit 4 set is no transfer.
                done = !(Bit(w, 25) && Bit(w, 4)) &&
                       Transfer(b, w, false, Bit(w, 20) ? Access::Load : Access::Store);
            } else if (Field(w, 25, 3) == 4) {
                done = BlockTransfer(b, w);
            } else if (Field(w, 25, 3) == 0 && Bit(w, 4) && Bit(w, 7)) {
                if ((w & 0x0FC000F0) == 0x00000090) { // MUL, MLA
                    const uint32_t rd = Field(w, 16, 4), rn = Field(w, 12, 4);
                    const uint32_t rs = Field(w, 8, 4), rm = Field(w, 0, 4);
                    if (rd == kPC || rm == kPC || rs == kPC || (Bit(w, 21) && rn == kPC))
                        return false;
                    const uint16_t mask = Bit(w, 20) ? 15 : 0;
                    if (Bit(w, 21)) {
                        Location *t = b.Temp();
                        b.Emit(kExprMul, 4, t, b.Reg(rm), b.Reg(rs));
                        b.Emit(kExprAdd, 4, b.Reg(rd), b.Copy(t), b.Reg(rn), mask);
                    } else {
                        b.Emit(kExprMul, 4, b.Reg(rd), b.Reg(rm), b.Reg(rs), mask);
                    }
                    if (mask)
                        ResultFlags(b, b.Reg(rd));
                    done = b.ok;
                } else if ((w & 0x0FA000F0) == 0x00800090) { // UMULL, SMULL
                    done = LongMultiply(b, w);
                } else if (!Bit(w, 20) && Field(w, 5, 2) >= 2) { // LDRD, STRD
                    done = DoubleTransfer(b, w);
                } else if (Field(w, 25, 3) == 0 && Field(w, 5, 2) != 0 && Field(w, 12, 4) != kPC) {
                    done = Transfer(b, w, true, Bit(w, 20) ? Access::Load : Access::Store);
                }
            }
            break;
        }
    }
    if (done && selected)
        done = b.Conditionalize(kConditionKinds[cond]);
    if (!done || !b.Commit(code))
        return false;
    code.translated = 1;
    return true;
}
