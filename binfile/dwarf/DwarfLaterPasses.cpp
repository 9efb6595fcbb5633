// Passes over the DWARF sections whose contents only the dump log shows:
// address ranges (.debug_aranges), call-frame information (.debug_frame or
// .eh_frame) and macro information (.debug_macinfo). Reads beyond a section
// end the whole reading, as everywhere in the reader; lengths that would
// move the reading backwards end the pass instead. (Line-number programs
// live in DwarfLines.cpp, location expressions and lists in
// DwarfLocation.cpp and DwarfLocLists.cpp.)
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "binfile/dwarf/ByteStream.h"
#include "binfile/dwarf/DwarfLocation.h"
#include "binfile/dwarf/DwarfLog.h"
#include "binfile/dwarf/DwarfMain.h"
#include "binfile/dwarf/DwarfReader.h"
#include "binfile/dwarf/DwarfRelocations.h"

namespace {

// A stream of its own over one section, freed when the pass ends.
DwarfStreamPtr OpenSection(const DwarfReader &r, const DwarfSectionInfo &section)
{
    // The stream is opened over just this section's offset and size, so each pass reads with its
    // own position and never moves the streams other passes share; `DwarfFatal` is handed over as
    // the stream's reaction to a bad read.
    DwarfStreamPtr stream(
        DwarfOpenSectionStream(*r.sections, r.file, section.index, section.offset, section.size, DwarfFatal));
    // The byte order is set before any field is read, because every multi-byte read after this
    // depends on it.
    stream->SetByteOrder(r.littleEndian);
    return stream;
}

// Values below 0x40 are whole-byte opcodes. The last three are tested on the top two bits only, so
// a byte such as 0x85 means `DW_CFA_offset` for register 5, and 0xc3 means `DW_CFA_restore` for
// register 3.
enum CallFrameOp : uint8_t {
    DW_CFA_nop = 0x00,
    DW_CFA_set_loc = 0x01,
    DW_CFA_advance_loc1 = 0x02,
    DW_CFA_advance_loc2 = 0x03,
    DW_CFA_advance_loc4 = 0x04,
    DW_CFA_offset_extended = 0x05,
    DW_CFA_restore_extended = 0x06,
    DW_CFA_undefined = 0x07,
    DW_CFA_same_value = 0x08,
    DW_CFA_register = 0x09,
    DW_CFA_remember_state = 0x0a,
    DW_CFA_restore_state = 0x0b,
    DW_CFA_def_cfa = 0x0c,
    DW_CFA_def_cfa_register = 0x0d,
    DW_CFA_def_cfa_offset = 0x0e,
    DW_CFA_def_cfa_expression = 0x0f,
    DW_CFA_expression = 0x10,
    DW_CFA_offset_extended_sf = 0x11,
    DW_CFA_def_cfa_sf = 0x12,
    DW_CFA_def_cfa_offset_sf = 0x13,
    DW_CFA_MIPS_advance_loc8 = 0x1d,
    DW_CFA_GNU_window_save = 0x2d,
    DW_CFA_GNU_args_size = 0x2e,
    // In the high two bits, with the operand in the low six.
    DW_CFA_advance_loc = 0x40,
    DW_CFA_offset = 0x80,
    DW_CFA_restore = 0xc0,
};

// The state of one record's instructions that the dump shows.
struct FrameState {
    // Set to 0 by each CIE and to the initial location by each FDE; the advance instructions add
    // to it.
    uint64_t location;       // the address the instructions have reached
    // Starts at 1 from the pass's initial state, so an FDE met before any CIE advances by unscaled
    // deltas. FDEs never look up the CIE they name; they use whatever the last CIE read left here.
    uint64_t codeAlign;      // of the last CIE read
    int64_t dataAlign;       // of the last CIE read
};

// Shared tail of the advance instructions, printed after the opcode's own text on the same log
// line.
void LogNewAddress(const FrameState &st)
{
    DwarfLog(" - new address: %s0x%08llX", "", (unsigned long long)st.location);
    DwarfLog("\n");
}

} // namespace

