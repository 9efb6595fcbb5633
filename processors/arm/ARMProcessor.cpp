// The ARM processor: registers, decoding through the ARM decoder in the
// file's byte order, classification and translation, and its maker.
#include "processors/arm/ARMProcessor.h"

#include <cstring>

#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "processors/ARMCallingConventions.h"
#include "processors/ProcessorRegistry.h"
#include "processors/arm/ARMClassifier.h"
#include "processors/arm/ARMDisassembler.h"
#include "processors/arm/ARMDisassemblyOptions.h"
#include "processors/arm/ARMTranslator.h"


// A function-local static, built on the first call and shared by every caller afterwards.
Processor *GetARMProcessor()
{
    static ARMProcessor processor;
    return &processor;
}

ARMProcessor::ARMProcessor()
{
    name.Assign("ARM");
    SetProperties(1, kARMInsnLength, 1, 4, 4);
    InitRegisters(registers);
    // The destructor deletes the conventions made here.
    CreateConventions();
}

ARMProcessor::~ARMProcessor()
{
    delete cdeclConvention;
    delete thiscallConvention;
    delete gccThiscallConvention;
}

// The name is ignored, so it stays "ARM".
void ARMProcessor::SetName(const char *) {}

int ARMProcessor::GetInsnAlignment() { return kARMInsnLength; }

void ARMProcessor::GetReturnInsn(uint8_t *) {}

int ARMProcessor::GetMinInsnLength() { return kARMInsnLength; }

// Two words, because DecodeInsn and GenerateCode look at the word after MOV lr,pc.
int ARMProcessor::GetMaxInsnLength() { return 2 * kARMInsnLength; }

bool ARMProcessor::GetReturnLocation(Location &out)
{
    out = Location();
    out.kind = kLocRegister;
    out.reg = 0;
    // The size is 32 / 8 = 4 bytes.
    out.size = kARMRegisterWidth / 8;
    return true;
}

// Always answers 4. A null buffer or a non-positive size writes nothing. A failed word read leaves
// empty text. The result of arm_disassemble_into is ignored, so undefined words still get their
// text.
int ARMProcessor::Disassemble(const uint8_t *bytes, Address &address, char *text, int textSize)
{
    if (!text || textSize <= 0)
        return kARMInsnLength;
    uint32_t word = 0;
    if (!WordReader::Word32(bytes, kARMInsnLength, byteOrder, word)) {
        text[0] = 0;
        return kARMInsnLength;
    }
    arm_disassemble_into(word, address.Value(), kARMProcessorOptions, text, static_cast<size_t>(textSize));
    return kARMInsnLength;
}

bool ARMProcessor::InitRegisters(GrowableArray<Register *> &list)
{
    static_assert(sizeof(registerStore_) / sizeof(registerStore_[0]) == kARMRegTotal, "one slot per register");
    // The table count must equal the store size (82); if it differs, no registers are filled.
    if (kARMRegisterCount != kARMRegTotal)
        return false;
    return FillRegisters(list, kARMRegisterTable, kARMRegisterCount, registerStore_);
}

int ARMProcessor::GetPCRegister() { return kARMRegPC; }

int ARMProcessor::GetSPRegister() { return kARMRegSP; }

int ARMProcessor::GetFPRegister() { return kARMRegFP; }

bool ARMProcessor::DecodeInsn(Instruction &insn)
{
    // Every field the decode sets is reset first, so nothing from an earlier use of the record
    // survives.
    insn.mode = 32;
    insn.flags = 0;
    insn.gotOffset = 0;
    insn.target = Address();
    insn.length = kARMInsnLength;
    memset(insn.text, 0, sizeof insn.text);

    ARMDecodedInsn decoded;
    // The answer is ignored; decoded.defined is read later instead.
    arm_decode_insn(insn.bytes, Instruction::kByteCount, insn.address.Value(), byteOrder, decoded);
    static_assert(sizeof decoded.text <= sizeof insn.text, "the decoder's text fits the record");
    memcpy(insn.text, decoded.text, sizeof decoded.text);
    // Forces a NUL at the end of the record's text whatever the decoder wrote.
    insn.text[Instruction::kTextSize - 1] = 0;

    uint32_t next = 0;
    // The word at offset 4 lets the classifier recognise the MOV lr,pc + jump pair. hasNext is
    // false when the bytes stop at four.
    const bool hasNext = WordReader(insn.bytes, Instruction::kByteCount, byteOrder).Peek32(kARMInsnLength, next);
    const ARMFlow flow = arm_classify(decoded.word, next, hasNext, insn.address.Value());
    insn.flags = flow.flags;
    insn.length = flow.length;
    // (BX and BLX Rm, which the text decoder leaves undefined, are
    // transfers all the same.)
    insn.invalid = !decoded.defined && flow.flags == 0;
    if (flow.flags & kInsnDirect)
        insn.target = Address(flow.target);
    insn.SplitOperands();
    return flow.flags != 0;
}

bool ARMProcessor::GetCallingConventions(GrowableArray<CallingConvention *> &list)
{
    list.Clear();
    if (cdeclConvention)
        list.Append(cdeclConvention);
    if (thiscallConvention)
        list.Append(thiscallConvention);
    if (gccThiscallConvention)
        list.Append(gccThiscallConvention);
    return true;
}

CallingConvention *ARMProcessor::GetDefaultCallingConvention(const BinaryFile *) { return cdeclConvention; }

bool ARMProcessor::GenerateCode(InsnCode &code, const uint8_t *bytes, uint16_t length, PoolAllocator *nodes,
                                PoolAllocator *locs)
{
    // The pools are set before arm_translate_insn, which makes its nodes and locations through
    // this processor.
    nodePool = nodes;
    locPool = locs;
    code.translated = 0;
    code.length = kARMInsnLength;
    code.items.Clear();
    uint32_t word = 0, next = 0;
    WordReader reader(bytes, length, byteOrder);
    // With fewer than four bytes this answers false, leaving code cleared with length 4.
    if (!reader.Read32(word))
        return false;
    // The second word is optional; a four-byte buffer gives hasNext false.
    const bool hasNext = reader.Read32(next);
    return arm_translate_insn(*this, code, word, next, hasNext);
}

int ARMProcessor::FindRegister(const char *text) { return arm_find_register(text); }

int ARMProcessor::RegisterNumber(const char *text) { return arm_register_number(text); }

void ARMProcessor::CreateConventions()
{
    // Any convention already made stops a second call from making or leaking new ones.
    if (cdeclConvention || thiscallConvention || gccThiscallConvention)
        return;
    // Zero-filled, so a slot the maker leaves empty stays null, and GetCallingConventions skips
    // it.
    CallingConvention *made[3] = {};
    CreateARMCallingConventions(made);
    cdeclConvention = made[0];
    thiscallConvention = made[1];
    gccThiscallConvention = made[2];
}

void ARMProcessor::SetFileByteOrder(bool bigEndian)
{
    byteOrder = bigEndian ? ByteOrder::Big : ByteOrder::Little;
}

const char *ARMProcessor::UndecodedInsnSet(Address address) const
{
    // For example, 0x8001 gives "Thumb" and 0x8000 gives nullptr.
    return (address.Value() & 1) ? "Thumb" : nullptr;
}

bool ARMProcessor::IdentifyCompiler(Address entry, BinaryFile *file)
{
    // A Thumb entry answers false without consulting the glibc model.
    if (UndecodedInsnSet(entry))
        return false;
    return glibc.AnalyzeEntry(entry, file);
}
