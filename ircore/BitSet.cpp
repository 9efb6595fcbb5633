// BitSet: set operations and printing, on word sets and sparse sets.
#include "ircore/BitSet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "foundation/TStream.h"

namespace {

// Member lists of the operations on sparse sets, kept between calls so
// that an operation allocates nothing once they have grown; no operation
// that uses them calls another that does.
struct Scratch {
    std::vector<uint32_t> first, second, merged;
};

Scratch &TheScratch() {
    static thread_local Scratch scratch;
    return scratch;
}

// Liveness's merge of the sparse lists a and c (members of one width)
// with b (of their size, sparse or not) into `out`; answers the members
// written.
template <typename Member, typename Out>
uint32_t MergeLivenessInto(const Member *a, uint32_t na, const BitSet &b, const Member *c, uint32_t nc, Out *out) {
    // The lists of a and c (and of b when it is sparse, of a's width as
    // the sizes are one) are read in step, each once; the merged list is
    // written to `out`, room for every member of both, which none of the
    // three lists shares.
    uint32_t n = 0;
    const Member *bList = reinterpret_cast<const Member *>(b.members);
    const uint32_t nb = b.sparse ? b.count : 0;
    uint32_t j = 0, m = 0;
    for (uint32_t k = 0; k < na; k++) {
        const uint32_t i = a[k];
        if (b.sparse) {
            while (m < nb && bList[m] < i) m++;
            if (m < nb && bList[m] == i) continue;
        } else if ((b.words[i >> 5] >> (i & 31)) & 1) {
            continue;
        }
        while (j < nc && c[j] < i) out[n++] = c[j++];
        if (j < nc && c[j] == i) j++;
        out[n++] = static_cast<Out>(i);
    }
    while (j < nc) out[n++] = c[j++];
    return n;
}

// The same into the start of `merged`, grown as needed.
template <typename Member>
uint32_t MergeLiveness(const Member *a, uint32_t na, const BitSet &b, const Member *c, uint32_t nc,
                       std::vector<uint32_t> &merged) {
    if (merged.size() < static_cast<size_t>(na) + nc) merged.resize(static_cast<size_t>(na) + nc);
    return MergeLivenessInto(a, na, b, c, nc, merged.data());
}

} // namespace

void BitSet::Release() {
    if (owned) delete[] words;
    if (listOwned) delete[] members;
    words = nullptr;
    nbits = nwords = 0;
    owned = 0;
    sparse = 0;
    listOwned = 0;
    wide = 0;
    count = capacity = 0;
}

void BitSet::InitHeap(uint32_t n) {
    Release();
    if (n > kMaxBits) n = kMaxBits;
    nbits = n;
    nwords = WordsFor(n);
    words = new uint32_t[nwords ? nwords : 1]();
    owned = 1;
}

void BitSet::InitWords(uint32_t n, uint32_t *w) {
    Release();
    StartWords(n, w);
}

void BitSet::InitSparse(uint32_t n, uint32_t *room, uint32_t roomWords) {
    Release();
    StartSparse(n, room, roomWords);
}

void BitSet::TakeList(uint32_t room) {
    // A list of either width lives in 16-bit units, so that it is freed
    // the same way whatever its width.
    uint16_t *list = new uint16_t[static_cast<size_t>(room) * (MemberBytes() / 2)];
    if (count) std::memcpy(list, members, static_cast<size_t>(count) * MemberBytes());
    if (listOwned) delete[] members;
    members = list;
    listOwned = 1;
    capacity = room;
}

uint32_t BitSet::SparseFind(uint32_t i) const {
    if (wide) return static_cast<uint32_t>(std::lower_bound(wideMembers, wideMembers + count, i) - wideMembers);
    return static_cast<uint32_t>(std::lower_bound(members, members + count, i) - members);
}

void BitSet::SparseSet(uint32_t i) {
    const uint32_t at = SparseFind(i);
    if (at < count && MemberAt(at) == i) return;
    if (count >= SparseLimit()) {
        MakeDense();
        words[i >> 5] |= 1u << (i & 31);
        return;
    }
    if (count == capacity) TakeList(std::min<uint32_t>(capacity ? 2u * capacity : 4u, SparseLimit()));
    if (wide) {
        std::memmove(wideMembers + at + 1, wideMembers + at, (count - at) * sizeof(uint32_t));
        wideMembers[at] = i;
    } else {
        std::memmove(members + at + 1, members + at, (count - at) * sizeof(uint16_t));
        members[at] = static_cast<uint16_t>(i);
    }
    ++count;
}

void BitSet::SparseReset(uint32_t i) {
    const uint32_t at = SparseFind(i);
    if (at >= count || MemberAt(at) != i) return;
    if (wide)
        std::memmove(wideMembers + at, wideMembers + at + 1, (count - at - 1) * sizeof(uint32_t));
    else
        std::memmove(members + at, members + at + 1, (count - at - 1) * sizeof(uint16_t));
    --count;
}

