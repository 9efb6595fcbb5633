// MIPSProcessor: decoding, disassembly and translation of MIPS words in the
// processor's byte order, and the two registered processors' makers.
#include "processors/mips/MipsProcessor.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "processors/MIPSCallingConventions.h"
#include "processors/ProcessorRegistry.h"
#include "processors/mips/MipsDecodedInsn.h"
#include "processors/mips/MipsDisassembler.h"
#include "processors/mips/MipsMicroCode.h"
#include "processors/mips/MipsTranslator.h"

// DecodeInsn copies the decoder's flag bits straight into insn.flags. Each pair must therefore
// have the same value, and a mismatch stops the build rather than misclassifying jumps, calls and
// returns.
static_assert(uint32_t(kMipsInsnJump) == kInsnJump && uint32_t(kMipsInsnCall) == kInsnCall &&
                  uint32_t(kMipsInsnReturn) == kInsnReturn && uint32_t(kMipsInsnConditional) == kInsnConditional &&
                  uint32_t(kMipsInsnReturnOperand) == kInsnReturnOperand &&
                  uint32_t(kMipsInsnIndirect) == kInsnIndirect && uint32_t(kMipsInsnDirect) == kInsnDirect &&
                  uint32_t(kMipsInsnGotCall) == kInsnGotCall,
              "the decoder's flags are the instruction record's flags");

// decoder_ receives the negation of littleEndian, which is the same value IsBigEndian returns.
// gccCompiler is given this processor.
MIPSProcessor::MIPSProcessor(bool littleEndian, bool is64)
    : gccCompiler(this), littleEndian(littleEndian ? 1 : 0), is64(is64 ? 1 : 0), decoder_(!littleEndian)
{
    name.Assign(littleEndian ? "MIPSLE" : "MIPS");
    SetProperties(0, 1, 1, 1, 4);
    // Inside the constructor this call resolves to MIPSProcessor's own InitRegisters, which fills
    // the inherited list from registerDefs_.
    InitRegisters(registers);
    CreateConventions();
}

// The three conventions belong to the processor, and deleting a null pointer does nothing, so
// slots that were never filled are harmless here.
MIPSProcessor::~MIPSProcessor()
{
    delete cdeclConvention;
    delete thiscallConvention;
    delete gccThiscallConvention;
}

void MIPSProcessor::CreateConventions()
{
    // Returning when any convention already exists makes a second call a no-op, so pointers
    // already handed out are neither replaced nor leaked.
    if (cdeclConvention || thiscallConvention || gccThiscallConvention)
        return;
    // The slots start null, so any slot CreateMIPSCallingConventions does not fill stays null, and
    // GetCallingConventions then skips it.
    CallingConvention *made[3] = {nullptr, nullptr, nullptr};
    CreateMIPSCallingConventions(made);
    cdeclConvention = made[0];
    thiscallConvention = made[1];
    gccThiscallConvention = made[2];
}

bool MIPSProcessor::GetReturnLocation(Location &out)
{
    // Resetting first clears fields left over from the caller's previous use of the location.
    out = Location();
    out.kind = kLocRegister;
    out.reg = static_cast<uint16_t>(kMipsRegV0);
    Register *reg = GetRegister(kMipsRegV0);
    // The size is the width in bits divided by 8, so v0's 32 bits give 4. The fallback is also 4
    // when the register is missing from the list.
    out.size = reg ? static_cast<uint8_t>(reg->width / 8) : 4;
    return true;
}

int MIPSProcessor::Disassemble(const uint8_t *bytes, Address &address, char *text, int textSize)
{
    // One word, 4 bytes, is offered when there are bytes. With a null pointer the length is 0, so
    // the disassembler has nothing to read.
    return MipsDisassemble(bytes, bytes ? 4 : 0, address.Value(), IsBigEndian(), text, textSize);
}

bool MIPSProcessor::InitRegisters(GrowableArray<Register *> &list)
{
    return FillRegisters(list, kMipsRegisters, static_cast<int>(kMipsRegisterCount), registerDefs_);
}

