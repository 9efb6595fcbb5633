// Debug-information entries: reading an entry's attributes in every form of
// DWARF 2 and 3, keeping the ones the builders use, calling the builder of
// the entry's tag, and the stack of open entries with siblings and the
// following of references.
#include "binfile/dwarf/ByteStream.h"
#include "binfile/dwarf/DwarfBuilders.h"
#include "binfile/dwarf/DwarfConstants.h"
#include "binfile/dwarf/DwarfDumpText.h"
#include "binfile/dwarf/DwarfLog.h"
#include "binfile/dwarf/DwarfMain.h"
#include "binfile/dwarf/DwarfOpcodes.h"
#include "binfile/dwarf/DwarfReader.h"

namespace {

// How an entry of a tag comes onto the stack of open entries.
enum OpenRule : uint8_t {
    kOpenWithChildren,  // by the reader, with no data, when it has children
    kOpenNever,         // never
    kOpenByBuilder,     // by its builder, with what the builder made
    kOpenAlways,        // by the reader, with no data, always (units)
};

// Called after the entry's attributes are kept, so a builder reads them from the reader's
// attribute record.
typedef void (*Builder)(DwarfReader &);

// Decides, for one tag, what is built and how the entry enters the stack of open entries.
struct TagRow {
    uint32_t tag;
    Builder builder;   // null: nothing is built
    OpenRule open;
};

// Each tag here must be below 0x40, because FindTagRow indexes a 0x40-slot array by it. Tags not
// listed fall back to FindTagRow's default row.
const TagRow kTagRows[] = {
    {DW_TAG_compile_unit, DwarfOnCompileUnit, kOpenAlways},
    {DW_TAG_partial_unit, DwarfOnCompileUnit, kOpenAlways},
    {DW_TAG_array_type, DwarfOnArrayType, kOpenByBuilder},
    {DW_TAG_structure_type, DwarfOnStructType, kOpenByBuilder},
    {DW_TAG_class_type, DwarfOnStructType, kOpenByBuilder},
    {DW_TAG_interface_type, DwarfOnStructType, kOpenByBuilder},
    {DW_TAG_union_type, DwarfOnUnionType, kOpenByBuilder},
    {DW_TAG_enumeration_type, DwarfOnEnumType, kOpenByBuilder},
    {DW_TAG_subprogram, DwarfOnSubprogram, kOpenByBuilder},
    {DW_TAG_base_type, DwarfOnBaseType, kOpenNever},
    {DW_TAG_pointer_type, DwarfOnPointerType, kOpenNever},
    {DW_TAG_reference_type, DwarfOnPointerType, kOpenNever},
    {DW_TAG_typedef, DwarfOnTypedef, kOpenNever},
    {DW_TAG_const_type, DwarfOnConstType, kOpenNever},
    {DW_TAG_subrange_type, DwarfOnSubrange, kOpenNever},
    {DW_TAG_member, DwarfOnMember, kOpenNever},
    {DW_TAG_enumerator, DwarfOnEnumerator, kOpenNever},
    {DW_TAG_inheritance, DwarfOnInheritance, kOpenNever},
    {DW_TAG_formal_parameter, DwarfOnFormalParameter, kOpenNever},
    {DW_TAG_variable, DwarfOnVariable, kOpenNever},
    {DW_TAG_label, nullptr, kOpenNever},
    {DW_TAG_volatile_type, nullptr, kOpenNever},
    {DW_TAG_ptr_to_member_type, nullptr, kOpenNever},
    // Every other tag (lexical blocks, subroutine types, inlined
    // subroutines, namespaces, ...): nothing built, opened when it has children.
};

// The rows by tag for the tags below 0x40 (all that have rows).
const TagRow *FindTagRow(uint32_t tag)
{
    // Built on the first call by a static initializer, which C++ runs only once. If a tag appeared
    // twice in kTagRows, the later row would replace the earlier one.
    static const TagRow *const *byTag = [] {
        static const TagRow *rows[0x40] = {};
        for (const TagRow &row : kTagRows)
            rows[row.tag] = &row;
        return rows;
    }();
    // The default row for unlisted tags: nothing built, and opened only when the entry has
    // children.
    static const TagRow other = {0, nullptr, kOpenWithChildren};
    // A tag of 0x40 or more gets the default row without indexing the array.
    return tag < 0x40 && byTag[tag] ? byTag[tag] : &other;
}

bool IsUnitTag(uint32_t tag)
{
    return tag == DW_TAG_compile_unit || tag == DW_TAG_partial_unit;
}

} // namespace

