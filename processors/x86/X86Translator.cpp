// The x86 and x86_64 micro-code translator: the Intel-syntax text of one
// decoded instruction becomes micro-instructions. The mnemonic picks a
// translation class (X86TranslationTable); each operand text is parsed into a
// location, with address arithmetic emitted as micro-instructions of its
// own. Forms, with d the operand size:
// Operations are named by their expression-node kind without "kExpr".
//   add/and/or/xor/sub   Add/And/Or/Xor/Sub (Dest, Dest, Src), flags mask 15 (12 for and)
//   inc/dec              Add/Sub (Dest, Dest, 1)
// Every operation that sets the flags carries a flags mask: a condition
// that follows tests its result (the procedure's frame step adds
// "eflags = result - 0" where one does).
//   cmp                  Compare (eflags, Dest, Src)
//   test a, a            Compare (eflags, a, 0); else T = a & b; Compare (eflags, T, 0)
//   shl/shr/sar          Shl2/Shr/Sar (Dest, Dest, count or 1)
//   adc d, s             C = ULt (eflags, 0); T = s + C; Add (d, d, T)
//   sbb d, s             C = ULt (eflags, 0); T = s + C; Sub (d, d, T);
//                        sbb r, r: Sub (r, 0, C). The carry is read as jb
//                        reads it; the flags after them follow d as after
//                        add and sub
//   shrd d, s, n         T1 = d >> n; T2 = s << (w - n); Or (d, T1, T2), n
//                        taken modulo 32 (64); shld the other way round; a
//                        count in cl (32-bit operands only) is masked first
//   imul r, s, imm       Mul (r, s, imm); two operands Mul (r, r, s)
//   mul/imul s           T1 = A * s; T2 = A * s (twice as wide); D = T2 >> 8d; A = T1;
//                        64-bit: T = __umulh(rax, s) (imul: __mulh); rax = rax * s; rdx = T
//   bsf/bsr d, s         Compare (eflags, s, 0); d = __bsf(s) / __bsr(s)
//   div/idiv s           T1 = A / s; T2 = A % s; quotient = T1; remainder = T2
//   neg x                Sub (x, 0, x);  not x: Not (x, x)
//   cdq                  Sar (edx, eax, 31); cwd and cqo the same at 16 and 64 bits
//   mov/movsx            Assign (Dest, Src); movzx: And (Dest, Src, mask of Src's size)
//   lea                  Assign (Dest, address of Src)
//   push/pop             Push/Pop (x);  leave: sp = fp; pop fp
//   call/jmp             Call/Goto (Target);  ret: Return (bytes popped)
//   jcc                  CondGoto (#kind, Target, eflags); jcxz: CondGoto (#Eq, Target, cx)
//   setcc                the comparison kind (Dest, eflags, 0), no flags mask;
//                        cmov: Select (Dest, Src, Dest)
//   movsd (no operands)  T = [esi]; [edi] = T; esi += 4; edi += 4
//   endbr64, endbr32     no operation
//   insb/outsb ...       [edi] = __inbyte(dx); edi += 1 / __outbyte(dx, [esi]); esi += 1
//   syscall              __syscall(rax, rdi, rsi, rdx, r10, r8, r9); rax = __syscall_result();
//                        rcx = next address; r11 = eflags
//   int 0x80, sysenter   __syscall(eax, ebx, ecx, edx, esi, edi, ebp); eax = __syscall_result()
//   int N                __interrupt(N, eax); eax = __syscall_result()
//   rdtsc, rdmsr         T = __rdtsc() / __readmsr(ecx); eax = T; edx = T >> 32
//   wrmsr                __writemsr(ecx, __quad(edx, eax))
//   cpuid                __cpuid(eax, ecx); eax, ebx, ecx, edx = __cpuid_result(0..3)
//   cli, sti             _disable(), _enable()
//   rep stos/movs        a call of memset/memcpy with the byte count; the registers
//                        the call may change and the instruction does not are kept
// Floating point (an xmm register stands for its low scalar; the x87
// stack st0-st7 is fp0-fp7, moved as a whole by a push or pop; when the
// procedure fixes the stack's depth d before the instruction
// (SetFloatStackDepth), st(i) is fp((d - 1 - i) mod 8), its place from the
// bottom, and a push or pop moves nothing):
//   movsd/movss/movapd/movups/movupd/movd/movq  Assign (Dest, Src); movdqu/movdqa
//                        move all 16 bytes
//   comisd/ucomisd a, b  Compare (eflags, a, b), marked floating point, so
//                        that the carry conditions read as < > <= >=
//   addsd/subsd/mulsd/divsd  Add/Sub/Mul/Div (Dest, Dest, Src)
//   pxor/xorpd x, x      Assign (x, 0); with another operand Xor (x, x, s) on 8 bytes
//   punpckldq x, s       x = (x & 0xffffffff) | s << 32 (the low 8 bytes)
//   unpcklpd x, s        no operation (x's low double stays)
//   cvtsi2sd d, s        Cast (d, s) to double; cvttsd2si: Cast to int
//   fld s / fild s       fp7 = fp6 ... fp1 = fp0; fp0 = s / (double)s
//   fst d / fstp d       d = fp0 / and fp0 = fp1 ... fp6 = fp7
//   fcomi st0, sti       Compare (eflags, fp0, fpi), floating point; fcomip pops
//   fxch sti             T = fp0; fp0 = fpi; fpi = T
//   fadd/fsub/fmul/fdiv  st0 = st0 op m; sti = sti op st0 (st0 = st0 op sti);
//                        the "r" forms swap the operands, the "p" forms pop
//                        (fld m, fst m, fstp m and fadd m ... mark the memory
//                        as a floating-point value, as movsd does)
//   fiadd m ...          T = (double)m; st0 = st0 op T
//   fist/fistp/fisttp m  m = (int)st0 (and pop);  fchs: st0 = 0 - st0
//   fldcw m / fnstcw m   '__fpcw' = m / m = '__fpcw': the control word is a
//                        named place (the rounding mode the conversions
//                        switch to and back), so the statements stay
//   fnstsw d             d = fpflags;  fninit: '__fpcw' = 0x37f; fpflags = 0
//   wait, fwait          no operation
//   fabs / fsqrt         st0 = fabs(st0) / sqrt(st0)
//   fxam                 fpflags = __fxam(st0): the class of st0 in C3 C2 C1 C0
//   fcmovcc st0, sti     Select (st0, sti, st0) as cmov (fcmovu, fcmovnu:
//                        unordered, which no comparison says, stay)
// Every other instruction stays untranslated.
#include "processors/x86/X86Processor.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "foundation/CharClass.h"
#include "ircore/ExprNodeKind.h"
#include "ircore/InsnCode.h"
#include "ircore/Intrinsic.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "processors/x86/Udis86.h"
#include "processors/x86/Udis86Tables.h"
#include "processors/x86/X86OperandForm.h"
#include "processors/x86/X86PlainForms.h"
#include "processors/x86/X86RegisterTable.h"
#include "processors/x86/X86TranslationTable.h"

