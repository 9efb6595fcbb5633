// SignatureFile: reading signature files and scanning the code of a file
// for them. The scan tries, at each byte, only the signatures whose leading
// fixed bytes agree with the bytes there (an index keyed by the fixed bytes
// among the first eight pattern positions), so it stays linear in the size
// of the code however many signatures are loaded.
#include "binfile/SignatureFile.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"
#include "foundation/RegularFile.h"
#include "foundation/Trace.h"

namespace {

// Pattern positions that make up an index key.
constexpr int kKeyPositions = 8;
// Section bytes read at a time by the scan (plus the match window).
constexpr uint32_t kScanChunk = 1u << 20;
// Bits of the per-group filter that is checked before the key table.
constexpr int kFilterBits = 16;

const char kPcrelPrefix[] = "(pcrel)";

uint64_t KeyHash(uint64_t key) { return key * 0x9E3779B97F4A7C15ull; }

// The fixed bytes of the signature must equal the bytes from P; `avail` of
// them are in the file, and a fixed byte past them does not match.
bool FixedBytesMatch(const Signature &signature, const uint8_t *bytes, uint32_t avail)
{
    for (uint32_t i = 0; i < signature.length; ++i) {
        if (signature.kinds[i] != kSigFixed)
            continue;
        if (i >= avail || bytes[i] != signature.values[i])
            return false;
    }
    return true;
}

// The mapped section holding the file offset, or none.
Section *MappedSectionAt(BinaryFile &file, uint64_t offset)
{
    if (offset > UINT32_MAX)
        return nullptr;
    Section *section = file.FindSectionByOffset(static_cast<uint32_t>(offset));
    return section && section->IsMapped() ? section : nullptr;
}

void LabelIfFree(BinaryFile &file, Address target, const char *name)
{
    if (!file.symbols.FindSymbolAt(target))
        file.symbols.AddLabel(target, name);
}

// Makes the labels of a match at file offset P, whose address is `where`
// (none when P lies in no mapped section):
//   the routine           -> a label named after the signature, at P
//   field "(pcrel)NAME"   -> NAME at the end of the field + displacement
//   field "NAME"          -> NAME at the field's value
// each only where no symbol is yet. Fields without a name, and fields whose
// name is another "(...)" annotation, make no label.
void LabelMatch(BinaryFile &file, const Signature &signature, const uint8_t *bytes, uint32_t avail, uint32_t p,
                const Address *where)
{
    // Field values: the bytes of a field's run, least significant first;
    // a fixed byte starts the count again; at most 8 bytes are kept.
    uint64_t values[Signature::kMaxFields] = {};
    int lastField = -1;
    int position = 0;
    for (uint32_t i = 0; i < signature.length; ++i) {
        const uint8_t kind = signature.kinds[i];
        if (kind == kSigFixed) {
            position = 0;
        } else if (kind == kSigField) {
            const int field = signature.values[i];
            if (field != lastField)
                position = 0;
            const uint8_t byte = i < avail ? bytes[i] : 0;
            if (position < 8)
                values[field] |= uint64_t(byte) << (8 * position);
            ++position;
            lastField = field;
        }
    }

    if (where)
        LabelIfFree(file, *where, signature.name.Text());

    for (uint32_t i = 0; i < signature.length;) {
        if (signature.kinds[i] != kSigField) {
            ++i;
            continue;
        }
        const int field = signature.values[i];
        uint32_t run = 1;
        while (i + run < signature.length && signature.kinds[i + run] == kSigField &&
               signature.values[i + run] == field)
            ++run;
        const String *fieldName = signature.FieldName(field);
        const char *name = fieldName ? fieldName->Text() : "";
        const uint32_t value = static_cast<uint32_t>(values[field]);
        if (!std::strncmp(name, kPcrelPrefix, sizeof kPcrelPrefix - 1)) {
            // A displacement from the end of the field; a field of fewer
            // than 4 bytes is a shorter, sign-extended displacement.
            const uint64_t at = uint64_t(p) + i;
            if (Section *section = MappedSectionAt(file, at)) {
                int64_t displacement;
                uint32_t width = 4;
                if (run < 4) {
                    width = run;
                    const uint32_t shift = 32 - 8 * run;
                    displacement = static_cast<int32_t>(value << shift) >> shift;
                } else {
                    displacement = static_cast<int32_t>(value);
                }
                const Address target = section->AddressOf(static_cast<uint32_t>(at)) + int64_t(width) + displacement;
                LabelIfFree(file, target, name + sizeof kPcrelPrefix - 1);
            }
        } else if (name[0] && name[0] != '(') {
            LabelIfFree(file, Address(value), name);
        }
        i += run;
    }
}

} // namespace

