// m68k: the Motorola 68000-family processor (68000 to 68030 with the 68881
// floating-point coprocessor and the 68030 MMU), big-endian with 16-bit
// instruction words. It decodes through the m68k decoder, classifies the
// decoder's text for code discovery and translates a fixed set of
// mnemonics into micro-instructions.
#pragma once

#include <cstdint>
#include <memory>

#include "processors/GlibcCompiler.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "processors/m68k/M68kOperandParser.h"
#include "processors/m68k/M68kRegisterTable.h"

class InsnCode;
class Location;
class MicroInstruction;
struct M68kTranslationRow;

// The processor named "m68k"; one static instance (GetM68kProcessor).
class m68k : public Processor {
public:
    // Named "m68k", properties 1, 12, 1, 2, pointer size 4; the register
    // list is filled at once.
    m68k();

    void SetName(const char *text) override;
    int GetInsnAlignment() override { return 2; }
    void GetReturnInsn(uint8_t *buffer) override;
    int GetMinInsnLength() override { return 2; }
    // A move, and every operation translated with the flags mask, sets N
    // and Z from its result (a move clears V and C; a subtraction sets the
    // flags as a compare of its operands).
    bool MaskedResultSetsFlags() const override { return true; }
    // The longest instruction the decoder reads (22 bytes).
    int GetMaxInsnLength() override;
    // d0.
    bool GetReturnLocation(Location &out) override;
    // Decodes at most GetMaxInsnLength() bytes; the text is cut to fit
    // textSize. Answers the length (2 for a word that is no instruction).
    int Disassemble(const uint8_t *bytes, Address &address, char *text, int textSize) override;
    bool InitRegisters(GrowableArray<Register *> &list) override;
    int GetPCRegister() override { return kM68kPCRegister; }
    // Memory and constant locations carry their size in bits.
    // Sizes of 16 bits and more are in bits (the translation's operand
    // sizes); smaller ones are bytes (a memory operand's access, a double's
    // 8 among them).
    int AccessBytes(int size) const override { return size >= 16 ? size / 8 : size; }
    int ReturnAddressBytes() const override { return 4; }
    int GetSPRegister() override { return kM68kSPRegister; }
    int GetFPRegister() override { return kM68kFPRegister; }
    // DWARF numbers d0-d7 then a0-a7 as this processor does (0-15); the
    // floating-point and special numbers above have no register here.
    int MapDwarfRegister(uint64_t number) override { return number < 16 ? (int)number : -1; }
    // Text, length, control-flow flags and target of the record's bytes;
    // true for a call, a jump or a return.
    bool DecodeInsn(Instruction &insn) override;
    // Fills the list with "_cdecl" and "__gccthiscall"; true.
    bool GetCallingConventions(GrowableArray<CallingConvention *> &list) override;
    // "_cdecl".
    CallingConvention *GetDefaultCallingConvention(const BinaryFile *file) override;
    bool FindNextProcStart(Address &address, BinaryFile *file) override;
    // Finds main through the C library's start-up code at the entry ("glibc"
    // model); true when the start-up was recognised.
    bool IdentifyCompiler(Address entry, BinaryFile *file) override;
    // Micro-instructions of the instruction at `bytes` (at most `length`
    // bytes are read); false, with the list as it was, when the
    // instruction is not translated.
    bool GenerateCode(InsnCode &code, const uint8_t *bytes, uint16_t length, PoolAllocator *nodePool,
                      PoolAllocator *locPool) override;

    // Register number of a register name (see M68kOperandParser).
    static int RegisterNumber(const char *text);
    // Classification of a decoded record (text already in insn.text and
    // split into its mnemonic); each sets its flags as the classifier does.
    static bool ParseTarget(Instruction &insn);
    static bool IsReturn(Instruction &insn);
    static bool IsBranch(Instruction &insn);
    static bool IsCall(Instruction &insn);

