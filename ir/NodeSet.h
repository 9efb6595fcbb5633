// NodeSet: the visited set of the tree walks: a short list searched in
// place while it is small, a hash set once it grows, so that walks over
// small trees allocate little and walks over large ones stay linear.
#pragma once

#include <cstddef>
#include <unordered_set>
#include <vector>

class NodeSet {
public:
    // Adds `p`; true when it was not in the set.
    bool Insert(const void *p)
    {
        if (!hashed_) {
            for (const void *q : small_)
                if (q == p)
                    return false;
            if (small_.size() < kSmall) {
                small_.push_back(p);
                return true;
            }
            big_.reserve(4 * kSmall);
            big_.insert(small_.begin(), small_.end());
            small_.clear();
            hashed_ = true;
        }
        return big_.insert(p).second;
    }

    bool Contains(const void *p) const
    {
        if (hashed_)
            return big_.count(p) != 0;
        for (const void *q : small_)
            if (q == p)
                return true;
        return false;
    }

    void Erase(const void *p)
    {
        if (hashed_) {
            big_.erase(p);
            return;
        }
        for (size_t i = 0; i < small_.size(); ++i)
            if (small_[i] == p) {
                small_[i] = small_.back();
                small_.pop_back();
                return;
            }
    }

private:
    static constexpr size_t kSmall = 32;

    std::vector<const void *> small_;
    std::unordered_set<const void *> big_;
    bool hashed_ = false;
};
