// BitSet: a fixed-size set of small indices (locations, registers, blocks)
// on which liveness, use and definition sets are computed.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

class TStream;

// Raised by the liveness steps when their sets differ in size; it abandons
// the analysis of the procedure.
class BitSetMismatch : public std::runtime_error {
public:
    BitSetMismatch() : std::runtime_error("mismatched bit sets") {}
};

// A set of the members 0 .. nbits-1 (at most kMaxBits). The words either
// come from a pool (not owned, they die with the pool) or from the heap
// (owned, freed with the set).
//
// A sparse set (InitSparse) keeps its members as a sorted list instead of
// words, and turns into a heap-backed word set when the list would take
// more room than the words: a procedure of many locations gives each
// statement a set of its few members rather than a word per 32 locations.
// The list holds 16-bit members while every member fits in 16 bits, 32-bit
// ones in a larger set. It starts in room the caller lends (not owned, say
// a pool's) or empty, and moves to the heap when it outgrows that room.
// Its heap storage is freed with the set or by Release; every operation
// takes sets of either form.
class BitSet {
public:
    // Beyond any procedure the analysis can hold: the per-location tables
    // of a procedure with more would outgrow the memory of its statements.
    static const uint32_t kMaxBits = (1u << 24) - 1;

    BitSet() = default;
    // A heap-backed set of `nbits` members, all clear.
    explicit BitSet(uint32_t nbits) { InitHeap(nbits); }
    ~BitSet() { Release(); }
    BitSet(const BitSet &) = delete;
    BitSet &operator=(const BitSet &) = delete;

    // Number of 32-bit words a set of `nbits` members needs.
    static uint32_t WordsFor(uint32_t nbits) { return (nbits + 31) / 32; }

    // Makes this a heap-backed set of `nbits` members (clamped to kMaxBits), all clear.
    void InitHeap(uint32_t nbits);
    // Makes this a set of `nbits` members over `words` (at least WordsFor(nbits)
    // words, owned by a pool); the words are cleared.
    void InitWords(uint32_t nbits, uint32_t *words);
    // Makes this a sparse set of `nbits` members (clamped to kMaxBits), all
    // clear; its list starts in `room` (`roomWords` 32-bit words, not
    // owned; none: the list is made on the heap at the first member).
    void InitSparse(uint32_t nbits, uint32_t *room = nullptr, uint32_t roomWords = 0);
    // InitWords and InitSparse for a set that holds no storage of its own
    // (just made, or released), so nothing is freed first; inline for the
    // pools that make sets by the million.
    void StartWords(uint32_t n, uint32_t *w)
    {
        nbits = n > kMaxBits ? kMaxBits : n;
        nwords = WordsFor(nbits);
        words = w;
        // The count read once: the stores could alias it.
        const uint32_t n32 = nwords;
        for (uint32_t k = 0; k < n32; ++k)
            w[k] = 0;
    }
    void StartSparse(uint32_t n, uint32_t *room, uint32_t roomWords)
    {
        nbits = n > kMaxBits ? kMaxBits : n;
        nwords = WordsFor(nbits);
        sparse = 1;
        wide = nbits > 65536 ? 1 : 0;
        if (room && roomWords) {
            words = room;
            capacity = roomWords * 4 / MemberBytes();
        }
    }
    // Frees the heap storage (owned words, a sparse list) and leaves an
    // empty set of no members; a set in a pool record, which is never
    // destroyed, is released by its owner this way.
    void Release();

    // Member operations act only on indices below the member count.
    void Set(uint32_t i)
    {
        if (i >= nbits)
            return;
        if (sparse)
            SparseSet(i);
        else
            words[i >> 5] |= 1u << (i & 31);
    }
    void Reset(uint32_t i)
    {
        if (i >= nbits)
            return;
        if (sparse)
            SparseReset(i);
        else
            words[i >> 5] &= ~(1u << (i & 31));
    }
    bool Test(uint32_t i) const
    {
        if (i >= nbits)
            return false;
        if (!sparse)
            return (words[i >> 5] >> (i & 31)) & 1;
        const uint32_t at = SparseFind(i);
        return at < count && MemberAt(at) == i;
    }

    void ClearAll();
    // Every member present.
    void SetAll();
    // this |= s; this -= s; this = s. Members of s beyond this set's size are ignored.
    void UnionWith(const BitSet &s);
    void Subtract(const BitSet &s);
    void CopyFrom(const BitSet &s);
    // this &= s; members of this set beyond s's size are removed.
    void IntersectWith(const BitSet &s);
    // Word-by-word comparison over this set's words.
    bool Equals(const BitSet &s) const;
    bool IsEmpty() const;

    // result = (a minus b) union c; all four sets must have the same size,
    // else BitSetMismatch is raised.
    static void Liveness(BitSet &result, const BitSet &a, const BitSet &b, const BitSet &c);

    // Calls `visit(i)` for every member i, in ascending order, a word at a
    // time (empty words cost one test).
    template <typename Visit>
    void ForEachMember(Visit visit) const
    {
        if (sparse) {
            // A visit may change the set: the list is read by position.
            for (uint32_t k = 0; k < count; ++k)
                visit(MemberAt(k));
            return;
        }
        for (uint32_t w = 0; w < nwords; ++w) {
            for (uint32_t bits = words[w]; bits; bits &= bits - 1) {
                const uint32_t i = w * 32 + static_cast<uint32_t>(__builtin_ctz(bits));
                if (i >= nbits)
                    return;
                visit(i);
            }
        }
    }

    // Makes the members exactly `list` (ascending, each below nbits); a
    // sparse set past its list's room takes a heap list, past its limit
    // words, as Set would.
    void AssignMembers(const uint32_t *list, uint32_t n);

    // Appends the label, the members as "1, 5" and "; "; nothing for a missing set.
    static void Print(const BitSet *set, const char *label, TStream &out);

    // Dense: the members a bit each. Sparse: the list, 16-bit members
    // (`members`) or, when `wide`, 32-bit ones (`wideMembers`).
    union {
        uint32_t *words = nullptr;
        uint16_t *members;
        uint32_t *wideMembers;
    };
    uint32_t nbits = 0;
    uint32_t nwords = 0;
    uint32_t count = 0;          // sparse: members in the list
    uint32_t capacity = 0;       // sparse: room of the list, in members
    uint8_t owned = 0;           // dense: the words are on the heap
    uint8_t sparse = 0;          // members kept in the list
    uint8_t listOwned = 0;       // sparse: the list is on the heap (else lent room)
    uint8_t wide = 0;            // sparse: 32-bit members (nbits above 65536)

    // Sparse: the member at position k of the list.
    uint32_t MemberAt(uint32_t k) const { return wide ? wideMembers[k] : members[k]; }

private:
    // Sparse form: the position of the first member not below i.
    uint32_t SparseFind(uint32_t i) const;
    void SparseSet(uint32_t i);
    void SparseReset(uint32_t i);
    // Most members a sparse list holds before the set takes words.
    uint32_t SparseLimit() const { return nwords > 4 ? nwords : 4; }
    // Turns a sparse set into a heap-backed word set of the same members.
    void MakeDense();
    // Moves the sparse list to a heap list of `room` members (at least
    // count), freeing the former one when it was the set's own.
    void TakeList(uint32_t room);
    // The members of `s` below `limit`, ascending, into `out`.
    static void CollectMembers(const BitSet &s, uint32_t limit, std::vector<uint32_t> &out);
    // Bytes of one member of the list.
    uint32_t MemberBytes() const { return wide ? 4 : 2; }
};
