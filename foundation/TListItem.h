// Intrusive doubly linked list items and lists: the links of address-table
// entries, pages and radix nodes live in the objects themselves.
#pragma once

#include <cstdint>

// One item of an intrusive list; T is the derived item type.
template <class T>
class TListItem {
public:
    TListItem() = default;
    TListItem(const TListItem &) = delete;
    TListItem &operator=(const TListItem &) = delete;
    virtual ~TListItem() {}

    T *next = nullptr;     // following item of the list, none at the end
    T *previous = nullptr; // preceding item, none at the start
};

// A list of TListItem-derived items; it does not own them.
template <class T>
struct TList {
    T *first = nullptr;
    T *last = nullptr;
    int32_t count = 0;

    // Links `item` at the end.
    void Append(T *item)
    {
        item->previous = last;
        item->next = nullptr;
        if (last)
            last->next = item;
        else
            first = item;
        last = item;
        ++count;
    }

    // Links `item` just before `before` (at the end when `before` is none).
    void InsertBefore(T *item, T *before)
    {
        if (!before) {
            Append(item);
            return;
        }
        item->next = before;
        item->previous = before->previous;
        if (before->previous)
            before->previous->next = item;
        else
            first = item;
        before->previous = item;
        ++count;
    }

    // Unlinks `item`, which must be on this list.
    void Remove(T *item)
    {
        if (item->previous)
            item->previous->next = item->next;
        else
            first = item->next;
        if (item->next)
            item->next->previous = item->previous;
        else
            last = item->previous;
        item->next = item->previous = nullptr;
        --count;
    }

    // Forgets every item without touching them.
    void Reset()
    {
        first = last = nullptr;
        count = 0;
    }
};
