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

// One thread's kept tables, released when the thread ends.
struct SpareTables {
    const void **tables[kSpareTables];
    size_t sizes[kSpareTables];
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
        delete[] tables[i];
    count = 0;
    tSparesGone = true;
}

} // namespace

const void **NodeSet::TakeTable(size_t size)
{
    if (!tSparesGone) {
        SpareTables &spares = tSpares;
        for (int i = spares.count - 1; i >= 0; --i) {
            if (spares.sizes[i] != size)
                continue;
            const void **table = spares.tables[i];
            --spares.count;
            spares.tables[i] = spares.tables[spares.count];
            spares.sizes[i] = spares.sizes[spares.count];
            std::memset(static_cast<void *>(table), 0, size * sizeof(const void *));
            return table;
        }
    }
    return new const void *[size]();
}

void NodeSet::GiveTable(const void **table, size_t size)
{
    if (!tSparesGone && size <= kLargestSpareSlots) {
        SpareTables &spares = tSpares;
        if (spares.count < kSpareTables) {
            spares.tables[spares.count] = table;
            spares.sizes[spares.count] = size;
            ++spares.count;
            return;
        }
    }
    delete[] table;
}
