// FileAnalyzer: strings named by instructions and strings packed behind
// them, with their address ranges and data labels.
#include "decompiler/discovery/FileAnalyzer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Section.h"
#include "binfile/SymbolTable.h"
#include "decompiler/discovery/DataSpans.h"
#include "decompiler/discovery/StringBytes.h"
#include "processors/Processor.h"

namespace {

// Shortest string (characters before the 0) an instruction's operand must
// lead to, less one.
const int kMinReferencedString = CodeWalker::kNamedStringAbove;

// Sections whose bytes may hold strings.
const uint32_t kStringSectionFlags = kSectRead | kSectWrite | kSectExecute;

// The bytes the file holds for a section.
struct ByteSpan {
    const uint8_t *data = nullptr;
    uint64_t size = 0;
};

// The file bytes of sections, each found once: in place where the file is
// held whole in memory, else read into a copy.
class SectionBytes {
public:
    explicit SectionBytes(BinaryFile *file) : file_(file) {}

    // The bytes the file holds for the section (fewer than its size when
    // the file ends early; none for a zero-fill section).
    ByteSpan Of(const Section *section)
    {
        auto at = cache_.find(section);
        if (at != cache_.end())
            return at->second;
        ByteSpan &span = cache_[section];
        if (!file_ || !section || (section->flags & kSectZeroFill) || section->fileOffset >= file_->fileSize)
            return span;
        const uint32_t count = std::min<uint64_t>(section->size, file_->fileSize - section->fileOffset);
        if (const uint8_t *held = file_->HeldBytes(section->fileOffset, count)) {
            span.data = held;
            span.size = count;
            return span;
        }
        std::vector<uint8_t> &bytes = copies_[section];
        bytes.resize(count);
        const uint32_t saved = file_->Tell();
        if (!file_->Seek(section->fileOffset) || file_->Read(bytes.data(), count) != count)
            bytes.clear();
        file_->Seek(saved);
        span.data = bytes.data();
        span.size = bytes.size();
        return span;
    }

private:
    BinaryFile *file_;
    std::unordered_map<const Section *, ByteSpan> cache_;
    // The sections read into copies (their spans point here).
    std::unordered_map<const Section *, std::vector<uint8_t>> copies_;
};

// A string within the section's bytes at the offset: its characters before
// the terminating 0.
bool StringIn(ByteSpan bytes, uint64_t offset, int &length)
{
    uint64_t end = offset;
    while (end < bytes.size && IsStringByte(bytes.data[end]))
        ++end;
    if (end >= bytes.size || bytes.data[end] != 0 || end - offset > INT32_MAX - 1)
        return false;
    length = static_cast<int>(end - offset);
    return true;
}

bool StringAt(BinaryFile *file, SectionBytes &cache, Address address, int &length)
{
    const Section *section = file->FindSectionByAddress(address);
    if (!section || !(section->flags & kStringSectionFlags) || (section->flags & kSectZeroFill) ||
        !section->ContainsAddress(address))
        return false;
    return StringIn(cache.Of(section), address.Value() - section->start.Value(), length);
}

// Enters a string of `length` characters at the address: a range unless
// one holds the address already.
void AddStringRange(SymbolTable &symbols, Address address, int length)
{
    if (symbols.FindRange(address))
        return;
    if (AddrRange *range = symbols.AddRange(address, AddrRange::kString))
        range->length = length + 1;
}

// The label of the string at the address: the first symbol there when it
// is a label, a new data label when there is no symbol; none when the
// first symbol is of another kind (its own data is left alone).
Label *StringLabel(SymbolTable &symbols, Address address)
{
    AddrLocation *at = symbols.FindSymbolAt(address);
    if (!at) {
        Label *label = new Label(address);
        label->flags = Label::kData;
        symbols.AddSymbolAt(address, label);
        return label;
    }
    Symbol *first = static_cast<Symbol *>(at->data);
    return first && first->kind == kSymLabel ? static_cast<Label *>(first) : nullptr;
}

// The length of the instruction in the buffer when none of the numbers its
// text may show leads to a string of more than the shortest length; -1
// when one may, or when the processor cannot tell without the text.
int NumbersLeadToString(Processor &cpu, BinaryFile *file, SectionBytes &cache, const DataSpans &spans,
                        const uint8_t *buffer, Address address)
{
    uint64_t numbers[32];
    int count = 0;
    const int length = cpu.DisassembleNumbers(buffer, address, numbers, 32, count);
    if (length < 0)
        return -1;
    for (int i = 0; i < count; ++i) {
        int stringLength = 0;
        if (spans.MayHold(numbers[i]) && StringAt(file, cache, Address(numbers[i]), stringLength) &&
            stringLength > kMinReferencedString)
            return -1;
    }
    return length;
}

} // namespace

