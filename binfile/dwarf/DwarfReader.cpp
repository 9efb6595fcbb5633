// DwarfReader: the passes over one file's DWARF sections and the walk over
// the compilation units of .debug_info.
#include "binfile/dwarf/DwarfReader.h"

#include "binfile/dwarf/ByteStream.h"
#include "binfile/dwarf/DwarfBuilders.h"
#include "binfile/dwarf/DwarfLog.h"
#include "binfile/dwarf/DwarfMain.h"
#include "binfile/dwarf/DwarfRelocations.h"

DwarfEntryObserver gDwarfEntryObserver;

void DwarfStreamDeleter::operator()(ByteStream *stream) const
{
    ByteStream::Free(stream);
}

DwarfReader::DwarfReader()
{
    language = -1;
    lineProgramOffset = -1;
    frameOffset = 0;
    file = nullptr;
    evalSteps = 0;
    callDepth = 0;
    store = nullptr;
    abbrevIndex.assign(20, 0);
    lineAddress = 0;
    lineFile = lineLine = 1;
    lineColumn = 0;
    isStmt = basicBlock = endSequence = prologueEnd = epilogueBegin = 0;
    isa = 0;
    lineUnitLength = lineHeaderLength = 0;
    lineVersion = 0;
    minInstLength = defaultIsStmt = lineRange = opcodeBase = 0;
    lineBase = 0;
    dumpingEntry = false;
    stringBuffer.assign(kMaxString + 1, 0);
}

int DwarfReader::Run(DwarfSectionTable &table, FILE *file)
{
    std::unique_ptr<DwarfReader> reader(new DwarfReader);
    DwarfReader &r = *reader;
    r.sections = &table;
    r.file = file;
    r.littleEndian = table.littleEndian;
    int next = 0;
    auto open = [&](const DwarfSectionInfo &s) {
        ByteStream *stream = DwarfOpenSectionStream(table, file, s.index, s.offset, s.size, DwarfFatal);
        stream->SetByteOrder(table.littleEndian);
        r.ownedStreams[next++].reset(stream);
        return stream;
    };
    r.info = open(table.info);
    r.abbrev = open(table.abbrev);
    r.macinfo = open(table.macinfo);
    r.line = open(table.line);
    r.str = table.str.size ? open(table.str) : nullptr;
    table.locLists.reset(new DwarfLocListTable);

    // Whatever way the reading ends, the builders' end-of-file work runs.
    struct EndFile {
        DwarfReader &reader;
        ~EndFile() { DwarfEndFile(reader); }
    } endFile{r};

    r.ReadLocLists();
    if (table.aranges.size)
        r.ReadAranges();
    DwarfLog("\n===================================================\n\n");
    DwarfLog("%08lX: .debug_abbrev: Abbreviation table length %d bytes (0x%x):\n",
             (unsigned long)table.abbrev.offset, (int)table.abbrev.size, (unsigned)table.abbrev.size);
    DwarfLog("\t%08lX: .debug_info: Debug table length %d bytes (0x%x):\n",
             (unsigned long)table.info.offset, (int)table.info.size, (unsigned)table.info.size);
    r.ReadUnits();
    DwarfLog("\n%08lX: ======== End of debug table program ========\n\n",
             (unsigned long)r.info->Position());
    if (table.frame.size)
        r.ReadFrameInfo();
    return 1;
}