namespace {

// Nesting of brackets and sums the operand parser follows; operand texts
// are at most 127 characters, so real operands stay far below it.
const int kMaxParseDepth = 24;

// Register number of eflags in both register lists.
const int kEflags = 9;
// Register numbers of fp0 in the two register lists.
const int kX86Fp0 = 28;
const int kX64Fp0 = 46;
// Register numbers of fpflags, the x87 status word.
const int kX86FpFlags = 36;
const int kX64FpFlags = 54;

bool IsWordChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The size in bytes a size word sets; 0 for any other word.
int SizeWord(const char *word, size_t n)
{
    static const struct {
        const char *word;
        int size;
    } kWords[] = {{"byte", 1}, {"short", 2}, {"word", 2}, {"long", 4}, {"dword", 4},
                  {"quad", 8}, {"double", 8}, {"qword", 8}, {"tword", 10}};
    for (const auto &w : kWords)
        if (strlen(w.word) == n && strncmp(w.word, word, n) == 0)
            return w.size;
    return 0;
}

// A flat-model segment register ("ds:" in an address adds nothing).
bool IsFlatSegment(const char *word, size_t n)
{
    return n == 2 && word[1] == 's' && strchr("cdes", word[0]);
}

// The low parts of r8-r15 ("r8d", "r9w", "r10b") and the low bytes of
// rsi, rdi, rbp and rsp ("sil"), which the register list does not hold:
// the whole register, `size` the part's bytes (a 32-bit write clears the
// upper half anyway). -1 for other names.
int NarrowRegister(const X86Processor &cpu, const char *name, int &size)
{
    static const char *const kLowBytes[][2] = {{"sil", "rsi"}, {"dil", "rdi"}, {"bpl", "rbp"}, {"spl", "rsp"}};
    for (const auto &low : kLowBytes)
        if (strcmp(name, low[0]) == 0) {
            size = 1;
            return cpu.FindRegister(low[1]);
        }
    size_t n = strlen(name);
    if (n < 3 || n > 4 || name[0] != 'r' || !isdigit(static_cast<unsigned char>(name[1])))
        return -1;
    const char last = name[n - 1];
    size = last == 'd' ? 4 : last == 'w' ? 2 : last == 'b' || last == 'l' ? 1 : 0;
    if (!size)
        return -1;
    char whole[4] = {};
    memcpy(whole, name, n - 1);
    const int number = cpu.FindRegister(whole);
    return number >= 0 && whole[1] != '0' && (whole[2] == 0 || isdigit(static_cast<unsigned char>(whole[2])))
               ? number
               : -1;
}

// What the operand parser makes of a decoder register name on its own:
// the register number (-1 when the name is no register of the processor),
// the bytes of a part of r8-r15 (0 for a whole register) and the width an
// operand of just that name gives (0 when none).
struct RegisterName {
    int16_t number = -1;
    uint8_t narrow = 0;
    uint8_t width = 0;
};

// The names of every decoder register for one processor, looked up once:
// a table per register list, filled by the first processor of that list
// that asks (the rows are the same for every processor of it). Asked for
// every operand, so the look-up itself stays inline.
struct RegisterNames {
    bool filled = false;
    RegisterName names[static_cast<size_t>(ZYDIS_REGISTER_MAX_VALUE) + 1];
};
RegisterNames gRegisterNames[2]; // 32-bit, 64-bit

__attribute__((noinline)) void FillRegisterNames(X86Processor &cpu, RegisterNames &table)
{
    for (int r = 0; r <= ZYDIS_REGISTER_MAX_VALUE; ++r) {
        const char *name = Udis86RegisterName(static_cast<ZydisRegister>(r));
        size_t n = name ? strlen(name) : 0;
        bool word = n > 0 && n < 16;
        for (size_t i = 0; i < n; ++i)
            word = word && IsWordChar(name[i]);
        if (!word || SizeWord(name, n) || strcmp(name, "rip") == 0 || strcmp(name, "eip") == 0)
            continue;
        RegisterName &entry = table.names[static_cast<size_t>(r)];
        int number = cpu.FindRegister(name);
        Register *whole = cpu.GetRegister(number);
        entry.width = static_cast<uint8_t>(whole ? whole->width / 8 : 0);
        int narrow = 0;
        if (number < 0 && cpu.is64)
            number = NarrowRegister(cpu, name, narrow);
        entry.number = static_cast<int16_t>(number);
        entry.narrow = static_cast<uint8_t>(number >= 0 ? narrow : 0);
    }
    table.filled = true;
}

inline const RegisterName &LookUpRegister(X86Processor &cpu, ZydisRegister reg)
{
    RegisterNames &table = gRegisterNames[cpu.is64 ? 1 : 0];
    if (!table.filled)
        FillRegisterNames(cpu, table);
    const size_t r = static_cast<size_t>(reg);
    return table.names[r <= static_cast<size_t>(ZYDIS_REGISTER_MAX_VALUE) ? r : 0];
}

using OperandForm = X86OperandForm;

// The printed size word of `bits` in bytes: 0 when none is printed, -1 for
// one that only the text path reads ("tword", the x87's extended double).
int PrintedSizeWord(unsigned bits)
{
    switch (bits) {
    case 8: return 1;
    case 16: return 2;
    case 32: return 4;
    case 64: return 8;
    case 80: return -1;
    default: return 0;
    }
}

uint64_t LowBits(uint64_t v, unsigned bits) { return bits >= 64 ? v : (v & ((uint64_t(1) << bits) - 1)); }

// An operand's text with each 64-bit general register named by its 32-bit
// low half (rbp as ebp, r8 as r8d).
std::string Low32Text(const char *text)
{
    static const char *const kWide[] = {"rax", "rbx", "rcx", "rdx", "rsi", "rdi", "rbp", "rsp"};
    std::string out;
    for (const char *p = text ? text : ""; *p;) {
        if (!std::isalpha(static_cast<unsigned char>(*p))) {
            out += *p++;
            continue;
        }
        const char *q = p;
        while (std::isalnum(static_cast<unsigned char>(*q)))
            ++q;
        std::string word(p, q);
        p = q;
        bool wide = std::find_if(std::begin(kWide), std::end(kWide),
                                 [&word](const char *name) { return word == name; }) != std::end(kWide);
        if (wide) {
            word[0] = 'e';
        } else if (word.size() >= 2 && word.size() <= 3 && word[0] == 'r' &&
                   std::all_of(word.begin() + 1, word.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            const int number = std::atoi(word.c_str() + 1);
            if (number >= 8 && number <= 15)
                word += 'd';
        }
        out += word;
    }
    return out;
}

// The 32-bit low half of a 64-bit general register; any other as it is.
ZydisRegister Low32(ZydisRegister reg)
{
    if (ZydisRegisterGetClass(reg) != ZYDIS_REGCLASS_GPR64)
        return reg;
    const ZydisRegister low = ZydisRegisterEncode(ZYDIS_REGCLASS_GPR32, static_cast<ZyanU8>(ZydisRegisterGetId(reg)));
    return low != ZYDIS_REGISTER_NONE ? low : reg;
}

// The forms of the printed operands of the decoded instruction; false when
// one of them has to be read from the text.
bool ReadForms(X86Processor &cpu, const ud &u, const Udis86InsnInfo &info, const Udis86Prefixes &pfx,
               OperandForm *forms, int &count)
{
    const ZydisDecodedInstruction &in = u.insn;
    count = 0;
    if (info.isString)
        return true;
    unsigned visible = in.operand_count_visible;
    if (visible > ZYDIS_MAX_OPERAND_COUNT_VISIBLE)
        visible = ZYDIS_MAX_OPERAND_COUNT_VISIBLE;
    for (unsigned i = 0; i < visible; ++i) {
        if (info.skip & (1u << i))
            continue;
        if (count >= Instruction::kMaxOperands)
            return false;
        const ZydisDecodedOperand &op = u.operand[i];
        OperandForm &f = *new (&forms[count++]) OperandForm();
        const bool cast = (info.cast & (1u << i)) != 0;
        switch (op.type) {
        case ZYDIS_OPERAND_TYPE_REGISTER:
            f.kind = OperandForm::kRegister;
            f.reg = info.reg[i] != ZYDIS_REGISTER_NONE ? info.reg[i] : op.reg.value;
            if (LookUpRegister(cpu, f.reg).number < 0)
                return false;
            break;
        case ZYDIS_OPERAND_TYPE_MEMORY: {
            f.kind = OperandForm::kMemory;
            if (cast) {
                int size = PrintedSizeWord(info.castBits[i]);
                if (size < 0)
                    return false;
                f.sizeWord = static_cast<uint8_t>(size);
                f.distance = info.isFar || info.isNear;
                f.far = info.isFar;
                // "byte near": the size word stays before the distance word.
                if (f.distance && f.sizeWord == 1)
                    return false;
            }
            if (pfx.segment == 0x64 || pfx.segment == 0x65)
                return false; // fs and gs: a named place
            f.segment = pfx.segment != 0;
            bool any = false;
            if (op.mem.base != ZYDIS_REGISTER_NONE) {
                f.base = op.mem.base;
                if (f.base == ZYDIS_REGISTER_RIP || (f.base == ZYDIS_REGISTER_EIP && cpu.is64))
                    f.rip = true;
                else if (LookUpRegister(cpu, f.base).number < 0)
                    return false;
                any = true;
            }
            if (op.mem.index != ZYDIS_REGISTER_NONE) {
                f.index = op.mem.index;
                if (f.rip || LookUpRegister(cpu, f.index).number < 0)
                    return false;
                if (op.mem.scale > 1)
                    f.scale = op.mem.scale;
                any = true;
            }
            if (op.mem.disp.has_displacement) {
                f.hasDisp = true;
                int64_t disp = op.mem.disp.value;
                unsigned size = in.raw.disp.size;
                if (size == 8 || (size == 32 && in.address_width == 64)) {
                    if (disp < 0) {
                        f.minus = true;
                        f.value = uint64_t(0) - static_cast<uint64_t>(disp);
                    } else {
                        f.plus = any;
                        f.value = static_cast<uint64_t>(disp);
                    }
                } else {
                    f.plus = any;
                    f.value = LowBits(static_cast<uint64_t>(disp), size ? size : 64);
                }
            }
            // rip is read with the displacement that follows it.
            if (f.rip && !f.minus && !f.plus)
                return false;
            break;
        }
        case ZYDIS_OPERAND_TYPE_IMMEDIATE:
            f.kind = OperandForm::kImmediate;
            if (cast) {
                int size = PrintedSizeWord(info.castBits[i]);
                if (size < 0)
                    return false;
                f.sizeWord = static_cast<uint8_t>(size);
            }
            if (op.imm.is_relative) {
                uint64_t target = u.insn_offset + in.length + static_cast<uint64_t>(op.imm.value.s);
                if (u.dis_mode != 64)
                    target = LowBits(target, in.operand_width == 16 ? 16 : 32);
                f.value = target;
            } else if (info.immDecimal & (1u << i)) {
                f.value = static_cast<unsigned>(op.imm.value.u);
            } else {
                f.value = info.immValue[i];
            }
            break;
        default:
            return false; // far pointers and the like
        }
    }
    return true;
}

bool SameForm(const OperandForm &a, const OperandForm &b) { return SameX86OperandForm(a, b); }

// One translation: the processor, the record being filled and whether any
// record could not be made.
class Translator {
public:
    Translator(X86Processor &cpu, InsnCode &code) : cpu_(cpu), code_(code) {}

    bool Failed() const { return failed_; }

    // The location of an operand text at operand size `size`; none when a
    // record could not be made. With `asAddress` a constant stands for an
    // address and is never sign-extended.
    Location *Operand(const char *text, int size, bool asAddress = false)
    {
        if (!text)
            return Fail();
        asAddress_ = asAddress;
        const char *p = text;
        Location *loc = Parse(p, size, 0);
        asAddress_ = false;
        return loc;
    }

    // Translates the decoded instruction; true when micro-instructions were
    // made.
    bool Run(const Instruction &insn);
    // The same from the instruction's row, mnemonic and operand forms.
    bool Run(const X86MnemonicRow &row, const char *mnemonic, const OperandForm *forms, int count)
    {
        forms_ = forms;
        opCount_ = count;
        return Translate(row, mnemonic);
    }

private:
    // --- records ---------------------------------------------------------
    Location *Fail()
    {
        failed_ = true;
        return nullptr;
    }
    Location *Check(Location *loc) { return loc ? loc : Fail(); }
    Location *Reg(int number) { return number < 0 ? Fail() : Check(cpu_.NewRegisterLoc(number)); }
    Location *Reg(const char *name) { return Reg(cpu_.FindRegister(name)); }
    Location *Temp(int size) { return Check(cpu_.NewTempLoc(size)); }
    Location *Const(int64_t value, int size) { return Check(cpu_.NewConstLoc(value, size)); }
    // A new location naming the same place as `loc`, so that each
    // micro-instruction owns its locations.
    Location *Copy(const Location *loc)
    {
        if (!loc)
            return Fail();
        Location *made = Const(0, 0);
        return made ? loc->CopyTo(made) : nullptr;
    }
    // A named place holding `n` characters of `text`.
    Location *Named(const char *text, size_t n, int size)
    {
        Location *loc = Const(0, size);
        if (!loc)
            return nullptr;
        while (n > 0 && IsBlank(text[n - 1]))
            --n;
        loc->kind = kLocName;
        char buffer[Instruction::kTextSize];
        if (n >= sizeof buffer)
            n = sizeof buffer - 1;
        memcpy(buffer, text, n);
        buffer[n] = 0;
        loc->name.Assign(buffer);
        return loc;
    }
    // Appends op (a, b, c) with its value byte and flags mask.
    MicroInstruction *Emit(uint32_t op, int value, uint16_t mask, Location *a, Location *b = nullptr,
                           Location *c = nullptr)
    {
        if (failed_)
            return nullptr;
        MicroInstruction *m = cpu_.NewNode(op, static_cast<uint8_t>(value));
        if (!m) {
            Fail();
            return nullptr;
        }
        m->flagsMask = mask;
        m->a = a;
        m->b = b;
        m->c = c;
        if (!code_.Append(m)) {
            Fail();
            return nullptr;
        }
        return m;
    }

    // --- operand parser ------------------------------------------------
    Location *Parse(const char *&p, int size, int depth);
    // A number at `p`; with asAddress_ at the top level it is an address.
    Location *Number(const char *&p, int size, int depth);
    // The constant of a number read at `depth` with `size` as its size.
    Location *NumberValue(uint64_t value, int size, int depth);

    // --- operand forms: what Parse makes of the text of a form ------------
    // One term of an address as the parser meets it, left to right.
    struct AddressItem {
        enum Kind : uint8_t { kRegister, kNumber, kRip, kPlus, kMinus, kScale } kind;
        ZydisRegister reg;
        uint64_t value;
    };
    Location *FormOperand(const OperandForm &f, int size, bool asAddress);
    Location *FormAddress(const AddressItem *items, int count, int &at, int depth);
    Location *FormRegister(ZydisRegister reg)
    {
        const RegisterName &name = LookUpRegister(cpu_, reg);
        Location *term = Reg(name.number);
        if (term && name.narrow)
            term->size = name.narrow;
        return term;
    }

    // --- operands by position: from the texts, or from the forms --------
    Location *Op(int i, int size, bool asAddress = false)
    {
        if (forms_)
            return i < opCount_ ? FormOperand(forms_[i], size, asAddress) : Fail();
        return Operand(ops_[i], size, asAddress);
    }
    int OpWidth(int i) const;
    // Whether the first two operands read the same.
    bool SameOperands() const;
    // Whether the second operand is the address "[first]" or "[first+0x0]".
    bool SelfAddress() const;
    // Whether the instruction is "lea esp, [esp+N]" (or rsp, or "-N"): a
    // step of the stack pointer by `step` bytes.
    bool StackPointerStep(int64_t &step) const;
    bool Translate(const X86MnemonicRow &row, const char *mnemonic);
    // The size of an operand as its text gives it: a leading size word, or
    // the width of a register that is the whole operand; 0 when neither.
    int Width(const char *text) const;

    // --- classes -------------------------------------------------------
    bool Binary(X86Class cls, int d);
    bool Test(int d);
    bool Shift(X86Class cls, int d);
    bool Carry(X86Class cls, int d);
    bool DoubleShift(X86Class cls, int d);
    bool BitTest(X86Class cls, int d);
    bool RepStringRegisters(bool stos, Location *bytes);
    bool Rotate(X86Class cls, int d);
    bool ByteSwap(int d);
    bool Multiply(int d, const char *mnemonic);
    bool BitScan(X86Class cls, int d);
    // Appends a = N(b, c), N the intrinsic.
    bool EmitIntrinsic(Intrinsic intrinsic, int value, Location *a, Location *b, Location *c = nullptr)
    {
        MicroInstruction *m = Emit(kExprIntrinsic, value, 0, a, b, c);
        if (m)
            m->compareKind = static_cast<uint8_t>(intrinsic);
        return m != nullptr;
    }
    bool Divide(int d);
    bool Exchange(X86Class cls, int d);
    bool Port(X86Class cls);
    bool PortString(X86Class cls, const char *mnemonic);
    bool SystemCall(X86Class cls);
    bool MachineState(X86Class cls, const char *mnemonic);
    // The flags a one-operand multiply leaves: the carry (and overflow) set
    // when the high half `high` of the product is not the extension of the
    // low half `low` (0 for mul, the low half's sign for imul).
    bool MultiplyFlags(bool isSigned, int d, const char *low, const char *high);
    bool Target(uint32_t op);
    bool ConditionalJump(const char *mnemonic);
    bool SetCondition(const char *mnemonic, int d);
    bool ConditionalMove(const char *mnemonic, int d);
    bool RepString(const char *text);
    // One string move of `n` bytes without a repeat prefix.
    bool StringMove(int n);
    bool Sse(X86Class cls, int scalar);
    bool X87(X86Class cls, const char *mnemonic);
    bool X87Code(X86Class cls, const char *mnemonic);
    bool X87Arithmetic(X86Class cls, const char *mnemonic);
    bool X87Control(X86Class cls);
    // The x87 status word, fpflags.
    Location *StatusWord() { return Reg(cpu_.is64 ? kX64FpFlags : kX86FpFlags); }
    // Whether the x87 registers are named by their place from the bottom
    // (the stack depth before the instruction is known).
    bool Slots() const { return cpu_.floatDepth >= 0; }
    // An SSE operand: an xmm register stands for its low scalar of
    // `scalar` bytes.
    Location *SseOperand(const char *text, int size, int scalar);
    // The x87 register st(i) as fp<i>; -1 for any other operand text.
    static int StackIndex(const char *text);
    Location *St(int i);
    // Pushes `value` on the x87 stack: fp7 = fp6 ... fp1 = fp0, fp0 = value;
    // by place: st(-1) = value.
    bool Push(Location *value, bool floating = false);
    // Pops the x87 stack: fp0 = fp1 ... fp6 = fp7; by place nothing moves.
    bool PopStack();

    X86Processor &cpu_;
    InsnCode &code_;
    const char *ops_[Instruction::kMaxOperands + 1] = {};
    const OperandForm *forms_ = nullptr; // the operands, when not read from texts
    int opCount_ = 0;
    const Instruction *insn_ = nullptr;
    bool failed_ = false;
    bool asAddress_ = false;
};

int Translator::Width(const char *text) const
{
    if (!text)
        return 0;
    const char *p = SkipBlanks(text);
    const char *end = p;
    while (IsWordChar(*end))
        ++end;
    size_t n = static_cast<size_t>(end - p);
    if (n == 0 || n >= 16)
        return 0;
    if (IsBlank(*end)) {
        if (int size = SizeWord(p, n))
            return size;
    }
    if (*SkipBlanks(end) != 0)
        return 0;
    char word[16];
    memcpy(word, p, n);
    word[n] = 0;
    Register *reg = cpu_.GetRegister(cpu_.FindRegister(word));
    return reg ? reg->width / 8 : 0;
}

Location *Translator::Number(const char *&p, int size, int depth)
{
    uint64_t value = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        while (isxdigit(static_cast<unsigned char>(*p))) {
            int digit = isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (tolower(*p) - 'a' + 10);
            value = (value << 4) | static_cast<uint64_t>(digit);
            ++p;
        }
    } else {
        while (isdigit(static_cast<unsigned char>(*p))) {
            value = value * 10 + static_cast<uint64_t>(*p - '0');
            ++p;
        }
    }
    return NumberValue(value, size, depth);
}

Location *Translator::NumberValue(uint64_t value, int size, int depth)
{
    int64_t result = static_cast<int64_t>(value);
    // 32-bit immediates and displacements are printed as unsigned 32-bit
    // numbers: 0xfffffffc is -4. In 64-bit code so are the immediates of
    // 32-bit operations (a 64-bit operation's are printed sign-extended).
    bool address = asAddress_ && depth == 0;
    if (!cpu_.is64 && !address)
        result = static_cast<int32_t>(static_cast<uint32_t>(value));
    else if (!cpu_.is64)
        result = static_cast<int64_t>(static_cast<uint32_t>(value));
    else if (!address && size <= 4 && value <= 0xFFFFFFFFu)
        result = static_cast<int32_t>(static_cast<uint32_t>(value));
    return Const(result, size);
}

Location *Translator::Parse(const char *&p, int size, int depth)
{
    if (depth > kMaxParseDepth)
        return Named(p, strlen(p), size);
    int current = size;
    Location *term = nullptr;
    for (;;) {
        p = SkipBlanks(p);
        if (!term) {
            const char *start = p;
            char c = *p;
            if (isdigit(static_cast<unsigned char>(c))) {
                term = Number(p, current, depth);
                if (!term)
                    return nullptr;
                continue;
            }
            if (IsWordChar(c) || c == '%') {
                if (c == '%')
                    ++p;
                const char *word = p;
                while (IsWordChar(*p))
                    ++p;
                size_t n = static_cast<size_t>(p - word);
                if (int sized = SizeWord(word, n)) {
                    current = sized;
                    continue;
                }
                bool ripWord = n == 3 && strncmp(word, "rip", 3) == 0;
                bool eipWord = cpu_.is64 && n == 3 && strncmp(word, "eip", 3) == 0;
                if (ripWord || eipWord) {
                    // The address of the next instruction, plus or minus a
                    // displacement that follows.
                    uint64_t value = code_.address.Value() + static_cast<uint64_t>(code_.length);
                    const char *q = SkipBlanks(p);
                    if ((q[0] == '+' || q[0] == '-') && q[1] == '0' && q[2] == 'x') {
                        bool minus = q[0] == '-';
                        q += 3;
                        uint64_t displacement = 0;
                        while (isxdigit(static_cast<unsigned char>(*q))) {
                            int digit = isdigit(static_cast<unsigned char>(*q)) ? *q - '0'
                                                                                 : (tolower(*q) - 'a' + 10);
                            displacement = (displacement << 4) | static_cast<uint64_t>(digit);
                            ++q;
                        }
                        value = minus ? value - displacement : value + displacement;
                        p = q;
                    }
                    if (eipWord)
                        value &= 0xFFFFFFFFu;
                    term = Const(static_cast<int64_t>(value), current);
                    if (!term)
                        return nullptr;
                    continue;
                }
                char name[16] = {};
                int number = -1;
                int narrow = 0;
                if (n < sizeof name) {
                    memcpy(name, word, n);
                    number = cpu_.FindRegister(name);
                    if (number < 0 && cpu_.is64)
                        number = NarrowRegister(cpu_, name, narrow);
                }
                if (number >= 0 || IsFlatSegment(word, n)) {
                    if (*p == ':') {
                        ++p; // a segment: the address follows
                        continue;
                    }
                    if (number >= 0) {
                        term = Reg(number);
                        if (!term)
                            return nullptr;
                        if (narrow)
                            term->size = static_cast<uint8_t>(narrow);
                        continue;
                    }
                }
                // Any other word ends the scan: a named place holding the
                // rest of the operand (inside brackets up to the bracket;
                // "fs:0x30" keeps its segment).
                size_t length = depth > 0 ? strcspn(start, "]") : strlen(start);
                Location *named = Named(start, length, current);
                p = start + length;
                return named;
            }
            if (c == '-') {
                term = Const(0, 4);
                if (!term)
                    return nullptr;
                continue;
            }
            if (c == '+') {
                ++p;
                continue;
            }
            if (c == '[') {
                ++p;
                if (*p == '%')
                    ++p;
                Location *inner = Parse(p, 4, depth + 1);
                if (!inner)
                    return nullptr;
                if (*p == ']')
                    ++p;
                // A bare constant address is an address, never negative.
                if (inner->kind == kLocConstant && !cpu_.is64)
                    inner->value = static_cast<int64_t>(static_cast<uint32_t>(inner->value));
                inner->flags |= kLocMemory;
                inner->size = static_cast<uint8_t>(current);
                return inner;
            }
            // Nothing readable: a named place holding the text.
            return Named(start, strlen(start), current);
        }
        char c = *p;
        if (c == '*') {
            ++p;
            int64_t scale = 0;
            while (isdigit(static_cast<unsigned char>(*p)) && scale < 1000000)
                scale = scale * 10 + (*p++ - '0');
            Location *t = Temp(term->size);
            Location *k = Const(scale, 4);
            if (!Emit(kExprMul, current, 0, t, term, k))
                return nullptr;
            term = Copy(t);
            if (!term)
                return nullptr;
            continue;
        }
        if (c == '+' || c == '-') {
            ++p;
            Location *rest = Parse(p, 4, depth + 1);
            if (!rest)
                return nullptr;
            int wide = term->size > rest->size ? term->size : rest->size;
            Location *t = Temp(wide ? wide : 4);
            if (!Emit(c == '+' ? kExprAdd : kExprSub, current, 0, t, term, rest))
                return nullptr;
            return Copy(t);
        }
        return term;
    }
}

Location *Translator::FormOperand(const OperandForm &f, int size, bool asAddress)
{
    const int current = f.sizeWord ? f.sizeWord : size;
    switch (f.kind) {
    case OperandForm::kRegister:
        return FormRegister(f.reg);
    case OperandForm::kImmediate: {
        asAddress_ = asAddress;
        Location *loc = NumberValue(f.value, current, 0);
        asAddress_ = false;
        return loc;
    }
    case OperandForm::kMemory:
        break;
    }
    // The terms of "[base+index*scale+disp]" in the order they are printed.
    AddressItem items[6];
    int count = 0;
    if (f.rip) {
        uint64_t value = code_.address.Value() + static_cast<uint64_t>(code_.length);
        value = f.minus ? value - f.value : value + f.value;
        if (f.base == ZYDIS_REGISTER_EIP)
            value &= 0xFFFFFFFFu;
        items[count++] = {AddressItem::kRip, ZYDIS_REGISTER_NONE, value};
    } else {
        if (f.base != ZYDIS_REGISTER_NONE)
            items[count++] = {AddressItem::kRegister, f.base, 0};
        if (f.index != ZYDIS_REGISTER_NONE) {
            if (count)
                items[count++] = {AddressItem::kPlus, ZYDIS_REGISTER_NONE, 0};
            items[count++] = {AddressItem::kRegister, f.index, 0};
            if (f.scale)
                items[count++] = {AddressItem::kScale, ZYDIS_REGISTER_NONE, f.scale};
        }
        if (f.hasDisp) {
            if (f.minus || f.plus)
                items[count++] = {f.minus ? AddressItem::kMinus : AddressItem::kPlus, ZYDIS_REGISTER_NONE, 0};
            items[count++] = {AddressItem::kNumber, ZYDIS_REGISTER_NONE, f.value};
        }
    }
    int at = 0;
    Location *inner = FormAddress(items, count, at, 1);
    if (!inner)
        return nullptr;
    // A bare constant address is an address, never negative.
    if (inner->kind == kLocConstant && !cpu_.is64)
        inner->value = static_cast<int64_t>(static_cast<uint32_t>(inner->value));
    inner->flags |= kLocMemory;
    inner->size = static_cast<uint8_t>(current);
    return inner;
}

// Parse's reading of the address terms from `at` on, inside the brackets
// (size 4): a sum is the term before the sign plus everything after it.
Location *Translator::FormAddress(const AddressItem *items, int count, int &at, int depth)
{
    const int current = 4;
    Location *term = nullptr;
    while (at < count) {
        const AddressItem &item = items[at];
        if (!term) {
            switch (item.kind) {
            case AddressItem::kNumber:
                term = NumberValue(item.value, current, depth);
                break;
            case AddressItem::kRegister:
                term = FormRegister(item.reg);
                break;
            case AddressItem::kRip:
                term = Const(static_cast<int64_t>(item.value), current);
                break;
            case AddressItem::kMinus:
                term = Const(0, 4);
                if (!term)
                    return nullptr;
                continue; // the minus is read again, now after a term
            default:
                break;
            }
            ++at;
            if (item.kind == AddressItem::kPlus)
                continue;
            if (!term)
                return nullptr;
            continue;
        }
        if (item.kind == AddressItem::kScale) {
            ++at;
            Location *t = Temp(term->size);
            Location *k = Const(static_cast<int64_t>(item.value), 4);
            if (!Emit(kExprMul, current, 0, t, term, k))
                return nullptr;
            term = Copy(t);
            if (!term)
                return nullptr;
            continue;
        }
        if (item.kind == AddressItem::kPlus || item.kind == AddressItem::kMinus) {
            ++at;
            Location *rest = FormAddress(items, count, at, depth + 1);
            if (!rest)
                return nullptr;
            int wide = term->size > rest->size ? term->size : rest->size;
            Location *t = Temp(wide ? wide : 4);
            if (!Emit(item.kind == AddressItem::kPlus ? kExprAdd : kExprSub, current, 0, t, term, rest))
                return nullptr;
            return Copy(t);
        }
        return term;
    }
    return term ? term : Fail();
}

int Translator::OpWidth(int i) const
{
    if (!forms_)
        return Width(ops_[i]);
    if (i >= opCount_)
        return 0;
    const OperandForm &f = forms_[i];
    if (f.sizeWord)
        return f.sizeWord;
    return f.kind == OperandForm::kRegister ? LookUpRegister(cpu_, f.reg).width : 0;
}

namespace {

// Whether `address` is "[REG]" or "[REG+0x0...]" for the register named
// `reg`: an address that is the register itself.
bool IsSelfAddress(const char *reg, const char *address)
{
    reg = SkipBlanks(reg);
    address = SkipBlanks(address);
    size_t n = 0;
    while (IsWordChar(reg[n]))
        ++n;
    if (n == 0 || address[0] != '[' || strncmp(address + 1, reg, n) != 0)
        return false;
    const char *p = address + 1 + n;
    if (*p == '+' && p[1] == '0' && p[2] == 'x') {
        p += 3;
        if (*p != '0')
            return false;
        while (*p == '0')
            ++p;
    }
    return p[0] == ']' && *SkipBlanks(p + 1) == '\0';
}

// Whether `reg` is "esp" or "rsp" and `address` "[REG+0x..]" or
// "[REG-0x..]" of that register: its step in `step`.
bool IsStackPointerStep(const char *reg, const char *address, int64_t &step)
{
    reg = SkipBlanks(reg);
    address = SkipBlanks(address);
    const bool esp = strncmp(reg, "esp", 3) == 0, rsp = strncmp(reg, "rsp", 3) == 0;
    if ((!esp && !rsp) || *SkipBlanks(reg + 3) != '\0' || address[0] != '[' || strncmp(address + 1, reg, 3) != 0)
        return false;
    const char *p = address + 4;
    const bool minus = *p == '-';
    if ((*p != '+' && *p != '-') || p[1] != '0' || p[2] != 'x')
        return false;
    p += 3;
    uint64_t value = 0;
    int digits = 0;
    for (; isxdigit(static_cast<unsigned char>(*p)) && digits < 9; ++p, ++digits)
        value = value * 16 + static_cast<uint64_t>(isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (tolower(*p) - 'a' + 10));
    if (digits == 0 || digits > 8 || value > 0x7FFFFFFF || p[0] != ']' || *SkipBlanks(p + 1) != '\0')
        return false;
    step = minus ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return true;
}

} // namespace

bool Translator::SameOperands() const
{
    if (forms_)
        return opCount_ >= 2 && SameForm(forms_[0], forms_[1]);
    return strcmp(ops_[0], ops_[1]) == 0;
}

bool Translator::SelfAddress() const
{
    if (!forms_)
        return IsSelfAddress(ops_[0], ops_[1]);
    if (opCount_ < 2)
        return false;
    const OperandForm &reg = forms_[0], &address = forms_[1];
    if (reg.kind != OperandForm::kRegister || address.kind != OperandForm::kMemory || address.sizeWord ||
        address.distance || address.segment || address.rip)
        return false;
    // The register the address starts with, and nothing after it but "+0x0".
    ZydisRegister first = address.base;
    if (first == ZYDIS_REGISTER_NONE) {
        if (address.scale)
            return false;
        first = address.index;
    } else if (address.index != ZYDIS_REGISTER_NONE) {
        return false;
    }
    if (first == ZYDIS_REGISTER_NONE || strcmp(Udis86RegisterName(first), Udis86RegisterName(reg.reg)) != 0)
        return false;
    return !address.hasDisp || (address.plus && address.value == 0);
}

bool Translator::StackPointerStep(int64_t &step) const
{
    if (opCount_ != 2)
        return false;
    if (!forms_)
        return IsStackPointerStep(ops_[0], ops_[1], step);
    const OperandForm &reg = forms_[0], &address = forms_[1];
    if (reg.kind != OperandForm::kRegister || address.kind != OperandForm::kMemory || address.sizeWord ||
        address.distance || address.segment || address.rip || address.index != ZYDIS_REGISTER_NONE ||
        !address.hasDisp || address.value > 0x7FFFFFFF)
        return false;
    const bool sp = (reg.reg == ZYDIS_REGISTER_ESP && address.base == ZYDIS_REGISTER_ESP) ||
                    (reg.reg == ZYDIS_REGISTER_RSP && address.base == ZYDIS_REGISTER_RSP);
    if (!sp)
        return false;
    step = address.minus ? -static_cast<int64_t>(address.value) : static_cast<int64_t>(address.value);
    return true;
}

// add, and, or, xor, sub, cmp, mov, movsx, movzx, lea, inc, dec, neg, not.
bool Translator::Binary(X86Class cls, int d)
{
    if (opCount_ < 1)
        return false;
    const int srcIndex = opCount_ > 1 ? 1 : 0;
    Location *dest = Op(0, d);
    switch (cls) {
    case X86Class::kInc:
    case X86Class::kDec:
        return Emit(cls == X86Class::kInc ? kExprAdd : kExprSub, d, 15, dest, Copy(dest), Const(1, d));
    case X86Class::kNeg:
        return Emit(kExprSub, d, 15, dest, Const(0, d), Copy(dest));
    case X86Class::kNot:
        return Emit(kExprNot, d, 0, dest, Copy(dest));
    default:
        break;
    }
    // "lea esi, [esi+0x0]": the compilers' padding inside a procedure, a
    // register left as it is (on x86-64 a 32-bit one would lose its upper
    // half, so only 32-bit code counts it). Translated as a nop, it reads
    // no register.
    if (cls == X86Class::kLea && !cpu_.is64 && opCount_ > 1 && SelfAddress())
        return Emit(kExprConstant, 1, 0, Const(0, 1));
    // "lea esp, [esp-8]" (gcc's room for a double argument at -O0): the
    // same step of the stack pointer as "sub esp, 8", flags untouched.
    int64_t step = 0;
    if (cls == X86Class::kLea && StackPointerStep(step)) {
        Location *sp = Op(0, d);
        if (!sp)
            return false;
        return step < 0 ? Emit(kExprSub, d, 0, sp, Copy(sp), Const(-step, d))
                        : Emit(kExprAdd, d, 0, sp, Copy(sp), Const(step, d));
    }
    // movsx, movzx and lea: the source has a size of its own.
    Location *src = nullptr;
    if (cls == X86Class::kLea && cpu_.is64 && d == 4 && forms_ && srcIndex < opCount_) {
        // "lea edi, [rbp+0x5]": the low 32 bits of an address sum are those
        // of the sum of its registers' low 32 bits, so it reads ebp (a
        // 32-bit value in rbp's low half need not be widened first).
        OperandForm narrow = forms_[srcIndex];
        narrow.base = Low32(narrow.base);
        narrow.index = Low32(narrow.index);
        src = FormOperand(narrow, d, false);
    } else if (cls == X86Class::kLea && cpu_.is64 && d == 4 && srcIndex < opCount_) {
        const std::string narrow = Low32Text(ops_[srcIndex]);
        src = Operand(narrow.c_str(), d, false);
    } else {
        src = Op(srcIndex, cls == X86Class::kMovsx || cls == X86Class::kMovzx ? 4 : d);
    }
    if (!dest || !src)
        return false;
    switch (cls) {
    case X86Class::kAdd:
        if (src->kind == kLocConstant && src->size == 1 && d != 1)
            src->value &= 0xFF;
        return Emit(kExprAdd, d, 15, dest, Copy(dest), src);
    case X86Class::kAnd: return Emit(kExprAnd, d, 12, dest, Copy(dest), src);
    case X86Class::kOr: return Emit(kExprOr, d, 15, dest, Copy(dest), src);
    case X86Class::kXor: return Emit(kExprXor, d, 15, dest, Copy(dest), src);
    case X86Class::kSub: return Emit(kExprSub, d, 15, dest, Copy(dest), src);
    case X86Class::kCmp: return Emit(kExprCompare, d, 15, Reg(kEflags), dest, src);
    case X86Class::kMov:
    case X86Class::kMovsx:
        return Emit(kExprAssign, d, 0, dest, src);
    case X86Class::kMovzx:
        if (src->size == 1)
            return Emit(kExprAnd, d, 0, dest, src, Const(0xFF, 4));
        if (src->size == 2)
            return Emit(kExprAnd, d, 0, dest, src, Const(0xFFFF, 4));
        if (src->size == 4)
            return Emit(kExprAnd, d, 0, dest, src, Const(0xFFFFFFFFll, 8));
        return Emit(kExprAssign, d, 0, dest, src);
    case X86Class::kLea:
        src->flags &= static_cast<uint8_t>(~kLocMemory);
        return Emit(kExprAssign, d, 0, dest, src);
    default:
        return false;
    }
}

bool Translator::Test(int d)
{
    if (opCount_ < 2)
        return false;
    if (SameOperands())
        return Emit(kExprCompare, d, 15, Reg(kEflags), Op(0, d), Const(0, d));
    Location *dest = Op(0, d);
    Location *src = Op(1, d);
    Location *t = Temp(d);
    if (!Emit(kExprAnd, d, 15, t, dest, src))
        return false;
    return Emit(kExprCompare, d, 15, Reg(kEflags), Copy(t), Const(0, d));
}

bool Translator::Shift(X86Class cls, int d)
{
    if (opCount_ < 1)
        return false;
    uint32_t op = cls == X86Class::kShl ? kExprShl2 : cls == X86Class::kShr ? kExprShr : kExprSar;
    Location *dest = Op(0, d);
    Location *count = opCount_ > 1 ? Op(1, d) : Operand("1", d);
    return Emit(op, d, 15, dest, Copy(dest), count);
}

bool Translator::Carry(X86Class cls, int d)
{
    if (opCount_ != 2)
        return false;
    // The carry as a number, 0 or 1: the condition jb reads.
    Location *carry = Temp(d);
    if (!Emit(kExprULt, d, 0, carry, Reg(kEflags), Const(0, d)))
        return false;
    Location *dest = Op(0, d);
    if (cls == X86Class::kSbb && SameOperands()) // sbb r, r: 0 or -1
        return Emit(kExprSub, d, 15, dest, Const(0, d), Copy(carry));
    Location *src = Op(1, d);
    Location *addend = Copy(carry);
    if (!(src && src->kind == kLocConstant && src->value == 0)) {
        addend = Temp(d);
        if (!Emit(kExprAdd, d, 0, addend, src, Copy(carry)))
            return false;
        addend = Copy(addend);
    }
    return Emit(cls == X86Class::kAdc ? kExprAdd : kExprSub, d, 15, dest, Copy(dest), addend);
}

bool Translator::DoubleShift(X86Class cls, int d)
{
    if (opCount_ != 3 || (d != 2 && d != 4 && d != 8))
        return false;
    const int bits = 8 * d;
    // The bits of d move towards the shift's side; those of s come in
    // behind them.
    const uint32_t toward = cls == X86Class::kShld ? kExprShl2 : kExprShr;
    const uint32_t behind = cls == X86Class::kShld ? kExprShr : kExprShl2;
    Location *dest = Op(0, d);
    Location *fill = Op(1, d);
    Location *count = Op(2, 1);
    if (!dest || !fill || !count)
        return false;
    Location *moved = Temp(d);
    Location *filled = Temp(d);
    if (count->kind == kLocConstant) {
        const int n = static_cast<int>(count->value & (d == 8 ? 63 : 31));
        // A count of 0 changes nothing, not even the flags; one past a
        // 16-bit operand leaves it undefined.
        if (n == 0)
            return Emit(kExprConstant, 1, 0, Const(0, 1));
        if (n >= bits)
            return false;
        if (!Emit(toward, d, 0, moved, dest, Const(n, 1)) || !Emit(behind, d, 0, filled, fill, Const(bits - n, 1)))
            return false;
    } else {
        // By cl: the count modulo 32 (the operation's shift by 32 fills
        // nothing, so a count of 0 keeps d). A 64-bit count in a register
        // would need the shift by 64, which the operations do not give: s
        // moves by 1 and then by 63 - n, which is nothing for a count of 0.
        if (d == 8) {
            Location *n = Temp(1);
            Location *rest = Temp(1);
            Location *half = Temp(8);
            if (!Emit(kExprAnd, 1, 0, n, count, Const(63, 1)) || !Emit(kExprXor, 1, 0, rest, Copy(n), Const(63, 1)) ||
                !Emit(toward, 8, 0, moved, Copy(dest), Copy(n)) || !Emit(behind, 8, 0, half, fill, Const(1, 1)) ||
                !Emit(behind, 8, 0, filled, Copy(half), Copy(rest)))
                return false;
            return Emit(kExprOr, 8, 15, dest, Copy(moved), Copy(filled));
        }
        if (d != 4)
            return false;
        Location *n = Temp(4);
        Location *rest = Temp(4);
        if (!Emit(kExprAnd, 4, 0, n, count, Const(31, 4)) || !Emit(kExprSub, 4, 0, rest, Const(32, 4), Copy(n)) ||
            !Emit(toward, d, 0, moved, Copy(dest), Copy(n)) || !Emit(behind, d, 0, filled, fill, Copy(rest)))
            return false;
        dest = Op(0, d);
    }
    return Emit(kExprOr, d, 15, dest, Copy(moved), Copy(filled));
}

// bt/bts/btr/btc b, n: the carry is bit n of b, n taken modulo the
// width (a memory b with n in a register addresses a bit string beyond
// it, and stays untranslated):
//   N = n & (w - 1); T = b >> N; C = T & 1; Compare (eflags, 0, C)
// so that the carry (0 <u C) is the bit; then bts: M = 1 << N; b = b | M;
// btr: M = 1 << N; K = ~M; b = b & K; btc: M = 1 << N; b = b ^ M.
bool Translator::BitTest(X86Class cls, int d)
{
    if (opCount_ != 2 || (d != 2 && d != 4 && d != 8))
        return false;
    const int bits = 8 * d;
    Location *base = Op(0, d);
    Location *count = Op(1, d);
    if (!base || !count)
        return false;
    Location *n = nullptr;
    if (count->kind == kLocConstant) {
        n = Const(count->value & (bits - 1), 1);
    } else {
        if (base->flags & kLocMemory)
            return false;
        n = Temp(d);
        if (!Emit(kExprAnd, d, 0, n, count, Const(bits - 1, d)))
            return false;
    }
    Location *shifted = Temp(d);
    Location *bit = Temp(d);
    if (!n || !Emit(kExprShr, d, 0, shifted, base, Copy(n)) || !Emit(kExprAnd, d, 0, bit, Copy(shifted), Const(1, d)) ||
        !Emit(kExprCompare, d, 15, Reg(kEflags), Const(0, d), Copy(bit)))
        return false;
    if (cls == X86Class::kBt)
        return true;
    Location *mask = Temp(d);
    if (!Emit(kExprShl2, d, 0, mask, Const(1, d), Copy(n)))
        return false;
    if (cls == X86Class::kBtr) {
        Location *keep = Temp(d);
        return Emit(kExprNot, d, 0, keep, Copy(mask)) && Emit(kExprAnd, d, 0, Copy(base), Copy(base), Copy(keep));
    }
    return Emit(cls == X86Class::kBts ? kExprOr : kExprXor, d, 0, Copy(base), Copy(base), Copy(mask));
}

// rol/ror d, n: the bits leaving one side come in at the other:
//   T1 = d << n; T2 = d >> (w - n); d = T1 | T2   (ror: >> then <<)
// A constant count is taken modulo the width (0 changes nothing); one in
// cl is masked, the other shift going by (0 - n) & (w - 1), so that a
// count of 0 keeps d. The flags are left as they were (the carry and
// overflow, which the rotate sets, are not read after one).
bool Translator::Rotate(X86Class cls, int d)
{
    if (opCount_ < 1 || opCount_ > 2 || (d != 1 && d != 2 && d != 4 && d != 8))
        return false;
    const int bits = 8 * d;
    const uint32_t toward = cls == X86Class::kRol ? kExprShl2 : kExprShr;
    const uint32_t behind = cls == X86Class::kRol ? kExprShr : kExprShl2;
    Location *dest = Op(0, d);
    Location *count = opCount_ > 1 ? Op(1, 1) : Const(1, 1);
    if (!dest || !count)
        return false;
    Location *moved = Temp(d);
    Location *wrapped = Temp(d);
    if (count->kind == kLocConstant) {
        const int n = static_cast<int>(count->value & (d == 8 ? 63 : 31)) % bits;
        if (n == 0)
            return Emit(kExprConstant, 1, 0, Const(0, 1));
        if (!Emit(toward, d, 0, moved, Copy(dest), Const(n, 1)) ||
            !Emit(behind, d, 0, wrapped, Copy(dest), Const(bits - n, 1)))
            return false;
    } else {
        Location *n = Temp(1);
        Location *negated = Temp(1);
        Location *rest = Temp(1);
        if (!Emit(kExprAnd, 1, 0, n, count, Const(bits - 1, 1)) ||
            !Emit(kExprSub, 1, 0, negated, Const(0, 1), Copy(n)) ||
            !Emit(kExprAnd, 1, 0, rest, Copy(negated), Const(bits - 1, 1)) ||
            !Emit(toward, d, 0, moved, Copy(dest), Copy(n)) || !Emit(behind, d, 0, wrapped, Copy(dest), Copy(rest)))
            return false;
    }
    return Emit(kExprOr, d, 0, dest, Copy(moved), Copy(wrapped));
}

// bswap r: r = __builtin_bswap32(r) (64: __builtin_bswap64); the 16-bit
// form, whose result the processors do not define, stays.
bool Translator::ByteSwap(int d)
{
    if (opCount_ != 1 || (d != 4 && d != 8))
        return false;
    Location *reg = Op(0, d);
    if (!reg || reg->kind != kLocRegister || (reg->flags & kLocMemory))
        return false;
    return EmitIntrinsic(d == 8 ? kIntrinsicByteSwap64 : kIntrinsicByteSwap32, d, reg, Copy(reg));
}

bool Translator::Multiply(int d, const char *mnemonic)
{
    if (opCount_ >= 3) { // imul r, r/m, imm
        Location *dest = Op(0, d);
        Location *src = Op(1, d);
        return Emit(kExprMul, d, 15, dest, src, Op(2, d));
    }
    if (opCount_ == 2) {
        Location *dest = Op(0, d);
        return Emit(kExprMul, d, 15, dest, Copy(dest), Op(1, d));
    }
    if (opCount_ != 1)
        return false;
    const bool isSigned = mnemonic && mnemonic[0] == 'i';
    if (d == 1) // ax = al * s
        return Emit(kExprMul, 1, 0, Reg("ax"), Reg("al"), Op(0, 1)) && MultiplyFlags(isSigned, 1, "al", "ah");
    if (d == 8) {
        // rdx:rax = rax * s: no operation gives a 128-bit product, so the
        // high half is the intrinsic of the signed (imul) or unsigned (mul)
        // product, taken before rax changes.
        if (!cpu_.is64)
            return false;
        Location *src = Op(0, 8);
        Location *high = Temp(8);
        return EmitIntrinsic(isSigned ? kIntrinsicMulHighSigned : kIntrinsicMulHighUnsigned, 8, high, Reg("rax"),
                             src) &&
               Emit(kExprMul, 8, 0, Reg("rax"), Reg("rax"), Copy(src)) &&
               Emit(kExprAssign, 8, 0, Reg("rdx"), Copy(high)) && MultiplyFlags(isSigned, 8, "rax", "rdx");
    }
    // The product of A and s: the low half stays in A, the high half goes
    // to D.
    const char *a = d == 2 ? "ax" : d == 4 ? "eax" : nullptr;
    const char *dx = d == 2 ? "dx" : "edx";
    if (!a)
        return false;
    Location *src = Op(0, d);
    Location *t1 = Temp(d);
    Location *t2 = Temp(2 * d);
    if (!Emit(kExprMul, d, 0, t1, Reg(a), src) || !Emit(kExprMul, d, 0, t2, Reg(a), Copy(src)))
        return false;
    if (!Emit(kExprSar, d, 0, Reg(dx), Copy(t2), Const(8 * d, 4)))
        return false;
    return Emit(kExprAssign, d, 0, Reg(a), Copy(t1)) && MultiplyFlags(isSigned, d, a, dx);
}

bool Translator::MultiplyFlags(bool isSigned, int d, const char *low, const char *high)
{
    // eflags = 0 compare x: the carry (jb, jc, and jo, which reads the same
    // bit after a multiply) is set exactly when x is not 0.
    Location *differs = Reg(high);
    if (isSigned) {
        // imul: the high half differs from the low half's sign.
        Location *sign = Temp(d);
        differs = Temp(d);
        if (!Emit(kExprSar, d, 0, sign, Reg(low), Const(8 * d - 1, 1)) ||
            !Emit(kExprXor, d, 0, differs, Reg(high), Copy(sign)))
            return false;
        differs = Copy(differs);
    }
    return Emit(kExprCompare, d, 15, Reg(kEflags), Const(0, d), differs) != nullptr;
}

// xchg a, b     T = a; a = b; b = T  (the same register twice: a = a)
// cmpxchg d, s  T = d; eflags = A compare T; d = (A == T) ? s : T; A = T
// xadd d, s     T = d; d = T + s; s = T
// Each operand is read once, so an address that names the other operand's
// register is taken before either changes. The lock prefix changes nothing
// here: one thread's view of the operation is the same.
bool Translator::Exchange(X86Class cls, int d)
{
    if (opCount_ != 2)
        return false;
    if (cls == X86Class::kXchg && SameOperands())
        return Emit(kExprAssign, d, 0, Op(0, d), Op(1, d));
    Location *first = Op(0, d);
    Location *second = Op(1, d);
    Location *old = Temp(d);
    if (!first || !second || !Emit(kExprAssign, d, 0, old, first))
        return false;
    switch (cls) {
    case X86Class::kXchg:
        return Emit(kExprAssign, d, 0, Copy(first), second) && Emit(kExprAssign, d, 0, Copy(second), Copy(old));
    case X86Class::kXadd:
        return Emit(kExprAdd, d, 15, Copy(first), Copy(old), second) &&
               Emit(kExprAssign, d, 0, Copy(second), Copy(old));
    case X86Class::kCmpxchg: {
        const char *acc = d == 1 ? "al" : d == 2 ? "ax" : d == 4 ? "eax" : d == 8 && cpu_.is64 ? "rax" : nullptr;
        if (!acc || !Emit(kExprCompare, d, 15, Reg(kEflags), Reg(acc), Copy(old)))
            return false;
        MicroInstruction *store = Emit(kExprSelect, d, 0, Copy(first), second, Copy(old));
        if (!store)
            return false;
        store->compareKind = static_cast<uint8_t>(kExprEq);
        return Emit(kExprAssign, d, 0, Reg(acc), Copy(old)) != nullptr;
    }
    default:
        return false;
    }
}

// in A, port   A = __inbyte(port) (__inword, __indword by A's size)
// out port, A  __outbyte(port, A) as a statement of its own
bool Translator::Port(X86Class cls)
{
    if (opCount_ != 2)
        return false;
    const bool in = cls == X86Class::kIn;
    const int d = OpWidth(in ? 0 : 1);
    if (d != 1 && d != 2 && d != 4)
        return false;
    const int index = d == 1 ? 0 : d == 2 ? 1 : 2;
    static const Intrinsic kIn[] = {kIntrinsicInByte, kIntrinsicInWord, kIntrinsicInDword};
    static const Intrinsic kOut[] = {kIntrinsicOutByte, kIntrinsicOutWord, kIntrinsicOutDword};
    if (in) {
        Location *value = Op(0, d);
        Location *port = Op(1, 2);
        return value && port && EmitIntrinsic(kIn[index], d, value, port);
    }
    Location *port = Op(0, 2);
    Location *value = Op(1, d);
    return value && port && EmitIntrinsic(kOut[index], d, nullptr, port, value);
}

// insb/insw/insd, outsb/outsw/outsd without a repeat prefix, n the
// element's bytes (the direction flag clear, as the calling conventions
// leave it):
//   ins   [edi] = __inbyte(dx); edi = edi + n    (__inword, __indword)
//   outs  __outbyte(dx, [esi]); esi = esi + n
// (rdi and rsi in 64-bit code). The repeated forms stay untranslated.
bool Translator::PortString(X86Class cls, const char *mnemonic)
{
    if (opCount_ != 0 || !mnemonic[0])
        return false;
    const char last = mnemonic[strlen(mnemonic) - 1];
    const int n = last == 'b' ? 1 : last == 'w' ? 2 : last == 'd' || last == 'l' ? 4 : 0;
    if (n == 0)
        return false;
    const int index = n == 1 ? 0 : n == 2 ? 1 : 2;
    static const Intrinsic kIn[] = {kIntrinsicInByte, kIntrinsicInWord, kIntrinsicInDword};
    static const Intrinsic kOut[] = {kIntrinsicOutByte, kIntrinsicOutWord, kIntrinsicOutDword};
    const bool in = cls == X86Class::kInString;
    const char *pointer = in ? (cpu_.is64 ? "rdi" : "edi") : (cpu_.is64 ? "rsi" : "esi");
    const int p = cpu_.pointerSize;
    Location *element = Reg(pointer);
    Location *port = Reg("dx");
    if (!element || !port)
        return false;
    element->flags |= kLocMemory;
    element->size = static_cast<uint8_t>(n);
    const bool moved = in ? EmitIntrinsic(kIn[index], n, element, port)
                          : EmitIntrinsic(kOut[index], n, nullptr, port, element);
    return moved && Emit(kExprAdd, p, 0, Reg(pointer), Reg(pointer), Const(n, p));
}

// syscall (64-bit code)  __syscall(rax, rdi, rsi, rdx, r10, r8, r9);
//                        rax = __syscall_result();
//                        rcx = the next instruction's address; r11 = eflags
// int 0x80, sysenter     __syscall(eax, ebx, ecx, edx, esi, edi, ebp);
//   (32-bit code)        eax = __syscall_result()
// int N                  __interrupt(N, A); A = __syscall_result()
// with A the accumulator (eax, rax in 64-bit code), which carries the
// service number in and the result out in the system interfaces that use
// them; the Linux system calls take their arguments in the registers
// listed, all read (the call cannot tell how many its number takes), so
// that the values set up for it stay. The argument list is a chain of
// temporaries T = __args(r, T') that the call's reader takes in. The call
// itself is a statement of its own that nothing removes.
bool Translator::SystemCall(X86Class cls)
{
    const char *acc = cpu_.is64 ? "rax" : "eax";
    const int p = cpu_.pointerSize;
    static const char *const kArgs64[] = {"rdi", "rsi", "rdx", "r10", "r8", "r9"};
    static const char *const kArgs32[] = {"ebx", "ecx", "edx", "esi", "edi", "ebp"};
    // __syscall(A, arguments...) and the result.
    auto linuxCall = [&](const char *const *args) {
        Location *rest = Reg(args[5]);
        for (int i = 4; i >= 0 && rest; --i) {
            Location *link = Temp(p);
            if (!EmitIntrinsic(kIntrinsicArguments, p, link, Reg(args[i]), rest))
                return false;
            rest = Copy(link);
        }
        return rest && EmitIntrinsic(kIntrinsicSyscall, p, nullptr, Reg(acc), rest) &&
               EmitIntrinsic(kIntrinsicSyscallResult, p, Reg(acc), nullptr);
    };
    if (cls == X86Class::kSyscall) {
        if (opCount_ != 0 || !cpu_.is64)
            return false;
        const uint64_t next = code_.address.Value() + static_cast<uint64_t>(code_.length);
        return linuxCall(kArgs64) && Emit(kExprAssign, p, 0, Reg("rcx"), Const(static_cast<int64_t>(next), p)) &&
               Emit(kExprAssign, p, 0, Reg("r11"), Reg(kEflags));
    }
    if (cls == X86Class::kSysenter)
        return opCount_ == 0 && !cpu_.is64 && linuxCall(kArgs32);
    if (opCount_ != 1)
        return false;
    Location *vector = Op(0, 1);
    if (!vector || vector->kind != kLocConstant)
        return false;
    if (!cpu_.is64 && vector->value == 0x80)
        return linuxCall(kArgs32);
    return EmitIntrinsic(kIntrinsicInterrupt, p, nullptr, vector, Reg(acc)) &&
           EmitIntrinsic(kIntrinsicSyscallResult, p, Reg(acc), nullptr);
}

// The processor's own state, with edx:eax a 64-bit value's halves (the
// writes of eax and edx clear rax's and rdx's upper halves in 64-bit code):
//   rdtsc    T = __rdtsc(); eax = T; edx = T >> 32
//   rdmsr    T = __readmsr(ecx); eax = T; edx = T >> 32
//   wrmsr    T = __quad(edx, eax); __writemsr(ecx, T)
//   cpuid    __cpuid(eax, ecx); eax = __cpuid_result(0); ebx = ..(1);
//            ecx = ..(2); edx = ..(3)
//   cli/sti  _disable() / _enable()
bool Translator::MachineState(X86Class cls, const char *mnemonic)
{
    if (opCount_ != 0)
        return false;
    auto split = [&](Location *t) {
        return Emit(kExprAssign, 4, 0, Reg("eax"), t) && Emit(kExprShr, 4, 0, Reg("edx"), Copy(t), Const(32, 1));
    };
    switch (cls) {
    case X86Class::kTimeStamp: {
        Location *t = Temp(8);
        return EmitIntrinsic(kIntrinsicReadTimeStamp, 8, t, nullptr) && split(Copy(t));
    }
    case X86Class::kReadMsr: {
        Location *t = Temp(8);
        return EmitIntrinsic(kIntrinsicReadMsr, 8, t, Reg("ecx")) && split(Copy(t));
    }
    case X86Class::kWriteMsr: {
        Location *t = Temp(8);
        return EmitIntrinsic(kIntrinsicQuad, 8, t, Reg("edx"), Reg("eax")) &&
               EmitIntrinsic(kIntrinsicWriteMsr, 8, nullptr, Reg("ecx"), Copy(t));
    }
    case X86Class::kCpuid: {
        if (!EmitIntrinsic(kIntrinsicCpuid, 4, nullptr, Reg("eax"), Reg("ecx")))
            return false;
        static const char *const kResults[] = {"eax", "ebx", "ecx", "edx"};
        for (int i = 0; i < 4; ++i)
            if (!EmitIntrinsic(kIntrinsicCpuidResult, 4, Reg(kResults[i]), Const(i, 4)))
                return false;
        return true;
    }
    case X86Class::kInterruptFlag:
        return EmitIntrinsic(strcmp(mnemonic, "cli") == 0 ? kIntrinsicDisableInterrupts : kIntrinsicEnableInterrupts,
                             0, nullptr, nullptr);
    default:
        return false;
    }
}

// bsf/bsr d, s: the zero flag tells whether s is 0 (d is then left
// undefined); d = the index of the lowest or highest set bit of s.
//   Compare (eflags, s, 0); d = __bsf(s) or __bsr(s)
bool Translator::BitScan(X86Class cls, int d)
{
    if (opCount_ != 2)
        return false;
    Location *src = Op(1, d);
    Location *dest = Op(0, d);
    if (!src || !dest)
        return false;
    return Emit(kExprCompare, d, 15, Reg(kEflags), src, Const(0, d)) &&
           EmitIntrinsic(cls == X86Class::kBsf ? kIntrinsicBitScanForward : kIntrinsicBitScanReverse, d, dest,
                         Copy(src));
}

bool Translator::Divide(int d)
{
    if (opCount_ != 1)
        return false;
    // Dividend, quotient and remainder by operand size.
    static const struct {
        const char *dividend, *quotient, *remainder;
    } kRegs[] = {{"ax", "al", "ah"}, {"ax", "ax", "dx"}, {"eax", "eax", "edx"}, {"rax", "rax", "rdx"}};
    int row = d == 1 ? 0 : d == 2 ? 1 : d == 4 ? 2 : d == 8 && cpu_.is64 ? 3 : -1;
    if (row < 0)
        return false;
    Location *src = Op(0, d);
    Location *t1 = Temp(d);
    Location *t2 = Temp(d);
    if (!Emit(kExprDiv, d, 15, t1, Reg(kRegs[row].dividend), src) ||
        !Emit(kExprRem, d, 15, t2, Reg(kRegs[row].dividend), Copy(src)))
        return false;
    return Emit(kExprAssign, d, 0, Reg(kRegs[row].quotient), Copy(t1)) &&
           Emit(kExprAssign, d, 0, Reg(kRegs[row].remainder), Copy(t2));
}

// call and jmp: the destination after its size and distance words. Far
// transfers ("far", "seg:offset") are not translated.
bool Translator::Target(uint32_t op)
{
    if (opCount_ < 1)
        return false;
    if (forms_) {
        const OperandForm &f = forms_[0];
        int size = cpu_.pointerSize;
        const bool stripped = f.sizeWord == 2 || f.sizeWord == 4 || f.sizeWord == 8;
        if (stripped)
            size = f.sizeWord;
        // "far", and "byte [ds:...]" whose segment reads as "seg:offset".
        if (f.far || (!stripped && f.sizeWord && f.segment))
            return false;
        return Emit(op, cpu_.pointerSize, 0, FormOperand(f, size, true));
    }
    const char *p = SkipBlanks(ops_[0]);
    int size = cpu_.pointerSize;
    for (const char *word : {"word ", "dword ", "qword "}) {
        size_t n = strlen(word);
        if (strncmp(p, word, n) == 0) {
            size = SizeWord(p, n - 1);
            p = SkipBlanks(p + n);
            break;
        }
    }
    if (strncmp(p, "near ", 5) == 0)
        p = SkipBlanks(p + 5);
    if (strncmp(p, "far ", 4) == 0 || (p[0] != '[' && strchr(p, ':')))
        return false;
    Location *target = Operand(p, size, true);
    return Emit(op, cpu_.pointerSize, 0, target);
}

bool Translator::ConditionalJump(const char *mnemonic)
{
    if (opCount_ < 1)
        return false;
    // jcxz, jecxz and jrcxz jump when the count register is zero.
    static const struct {
        const char *mnemonic, *reg;
    } kCount[] = {{"jcxz", "cx"}, {"jecxz", "ecx"}, {"jrcxz", "rcx"}};
    for (const auto &row : kCount) {
        if (strcmp(mnemonic, row.mnemonic) == 0) {
            Location *target = Op(0, cpu_.pointerSize, true);
            return Emit(kExprCondGoto, cpu_.pointerSize, 0, Const(kExprEq, 0), target, Reg(row.reg));
        }
    }
    int kind = X86Processor::ConditionNodeKind(X86Processor::IsJump(mnemonic));
    if (kind == 0)
        return false;
    Location *target = Op(0, cpu_.pointerSize, true);
    return Emit(kExprCondGoto, cpu_.pointerSize, 0, Const(kind, 0), target, Reg(kEflags));
}

// The comparison of a set or cmov suffix, through the jump-condition
// table ("nb" is the decoder's spelling of "ae").
int SuffixKind(const char *suffix)
{
    if (strcmp(suffix, "nb") == 0)
        suffix = "ae";
    else if (strcmp(suffix, "nbe") == 0) // fcmovnbe
        suffix = "a";
    return X86Processor::ConditionNodeKind(X86Processor::FindCondition(suffix));
}

bool Translator::SetCondition(const char *mnemonic, int d)
{
    int kind = SuffixKind(mnemonic + 3);
    if (kind == 0 || opCount_ < 1)
        return false;
    // A set reads the flags and leaves them as they are: no flags mask.
    Location *dest = Op(0, d);
    return Emit(static_cast<uint32_t>(kind), d, 0, dest, Reg(kEflags), Const(0, d));
}

bool Translator::ConditionalMove(const char *mnemonic, int d)
{
    int kind = SuffixKind(mnemonic + 4);
    if (kind == 0 || opCount_ < 2)
        return false;
    Location *dest = Op(0, d);
    Location *src = Op(1, d);
    MicroInstruction *m = Emit(kExprSelect, d, 0, dest, src, Copy(dest));
    if (m)
        m->compareKind = static_cast<uint8_t>(kind);
    return m != nullptr;
}

// "rep stos?" and "rep movs?": memset (count register bytes of the value
// register at the destination) or memcpy, as a call with its arguments
// pushed, then the pointers advanced and the count cleared.
bool Translator::RepString(const char *text)
{
    bool stos = strncmp(text, "rep stos", 8) == 0;
    bool movs = strncmp(text, "rep movs", 8) == 0;
    if (!stos && !movs)
        return false;
    int shift = 0;
    switch (text[8]) {
    case 'w': shift = 1; break;
    case 'd': shift = 2; break;
    case 'q': shift = 3; break;
    default: break;
    }
    bool wide = cpu_.is64 != 0;
    int p = cpu_.pointerSize;
    const char *cx = wide ? "rcx" : "ecx", *ax = wide ? "rax" : "eax";
    const char *di = wide ? "rdi" : "edi", *si = wide ? "rsi" : "esi";
    Location *bytes = Temp(p);
    if (!Emit(kExprShl2, p, 0, bytes, Reg(cx), Const(shift, p)))
        return false;
    if (wide)
        return RepStringRegisters(stos, bytes);
    // The string instruction changes no register but the three it steps,
    // while the call stands for a routine that may change every register
    // the calling rules let it: those are kept across it.
    // (rsi is stepped by movs only.)
    const char *kept[7] = {};
    int keptCount = 0;
    for (const char *name : {"eax", "edx"})
        if (!wide)
            kept[keptCount++] = name;
    for (const char *name : {"rax", "rdx", "rsi", "r8", "r9", "r10", "r11"})
        if (wide && !(movs && strcmp(name, "rsi") == 0))
            kept[keptCount++] = name;
    Location *saved[7] = {};
    for (int i = 0; i < keptCount; ++i) {
        saved[i] = Temp(p);
        if (!Emit(kExprAssign, p, 0, saved[i], Reg(kept[i])))
            return false;
    }
    if (!Emit(kExprPush, p, 0, Copy(bytes)) || !Emit(kExprPush, p, 0, Reg(stos ? ax : si)) ||
        !Emit(kExprPush, p, 0, Reg(di)))
        return false;
    Location *callee = Named(stos ? "memset" : "memcpy", 6, p);
    if (!Emit(kExprCall, p, 0, callee) ||
        !Emit(kExprAdd, p, 0, Reg(cpu_.GetSPRegister()), Reg(cpu_.GetSPRegister()), Const(3 * p, p)))
        return false;
    for (int i = 0; i < keptCount; ++i)
        if (!Emit(kExprAssign, p, 0, Reg(kept[i]), Copy(saved[i])))
            return false;
    if (movs && !Emit(kExprAdd, p, 0, Reg(si), Reg(si), Copy(bytes)))
        return false;
    return Emit(kExprAdd, p, 0, Reg(di), Reg(di), Copy(bytes)) && Emit(kExprAssign, p, 0, Reg(cx), Const(0, p));
}

// The 64-bit form, whose routine would take its arguments in registers
// the instruction leaves as they are: the fill or copy as a statement of
// its own, which changes no register,
//   L = __args(rax, bytes) (movs: rsi); memset(rdi, L) (memcpy);
//   rsi = rsi + bytes (movs); rdi = rdi + bytes; rcx = 0
bool Translator::RepStringRegisters(bool stos, Location *bytes)
{
    Location *link = Temp(8);
    return EmitIntrinsic(kIntrinsicArguments, 8, link, Reg(stos ? "rax" : "rsi"), Copy(bytes)) &&
           EmitIntrinsic(stos ? kIntrinsicMemset : kIntrinsicMemcpy, 8, nullptr, Reg("rdi"), Copy(link)) &&
           (stos || Emit(kExprAdd, 8, 0, Reg("rsi"), Reg("rsi"), Copy(bytes))) &&
           Emit(kExprAdd, 8, 0, Reg("rdi"), Reg("rdi"), Copy(bytes)) && Emit(kExprAssign, 8, 0, Reg("rcx"), Const(0, 8));
}

Location *Translator::SseOperand(const char *text, int size, int scalar)
{
    Location *loc = Operand(text, size);
    if (loc && loc->kind == kLocRegister && loc->size == 16)
        loc->size = static_cast<uint8_t>(scalar);
    return loc;
}

// movsd without operands, the string move of a double word: with the
// direction flag clear, as the calling conventions leave it,
//   T = [esi]; [edi] = T; esi = esi + 4; edi = edi + 4
// (rsi and rdi in 64-bit code).
bool Translator::StringMove(int n)
{
    const char *si = cpu_.is64 ? "rsi" : "esi", *di = cpu_.is64 ? "rdi" : "edi";
    const int p = cpu_.pointerSize;
    Location *from = Reg(si), *to = Reg(di);
    Location *t = Temp(n);
    if (!from || !to || !t)
        return false;
    from->flags |= kLocMemory;
    from->size = static_cast<uint8_t>(n);
    to->flags |= kLocMemory;
    to->size = static_cast<uint8_t>(n);
    return Emit(kExprAssign, n, 0, t, from) && Emit(kExprAssign, n, 0, to, Copy(t)) &&
           Emit(kExprAdd, p, 0, Reg(si), Reg(si), Const(n, p)) && Emit(kExprAdd, p, 0, Reg(di), Reg(di), Const(n, p));
}

bool Translator::Sse(X86Class cls, int scalar)
{
    if (opCount_ == 0 && cls == X86Class::kSseMove && strcmp(insn_->mnemonic, "movsd") == 0)
        return StringMove(4);
    if (opCount_ < 2)
        return false;
    const int w0 = Width(ops_[0]), w1 = Width(ops_[1]);
    switch (cls) {
    case X86Class::kSseMove: {
        // movd/movq between the register files take the other side's size.
        // movdqu and movdqa move the whole 16 bytes.
        // The packed moves with a memory side (movups, movaps, movupd,
        // movapd) load or store all 16 bytes: gcc copies a structure
        // passed in memory to the outgoing arguments with them and
        // clears 16 bytes at once with a zeroed register; between two
        // registers they move the scalar the register holds.
        if (scalar == 8 && (w0 == 16) != (w1 == 16) && strncmp(insn_->mnemonic, "mov", 3) == 0 &&
            (strcmp(insn_->mnemonic + 3, "ups") == 0 || strcmp(insn_->mnemonic + 3, "aps") == 0 ||
             strcmp(insn_->mnemonic + 3, "upd") == 0 || strcmp(insn_->mnemonic + 3, "apd") == 0))
            scalar = 16;
        int d = scalar ? scalar : (w0 == 16 ? w1 : w0);
        if (scalar != 16 && (d == 0 || d == 16))
            d = 4;
        MicroInstruction *m = Emit(kExprAssign, d, 0, SseOperand(ops_[0], d, d), SseOperand(ops_[1], d, d));
        // movsd and movss name a scalar double or float: what they load
        // or store is a floating-point value (movq and movd move integers
        // as well).
        if (m && (strcmp(insn_->mnemonic, "movsd") == 0 || strcmp(insn_->mnemonic, "movss") == 0))
            m->compareKind = static_cast<uint8_t>(kExprFloatConstant);
        return m != nullptr;
    }
    case X86Class::kSseCompare: {
        MicroInstruction *m = Emit(kExprCompare, scalar, 15, Reg(kEflags), SseOperand(ops_[0], scalar, scalar),
                                   SseOperand(ops_[1], scalar, scalar));
        if (m)
            m->compareKind = static_cast<uint8_t>(kExprFloatConstant);
        return m != nullptr;
    }
    case X86Class::kSseAdd:
    case X86Class::kSseSub:
    case X86Class::kSseMul:
    case X86Class::kSseDiv: {
        const uint32_t op = cls == X86Class::kSseAdd ? kExprAdd : cls == X86Class::kSseSub ? kExprSub
                            : cls == X86Class::kSseMul ? kExprMul : kExprDiv;
        Location *dest = SseOperand(ops_[0], scalar, scalar);
        return Emit(op, scalar, 0, dest, Copy(dest), SseOperand(ops_[1], scalar, scalar));
    }
    case X86Class::kSseXor: {
        // The zeroing idiom: a register xored with itself.
        if (strcmp(ops_[0], ops_[1]) == 0)
            return Emit(kExprAssign, scalar, 0, SseOperand(ops_[0], scalar, scalar), Const(0, scalar));
        // xorpd and pxor with another operand (the sign mask of a negation):
        // the low 8 bytes, exact whatever they hold, as xor works bit by
        // bit. (xorps on a float would name 4 bytes of a place that may
        // hold a double.)
        if (scalar != 8)
            return false;
        Location *dest = SseOperand(ops_[0], 8, 8);
        Location *src = SseOperand(ops_[1], 8, 8);
        if (!dest || !src || dest->kind != kLocRegister)
            return false;
        return Emit(kExprXor, 8, 0, dest, Copy(dest), src);
    }
    case X86Class::kSseUnpackLow: {
        //   T1 = d & 0xffffffff; T2 = s << 32; d = T1 | T2
        Location *dest = SseOperand(ops_[0], 8, 8);
        Location *src = SseOperand(ops_[1], 8, 8);
        if (!dest || !src || dest->kind != kLocRegister || Width(ops_[0]) != 16)
            return false;
        Location *low = Temp(8);
        Location *high = Temp(8);
        return Emit(kExprAnd, 8, 0, low, Copy(dest), Const(0xFFFFFFFFll, 8)) &&
               Emit(kExprShl2, 8, 0, high, src, Const(32, 1)) &&
               Emit(kExprOr, 8, 0, dest, Copy(low), Copy(high));
    }
    case X86Class::kSseToFloat: {
        // cvtsi2sd xmm, r/m (an integer of its own size); cvtss2sd and
        // cvtsd2ss convert the other scalar.
        const int from = w1 == 16 ? 12 - scalar : (w1 ? w1 : 4);
        MicroInstruction *m =
            Emit(kExprCast, scalar, 0, SseOperand(ops_[0], scalar, scalar), SseOperand(ops_[1], from, from));
        if (m)
            m->compareKind = static_cast<uint8_t>(kExprFloatConstant);
        return m != nullptr;
    }
    case X86Class::kSseToInt: {
        // cvttsd2si r, xmm/m64 (cvttss2si: m32), truncating.
        const int from = ops_[0] && strstr(insn_->mnemonic, "ss2") ? 4 : 8;
        const int d = w0 ? w0 : 4;
        return Emit(kExprCast, d, 0, Operand(ops_[0], d), SseOperand(ops_[1], from, from));
    }
    default:
        return false;
    }
}

int Translator::StackIndex(const char *text)
{
    text = SkipBlanks(text);
    if (text[0] == 's' && text[1] == 't' && text[2] >= '0' && text[2] <= '7' && *SkipBlanks(text + 3) == 0)
        return text[2] - '0';
    return -1;
}

Location *Translator::St(int i)
{
    // By the register list's own numbers (the definition table that
    // FindRegister searches numbers the x86 ones as x86_64 does). With the
    // depth known, st(i) is the register of its place from the bottom, so
    // st(-1) is the one a push fills.
    const int fp0 = cpu_.is64 ? kX64Fp0 : kX86Fp0;
    if (Slots())
        return Reg(fp0 + ((cpu_.floatDepth - 1 - i) & 7));
    return Reg(fp0 + i);
}

// floating: the value is a float, double or long double in memory (fld m),
// which the load marks as such.
bool Translator::Push(Location *value, bool floating)
{
    if (!Slots())
        for (int i = 7; i > 0; --i)
            if (!Emit(kExprAssign, 8, 0, St(i), St(i - 1)))
                return false;
    MicroInstruction *m = Emit(kExprAssign, 8, 0, Slots() ? St(-1) : St(0), value);
    if (m && floating)
        m->compareKind = static_cast<uint8_t>(kExprFloatConstant);
    return m != nullptr;
}

bool Translator::PopStack()
{
    if (Slots())
        return true;
    for (int i = 0; i < 7; ++i)
        if (!Emit(kExprAssign, 8, 0, St(i), St(i + 1)))
            return false;
    return true;
}

bool Translator::X87(X86Class cls, const char *mnemonic)
{
    if (!X87Code(cls, mnemonic))
        return false;
    // A pop alone (fstp st0) moves no value when the registers are named by
    // their place.
    return code_.Count() > 0 || Emit(kExprConstant, 1, 0, Const(0, 1));
}

bool Translator::X87Code(X86Class cls, const char *mnemonic)
{
    // The operand of one-operand forms; of "fcomi st0, st1" and
    // "fxch st0, st1" the second.
    const char *operand = opCount_ > 0 ? ops_[opCount_ - 1] : nullptr;
    const int index = operand ? StackIndex(operand) : -1;
    const int size = operand && index < 0 ? (Width(operand) ? Width(operand) : 8) : 8;
    switch (cls) {
    case X86Class::kFld: {
        if (!operand) {
            if (strcmp(mnemonic, "fld1") != 0 && strcmp(mnemonic, "fldz") != 0)
                return false;
            return Push(Const(mnemonic[3] == '1' ? 1 : 0, 8));
        }
        if (index < 0)
            return Push(Operand(operand, size), true);
        if (Slots())
            return Push(St(index));
        // The register is read before the stack moves.
        Location *t = Temp(8);
        return Emit(kExprAssign, 8, 0, t, St(index)) && Push(Copy(t));
    }
    case X86Class::kFild: {
        if (!operand || index >= 0)
            return false;
        Location *t = Slots() ? St(-1) : Temp(8);
        MicroInstruction *m = Emit(kExprCast, 8, 0, t, Operand(operand, size));
        if (!m)
            return false;
        m->compareKind = static_cast<uint8_t>(kExprFloatConstant);
        return Slots() || Push(Copy(t));
    }
    case X86Class::kFst:
    case X86Class::kFstp:
        if (!operand)
            return false;
        if (index < 0) {
            // A float, double or long double stored to memory.
            MicroInstruction *m = Emit(kExprAssign, size, 0, Operand(operand, size), St(0));
            if (!m)
                return false;
            m->compareKind = static_cast<uint8_t>(kExprFloatConstant);
        } else if (index != 0 && !Emit(kExprAssign, 8, 0, St(index), St(0))) {
            return false;
        }
        if (cls == X86Class::kFst)
            return true;
        return PopStack();
    case X86Class::kFist:
    case X86Class::kFistp: {
        if (!operand || index >= 0)
            return false;
        if (!Emit(kExprCast, size, 0, Operand(operand, size), St(0)))
            return false;
        return cls == X86Class::kFist || PopStack();
    }
    case X86Class::kFcomi:
    case X86Class::kFcomip: {
        if (index < 0)
            return false;
        MicroInstruction *m = Emit(kExprCompare, 8, 15, Reg(kEflags), St(0), St(index));
        if (!m)
            return false;
        m->compareKind = static_cast<uint8_t>(kExprFloatConstant);
        return cls == X86Class::kFcomi || PopStack();
    }
    case X86Class::kFxch: {
        const int other = operand ? index : 1;
        if (other < 0)
            return false;
        if (other == 0)
            return true;
        Location *t = Temp(8);
        return Emit(kExprAssign, 8, 0, t, St(0)) && Emit(kExprAssign, 8, 0, St(0), St(other)) &&
               Emit(kExprAssign, 8, 0, St(other), Copy(t));
    }
    case X86Class::kFarith:
    case X86Class::kFarithPop:
    case X86Class::kFiarith:
        return X87Arithmetic(cls, mnemonic);
    case X86Class::kFchs:
        if (opCount_ != 0)
            return false;
        return Emit(kExprSub, 8, 0, St(0), Const(0, 8), St(0));
    case X86Class::kFldcw:
    case X86Class::kFnstcw:
    case X86Class::kFnstsw:
    case X86Class::kFninit:
        return X87Control(cls);
    case X86Class::kFabs:
    case X86Class::kFsqrt:
        return opCount_ == 0 &&
               EmitIntrinsic(cls == X86Class::kFabs ? kIntrinsicFabs : kIntrinsicSqrt, 8, St(0), St(0));
    case X86Class::kFxam:
        // The class of st0 in the condition bits C3 C2 C1 C0 of the status
        // word, which fnstsw then reads.
        return opCount_ == 0 && EmitIntrinsic(kIntrinsicFxam, 4, StatusWord(), St(0));
    case X86Class::kFcmov: {
        // The condition after "fcmov", as cmov spells it.
        const int kind = SuffixKind(mnemonic + 5);
        if (kind == 0 || opCount_ != 2 || StackIndex(ops_[0]) != 0 || index < 0)
            return false;
        MicroInstruction *m = Emit(kExprSelect, 8, 0, St(0), St(index), St(0));
        if (m)
            m->compareKind = static_cast<uint8_t>(kind);
        return m != nullptr;
    }
    default:
        return false;
    }
}

bool Translator::X87Control(X86Class cls)
{
    static const char kControlWord[] = "__fpcw";
    const size_t n = sizeof kControlWord - 1;
    if (cls == X86Class::kFninit)
        return opCount_ == 0 && Emit(kExprAssign, 2, 0, Named(kControlWord, n, 2), Const(0x37f, 2)) &&
               Emit(kExprAssign, 4, 0, StatusWord(), Const(0, 4));
    if (opCount_ != 1)
        return false;
    Location *place = Operand(ops_[0], 2);
    if (!place || (cls != X86Class::kFnstsw && !(place->flags & kLocMemory)))
        return false;
    switch (cls) {
    case X86Class::kFldcw: return Emit(kExprAssign, 2, 0, Named(kControlWord, n, 2), place);
    case X86Class::kFnstcw: return Emit(kExprAssign, 2, 0, place, Named(kControlWord, n, 2));
    default: return Emit(kExprAssign, 2, 0, place, StatusWord());
    }
}

bool Translator::X87Arithmetic(X86Class cls, const char *mnemonic)
{
    // fadd/fsub/fsubr/fmul/fdiv/fdivr, their popping forms and those with an
    // integer in memory (fiadd ...): the operation after the "f" or "fi".
    const char *name = mnemonic + (cls == X86Class::kFiarith ? 2 : 1);
    static const struct {
        const char *name;
        uint32_t op;
        bool reversed;
    } kOps[] = {{"add", kExprAdd, false}, {"sub", kExprSub, false}, {"subr", kExprSub, true},
                {"mul", kExprMul, false}, {"div", kExprDiv, false}, {"divr", kExprDiv, true}};
    size_t n = strlen(name);
    if (cls == X86Class::kFarithPop) {
        if (n == 0 || name[n - 1] != 'p')
            return false;
        --n;
    }
    uint32_t op = 0;
    bool reversed = false;
    bool found = false;
    for (const auto &row : kOps)
        if (strlen(row.name) == n && strncmp(row.name, name, n) == 0) {
            op = row.op;
            reversed = row.reversed;
            found = true;
        }
    if (!found)
        return false;
    // The register written and the value combined with it.
    int dest = 0;
    Location *source = nullptr;
    if (opCount_ == 0) {
        // "faddp": st1 = st1 + st0, then the pop.
        if (cls != X86Class::kFarithPop)
            return false;
        dest = 1;
        source = St(0);
    } else if (opCount_ == 1) {
        if (StackIndex(ops_[0]) >= 0)
            return false;
        int size = Width(ops_[0]);
        if (size == 0)
            size = cls == X86Class::kFiarith ? 4 : 8;
        if (cls == X86Class::kFiarith) {
            // The integer, converted first.
            source = Temp(8);
            MicroInstruction *m = Emit(kExprCast, 8, 0, source, Operand(ops_[0], size));
            if (!m)
                return false;
            m->compareKind = static_cast<uint8_t>(kExprFloatConstant);
            source = Copy(source);
        } else {
            source = Operand(ops_[0], size);
        }
    } else if (opCount_ == 2) {
        dest = StackIndex(ops_[0]);
        const int from = StackIndex(ops_[1]);
        if (dest < 0 || from < 0 || (dest != 0 && from != 0) || cls == X86Class::kFiarith)
            return false;
        source = St(from);
    } else {
        return false;
    }
    if (cls == X86Class::kFarithPop && (opCount_ == 1 || dest == 0))
        return false;
    Location *target = St(dest);
    MicroInstruction *m = Emit(op, 8, 0, target, reversed ? source : St(dest), reversed ? St(dest) : source);
    if (!m)
        return false;
    // fadd m32fp/m64fp reads a float or double from memory.
    if (cls == X86Class::kFarith && opCount_ == 1)
        m->compareKind = static_cast<uint8_t>(kExprFloatConstant);
    return cls != X86Class::kFarithPop || PopStack();
}

bool Translator::Run(const Instruction &insn)
{
    if (!insn.mnemonic)
        return false;
    // The long no-operations of code alignment ("o16 nop [cs:rax+rax+0x0]",
    // the operand-size prefix printed as a word of its own).
    if ((strcmp(insn.mnemonic, "o16") == 0 || strcmp(insn.mnemonic, "o32") == 0) && insn.operands[0] &&
        strncmp(insn.operands[0], "nop", 3) == 0 && (insn.operands[0][3] == ' ' || insn.operands[0][3] == 0))
        return Emit(kExprConstant, 1, 0, Const(0, 1));
    // "lock OP ...": the operation itself (its effect on one thread).
    if (strcmp(insn.mnemonic, "lock") == 0 && insn.operands[0] && !insn_) {
        const char *rest = strstr(insn.text, "lock");
        Instruction inner = insn;
        snprintf(inner.text, sizeof inner.text, "%s", SkipBlanks(rest + 4));
        inner.SplitOperands();
        insn_ = &insn;
        return inner.mnemonic && strcmp(inner.mnemonic, "lock") != 0 && Run(inner);
    }
    // "a32 call T" in 64-bit code (the linker's relaxed call through the
    // GOT): the address-size prefix changes nothing of a relative call.
    if (strcmp(insn.mnemonic, "a32") == 0 && cpu_.is64 && insn.operands[0] && !insn_ &&
        strncmp(insn.operands[0], "call ", 5) == 0) {
        Instruction inner = insn;
        snprintf(inner.text, sizeof inner.text, "%s", insn.operands[0]);
        inner.SplitOperands();
        insn_ = &insn;
        return inner.mnemonic && strcmp(inner.mnemonic, "call") == 0 && Run(inner);
    }
    const X86MnemonicRow *row = FindX86Mnemonic(insn.mnemonic);
    X86Class cls = row ? row->cls : X86Class::kNone;
    if (cls == X86Class::kNone)
        return RepString(insn.text);
    for (int i = 0; i <= Instruction::kMaxOperands && insn.operands[i]; ++i)
        ops_[opCount_++] = insn.operands[i];
    insn_ = &insn;
    if (cls >= X86Class::kSseMove && cls <= X86Class::kSseUnpackLow)
        return Sse(cls, row->size);
    if (cls >= X86Class::kFld && cls <= X86Class::kFcmov)
        return X87(cls, insn.mnemonic);
    return Translate(*row, insn.mnemonic);
}

bool Translator::Translate(const X86MnemonicRow &row, const char *mnemonic)
{
    const X86Class cls = row.cls;
    // The operand size: the mnemonic's own, else what the destination (or,
    // for two operands of one size, the source) says, else 4.
    int d = row.size;
    if (cls == X86Class::kSetcc)
        d = 1; // a set writes one byte, "setg [eax]" too
    if (d == 0) {
        d = OpWidth(0);
        bool sameSize = cls == X86Class::kAdd || cls == X86Class::kAnd || cls == X86Class::kOr ||
                        cls == X86Class::kXor || cls == X86Class::kSub || cls == X86Class::kCmp ||
                        cls == X86Class::kTest || cls == X86Class::kMov || cls == X86Class::kCmov ||
                        cls == X86Class::kAdc || cls == X86Class::kSbb || cls == X86Class::kXchg ||
                        cls == X86Class::kCmpxchg || cls == X86Class::kXadd;
        if (d == 0 && sameSize)
            d = OpWidth(1);
        if (d == 0)
            d = cls == X86Class::kPush || cls == X86Class::kPop ? cpu_.pointerSize : 4;
    }

    switch (cls) {
    case X86Class::kTest: return Test(d);
    case X86Class::kShl:
    case X86Class::kShr:
    case X86Class::kSar:
        return Shift(cls, d);
    case X86Class::kMul: return Multiply(d, mnemonic);
    case X86Class::kBsf:
    case X86Class::kBsr:
        return BitScan(cls, d);
    case X86Class::kDiv: return Divide(d);
    case X86Class::kXchg:
    case X86Class::kCmpxchg:
    case X86Class::kXadd:
        return Exchange(cls, d);
    case X86Class::kHalt: return EmitIntrinsic(kIntrinsicHalt, 0, nullptr, nullptr);
    case X86Class::kTrap: return EmitIntrinsic(kIntrinsicTrap, 0, nullptr, nullptr);
    case X86Class::kBreak: return EmitIntrinsic(kIntrinsicBreak, 0, nullptr, nullptr);
    case X86Class::kIn:
    case X86Class::kOut:
        return Port(cls);
    case X86Class::kInString:
    case X86Class::kOutString:
        return PortString(cls, mnemonic);
    case X86Class::kSyscall:
    case X86Class::kSysenter:
    case X86Class::kInterrupt:
        return SystemCall(cls);
    case X86Class::kTimeStamp:
    case X86Class::kCpuid:
    case X86Class::kReadMsr:
    case X86Class::kWriteMsr:
    case X86Class::kInterruptFlag:
        return MachineState(cls, mnemonic);
    case X86Class::kSseUnpackLowDouble: {
        // The destination's low double stays as it is: no operation on
        // what the scalar model holds of an xmm register.
        Location *dest = opCount_ == 2 ? Op(0, 16) : nullptr;
        return dest && dest->kind == kLocRegister && Width(ops_[0]) == 16 && Emit(kExprConstant, 1, 0, Const(0, 1));
    }
    case X86Class::kAdc:
    case X86Class::kSbb:
        return Carry(cls, d);
    case X86Class::kShld:
    case X86Class::kShrd:
        return DoubleShift(cls, d);
    case X86Class::kBt:
    case X86Class::kBts:
    case X86Class::kBtr:
    case X86Class::kBtc:
        return BitTest(cls, d);
    case X86Class::kRol:
    case X86Class::kRor:
        return Rotate(cls, d);
    case X86Class::kBswap: return ByteSwap(d);
    case X86Class::kCwde: return Emit(kExprAssign, 4, 0, Reg("eax"), Reg("ax"));
    case X86Class::kCdqe: return cpu_.is64 && Emit(kExprAssign, 8, 0, Reg("rax"), Reg("eax"));
    case X86Class::kCdq: {
        // edx = eax >> 31 (signed): all ones for a negative eax, else 0.
        const bool quad = strcmp(mnemonic, "cqo") == 0, word = strcmp(mnemonic, "cwd") == 0;
        if (quad && !cpu_.is64)
            return false;
        const int size = quad ? 8 : word ? 2 : 4;
        return Emit(kExprSar, size, 0, Reg(quad ? "rdx" : word ? "dx" : "edx"), Reg(quad ? "rax" : word ? "ax" : "eax"),
                    Const(size * 8 - 1, size));
    }
    case X86Class::kPush:
    case X86Class::kPop:
        return opCount_ >= 1 && Emit(cls == X86Class::kPush ? kExprPush : kExprPop, d, 0, Op(0, d));
    case X86Class::kLeave: {
        int p = cpu_.pointerSize;
        int sp = cpu_.GetSPRegister(), fp = cpu_.GetFPRegister();
        return Emit(kExprAssign, p, 0, Reg(sp), Reg(fp)) && Emit(kExprPop, p, 0, Reg(fp));
    }
    case X86Class::kNop: return Emit(kExprConstant, 1, 0, Const(0, 1));
    case X86Class::kCall: return Target(kExprCall);
    case X86Class::kJmp: return Target(kExprGoto);
    case X86Class::kJcc: return ConditionalJump(mnemonic);
    case X86Class::kRet:
        if (opCount_ >= 1)
            return Emit(kExprReturn, cpu_.pointerSize, 0, Op(0, 4));
        return Emit(kExprReturn, cpu_.pointerSize, 0, nullptr);
    case X86Class::kSetcc: return SetCondition(mnemonic, d);
    case X86Class::kCmov: return ConditionalMove(mnemonic, d);
    default: return Binary(cls, d);
    }
}

} // namespace