    // A location for one operand text of the current instruction: register,
    // constant, named place, or a copy of a temporary holding an indexed
    // address (whose sum is appended to `code` first). -(aN) appends the
    // decrement of aN; (aN)+ only sets postIncrement (the translation adds
    // the increment after the instruction's own micro-instruction).
    // `memory` marks a memory reference. None when a pool cannot give a
    // record.
    Location *ParseOperand(InsnCode &code, const char *text, int size, bool memory);

    InsnCode *currentCode = nullptr;    // of the running GenerateCode call
    Instruction *currentInsn = nullptr; // its local record; read by nothing
    bool postIncrement = false;         // latest operand was (aN)+
    bool preDecrement = false;          // latest operand was -(aN)
    GlibcCompiler glibc{"glibc", this, GlibcStartup::kM68k}; // the one compiler model

private:
    std::unique_ptr<CallingConvention> conventions_[2]; // "_cdecl", "__gccthiscall"
    // One operand of the instruction being translated: parsed once, and
    // its side effects (indexed sum, pre-decrement, post-increment) made
    // once however often it is read.
    struct OperandSlot {
        const char *text = nullptr;
        M68kOperand parsed;
        bool ready = false;      // parsed and its prelude appended
        Location *sum = nullptr; // temporary of an indexed form
        bool pcKnown = false;    // pc of a PC-relative form is `pc`
        uint32_t pc = 0;         // address of the operand's extension word
    };

    // The operand of a slot; a PC-relative form that the decoder wrote
    // without its absolute address gets it from the slot's pc.
    static M68kOperand ParseSlot(const OperandSlot &slot, int size, bool memory);
    // The memory word "([bd,pc])" reads, when the slot is that form.
    static bool IndirectPcSlot(const OperandSlot &slot, uint32_t &address);
    // That memory word as the place a jump or call goes through; none for
    // other forms.
    Location *PcSlotWord(const OperandSlot &slot);

