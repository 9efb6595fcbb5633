// GrowableArray: the engine's one growable list rule {items, count,
// capacity}: the first item array holds 4 entries, and each growth doubles
// it (so the 129th entry finds a capacity of 256), the new entries cleared.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "foundation/ReportError.h"

// A growable array of plain elements (pointers, addresses, numbers). The
// array owns only its item array; for owned pointers call DeleteAll.
// Failures are reported to ReportError and the operation is skipped:
// "out of memory" when the item array cannot grow, "out of bounds access"
// for an index outside 0..Count()-1 (the reader then gets T()).
template <typename T>
class GrowableArray {
    static_assert(std::is_trivially_copyable<T>::value,
                  "GrowableArray holds plain elements (pointers, addresses, numbers)");

public:
    // Entries of the first item array. Growing by a fixed step of 128
    // made a list of n entries cost n*n/256 copies (a block sized from a
    // damaged header ran for hours), and a first array of 128 entries
    // made the many lists of one or two entries (cross-references,
    // successors, a variable's locations) hold most of a large file's
    // memory; doubling from 4 bounds both, and the 129th entry still finds
    // a capacity of 256.
    static constexpr int kFirstCapacity = 4;
    // The length from which callers that grow a list in bulk double it.
    static constexpr int kGrowBy = 128;

    constexpr GrowableArray() = default;
    ~GrowableArray() { Clear(); }
    GrowableArray(const GrowableArray &) = delete;
    GrowableArray &operator=(const GrowableArray &) = delete;
    GrowableArray(GrowableArray &&other) noexcept { Take(other); }
    GrowableArray &operator=(GrowableArray &&other) noexcept
    {
        if (this != &other) {
            Clear();
            Take(other);
        }
        return *this;
    }

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    bool IsEmpty() const { return count_ == 0; }
    // The item array (null while empty and never grown).
    T *Items() { return items_; }
    const T *Items() const { return items_; }

    // Adds `element` at the end; false (after "out of memory") when the
    // item array cannot grow.
    bool Append(T element)
    {
        if (count_ == capacity_ && !Grow())
            return false;
        items_[count_++] = element;
        return true;
    }

    // Inserts `element` before `index` (0..Count()), moving later entries up.
    bool InsertAt(int index, T element)
    {
        if (index < 0 || index > count_) {
            ReportError("out of bounds access");
            return false;
        }
        if (count_ == capacity_ && !Grow())
            return false;
        for (int i = count_; i > index; --i)
            items_[i] = items_[i - 1];
        items_[index] = element;
        ++count_;
        return true;
    }

    // Removes the entry at `index`, moving later entries down by one.
    bool RemoveAt(int index)
    {
        if (!InRange(index))
            return false;
        for (int i = index; i + 1 < count_; ++i)
            items_[i] = items_[i + 1];
        items_[--count_] = T();
        return true;
    }

    // The element at `index`; T() after "out of bounds access".
    T At(int index) const { return InRange(index) ? items_[index] : T(); }
    T operator[](int index) const { return At(index); }

    // Replaces the element at `index`; false after "out of bounds access".
    bool Set(int index, T element)
    {
        if (!InRange(index))
            return false;
        items_[index] = element;
        return true;
    }

    // The index of the first entry equal to `element`, or -1.
    int IndexOf(const T &element) const
    {
        for (int i = 0; i < count_; ++i)
            if (items_[i] == element)
                return i;
        return -1;
    }

    // Makes room for at least `capacity` entries at once (the new part
    // cleared), so that a caller that knows how many entries follow need
    // not grow the array step by step; false after "out of memory".
    bool Reserve(int capacity)
    {
        if (capacity <= capacity_)
            return true;
        return GrowTo(capacity);
    }

    // Makes room for `more` entries beyond the count. When it must grow,
    // the capacity at least doubles, so that appending list after list to
    // one array copies each entry a bounded number of times on average;
    // false after "out of memory".
    bool ReserveMore(int more)
    {
        if (more <= 0 || more <= capacity_ - count_)
            return true;
        if (more > INT_MAX - count_) {
            ReportError("out of memory");
            return false;
        }
        const int needed = count_ + more;
        const int doubled = capacity_ > INT_MAX / 2 ? INT_MAX : capacity_ * 2;
        return GrowTo(needed > doubled ? needed : doubled);
    }

