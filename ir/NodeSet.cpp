// NodeSet: the tables sets give back, kept for the next sets of the same
// thread.
#include "ir/NodeSet.h"

#include <cstring>

namespace {

// The most tables kept, and the largest kept (8 KB): a walk over a large
// tree builds a large table seldom, the walks over middling trees build
// small ones all the time.
constexpr int kSpareTables = 8;
constexpr size_t kLargestSpareSlots = 1024;

// Plain data only, so that a set destroyed late at exit still finds it.
thread_local const void **tSpares[kSpareTables];
thread_local size_t tSpareSizes[kSpareTables];
thread_local int tSpareCount = 0;

} // namespace

const void **NodeSet::TakeTable(size_t size)
{
    for (int i = tSpareCount - 1; i >= 0; --i) {
        if (tSpareSizes[i] != size)
            continue;
        const void **table = tSpares[i];
        --tSpareCount;
        tSpares[i] = tSpares[tSpareCount];
        tSpareSizes[i] = tSpareSizes[tSpareCount];
        std::memset(static_cast<void *>(table), 0, size * sizeof(const void *));
        return table;
    }
    return new const void *[size]();
}

void NodeSet::GiveTable(const void **table, size_t size)
{
    if (size <= kLargestSpareSlots && tSpareCount < kSpareTables) {
        tSpares[tSpareCount] = table;
        tSpareSizes[tSpareCount] = size;
        ++tSpareCount;
        return;
    }
    delete[] table;
}
