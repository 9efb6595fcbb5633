// BinaryFile: opening, byte-order-aware reads that give zeros past the end
// of the file, and the section look-ups.
#include "binfile/BinaryFile.h"

#include <algorithm>
#include <cstring>

#include "foundation/RegularFile.h"

BinaryFile::BinaryFile(const char *path) : path(path) {}

BinaryFile::~BinaryFile()
{
    Close();
    sections.DeleteAll();
    sharedLibs.DeleteAll();
}

bool BinaryFile::Open()
{
    if (file)
        return true;
    file = OpenRegularFile(path.Text(), "rb");
    if (!file) {
        openFlag = 0;
        return false;
    }
    openFlag = 1;
    fileSize = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        long size = std::ftell(file);
        if (size > 0)
            fileSize = static_cast<uint64_t>(size) > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    }
    std::rewind(file);
    position_ = 0;
    windowLength_ = 0;
    wholeFile_ = false;
    wholeLength_ = 0;
    return true;
}

void BinaryFile::Close()
{
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    position_ = 0;
    windowLength_ = 0;
    wholeFile_ = false;
    wholeLength_ = 0;
    std::vector<uint8_t>().swap(window_);
}

bool BinaryFile::FillWindow(uint32_t position)
{
    windowLength_ = 0;
    if (!file)
        return false;
    // A file of moderate size is read whole, once: the analysis reads the
    // code of one procedure after another in call-graph order, and a
    // window that follows it would read the file over and over.
    // A file read whole is not read again (a short read leaves it short).
    // The first fill of a file is a window all the same: a format probe
    // reads a header and goes, and would otherwise read (and clear room
    // for) the whole file for it; the next fill reads it whole.
    if (fileSize > 0 && fileSize <= kWholeFileBytes && (wholeFile_ || !window_.empty())) {
        if (!wholeFile_) {
            wholeFile_ = true;
            window_.resize(fileSize);
            if (std::fseek(file, 0, SEEK_SET) == 0)
                wholeLength_ = static_cast<uint32_t>(std::fread(window_.data(), 1, fileSize, file));
        }
        windowStart_ = 0;
        windowLength_ = wholeLength_;
        return windowLength_ > position;
    }
    if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0)
        return false;
    if (window_.size() != kWindowBytes)
        window_.resize(kWindowBytes);
    windowStart_ = position;
    windowLength_ = static_cast<uint32_t>(std::fread(window_.data(), 1, kWindowBytes, file));
    return windowLength_ > 0;
}

uint8_t BinaryFile::ReadByte()
{
    uint8_t byte = 0;
    Read(&byte, 1);
    return byte;
}

// Combines n bytes in the file's byte order; missing bytes count as 0.
static uint64_t Combine(const uint8_t *bytes, int n, bool bigEndian)
{
    uint64_t value = 0;
    if (bigEndian) {
        for (int i = 0; i < n; ++i)
            value = (value << 8) | bytes[i];
    } else {
        for (int i = n - 1; i >= 0; --i)
            value = (value << 8) | bytes[i];
    }
    return value;
}

uint16_t BinaryFile::ReadU16()
{
    uint8_t b[2] = {};
    Read(b, 2);
    return static_cast<uint16_t>(Combine(b, 2, bigEndian != 0));
}

uint32_t BinaryFile::ReadU32()
{
    uint8_t b[4] = {};
    Read(b, 4);
    return static_cast<uint32_t>(Combine(b, 4, bigEndian != 0));
}

uint64_t BinaryFile::ReadU64()
{
    uint8_t b[8] = {};
    Read(b, 8);
    return Combine(b, 8, bigEndian != 0);
}

void BinaryFile::PatchBytes(uint32_t offset, const uint8_t *bytes, uint32_t n)
{
    // Backlog before settling: as many entries as are settled, at least
    // kPatchBacklog; settled entries never exceed the file's size.
    constexpr size_t kPatchBacklog = 4096;
    for (uint64_t at = offset; at < static_cast<uint64_t>(offset) + n && at < fileSize; ++at) {
        if (patches_.size() - settledPatches_ >= std::max(settledPatches_, kPatchBacklog)) {
            SettlePatches();
            if (patches_.size() >= fileSize)
                return;
        }
        patches_.push_back(at << 8 | bytes[at - offset]);
    }
}

