// ProcBlockIndex: which procedure holds an address, answered as
// ProcList::FindByName answers it but from an index built once over the
// procedures' entry blocks and code ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/Address.h"

class Proc;
class ProcList;

// Built after the procedures' blocks were made; valid until their next
// build or until a procedure is added to the list.
class ProcBlockIndex {
public:
    explicit ProcBlockIndex(const ProcList &procs);

    // The last procedure in list order whose entry block starts at the
    // address; failing that, the last one whose code covers it; none.
    Proc *Find(Address address) const;

private:
    // A run of addresses [start, end) whose last covering procedure is
    // the one at `index` of the list.
    struct Segment {
        uint64_t start;
        uint64_t end;
        int index;
    };

    const ProcList &procs_;
    std::unordered_map<uint64_t, int> entries_; // entry-block start -> last index
    std::vector<Segment> segments_;             // disjoint, ascending
    // The segment after the one the last search landed in: ascending
    // searches (the branches in address order) mostly land there or just
    // past it.
    mutable size_t nearby_ = 0;
};
