// Location lists (.debug_loc): read once per file, before the units, into
// the section table's DwarfLocListTable, and looked up by list offset for
// the frame bases of subprograms.
//
// The entries' addresses have the size of the file's class (8 bytes in an
// ELF64 file, 4 otherwise). The section comes from the file: a length or
// expression that does not fit discards the whole table, and nothing here
// reads outside the copy of the section.
//
// With the dump switch set, every entry read is written into the dump log:
// its file offset, and for a range or end-of-list entry the begin and end
// as read and the operators of its expression.
#include <algorithm>
#include <cstring>

#include "binfile/dwarf/ByteStream.h"
#include "binfile/dwarf/DwarfConstants.h"
#include "binfile/dwarf/DwarfDumpText.h"
#include "binfile/dwarf/DwarfLocation.h"
#include "binfile/dwarf/DwarfLog.h"
#include "binfile/dwarf/DwarfMain.h"
#include "binfile/dwarf/DwarfReader.h"
#include "binfile/dwarf/DwarfRelocations.h"
#include "foundation/UninitAllocator.h"

namespace {

uint64_t Load(const uint8_t *p, unsigned bytes, bool little)
{
    uint64_t v = 0;
    for (unsigned i = 0; i < bytes; i++)
        v |= (uint64_t)p[i] << (little ? 8 * i : 8 * (bytes - 1 - i));
    return v;
}

bool SameLocation(const DwarfEvalEntry &a, const DwarfEvalEntry &b)
{
    return a.kind == b.kind && a.value == b.value && a.offset == b.offset;
}

} // namespace

void DwarfReader::ReadLocLists()
{
    DwarfLocListTable &table = *sections->locLists;
    table.entries.clear();
    const int index = DwarfFindLocSection();
    if (index < 0 || !file)
        return;
    DwarfLog("\n======== Start of debug loc =================\n");
    const DwarfElfSection &sh = DwarfSectionList[index];
    const uint64_t size = sh.sh_size;
    if (size / 8 == 0)
        return;

    // The section's bytes, when the whole section lies in the file (read
    // straight into the buffer, which is not cleared first).
    std::vector<uint8_t, UninitAllocator<uint8_t>> bytes;
    {
        ByteStream *stream = DwarfOpenSectionStream(*sections, file, index, sh.sh_offset, size, nullptr);
        DwarfStreamPtr owner(stream);
        if (!stream->CheckRange(0, size))
            return;
        bytes.resize(size);
        stream->ReadBlock(bytes.data(), size);
    }

    const unsigned A = DwarfFileAddressSize();
    const uint64_t allOnes = A == 8 ? UINT64_MAX : 0xFFFFFFFFu;
    const bool little = littleEndian;
    const uint64_t fileBase = sh.sh_offset;
    // Expressions in lists are read before any unit: DW_OP_addr takes the
    // address size of the file's class.
    const uint32_t savedAddressSize = addressSize;
    const uint32_t savedForm = attrForm, savedLength = blockLength;
    addressSize = A;
    uint64_t base = allOnes;
    uint64_t p = 0;
    bool damaged = false;
    std::vector<DwarfLocListEntry> &out = table.entries;
    while (p < size) {
        const uint64_t listOffset = p;
        if (size - p < 2 * (uint64_t)A)
            break;
        const uint64_t begin = Load(&bytes[p], A, little);
        const uint64_t end = Load(&bytes[p + A], A, little);
        p += 2 * A;
        DwarfLog("%08lX: ", (unsigned long)(fileBase + listOffset));
        if (begin == allOnes) {
            // A base-address selection.
            if (end == allOnes) {
                if (size - p >= A) {
                    base = Load(&bytes[p], A, little);
                    p += A;
                }
            } else {
                base = end;
            }
            continue;
        }
        DwarfLog("%08lX - %08lX ", (unsigned long)begin, (unsigned long)end);
        DwarfLocListEntry e = {};
        e.listOffset = listOffset;
        e.baseAddress = base;
        if (begin == 0 && end == 0) {
            e.valid = 0;
            out.push_back(e);
            DwarfLog("\n");
            continue;
        }
        if (size - p < 2) {
            damaged = true;
            break;
        }
        const uint64_t length = Load(&bytes[p], 2, little);
        p += 2;
        if (size - p < length) {
            damaged = true;
            break;
        }
        e.valid = 1;
        e.begin = begin;
        e.end = (end - 1) & allOnes;   // an end of 0 stays within the address space
        if (length >= blockBuffer.size())
            blockBuffer.resize(length + 16);
        if (length)
            memcpy(blockBuffer.data(), &bytes[p], length);
        blockLength = (uint32_t)length;
        attrForm = DW_FORM_block2;
        if (DwarfDumpSwitch)
            DwarfLog("%s\n", DwarfExpressionText(&bytes[p], (uint32_t)length, little, A).c_str());
        e.location = EvaluateLocation();
        p += length;
        out.push_back(e);
    }
    if (damaged) {
        // The entry's line ends here; the lists read so far are dropped.
        DwarfLog("\n%08lX:\tWARNING: location list runs past the end of the section\n",
                 (unsigned long)(fileBase + size));
    }
    addressSize = savedAddressSize;
    attrForm = savedForm;
    blockLength = savedLength;
    if (damaged) {
        out.clear();
        out.shrink_to_fit();
        return;
    }

    // Each list's valid entries by begin address; the list offsets stay with
    // the array positions, so the table stays ordered by list offset.
    auto byBegin = [](const DwarfLocListEntry &a, const DwarfLocListEntry &b) { return a.begin < b.begin; };
    for (size_t i = 0; i < out.size();) {
        if (!out[i].valid) {
            i++;
            continue;
        }
        size_t j = i;
        while (j < out.size() && out[j].valid)
            j++;
        std::vector<uint64_t> offsets;
        for (size_t k = i; k < j; k++)
            offsets.push_back(out[k].listOffset);
        std::stable_sort(out.begin() + i, out.begin() + j, byBegin);
        for (size_t k = i; k < j; k++)
            out[k].listOffset = offsets[k - i];
        i = j;
    }

    // Close gaps of 1 to 3 bytes between neighbours with the same location.
    for (size_t k = 0; k + 1 < out.size(); k++) {
        DwarfLocListEntry &a = out[k];
        const DwarfLocListEntry &b = out[k + 1];
        if (!a.valid || !b.valid || !SameLocation(a.location, b.location))
            continue;
        if (b.begin > a.end && b.begin - a.end < 4)
            a.end = b.begin - 1;
    }
}

bool DwarfReader::FindLocList(uint64_t listOffset, DwarfLocListEntry *first, uint32_t *moreValid)
{
    static const std::vector<DwarfLocListEntry> none;
    const std::vector<DwarfLocListEntry> &entries = sections->locLists ? sections->locLists->entries : none;
    auto it = std::lower_bound(entries.begin(), entries.end(), listOffset,
                               [](const DwarfLocListEntry &e, uint64_t v) { return e.listOffset < v; });
    if (it == entries.end() || it->listOffset != listOffset)
        return false;
    if (first)
        *first = *it;
    uint32_t more = 0;
    if (it->valid)
        for (auto next = it + 1; next != entries.end() && next->valid; ++next)
            more++;
    if (moreValid)
        *moreValid = more;
    return true;
}
