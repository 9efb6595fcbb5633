// MIPS micro-code translation, one form per translation-table row:
//   lui      rt = imm << 16
//   ori      rt = rs0 | uimm              (rt = rs0 when uimm is 0)
//   addi(u)  rt = rs + imm, mask 15       (rt = rs0 for imm 0, rt = imm for rs zero)
//   andi     rt = rs0 & uimm, mask 12     xori: ^
//   slti     rt = rs0 < imm
//   sltiu    rt = rs0 == 0 for imm 1; else rt = rs0 <u imm (imm sign-extended, as a word)
//   lb/lh    T = rs + imm; rt = *(1|2 bytes *)T
//   lbu/lhu  T = rs + imm; T2 = *(1|2 bytes *)T; rt = T2 & 255|65535
//   lw       T = rs + imm; rt = *T        (rt = GOT slot imm for lw t9,imm(gp) in PIC code)
//   lwl+lwr  T = rs + a; rt = *T          (the pair at offsets imm and imm+3, a = imm, big-endian;
//                                          imm and imm-3, a = imm-3, little-endian; length 8)
//   swl+swr  T = rs + a; *T = rt0         (likewise)
//   sb/sh/sw T = rs + imm; *(size *)T = rt0
// A branch or jump takes its delay slot's micro-code where the slot runs.
// The transfer always translates: a slot without a translation of its own
// (or a transfer in the slot, or no slot word at all) becomes
//   assembly (slot address)   op 57 on the absolute address of the slot
// so that the instruction is kept as an assembly statement, not lost.
//   c.lt.d fs,ft  fccN = fs < ft          (eq, lt, le and their u/s/n forms)
//   bc1t/bc1f     delay slot; goto target if fccN !=|== 0
//   movf/movt rd,rs,N  T = fccN (mask 15); rd = T ==|!= 0 ? rs0 : rd (a select)
//   lwc1/ldc1 ft,imm(rs)  T = rs + imm; ft = *(4|8 bytes *)T    swc1/sdc1: *T = ft
//   mtc1 rt,fs   fs = rt0 (4 bytes)   mfc1 rt,fs: rt = fs
//   mthc1 rt,fs  L = fs & 0xFFFFFFFF; H = rt << 32; fs = L | H (8 bytes; fs = fs & 0xFFFFFFFF for zero)
//   mfhc1 rt,fs  rt = fs >> 32
//   madd/msub.fmt fd,fr,fs,ft  P = fs * ft; fd = P +|- fr
//   nmadd.fmt    P = fs * ft; S = P + fr; fd = 0 - S    nmsub: fd = fr - P
//   add/sub/mul/div.fmt fd,fs,ft  fd = fs op ft    mov.fmt: fd = fs; neg.fmt: fd = 0 - fs
//   cvt.d/s.fmt fd,fs  fd = (double|float)fs    cvt.w.fmt, trunc.w.fmt: fd = (int)fs
// The floating-point registers are registers of the list (f0-f31, after
// _cmp), as wide as the value an instruction reads or writes; a double's
// even register names the pair. The condition bits are named places
// (fcc0), outside the register list.
// A transfer with a slot that is not translated (bal, bgezal, bltzal)
// is 8 bytes as well: its slot's code (or placeholder), then
// an assembly placeholder for the transfer itself, in the order they run.
// The "likely" branches, whose slot runs only when taken, stay untranslated.
//   beq/bne  T = rs0 - rt0 (mask 15); delay slot; flags = T - 0; goto target if flags ==|!= 0
//   beq zero,zero: delay slot; goto target
//   bltz...  flags = rs0 - 0 (mask 15); delay slot; goto target if flags <|>=|<=|> 0
//   j/jal    delay slot; goto/call target
//   jr       delay slot; return (ra) or goto *rs
//   jalr     delay slot; call *rs
//   add(u)   rd = rs + rt, mask 15        (a move when rs or rt is zero)
//   sub(u), and, or, xor: rd = rs0 op rt0 (or with a zero operand: a move)
//   slt      rd = rs0 < rt0
//   sltu     rd = rt0 != 0 for rs zero; rd = 0 for rt zero; else rd = rs <u rt
// An address computed for a load or store is a 4-byte temporary; the
// memory reference through it carries the size of the access.
//   sll/srl/sra rd = rt op sa (value 32); the word 0 is a constant 0 (nop)
//   sllv/srlv/srav rd = rt op rs (value 32)
//   movz/movn C = rt ==|!= 0; X = rs0 * C; N = rt !=|== 0; Y = rd * N; rd = X | Y
//   mul      rd = rs0 * rt0                (MIPS32)
//   mult     P = rs0 * rt0; W:8 = rs0 * rt0; hi = W >> 32; lo = P
//   madd/msub H:8 = hi << 32; L:8 = lo & 0xFFFFFFFF; A:8 = H | L; W:8 = rs0 * rt0;
//            S:8 = A +|- W; lo = S; hi = S >> 32      (the u forms alike)
//   ext rt,rs,p,s  T = rs >> p; rt = T & (2^s - 1)   (p 0: rt = rs & mask; p + s 32: rt = rs >> p)
//   ins rt,rs,p,s  T = rs & (2^s - 1); T2 = T << p; T3 = rt & ~(mask << p); rt = T3 | T2
//   ror rd,rt,sa   T1 = rt >> sa; T2 = rt << 32 - sa; rd = T1 | T2   (sa 0: rd = rt)
//   rorv rd,rt,rs N = rs & 31; T1 = rt >> N; M = 0 - N; R = M & 31; T2 = rt << R; rd = T1 | T2
//   wsbh rd,rt     T1 = rt >> 8; T2 = T1 & 0xff00ff; T3 = rt << 8; T4 = T3 & 0xff00ff00; rd = T2 | T4
//   clz rd,rs      rd = __clz(rs)
//   rdhwr rt,$29   rt = __builtin_thread_pointer()   (the other hardware registers stay)
// An instruction whose only effect is to write register zero is a nop.
#include "processors/mips/MipsTranslator.h"