// The order matters. A finished entry is closed first, then the attributes are read, then the
// observer and builder run, and only then may the entry be opened. This way builders see this
// entry's attributes, and OpenEntry records its sibling and line program.
void DwarfReader::ReadDie(uint64_t code)
{
    // Reaching the sibling offset of the innermost open entry means its children are done. For
    // example, with an open struct whose sibling is 0x1a0, reading the entry at 0x1a0 closes the
    // struct first.
    if (innermostSibling != 0 && entryOffset == innermostSibling)
        CloseEntry();

    if (code == 0) {
        DwarfLog("%08lX: (Null Entry) (%08lX)", (unsigned long)(info->Base() + entryOffset),
                 (unsigned long)entryOffset);
        if (gDwarfEntryObserver)
            gDwarfEntryObserver(*this, 0);
        // While a sibling offset is known, closing waits for that offset. Closing here as well
        // would pop the enclosing entry twice.
        if (innermostSibling != 0)
            return;   // closed when its sibling offset is reached
        const DwarfScopeEntry *top = Innermost();
        // A unit entry stays open through null entries; only other entries are closed by one.
        if (top && !IsUnitTag(top->tag))
            CloseEntry();
        return;
    }

    // Reset so that only an entry carrying DW_AT_stmt_list sets a line-program offset, in
    // KeepAttribute.
    lineProgramOffset = -1;
    // An unknown abbreviation code skips the entry: no attributes are read, nothing is built and
    // nothing is opened.
    if (!FindAbbreviation(code))
        return;
    if (DwarfDumpSwitch) {
        DwarfLog("%08lX: ", (unsigned long)abbrev->Position());
        if (const char *name = DwarfTagName(tag))
            DwarfLog("%s", DwarfPrintDieHeader(*this, code, name).c_str());
        else
            DwarfLog("WARNING: Unknown tag %d (0x%x)", (int)tag, tag);
    }
    const TagRow *row = FindTagRow(tag);
    ReadEntryAttributes();
    if (gDwarfEntryObserver)
        gDwarfEntryObserver(*this, tag);
    // Builders of kOpenByBuilder tags call OpenEntry themselves, with what they made.
    if (row->builder)
        row->builder(*this);
    // Opens with no data: units always, and default-row tags only when they have children.
    if (row->open == kOpenAlways || (row->open == kOpenWithChildren && !noChildren))
        OpenEntry(nullptr);
}

void DwarfReader::ReadEntryAttributes()
{
    // Clearing presence lets each attribute's first occurrence in this entry be kept.
    attrs.ClearPresence();
    loggedAttributes.clear();
    // dumpingEntry is true only while this entry's own attributes are read. Attributes that
    // builders read later through ReadAttributes are therefore not dumped.
    dumpingEntry = DwarfDumpSwitch;
    ReadAttribute();
    dumpingEntry = false;
}

void DwarfReader::ReadAttribute()
{
    // For a fresh entry, presence has just been cleared, so any old sibling offset is dropped.
    // KeepAttribute then sets a new one only from this entry's DW_AT_sibling.
    if (!attrs.hasSibling)
        innermostSibling = 0;
    for (;;) {
        // The abbreviation lists name/form pairs and ends with a pair of zeros.
        uint64_t name = abbrev->ReadULEB128();
        uint64_t form = abbrev->ReadULEB128();
        if (name == 0 && form == 0)
            break;
        attrName = (uint32_t)name;
        attrForm = (uint32_t)form;
        // Taken before the value is read, so the dump line shows where the value starts.
        const uint64_t valueAt = info->Position();
        // Must run before logging and keeping, because both read value, stringBuffer and
        // blockBuffer as this call leaves them.
        ReadFormValue();
        if (dumpingEntry)
            LogAttribute(valueAt);
        KeepAttribute();
    }
    if (dumpingEntry)
        DwarfLog("%08lX:\t\n", (unsigned long)info->Position());
}

void DwarfReader::LogAttribute(uint64_t valueAt)
{
    // Linear over the attributes already logged for this entry. A repeat is written only for the
    // attributes DwarfAttributeRepeats names.
    for (uint32_t seen : loggedAttributes)
        if (seen == attrName && !DwarfAttributeRepeats(attrName))
            return;
    loggedAttributes.push_back(attrName);
    DwarfLog("%08lX:\t%s", (unsigned long)valueAt, DwarfAttributeText(*this).c_str());
}