    // Moves the entries of `other` before this array's first entry, in
    // their order, and leaves `other` empty. Room is kept before the first
    // entry: when it runs short, the new item array leaves as many free
    // entries in front as it holds, so that list after list joined at the
    // front copies each entry a bounded number of times on average. False
    // (both arrays unchanged) after "out of memory".
    bool PrependFrom(GrowableArray &other)
    {
        if (&other == this || other.count_ == 0)
            return true;
        const int k = other.count_;
        if (front_ < k) {
            if (k > INT_MAX / 2 - count_ || capacity_ > INT_MAX / 2) {
                ReportError("out of memory");
                return false;
            }
            // Free entries in front: as many as the joined list holds.
            if (!MoveTo(count_ + k, capacity_))
                return false;
        }
        items_ -= k;
        front_ -= k;
        count_ += k;
        capacity_ += k;
        for (int i = 0; i < k; ++i)
            items_[i] = other.items_[i];
        other.RemoveAll();
        return true;
    }

    // Forgets every entry but keeps the item array (cleared).
    void RemoveAll()
    {
        for (int i = 0; i < count_; ++i)
            items_[i] = T();
        count_ = 0;
    }

    // Releases the item array: no items, count 0, capacity 0.
    void Clear()
    {
        std::free(items_ - front_);
        items_ = nullptr;
        count_ = 0;
        capacity_ = 0;
        front_ = 0;
    }

    // For arrays of owned pointers: deletes every element, last first,
    // then releases the item array.
    void DeleteAll()
    {
        static_assert(std::is_pointer<T>::value, "DeleteAll needs owned pointers");
        while (count_ > 0) {
            T element = items_[--count_];
            items_[count_] = T();
            delete element;
        }
        Clear();
    }

    T *begin() { return items_; }
    T *end() { return items_ + count_; }
    const T *begin() const { return items_; }
    const T *end() const { return items_ + count_; }

private:
    bool InRange(int index) const
    {
        if (index >= 0 && index < count_)
            return true;
        ReportError("out of bounds access");
        return false;
    }

    // Capacity 4 at first, then doubled (up to INT_MAX): copy the
    // entries over, clear the new part.
    bool Grow()
    {
        if (capacity_ == INT_MAX) {
            ReportError("out of memory");
            return false;
        }
        const int step = capacity_ < kFirstCapacity ? kFirstCapacity : capacity_;
        return GrowTo(capacity_ > INT_MAX - step ? INT_MAX : capacity_ + step);
    }

    // A new item array of `capacity` entries and no room in front.
    bool GrowTo(int capacity) { return MoveTo(0, capacity); }

    // A new item array of `capacity` entries after `room` free ones: copy
    // the entries over, clear the new part. Item arrays come from the
    // platform's plain allocation (not cleared: the new part is cleared
    // here, once).
    bool MoveTo(int room, int capacity)
    {
        const size_t total = static_cast<size_t>(room) + static_cast<size_t>(capacity);
        T *block = total <= SIZE_MAX / sizeof(T) ? static_cast<T *>(std::malloc(total * sizeof(T))) : nullptr;
        if (!block) {
            ReportError("out of memory");
            return false;
        }
        T *start = block + room;
        for (int i = 0; i < count_; ++i)
            start[i] = items_[i];
        for (int i = count_; i < capacity; ++i)
            start[i] = T();
        std::free(items_ - front_);
        items_ = start;
        capacity_ = capacity;
        front_ = room;
        return true;
    }

    void Take(GrowableArray &other)
    {
        items_ = other.items_;
        count_ = other.count_;
        capacity_ = other.capacity_;
        front_ = other.front_;
        other.items_ = nullptr;
        other.count_ = 0;
        other.capacity_ = 0;
        other.front_ = 0;
    }

    T *items_ = nullptr; // owned item array of capacity_ entries
    int count_ = 0;      // entries in use
    int capacity_ = 0;   // entries the item array holds from items_ on
    int front_ = 0;      // free entries before items_ (after PrependFrom)
};
