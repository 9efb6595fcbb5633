// NodeSet: the hash table, and the tables sets give back, kept for the
// next sets of the same thread.
#include "ir/NodeSet.h"
#include "foundation/GlobalAllocator.h"

#include <cstring>
#include <new>

namespace {

// The slots of the first table: room for 341 entries before it grows
// (the walks over a procedure's statements or a large tree reach a few
// hundred), taken from the kept ones at no cost.
constexpr size_t kFirstSlots = 1024;

// The most tables kept, and the largest kept (16,384 slots, 160 KB with
// their marks): a table taken again costs nothing to empty, a new one is
// cleared.
constexpr int kSpareTables = 8;
constexpr size_t kLargestSpareSlots = 16384;

// One thread's kept tables, released when the thread ends.
struct SpareTables {
    const void **tables[kSpareTables];
    size_t sizes[kSpareTables];
    uint16_t marks[kSpareTables]; // the mark of the last set that used it
    int count = 0;
    ~SpareTables();
};

// Set once the thread's kept tables are released: a set destroyed later
// (a static object's, at exit) releases its own table.
thread_local bool tSparesGone = false;
thread_local SpareTables tSpares;

SpareTables::~SpareTables()
{
    for (int i = 0; i < count; ++i)
        ::operator delete(static_cast<void *>(tables[i]));
    count = 0;
    tSparesGone = true;
}

// The marks of a table of `size` slots stand after its slots.
uint16_t *MarksOf(const void **table, size_t size) { return reinterpret_cast<uint16_t *>(table + size); }

} // namespace

void NodeSet::MoveToTable()
{
    Rehash(kFirstSlots);
    for (size_t i = 0; i < smallCount_; ++i) {
        // Distinct entries into a table without tombs: the first free slot
        // of each one's probe sequence.
        size_t slot = Hash(small_[i]);
        while (InUse(slot))
            slot = (slot + 1) & (size_ - 1);
        marks_[slot] = mark_;
        slots_[slot] = small_[i];
    }
    used_ = live_ = smallCount_;
    smallCount_ = 0;
}

bool NodeSet::InsertInTable(const void *p)
{
    if (!slots_)
        MoveToTable();
    size_t slot;
    if (used_ == live_) {
        // No tombs: the probe stops at the entry or the first free slot.
        const size_t mask = size_ - 1;
        slot = Hash(p);
        for (;;) {
            if (!InUse(slot))
                break;
            if (slots_[slot] == p)
                return false;
            slot = (slot + 1) & mask;
        }
    } else {
        slot = Find(p);
        if (InUse(slot) && slots_[slot] == p)
            return false;
    }
    // At most a third of the slots in use keeps the probe sequences short.
    if ((used_ + 1) * 3 > size_) {
        Rehash(live_ * 4 > kFirstSlots ? live_ * 4 : kFirstSlots);
        slot = Find(p);
    }
    if (!InUse(slot)) {
        ++used_;
        marks_[slot] = mark_;
    }
    slots_[slot] = p;
    ++live_;
    return true;
}

void NodeSet::Rehash(size_t minimum)
{
    size_t size = 64;
    int shift = 58;
    while (size < minimum) {
        size *= 2;
        --shift;
    }
    const void **old = slots_;
    const uint16_t *oldMarks = marks_;
    const uint16_t oldMark = mark_;
    const size_t oldSize = size_;
    slots_ = TakeTable(size, marks_, mark_);
    size_ = size;
    shift_ = shift;
    used_ = 0;
    live_ = 0;
    const size_t mask = size - 1;
    for (size_t i = 0; i < oldSize; ++i) {
        if (oldMarks[i] != oldMark)
            continue;
        const void *q = old[i];
        if (q == Tomb())
            continue;
        size_t slot = Hash(q);
        while (InUse(slot))
            slot = (slot + 1) & mask;
        marks_[slot] = mark_;
        slots_[slot] = q;
        ++used_;
        ++live_;
    }
    if (old)
        GiveTable(old, oldSize, oldMark);
}

const void **NodeSet::TakeTable(size_t size, uint16_t *&marks, uint16_t &mark)
{
    if (!tSparesGone) {
        SpareTables &spares = tSpares;
        for (int i = spares.count - 1; i >= 0; --i) {
            if (spares.sizes[i] != size)
                continue;
            const void **table = spares.tables[i];
            const uint16_t last = spares.marks[i];
            --spares.count;
            spares.tables[i] = spares.tables[spares.count];
            spares.sizes[i] = spares.sizes[spares.count];
            spares.marks[i] = spares.marks[spares.count];
            marks = MarksOf(table, size);
            // A new mark leaves every slot out of use; once the marks run
            // out they are cleared and counting starts again.
            if (last == UINT16_MAX) {
                std::memset(static_cast<void *>(marks), 0, size * sizeof(uint16_t));
                mark = 1;
            } else {
                mark = static_cast<uint16_t>(last + 1);
            }
            return table;
        }
    }
    // The slots, then their marks (a quarter as many pointers' room). Only
    // the marks are cleared: a slot is read only while its mark is the
    // set's, that is after it is written.
    void *block = AllocateUncleared((size + size / 4) * sizeof(const void *));
    if (!block)
        throw std::bad_alloc();
    const void **table = static_cast<const void **>(block);
    marks = MarksOf(table, size);
    std::memset(static_cast<void *>(marks), 0, size * sizeof(uint16_t));
    mark = 1;
    return table;
}

void NodeSet::GiveTable(const void **table, size_t size, uint16_t mark)
{
    if (!tSparesGone && size <= kLargestSpareSlots) {
        SpareTables &spares = tSpares;
        if (spares.count < kSpareTables) {
            spares.tables[spares.count] = table;
            spares.sizes[spares.count] = size;
            spares.marks[spares.count] = mark;
            ++spares.count;
            return;
        }
    }
    ::operator delete(static_cast<void *>(table));
}