void BitSet::MakeDense() {
    if (!sparse) return;
    uint32_t *w = new uint32_t[nwords ? nwords : 1]();
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t i = MemberAt(k);
        w[i >> 5] |= 1u << (i & 31);
    }
    if (listOwned) delete[] members;
    count = capacity = 0;
    sparse = 0;
    listOwned = 0;
    wide = 0;
    words = w;
    owned = 1;
}

void BitSet::AssignMembers(const uint32_t *list, uint32_t n) {
    if (sparse && n > SparseLimit()) MakeDense();
    if (!sparse) {
        ClearAll();
        for (uint32_t k = 0; k < n; k++) words[list[k] >> 5] |= 1u << (list[k] & 31);
        return;
    }
    if (n > capacity) {
        count = 0; // nothing to keep: the list is overwritten
        TakeList(n);
    }
    if (wide) {
        if (n) std::memmove(wideMembers, list, n * sizeof(uint32_t));
    } else {
        for (uint32_t k = 0; k < n; k++) members[k] = static_cast<uint16_t>(list[k]);
    }
    count = n;
}

void BitSet::CollectMembers(const BitSet &s, uint32_t limit, std::vector<uint32_t> &out) {
    out.clear();
    s.ForEachMember([&](uint32_t i) {
        if (i < limit) out.push_back(i);
    });
}

void BitSet::ClearAll() {
    if (sparse) {
        count = 0;
        return;
    }
    if (nwords) std::memset(words, 0, nwords * sizeof(uint32_t));
}

void BitSet::SetAll() {
    MakeDense();
    for (uint32_t i = 0; i < nwords; i++) words[i] = ~0u;
    if (nbits & 31) words[nwords - 1] = (1u << (nbits & 31)) - 1;
}

void BitSet::UnionWith(const BitSet &s) {
    if (sparse) {
        std::vector<uint32_t> &theirs = TheScratch().first;
        CollectMembers(s, nbits, theirs);
        std::vector<uint32_t> &merged = TheScratch().merged;
        merged.clear();
        if (wide)
            std::set_union(wideMembers, wideMembers + count, theirs.begin(), theirs.end(), std::back_inserter(merged));
        else
            std::set_union(members, members + count, theirs.begin(), theirs.end(), std::back_inserter(merged));
        AssignMembers(merged.data(), static_cast<uint32_t>(merged.size()));
    } else if (s.sparse) {
        s.ForEachMember([&](uint32_t i) { Set(i); });
    } else if (s.nbits >= nbits) {
        for (uint32_t i = 0; i < nwords; i++) words[i] |= s.words[i];
    } else {
        for (uint32_t i = 0; i < s.nbits; i++)
            if (s.Test(i)) Set(i);
    }
}

void BitSet::Subtract(const BitSet &s) {
    if (&s == this) {
        ClearAll();
    } else if (sparse) {
        uint32_t kept = 0;
        if (wide) {
            for (uint32_t k = 0; k < count; k++)
                if (!s.Test(wideMembers[k])) wideMembers[kept++] = wideMembers[k];
        } else {
            for (uint32_t k = 0; k < count; k++)
                if (!s.Test(members[k])) members[kept++] = members[k];
        }
        count = kept;
    } else if (s.sparse) {
        s.ForEachMember([&](uint32_t i) { Reset(i); });
    } else if (s.nbits >= nbits) {
        for (uint32_t i = 0; i < nwords; i++) words[i] &= ~s.words[i];
    } else {
        for (uint32_t i = 0; i < s.nbits; i++)
            if (s.Test(i)) Reset(i);
    }
}

void BitSet::CopyFrom(const BitSet &s) {
    if (&s == this) return;
    if (!sparse && !s.sparse) {
        if (s.nbits >= nbits) {
            for (uint32_t i = 0; i < nwords; i++) words[i] = s.words[i];
        } else {
            for (uint32_t i = 0; i < s.nbits; i++) {
                if (s.Test(i)) Set(i); else Reset(i);
            }
        }
        return;
    }
    if (sparse && s.sparse && s.nbits == nbits && s.wide == wide) {
        // Two lists of one width: s's list is this one's, as the general
        // way below would assign it, without the copy in between.
        const uint32_t n = s.count;
        if (n > SparseLimit()) {
            MakeDense();
            ClearAll();
            for (uint32_t k = 0; k < n; k++) {
                const uint32_t i = s.MemberAt(k);
                words[i >> 5] |= 1u << (i & 31);
            }
            return;
        }
        if (n > capacity) {
            count = 0; // nothing to keep: the list is overwritten
            TakeList(n);
        }
        if (n) std::memmove(members, s.members, static_cast<size_t>(n) * MemberBytes());
        count = n;
        return;
    }
    // Members at and beyond s's size are this set's own and stay.
    std::vector<uint32_t> &list = TheScratch().first;
    CollectMembers(s, nbits, list);
    if (s.nbits < nbits) {
        std::vector<uint32_t> &own = TheScratch().second;
        CollectMembers(*this, nbits, own);
        for (uint32_t i : own)
            if (i >= s.nbits) list.push_back(i);
        std::sort(list.begin(), list.end());
    }
    AssignMembers(list.data(), static_cast<uint32_t>(list.size()));
}