void BinaryFile::SettlePatches() const
{
    if (settledPatches_ == patches_.size())
        return;
    // Stable by offset alone: of the entries of one byte, the last is the
    // latest patch.
    std::stable_sort(patches_.begin(), patches_.end(),
                     [](uint64_t a, uint64_t b) { return (a >> 8) < (b >> 8); });
    size_t kept = 0;
    for (size_t i = 0; i < patches_.size(); ++i) {
        if (i + 1 < patches_.size() && (patches_[i + 1] >> 8) == (patches_[i] >> 8))
            continue;
        patches_[kept++] = patches_[i];
    }
    patches_.resize(kept);
    patches_.shrink_to_fit();
    settledPatches_ = kept;
}

void BinaryFile::ApplyPatches(uint32_t from, uint8_t *out, uint32_t n) const
{
    SettlePatches();
    const uint64_t end = static_cast<uint64_t>(from) + n;
    auto it = std::lower_bound(patches_.begin(), patches_.end(), static_cast<uint64_t>(from) << 8);
    for (; it != patches_.end() && (*it >> 8) < end; ++it)
        out[(*it >> 8) - from] = static_cast<uint8_t>(*it);
}

const uint8_t *BinaryFile::HeldBytes(uint32_t offset, uint32_t n) const
{
    if (!file || !wholeFile_ || offset > wholeLength_ || n > wholeLength_ - offset)
        return nullptr;
    if (!patches_.empty()) {
        SettlePatches();
        auto it = std::lower_bound(patches_.begin(), patches_.end(), static_cast<uint64_t>(offset) << 8);
        if (it != patches_.end() && (*it >> 8) < static_cast<uint64_t>(offset) + n)
            return nullptr;
    }
    return window_.data() + offset;
}

uint32_t BinaryFile::Read(void *buffer, uint32_t n)
{
    if (!file || !buffer || n == 0)
        return 0;
    uint8_t *out = static_cast<uint8_t *>(buffer);
    const uint64_t from = position_;
    const uint32_t done = ReadFile(out, n);
    if (!patches_.empty() && done > 0 && from < UINT32_MAX)
        ApplyPatches(static_cast<uint32_t>(from), out, done);
    return done;
}

uint32_t BinaryFile::ReadFile(uint8_t *out, uint32_t n)
{
    uint32_t done = 0;
    while (done < n && position_ < UINT32_MAX) {
        const uint32_t at = static_cast<uint32_t>(position_);
        if (at < windowStart_ || at - windowStart_ >= windowLength_) {
            if (n - done >= kWindowBytes) {
                // A large read goes straight to the caller's buffer.
                if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0)
                    break;
                const uint32_t got = static_cast<uint32_t>(std::fread(out + done, 1, n - done, file));
                done += got;
                position_ += got;
                break;
            }
            if (!FillWindow(at))
                break;
        }
        const uint32_t offset = at - windowStart_;
        const uint32_t take = std::min(n - done, windowLength_ - offset);
        std::memcpy(out + done, window_.data() + offset, take);
        done += take;
        position_ += take;
    }
    return done;
}

uint32_t BinaryFile::ReadString(char *buffer, uint32_t n)
{
    if (!buffer || n == 0)
        return 0;
    uint32_t stored = 0;
    while (stored + 1 < n) {
        uint8_t c = 0;
        if (Read(&c, 1) != 1 || c == 0)
            break;
        buffer[stored++] = static_cast<char>(c);
    }
    buffer[stored] = 0;
    return stored;
}

bool BinaryFile::Seek(uint32_t offset)
{
    if (!file)
        return false;
    position_ = offset;
    return true;
}

uint32_t BinaryFile::Tell()
{
    if (!file)
        return 0;
    return position_ > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(position_);
}

void BinaryFile::AddSection(Section *section)
{
    if (section)
        sections.Append(section);
    sectionIndexValid_ = false;
    offsetIndexValid_ = false;
}

void BinaryFile::SortSections()
{
    std::stable_sort(sections.begin(), sections.end(),
                     [](const Section *a, const Section *b) { return a->start < b->start; });
    sectionIndexValid_ = false;
    offsetIndexValid_ = false;
}