#include "ircore/Intrinsic.h"

#include "processors/mips/MipsDisassembler.h"
#include "processors/mips/MipsOpcode.h"
#include "processors/mips/MipsRegisterTable.h"
#include "processors/mips/MipsTranslationTable.h"

namespace {

// Constants are 4 bytes wide, as the registers (sizes are in bytes).
constexpr uint8_t kConstSize = 4;

MipsMicroOperand Reg(uint32_t number)
{
    MipsMicroOperand o;
    o.kind = MipsMicroOperand::Register;
    o.reg = uint16_t(number);
    o.size = 4;
    return o;
}

MipsMicroOperand Const(int64_t value, uint8_t size = kConstSize)
{
    MipsMicroOperand o;
    o.kind = MipsMicroOperand::Constant;
    o.value = value;
    o.size = size;
    return o;
}

// The register, or the constant 0 for register zero.
MipsMicroOperand RegOrZero(uint32_t number)
{
    return number == 0 ? Const(0) : Reg(number);
}

// The location as a memory reference of the given size.
MipsMicroOperand Mem(MipsMicroOperand o, uint8_t size)
{
    o.memory = 1;
    o.size = size;
    return o;
}

// hi (0) or lo (1).
MipsMicroOperand HiLo(int64_t half)
{
    MipsMicroOperand o;
    o.kind = MipsMicroOperand::HiLo;
    o.value = half;
    o.size = 4;
    return o;
}

MipsMicroOperand NewTemp(MipsMicroCode& code, uint8_t size)
{
    MipsMicroOperand o;
    o.kind = MipsMicroOperand::Temp;
    o.temp = ++code.tempCount;
    o.size = size;
    return o;
}

// Appends one op; false when the code is full (no word needs that many).
bool Emit(MipsMicroCode& code, uint32_t op, uint8_t value, uint16_t mask, MipsMicroOperand a,
          MipsMicroOperand b = MipsMicroOperand(), MipsMicroOperand c = MipsMicroOperand())
{
    if (code.count >= MipsMicroCode::kCapacity)
        return false;
    MipsMicroOp& m = code.ops[code.count++];
    m.op = op;
    m.value = value;
    m.mask = mask;
    m.a = a;
    m.b = b;
    m.c = c;
    return true;
}

// Translates the delay-slot word at address + 4 (its own next word taken
// as 0) and marks the code 8 bytes long. A slot word without a translation,
// a transfer in the slot or a missing slot word gives one assembly
// placeholder for the slot's address instead; false only when the code is
// full.
bool DelaySlot(MipsMicroCode& code, uint64_t address, uint32_t next, bool hasNext, bool pic, bool bigEndian,
               int depth)
{
    code.length = 8;
    const int start = code.count;
    if (hasNext && depth == 0 &&
        MipsTranslator::TranslateInsn(code, address + 4, next, 0, true, pic, bigEndian, depth + 1))
        return true;
    code.count = start;  // drop what the slot appended before it failed
    MipsMicroOperand slot;
    slot.kind = MipsMicroOperand::Absolute;
    slot.value = int64_t(uint32_t(address + 4));
    slot.size = 4;
    return Emit(code, kExprAssembly, 4, 0, slot);
}

// Is the row a transfer of control (which has a delay slot of its own)?
bool IsTransfer(MipsTranslateForm form)
{
    switch (form) {
    case MipsTranslateForm::BranchCmp:
    case MipsTranslateForm::BranchZero:
    case MipsTranslateForm::Jump:
    case MipsTranslateForm::JumpReg:
    case MipsTranslateForm::CallReg:
    case MipsTranslateForm::Link:
        return true;
    default:
        return false;
    }
}

// The register a form writes: rt for the immediate forms and the loads, rd
// for the register forms; -1 for stores and transfers.
int DestinationRegister(MipsTranslateForm form, uint32_t w)
{
    switch (form) {
    case MipsTranslateForm::Lui:
    case MipsTranslateForm::Ori:
    case MipsTranslateForm::AddImm:
    case MipsTranslateForm::LogicImm:
    case MipsTranslateForm::SetImm:
    case MipsTranslateForm::SetImmU:
    case MipsTranslateForm::LoadSigned:
    case MipsTranslateForm::LoadZero:
    case MipsTranslateForm::LoadWord:
        return int(MipsRt(w));
    case MipsTranslateForm::AddReg:
    case MipsTranslateForm::Reg3:
    case MipsTranslateForm::SetReg:
    case MipsTranslateForm::SetRegU:
    case MipsTranslateForm::ShiftImm:
    case MipsTranslateForm::ShiftVar:
    case MipsTranslateForm::CondMove:
    case MipsTranslateForm::FromHiLo:
    case MipsTranslateForm::Nor:
    case MipsTranslateForm::SignExtend:
    case MipsTranslateForm::RotateImm:
    case MipsTranslateForm::RotateVar:
    case MipsTranslateForm::SwapHalves:
    case MipsTranslateForm::LeadingZeros:
        return int(MipsRd(w));
    case MipsTranslateForm::Extract:
    case MipsTranslateForm::Insert:
    case MipsTranslateForm::HardwareRead:
        return int(MipsRt(w));
    default:
        return -1;
    }
}

}  // namespace

MipsMicroOperand MipsTranslator::RsLoc(uint32_t word) { return Reg(MipsRs(word)); }
MipsMicroOperand MipsTranslator::RtLoc(uint32_t word) { return Reg(MipsRt(word)); }
MipsMicroOperand MipsTranslator::RdLoc(uint32_t word) { return Reg(MipsRd(word)); }