void DwarfReader::KeepAttribute()
{
    // Every case keeps only the first occurrence and ignores later duplicates of the same
    // attribute.
    DwarfAttributes &a = attrs;
    // For locations and frame bases, a 4- or 8-byte data form is taken as an offset into a
    // location list rather than as an expression.
    const bool offsetForm = attrForm == DW_FORM_data4 || attrForm == DW_FORM_data8;
    switch (attrName) {
    case DW_AT_sibling:
        // A sibling is kept only for an entry with children, and it also becomes innermostSibling.
        // ReadDie then closes the entry when reading reaches that offset.
        if (!a.hasSibling && !noChildren) {
            a.hasSibling = true;
            a.sibling = value;
            innermostSibling = value;
        }
        break;
    case DW_AT_location:
        if (!a.hasLocation) {
            a.hasLocation = true;
            // For parameters and variables, a list offset is stored unevaluated, with kind
            // kEvalLocList. Other tags evaluate the current block.
            if (offsetForm && (tag == DW_TAG_formal_parameter || tag == DW_TAG_variable)) {
                a.location = DwarfEvalEntry();
                a.location.kind = kEvalLocList;
                a.location.value = value;
            } else {
                a.location = EvaluateLocation();
            }
        }
        break;
    case DW_AT_name:
        if (!a.hasName) {
            a.hasName = true;
            a.name = stringBuffer.data();
        }
        break;
    case DW_AT_MIPS_linkage_name:
        if (!a.hasLinkageName) {
            a.hasLinkageName = true;
            a.linkageName = stringBuffer.data();
        }
        break;
    case DW_AT_stmt_list:
        if (!a.hasStmtList) {
            a.hasStmtList = true;
            a.stmtList = value;
            uint64_t offset = value;
            // When kProducerAddressOffsets is set, the value is treated as an address and made
            // relative to the line section. For example, 0x1200 with a section address of 0x1000
            // gives offset 0x200.
            if (sections->producerFlags & kProducerAddressOffsets)
                offset -= sections->line.address;
            lineProgramOffset = (int64_t)offset;
        }
        break;
    case DW_AT_language:
        if (!a.hasLanguage) {
            a.hasLanguage = true;
            a.language = value;
            // Also copied into the reader's own language field.
            language = (int32_t)value;
        }
        break;
    case DW_AT_data_member_location:
        if (!a.hasDataMemberLocation) {
            a.hasDataMemberLocation = true;
            // A constant form holds the member's offset itself (gcc writes
            // it so for DWARF 3); a block is an expression to evaluate.
            const bool constant = attrForm == DW_FORM_data1 || attrForm == DW_FORM_data2 ||
                                  attrForm == DW_FORM_data4 || attrForm == DW_FORM_data8 ||
                                  attrForm == DW_FORM_udata || attrForm == DW_FORM_sdata;
            // DW_FORM_sdata reaches here as the bit pattern of its signed value, cast to unsigned.
            a.dataMemberLocation = constant ? DwarfEvalEntry{kEvalConstant, value, 0} : EvaluateLocation();
        }
        break;
    case DW_AT_frame_base:
        if (!a.hasFrameBase) {
            a.hasFrameBase = true;
            // Only the first entry of a subprogram's frame-base list is used, and only if it is
            // register plus offset. Its offset is stored with 4 added; for example, an offset of 8
            // becomes 12. In any other case frameBase stays a default DwarfEvalEntry.
            if (offsetForm && tag == DW_TAG_subprogram) {
                DwarfLocListEntry first;
                uint32_t more = 0;
                a.frameBase = DwarfEvalEntry();
                if (FindLocList(value, &first, &more) && first.location.kind == kEvalRegOffset) {
                    a.frameBase.kind = kEvalLocList;
                    a.frameBase.value = first.location.value;
                    a.frameBase.offset = first.location.offset + 4;
                }
            } else {
                a.frameBase = EvaluateLocation();
                // DW_OP_call_frame_cfa alone: the frame base is the address
                // the call frame information calls the CFA.
                if (blockLength == 1 && blockBuffer.size() >= 1 && blockBuffer[0] == DW_OP_call_frame_cfa)
                    a.frameBase = DwarfEvalEntry{kEvalCallFrameCfa, 0, 0};
            }
        }
        break;
// Keeps the raw value of the first occurrence and sets its presence flag.
#define KEEP_VALUE(code, flag, field) \
    case code:                        \
        if (!a.flag) {                \
            a.flag = true;            \
            a.field = value;          \
        }                             \
        break;
    KEEP_VALUE(DW_AT_byte_size, hasByteSize, byteSize)
    KEEP_VALUE(DW_AT_low_pc, hasLowPc, lowPc)
    KEEP_VALUE(DW_AT_high_pc, hasHighPc, highPc)
    KEEP_VALUE(DW_AT_const_value, hasConstValue, constValue)
    KEEP_VALUE(DW_AT_upper_bound, hasUpperBound, upperBound)
    KEEP_VALUE(DW_AT_abstract_origin, hasAbstractOrigin, abstractOrigin)
    KEEP_VALUE(DW_AT_decl_file, hasDeclFile, declFile)
    KEEP_VALUE(DW_AT_decl_line, hasDeclLine, declLine)
    KEEP_VALUE(DW_AT_encoding, hasEncoding, encoding)
    KEEP_VALUE(DW_AT_macro_info, hasMacroInfo, macroInfo)
    KEEP_VALUE(DW_AT_specification, hasSpecification, specification)
    KEEP_VALUE(DW_AT_type, hasType, type)
    KEEP_VALUE(DW_AT_ranges, hasRanges, ranges)
#undef KEEP_VALUE
    default:
        break;   // read by its form and dropped (shown only in the dump)
    }
}