bool MIPSProcessor::DecodeInsn(Instruction &insn)
{
    MipsDecodedInsn decoded;
    // The decoder reads the smaller of the processor maximum (16 bytes, up to four words) and the
    // record's byte buffer, so it never reads past insn.bytes.
    int available = GetMaxInsnLength() < Instruction::kByteCount ? GetMaxInsnLength() : Instruction::kByteCount;
    bool classified = decoder_.DecodeInsn(insn.bytes, static_cast<size_t>(available), insn.address.Value(), decoded);
    insn.mode = 32;
    insn.flags = decoded.flags;
    // When the decoder reports length 0 the instruction still counts as one word, so a caller
    // stepping by length always advances.
    insn.length = decoded.length ? decoded.length : 4;
    // A word of no opcode row (nor a floating-point form) prints as data.
    insn.invalid = decoded.length == 0 || std::strncmp(decoded.text, ".long ", 6) == 0;
    // The GOT offset and direct target are copied only when their flag says they are meaningful.
    // Otherwise insn keeps whatever those fields already held.
    if (decoded.flags & kInsnGotCall)
        insn.gotOffset = decoded.gotOffset;
    if (decoded.flags & kInsnDirect)
        insn.target = Address(decoded.target);
    // The whole buffer is copied and then the last byte is forced to NUL, so SplitOperands stops
    // inside the buffer even if the decoded text was not terminated.
    static_assert(sizeof(insn.text) == sizeof(decoded.text), "same text buffer size");
    std::memcpy(insn.text, decoded.text, sizeof(insn.text));
    insn.text[sizeof(insn.text) - 1] = 0;
    insn.SplitOperands();
    // This is the decoder's call/branch/return classification, not validity; validity is reported
    // through insn.invalid.
    return classified;
}

bool MIPSProcessor::GetCallingConventions(GrowableArray<CallingConvention *> &list)
{
    // Clearing first makes the result replace the list's contents. Null conventions are skipped,
    // so the list can hold fewer than three entries.
    list.RemoveAll();
    if (cdeclConvention)
        list.Append(cdeclConvention);
    if (thiscallConvention)
        list.Append(thiscallConvention);
    if (gccThiscallConvention)
        list.Append(gccThiscallConvention);
    return true;
}

// The file is ignored, so every file gets "_cdecl", which is null if creation left slot 0 empty.
CallingConvention *MIPSProcessor::GetDefaultCallingConvention(const BinaryFile *) { return cdeclConvention; }

bool MIPSProcessor::FindNextProcStart(Address &address, BinaryFile *file)
{
    return gccCompiler.FindNextProcStart(address, file);
}

bool MIPSProcessor::IdentifyCompiler(Address entry, BinaryFile *file)
{
    // The model is made current before it analyses the entry, and AnalyzeEntry's result does not
    // affect the return value.
    currentCompiler = &gccCompiler;
    gccCompiler.AnalyzeEntry(entry, file);
    return true;
}

bool MIPSProcessor::GenerateCode(InsnCode &code, const uint8_t *bytes, uint16_t length, PoolAllocator *nodes,
                                 PoolAllocator *locations)
{
    // EmitMicroCode's NewNode and New*Loc calls draw from these pools, so the pools must be set
    // before translation is emitted.
    nodePool = nodes;
    locPool = locations;
    // The record starts as untranslated and one word long, so an instruction that fails to
    // translate or emit keeps these values.
    code.translated = 0;
    code.length = 4;
    MipsMicroCode micro;
    MipsTranslator::GenerateCode(bytes, bytes ? length : 0, code.address.Value(), IsBigEndian(), pic != 0, micro);
    // The record is marked translated only when the translator succeeded and every record was
    // made. Its length then comes from the micro-code, which is 8 with a delay slot or a paired
    // load or store.
    if (micro.translated && EmitMicroCode(code, micro)) {
        code.translated = 1;
        code.length = micro.length;
    }
    return true;
}