namespace {

// One word being translated with its row and decoded fields, shared by the
// group translators.
struct MipsInsn {
    MipsMicroCode& code;
    uint64_t address;
    uint32_t w, next;
    bool hasNext, pic, bigEndian;
    int depth;
    const MipsTranslation& t;
    uint32_t rs, rt;
    int64_t imm, uimm;
    uint8_t size;      // of a memory access
    int64_t btarget;   // of a branch

    MipsMicroOperand RsLoc() const { return Reg(rs); }
    MipsMicroOperand RtLoc() const { return Reg(rt); }
    MipsMicroOperand RdLoc() const { return Reg(MipsRd(w)); }
    MipsMicroOperand Temp(uint8_t tempSize) { return NewTemp(code, tempSize); }
    bool Emit(uint32_t op, uint8_t value, uint16_t mask, MipsMicroOperand a,
              MipsMicroOperand b = MipsMicroOperand(), MipsMicroOperand c = MipsMicroOperand())
    {
        return ::Emit(code, op, value, mask, a, b, c);
    }
    bool Slot() { return DelaySlot(code, address, next, hasNext, pic, bigEndian, depth); }
};

// bc1t cc,T: delay slot; goto T if fccN != 0 (bc1f: == 0).
bool TranslateFloatBranch(MipsMicroCode& code, uint64_t address, uint32_t w, uint32_t next, bool hasNext, bool pic,
                          bool bigEndian, int depth)
{
    if (depth > 0)
        return false;
    const int64_t target = int64_t(uint32_t(address + 4 + uint64_t(MipsSimm(w)) * 4));
    MipsMicroOperand cc;
    cc.kind = MipsMicroOperand::FloatCond;
    cc.value = (w >> 18) & 7;
    cc.size = 4;
    return DelaySlot(code, address, next, hasNext, pic, bigEndian, depth) &&
           Emit(code, kExprCondGoto, 4, 0, Const(((w >> 16) & 1) ? kExprNe : kExprEq), Const(target), cc);
}

// lui, ori, addi(u), andi, xori, slti, sltiu: rt from rs and the immediate.
bool TranslateImmediate(MipsInsn& i)
{
    const MipsTranslation& t = i.t;
    switch (t.form) {
    case MipsTranslateForm::Lui:
        return i.Emit(t.op, 4, 0, i.RtLoc(), Const(i.uimm << 16));
    case MipsTranslateForm::Ori:
        return i.uimm == 0 ? i.Emit(kExprAssign, 4, 0, i.RtLoc(), RegOrZero(i.rs))
                           : i.Emit(t.op, 4, 0, i.RtLoc(), RegOrZero(i.rs), Const(i.uimm));
    case MipsTranslateForm::AddImm:
        if (i.imm == 0)
            return i.Emit(kExprAssign, 4, 15, i.RtLoc(), RegOrZero(i.rs));
        if (i.rs == 0)
            return i.Emit(kExprAssign, 4, 15, i.RtLoc(), Const(i.imm));
        return i.Emit(t.op, 4, 15, i.RtLoc(), i.RsLoc(), Const(i.imm));
    case MipsTranslateForm::LogicImm:
        return i.Emit(t.op, 4, 12, i.RtLoc(), RegOrZero(i.rs), Const(i.uimm));
    case MipsTranslateForm::SetImm:
        return i.Emit(t.op, 4, 0, i.RtLoc(), RegOrZero(i.rs), Const(i.imm));
    case MipsTranslateForm::SetImmU:
        if (i.imm == 1)
            return i.Emit(kExprEq, 4, 0, i.RtLoc(), RegOrZero(i.rs), Const(0));
        // The sign-extended immediate is compared as an unsigned word.
        return i.Emit(t.op, 4, 0, i.RtLoc(), RegOrZero(i.rs), Const(int64_t(uint32_t(i.imm))));
    default:
        return true;
    }
}

// Loads and stores through T = rs + imm, the lwl/lwr and swl/swr pairs and
// the GOT slots of PIC code.
bool TranslateLoadStore(MipsInsn& i)
{
    const MipsTranslation& t = i.t;
    switch (t.form) {
    case MipsTranslateForm::LoadSigned: {
        MipsMicroOperand T = i.Temp(4);
        return i.Emit(kExprAdd, 4, 0, T, i.RsLoc(), Const(i.imm)) && i.Emit(t.op, 4, 0, i.RtLoc(), Mem(T, i.size));
    }
    case MipsTranslateForm::LoadZero: {
        // The memory reference has the size of the access: a wider read
        // masked afterwards would pick the wrong byte in big-endian order.
        MipsMicroOperand T = i.Temp(4);
        bool ok = i.Emit(kExprAdd, 4, 0, T, i.RsLoc(), Const(i.imm));
        MipsMicroOperand T2 = i.Temp(4);
        return ok && i.Emit(t.op, i.size, 0, T2, Mem(T, i.size)) &&
               i.Emit(kExprAnd, 4, 0, i.RtLoc(), T2, Const(t.aux));
    }
    case MipsTranslateForm::LoadWord: {
        // In position-independent code every word loaded at gp plus an
        // offset is a GOT slot, whichever register takes it: unoptimised
        // code loads the slot into v0 and copies it to t9 for the call.
        if (i.pic && i.rs == kMipsRegGp) {
            MipsMicroOperand slot;
            slot.kind = MipsMicroOperand::GotSlot;
            slot.value = i.imm;
            slot.size = 4;
            return i.Emit(t.op, 4, 0, i.RtLoc(), slot);
        }
        MipsMicroOperand T = i.Temp(4);
        return i.Emit(kExprAdd, 4, 0, T, i.RsLoc(), Const(i.imm)) && i.Emit(t.op, 4, 0, i.RtLoc(), Mem(T, 4));
    }
    case MipsTranslateForm::LoadLeft:
    case MipsTranslateForm::StoreLeft: {
        // One unaligned word access (swl/swr alike):
        //   big-endian:    lwl rt,imm(rs) then lwr rt,imm+3(rs), the word at rs + imm
        //   little-endian: lwl rt,imm(rs) then lwr rt,imm-3(rs), the word at rs + imm - 3
        uint32_t rightOp = t.form == MipsTranslateForm::LoadLeft ? 38 : 46;
        int64_t rightImm = i.bigEndian ? i.imm + 3 : i.imm - 3;
        if (!i.hasNext || MipsOp(i.next) != rightOp || MipsRs(i.next) != i.rs || MipsRt(i.next) != i.rt ||
            int64_t(MipsSimm(i.next)) != rightImm)
            return false;
        MipsMicroOperand T = i.Temp(4);
        bool ok = i.Emit(kExprAdd, 4, 0, T, i.RsLoc(), Const(i.bigEndian ? i.imm : rightImm));
        if (t.form == MipsTranslateForm::LoadLeft)
            ok = ok && i.Emit(t.op, 4, 0, i.RtLoc(), Mem(T, 4));
        else
            ok = ok && i.Emit(t.op, 4, 0, Mem(T, 4), RegOrZero(i.rt));
        i.code.length = 8;
        return ok;
    }
    case MipsTranslateForm::Store: {
        MipsMicroOperand T = i.Temp(4);
        return i.Emit(kExprAdd, 4, 0, T, i.RsLoc(), Const(i.imm)) &&
               i.Emit(t.op, 4, 0, Mem(T, i.size), RegOrZero(i.rt));
    }
    default:
        return true;
    }
}

// Branches, jumps, calls and returns, each with its delay slot where it runs.
bool TranslateTransfer(MipsInsn& i)
{
    const MipsTranslation& t = i.t;
    const MipsMicroOperand flags = Reg(kMipsRegFlags);
    switch (t.form) {
    case MipsTranslateForm::BranchCmp: {
        if (t.op == kExprEq && i.rs == 0 && i.rt == 0)
            return i.Slot() && i.Emit(kExprGoto, 4, 0, Const(i.btarget));
        MipsMicroOperand T = i.Temp(4);
        return i.Emit(kExprSub, 4, 15, T, RegOrZero(i.rs), RegOrZero(i.rt)) && i.Slot() &&
               i.Emit(kExprCompare, 4, 0, flags, T, Const(0)) &&
               i.Emit(kExprCondGoto, 4, 0, Const(t.op), Const(i.btarget), flags);
    }
    case MipsTranslateForm::BranchZero:
        return i.Emit(kExprCompare, 4, 15, flags, RegOrZero(i.rs), Const(0)) && i.Slot() &&
               i.Emit(kExprCondGoto, 4, 0, Const(t.op), Const(i.btarget), flags);
    case MipsTranslateForm::Jump: {
        int64_t target = int64_t(uint32_t(((i.address + 4) & 0xF0000000u) | (uint64_t(MipsIndex(i.w)) << 2)));
        return i.Slot() && i.Emit(t.op, 0, 0, Const(target));
    }
    case MipsTranslateForm::JumpReg:
        if (!i.Slot())
            return false;
        if (i.rs == uint32_t(kMipsRegRa))
            return i.Emit(kExprReturn, 0, 0, MipsMicroOperand());
        return i.Emit(t.op, 4, 0, Mem(i.RsLoc(), 4));
    case MipsTranslateForm::CallReg:
        return i.Slot() && i.Emit(t.op, 0, 0, Mem(i.RsLoc(), 4));
    case MipsTranslateForm::Link:
        // Only the forms on register zero: bltzal zero is never taken and
        // bgezal zero (bal) always is. A bal to the word after its slot
        // reads the program counter (PIC code's gp set-up): ra = address + 8.
        // Any other bal is a direct call.
        if (i.rs != 0)
            return false;
        if (i.rt == 0x10 || uint64_t(i.btarget) == uint64_t(uint32_t(i.address + 8)))
            return i.Emit(kExprAssign, 4, 0, Reg(kMipsRegRa), Const(int64_t(uint32_t(i.address + 8)))) && i.Slot();
        return i.Slot() && i.Emit(t.op, 0, 0, Const(i.btarget));
    default:
        return true;
    }
}

// Register-to-register arithmetic, logic, comparisons, shifts, conditional
// moves, sign extensions and conditional traps.
bool TranslateRegisterOp(MipsInsn& i)
{
    const MipsTranslation& t = i.t;
    const uint32_t rs = i.rs, rt = i.rt;
    switch (t.form) {
    case MipsTranslateForm::AddReg:
        if (rt == 0)
            return i.Emit(kExprAssign, 4, 15, i.RdLoc(), RegOrZero(rs));
        if (rs == 0)
            return i.Emit(kExprAssign, 4, 15, i.RdLoc(), RegOrZero(rt));
        return i.Emit(t.op, 4, 15, i.RdLoc(), i.RsLoc(), i.RtLoc());
    case MipsTranslateForm::Reg3:
        if (t.op == kExprOr && rt == 0)
            return i.Emit(kExprAssign, 4, 0, i.RdLoc(), RegOrZero(rs));
        if (t.op == kExprOr && rs == 0)
            return i.Emit(kExprAssign, 4, 0, i.RdLoc(), RegOrZero(rt));
        return i.Emit(t.op, 4, 0, i.RdLoc(), RegOrZero(rs), RegOrZero(rt));
    case MipsTranslateForm::SetReg:
        return i.Emit(t.op, 4, 0, i.RdLoc(), RegOrZero(rs), RegOrZero(rt));
    case MipsTranslateForm::SetRegU:
        if (rs == 0)
            return i.Emit(kExprNe, 4, 0, i.RdLoc(), RegOrZero(rt), Const(0));
        if (rt == 0)
            return i.Emit(kExprAssign, 4, 0, i.RdLoc(), Const(0));  // nothing is below 0
        return i.Emit(t.op, 4, 0, i.RdLoc(), i.RsLoc(), i.RtLoc());
    case MipsTranslateForm::ShiftImm:
        if (i.w == 0)
            return i.Emit(kExprConstant, 1, 0, Const(0, 1));
        return i.Emit(t.op, 32, 0, i.RdLoc(), i.RtLoc(), Const(MipsSa(i.w)));
    case MipsTranslateForm::ShiftVar:
        return i.Emit(t.op, 32, 0, i.RdLoc(), i.RtLoc(), i.RsLoc());
    case MipsTranslateForm::CondMove: {
        uint32_t other = t.op == kExprEq ? kExprNe : kExprEq;
        // Temporaries are numbered in the order they are first written.
        MipsMicroOperand C = i.Temp(4), X = i.Temp(4), N = i.Temp(4), Y = i.Temp(4);
        return i.Emit(t.op, 32, 0, C, i.RtLoc(), Const(0)) && i.Emit(kExprMul, 32, 0, X, RegOrZero(rs), C) &&
               i.Emit(other, 32, 0, N, i.RtLoc(), Const(0)) && i.Emit(kExprMul, 32, 0, Y, i.RdLoc(), N) &&
               i.Emit(kExprOr, 32, 0, i.RdLoc(), X, Y);
    }
    case MipsTranslateForm::Nor: {
        MipsMicroOperand T = i.Temp(4);
        return i.Emit(kExprOr, 4, 0, T, RegOrZero(rs), RegOrZero(rt)) && i.Emit(kExprNot, 4, 0, i.RdLoc(), T);
    }
    case MipsTranslateForm::SignExtend: {
        MipsMicroOperand T = i.Temp(4);
        return i.Emit(kExprShl2, 4, 0, T, RegOrZero(rt), Const(t.aux)) &&
               i.Emit(t.op, 4, 0, i.RdLoc(), T, Const(t.aux));
    }
    case MipsTranslateForm::CondTrap:
        // A trap of one register against itself ends the path (the walk
        // takes it as such) and stays assembly; a conditional one (gcc's
        // division-by-zero check) changes no value.
        if (rs == rt)
            return false;
        return i.Emit(kExprConstant, 1, 0, Const(0, 1));
    default:
        return true;
    }
}

// Multiplications and divisions into hi and lo, and the moves to and from
// them.
bool TranslateHiLo(MipsInsn& i)
{
    const MipsTranslation& t = i.t;
    const uint32_t rs = i.rs, rt = i.rt;
    switch (t.form) {
    case MipsTranslateForm::MulHiLo: {
        // The product twice: in 4 bytes for lo, in 8 for hi's upper half.
        MipsMicroOperand P = i.Temp(4), W = i.Temp(8);
        return i.Emit(kExprMul, 4, 0, P, RegOrZero(rs), RegOrZero(rt)) &&
               i.Emit(kExprMul, 4, 0, W, RegOrZero(rs), RegOrZero(rt)) &&
               i.Emit(kExprSar, 4, 0, HiLo(0), W, Const(32)) && i.Emit(kExprAssign, 4, 0, HiLo(1), P);
    }
    case MipsTranslateForm::MulAddHiLo: {
        // hi:lo as one 8-byte value, the product added or taken away, the
        // halves back.
        MipsMicroOperand H = i.Temp(8), L = i.Temp(8), A = i.Temp(8), W = i.Temp(8), S = i.Temp(8);
        return i.Emit(kExprShl, 4, 0, H, HiLo(0), Const(32)) &&
               i.Emit(kExprAnd, 4, 0, L, HiLo(1), Const(0xFFFFFFFF, 8)) && i.Emit(kExprOr, 4, 0, A, H, L) &&
               i.Emit(kExprMul, 4, 0, W, RegOrZero(rs), RegOrZero(rt)) && i.Emit(t.op, 4, 0, S, A, W) &&
               i.Emit(kExprAssign, 4, 0, HiLo(1), S) && i.Emit(kExprSar, 4, 0, HiLo(0), S, Const(32));
    }
    case MipsTranslateForm::DivHiLo:
        return i.Emit(kExprDiv, 4, 0, HiLo(1), RegOrZero(rs), RegOrZero(rt)) &&
               i.Emit(kExprRem, 4, 0, HiLo(0), RegOrZero(rs), RegOrZero(rt));
    case MipsTranslateForm::FromHiLo:
        return i.Emit(kExprAssign, 4, 0, i.RdLoc(), HiLo(t.aux));
    case MipsTranslateForm::ToHiLo:
        return i.Emit(kExprAssign, 4, 0, HiLo(t.aux), RegOrZero(rs));
    default:
        return true;
    }
}

// The MIPS32 release 2 bit-field, rotate and byte-swap instructions, the
// leading-zero count and the read of the thread pointer.
bool TranslateBits(MipsInsn& i)
{
    const uint32_t rs = i.rs, rt = i.rt, sa = MipsSa(i.w), rd = MipsRd(i.w);
    switch (i.t.form) {
    case MipsTranslateForm::Extract: {
        const uint32_t size = rd + 1;
        if (sa + size > 32)
            return false;  // no field: the result is not defined
        const int64_t mask = int64_t((uint64_t(1) << size) - 1);
        if (sa == 0)
            return i.Emit(kExprAnd, 4, 0, i.RtLoc(), RegOrZero(rs), Const(mask));
        if (sa + size == 32)
            return i.Emit(kExprShr, 4, 0, i.RtLoc(), RegOrZero(rs), Const(sa));
        MipsMicroOperand T = i.Temp(4);
        return i.Emit(kExprShr, 4, 0, T, RegOrZero(rs), Const(sa)) &&
               i.Emit(kExprAnd, 4, 0, i.RtLoc(), T, Const(mask));
    }
    case MipsTranslateForm::Insert: {
        if (rd < sa)
            return false;  // no field: the result is not defined
        const uint32_t size = rd - sa + 1;
        const uint64_t field = ((uint64_t(1) << size) - 1) << sa;
        const int64_t keep = int64_t(~field & 0xFFFFFFFFu);
        MipsMicroOperand T = i.Temp(4), T2 = i.Temp(4), T3 = i.Temp(4);
        return i.Emit(kExprAnd, 4, 0, T, RegOrZero(rs), Const(int64_t((uint64_t(1) << size) - 1))) &&
               i.Emit(kExprShl2, 4, 0, T2, T, Const(sa)) && i.Emit(kExprAnd, 4, 0, T3, i.RtLoc(), Const(keep)) &&
               i.Emit(kExprOr, 4, 0, i.RtLoc(), T3, T2);
    }
    case MipsTranslateForm::RotateImm: {
        if (sa == 0)
            return i.Emit(kExprAssign, 4, 0, i.RdLoc(), RegOrZero(rt));
        MipsMicroOperand T1 = i.Temp(4), T2 = i.Temp(4);
        return i.Emit(kExprShr, 4, 0, T1, RegOrZero(rt), Const(sa)) &&
               i.Emit(kExprShl2, 4, 0, T2, RegOrZero(rt), Const(32 - sa)) &&
               i.Emit(kExprOr, 4, 0, i.RdLoc(), T1, T2);
    }
    case MipsTranslateForm::RotateVar: {
        MipsMicroOperand N = i.Temp(4), T1 = i.Temp(4), M = i.Temp(4), R = i.Temp(4), T2 = i.Temp(4);
        return i.Emit(kExprAnd, 4, 0, N, RegOrZero(rs), Const(31)) &&
               i.Emit(kExprShr, 4, 0, T1, RegOrZero(rt), N) && i.Emit(kExprSub, 4, 0, M, Const(0), N) &&
               i.Emit(kExprAnd, 4, 0, R, M, Const(31)) && i.Emit(kExprShl2, 4, 0, T2, RegOrZero(rt), R) &&
               i.Emit(kExprOr, 4, 0, i.RdLoc(), T1, T2);
    }
    case MipsTranslateForm::SwapHalves: {
        MipsMicroOperand T1 = i.Temp(4), T2 = i.Temp(4), T3 = i.Temp(4), T4 = i.Temp(4);
        return i.Emit(kExprShr, 4, 0, T1, RegOrZero(rt), Const(8)) &&
               i.Emit(kExprAnd, 4, 0, T2, T1, Const(0x00FF00FF)) &&
               i.Emit(kExprShl2, 4, 0, T3, RegOrZero(rt), Const(8)) &&
               i.Emit(kExprAnd, 4, 0, T4, T3, Const(int64_t(0xFF00FF00u))) &&
               i.Emit(kExprOr, 4, 0, i.RdLoc(), T2, T4);
    }
    case MipsTranslateForm::LeadingZeros:
        if (!i.Emit(kExprIntrinsic, 4, 0, i.RdLoc(), RegOrZero(rs)))
            return false;
        i.code.ops[i.code.count - 1].compareKind = uint8_t(kIntrinsicLeadingZeros);
        return true;
    case MipsTranslateForm::HardwareRead:
        if (rd != 29 || sa != 0)
            return false;  // the processor's counters and numbers stay assembly
        if (!i.Emit(kExprIntrinsic, 4, 0, i.RtLoc()))
            return false;
        i.code.ops[i.code.count - 1].compareKind = uint8_t(kIntrinsicThreadPointer);
        return true;
    default:
        return false;
    }
}

}  // namespace

