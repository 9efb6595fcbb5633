// The walk marks of the statement walk (see StatementWalk.h).
#include "ir/StatementWalk.h"

#include <atomic>
#include <limits>

namespace {

// The last walk number handed out, for every thread: two walks never
// share a number, even when a procedure's statements pass between threads.
std::atomic<uint64_t> gLastWalkNumber{0};
// How many marking walks this thread is inside.
thread_local int tMarkingWalks = 0;

} // namespace

StatementWalkMark::StatementWalkMark()
{
    if (tMarkingWalks > 0)
        return;
    uint64_t number = gLastWalkNumber.fetch_add(1, std::memory_order_relaxed) + 1;
    if (number > std::numeric_limits<uint32_t>::max())
        return;
    number_ = static_cast<uint32_t>(number);
    ++tMarkingWalks;
}

StatementWalkMark::~StatementWalkMark()
{
    if (number_ != 0)
        --tMarkingWalks;
}