// If the length does not fit in what is left of the section, nothing is read and blockLength stays
// at the 0 set by ReadFormValue.
void DwarfReader::ReadBlockValue(uint64_t length)
{
    // The length comes from the file: it must fit in what is left of the
    // section before any buffer is sized from it.
    if (!info->CheckRange(info->Tell(), length))
        return;
    // The buffer only grows, and when it does it gets 16 spare bytes. For example, a size of 0 and
    // a length of 10 gives 26, and a later length of 12 reuses it.
    if (length >= blockBuffer.size())
        blockBuffer.resize(length + 16);
    info->ReadBlock(blockBuffer.data(), length);
    // Clamped so that a length over 32 bits cannot wrap the stored count.
    blockLength = length > UINT32_MAX ? UINT32_MAX : (uint32_t)length;
}

// Numeric forms set value, string forms fill stringBuffer, and block forms fill blockBuffer.
// String and block forms leave value as it was.
void DwarfReader::ReadFormValue()
{
    blockLength = 0;
    // DW_FORM_indirect names the form in the data; followed in a loop so a
    // run of indirections cannot nest.
    while (attrForm == DW_FORM_indirect) {
        DwarfLog("(Indirect) ");
        attrForm = (uint32_t)info->ReadULEB128();
    }
    switch (attrForm) {
    case DW_FORM_addr:
        // Any address size other than 4 or 8 reads nothing and leaves value unchanged.
        if (addressSize == 4)
            value = info->ReadU32();
        else if (addressSize == 8)
            value = info->ReadU64();
        break;
    case DW_FORM_block1:
        ReadBlockValue(info->ReadU8());
        break;
    case DW_FORM_block2:
        ReadBlockValue(info->ReadU16());
        break;
    case DW_FORM_block4:
        ReadBlockValue(info->ReadU32());
        break;
    case DW_FORM_block:
        ReadBlockValue(info->ReadULEB128());
        break;
    // A flag is read as one data byte.
    case DW_FORM_data1:
    case DW_FORM_flag:
        value = info->ReadU8();
        break;
    case DW_FORM_data2:
        value = info->ReadU16();
        break;
    case DW_FORM_data4:
        value = info->ReadU32();
        break;
    case DW_FORM_data8:
        value = info->ReadU64();
        DwarfLog("\tlong long constant: %lld (0x%llX)\n", (long long)value, (unsigned long long)value);
        break;
    case DW_FORM_sdata:
        value = (uint64_t)info->ReadSLEB128();
        break;
    case DW_FORM_udata:
        value = info->ReadULEB128();
        break;
    case DW_FORM_string:
        // The limit stops the string at the buffer size of kMaxString + 1.
        info->ReadString(stringBuffer.data(), kMaxString + 1);
        break;
    case DW_FORM_strp: {
        // The string offset is 8 bytes in the 64-bit format and 4 otherwise. The buffer is emptied
        // first, so without a string section the result is an empty string.
        uint64_t offset = format64 ? info->ReadU64() : info->ReadU32();
        stringBuffer[0] = 0;
        if (str) {
            str->Seek(offset);
            str->ReadString(stringBuffer.data(), kMaxString + 1);
        }
        break;
    }
    case DW_FORM_ref_addr:
        // Sized by the address size and not made relative to the unit, unlike the ref forms below.
        value = addressSize == 8 ? info->ReadU64() : info->ReadU32();
        break;
    case DW_FORM_ref1:
        // Unit-relative references are turned into section offsets by adding the unit's offset.
        // For example, unitOffset 0x100 plus ref4 0x2c gives 0x12c.
        value = info->ReadU8() + unitOffset;
        break;
    case DW_FORM_ref2:
        value = info->ReadU16() + unitOffset;
        break;
    case DW_FORM_ref4:
        value = info->ReadU32() + unitOffset;
        break;
    case DW_FORM_ref8:
        value = info->ReadU64();
        // Logged as read, before the unit offset is added.
        DwarfLog("\tReference to 0x%016llX", (unsigned long long)value);
        value += unitOffset;
        break;
    case DW_FORM_ref_udata:
        value = info->ReadULEB128() + unitOffset;
        break;
    default:
        break;   // a form DWARF 2 and 3 do not define: nothing is read
    }
}

