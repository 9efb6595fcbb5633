// ARMProcessor: the "ARM" processor (ARM2/ARM3 with the FPA coprocessor) on
// the table-driven ARM decoder, with control-flow classification and
// micro-code read from the instruction words.
#pragma once

#include "processors/GlibcCompiler.h"
#include "processors/Processor.h"
#include "processors/Register.h"
#include "processors/arm/ARMDecoder.h"
#include "processors/arm/ARMRegisterTable.h"

class CallingConvention;

// The static ARM processor, registered last. Its instruction words are read
// in the byte order of the file being analysed, which the processor cannot
// see from its operations: whoever binds a file to the processor (the
// "open" command, next to the PIC flag that the whole-file analysis sets)
// calls SetFileByteOrder with the file's byte order first. Until then, and
// for every little-endian file, words are read little-endian.
class ARMProcessor : public Processor {
public:
    ARMProcessor();
    // Deletes the conventions it made.
    ~ARMProcessor() override;

    void SetName(const char *text) override;
    int GetInsnAlignment() override;
    void GetReturnInsn(uint8_t *buffer) override;
    int GetMinInsnLength() override;
    // 8: DecodeInsn and GenerateCode look at the word after MOV lr,pc.
    int GetMaxInsnLength() override;
    // r0 (a register location).
    bool GetReturnLocation(Location &out) override;
    // The text of the word at `bytes` (4 bytes, file byte order); answers 4.
    int Disassemble(const uint8_t *bytes, Address &address, char *text, int textSize) override;
    // Appends the 17 registers (r0-r11, ip, sp, lr, pc, _flags) to `list`
    // once: a list that already holds them is left alone.
    bool InitRegisters(GrowableArray<Register *> &list) override;
    int GetPCRegister() override;
    int GetSPRegister() override;
    int GetFPRegister() override;
    // DWARF numbers r0-r15 as this processor does (0-15); the
    // floating-point and special numbers above have no register here.
    int MapDwarfRegister(uint64_t number) override { return number < 16 ? (int)number : -1; }
    // Text, length (4, or 8 for MOV lr,pc with the jump after it), flags
    // and direct target (see arm_classify); answers true for a transfer of
    // control.
    bool DecodeInsn(Instruction &insn) override;
    // Clears the list and appends the conventions: "_cdecl", "__thiscall"
    // and "__gccthiscall"; true.
    bool GetCallingConventions(GrowableArray<CallingConvention *> &list) override;
    // "_cdecl".
    CallingConvention *GetDefaultCallingConvention(const BinaryFile *file) override;
    // "Thumb" for an address with bit 0 set (the mark of Thumb code on
    // symbols, the ELF entry and interworking branch targets); none else.
    const char *UndecodedInsnSet(Address address) const override;
    // Finds main through the C library's start-up code at the entry ("glibc"
    // model); true when the start-up was recognised. Start-up code in
    // Thumb is not read.
    bool IdentifyCompiler(Address entry, BinaryFile *file) override;
    // Micro-code of the instruction at code.address (arm_translate_insn);
    // true when translated.
    bool GenerateCode(InsnCode &code, const uint8_t *bytes, uint16_t length, PoolAllocator *nodePool,
                      PoolAllocator *locPool) override;

    // Position of a register name ("%" allowed before it), -1 when absent.
    int FindRegister(const char *text);
    // 15 "pc", 14 "lr", 13 "sp", 12 "ip", else the decimal value.
    int RegisterNumber(const char *text);
    // Makes "_cdecl", "__thiscall" and "__gccthiscall" (once; the
    // constructor does).
    void CreateConventions();
    // The byte order of the file whose instructions are decoded from now on.
    void SetFileByteOrder(bool bigEndian) override;

    ByteOrder byteOrder = ByteOrder::Little;  // of the file being analysed
    CallingConvention *cdeclConvention = nullptr;    // owned; made by CreateConventions
    CallingConvention *thiscallConvention = nullptr; // owned; made by CreateConventions
    CallingConvention *gccThiscallConvention = nullptr; // owned; made by CreateConventions
    GlibcCompiler glibc{"glibc", this, GlibcStartup::kArm}; // the one compiler model

private:
    Register registerStore_[kARMRegTotal];  // the registers the list points to
};