bool MipsTranslator::TranslateInsn(MipsMicroCode& code, uint64_t address, uint32_t w, uint32_t next, bool hasNext,
                                   bool pic, bool bigEndian, int depth)
{
    if (IsFloatBranch(w))
        return TranslateFloatBranch(code, address, w, next, hasNext, pic, bigEndian, depth);
    if (TranslateFloatCompare(code, w) || TranslateFloatMove(code, w) || TranslateFloatOp(code, w))
        return true;
    int row = MipsFindOpcodeIndex(w);
    if (row < 0 || size_t(row) >= kMipsTranslationCount)
        return false;
    const MipsTranslation& t = kMipsTranslations[row];
    // A transfer in a delay slot is unpredictable: the slot stays assembly.
    if (depth > 0 && IsTransfer(t.form))
        return false;

    // Register zero reads as 0 whatever is written to it: an instruction
    // that only writes it does nothing (glibc's "move zero,ra" marks the
    // outermost frame).
    if (DestinationRegister(t.form, w) == 0)
        return Emit(code, kExprConstant, 1, 0, Const(0, 1));

    const int64_t imm = MipsSimm(w);
    MipsInsn insn{code, address, w, next, hasNext, pic, bigEndian, depth, t,
                  MipsRs(w), MipsRt(w), imm, MipsUimm(w), uint8_t(t.size ? t.size : 4),
                  int64_t(uint32_t(address + 4 + uint64_t(imm) * 4))};
    switch (t.form) {
    case MipsTranslateForm::None:
        return false;
    case MipsTranslateForm::Lui:
    case MipsTranslateForm::Ori:
    case MipsTranslateForm::AddImm:
    case MipsTranslateForm::LogicImm:
    case MipsTranslateForm::SetImm:
    case MipsTranslateForm::SetImmU:
        return TranslateImmediate(insn);
    case MipsTranslateForm::LoadSigned:
    case MipsTranslateForm::LoadZero:
    case MipsTranslateForm::LoadWord:
    case MipsTranslateForm::LoadLeft:
    case MipsTranslateForm::StoreLeft:
    case MipsTranslateForm::Store:
        return TranslateLoadStore(insn);
    case MipsTranslateForm::BranchCmp:
    case MipsTranslateForm::BranchZero:
    case MipsTranslateForm::Jump:
    case MipsTranslateForm::JumpReg:
    case MipsTranslateForm::CallReg:
    case MipsTranslateForm::Link:
        return TranslateTransfer(insn);
    case MipsTranslateForm::AddReg:
    case MipsTranslateForm::Reg3:
    case MipsTranslateForm::SetReg:
    case MipsTranslateForm::SetRegU:
    case MipsTranslateForm::ShiftImm:
    case MipsTranslateForm::ShiftVar:
    case MipsTranslateForm::CondMove:
    case MipsTranslateForm::Nor:
    case MipsTranslateForm::SignExtend:
    case MipsTranslateForm::CondTrap:
        return TranslateRegisterOp(insn);
    case MipsTranslateForm::MulHiLo:
    case MipsTranslateForm::MulAddHiLo:
    case MipsTranslateForm::DivHiLo:
    case MipsTranslateForm::FromHiLo:
    case MipsTranslateForm::ToHiLo:
        return TranslateHiLo(insn);
    case MipsTranslateForm::Extract:
    case MipsTranslateForm::Insert:
    case MipsTranslateForm::RotateImm:
    case MipsTranslateForm::RotateVar:
    case MipsTranslateForm::SwapHalves:
    case MipsTranslateForm::LeadingZeros:
    case MipsTranslateForm::HardwareRead:
        return TranslateBits(insn);
    }
    return true;
}

