// UninitAllocator: an allocator for buffers that are about to be filled
// from a file, so that growing them does not clear them first.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

// Large blocks for buffers read from files: from the host's page mapping
// with every page made present at once (one call instead of a page fault
// per page), else from the heap. Null when there is no memory.
void *AllocateFileBuffer(size_t bytes);
void FreeFileBuffer(void *block, size_t bytes);

// As std::allocator, but an element made without a value is left
// uninitialised (a std::vector<char> resized with it is not zero-filled),
// and blocks come from AllocateFileBuffer. Elements given a value are made
// as usual.
template <class T>
struct UninitAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U> &) noexcept
    {
    }
    T *allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        void *block = AllocateFileBuffer(n * sizeof(T));
        if (!block)
            throw std::bad_alloc();
        return static_cast<T *>(block);
    }
    void deallocate(T *p, size_t n) noexcept { FreeFileBuffer(p, n * sizeof(T)); }
    template <class U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const UninitAllocator<U> &) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const UninitAllocator<U> &) const noexcept
    {
        return false;
    }
};
