// Abbreviation tables: the per-unit index from abbreviation codes to their
// entries in .debug_abbrev. With "-a" (and the dump switch) each table is
// also written into the dump log as it is read, followed by the index.
#include <vector>

#include "binfile/dwarf/ByteStream.h"
#include "binfile/dwarf/DwarfConstants.h"
#include "binfile/dwarf/DwarfLog.h"
#include "binfile/dwarf/DwarfMain.h"
#include "binfile/dwarf/DwarfReader.h"

void DwarfReader::ReadAbbreviations()
{
    const bool restart = (sections->producerFlags & kProducerAbbrevRestart) != 0;
    // Only the slots below the entry count can hold an offset.
    for (uint32_t i = 0; i < entryCount && i < abbrevIndex.size(); i++)
        abbrevIndex[i] = 0;
    entryCount = 0;
    abbrev->Seek(abbrevOffset);
    const uint64_t size = sections->abbrev.size;
    const uint64_t base = abbrev->Base();
    const bool dump = DwarfDumpSwitch && DwarfAbbrevDumpSwitch;
    // Codes this table defines (the index lists only those: a hostile
    // table with one huge code would otherwise list every slot below it,
    // for every unit).
    std::vector<bool> defined;
    if (dump)
        DwarfLog("\n%08lX:============== Debug Abbreviation Table\n\n", (unsigned long)(base + abbrevOffset));
    while (abbrev->Tell() < size) {
        uint64_t p = abbrev->Tell();
        uint64_t code = abbrev->ReadULEB128();
        if (code == 0)
            break;
        if (restart && code < entryCount)
            break;   // the start of the next unit's table
        // No entry code can name this abbreviation, and indexing it would
        // size the index from the file.
        if (code > kMaxAbbrevCode) {
            DwarfLog("%08lX:\tWARNING: abbreviation code %lu out of range\n",
                     (unsigned long)(abbrev->Base() + p), (unsigned long)code);
            break;
        }
        if (code >= abbrevIndex.size())
            abbrevIndex.resize(code + 20, 0);
        if (restart || abbrevIndex[code] == 0)
            abbrevIndex[code] = p;
        if (code + 1 > entryCount)
            entryCount = (uint32_t)(code + 1);
        if (dump) {
            DwarfLog("%08lX:\t[%4d] at section offset 0x%08lX\n", (unsigned long)(base + p), (int)code,
                     (unsigned long)p);
            if (code >= defined.size())
                defined.resize(code + 1, false);
            defined[code] = true;
        }
        // Skip the attribute/form pairs up to two zeros (the first pair is
        // the tag and the children byte, never both 0).
        for (;;) {
            uint64_t name = abbrev->ReadULEB128();
            uint64_t form = abbrev->ReadULEB128();
            if (name == 0 && form == 0)
                break;
            if (dump)
                DwarfLog("\tATTR : 0x%08lX:\tFORM  0x%08lX\n", (unsigned long)name, (unsigned long)form);
        }
    }
    if (dump) {
        const unsigned long long at = abbrev->Position();
        DwarfLog("\n%08llX: ==========================================\n\n", at);
        DwarfLog("\n%08llX: Debug Abbreviation Table: %d entries\n\n", at, (int)entryCount);
        for (uint32_t code = 1; code < entryCount && code < defined.size(); code++)
            if (defined[code])
                DwarfLog("%08llX:\t[%4d] at section offset 0x%08lX\n", (unsigned long long)(base + abbrevIndex[code]),
                         (int)code, (unsigned long)abbrevIndex[code]);
        DwarfLog("\n%08llX: ==========================================\n\n",
                 (unsigned long long)(base + size));
    }
}

bool DwarfReader::FindAbbreviation(uint64_t code)
{
    uint64_t slot = code < abbrevIndex.size() ? abbrevIndex[code] : 0;
    abbrev->Seek(slot);
    uint64_t found = abbrev->ReadULEB128();
    if (found != code) {
        DwarfLog("ERROR: abbreviation table index mismatch (idx=%d)\n", (int)code);
        return false;
    }
    tag = (uint32_t)abbrev->ReadULEB128();
    noChildren = abbrev->ReadU8() == DW_CHILDREN_no;
    return true;
}
