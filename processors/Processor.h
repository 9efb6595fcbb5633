// Processor: the model of one instruction set. It turns instruction bytes
// into text (Disassemble), into a control-flow record (DecodeInsn) and into
// micro-instructions (GenerateCode), and answers for its registers, calling
// conventions and pointer size.
#pragma once

#include <cstdint>

#include "foundation/Address.h"
#include "foundation/GrowableArray.h"
#include "foundation/String.h"
#include "processors/Instruction.h"
#include "processors/Register.h"

class BinaryFile;
class CallingConvention;
class InsnCode;
class Location;
class MicroInstruction;
class PoolAllocator;

// The abstract base of every processor. Processors are made at start-up
// and live until the program ends (but for the "unknown" processor a file
// owns).
class Processor {
public:
    Processor();
    // Frees the register list array (not the registers) and the name.
    virtual ~Processor();
    Processor(const Processor &) = delete;
    Processor &operator=(const Processor &) = delete;

    virtual void SetName(const char *text);
    virtual int GetInsnAlignment();
    // Writes the bytes of a return instruction; the base writes nothing.
    virtual void GetReturnInsn(uint8_t *buffer);
    virtual int GetMinInsnLength();
    // Bytes to read before decoding one instruction (at most 64).
    virtual int GetMaxInsnLength();
    // Where a called procedure leaves its result. The base: the stack
    // pointer plus 0 (kind 3); true.
    virtual bool GetReturnLocation(Location &out);
    // Writes the text of the instruction at `bytes` (at most textSize bytes
    // with the NUL) and answers its length. The base writes "Unknown".
    virtual int Disassemble(const uint8_t *bytes, Address &address, char *text, int textSize);
    // Every number the text of Disassemble could show as "0x..." for the
    // same bytes and address (more may be given, never fewer), without
    // making the text: up to `capacity` values into `values`, their count
    // into `count`. Answers Disassemble's length, or -1 when the processor
    // cannot tell them without the text (the base) or they do not fit.
    virtual int DisassembleNumbers(const uint8_t *bytes, Address address, uint64_t *values, int capacity,
                                   int &count);
    // DisassembleNumbers for the instruction DecodeFlow decoded last (the
    // same record, its bytes, address and length), without decoding it
    // again. Answers -1 when the processor cannot tell (the base), when
    // the record is not the one decoded last, or when they do not fit.
    virtual int FlowNumbers(const Instruction &insn, uint64_t *values, int capacity, int &count);
    // Appends a new RegisterValue per register, in register order (the
    // caller owns them).
    virtual void GetRegisters(GrowableArray<RegisterValue *> &list);
    // The register of that number; none outside 0..count-1.
    virtual Register *GetRegister(int number);
    // Fills the register list; false when the processor has none.
    virtual bool InitRegisters(GrowableArray<Register *> &list) = 0;
    virtual int GetRegisterCount();
    virtual int GetPCRegister() = 0;
    virtual int GetSPRegister() = 0;
    virtual int GetFPRegister() = 0;
    // The register that DWARF register number `number` names in this
    // processor's numbering; -1 when the processor has no such register
    // (the base knows no DWARF numbering at all).
    virtual int MapDwarfRegister(uint64_t number);
    // Fills the record for the bytes it holds at its address. The base
    // clears the whole record, sets length 1 and answers false.
    virtual bool DecodeInsn(Instruction &insn);
    // DecodeInsn for following the control flow: answer, length, flags,
    // target and GOT offset as DecodeInsn gives them; the text, mnemonic
    // and operands may stay empty. The base is DecodeInsn.
    virtual bool DecodeFlow(Instruction &insn);
    // Fills the list with the processor's conventions; the base answers
    // false and leaves the list alone.
    virtual bool GetCallingConventions(GrowableArray<CallingConvention *> &list);
    // The convention of exactly that name, searched from the end of the
    // list; none when there is none.
    virtual CallingConvention *FindCallingConvention(const char *name);
    // The convention a call follows when nothing tells its callee's: the
    // processor's usual ABI for code of `file` (which may be none). The
    // base has none.
    virtual CallingConvention *GetDefaultCallingConvention(const BinaryFile *file);
    // The name of the instruction set of the code at `address` when it is
    // one this processor does not decode (ARM's "Thumb", which an address
    // with bit 0 set marks), or none for code it decodes. Such code is not
    // walked, listed or decompiled. The base decodes all its code: none.
    virtual const char *UndecodedInsnSet(Address address) const
    {
        (void)address;
        return nullptr;
    }
    virtual bool FindNextProcStart(Address &address, BinaryFile *file);
    virtual bool IdentifyCompiler(Address entry, BinaryFile *file);
    // Told by whoever binds a file to the processor ("open"): the byte
    // order of the file whose instructions are decoded from now on. The
    // base does nothing; a processor that reads words in the file's order
    // remembers it.
    virtual void SetFileByteOrder(bool bigEndian);
    // Whether a micro-instruction with a flags mask also sets the condition
    // flags from its result, as the hardware does (x86 arithmetic and
    // logic): a condition that follows then tests that result. The base
    // answers false: the mask only says what kind of operation it is.
    virtual bool MaskedResultSetsFlags() const { return false; }
    // Whether a multiply with a flags mask that keeps the low half of its
    // product sets the carry (which the unsigned conditions read) when the
    // whole product does not fit (x86's imul of two or three operands). The
    // base answers false.
    virtual bool MaskedProductSetsCarry() const { return false; }
    // Whether the named place `name` (a location of kind name) holds a
    // value that only the procedure's own code reads: no callee takes it
    // as an argument and no caller reads it after the return, so a write
    // that nothing in the procedure reads is dead. The base answers false:
    // a named place may be a floating-point register carrying an argument
    // or a result.
    virtual bool IsProcedureLocalName(const char *name) const
    {
        (void)name;
        return false;
    }
    // The name of the low `bytes` bytes of register `reg` where the
    // register list holds no register for that part (x86_64's "dil" of
    // rdi, "r8d" of r8); none elsewhere.
    virtual const char *PartRegisterName(int reg, int bytes)
    {
        (void)reg;
        (void)bytes;
        return nullptr;
    }
    // Bytes an access of a memory or constant location of `size` covers:
    // the size itself, except where a translator gives those sizes in
    // bits (m68k).
    virtual int AccessBytes(int size) const { return size; }
    // Bytes a call pushes on the stack (the return address) between the
    // caller's outgoing arguments and the callee's stack pointer at entry;
    // 0 where the return address goes to a register.
    virtual int ReturnAddressBytes() const { return 0; }
    // The register a caller names for register `reg` of a callee that
    // opened a register window of its own (SPARC's save: the callee's %iN
    // is the caller's %oN); -1 for a register of the callee's window that
    // the caller cannot see (its locals and outs). The base has no
    // windows: the register itself.
    virtual int CallerRegister(int reg) const { return reg; }
    // The inverse: the register a procedure that opened a register window
    // names for its caller's register `reg` (SPARC's %oN is the callee's
    // %iN, the globals stay); -1 for a register of the caller's window the
    // callee cannot name. The base: the register itself.
    virtual int CalleeRegister(int reg) const { return reg; }
    // The register that holds a procedure's own address when it starts,
    // by the calling rules of position-independent code (MIPS t9), or -1.
    virtual int EntryAddressRegister() const { return -1; }
    // The register that a procedure starting with `bytes` (`count` of
    // them) loads its own return address into before it returns at once
    // (x86's "mov reg, [esp]; ret" of position-independent code), so that
    // a call of it is an assignment of the address after the call; -1
    // for any other code.
    virtual int ReturnAddressFetchRegister(const uint8_t *bytes, int count) const
    {
        (void)bytes;
        (void)count;
        return -1;
    }
    // Whether ReturnAddressFetchRegister can name a register at all: where
    // it cannot, the code at call targets need not be read for it.
    virtual bool FetchesReturnAddress() const { return false; }
    // Translates one instruction into micro-instructions made from the two
    // pools (kept in nodePool/locPool for the helpers below).
    virtual bool GenerateCode(InsnCode &code, const uint8_t *bytes, uint16_t length,
                              PoolAllocator *nodePool, PoolAllocator *locPool) = 0;
    // The depth of the floating-point register stack before the next
    // instructions GenerateCode translates (-1: not known). A processor
    // with such a stack names its registers by their place from the bottom
    // when the depth is known, so that a push or pop moves no value; with
    // the depth unknown it names them from the top and moves them all.
    virtual void SetFloatStackDepth(int depth) { (void)depth; }