Location *X86Processor::ParseOperand(InsnCode &code, const char *text, int size)
{
    Translator translator(*this, code);
    Location *loc = translator.Operand(text, size);
    // A failed operand's records stay in the pool until its owner resets it.
    return translator.Failed() ? nullptr : loc;
}

bool X86Processor::TranslateInsn(InsnCode &code, const Instruction &insn)
{
    code.items.RemoveAll();
    code.translated = 0;
    Translator translator(*this, code);
    bool made = translator.Run(insn);
    if (!made || translator.Failed() || code.Count() == 0) {
        // Nothing half-made is kept: the instruction stays untranslated (its
        // records stay in the pools until their owner resets them).
        code.items.RemoveAll();
        return false;
    }
    code.translated = 1;
    return true;
}

namespace {

// The classes translated from operand forms; the others read the text.
bool TranslatesForms(X86Class cls)
{
    switch (cls) {
    case X86Class::kAdd: case X86Class::kAnd: case X86Class::kOr: case X86Class::kXor:
    case X86Class::kSub: case X86Class::kInc: case X86Class::kDec: case X86Class::kCmp:
    case X86Class::kTest: case X86Class::kShl: case X86Class::kShr: case X86Class::kSar:
    case X86Class::kMul: case X86Class::kDiv: case X86Class::kNeg: case X86Class::kNot:
    case X86Class::kAdc: case X86Class::kSbb: case X86Class::kShld: case X86Class::kShrd:
    case X86Class::kMov: case X86Class::kMovsx: case X86Class::kMovzx: case X86Class::kLea:
    case X86Class::kCwde: case X86Class::kCdqe: case X86Class::kCdq: case X86Class::kPush: case X86Class::kPop:
    case X86Class::kLeave: case X86Class::kNop: case X86Class::kCall: case X86Class::kJmp:
    case X86Class::kJcc: case X86Class::kRet: case X86Class::kSetcc: case X86Class::kCmov:
    case X86Class::kXchg: case X86Class::kCmpxchg: case X86Class::kXadd: case X86Class::kHalt:
    case X86Class::kTrap: case X86Class::kBreak: case X86Class::kIn: case X86Class::kOut:
        return true;
    default:
        return false;
    }
}

// The translation row of a mnemonic name, and in `spaced` whether the name
// holds a blank (a word before the mnemonic): a name that is the decoder's
// own spelling of its mnemonic (most are) is answered by number, others by
// text.
const X86MnemonicRow *RowOfMnemonic(ZydisMnemonic mnemonic, const char *name, bool &spaced)
{
    // Each mnemonic's spelling beside its answers (all constant once made).
    struct Spelled {
        const char *name;
        const X86MnemonicRow *row;
        bool spaced;
    };
    static const std::vector<Spelled> rows = [] {
        std::vector<Spelled> made(static_cast<size_t>(ZYDIS_MNEMONIC_MAX_VALUE) + 1, Spelled{nullptr, nullptr, false});
        for (size_t m = 0; m < made.size(); ++m) {
            made[m].name = Udis86MnemonicName(static_cast<ZydisMnemonic>(m));
            made[m].row = FindX86Mnemonic(made[m].name);
            made[m].spaced = strchr(made[m].name, ' ') != nullptr;
        }
        return made;
    }();
    const size_t m = static_cast<size_t>(mnemonic);
    if (m < rows.size() && name == rows[m].name) {
        spaced = rows[m].spaced;
        return rows[m].row;
    }
    spaced = strchr(name, ' ') != nullptr;
    return FindX86Mnemonic(name);
}

// The translation of an instruction from its mnemonic's row (none: no
// translation) and printed operand forms: micro-instructions in `code`, or
// none and the instruction untranslated. True.
bool TranslateForms(X86Processor &cpu, InsnCode &code, const X86MnemonicRow *row, const char *mnemonic,
                    const OperandForm *forms, int count)
{
    code.items.RemoveAll();
    code.translated = 0;
    if (!row || row->cls == X86Class::kNone)
        return true; // no translation (only "rep stos" and "rep movs" have one)
    Translator translator(cpu, code);
    bool made = translator.Run(*row, mnemonic, forms, count);
    if (!made || translator.Failed() || code.Count() == 0) {
        code.items.RemoveAll();
        return true;
    }
    code.translated = 1;
    return true;
}

// Translates the instruction in the decoder state from its operands, as
// TranslateInsn would translate its text; false when the text has to be
// read (prefix words, operands the forms do not describe, classes that
// read the text), with `code` untouched.
bool TranslateDecoded(X86Processor &cpu, InsnCode &code, const ud &u)
{
    const Udis86InsnInfo info = Udis86Describe(u.insn, u.operand, u.dis_mode);
    const Udis86Prefixes pfx = Udis86ReadPrefixes(u.insn);
    if (info.printO16 || info.printAdr || pfx.lock || (info.isString && (pfx.rep || pfx.repne)) ||
        info.st0First || !info.mnemonic || !info.mnemonic[0])
        return false;
    bool spaced = false;
    const X86MnemonicRow *row = RowOfMnemonic(u.insn.mnemonic, info.mnemonic, spaced);
    if (spaced)
        return false;
    const X86Class cls = row ? row->cls : X86Class::kNone;
    if (cls != X86Class::kNone && !TranslatesForms(cls))
        return false;
    // ReadForms makes each form it counts, and only those are read: the
    // slots are not cleared first.
    union FormSlots {
        FormSlots() {}
        OperandForm items[Instruction::kMaxOperands];
    } slots;
    OperandForm *forms = slots.items;
    int count = 0;
    if (cls != X86Class::kNone) {
        if (!ReadForms(cpu, u, info, pfx, forms, count))
            return false;
        for (int i = 0; i < count; ++i)
            if (forms[i].distance && cls != X86Class::kCall && cls != X86Class::kJmp)
                return false;
    }
    return TranslateForms(cpu, code, row, info.mnemonic, forms, count);
}

// Translates the instruction X86PlainForms read from its bytes as
// TranslateDecoded translates the decoder's reading of the same bytes;
// false when the decoder's reading has to be made, with `code` untouched.
bool TranslatePlain(X86Processor &cpu, InsnCode &code, const X86PlainInsn &plain)
{
    // Each mnemonic's spelling and row, when its forms can be translated
    // (a spelling, no blank in it, a class read from forms or none): made
    // once from constant tables, so it never changes.
    struct Plain {
        const char *name = nullptr;  // null: through the decoder
        const X86MnemonicRow *row = nullptr;
    };
    static const std::vector<Plain> plainRows = [] {
        std::vector<Plain> made(static_cast<size_t>(ZYDIS_MNEMONIC_MAX_VALUE) + 1);
        for (size_t m = 0; m < made.size(); ++m) {
            const ZydisMnemonic mnemonic = static_cast<ZydisMnemonic>(m);
            const char *name = Udis86MnemonicName(mnemonic);
            bool spaced = false;
            const X86MnemonicRow *row = name[0] ? RowOfMnemonic(mnemonic, name, spaced) : nullptr;
            const X86Class cls = row ? row->cls : X86Class::kNone;
            if (name[0] && !spaced && (cls == X86Class::kNone || TranslatesForms(cls)))
                made[m] = Plain{name, row};
        }
        return made;
    }();
    const size_t m = static_cast<size_t>(plain.mnemonic);
    if (m >= plainRows.size() || !plainRows[m].name || !cpu.KnowsFormRegisters(plain))
        return false;
    const X86MnemonicRow *row = plainRows[m].row;
    const X86Class cls = row ? row->cls : X86Class::kNone;
    for (int i = 0; i < plain.count; ++i)
        if (plain.forms[i].distance && cls != X86Class::kCall && cls != X86Class::kJmp)
            return false;
    code.length = plain.length;
    code.floatStack = InsnCode::kFloatStackNone;
    code.floatPush = 0;
    code.floatNeed = 0;
    return TranslateForms(cpu, code, row, plainRows[m].name, plain.forms, plain.count);
}

} // namespace