// Candidate signatures by their fixed bytes among the first positions:
// one group per mask of fixed positions, each a table from the masked bytes
// to the indexes of the signatures (ascending, so the first in list order is
// tried first). Signatures with the same pattern as an earlier one are left
// out: the earlier one always matches first.
struct SignatureIndex {
    struct Group {
        uint8_t mask = 0;                                    // bit j: position j is fixed
        uint8_t highest = 0;                                 // highest fixed position of the mask
        std::vector<uint64_t> filter;                        // bits of the hashed keys present
        std::unordered_map<uint64_t, std::vector<int>> byKey; // masked bytes -> signature indexes
    };
    std::vector<Group> groups;

    static uint64_t KeyOf(uint8_t mask, const uint8_t *bytes)
    {
        uint64_t key = 0;
        for (int j = 0; j < kKeyPositions; ++j)
            if (mask & (1u << j))
                key |= uint64_t(bytes[j]) << (8 * j);
        return key;
    }

    explicit SignatureIndex(const GrowableArray<Signature *> &signatures)
    {
        int groupOfMask[256];
        std::memset(groupOfMask, -1, sizeof groupOfMask);
        std::unordered_set<std::string> patterns;
        for (int s = 0; s < signatures.Count(); ++s) {
            const Signature *signature = signatures.At(s);
            // A pattern without fixed bytes would match everywhere.
            if (!signature || signature->overflowed || signature->FixedCount() == 0)
                continue;
            std::string pattern;
            for (uint32_t i = 0; i < signature->length; ++i) {
                pattern += static_cast<char>(signature->kinds[i]);
                pattern += static_cast<char>(signature->kinds[i] == kSigFixed ? signature->values[i] : 0);
            }
            if (!patterns.insert(pattern).second)
                continue;
            uint8_t mask = 0;
            uint8_t keyBytes[kKeyPositions] = {};
            for (int j = 0; j < kKeyPositions && j < signature->length; ++j) {
                if (signature->kinds[j] == kSigFixed) {
                    mask = static_cast<uint8_t>(mask | (1u << j));
                    keyBytes[j] = signature->values[j];
                }
            }
            int &g = groupOfMask[mask];
            if (g < 0) {
                g = static_cast<int>(groups.size());
                groups.emplace_back();
                groups.back().mask = mask;
                for (int j = 0; j < kKeyPositions; ++j)
                    if (mask & (1u << j))
                        groups.back().highest = static_cast<uint8_t>(j);
                groups.back().filter.assign((size_t(1) << kFilterBits) / 64, 0);
            }
            Group &group = groups[static_cast<size_t>(g)];
            const uint64_t key = KeyOf(mask, keyBytes);
            const uint64_t bit = KeyHash(key) >> (64 - kFilterBits);
            group.filter[bit / 64] |= uint64_t(1) << (bit % 64);
            group.byKey[key].push_back(s);
        }
    }

    // The first signature, in list order, whose fixed bytes match the bytes
    // from P; null when none does.
    const Signature *FirstMatch(const GrowableArray<Signature *> &signatures, const uint8_t *bytes,
                                uint32_t avail) const
    {
        uint8_t head[kKeyPositions] = {};
        std::memcpy(head, bytes, avail < kKeyPositions ? avail : kKeyPositions);
        // The candidate lists of the groups whose key is present.
        const std::vector<int> *lists[256];
        size_t next[256];
        int listCount = 0;
        for (const Group &group : groups) {
            if (group.mask != 0 && group.highest >= avail)
                continue; // a fixed byte past the end of the file
            const uint64_t key = KeyOf(group.mask, head);
            const uint64_t bit = KeyHash(key) >> (64 - kFilterBits);
            if (!(group.filter[bit / 64] & (uint64_t(1) << (bit % 64))))
                continue;
            auto found = group.byKey.find(key);
            if (found == group.byKey.end())
                continue;
            lists[listCount] = &found->second;
            next[listCount] = 0;
            ++listCount;
        }
        // Merge the lists by signature index, lowest first.
        for (;;) {
            int best = -1;
            int bestIndex = 0;
            for (int l = 0; l < listCount; ++l) {
                if (next[l] >= lists[l]->size())
                    continue;
                const int candidate = (*lists[l])[next[l]];
                if (best < 0 || candidate < bestIndex) {
                    best = l;
                    bestIndex = candidate;
                }
            }
            if (best < 0)
                return nullptr;
            ++next[best];
            const Signature *signature = signatures.At(bestIndex);
            if (FixedBytesMatch(*signature, bytes, avail))
                return signature;
        }
    }
};

SignatureFile::SignatureFile() = default;

SignatureFile::~SignatureFile() { Clear(); }

