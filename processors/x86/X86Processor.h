// X86Processor: the 32-bit x86 ("x86") and x86_64 ("x86_64") processors.
// Instructions are decoded through the udis86 interface into Intel-syntax
// text; disassembly, control-flow classification and micro-code all work
// from that text.
#pragma once

#include <memory>

#include "processors/Processor.h"
#include "processors/x86/X86PlainForms.h"

class CallingConvention;
class CompilerInfo;
class X86Compiler;
class X86VBCompiler;
class GlibcCompiler;
struct X86RegisterDef;
struct ud;

// One of the two x86 processors; the registry's two are static objects
// (GetX86Processor, GetX86_64Processor).
class X86Processor : public Processor {
public:
    // Number of calling-convention slots.
    static const int kConventionSlots = 10;

    // The "x86" processor, or with `is64` the "x86_64" one: its register
    // list, conventions and compiler models.
    explicit X86Processor(bool is64);
    ~X86Processor() override;

    void SetName(const char *text) override;
    int GetInsnAlignment() override { return 1; }
    bool MaskedResultSetsFlags() const override { return true; }
    bool MaskedProductSetsCarry() const override { return true; }
    // x86_64: "sil", "dil", "bpl", "spl" and the parts of r8-r15
    // ("r8d", "r8w", "r8b").
    const char *PartRegisterName(int reg, int bytes) override;
    int ReturnAddressBytes() const override { return is64 ? 8 : 4; }
    // "mov r32, [esp]; ret" (8B /r with the SIB byte 24, then C3) in
    // 32-bit code: the register r32.
    int ReturnAddressFetchRegister(const uint8_t *bytes, int count) const override;
    bool FetchesReturnAddress() const override { return !is64; }
    // The byte 0xC3 (ret).
    void GetReturnInsn(uint8_t *buffer) override;
    int GetMinInsnLength() override { return 1; }
    int GetMaxInsnLength() override { return 16; }
    // eax (register 0), kind 1; true.
    bool GetReturnLocation(Location &out) override;
    // The text of one instruction, with the first "[rip+displacement]"
    // written as the absolute address; the length, 0 when the bytes do not
    // decode. Reads at most GetMaxInsnLength() bytes.
    int Disassemble(const uint8_t *bytes, Address &address, char *text, int textSize) override;
    // From the decoded operands: displacements (as written, negated and
    // cut to their width), the absolute address of a "[rip+d]", immediates
    // and branch targets at every width the text may cut them to, far
    // pointers' parts.
    int DisassembleNumbers(const uint8_t *bytes, Address address, uint64_t *values, int capacity,
                           int &count) override;
    // The same numbers from the decoder's state, when it last decoded the
    // record's instruction (DecodeFlow on it, nothing decoded since).
    int FlowNumbers(const Instruction &insn, uint64_t *values, int capacity, int &count) override;
    // Appends a new register per register-definition row (the caller owns
    // them); true. The constructor fills the processor's own list.
    bool InitRegisters(GrowableArray<Register *> &list) override;
    void SetFloatStackDepth(int depth) override { floatDepth = depth >= 0 && depth <= 8 ? depth : -1; }
    int GetPCRegister() override { return is64 ? 44 : 8; }
    int GetSPRegister() override { return is64 ? 35 : 7; }
    int GetFPRegister() override { return is64 ? 34 : 6; }
    // Through the psABI's DWARF numbering (kX86DwarfRegisters).
    int MapDwarfRegister(uint64_t number) override;
    // Text, length and control-flow class of the instruction at the
    // record's address; true when it is a call, branch or return.
    bool DecodeInsn(Instruction &insn) override;
    // Decodes without the text; only an instruction whose mnemonic may be a
    // call, branch or return (or bytes that do not decode) goes through
    // DecodeInsn. The calls, jumps and returns without a prefix (E8, E9, EB,
    // 70-7F, 0F 80-8F, C2, C3) are read from their bytes: no text either.
    bool DecodeFlow(Instruction &insn) override;
    bool GetCallingConventions(GrowableArray<CallingConvention *> &list) override;
    // The last convention of that name in slot order (as the base finds it
    // in the list above, without making the list: asked for every call the
    // analysis looks at).
    CallingConvention *FindCallingConvention(const char *name) override;
    // "_cdecl" for "x86"; for "x86_64" "__ms" in a PE or COFF file, else
    // "__linux".
    CallingConvention *GetDefaultCallingConvention(const BinaryFile *file) override;
    // Through the "msvc6" model's prologue scan.
    bool FindNextProcStart(Address &address, BinaryFile *file) override;
    // "msvb6" when its start-up is recognised at the entry, else "msvc6";
    // true.
    bool IdentifyCompiler(Address entry, BinaryFile *file) override;
    // Decodes the instruction (reading at most `length` bytes) and
    // translates its text into micro-instructions (X86Translator.cpp); an
    // instruction without a translation stays untranslated. Answers true.
    bool GenerateCode(InsnCode &code, const uint8_t *bytes, uint16_t length,
                      PoolAllocator *nodePool, PoolAllocator *locPool) override;
    // The length, mnemonic and printed operand forms the translation reads
    // of the instruction the decoder holds (Decode); false when it reads
    // the text instead, or more than three operands print.
    bool DecodedForms(X86PlainInsn &out);
    // Whether the translation knows every register the forms name (the
    // check ReadForms makes of the decoder's operands).
    bool KnowsFormRegisters(const X86PlainInsn &plain);
    // Fills `code` from the split text of `insn`; true (and the translated
    // flag set) when micro-instructions were made. Nothing is kept when a
    // record cannot be made.
    bool TranslateInsn(InsnCode &code, const Instruction &insn);
    // The location of one operand text ("eax", "dword [ebp-0x8]",
    // "[rip+0x10]", "0x10") at operand size `size`; address arithmetic is
    // appended to `code`. None when a record cannot be made.
    Location *ParseOperand(InsnCode &code, const char *text, int size);

