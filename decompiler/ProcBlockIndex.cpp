// ProcBlockIndex: the entry map and the flattened code ranges of a
// procedure list.
#include "decompiler/ProcBlockIndex.h"

#include <algorithm>
#include <set>

#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"
#include "decompiler/discovery/WalkRecords.h"

ProcBlockIndex::ProcBlockIndex(const ProcList &procs) : procs_(procs)
{
    // Range ends and starts as events: (address, index + 1) opens and
    // (address, -(index + 1)) closes; ends sort before starts at one address.
    std::vector<std::pair<uint64_t, int>> events;
    for (int i = 0; i < procs.Count(); ++i) {
        const Proc *proc = procs.At(i);
        if (proc->entryWalkerBlock)
            entries_[proc->entryWalkerBlock->start.Value()] = i;
        for (const auto &range : proc->CoveredRanges()) {
            events.emplace_back(range.first, i + 1);
            events.emplace_back(range.second, -(i + 1));
        }
    }
    std::sort(events.begin(), events.end());
    std::multiset<int> open;
    for (size_t e = 0; e < events.size();) {
        const uint64_t at = events[e].first;
        for (; e < events.size() && events[e].first == at; ++e) {
            if (events[e].second > 0)
                open.insert(events[e].second - 1);
            else
                open.erase(open.find(-events[e].second - 1));
        }
        if (open.empty() || e == events.size())
            continue;
        const int last = *open.rbegin();
        const uint64_t next = events[e].first;
        if (!segments_.empty() && segments_.back().end == at && segments_.back().index == last)
            segments_.back().end = next;
        else
            segments_.push_back({at, next, last});
    }
}

Proc *ProcBlockIndex::Find(Address address) const
{
    const uint64_t value = address.Value();
    auto entry = entries_.find(value);
    if (entry != entries_.end())
        return procs_.At(entry->second);
    // The first segment that starts above the value: looked for from the
    // last answer on when the value lies at or past that, else bisected.
    const size_t n = segments_.size();
    size_t after = nearby_ <= n ? nearby_ : n;
    if ((after > 0 && value < segments_[after - 1].start) ||
        (after + 2 < n && value >= segments_[after + 2].start)) {
        after = static_cast<size_t>(std::upper_bound(segments_.begin(), segments_.end(), value,
                                                     [](uint64_t v, const Segment &s) { return v < s.start; }) -
                                    segments_.begin());
    } else {
        while (after < n && value >= segments_[after].start)
            ++after;
    }
    nearby_ = after;
    if (after == 0)
        return nullptr;
    const Segment &holder = segments_[after - 1];
    return value < holder.end ? procs_.At(holder.index) : nullptr;
}
