// SmallStack: the explicit stack of a tree or graph walk. Its first entries
// live in the object itself, so that walks over the small trees most
// statements hold allocate nothing; a deeper walk goes on in a heap array
// that doubles as it fills.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

template <typename T, size_t N = 32>
class SmallStack {
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                  "SmallStack holds plain frames");
    static_assert(N > 0, "SmallStack needs room for one entry");

public:
    SmallStack() = default;
    SmallStack(std::initializer_list<T> entries)
    {
        for (const T &entry : entries)
            push_back(entry);
    }
    SmallStack(const SmallStack &) = delete;
    SmallStack &operator=(const SmallStack &) = delete;

    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    T &back() { return data_[size_ - 1]; }
    const T &back() const { return data_[size_ - 1]; }
    T *begin() { return data_; }
    T *end() { return data_ + size_; }
    T &operator[](size_t i) { return data_[i]; }
    const T &operator[](size_t i) const { return data_[i]; }

    // References into the stack are invalid after a push.
    void push_back(const T &entry)
    {
        if (size_ == capacity_)
            Grow();
        data_[size_++] = entry;
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }

private:
    void Grow()
    {
        const bool inPlace = data_ == inPlace_;
        heap_.resize(capacity_ * 2);
        if (inPlace)
            std::memcpy(static_cast<void *>(heap_.data()), inPlace_, size_ * sizeof(T));
        data_ = heap_.data();
        capacity_ = heap_.size();
    }

    T inPlace_[N];
    T *data_ = inPlace_;
    size_t size_ = 0;
    size_t capacity_ = N;
    std::vector<T> heap_;
};