void DwarfReader::ReadAranges()
{
    // The stream is freed when this function returns, on every exit from the loop below.
    DwarfStreamPtr owned = OpenSection(*this, sections->aranges);
    ByteStream &s = *owned;
    // `p`, `setEnd` and the loop bound are section-relative offsets, as `Tell` and `Seek` use
    // them; the log prints `Base` plus an offset, or `Position`.
    const uint64_t size = sections->aranges.size;
    DwarfLog("\n===================================================\n\n");
    DwarfLog("%08lX: .debug_aranges: Section range information (0x%x bytes)\n\n",
             (unsigned long)s.Base(), (unsigned)size);
    // Cleared first, so every call rebuilds the table from the whole section rather than appending
    // to an earlier run.
    aranges.clear();
    while (s.Tell() < size) {
        const uint64_t p = s.Tell();
        // A 32-bit length of 0xFFFFFFFF announces the 64-bit format: the real length follows in 8
        // bytes, the length field takes 12 bytes, and the `.debug_info` offset below is read as 8
        // bytes.
        uint64_t length = s.ReadU32();
        uint64_t headerSize = 4;
        bool is64 = false;
        if (length == 0xFFFFFFFF) {
            is64 = true;
            length = s.ReadU64();
            headerSize = 12;
        }
        DwarfLog("%08lX: %08lX Length (%ld bytes)\n", (unsigned long)(s.Base() + p),
                 (unsigned long)length, (long)length);
        // A zero length would give a set with no body, so the pass stops here.
        if (length == 0)
            break;
        // A set whose end lies past the top of the offset space would take
        // the reading back to an earlier set.
        if (length > UINT64_MAX - headerSize - p)
            break;
        // For example, a set at p = 0x20 in the 32-bit format with length 0x1C ends at 0x20 + 4 +
        // 0x1C = 0x40.
        const uint64_t setEnd = p + headerSize + length;

        const uint64_t versionAt = s.Position();
        const uint64_t version = s.ReadU16();
        DwarfLog("%08lX:     %04lX Version\n", (unsigned long)versionAt, (unsigned long)version);
        // Only version 2 sets are parsed; a set of any other version is skipped whole by seeking
        // to its end.
        if (version != 2) {
            if (setEnd < s.Tell())
                break;   // shorter than its version: it would go back
            s.Seek(setEnd);
            continue;
        }
        const uint64_t offsetAt = s.Position();
        uint64_t infoOffset = is64 ? s.ReadU64() : s.ReadU32();
        // With this producer flag the field holds an address within `.debug_info`, and subtracting
        // the section's address turns it into a section offset.
        if (sections->producerFlags & kProducerAddressOffsets)
            infoOffset -= sections->info.address;
        DwarfLog("%08lX: %08lX .debug_info offset\n", (unsigned long)offsetAt, (unsigned long)infoOffset);
        const uint64_t sizeAt = s.Position();
        // The address-size byte gives the width of both members of each (address, length) tuple.
        const uint32_t tupleSize = (uint32_t)s.ReadU8();
        DwarfLog("%08lX:       %02lX Size of address\n", (unsigned long)sizeAt, (unsigned long)tupleSize);
        const uint64_t segmentAt = s.Position();
        const uint64_t segmentSize = s.ReadU8();
        DwarfLog("%08lX:       %02lX Size of segment descriptor\n", (unsigned long)segmentAt,
                 (unsigned long)segmentSize);
        // Only 4- or 8-byte addresses are decoded; other sets are skipped. A header that already
        // reads past `setEnd` ends the pass, because seeking to `setEnd` would go backwards.
        if ((tupleSize != 4 && tupleSize != 8) || setEnd < s.Tell()) {
            if (setEnd < s.Tell())
                break;
            s.Seek(setEnd);
            continue;
        }
        // The tuples start at a multiple of twice the address size from the set start. With 4-byte
        // addresses and length 28: (28 − 8) % 8 = 4 bytes of padding, so the 12-byte header grows
        // to 16. The skip is capped at 4 bytes.
        uint64_t pad = length >= 8 ? (length - 8) % (2 * tupleSize) : 0;
        s.Skip(pad > 4 ? 4 : pad);
        // Tuples are read until the set's end, and a (0, 0) terminating pair is stored like any
        // other.
        while (s.Tell() < setEnd) {
            const uint64_t at = s.Position();
            uint64_t address, rangeLength;
            if (tupleSize == 4) {
                address = s.ReadU32();
                rangeLength = s.ReadU32();
            } else {
                address = s.ReadU64();
                rangeLength = (uint32_t)s.ReadU64();
            }
            DwarfLog("%08lX: %08llX .. %08llX (%ld bytes)\n", (unsigned long)at,
                     (unsigned long long)address, (unsigned long long)(address + rangeLength),
                     (long)rangeLength);
            // Each range carries the `.debug_info` offset of its set, which maps an address back
            // to its unit.
            aranges.push_back(DwarfArange{infoOffset, address, rangeLength});
        }
        // When the last tuple ran past `setEnd` because the length is not a whole number of
        // tuples, the reading returns to `setEnd` so the next set starts at the right place.
        if (s.Tell() > setEnd) {
            DwarfLog("%08lX: ...\n", (unsigned long)s.Position());
            s.Seek(setEnd);
        }
    }
}