void BinaryFile::BuildOffsetIndex() const
{
    offsetIndex_.Clear();
    for (int i = sections.Count() - 1; i >= 0; --i) {
        Section *s = sections.Items()[i];
        if (s)
            offsetIndex_.Add(s->fileOffset, s->size, s);
    }
    offsetIndex_.Build();
    offsetIndexCount_ = sections.Count();
    offsetIndexValid_ = true;
}

// The sections are searched from the last to the first: the index is made
// with the last section first, so that it wins where sections overlap.
Section *BinaryFile::FindSectionByOffset(uint32_t offset) const
{
    if (Section *r = fileMap.FindByOffset(offset))
        return r;
    if (!offsetIndexValid_ || offsetIndexCount_ != sections.Count())
        BuildOffsetIndex();
    Section *s = static_cast<Section *>(offsetIndex_.Find(offset));
    if (!s || s->ContainsOffset(offset))
        return s;
    // A section changed behind the file's back: walk.
    offsetIndexValid_ = false;
    for (int i = sections.Count() - 1; i >= 0; --i) {
        s = sections.Items()[i];
        if (s && s->ContainsOffset(offset))
            return s;
    }
    return nullptr;
}

static uint64_t SectionEnd(const Section *s)
{
    uint64_t end = s->start.Value() + s->size;
    return end < s->start.Value() ? UINT64_MAX : end;
}

void BinaryFile::BuildSectionIndex() const
{
    sectionIndex_.clear();
    sectionMaxEnd_.clear();
    sectionIndexSorted_ = true;
    uint64_t maxEnd = 0;
    for (Section *s : sections) {
        if (!s) {
            sectionIndexSorted_ = false;
            break;
        }
        SectionEntry e{s->start.Value(), SectionEnd(s), s};
        if (!sectionIndex_.empty() && e.start < sectionIndex_.back().start)
            sectionIndexSorted_ = false;
        maxEnd = std::max(maxEnd, e.end);
        sectionIndex_.push_back(e);
        sectionMaxEnd_.push_back(maxEnd);
    }
    sectionIndexValid_ = true;
}

// The sections are searched from the last to the first. With the array in
// start order, only the sections starting at or below the address can hold
// it; the last of them is tried first, and the running highest end tells
// whether any earlier one reaches the address at all.
Section *BinaryFile::FindSectionByAddress(Address address) const
{
    if (Section *r = fileMap.FindByAddress(address))
        return r;
    if (!sectionIndexValid_)
        BuildSectionIndex();
    const int n = sections.Count();
    if (sectionIndexSorted_ && static_cast<int>(sectionIndex_.size()) == n) {
        const uint64_t a = address.Value();
        auto lim = std::upper_bound(sectionIndex_.begin(), sectionIndex_.end(), a,
                                    [](uint64_t v, const SectionEntry &e) { return v < e.start; });
        int k = static_cast<int>(lim - sectionIndex_.begin()) - 1;
        bool stale = false;
        for (; k >= 0 && sectionMaxEnd_[static_cast<size_t>(k)] > a; --k) {
            const SectionEntry &e = sectionIndex_[static_cast<size_t>(k)];
            if (e.section->start.Value() != e.start || SectionEnd(e.section) != e.end) {
                stale = true;
                break;
            }
            if (e.end > a)
                return e.section;
        }
        if (!stale)
            return nullptr;
        sectionIndexValid_ = false;
    }
    for (int i = n - 1; i >= 0; --i) {
        Section *s = sections.Items()[i];
        if (s && s->ContainsAddress(address))
            return s;
    }
    return nullptr;
}

uint64_t BinaryFile::CoveredBytes() const
{
    uint64_t total = 0;
    for (Section *s : sections)
        if (s && (s->flags & kSectExecute))
            total += s->CoveredBytes();
    return total;
}

char *FormatHexDigits(uint64_t value, char *buffer, bool wide)
{
    static const char kDigits[] = "0123456789ABCDEF";
    int n = wide ? 16 : 8;
    for (int i = n - 1; i >= 0; --i) {
        buffer[i] = kDigits[value & 0xF];
        value >>= 4;
    }
    buffer[n] = 0;
    return buffer;
}
