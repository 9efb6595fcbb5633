// StringStarts: a bit per byte of a section for the strings starting there.
#include "decompiler/discovery/StringStarts.h"

#include <algorithm>
#include <array>
#include <climits>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"
#include "decompiler/discovery/StringBytes.h"

// answers_ gets 2^kAnswerBits slots (4096 with 12 bits), all with state 0, so the first lookup of
// any number misses.
StringStarts::StringStarts(BinaryFile &file, int longerThan)
    : file_(file), longerThan_(longerThan), spans_(file), answers_(size_t(1) << kAnswerBits)
{
}

bool StringStarts::At(uint64_t address)
{
    // The product's top kAnswerBits bits pick the slot; two numbers sharing a slot evict each
    // other, so a hit needs the stored number to match.
    Answer &kept = answers_[static_cast<size_t>((address * 0x9E3779B97F4A7C15ull) >> (64 - kAnswerBits))];
    // The state test keeps address 0 from matching an empty slot, whose number is also 0.
    if (kept.state != 0 && kept.number == address)
        return kept.state == 2;
    const bool found = Find(address);
    kept.number = address;
    kept.state = found ? 2 : 1;
    return found;
}

bool StringStarts::Find(uint64_t address)
{
    if (!spans_.MayHold(address))
        return false;
    const Section *section = file_.FindSectionByAddress(Address(address));
    if (!section || !(section->flags & (kSectRead | kSectWrite | kSectExecute)) || (section->flags & kSectZeroFill) ||
        !section->ContainsAddress(Address(address)))
        return false;
    // The two last sections and their bits are kept, so numbers alternating between two sections
    // skip the map lookup; a hit on the older one swaps the pair. The pointers stay valid because
    // unordered_map never moves its elements.
    if (section != lastSection_[0]) {
        const std::vector<uint64_t> *known = section == lastSection_[1] ? lastBits_[1] : &BitsOf(section);
        lastSection_[1] = lastSection_[0];
        lastBits_[1] = lastBits_[0];
        lastSection_[0] = section;
        lastBits_[0] = known;
    }
    const std::vector<uint64_t> &bits = *lastBits_[0];
    const uint64_t offset = address - section->start.Value();
    // A section whose file ends early has fewer bits than its size, so addresses past them answer
    // false; offset 130 reads word 2, bit 2.
    return offset / 64 < bits.size() && (bits[offset / 64] >> (offset % 64) & 1) != 0;
}

const std::vector<uint64_t> &StringStarts::BitsOf(const Section *section)
{
    auto at = bits_.find(section);
    if (at != bits_.end())
        return at->second;
    std::vector<uint64_t> &bits = bits_[section];
    // The empty vector stays in bits_, so such a section answers false and is never read again.
    if (section->fileOffset >= file_.fileSize)
        return bits;
    // The bytes the file holds for the section (fewer than its size when
    // the file ends early).
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(section->size, file_.fileSize - section->fileOffset));
    std::vector<uint8_t> bytes(count);
    const uint32_t saved = file_.Tell();
    // The file position is restored so other readers keep their place; a failed read leaves the
    // bits empty.
    const bool read = file_.Seek(section->fileOffset) && file_.Read(bytes.data(), count) == count;
    file_.Seek(saved);
    if (!read || count == 0)
        return bits;
    bits.assign((static_cast<size_t>(count) + 63) / 64, 0);
    // From the end: the characters before the 0 that ends the string at
    // each byte, -1 where no 0 ends it within the bytes.
    static const auto kinds = [] {
        std::array<uint8_t, 256> k{}; // 0 the terminator, 1 a character, 2 neither
        for (int b = 1; b < 256; ++b)
            k[static_cast<size_t>(b)] = IsStringByte(static_cast<uint8_t>(b)) ? 1 : 2;
        return k;
    }();
    int64_t run = -1;
    // Walking backwards lets run count the characters up to the next 0: "ab\0" gives 0 at the 0, 1
    // at 'b', 2 at 'a', so with longerThan_ 1 only 'a' gets a bit. Every start inside a long
    // enough string is marked, not just its first byte.
    for (uint32_t i = count; i-- > 0;) {
        const uint8_t kind = kinds[bytes[i]];
        if (kind == 0)
            run = 0;
        else if (kind == 1 && run >= 0)
            ++run;
        else
            run = -1;
        if (run > longerThan_ && run <= INT32_MAX - 1)
            bits[i / 64] |= uint64_t(1) << (i % 64);
    }
    return bits;
}
