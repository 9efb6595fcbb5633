// MIPSProcessor: the 32-bit MIPS processor in either byte order ("MIPS"
// big-endian, "MIPSLE" little-endian). It decodes and classifies words
// with MipsDecoder (delay slots and the call through the GOT taken into
// account) and turns MipsTranslator's micro-code into micro-instructions
// and locations from the caller's pools.
#pragma once

#include "processors/Processor.h"
#include "processors/mips/MipsCompiler.h"
#include "processors/mips/MipsDecoder.h"
#include "processors/mips/MipsRegisterTable.h"

class CompilerInfo;
struct MipsMicroCode;

// One MIPS processor. The workspace's registry holds the two made by
// CreateMIPSProcessor and CreateMIPSLEProcessor.
class MIPSProcessor : public Processor {
public:
    // Named "MIPS", or "MIPSLE" when little-endian; pointer size 4; fills
    // the register list and makes the conventions and the "gcc" model.
    explicit MIPSProcessor(bool littleEndian, bool is64 = false);
    // Frees the conventions; the registers are the processor's own.
    ~MIPSProcessor() override;

    int GetInsnAlignment() override { return 4; }
    int GetMinInsnLength() override { return 4; }
    // The classification reads up to three words (a GOT call and its slot).
    int GetMaxInsnLength() override { return 16; }
    // Register v0 (kind 1); true.
    bool GetReturnLocation(Location &out) override;
    // The word's text at the address, copied up to textSize; 4.
    int Disassemble(const uint8_t *bytes, Address &address, char *text, int textSize) override;
    // Appends the 35 registers of the register-definition table.
    bool InitRegisters(GrowableArray<Register *> &list) override;
    int GetPCRegister() override { return kMipsRegPc; }
    int GetSPRegister() override { return kMipsRegSp; }
    // s8 ($fp): gcc's frames at -O0 set it with "move $fp,$sp".
    int GetFPRegister() override { return kMipsRegFp; }
    // Position-independent code calls through t9, so a procedure that
    // reads t9 first (gcc's gp set-up) reads its own address.
    int EntryAddressRegister() const override { return kMipsRegT9; }
    // DWARF numbers the 32 general registers as this processor does (0-31)
    // and the floating-point registers f0-f31 as 32-63; the special numbers
    // above have no register here.
    int MapDwarfRegister(uint64_t number) override
    {
        if (number < 32)
            return (int)number;
        return number < 64 ? kMipsRegF0 + (int)(number - 32) : -1;
    }
    // Text (".long 0x%x" for a word no row accepts), length, mnemonic and
    // operands, then the call, branch and return tests with the decoder's
    // bytes (GetMaxInsnLength of them). True when a test matched.
    bool DecodeInsn(Instruction &insn) override;
    // "_cdecl", "__thiscall" and "__gccthiscall" in place of the list's
    // entries; true.
    bool GetCallingConventions(GrowableArray<CallingConvention *> &list) override;
    // "_cdecl".
    CallingConvention *GetDefaultCallingConvention(const BinaryFile *file) override;
    // Asks the "gcc" model (which finds nothing).
    bool FindNextProcStart(Address &address, BinaryFile *file) override;
    // Makes "gcc" the current model; true.
    bool IdentifyCompiler(Address entry, BinaryFile *file) override;
    // Translates the instruction at code.address (with its delay slot) into
    // micro-instructions appended to code; length 4 or 8, translated flag
    // set when it produced any. An instruction without a translation, or
    // pools that give no records, leave the list as it was. True.
    bool GenerateCode(InsnCode &code, const uint8_t *bytes, uint16_t length,
                      PoolAllocator *nodePool, PoolAllocator *locPool) override;

    // Makes the three conventions (once).
    void CreateConventions();
    // Turns plain micro-code into micro-instructions appended to code; false
    // (nothing appended) when a record could not be made.
    bool EmitMicroCode(InsnCode &code, const MipsMicroCode &micro);

    bool IsBigEndian() const { return !littleEndian; }

    CallingConvention *cdeclConvention = nullptr;    // "_cdecl"
    CallingConvention *thiscallConvention = nullptr; // "__thiscall"
    CallingConvention *gccThiscallConvention = nullptr; // "__gccthiscall"
    CompilerInfo *currentCompiler = nullptr;         // set by IdentifyCompiler
    MIPSCompiler gccCompiler;                        // the "gcc" model
    uint8_t littleEndian = 0;
    uint8_t is64 = 0;                                // no operation makes a 64-bit one

private:
    MipsDecoder decoder_;
    Register registerDefs_[kMipsRegisterCount]; // the registers the list points to
};