// Reads the entry at offset into the current attribute record without clearing presence.
// Attributes the current entry already has keep their values, and only missing ones are filled.
// Everything else the read disturbs is restored afterwards.
void DwarfReader::ReadAttributes(uint64_t offset)
{
    const uint64_t savedEntry = entryOffset, savedUnit = unitOffset, savedSibling = innermostSibling;
    const uint32_t savedTag = tag;
    const bool savedNoChildren = noChildren, savedHasSibling = attrs.hasSibling;
    const uint64_t savedSiblingValue = attrs.sibling;
    // Both stream positions are saved so reading of the current entry resumes exactly where it
    // stopped.
    const uint64_t savedInfo = info->Tell(), savedAbbrev = abbrev->Tell();

    info->Seek(offset);
    entryOffset = offset;
    uint64_t code = info->ReadULEB128();
    // A code at or above entryCount is only logged. Code 0 reads nothing.
    if (code < entryCount) {
        if (code != 0 && FindAbbreviation(code))
            ReadAttribute();
    } else {
        DwarfLog("%08lX:\tWARNING: invalid abbreviation index: %d\n",
                 (unsigned long)(info->Base() + offset), (int)code);
    }

    // FindAbbreviation and KeepAttribute may change these, so they are put back to the current
    // entry's values.
    entryOffset = savedEntry;
    unitOffset = savedUnit;
    innermostSibling = savedSibling;
    tag = savedTag;
    noChildren = savedNoChildren;
    attrs.hasSibling = savedHasSibling;
    attrs.sibling = savedSiblingValue;
    info->Seek(savedInfo);
    abbrev->Seek(savedAbbrev);
}

// Pushes the current entry onto the stack of open entries. Its tag, sibling, line-program offset
// and frame offset are taken from the reader's state.
void DwarfReader::OpenEntry(void *data)
{
    // Grows ahead of need, so one slot beyond the new top always exists.
    if (openCount + 1 >= openEntries.size())
        openEntries.resize(openCount + 10);
    DwarfScopeEntry &e = openEntries[openCount++];
    e.tag = tag;
    e.sibling = attrs.hasSibling ? attrs.sibling : 0;
    if (!attrs.hasSibling)
        innermostSibling = 0;
    // Only an entry with DW_AT_stmt_list records a line program; any other entry records -1.
    e.lineProgramOffset = attrs.hasStmtList ? lineProgramOffset : -1;
    e.data = data;
    e.frameOffset = frameOffset;

    // Opening a unit reads its line program (with true) and, when it has macro information, its
    // macro data. The macro offset follows the same address rule as DW_AT_stmt_list.
    if (IsUnitTag(tag)) {
        ReadLineProgram(true);
        if (attrs.hasMacroInfo) {
            uint64_t offset = attrs.macroInfo;
            if (sections->producerFlags & kProducerAddressOffsets)
                offset -= sections->macinfo.address;
            ReadMacInfo(offset);
        }
    }
}

void DwarfReader::CloseEntry()
{
    // Closing with nothing open does nothing.
    if (openCount == 0)
        return;
    // Copied before the pop so the unit's line program can be read from it.
    const DwarfScopeEntry top = openEntries[openCount - 1];
    // A unit with a line program reads it again, this time with false, when it closes.
    if (IsUnitTag(top.tag) && top.lineProgramOffset != -1) {
        lineProgramOffset = top.lineProgramOffset;
        ReadLineProgram(false);
    }
    openCount--;
    // The enclosing entry's sibling and line program become current again, so ReadDie's sibling
    // check follows the new innermost entry.
    innermostSibling = openCount ? openEntries[openCount - 1].sibling : 0;
    lineProgramOffset = openCount ? openEntries[openCount - 1].lineProgramOffset : -1;
}
