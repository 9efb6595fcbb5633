// Sparc: the processor named "Sparc", a 32-bit big-endian SPARC. It decodes
// through the SPARC decoder, classifies the decoder's text for code
// discovery and translates a set of mnemonics into micro-instructions, the
// instruction in the delay slot of a transfer included.
#pragma once

#include <cstdint>
#include <memory>

#include "processors/GlibcCompiler.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "processors/sparc/SparcRegisterTable.h"

struct SparcInsn;
struct SparcOperand;
struct SparcTerm;

// The one static SPARC processor, reached through GetSparcProcessor.
class Sparc : public Processor {
public:
    // Named "Sparc", properties 1, 4, 1, 4 and pointer size 4, with its
    // register list.
    Sparc();

    // Do nothing: the name stays "Sparc", no return instruction is written.
    void SetName(const char *text) override;
    void GetReturnInsn(uint8_t *buffer) override;
    int GetInsnAlignment() override { return 4; }
    // subcc sets the condition codes from its subtraction.
    bool MaskedResultSetsFlags() const override { return true; }
    int GetMinInsnLength() override { return 4; }
    // A transfer and its delay slot are read together (a call with the
    // unimp word of a struct return after its slot: 12).
    int GetMaxInsnLength() override { return 12; }
    // A call's result: the caller's %o0 (a callee that opened a window
    // left it in its %i0, a leaf in %o0); true.
    bool GetReturnLocation(Location &out) override;
    // The big-endian word at `bytes` decoded at the address taken as 32
    // bits, cut at textSize; 4. "?" when there are no bytes.
    int Disassemble(const uint8_t *bytes, Address &address, char *text, int textSize) override;
    // The list holds the 34 registers (whatever it held before); true.
    bool InitRegisters(GrowableArray<Register *> &list) override;
    // The translation's operand sizes are bits (32 for a word, 64 for a
    // double or a register pair); smaller sizes are bytes (a frame slot's
    // access).
    int AccessBytes(int size) const override { return size >= 16 ? size / 8 : size; }
    int GetPCRegister() override { return kSparcPCRegister; }
    int GetSPRegister() override { return kSparcSPRegister; }
    int GetFPRegister() override { return kSparcFPRegister; }
    int CallerRegister(int reg) const override;
    int CalleeRegister(int reg) const override;
    // DWARF numbers %g0-%g7, %o0-%o7, %l0-%l7, %i0-%i7 as this processor does (0-31); the
    // floating-point and special numbers above have no register here.
    int MapDwarfRegister(uint64_t number) override { return number < 32 ? (int)number : -1; }
    // Text, mode 32, mnemonic and operands, then the class: return, call or
    // integer branch with its target. A classified transfer has length 8
    // (it and its delay slot; 12 for a call with the unimp size word of a
    // struct return after its slot), everything else 4. True when
    // classified.
    bool DecodeInsn(Instruction &insn) override;
    // Fills the list with "_cdecl" and "__gccthiscall"; true.
    bool GetCallingConventions(GrowableArray<CallingConvention *> &list) override;
    // "_cdecl".
    CallingConvention *GetDefaultCallingConvention(const BinaryFile *file) override;
    // Finds main through the C library's start-up code at the entry ("glibc"
    // model); true when the start-up was recognised.
    bool IdentifyCompiler(Address entry, BinaryFile *file) override;
    // The micro-instructions of the instruction at `bytes` (`length` of them
    // readable). The InsnCode length is the one DecodeInsn gives: 8 (or
    // 12) for a classified transfer, whose delay-slot instruction is translated in
    // front of the transfer (an assembly placeholder when the slot has no
    // translation); 4 otherwise. False, with nothing appended, when the
    // instruction is not translated.
    bool GenerateCode(InsnCode &code, const uint8_t *bytes, uint16_t length,
                      PoolAllocator *nodePool, PoolAllocator *locPool) override;

    // Register number of a name without "%" ("fp" 30, "sp" 14, "o3" 11);
    // -1 for a name that is no integer register.
    static int RegisterNumber(const char *name);

    // The location of one operand text read with `size`: a register ("%g0"
    // the constant 0), a constant, a named location, or for "reg + x" and
    // "reg - x" a new temporary that an add or sub (appended to `code`)
    // computes; "[...]" gives the memory at the inside. None when a pool
    // record cannot be had.
    Location *ParseOperand(InsnCode &code, const char *text, int size);

    // Translates the decoded instruction (and its delay slot) into `code`;
    // false when it is not translated (the caller drops what was appended).
    bool TranslateInsn(InsnCode &code, const SparcInsn &insn);

