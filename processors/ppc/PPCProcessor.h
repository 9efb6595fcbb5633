// PPCProcessor: the processor named "PowerPC", a 32-bit big-endian PowerPC
// with the user-model registers. It decodes through the PowerPC decoder,
// classifies the decoder's text for code discovery and translates a fixed
// set of mnemonics into micro-instructions.
#pragma once

#include <cstdint>
#include <functional>

#include "processors/GlibcCompiler.h"
#include "processors/Processor.h"
#include "processors/ppc/PPCRegisterTable.h"

struct PPCInsn;
struct PPCOperand;

// The one static PowerPC processor, reached through GetPPCProcessor.
class PPCProcessor : public Processor {
public:
    // Named "PowerPC", properties 1, 4, 1, 4 and pointer size 4, with its
    // register list and its calling conventions.
    PPCProcessor();
    // Frees the conventions it made.
    ~PPCProcessor() override;

    // Does nothing: the name stays "PowerPC".
    void SetName(const char *text) override;
    int GetInsnAlignment() override { return 4; }
    void GetReturnInsn(uint8_t *buffer) override;
    int GetMinInsnLength() override { return 4; }
    int GetMaxInsnLength() override { return 4; }
    // r3, where a procedure leaves its integer result (kind 1); true.
    bool GetReturnLocation(Location &out) override;
    // The bits of the condition-register fields ("cr1:eq"): no call
    // passes a program value in one and no caller reads one after the
    // return (the volatile fields are scratch, a callee keeps the others
    // as it found them). A caller clears cr1:eq before calling a variadic
    // function to tell it no floating-point argument is in registers:
    // that is the calling rule's own signal, carried by the call itself.
    bool IsProcedureLocalName(const char *name) const override;
    // The big-endian word at `bytes` (four of them are read) decoded at the
    // address taken as 32 bits, copied into text up to textSize; 4.
    int Disassemble(const uint8_t *bytes, Address &address, char *text, int textSize) override;
    // The list holds the 36 registers of the register table, in order
    // (whatever it held before); true.
    bool InitRegisters(GrowableArray<Register *> &list) override;
    int GetPCRegister() override { return kPPCRegPC; }
    int GetSPRegister() override { return 1; }
    // r31: gcc's frames at -O0 set it with "mr r31,r1".
    int GetFPRegister() override { return 31; }
    // DWARF numbers r0-r31 as this processor does (0-31); the
    // floating-point and special numbers above have no register here.
    int MapDwarfRegister(uint64_t number) override { return number < 32 ? (int)number : -1; }
    // Text, length 4, mode 32, mnemonic and operands, then the class:
    // return (blr), jump (b, ba, bc on eq/ne/ge/le/gt/lt, bdnz, bdz, bctr)
    // or call (bl forms with an operand), with the target. True when it is
    // one of them. Fewer than four bytes never occur here: the record
    // always holds its whole byte buffer.
    bool DecodeInsn(Instruction &insn) override;
    // Empties the list, appends "_cdecl", "__thiscall" and
    // "__gccthiscall" when they exist; true, also with an empty list.
    bool GetCallingConventions(GrowableArray<CallingConvention *> &list) override;
    // "_cdecl".
    CallingConvention *GetDefaultCallingConvention(const BinaryFile *file) override;
    // Finds main through the C library's start-up code at the entry ("glibc"
    // model); true when the start-up was recognised.
    bool IdentifyCompiler(Address entry, BinaryFile *file) override;
    // The micro-instructions of the instruction at `bytes` (`length` of
    // them readable; fewer than 4 translate nothing). InsnCode length 4.
    // False, with nothing appended, when the mnemonic is not translated.
    bool GenerateCode(InsnCode &code, const uint8_t *bytes, uint16_t length,
                      PoolAllocator *nodePool, PoolAllocator *locPool) override;

    // Makes the "_cdecl", "__thiscall" and "__gccthiscall" conventions
    // (once; the constructor does).
    void CreateConventions();

    // 35 for "ctr", 34 for "lr", else the leading decimal digits (0 when none).
    static int RegisterNumber(const char *text);
    // The register table row of the name (one leading "%" skipped), or -1.
    static int FindRegister(const char *name);

    // The location of one operand text of `size` bytes (4 for every
    // operand; the translation narrows a memory operand to the width of
    // its access): a register, a constant, a named location, or for
    // "disp(base)" the memory at a new temporary that an add of base and
    // displacement (appended to `code`) computes. None when a pool record
    // cannot be had.
    Location *ParseOperand(InsnCode &code, const char *text, int size);

    CallingConvention *cdeclConvention = nullptr;    // "_cdecl"
    CallingConvention *thiscallConvention = nullptr; // "__thiscall"
    CallingConvention *gccThiscallConvention = nullptr; // "__gccthiscall"
    GlibcCompiler glibc{"glibc", this, GlibcStartup::kPowerPC}; // the one compiler model

private:
    // The translation of a split instruction; false when untranslated.
    bool Translate(InsnCode &code, const PPCInsn &insn);
    // rlwinm and rlwimi.
    bool TranslateRotate(InsnCode &code, const PPCInsn &insn);
    // nor and nor. (an or, then its complement).
    bool TranslateNor(InsnCode &code, const PPCInsn &insn);
    // sraw, srawi: srawi also sets the carry as the processor does.
    bool TranslateShiftRightAlgebraic(InsnCode &code, const PPCInsn &insn, uint8_t size);
    // Floating-point loads, stores, moves, arithmetic and compares.
    bool TranslateFloat(InsnCode &code, const PPCInsn &insn);
    // A floating-point register operand (frN) as the named place of a
    // value of `bytes`; any other operand as ParseOperand reads it.
    Location *FloatOperand(InsnCode &code, const char *text, int bytes);
    // cror, crnor, crand, crnand, crxor, creqv, crorc, crandc: one bit
    // of a condition-register field made from two others.
    bool TranslateConditionLogic(InsnCode &code, const PPCInsn &insn);
    // mulhw, mulhwu, cntlzw, addc, adde, addze, addme (and their "."
    // forms).
    bool TranslateWideArith(InsnCode &code, const PPCInsn &insn);
    // mfcr: the bits of field cr0 made from the flags.
    bool TranslateMoveFromCR(InsnCode &code, const PPCInsn &insn);
    // subfc, subfic, subfe and addic: the arithmetic that sets or reads
    // the carry.
    bool TranslateCarry(InsnCode &code, const PPCInsn &insn);
    // rA() = rS rotated left by `sh` and masked, rS the second operand.
    bool RotateMasked(InsnCode &code, const PPCInsn &insn, unsigned sh, uint32_t mask,
                      const std::function<Location *()> &rA);
    // neg and neg. (0 - rA), extsb and extsh (sign extension of the low
    // `size` bits).
    bool TranslateUnary(InsnCode &code, const PPCInsn &insn, int size);
    bool TranslateIndexed(InsnCode &code, const PPCInsn &insn, uint8_t size, bool store,
                          bool update);
    bool TranslateMultiple(InsnCode &code, const PPCInsn &insn, bool store);
    // bclr with a condition (beqlr, bnelr, ...): a conditional return.
    bool TranslateConditionalReturn(InsnCode &code, const PPCInsn &insn);
    bool TranslateCountBranch(InsnCode &code, const PPCInsn &insn, int compareKind);
    // A location from an already parsed operand.
    Location *OperandLocation(InsnCode &code, const PPCOperand &operand, int size);
    Location *NamedLoc(const char *text, int size);

    Register registerStore_[kPPCRegisterCount]; // what InitRegisters hands out
};

Processor *GetPPCProcessor();