namespace {

// The state the frame pass shares between its records: the stream, the
// address width, the dump state and the identifiers' form.
struct FramePass {
    // The reader, section and stream are references to objects that live for the duration of
    // `ReadFrameInfo`, so a `FramePass` must not outlive that call.
    DwarfReader &reader;
    const DwarfSectionInfo &section;
    ByteStream &s;
    uint64_t size;             // of the section
    uint32_t width;            // of an address operand
    FrameState st;
    // Sticky for the rest of the pass. Once one FDE's identifier equals the section's address, all
    // later identifiers are rebased by that address.
    bool addressIds;           // FDEs give their CIE as an address
    // Reused for each expression block, so its size is that of the largest block so far.
    std::vector<uint8_t> block;

    // The width is fixed for the whole pass by `ReadFrameInfo`: 4 or 8.
    uint64_t ReadAddress() { return width == 8 ? s.ReadU64() : s.ReadU32(); }
};

// What reading an FDE's header leaves to do.
enum class FdeHeader { kInstructions, kNextRecord, kEndPass };

// Reads a CIE after its identifier: version, augmentation, alignment
// factors and return-address register.
void ReadCieHeader(FramePass &pass, uint64_t p, uint64_t length)
{
    ByteStream &s = pass.s;
    FrameState &st = pass.st;
    DwarfLog("%08lX: CIE of %ld (0x%lX) bytes, (offs: %08lX)\n", (unsigned long)(s.Base() + p),
             (long)length, (unsigned long)length, (unsigned long)p);
    uint64_t at = s.Position();
    // The version byte is only shown; nothing below depends on it.
    const uint64_t version = s.ReadU8();
    DwarfLog("%08lX:\tversion: %d (0x%x)\n", (unsigned long)at, (int)version, (unsigned)version);
    at = s.Position();
    char augmentation[256];
    // When `ReadString` fills the 256-byte buffer, the rest of the augmentation is skipped so that
    // the stream stands on the code alignment factor.
    if (s.ReadString(augmentation, sizeof augmentation) + 1 == sizeof augmentation)
        s.SkipString();
    DwarfLog("%08lX:\taugmenter: \"%s\"\n", (unsigned long)at, augmentation);
    at = s.Position();
    // The code and data alignment factors go into the shared state, where the following FDEs'
    // advance and offset instructions scale by them.
    st.codeAlign = s.ReadULEB128();
    DwarfLog("%08lX:\tcode alignment factor: %ld (0x%lx)\n", (unsigned long)at,
             (long)st.codeAlign, (unsigned long)st.codeAlign);
    at = s.Position();
    st.dataAlign = s.ReadSLEB128();
    DwarfLog("%08lX:\tdata alignment factor: %ld (0x%lx)\n", (unsigned long)at,
             (long)st.dataAlign, (unsigned long)st.dataAlign);
    at = s.Position();
    const uint64_t returnRegister = s.ReadULEB128();
    DwarfLog("%08lX:\treturn address register: %ld (0x%lx)\n", (unsigned long)at,
             (long)returnRegister, (unsigned long)returnRegister);
    // Reset to 0 because a CIE's initial instructions describe no particular address.
    st.location = 0;
}

// Reads an FDE after its identifier: the CIE offset it names, its initial
// location and address range.
FdeHeader ReadFdeHeader(FramePass &pass, uint64_t id, uint64_t p, uint64_t headerSize, uint64_t length,
                        uint64_t recordEnd)
{
    ByteStream &s = pass.s;
    const DwarfSectionInfo &section = pass.section;
    uint64_t cieOffset = id;
    // An identifier equal to the section's address switches the pass to address identifiers from
    // this FDE on.
    if (id == section.address)
        pass.addressIds = true;
    if (pass.addressIds)
        cieOffset -= section.address;
    // A CIE offset beyond the section cannot name a CIE here, so the message is printed and the
    // whole pass ends.
    if (cieOffset > pass.size) {
        printf("Invalid FDE ID %lx at offset %x\n", (unsigned long)cieOffset,
               (unsigned)(p + headerSize + section.offset));
        return FdeHeader::kEndPass;
    }
    DwarfLog("%08lX: FDE of %ld (0x%lx) bytes, CIE offset: 0x%08lX\n",
             (unsigned long)(s.Base() + p), (long)length, (unsigned long)length,
             (unsigned long)cieOffset);
    // The .eh_frame records of gcc hold 4-byte encoded pointers,
    // shorter than two addresses of 8 bytes; read past its record,
    // the last one of an object's .eh_frame (no terminator behind
    // it) would end the whole reader.
    if (2 * (uint64_t)pass.width > recordEnd - std::min(recordEnd, s.Tell())) {
        DwarfLog("WARNING: address range past the record\n");
        s.Seek(recordEnd);
        return FdeHeader::kNextRecord;
    }
    const uint64_t at = s.Position();
    const uint64_t begin = pass.ReadAddress();
    const uint64_t range = pass.ReadAddress();
    DwarfLog("%08lX:\tAddress Range: 0x%08llX - 0x%08llX\n", (unsigned long)at,
             (unsigned long long)begin, (unsigned long long)(begin + range));
    // The instructions' addresses start at the FDE's initial location.
    pass.st.location = begin;
    return FdeHeader::kInstructions;
}

// The instructions with their operand in the low six bits:
// DW_CFA_advance_loc, DW_CFA_offset and DW_CFA_restore. False for others.
bool RunPackedInstruction(FramePass &pass, uint8_t op)
{
    FrameState &st = pass.st;
    const uint8_t low = op & 0x3F;
    switch (op & 0xC0) {
    case DW_CFA_advance_loc:
        // The operand is in units of the code alignment factor. With low = 3 and a factor of 4,
        // the location moves by 12.
        st.location += low * st.codeAlign;
        DwarfLog("CFA_advance_loc: %d (0x%x)", low, low);
        LogNewAddress(st);
        return true;
    case DW_CFA_offset: {
        const uint64_t offset = pass.s.ReadULEB128();
        // The offset is scaled by the signed data alignment factor through unsigned arithmetic.
        // With offset 2 and a factor of −8, the product wraps to the bit pattern of −16, which the
        // cast back to long prints as −16.
        DwarfLog("CFA_offset: r%d + %ld\n", low, (long)(offset * (uint64_t)st.dataAlign));
        return true;
    }
    case DW_CFA_restore:
        DwarfLog("CFA_restore: r%d\n", low);
        return true;
    // An opcode with the top two bits clear is a whole-byte opcode, left to the other handlers.
    default:
        return false;
    }
}

// The instructions that set or advance the location. False for others.
bool RunLocationInstruction(FramePass &pass, uint8_t op)
{
    ByteStream &s = pass.s;
    FrameState &st = pass.st;
    switch (op) {
    case DW_CFA_set_loc:
        // The new location is a full address of the pass's width, not a delta.
        st.location = pass.ReadAddress();
        DwarfLog("CFA_set_loc: %s0x%08llX", "", (unsigned long long)st.location);
        DwarfLog("\n");
        return true;
    case DW_CFA_advance_loc1:
    case DW_CFA_advance_loc2:
    case DW_CFA_advance_loc4: {
        // The delta width follows the opcode (1, 2 or 4 bytes), and the delta is scaled by the
        // code alignment factor, as with the packed advance.
        const uint64_t delta = op == DW_CFA_advance_loc1   ? s.ReadU8()
                               : op == DW_CFA_advance_loc2 ? s.ReadU16()
                                                           : s.ReadU32();
        st.location += delta * st.codeAlign;
        if (op == DW_CFA_advance_loc1)
            DwarfLog("CFA_advance_loc1: 0x%02lX", (unsigned long)delta);
        else if (op == DW_CFA_advance_loc2)
            DwarfLog("CFA_advance_loc2: 0x%04lX", (unsigned long)delta);
        else
            DwarfLog("CFA_advance_loc4: 0x%08lX", (unsigned long)delta);
        LogNewAddress(st);
        return true;
    }
    case DW_CFA_MIPS_advance_loc8: {
        const uint64_t high = s.ReadU32();
        const uint64_t lowWord = s.ReadU32();
        // Two 32-bit words, high first, form a 64-bit delta. Unlike the other advances, this one
        // does not print the new address.
        st.location += ((high << 32) | lowWord) * st.codeAlign;
        DwarfLog("CFA_MIPS_advance_loc8: 0x%08lX:", (unsigned long)high);
        DwarfLog("%08lX\n", (unsigned long)lowWord);
        return true;
    }
    default:
        return false;
    }
}

// The instructions that give a register's rule or save and restore the
// rules. False for others.
bool RunRegisterRuleInstruction(FramePass &pass, uint8_t op)
{
    ByteStream &s = pass.s;
    const FrameState &st = pass.st;
    switch (op) {
    case DW_CFA_offset_extended: {
        // These instructions are only shown; no table of register rules is kept, so remember and
        // restore push and pop nothing.
        const uint64_t reg = s.ReadULEB128();
        const uint64_t offset = s.ReadULEB128();
        DwarfLog("CFA_offset_extended: r%d + %ld\n", (int)reg,
                 (long)(offset * (uint64_t)st.dataAlign));
        return true;
    }
    case DW_CFA_restore_extended:
        DwarfLog("CFA_restore_extended: r%d\n", (int)s.ReadULEB128());
        return true;
    case DW_CFA_undefined:
        DwarfLog("CFA_undefined: r%d\n", (int)s.ReadULEB128());
        return true;
    case DW_CFA_same_value:
        DwarfLog("CFA_same_value: r%d\n", (int)s.ReadULEB128());
        return true;
    case DW_CFA_register: {
        const uint64_t reg = s.ReadULEB128();
        const uint64_t other = s.ReadULEB128();
        DwarfLog("CFA_register: r%d r%ld\n", (int)reg, (long)other);
        return true;
    }
    case DW_CFA_remember_state:
        DwarfLog("CFA_remember_state\n");
        return true;
    case DW_CFA_restore_state:
        DwarfLog("CFA_restore_state\n");
        return true;
    case DW_CFA_offset_extended_sf: {
        const uint64_t reg = s.ReadULEB128();
        const int64_t offset = s.ReadSLEB128();
        // Shown in hex as the factored value, so a negative product prints as its 64-bit pattern.
        DwarfLog("CFA_offset_extended_sf (DWARF3) r%d + 0x%lx\n", (int)reg,
                 (unsigned long)((uint64_t)offset * (uint64_t)st.dataAlign));
        return true;
    }
    default:
        return false;
    }
}

// The instructions that define the CFA by a register and an offset. False
// for others.
bool RunCfaInstruction(FramePass &pass, uint8_t op)
{
    ByteStream &s = pass.s;
    const FrameState &st = pass.st;
    switch (op) {
    case DW_CFA_def_cfa: {
        const uint64_t reg = s.ReadULEB128();
        const uint64_t offset = s.ReadULEB128();
        // This offset is shown unscaled, unlike the `_sf` forms below, which multiply by the data
        // alignment factor.
        DwarfLog("CFA_def_cfa: r%d + %ld\n", (int)reg, (long)offset);
        return true;
    }
    case DW_CFA_def_cfa_register:
        DwarfLog("CFA_def_cfa_register: r%d\n", (int)s.ReadULEB128());
        return true;
    case DW_CFA_def_cfa_offset: {
        const uint64_t offset = s.ReadULEB128();
        DwarfLog("CFA_def_cfa_offset: %ld (0x%lx)\n", (long)offset, (unsigned long)offset);
        return true;
    }
    case DW_CFA_def_cfa_sf: {
        const uint64_t reg = s.ReadULEB128();
        const int64_t offset = s.ReadSLEB128();
        DwarfLog("CFA_def_cfa_sf (DWARF3) r%d + 0x%lx\n", (int)reg,
                 (unsigned long)((uint64_t)offset * (uint64_t)st.dataAlign));
        return true;
    }
    case DW_CFA_def_cfa_offset_sf: {
        const int64_t offset = s.ReadSLEB128();
        const uint64_t factored = (uint64_t)offset * (uint64_t)st.dataAlign;
        DwarfLog("CFA_def_cfa_offset_sf (DWARF3) %ld (0x%lx)\n", (long)factored,
                 (unsigned long)factored);
        return true;
    }
    default:
        return false;
    }
}

// DW_CFA_def_cfa_expression and DW_CFA_expression: the block is evaluated
// as a location expression and shown when its result is a constant.
void RunExpressionInstruction(FramePass &pass, uint8_t op, uint64_t recordEnd)
{
    ByteStream &s = pass.s;
    DwarfReader &r = pass.reader;
    // Only `DW_CFA_expression` names a register before its block; for `DW_CFA_def_cfa_expression`
    // the register stays 0.
    const uint64_t reg = op == DW_CFA_expression ? s.ReadULEB128() : 0;
    const uint64_t blockSize = s.ReadULEB128();
    // The block must lie in the record before it is copied.
    if (blockSize > recordEnd - std::min(recordEnd, s.Tell())) {
        DwarfLog("WARNING: expression of %ld bytes past the record\n", (long)blockSize);
        s.Seek(recordEnd);
        return;
    }
    pass.block.resize(blockSize);
    s.ReadBlock(pass.block.data(), blockSize);
    // The evaluator's stack, step count and call depth are reset so that nothing from an earlier
    // evaluation carries into this block.
    r.evalStack.clear();
    r.evalSteps = 0;
    r.callDepth = 0;
    r.RunExpression(pass.block.data(), (uint32_t)blockSize);
    // Only a constant on top of the stack is shown as a value; an empty stack or any other kind
    // prints "(unsupported)".
    const bool constant = !r.evalStack.empty() && r.evalStack.back().kind == kEvalConstant;
    const uint64_t result = constant ? r.evalStack.back().value : 0;
    // The result of `DW_CFA_def_cfa_expression` is printed under the `CFA_def_cfa_offset` label,
    // and that of `DW_CFA_expression` under `CFA_offset`.
    if (op == DW_CFA_def_cfa_expression) {
        if (constant)
            DwarfLog("CFA_def_cfa_offset: %ld (0x%lx)\n", (long)result, (unsigned long)result);
        else
            DwarfLog("CFA_def_cfa_offset: (unsupported)\n");
    } else {
        if (constant)
            DwarfLog("CFA_offset: r%d + %ld\n", (int)reg, (long)result);
        else
            DwarfLog("CFA_offset: (unsupported)\n");
    }
}

// Runs one call-frame instruction with its operands.
void RunFrameInstruction(FramePass &pass, uint64_t recordEnd)
{
    ByteStream &s = pass.s;
    DwarfLog("%08lX:\t", (unsigned long)s.Position());
    const uint8_t op = (uint8_t)s.ReadU8();
    // The packed test comes first because it looks only at the top two bits. A byte such as 0x0c
    // fails it and the location and register tests, and is handled by `RunCfaInstruction`.
    if (RunPackedInstruction(pass, op) || RunLocationInstruction(pass, op) ||
        RunRegisterRuleInstruction(pass, op) || RunCfaInstruction(pass, op))
        return;
    switch (op) {
    case DW_CFA_def_cfa_expression:
    case DW_CFA_expression:
        RunExpressionInstruction(pass, op, recordEnd);
        break;
    case DW_CFA_nop:
        DwarfLog("CFA_nop\n");
        break;
    case DW_CFA_GNU_window_save:
        DwarfLog("CFA_GNU_window_save: ?\n");
        break;
    case DW_CFA_GNU_args_size: {
        const uint64_t bytes = s.ReadULEB128();
        DwarfLog("CFA_args_size: %ld (0x%lx)\n", (long)bytes, (unsigned long)bytes);
        break;
    }
    default:
        // An unknown opcode consumes only its own byte; the bytes after it are read as the next
        // opcodes.
        DwarfLog("CFA_user: %d (0x%x)\n", op, op);
        break;
    }
}

} // namespace