bool MIPSProcessor::EmitMicroCode(InsnCode &code, const MipsMicroCode &micro)
{
    // Temporaries by their number in the micro-code: made at their first
    // appearance, copied at every later one.
    Location *temps[MipsMicroCode::kCapacity * 3 + 1] = {};
    // There are 49 entries with index 0 unused, because temporaries number from 1. That leaves 48
    // numbers, enough for 16 ops of three operands each.
    const int maxTemp = static_cast<int>(sizeof(temps) / sizeof(temps[0])) - 1;

    // The lambda returns null for a None operand, for an out-of-range temporary, or when a pool
    // gives no record, and the caller treats null as failure.
    auto operand = [&](const MipsMicroOperand &o) -> Location * {
        Location *loc = nullptr;
        switch (o.kind) {
        case MipsMicroOperand::None:
            return nullptr;
        case MipsMicroOperand::Register:
            loc = NewRegisterLoc(o.reg);
            // A register keeps its natural size unless it is dereferenced. A memory operand takes
            // the accessed width instead, for example 1 for a byte load through a register.
            if (loc && o.memory)
                loc->size = o.size;
            break;
        case MipsMicroOperand::Constant:
            loc = NewConstLoc(o.value, o.size);
            break;
        case MipsMicroOperand::Absolute:
            // The record is taken as a constant and then retyped, with value cleared and the
            // placeholder's instruction address stored in address.
            loc = NewConstLoc(0, o.size);
            if (loc) {
                loc->kind = kLocAbsolute;
                loc->value = 0;
                loc->address = Address(uint64_t(o.value));
            }
            break;
        case MipsMicroOperand::FloatReg:
            // A register of the list, as wide as the value it holds.
            loc = NewRegisterLoc(kMipsRegF0 + static_cast<int>(o.value & 31));
            if (loc)
                loc->size = o.size;
            break;
        case MipsMicroOperand::FloatCond: {
            // No register of the list: a named place.
            char name[16];
            // Masking to 0-7 turns, for example, value 9 into "fcc1".
            std::snprintf(name, sizeof name, "fcc%d", static_cast<int>(o.value & 7));
            loc = NewConstLoc(0, o.size);
            if (loc) {
                loc->kind = kLocName;
                loc->name.Assign(name);
            }
            break;
        }
        case MipsMicroOperand::HiLo:
            // Named places as well, outside the register list.
            loc = NewConstLoc(0, o.size);
            if (loc) {
                loc->kind = kLocName;
                loc->name.Assign(o.value ? "lo" : "hi");
            }
            break;
        case MipsMicroOperand::GotSlot:
            // A GOT slot is always 4 bytes, whatever size the operand carries.
            loc = NewConstLoc(o.value, 4);
            if (loc)
                loc->kind = kLocGotSlot;
            break;
        case MipsMicroOperand::Temp:
            // A number outside 1..48 yields null, which makes EmitMicroCode fail.
            if (o.temp < 1 || o.temp > maxTemp)
                return nullptr;
            // NewTempLoc, which takes a new temporary number, runs only on a number's first
            // appearance. Later appearances copy that record.
            if (!temps[o.temp]) {
                loc = temps[o.temp] = NewTempLoc(o.size);
                break;
            }
            // A record of its own that names the same temporary; made
            // without taking a temporary number.
            loc = NewConstLoc(0, 0);
            if (loc) {
                temps[o.temp]->CopyTo(loc);
                loc->size = o.size;
            }
            break;
        }
        // The memory flag is applied after the record is built, so it covers every kind, including
        // a copied temporary.
        if (loc && o.memory)
            loc->flags |= kLocMemory;
        return loc;
    };

    // Nodes are collected here and appended only once all of them exist. A failure while building
    // therefore appends nothing to code.
    MicroInstruction *made[MipsMicroCode::kCapacity] = {};
    // The count is clamped so a count above the capacity never reads beyond ops.
    int count = micro.count < MipsMicroCode::kCapacity ? micro.count : MipsMicroCode::kCapacity;
    for (int i = 0; i < count; ++i) {
        const MipsMicroOp &op = micro.ops[i];
        MicroInstruction *m = NewNode(op.op, op.value);
        if (!m)
            return false;
        m->flagsMask = op.mask;
        m->compareKind = op.compareKind;
        const MipsMicroOperand *sources[3] = {&op.a, &op.b, &op.c};
        Location **targets[3] = {&m->a, &m->b, &m->c};
        for (int k = 0; k < 3; ++k) {
            // A None operand leaves that field of the node as NewNode made it.
            if (sources[k]->kind == MipsMicroOperand::None)
                continue;
            *targets[k] = operand(*sources[k]);
            if (!*targets[k])
                return false;
        }
        made[i] = m;
    }
    for (int i = 0; i < count; ++i)
        if (!code.Append(made[i]))
            return false;
    return true;
}

// The two registered processors, each made on the first call and kept
// until the program ends.
Processor *CreateMIPSProcessor()
{
    // A function-local static is initialised once, on the first call. With nothrow a failed
    // allocation yields null, and that null is what every later call returns.
    static MIPSProcessor *processor = new (std::nothrow) MIPSProcessor(false);
    return processor;
}

// This is the same as CreateMIPSProcessor but little-endian, giving "MIPSLE".
Processor *CreateMIPSLEProcessor()
{
    static MIPSProcessor *processor = new (std::nothrow) MIPSProcessor(true);
    return processor;
}
