// BitSet: set operations and printing.
#include "ircore/BitSet.h"

#include <cstdio>
#include <cstring>

#include "foundation/TStream.h"

void BitSet::Release() {
    if (owned) delete[] words;
    words = nullptr;
    nbits = nwords = 0;
    owned = 0;
}

void BitSet::InitHeap(uint32_t n) {
    Release();
    if (n > kMaxBits) n = kMaxBits;
    nbits = static_cast<uint16_t>(n);
    nwords = static_cast<uint16_t>(WordsFor(n));
    words = new uint32_t[nwords ? nwords : 1]();
    owned = 1;
}

void BitSet::InitWords(uint32_t n, uint32_t *w) {
    Release();
    if (n > kMaxBits) n = kMaxBits;
    nbits = static_cast<uint16_t>(n);
    nwords = static_cast<uint16_t>(WordsFor(n));
    words = w;
    ClearAll();
}

void BitSet::ClearAll() {
    if (nwords) std::memset(words, 0, nwords * sizeof(uint32_t));
}

void BitSet::SetAll() {
    for (uint32_t i = 0; i < nwords; i++) words[i] = ~0u;
    if (nbits & 31) words[nwords - 1] = (1u << (nbits & 31)) - 1;
}

void BitSet::UnionWith(const BitSet &s) {
    if (s.nbits >= nbits) {
        for (uint32_t i = 0; i < nwords; i++) words[i] |= s.words[i];
    } else {
        for (uint32_t i = 0; i < s.nbits; i++)
            if (s.Test(i)) Set(i);
    }
}

void BitSet::Subtract(const BitSet &s) {
    if (s.nbits >= nbits) {
        for (uint32_t i = 0; i < nwords; i++) words[i] &= ~s.words[i];
    } else {
        for (uint32_t i = 0; i < s.nbits; i++)
            if (s.Test(i)) Reset(i);
    }
}

void BitSet::CopyFrom(const BitSet &s) {
    if (s.nbits >= nbits) {
        for (uint32_t i = 0; i < nwords; i++) words[i] = s.words[i];
    } else {
        for (uint32_t i = 0; i < s.nbits; i++) {
            if (s.Test(i)) Set(i); else Reset(i);
        }
    }
}

void BitSet::IntersectWith(const BitSet &s) {
    for (uint32_t i = 0; i < nwords; i++) words[i] &= i < s.nwords ? s.words[i] : 0;
    // Members of s's last word beyond s's own size are never set, so a
    // partial last word needs no further masking.
}

bool BitSet::Equals(const BitSet &s) const {
    for (uint32_t i = 0; i < nwords; i++) {
        uint32_t other = i < s.nwords ? s.words[i] : 0;
        if (words[i] != other) return false;
    }
    return true;
}

bool BitSet::IsEmpty() const {
    for (uint32_t i = 0; i < nwords; i++)
        if (words[i]) return false;
    return true;
}

void BitSet::Liveness(BitSet &result, const BitSet &a, const BitSet &b, const BitSet &c) {
    if (result.nbits != a.nbits || a.nbits != b.nbits || b.nbits != c.nbits) throw BitSetMismatch();
    for (uint32_t i = 0; i < result.nwords; i++) result.words[i] = (a.words[i] & ~b.words[i]) | c.words[i];
}

void BitSet::Print(const BitSet *set, const char *label, TStream &out) {
    if (!set) return;
    out.Append(label);
    const char *sep = "";
    char buf[32];
    for (uint32_t i = 0; i < set->nbits; i++) {
        if (!set->Test(i)) continue;
        std::snprintf(buf, sizeof buf, "%s%u", sep, i);
        out.Append(buf);
        sep = ", ";
    }
    out.Append("; ");
}