bool X86Processor::KnowsFormRegisters(const X86PlainInsn &plain)
{
    for (int i = 0; i < plain.count; ++i) {
        const OperandForm &f = plain.forms[i];
        if (f.kind == OperandForm::kRegister && LookUpRegister(*this, f.reg).number < 0)
            return false;
        if (f.kind == OperandForm::kMemory) {
            if (f.base != ZYDIS_REGISTER_NONE && !f.rip && LookUpRegister(*this, f.base).number < 0)
                return false;
            if (f.index != ZYDIS_REGISTER_NONE && LookUpRegister(*this, f.index).number < 0)
                return false;
            if (f.rip && !f.minus && !f.plus)
                return false;
        }
    }
    return true;
}

bool X86Processor::DecodedForms(X86PlainInsn &out)
{
    const ud &u = DecoderState();
    const Udis86InsnInfo info = Udis86Describe(u.insn, u.operand, u.dis_mode);
    const Udis86Prefixes pfx = Udis86ReadPrefixes(u.insn);
    if (info.printO16 || info.printAdr || pfx.lock || (info.isString && (pfx.rep || pfx.repne)) ||
        info.st0First || !info.mnemonic || !info.mnemonic[0] || info.mnemonic != Udis86MnemonicName(u.insn.mnemonic))
        return false;
    OperandForm forms[Instruction::kMaxOperands];
    int count = 0;
    if (!ReadForms(*this, u, info, pfx, forms, count) || count > 3)
        return false;
    out.length = static_cast<int>(u.inp_ctr);
    out.mnemonic = u.insn.mnemonic;
    out.count = count;
    std::copy(forms, forms + count, out.forms);
    return true;
}