bool MipsTranslator::GenerateCode(const uint8_t* bytes, size_t size, uint64_t address, bool bigEndian, bool pic,
                                  MipsMicroCode& code)
{
    code = MipsMicroCode();
    code.address = address;
    uint32_t word, next;
    WordReader reader(bytes, size, MipsByteOrder(bigEndian));
    if (!reader.Read32(word))
        return true;
    bool hasNext = reader.Read32(next);
    if (TranslateInsn(code, address, word, next, hasNext, pic, bigEndian) && code.count > 0) {
        code.translated = true;
        return true;
    }
    code = MipsMicroCode();
    code.address = address;
    if (IsUntranslatedTransfer(word)) {
        // Its slot runs first: the slot's code, then the transfer itself
        // kept as assembly.
        MipsMicroOperand self;
        self.kind = MipsMicroOperand::Absolute;
        self.value = int64_t(uint32_t(address));
        self.size = 4;
        if (DelaySlot(code, address, next, hasNext, pic, bigEndian, 0) && Emit(code, kExprAssembly, 4, 0, self)) {
            code.translated = true;
        } else {
            code = MipsMicroCode();
            code.address = address;
        }
    }
    return true;
}

bool MipsTranslator::IsUntranslatedTransfer(uint32_t w)
{
    // bltzal, bgezal (bal is bgezal zero): op 1 with rt 0x10 or 0x11.
    return MipsOp(w) == 1 && (MipsRt(w) == 0x10 || MipsRt(w) == 0x11);
}