void DwarfReader::ReadUnits()
{
    const uint64_t size = sections->info.size;
    const uint64_t base = info->Base();
    // A unit whose table starts where the previous unit's did reuses it.
    uint64_t cachedAbbrevOffset = UINT64_MAX;
    // Units normally read disjoint tables, so all of them together read
    // .debug_abbrev about once. Units that make the reader go over the
    // same bytes again and again (a damaged or hostile file) end the walk
    // once that costs far more than reading the section many times.
    const uint64_t abbrevBudget = 64 * sections->abbrev.size + (1u << 24);
    uint64_t abbrevWork = 0;
    info->Seek(0);
    while (info->Tell() < size) {
        unitOffset = info->Tell();
        openCount = 0;
        innermostSibling = 0;
        lineProgramOffset = -1;

        uint64_t length = info->ReadU32();
        uint64_t headerSize = 4;
        format64 = false;
        if (length == 0xFFFFFFFF) {
            format64 = true;
            length = info->ReadU64();
            headerSize = 12;
        }
        // A length that would carry the unit end past the top of the offset
        // space would bring the walk back to an earlier unit: stop here.
        if (length > UINT64_MAX - headerSize || unitOffset > UINT64_MAX - headerSize - length) {
            DwarfLog("%08lX:\tWARNING: unit length 0x%lX out of range\n",
                     (unsigned long)(base + unitOffset), (unsigned long)length);
            break;
        }
        const uint64_t unitEnd = unitOffset + headerSize + length;

        uint32_t version = (uint32_t)info->ReadU16();
        if (version != 2 && version != 3) {
            // Later versions change the unit header and the attribute forms:
            // such a unit is left out whole, and the file says so once.
            if (!sections->reportedVersion) {
                sections->reportedVersion = true;
                fprintf(stderr, "%s: DWARF version %u units not read\n",
                        sections->path ? sections->path : "", version);
            }
            DwarfLog("%08lX:\tWARNING: unit version %u not read\n",
                     (unsigned long)(base + unitOffset), version);
            info->Seek(unitEnd);
            continue;
        }
        abbrevOffset = format64 ? info->ReadU64() : info->ReadU32();
        if (sections->producerFlags & kProducerAddressOffsets)
            abbrevOffset -= sections->abbrev.address;
        addressSize = (uint32_t)info->ReadU8();
        const unsigned long unitAt = (unsigned long)(base + unitOffset);
        DwarfLog("\n%08lX:==============================================\n\n", unitAt);
        DwarfLog("%08lX:\tCompilation unit info length: %ld (0x%lX) end: 0x%lX\n", unitAt, (long)length,
                 (unsigned long)length, (unsigned long)(unitAt + length + 4));
        DwarfLog("%08lX:\tDebug info version: %d\n", unitAt + 4, (int)version);
        DwarfLog("%08lX:\tAbbreviation table 0x%08lX (offs: 0x%08lX)\n", unitAt + 6,
                 (unsigned long)(abbrev->Base() + abbrevOffset), (unsigned long)abbrevOffset);
        DwarfLog("%08lX:\tAddress size of target: %d\n\n", unitAt + 10, (int)addressSize);

        if (abbrevOffset != cachedAbbrevOffset || (DwarfDumpSwitch && DwarfAbbrevDumpSwitch)) {
            ReadAbbreviations();
            cachedAbbrevOffset = abbrevOffset;
            abbrevWork += abbrev->Tell() - abbrevOffset;
            if (abbrevWork > abbrevBudget) {
                DwarfLog("%08lX:\tWARNING: abbreviation tables read too often\n",
                         (unsigned long)(base + unitOffset));
                break;
            }
        }

        while (info->Tell() < unitEnd) {
            entryOffset = info->Tell();
            uint64_t code = info->ReadULEB128() & 0xFFFF;
            if (code < entryCount) {
                ReadDie(code);
                DwarfLog("\n");
            } else
                DwarfLog("%08lX:\tWARNING: invalid abbreviation index: %d\n",
                         (unsigned long)(base + entryOffset), (int)code);
        }
        CloseEntry();   // the unit's entry; runs its line-number program

        if (info->Tell() != unitEnd) {
            DwarfLog("%08lX:\textra info - wanted to be at offset %08lX\n",
                     (unsigned long)(base + info->Tell()), (unsigned long)(base + unitEnd));
            info->Seek(unitEnd);
        }
        DwarfEndUnit(*this);
        ReleaseUnitLines();

        const uint64_t align = sections->info.alignment;
        if ((sections->producerFlags & kProducerAlignedUnits) && align > 1 && unitEnd % align) {
            uint64_t pad = align - unitEnd % align;
            info->Seek(pad > size || unitEnd > size - pad ? size : unitEnd + pad);
        }
    }
}
