// SmallArray: a growable list of plain elements whose first N entries live
// in the object itself. Lists that are nearly always this short (the
// successors and predecessors of a walked block: a large file has hundreds
// of thousands of them) then take nothing from the heap.
#pragma once

#include <climits>
#include <cstdlib>
#include <type_traits>

#include "foundation/ReportError.h"

// Reads as GrowableArray does. The entries stay in place up to N; past
// that they move to a heap array that doubles as it fills, whose pointer
// takes the place of the in-place entries (two pointers in place make it
// as large as a GrowableArray). Failures are
// reported to ReportError and the operation is skipped: "out of memory"
// when the heap array cannot grow, "out of bounds access" for an index
// outside 0..Count()-1 (the reader then gets T()). The object is neither
// copied nor moved: pointers into the records that hold it stay valid.
template <typename T, int N>
class SmallArray {
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                  "SmallArray holds plain elements (pointers, addresses, numbers)");
    static_assert(N > 0, "SmallArray needs room for one entry in place");

public:
    SmallArray() {}
    ~SmallArray()
    {
        if (OnHeap())
            std::free(heap_);
    }
    SmallArray(const SmallArray &) = delete;
    SmallArray &operator=(const SmallArray &) = delete;

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    bool IsEmpty() const { return count_ == 0; }
    T *Items() { return OnHeap() ? heap_ : inPlace_; }
    const T *Items() const { return OnHeap() ? heap_ : inPlace_; }

    // Adds `element` at the end; false (after "out of memory") when the
    // heap array cannot grow.
    bool Append(T element)
    {
        if (count_ == capacity_ && !GrowTo(capacity_ > INT_MAX / 2 ? INT_MAX : capacity_ * 2))
            return false;
        Items()[count_++] = element;
        return true;
    }

    // Makes room for at least `capacity` entries at once; false after
    // "out of memory".
    bool Reserve(int capacity) { return capacity <= capacity_ || GrowTo(capacity); }

    // The element at `index`; T() after "out of bounds access".
    T At(int index) const
    {
        if (index >= 0 && index < count_)
            return Items()[index];
        ReportError("out of bounds access");
        return T();
    }
    T operator[](int index) const { return At(index); }

    T *begin() { return Items(); }
    T *end() { return Items() + count_; }
    const T *begin() const { return Items(); }
    const T *end() const { return Items() + count_; }

private:
    bool OnHeap() const { return capacity_ > N; }

    // Moves the entries to a heap array of `capacity` (> capacity_) entries.
    bool GrowTo(int capacity)
    {
        T *items = capacity > capacity_ ? static_cast<T *>(std::malloc(sizeof(T) * static_cast<size_t>(capacity)))
                                        : nullptr;
        if (!items) {
            ReportError("out of memory");
            return false;
        }
        const T *old = Items();
        for (int i = 0; i < count_; ++i)
            items[i] = old[i];
        if (OnHeap())
            std::free(heap_);
        heap_ = items;
        capacity_ = capacity;
        return true;
    }

    union {
        T inPlace_[N]; // while capacity_ == N
        T *heap_;      // once capacity_ > N
    };
    int count_ = 0;
    int capacity_ = N;
};