namespace {

// The effect of an x87 instruction on the register stack: the registers it
// pushes (negative: pops) and the values it reads below the top.
void DescribeFloatStack(const ud &u, InsnCode &code)
{
    struct Effect {
        ZydisMnemonic mnemonic;
        int8_t push;
        uint8_t need;
    };
    static const Effect kEffects[] = {
        {ZYDIS_MNEMONIC_FLD, 1, 0}, {ZYDIS_MNEMONIC_FILD, 1, 0}, {ZYDIS_MNEMONIC_FBLD, 1, 0},
        {ZYDIS_MNEMONIC_FLD1, 1, 0}, {ZYDIS_MNEMONIC_FLDZ, 1, 0}, {ZYDIS_MNEMONIC_FLDPI, 1, 0},
        {ZYDIS_MNEMONIC_FLDL2E, 1, 0}, {ZYDIS_MNEMONIC_FLDL2T, 1, 0}, {ZYDIS_MNEMONIC_FLDLG2, 1, 0},
        {ZYDIS_MNEMONIC_FLDLN2, 1, 0}, {ZYDIS_MNEMONIC_FPTAN, 1, 1}, {ZYDIS_MNEMONIC_FSINCOS, 1, 1},
        {ZYDIS_MNEMONIC_FXTRACT, 1, 1},
        {ZYDIS_MNEMONIC_FSTP, -1, 1}, {ZYDIS_MNEMONIC_FSTPNCE, -1, 1}, {ZYDIS_MNEMONIC_FISTP, -1, 1},
        {ZYDIS_MNEMONIC_FISTTP, -1, 1}, {ZYDIS_MNEMONIC_FBSTP, -1, 1}, {ZYDIS_MNEMONIC_FADDP, -1, 2},
        {ZYDIS_MNEMONIC_FSUBP, -1, 2}, {ZYDIS_MNEMONIC_FSUBRP, -1, 2}, {ZYDIS_MNEMONIC_FMULP, -1, 2},
        {ZYDIS_MNEMONIC_FDIVP, -1, 2}, {ZYDIS_MNEMONIC_FDIVRP, -1, 2}, {ZYDIS_MNEMONIC_FCOMP, -1, 1},
        {ZYDIS_MNEMONIC_FUCOMP, -1, 1}, {ZYDIS_MNEMONIC_FICOMP, -1, 1}, {ZYDIS_MNEMONIC_FCOMIP, -1, 1},
        {ZYDIS_MNEMONIC_FUCOMIP, -1, 1}, {ZYDIS_MNEMONIC_FFREEP, -1, 0}, {ZYDIS_MNEMONIC_FYL2X, -1, 2},
        {ZYDIS_MNEMONIC_FYL2XP1, -1, 2}, {ZYDIS_MNEMONIC_FPATAN, -1, 2},
        {ZYDIS_MNEMONIC_FCOMPP, -2, 2}, {ZYDIS_MNEMONIC_FUCOMPP, -2, 2},
        {ZYDIS_MNEMONIC_FADD, 0, 1}, {ZYDIS_MNEMONIC_FSUB, 0, 1}, {ZYDIS_MNEMONIC_FSUBR, 0, 1},
        {ZYDIS_MNEMONIC_FMUL, 0, 1}, {ZYDIS_MNEMONIC_FDIV, 0, 1}, {ZYDIS_MNEMONIC_FDIVR, 0, 1},
        {ZYDIS_MNEMONIC_FIADD, 0, 1}, {ZYDIS_MNEMONIC_FISUB, 0, 1}, {ZYDIS_MNEMONIC_FISUBR, 0, 1},
        {ZYDIS_MNEMONIC_FIMUL, 0, 1}, {ZYDIS_MNEMONIC_FIDIV, 0, 1}, {ZYDIS_MNEMONIC_FIDIVR, 0, 1},
        {ZYDIS_MNEMONIC_FCOM, 0, 1}, {ZYDIS_MNEMONIC_FUCOM, 0, 1}, {ZYDIS_MNEMONIC_FICOM, 0, 1},
        {ZYDIS_MNEMONIC_FCOMI, 0, 1}, {ZYDIS_MNEMONIC_FUCOMI, 0, 1}, {ZYDIS_MNEMONIC_FST, 0, 1},
        {ZYDIS_MNEMONIC_FIST, 0, 1}, {ZYDIS_MNEMONIC_FXCH, 0, 1}, {ZYDIS_MNEMONIC_FCMOVB, 0, 1},
        {ZYDIS_MNEMONIC_FCMOVBE, 0, 1}, {ZYDIS_MNEMONIC_FCMOVE, 0, 1}, {ZYDIS_MNEMONIC_FCMOVNB, 0, 1},
        {ZYDIS_MNEMONIC_FCMOVNBE, 0, 1}, {ZYDIS_MNEMONIC_FCMOVNE, 0, 1}, {ZYDIS_MNEMONIC_FCMOVNU, 0, 1},
        {ZYDIS_MNEMONIC_FCMOVU, 0, 1}, {ZYDIS_MNEMONIC_FCHS, 0, 1}, {ZYDIS_MNEMONIC_FABS, 0, 1},
        {ZYDIS_MNEMONIC_FSQRT, 0, 1}, {ZYDIS_MNEMONIC_FRNDINT, 0, 1}, {ZYDIS_MNEMONIC_FSIN, 0, 1},
        {ZYDIS_MNEMONIC_FCOS, 0, 1}, {ZYDIS_MNEMONIC_F2XM1, 0, 1}, {ZYDIS_MNEMONIC_FXAM, 0, 0},
        {ZYDIS_MNEMONIC_FTST, 0, 1}, {ZYDIS_MNEMONIC_FPREM, 0, 2}, {ZYDIS_MNEMONIC_FPREM1, 0, 2},
        {ZYDIS_MNEMONIC_FSCALE, 0, 2}, {ZYDIS_MNEMONIC_FLDCW, 0, 0}, {ZYDIS_MNEMONIC_FNSTCW, 0, 0},
        {ZYDIS_MNEMONIC_FNSTSW, 0, 0}, {ZYDIS_MNEMONIC_FNCLEX, 0, 0}, {ZYDIS_MNEMONIC_FNOP, 0, 0},
        {ZYDIS_MNEMONIC_FWAIT, 0, 0}, {ZYDIS_MNEMONIC_FFREE, 0, 0}, {ZYDIS_MNEMONIC_FNSTENV, 0, 0},
        {ZYDIS_MNEMONIC_FXSAVE, 0, 0}, {ZYDIS_MNEMONIC_FXSAVE64, 0, 0}, {ZYDIS_MNEMONIC_FDISI8087_NOP, 0, 0},
        {ZYDIS_MNEMONIC_FENI8087_NOP, 0, 0}, {ZYDIS_MNEMONIC_FSETPM287_NOP, 0, 0},
    };
    const ZydisMnemonic mnemonic = u.insn.mnemonic;
    // Reloading, resetting or turning the stack: the depth after them is not
    // known.
    switch (mnemonic) {
    case ZYDIS_MNEMONIC_FNINIT: case ZYDIS_MNEMONIC_FLDENV: case ZYDIS_MNEMONIC_FRSTOR:
    case ZYDIS_MNEMONIC_FNSAVE: case ZYDIS_MNEMONIC_FXRSTOR: case ZYDIS_MNEMONIC_FXRSTOR64:
    case ZYDIS_MNEMONIC_FDECSTP: case ZYDIS_MNEMONIC_FINCSTP: case ZYDIS_MNEMONIC_FEMMS:
        code.floatStack = InsnCode::kFloatStackUnknown;
        return;
    default:
        break;
    }
    // The row of each mnemonic, found by number: most instructions are not
    // x87 ones and look at one entry.
    static const std::vector<const Effect *> rowOf = [] {
        std::vector<const Effect *> made(static_cast<size_t>(ZYDIS_MNEMONIC_MAX_VALUE) + 1, nullptr);
        for (const Effect &effect : kEffects) {
            const size_t m = static_cast<size_t>(effect.mnemonic);
            if (m < made.size() && !made[m])
                made[m] = &effect;
        }
        return made;
    }();
    const size_t row = static_cast<size_t>(mnemonic);
    if (row < rowOf.size() && rowOf[row]) {
        const Effect &effect = *rowOf[row];
        int need = effect.need;
        unsigned visible = u.insn.operand_count_visible;
        if (visible > ZYDIS_MAX_OPERAND_COUNT_VISIBLE)
            visible = ZYDIS_MAX_OPERAND_COUNT_VISIBLE;
        for (unsigned i = 0; i < visible; ++i) {
            const ZydisDecodedOperand &op = u.operand[i];
            if (op.type == ZYDIS_OPERAND_TYPE_REGISTER && op.reg.value >= ZYDIS_REGISTER_ST0 &&
                op.reg.value <= ZYDIS_REGISTER_ST7 && (op.actions & ZYDIS_OPERAND_ACTION_MASK_READ)) {
                const int index = op.reg.value - ZYDIS_REGISTER_ST0;
                if (index + 1 > need)
                    need = index + 1;
            }
        }
        code.floatStack = InsnCode::kFloatStackKnown;
        code.floatPush = effect.push;
        code.floatNeed = static_cast<uint8_t>(need);
        return;
    }
}

} // namespace