    // Decodes one instruction in mode 16, 32 or 64 (any other mode is 32)
    // at `address` from at most `available` bytes (32 at most are offered
    // to the decoder) and copies its text into `text` (cut to textSize - 1
    // characters). The length; 0 (and an empty text) when the bytes do not
    // decode.
    static int DecodeText(const uint8_t *bytes, char *text, int textSize, int mode, Address address,
                          int available = 32);
    // DecodeText without the text: the instruction and its operands stay in
    // the shared decoder state (DecoderState) until the next decoding.
    static int Decode(const uint8_t *bytes, int mode, Address address, int available);
    // DecodeText's text of the instruction the decoder holds (decoded
    // with that length, more than 0).
    static void TextOfDecoded(char *text, int textSize);
    // DecodeInsn from its text: the flags and the target of a call, branch
    // or return; true for one.
    bool ClassifyDecoded(Instruction &insn, int length);
    static ud &DecoderState();
    // The number of the register of that name (one leading "%" skipped);
    // -1 when the register-definition table has none.
    int FindRegister(const char *name) const;
    // The condition code of a setcc/cmovcc suffix ("nz", "ae"); 0 when none.
    static int FindCondition(const char *suffix);
    // The condition code of a conditional jump's mnemonic (the first table
    // name that prefixes it); else 1 for "jmp..." and "call...", else 0.
    static int IsJump(const Instruction &insn);
    static int IsJump(const char *mnemonic);
    // The comparison node kind of a condition code (2-17); 0 for others.
    static int ConditionNodeKind(int code);

    // The register-definition table of this processor and its row count.
    const X86RegisterDef *RegisterDefs() const;
    int RegisterDefCount() const;

    CallingConvention *conventions[kConventionSlots] = {}; // by slot; owned
    CompilerInfo *currentCompiler = nullptr;                // set by IdentifyCompiler
    X86Compiler *msvc6 = nullptr;                           // owned
    X86VBCompiler *msvb6 = nullptr;                         // owned
    GlibcCompiler *glibc = nullptr;                         // owned
    uint8_t is64 = 0;                                       // the "x86_64" processor
    int floatDepth = -1;                                    // x87 stack depth (SetFloatStackDepth)

private:
    void BuildRegisterList();
    void CreateConventions();
    void CreateCompilers();
    bool IsCall(Instruction &insn);
    bool IsBranch(Instruction &insn);
    bool IsReturn(Instruction &insn);
    // Flags and target from a call's or branch's operand (size and
    // distance words already skipped).
    void ClassifyOperand(Instruction &insn, const char *operand);

    std::unique_ptr<Register[]> registerStore_; // the registers of `registers`
};