    GlibcCompiler glibc{"glibc", this, GlibcStartup::kSparc}; // the one compiler model

private:
    std::unique_ptr<CallingConvention> conventions_[2]; // "_cdecl", "__gccthiscall"
    // One instruction without its delay slot; `inSlot` when it sits in the
    // delay slot of a transfer (a restore there is translated).
    bool TranslateOne(InsnCode &code, const SparcInsn &insn, bool inSlot);
    // The floating-point operations (FPop1, FPop2) by their word: compares,
    // moves, conversions and arithmetic; false for every other word.
    bool TranslateFloatOp(InsnCode &code, uint32_t word);
    // Floating-point register N holding a value of `bytes` (a double
    // names the even register of its pair).
    Location *FloatRegister(unsigned n, int bytes);
    // The condition of the last floating-point compare, which the fbcc
    // branches read: the register "fcc".
    Location *FloatConditionLoc();
    // Loads and stores of a floating-point register or of an integer
    // register pair (ldd, std).
    bool TranslateTransferData(InsnCode &code, const SparcInsn &insn, uint8_t value);
    // The memory operand `text` moved on by 4 bytes: the second word of a
    // register pair.
    Location *NextWord(InsnCode &code, const char *text, Location *first);
    // V9's movcc on %icc, %xcc or %fcc0 (SPARC V8+): rd = select
    // (condition, source, rd) on the flags the matching branch tests (the
    // one flags register stands for %icc and %xcc); "mova" a plain move.
    // The other %fcc fields and the conditions no branch is translated for
    // stay assembly.
    bool TranslateMoveOnCondition(InsnCode &code, const SparcInsn &insn);
    // V9's movr (movre, movrne, movrlz ...): rd = select (rs1 K 0, source,
    // rd), the register compared with 0 as the matching branch on a
    // register (brz ...) compares it, all 8 bytes:
    //   T = Compare (rs1, 0); rd = K(T, 0) ? source : rd
    bool TranslateMoveOnRegister(InsnCode &code, const SparcInsn &insn);
    // V9's 64-bit shifts, multiplication and division and ldx/stx of a
    // register, on the register read and written whole (8 bytes); false
    // for any other instruction (nothing appended).
    bool TranslateWide(InsnCode &code, const SparcInsn &insn);
    // A register operand of a 64-bit operation, 8 bytes wide (%g0 the
    // constant 0; other operands as ParseOperand gives them).
    Location *WideOperand(InsnCode &code, const char *text);
    // V9's fmovs/fmovd on a condition: a select, as movcc.
    bool TranslateFloatMove(InsnCode &code, const SparcInsn &insn);
    // V9's stx %g0, [A] (clrx): one 8-byte store of 0 at A, as std of a
    // double is. stx and ldx of another register, whose upper half the
    // 32-bit registers do not hold, stay assembly.
    bool TranslateClearDoubleWord(InsnCode &code, const SparcInsn &insn);
    // wr A, B, %y: y = A ^ B (y = A when B is 0), the high word that udiv
    // and sdiv divide with. The other state registers stay assembly.
    bool TranslateWriteY(InsnCode &code, const SparcInsn &insn);
    // umul and smul: the product's high word into %y (__umulh, __mulh),
    // then its low word into rd.
    bool TranslateMultiply(InsnCode &code, const SparcInsn &insn);
    // udiv: a division of the operands taken as unsigned numbers.
    bool TranslateUnsignedDivide(InsnCode &code, const SparcInsn &insn);
    // rd %y, rd: rd = y.
    bool TranslateReadY(InsnCode &code, const SparcInsn &insn);
    // addx and subx: a sum or difference with the carry of the last
    // compare; addx %g0, 0, rd and subx %g0, -1, rd the carry as a truth
    // value.
    bool TranslateCarry(InsnCode &code, const SparcInsn &insn);
    // The second source of andn, orn and xnor: a constant complemented in
    // place, anything else through T = ~x (a copy of T); null when a pool
    // record is missing or the operand does not parse.
    Location *ComplementOperand(InsnCode &code, const char *text);
    // A copy of the temporary `temp`, for one more use of it.
    Location *CopyLoc(const Location *temp);
    // The delay-slot word of `insn` at its address + 4; false when it is
    // missing, is itself a transfer or is not translated.
    bool TranslateDelaySlot(InsnCode &code, const SparcInsn &insn);
    // Appends the assembly placeholder (op 57) of the instruction at
    // `address`, which has no translation of its own.
    bool EmitPlaceholder(InsnCode &code, uint64_t address);
    // The delay slot's code, or its placeholder when it has none; false
    // only when a pool record is missing.
    bool SlotOrPlaceholder(InsnCode &code, const SparcInsn &insn);
    // The slot of V9's return, which runs in the caller's window once the
    // window is restored: its code with each register renamed as the
    // returning procedure names it, or its placeholder; false only when a
    // pool record is missing.
    bool WindowReturnSlot(InsnCode &code, const SparcInsn &insn);
    // The slot of an annulled conditional branch with comparison `kind` on
    // `flags`: its writes of registers as selects on that condition, or its
    // placeholder. A slot that stores to memory is guarded instead: a jump
    // on the opposite condition past the branch, then the slot's code
    // (`guarded` set). False only when a pool record is missing.
    bool AnnulledSlot(InsnCode &code, const SparcInsn &insn, uint8_t kind, Location *flags, bool &guarded);
    bool TranslateArithmetic(InsnCode &code, const SparcInsn &insn, uint32_t op, uint8_t value);
    bool TranslateBranch(InsnCode &code, const SparcInsn &insn);
    bool TranslateTransfer(InsnCode &code, const SparcInsn &insn);
    // restore: the window restore (%sp = %fp) when it writes %g0; in a
    // delay slot also its sum into the caller's register.
    bool TranslateRestore(InsnCode &code, const SparcInsn &insn, bool inSlot);
    Location *TermLocation(const SparcTerm &term, int size);
    Location *NamedLoc(const char *text, int length, int size);

    Register registerStore_[kSparcRegisterCount];  // what InitRegisters hands out
};

Processor *GetSparcProcessor();