    // Micro-instruction helpers: records from the pools of the current
    // GenerateCode call. Each answers none (after an error report) when the
    // pool is missing or its records are too small.
    // op (an expression-node kind) with its value byte, mask 0, no operands.
    MicroInstruction *NewNode(uint32_t op, uint8_t value);
    // A register location; its size is the register's width / 8, or 0 for a
    // number the register list lacks. None for a number that no location
    // can hold (negative or above 65535).
    Location *NewRegisterLoc(int number);
    // A new temporary numbered from gTempCounter (incremented first).
    Location *NewTempLoc(int size);
    Location *NewConstLoc(int64_t value, int size);
    // Appends op (a, b, c) with its value byte and flag mask to the code;
    // false when the record cannot be made or one of the first `need`
    // operands is missing.
    bool Emit(InsnCode &code, uint32_t op, uint8_t value, uint16_t mask, int need, Location *a,
              Location *b = nullptr, Location *c = nullptr);

    // The register at the end of the alias chain of `number`; `number`
    // itself when the list lacks it. Asked for every register access of
    // every statement: a register that is no part of another answers
    // here, the others follow their chain out of line.
    int GetRootRegister(int number)
    {
        if (number >= 0 && number < registers.Count()) {
            const Register *reg = registers.Items()[number];
            if (reg && !reg->alias && reg->number == number)
                return number;
        }
        return FollowAliasChain(number);
    }

    String name;                          // matched exactly by the registry
    GrowableArray<Register *> registers;  // indexed by register number; not owned
    int32_t property1 = 0;                // no operation reads it
    int32_t defaultInsnLength = 1;        // what UnknownCPU::DecodeInsn reports
    int32_t property3 = 1;                // no operation reads it
    int32_t property4 = 1;                // no operation reads it
    int32_t pointerSize = 0;              // bytes of a pointer and of a stack slot
    uint8_t pic = 0;                      // the file defines "_DYNAMIC"
    PoolAllocator *nodePool = nullptr;    // of the current GenerateCode call
    PoolAllocator *locPool = nullptr;     // of the current GenerateCode call

protected:
    // Sets the five properties in their order.
    void SetProperties(int p1, int insnLength, int p3, int p4, int ptrSize);

private:
    // GetRootRegister for a number the inline test does not answer.
    int FollowAliasChain(int number) const;
};