bool MipsTranslator::IsFloatBranch(uint32_t w)
{
    // bc1f, bc1t: op 0x11, rs 8, the "likely" bit 17 clear.
    return MipsOp(w) == 0x11 && MipsRs(w) == 8 && !((w >> 17) & 1);
}

bool MipsTranslator::TranslateFloatCompare(MipsMicroCode& code, uint32_t w)
{
    // c.cond.s / c.cond.d fs,ft (op 0x11, fmt 16 or 17, funct 0x30-0x3F,
    // bits 6-7 clear): fccN = fs kind ft, N in bits 8-10. The kind by the
    // condition's low four bits, an unordered result (a NaN) aside; the
    // conditions that test for a NaN alone are not translated.
    const uint32_t fmt = MipsRs(w), funct = w & 0x3F;
    if (MipsOp(w) != 0x11 || (fmt != 16 && fmt != 17) || (funct & 0x30) != 0x30 || ((w >> 6) & 3) != 0)
        return false;
    static const uint32_t kKinds[8] = {kExprNone, kExprNone, kExprEq, kExprEq, kExprLt, kExprLt, kExprLe, kExprLe};
    const uint32_t kind = kKinds[funct & 7];
    if (kind == kExprNone)
        return false;
    const uint8_t bytes = fmt == 16 ? 4 : 8;
    MipsMicroOperand cc, fs, ft;
    cc.kind = MipsMicroOperand::FloatCond;
    cc.value = (w >> 8) & 7;
    cc.size = 4;
    fs.kind = ft.kind = MipsMicroOperand::FloatReg;
    fs.value = (w >> 11) & 31;
    ft.value = (w >> 16) & 31;
    fs.size = ft.size = bytes;
    return Emit(code, kind, 4, 0, cc, fs, ft);
}