    // A fresh location for a parsed operand, with `size` and `memory`.
    Location *MakeLocation(InsnCode &code, OperandSlot &slot, int size, bool memory);
    // The operand slot's location; its prelude is made on the first read.
    Location *Read(InsnCode &code, OperandSlot &slot, int size, bool memory);
    // A named location (kind 5).
    Location *NewNamedLoc(const char *text, int size);
    // The translation proper; false leaves the caller to drop what was
    // appended.
    bool Translate(InsnCode &code, Instruction &insn, const M68kTranslationRow &row);
    // lea: the destination register takes the address the source names.
    bool TranslateLea(InsnCode &code, OperandSlot &src, OperandSlot &dst);
    // move, movea: an assignment, or a push to or a pop from the stack.
    bool TranslateMove(InsnCode &code, const M68kTranslationRow &row, OperandSlot &src, OperandSlot &dst);
    // ext and extb: the register's low part widened in place.
    bool TranslateExt(InsnCode &code, const M68kTranslationRow &row, OperandSlot &src);
    // jmp: to a constant target, through a register or an import slot.
    bool TranslateJump(InsnCode &code, Instruction &insn, const M68kTranslationRow &row, OperandSlot &src);
    // dbra: the counter decremented, a branch while it is not -1.
    bool TranslateDbra(InsnCode &code, const M68kTranslationRow &row, OperandSlot &src, OperandSlot &dst);
    // link aN,#d: push aN; aN = a7; a7 = a7 + d.
    bool TranslateLink(InsnCode &code, OperandSlot &src, OperandSlot &dst);
    // unlk aN: a7 = aN; pop aN.
    bool TranslateUnlk(InsnCode &code, OperandSlot &src);
    // movem.l of a register list to or from the stack: pushes or pops.
    bool TranslateMovem(InsnCode &code, OperandSlot &src, OperandSlot &dst);
    // movem.l of a register list to or from (d,aN) or (aN): a store or a
    // load of each register at ascending addresses.
    bool TranslateMovemAt(InsnCode &code, OperandSlot &src, OperandSlot &dst);
    // Floating-point branches (fbcc) and the compares they read: fcmp and
    // ftst set the register fpcc, the condition of the coprocessor, which
    // stays apart from sr; fp0-fp7 are registers of their own.
    bool TranslateFloat(InsnCode &code, Instruction &insn);
    // The operands of a floating-point move, arithmetic operation, fintrz,
    // fcmp or ftst being translated.
    struct FloatOperands {
        OperandSlot src, dst;
        int bits = 0;         // of the operation's format
        bool integer = false; // an integer format (.l, .w, .b)
    };
    // (aN)+ moves aN on by the operand's bytes after the access.
    bool AdvanceAfter(InsnCode &code, OperandSlot &slot);
    // The source operand: a floating-point immediate as its decimal text
    // (a named value), any other operand read from its slot.
    Location *ReadFloatSource(InsnCode &code, FloatOperands &ops);
    // The value converted in a temporary to a double (or to an integer),
    // read back; an integer operand of an arithmetic operation, or fintrz.
    Location *ConvertedValue(InsnCode &code, Location *value, bool toInteger);
    // fmove between two floating-point formats (an assignment) or between
    // an integer and a floating-point register (a conversion).
    bool TranslateFloatMove(InsnCode &code, FloatOperands &ops);
    // fintrz: fpN = (double)(int)x.
    bool TranslateFloatTruncate(InsnCode &code, FloatOperands &ops);
    // fadd, fsub, fmul, fdiv, fsglmul, fsgldiv: fpN = fpN op src.
    bool TranslateFloatArithmetic(InsnCode &code, FloatOperands &ops, uint32_t op);
    // The address a memory indirect operand names, in a temporary (the
    // pointer loaded on the way); none when a record cannot be had.
    Location *IndirectAddress(InsnCode &code, const M68kOperand &op);
    // fpcc = the result in a floating-point register compared with 0:
    // every operation that leaves a result there sets the condition.
    bool SetFloatCondition(InsnCode &code, Location *result);
    // Marks the micro-instruction just emitted as one on floating-point
    // values: its operand in memory is a float, double or extended.
    void MarkFloatAccess(InsnCode &code);
    // fcmp and ftst: fpcc from the comparison with src or with 0.
    bool TranslateFloatTest(InsnCode &code, FloatOperands &ops, bool compare, bool test);
    // fmovem.x of floating-point registers through the stack: pushes and
    // pops of twelve bytes each.
    bool TranslateFloatSaves(InsnCode &code, Instruction &insn);
    // bfextu with a constant offset and width: shift and mask.
    bool TranslateBitField(InsnCode &code, Instruction &insn);
    // divs.l ea,dQ, divul.l and divsl.l ea,dR:dQ: the 32-bit divisions,
    // with the remainder for dR:dQ; divu.l and divs.l ea,dR:dQ divide the
    // quad dR:dQ.
    bool TranslateLongDivide(InsnCode &code, Instruction &insn);
    // mulu.l and muls.l ea,dH:dL: the quad product of dL and ea.
    bool TranslateLongMultiply(InsnCode &code, Instruction &insn);
    // fmovecr: a constant of the coprocessor's ROM by its value.
    bool TranslateFloatConstant(InsnCode &code, Instruction &insn);
    // scc and fscc: the byte of the destination set from a condition.
    bool TranslateSet(InsnCode &code, Instruction &insn);
    // addx, subx, negx, roxl and roxr: data-register forms with the
    // extend bit (the carry that bcs reads) as an input.
    bool TranslateExtend(InsnCode &code, int klass, int bits, OperandSlot &src, OperandSlot &dst);

    // Bytes an (aN)+ or -(aN) operand of the current instruction moves aN.
    int StepBytes(int reg) const;

    Register regs_[kM68kRegisterCount];
    Instruction insn_;    // the record of the running GenerateCode call
    int accessBits_ = 32; // operand size of the instruction being translated
};

// The static m68k processor.
Processor *GetM68kProcessor();