void BitSet::IntersectWith(const BitSet &s) {
    if (sparse || s.sparse) {
        std::vector<uint32_t> &own = TheScratch().first;
        CollectMembers(*this, nbits, own);
        uint32_t kept = 0;
        for (uint32_t i : own)
            if (s.Test(i)) own[kept++] = i;
        AssignMembers(own.data(), kept);
        return;
    }
    for (uint32_t i = 0; i < nwords; i++) words[i] &= i < s.nwords ? s.words[i] : 0;
    // Members of s's last word beyond s's own size are never set, so a
    // partial last word needs no further masking.
}

bool BitSet::Equals(const BitSet &s) const {
    if (sparse && s.sparse && s.nbits == nbits && s.wide == wide) {
        // Two lists of one width, every member below both sizes: the same
        // members are the same list.
        return count == s.count &&
               (count == 0 || std::memcmp(members, s.members, static_cast<size_t>(count) * MemberBytes()) == 0);
    }
    if (sparse || s.sparse) {
        // Over this set's words, as the word comparison below.
        const uint32_t limit = static_cast<uint32_t>(nwords) * 32;
        std::vector<uint32_t> &mine = TheScratch().first;
        std::vector<uint32_t> &theirs = TheScratch().second;
        CollectMembers(*this, limit, mine);
        CollectMembers(s, limit, theirs);
        return mine == theirs;
    }
    for (uint32_t i = 0; i < nwords; i++) {
        uint32_t other = i < s.nwords ? s.words[i] : 0;
        if (words[i] != other) return false;
    }
    return true;
}

bool BitSet::IsEmpty() const {
    if (sparse) return count == 0;
    for (uint32_t i = 0; i < nwords; i++)
        if (words[i]) return false;
    return true;
}

void BitSet::Liveness(BitSet &result, const BitSet &a, const BitSet &b, const BitSet &c) {
    if (result.nbits != a.nbits || a.nbits != b.nbits || b.nbits != c.nbits) throw BitSetMismatch();
    if (!result.sparse && !a.sparse && !b.sparse && !c.sparse) {
        for (uint32_t i = 0; i < result.nwords; i++) result.words[i] = (a.words[i] & ~b.words[i]) | c.words[i];
        return;
    }
    if (&result == &a && !result.sparse && &b != &result && &c != &result) {
        // In place on words: only the members of b and c are touched.
        b.ForEachMember([&](uint32_t i) { result.Reset(i); });
        c.ForEachMember([&](uint32_t i) { result.Set(i); });
        return;
    }
    if (a.sparse && c.sparse && result.sparse && result.wide == a.wide && &result != &a && &result != &b &&
        &result != &c && static_cast<uint64_t>(a.count) + c.count <= result.capacity) {
        // A result apart from the operands whose list has room for both
        // lists takes the merge straight into its list; past the list's
        // limit it takes words then, as AssignMembers would turn it.
        result.count = a.wide
                           ? MergeLivenessInto(a.wideMembers, a.count, b, c.wideMembers, c.count, result.wideMembers)
                           : MergeLivenessInto(a.members, a.count, b, c.members, c.count, result.members);
        if (result.count > result.SparseLimit()) result.MakeDense();
        return;
    }
    if (a.sparse && c.sparse) {
        // Both lists merged at once: the members of a not in b, and those
        // of c (every member is below the common size). The operands are
        // read before the result, which may be one of them, is written.
        std::vector<uint32_t> &merged = TheScratch().merged;
        const uint32_t n = a.wide ? MergeLiveness(a.wideMembers, a.count, b, c.wideMembers, c.count, merged)
                                  : MergeLiveness(a.members, a.count, b, c.members, c.count, merged);
        result.AssignMembers(merged.data(), n);
        return;
    }
    std::vector<uint32_t> &kept = TheScratch().first;
    kept.clear();
    a.ForEachMember([&](uint32_t i) {
        if (!b.Test(i)) kept.push_back(i);
    });
    std::vector<uint32_t> &added = TheScratch().second;
    CollectMembers(c, result.nbits, added);
    std::vector<uint32_t> &merged = TheScratch().merged;
    merged.clear();
    std::set_union(kept.begin(), kept.end(), added.begin(), added.end(), std::back_inserter(merged));
    result.AssignMembers(merged.data(), static_cast<uint32_t>(merged.size()));
}

void BitSet::Print(const BitSet *set, const char *label, TStream &out) {
    if (!set) return;
    out.Append(label);
    const char *sep = "";
    char buf[32];
    set->ForEachMember([&](uint32_t i) {
        std::snprintf(buf, sizeof buf, "%s%u", sep, i);
        out.Append(buf);
        sep = ", ";
    });
    out.Append("; ");
}