void DwarfReader::ReadFrameInfo()
{
    const DwarfSectionInfo &section = sections->frame;
    DwarfStreamPtr owned = OpenSection(*this, section);
    ByteStream &s = *owned;
    const uint64_t size = section.size;
    // The reader's address size is used when it is 4 or 8; otherwise the width comes from the
    // file.
    const uint32_t width = addressSize == 4 || addressSize == 8 ? addressSize : DwarfFileAddressSize();
    // The pass starts at location 0 with both alignment factors at 1, offset identifiers, and an
    // empty expression buffer.
    FramePass pass{*this, section, s, size, width, FrameState{0, 1, 1}, false, {}};

    DwarfLog("\n===================================================\n\n");
    DwarfLog("%08lX: .debug_frame: Call Frame Information length %d bytes (0x%x):\n",
             (unsigned long)s.Base(), (int)size, (unsigned)size);
    while (s.Tell() < size) {
        const uint64_t p = s.Tell();
        uint64_t length = s.ReadU32();
        uint64_t headerSize = 4;
        bool is64 = false;
        if (length == 0xFFFFFFFF) {
            is64 = true;
            length = s.ReadU64();
            headerSize = 12;
        }
        // A record longer than the whole section ends the pass with a message, instead of seeking
        // far beyond the section.
        if (length > size) {
            printf("Invalid FDE length %lx at offset %x\n", (unsigned long)length,
                   (unsigned)(p + headerSize + section.offset));
            break;
        }
        const uint64_t recordEnd = p + headerSize + length;
        // The length field has already been read, so skipping the empty record still moves the
        // reading forward.
        if (length == 0)
            continue;   // an empty record (the terminator of .eh_frame): no identifier to read

        const uint64_t id = is64 ? s.ReadU64() : s.ReadU32();
        // A CIE is marked by an identifier with every bit set in the format's width; any other
        // value makes the record an FDE.
        const bool cie = is64 ? id == UINT64_MAX : id == 0xFFFFFFFF;
        if (cie) {
            ReadCieHeader(pass, p, length);
        } else {
            const FdeHeader next = ReadFdeHeader(pass, id, p, headerSize, length, recordEnd);
            if (next == FdeHeader::kEndPass)
                break;
            if (next == FdeHeader::kNextRecord)
                continue;
        }
        // Instructions run until the position reaches the record's end, reading operands from the
        // shared stream.
        while (s.Tell() < recordEnd)
            RunFrameInstruction(pass, recordEnd);
        // Seeking to the record's end realigns the reading when the last instruction's operands
        // ran past it.
        s.Seek(recordEnd);
    }
    DwarfLog("\n%08lX: ======== End of Call Frame Information ========\n\n",
             (unsigned long)s.Position());
}