bool MipsTranslator::TranslateFloatMove(MipsMicroCode& code, uint32_t w)
{
    // movf/movt rd,rs,cc (op 0, funct 1, bit 17 and bits 6-10 clear): rd
    // takes rs when condition bit cc (bits 18-20) is clear (movf, bit 16
    // clear) or set (movt). The condition bit is the select's flag source.
    if (MipsOp(w) != 0 || (w & 0x3F) != 1 || ((w >> 17) & 1) || ((w >> 6) & 31) != 0 || MipsRd(w) == 0)
        return false;
    MipsMicroOperand cc;
    cc.kind = MipsMicroOperand::FloatCond;
    cc.value = (w >> 18) & 7;
    cc.size = 4;
    const int start = code.count;
    const MipsMicroOperand t = NewTemp(code, 4);
    if (Emit(code, kExprAssign, 4, 15, t, cc) &&
        Emit(code, kExprSelect, 4, 0, Reg(MipsRd(w)), RegOrZero(MipsRs(w)), Reg(MipsRd(w)))) {
        code.ops[code.count - 1].compareKind = uint8_t(((w >> 16) & 1) ? kExprNe : kExprEq);
        return true;
    }
    code.count = start;
    return false;
}

bool MipsTranslator::TranslateFloatOp(MipsMicroCode& code, uint32_t w)
{
    const uint32_t op = MipsOp(w), rs = MipsRs(w), rt = MipsRt(w);
    auto freg = [](uint32_t number, uint8_t size) {
        MipsMicroOperand o;
        o.kind = MipsMicroOperand::FloatReg;
        o.value = number & 31;
        o.size = size;
        return o;
    };
    const int start = code.count;
    bool ok;
    if (op == 0x31 || op == 0x35 || op == 0x39 || op == 0x3D) {  // lwc1, ldc1, swc1, sdc1
        const uint8_t size = (op == 0x35 || op == 0x3D) ? 8 : 4;
        MipsMicroOperand T = NewTemp(code, 4);
        ok = Emit(code, kExprAdd, 4, 0, T, RsLoc(w), Const(MipsSimm(w)));
        if (op < 0x39)
            ok = ok && Emit(code, kExprAssign, size, 0, freg(rt, size), Mem(T, size));
        else
            ok = ok && Emit(code, kExprAssign, size, 0, Mem(T, size), freg(rt, size));
        // What a floating-point register is loaded with or stores is a
        // floating-point value (a constant-pool entry prints as one).
        if (ok)
            code.ops[code.count - 1].compareKind = uint8_t(kExprFloatConstant);
    } else if (op == 0x13) {  // madd, msub, nmadd, nmsub.fmt fd,fr,fs,ft
        const uint32_t funct = w & 0x3F, fmt = funct & 7, fd = MipsSa(w), fs = MipsRd(w);
        if (funct < 0x20 || (fmt != 0 && fmt != 1))
            return false;
        const uint8_t size = fmt ? 8 : 4;
        const uint32_t kind = funct >> 3;  // 4 madd, 5 msub, 6 nmadd, 7 nmsub
        MipsMicroOperand P = NewTemp(code, size);
        ok = Emit(code, kExprMul, size, 0, P, freg(fs, size), freg(rt, size));
        if (kind == 4 || kind == 5) {
            ok = ok && Emit(code, kind == 4 ? kExprAdd : kExprSub, size, 0, freg(fd, size), P, freg(rs, size));
        } else if (kind == 7) {
            ok = ok && Emit(code, kExprSub, size, 0, freg(fd, size), freg(rs, size), P);
        } else {
            MipsMicroOperand S = NewTemp(code, size);
            ok = ok && Emit(code, kExprAdd, size, 0, S, P, freg(rs, size)) &&
                 Emit(code, kExprSub, size, 0, freg(fd, size), Const(0, size), S);
        }
    } else if (op != 0x11) {
        return false;
    } else if ((rs == 0 || rs == 4) && (w & 0x7FF) == 0) {  // mfc1, mtc1
        if (rs == 4)
            ok = Emit(code, kExprAssign, 4, 0, freg(MipsRd(w), 4), RegOrZero(rt));
        else if (rt == 0)
            ok = Emit(code, kExprConstant, 1, 0, Const(0, 1));
        else
            ok = Emit(code, kExprAssign, 4, 0, RtLoc(w), freg(MipsRd(w), 4));
    } else if ((rs == 3 || rs == 7) && (w & 0x7FF) == 0) {  // mfhc1, mthc1: the high word
        const uint32_t fs = MipsRd(w);
        if (rs == 3) {
            ok = rt == 0 ? Emit(code, kExprConstant, 1, 0, Const(0, 1))
                         : Emit(code, kExprShr, 4, 0, RtLoc(w), freg(fs, 8), Const(32));
        } else {
            // fs = fs & 0xFFFFFFFF | rt << 32, the low word kept (nothing to
            // add for register zero).
            if (rt == 0) {
                ok = Emit(code, kExprAnd, 8, 0, freg(fs, 8), freg(fs, 8), Const(0xFFFFFFFF, 8));
            } else {
                MipsMicroOperand L = NewTemp(code, 8), H = NewTemp(code, 8);
                ok = Emit(code, kExprAnd, 8, 0, L, freg(fs, 8), Const(0xFFFFFFFF, 8)) &&
                     Emit(code, kExprShl, 8, 0, H, Reg(rt), Const(32)) &&
                     Emit(code, kExprOr, 8, 0, freg(fs, 8), L, H);
            }
        }
    } else if (rs == 16 || rs == 17 || rs == 20) {
        const uint8_t size = rs == 17 ? 8 : 4;
        const uint32_t funct = w & 0x3F, fd = MipsSa(w), fs = MipsRd(w);
        static const uint32_t kOps[4] = {kExprAdd, kExprSub, kExprMul, kExprDiv};
        if (rs != 20 && funct <= 3) {
            ok = Emit(code, kOps[funct], size, 0, freg(fd, size), freg(fs, size), freg(rt, size));
        } else if (rs != 20 && (funct == 6 || funct == 7) && rt == 0) {  // mov, neg
            ok = funct == 6 ? Emit(code, kExprAssign, size, 0, freg(fd, size), freg(fs, size))
                            : Emit(code, kExprSub, size, 0, freg(fd, size), Const(0, size), freg(fs, size));
        } else if ((funct == 0x20 || funct == 0x21 || funct == 0x24 || funct == 0x0D) && rt == 0) {
            // cvt.s, cvt.d: a floating-point result; cvt.w, trunc.w: an int.
            const bool toFloat = funct == 0x20 || funct == 0x21;
            const uint8_t result = funct == 0x21 ? 8 : 4;
            if ((funct == 0x20 && rs == 16) || (funct == 0x21 && rs == 17) || (!toFloat && rs == 20))
                return false;
            ok = Emit(code, kExprCast, result, 0, freg(fd, result), freg(fs, size));
            if (ok && toFloat)
                code.ops[code.count - 1].compareKind = uint8_t(kExprFloatConstant);
        } else {
            return false;
        }
    } else {
        return false;
    }
    if (!ok)
        code.count = start;
    return ok;
}