void SignatureFile::Clear()
{
    signatures.DeleteAll();
    index_.reset();
}

bool SignatureFile::Read(const char *path)
{
    String text;
    FILE *stream = OpenRegularFile(path, "r");
    if (!stream) {
        text.Printf("Failed to open signature file '%s'\n", path ? path : "");
        Trace(text.Text());
        return false;
    }
    text.Printf("Reading signatures from '%s'\n", path);
    Trace(text.Text());
    ReadStream(stream);
    std::fclose(stream);
    return true;
}

void SignatureFile::Finish(Signature *signature)
{
    if (!signature)
        return;
    if (signature->overflowed) {
        String text;
        text.Printf("Signature '%s' has more than 256 bytes or fields; skipped\n", signature->name.Text());
        Trace(text.Text());
        delete signature;
        return;
    }
    signatures.Append(signature);
}

// Lines are read in pieces of at most 254 characters, each without its
// "\r\n", "\n" or "\r". Between signatures, empty lines and lines beginning
// with "#" are skipped and any other line is the name of the next signature;
// its body runs to a line beginning with ";" or the end of the file, and
// body lines beginning with "#" are comments.
void SignatureFile::ReadStream(FILE *stream)
{
    index_.reset();
    if (!stream)
        return;
    char line[Signature::kMaxLine + 2];
    Signature *current = nullptr;
    while (std::fgets(line, Signature::kMaxLine + 1, stream)) {
        size_t length = std::strlen(line);
        if (length && line[length - 1] == '\n')
            line[--length] = 0;
        if (length && line[length - 1] == '\r')
            line[--length] = 0;
        if (!current) {
            if (!line[0] || line[0] == '#')
                continue;
            if (signatures.Count() >= kMaxSignatures) {
                Trace("Too many signatures; the rest of the signature file is skipped\n");
                return;
            }
            current = new Signature(line);
            continue;
        }
        if (line[0] == ';') {
            Finish(current);
            current = nullptr;
        } else if (line[0] != '#') {
            current->AddBodyLine(line);
        }
    }
    Finish(current);
}

bool SignatureFile::MatchAt(BinaryFile &file, const Signature &signature)
{
    const uint32_t p = file.Tell();
    uint8_t bytes[kMatchWindow] = {};
    const uint32_t avail = file.Read(bytes, kMatchWindow);
    if (signature.overflowed || !FixedBytesMatch(signature, bytes, avail)) {
        file.Seek(p + 1);
        return false;
    }
    Address where;
    Section *section = MappedSectionAt(file, p);
    if (section)
        where = section->AddressOf(p);
    LabelMatch(file, signature, bytes, avail, p, section ? &where : nullptr);
    return true;
}

void SignatureFile::Scan(BinaryFile &file)
{
    if (signatures.IsEmpty() || !file.Open())
        return;
    if (!index_)
        index_.reset(new SignatureIndex(signatures));
    if (index_->groups.empty())
        return;
    const uint32_t fileSize = file.fileSize;
    std::vector<uint8_t> buffer;
    for (int s = 0; s < file.SectionCount(); ++s) {
        Section *section = file.SectionAt(s);
        if (!section || !(section->flags & kSectExecute))
            continue;
        // Only the bytes the file holds are scanned.
        uint64_t end = uint64_t(section->fileOffset) + section->size;
        if (end > fileSize)
            end = fileSize;
        uint64_t bufferStart = 0;
        uint32_t bufferLength = 0;
        for (uint64_t offset = section->fileOffset; offset < end;) {
            uint32_t avail = static_cast<uint32_t>(fileSize - offset);
            if (avail > kMatchWindow)
                avail = kMatchWindow;
            if (offset < bufferStart || offset + avail > bufferStart + bufferLength) {
                uint64_t want = fileSize - offset;
                if (want > kScanChunk + kMatchWindow)
                    want = kScanChunk + kMatchWindow;
                buffer.resize(static_cast<size_t>(want));
                file.Seek(static_cast<uint32_t>(offset));
                bufferStart = offset;
                bufferLength = file.Read(buffer.data(), static_cast<uint32_t>(want));
                if (offset + avail > bufferStart + bufferLength) {
                    // The file gave fewer bytes than its size said.
                    avail = bufferLength;
                    if (avail == 0)
                        break;
                }
            }
            const uint8_t *bytes = buffer.data() + (offset - bufferStart);
            const Signature *match = index_->FirstMatch(signatures, bytes, avail);
            if (!match) {
                ++offset;
                continue;
            }
            const Address where = section->AddressOf(static_cast<uint32_t>(offset));
            LabelMatch(file, *match, bytes, avail, static_cast<uint32_t>(offset), &where);
            offset += avail;
        }
    }
}