bool X86Processor::GenerateCode(InsnCode &code, const uint8_t *bytes, uint16_t length, PoolAllocator *nodes,
                                PoolAllocator *locations)
{
    nodePool = nodes;
    locPool = locations;
    code.translated = 0;
    code.length = 1;
    code.items.RemoveAll();
    if (!bytes || length == 0)
        return true;
    // Only the bytes the caller gave are read.
    const int available = length < Instruction::kByteCount ? length : Instruction::kByteCount;
    const int mode = is64 ? 64 : 32;
    // The most common instructions are read from their bytes (none of
    // them touches the x87 stack), the others through the decoder.
    X86PlainInsn plain;
    if (X86PlainForms(bytes, available, mode, code.address.Value(), plain) && TranslatePlain(*this, code, plain))
        return true;
    int decoded = Decode(bytes, mode, code.address, available);
    if (decoded <= 0)
        return true;
    code.length = decoded;
    ud &u = DecoderState();
    code.floatStack = InsnCode::kFloatStackNone;
    code.floatPush = 0;
    code.floatNeed = 0;
    DescribeFloatStack(u, code);
    if (TranslateDecoded(*this, code, u))
        return true;
    // The text, split into mnemonic and operands, for what the forms do not
    // describe.
    Instruction insn;
    insn.address = code.address;
    insn.mode = static_cast<int16_t>(mode);
    memcpy(insn.bytes, bytes, static_cast<size_t>(available));
    ud_translate_intel(&u);
    snprintf(insn.text, sizeof insn.text, "%s", ud_insn_asm(&u));
    insn.length = static_cast<uint16_t>(decoded);
    insn.SplitOperands();
    TranslateInsn(code, insn);
    return true;
}