bool FileAnalyzer::IsStringAt(Address address, int &length) const
{
    BinaryFile *file = GetFile();
    if (!file)
        return false;
    SectionBytes cache(file);
    return StringAt(file, cache, address, length);
}

void FileAnalyzer::ResolveConstantsAndStrings()
{
    BinaryFile *file = walker.File();
    if (!file || !file->processor)
        return;
    Processor &cpu = *file->processor;
    SymbolTable &symbols = file->symbols;
    SectionBytes cache(file);
    const int fetch = std::max(1, std::min(cpu.GetMaxInsnLength(), 64));
    const DataSpans spans(*file);
    const bool walkerTells = walker.DecodedBy() == &cpu;

    // Strings named by the operands of the walked instructions.
    for (AddrLocation *at = walker.blocks.First(); at; at = walker.blocks.Next(at)) {
        const WalkBlock *block = static_cast<const WalkBlock *>(at->data);
        if (!block)
            continue;
        const Section *section = file->FindSectionByAddress(block->start);
        if (!section || !(section->flags & kSectExecute) || !section->ContainsAddress(block->start))
            continue;
        const ByteSpan bytes = cache.Of(section);
        Address address = block->start;
        for (int64_t taken = 0; taken < block->size;) {
            const uint64_t offset = address.Value() - section->start.Value();
            if (offset >= bytes.size)
                break;
            // Most instructions name no string: the walker tells them with
            // their length, from the one decoding it made of them.
            if (walkerTells) {
                if (const int known = walker.LengthNamingNoString(section, address)) {
                    taken += known;
                    address += known;
                    continue;
                }
            }
            uint8_t buffer[64] = {};
            std::memcpy(buffer, bytes.data + offset, std::min<uint64_t>(fetch, bytes.size - offset));
            // The text is made only when a number it may show leads to a
            // string: most instructions name none.
            int length = NumbersLeadToString(cpu, file, cache, spans, buffer, address);
            if (length >= 0) {
                taken += length > 0 ? length : 1;
                address += length > 0 ? length : 1;
                continue;
            }
            char text[256] = {};
            Address at2 = address;
            length = cpu.Disassemble(buffer, at2, text, sizeof text);
            text[sizeof text - 1] = '\0';
            if (length <= 0)
                length = 1;
            for (const char *p = std::strstr(text, "0x"); p; p = std::strstr(p, "0x")) {
                char *end = nullptr;
                const uint64_t value = std::strtoull(p, &end, 16);
                int stringLength = 0;
                const Address target(value);
                if (StringAt(file, cache, target, stringLength) && stringLength > kMinReferencedString) {
                    AddStringRange(symbols, target, stringLength);
                    if (Label *label = StringLabel(symbols, target)) {
                        bool listed = false;
                        for (int i = label->addresses.Count() - 1; i >= 0 && !listed; --i)
                            listed = label->addresses.Items()[i] == address;
                        if (!listed)
                            label->addresses.Append(address);
                    }
                    break;
                }
                p = end && end > p ? end : p + 2;
            }
            taken += length;
            address += length;
        }
    }

    // Strings packed behind a string, up to the next range and within the
    // string's own section.
    std::vector<std::pair<AddrRange *, Address>> gaps; // a string range and the next range's start
    for (AddrLocation *at = symbols.ranges.First(); at; at = symbols.ranges.Next(at)) {
        AddrRange *range = static_cast<AddrRange *>(at->data);
        AddrLocation *next = symbols.ranges.Next(at);
        if (range && next && range->kind == AddrRange::kString)
            gaps.emplace_back(range, next->address);
    }
    for (const auto &gap : gaps) {
        const AddrRange *range = gap.first;
        const Section *section = file->FindSectionByAddress(range->start);
        if (!section || !(section->flags & kStringSectionFlags) || (section->flags & kSectZeroFill) ||
            !section->ContainsAddress(range->start))
            continue;
        const ByteSpan bytes = cache.Of(section);
        const uint64_t base = section->start.Value();
        uint64_t offset = range->start.Value() - base + static_cast<uint64_t>(std::max(range->length, 0));
        const uint64_t limit = std::min<uint64_t>(gap.second.Value() - std::min(gap.second.Value(), base), bytes.size);
        if (gap.second.Value() < base)
            continue;
        while (offset < limit) {
            if (bytes.data[offset] == 0) {
                ++offset;
                continue;
            }
            int length = 0;
            if (!StringIn(bytes, offset, length) || length < 1)
                break;
            const Address address(base + offset);
            AddStringRange(symbols, address, length);
            if (!symbols.FindSymbolAt(address)) {
                Label *label = new Label(address);
                label->flags = Label::kData;
                symbols.AddSymbolAt(address, label);
            }
            offset += static_cast<uint64_t>(length);
        }
    }
}