void DwarfReader::ReadMacInfo(uint64_t offset)
{
    const uint64_t size = sections->macinfo.size;
    if (size == 0)
        return;
    // Unlike the other passes, this one reads the reader's shared macro stream at the offset the
    // caller passes, so it moves that stream's position.
    ByteStream &s = *macinfo;
    s.Seek(offset);
    DwarfLog("\n          ============ Macro information =============\n");
    DwarfLog("%14d (0x%x) bytes of information\n", (int)size, (unsigned)size);
    // The budget is the section size. Each entry subtracts the bytes it used, and the loop ends
    // once an entry uses the rest. With a size of 100 and entries of 40 and 60 bytes, the second
    // entry ends it.
    uint64_t budget = size;
    char text[2048];
    for (;;) {
        const uint64_t at = s.Position();
        // A type byte of 0 ends the list.
        const uint8_t type = (uint8_t)s.ReadU8();
        if (type == 0)
            break;
        // Every entry except end-file has a ULEB operand, shown as the line number.
        const uint64_t lineNumber = type != 4 ? s.ReadULEB128() : 0;
        DwarfLog("%08lX: ", (unsigned long)at);
        DwarfLog("%8d (%08lX): ", (int)lineNumber, (unsigned long)lineNumber);
        if (type == 3) {
            const uint64_t number = s.ReadULEB128();
            DwarfLog("DW_MACINFO_start_file: %d (0x%x)", (int)number, (unsigned)number);
            // The file number indexes the names stored by a header-only read of the unit's line
            // program; numbers past the table, or with no name, print without a name.
            if (number < fileNames.size() && !fileNames[number].empty())
                DwarfLog(" '%s'", fileNames[number].c_str());
            DwarfLog("\n");
        } else if (type == 4) {
            DwarfLog("DW_MACINFO_end_file\n");
        } else {
            // Text longer than 2047 characters is cut, and the rest of the string is skipped so
            // the next entry starts correctly.
            if (s.ReadString(text, sizeof text) + 1 == sizeof text)
                s.SkipString();
            if (type == 1) {
                // A definition is split at its first blank: "X 1" prints name X with value 1, and
                // "FOO" with no blank prints an empty value.
                char *blank = strchr(text, ' ');
                const char *value = "";
                if (blank) {
                    *blank = 0;
                    value = blank + 1;
                }
                DwarfLog("DW_MACINFO_define: '%s %s'\n", text, value);
            } else if (type == 2) {
                DwarfLog("DW_MACINFO_undef: '%s'\n", text);
            } else if (type == 0xFF) {
                DwarfLog("DW_MACINFO_vendor_ext: '%s'\n", text);
            } else {
                // An unknown type has still read a ULEB and a string, so the reading goes on with
                // the next entry.
                DwarfLog("Unknown MACINFO: 0x%x (%d)\n", type, type);
            }
        }
        // Every entry takes at least its type byte from the budget.
        const uint64_t used = s.Position() - at;
        if (used >= budget)
            break;
        budget -= used;
    }
}
