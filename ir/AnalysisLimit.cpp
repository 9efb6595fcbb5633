// Bounds on one procedure's analysis (see AnalysisLimit.h).
#include "ir/AnalysisLimit.h"

#include <cstring>

namespace {
// The loop whose bound a test replaced, and the bound it gets.
const char *gOverrideLoop = nullptr;
int64_t gOverrideLimit = 0;
} // namespace

PassLimit::PassLimit(const char *loop, int64_t limit) : loop_(loop), limit_(limit)
{
    if (gOverrideLoop && loop && std::strcmp(gOverrideLoop, loop) == 0)
        limit_ = gOverrideLimit;
}

void PassLimit::Override(const char *loop, int64_t limit)
{
    gOverrideLoop = loop;
    gOverrideLimit = limit;
}

void PassLimit::Exceeded() const
{
    throw AnalysisLimitExceeded(std::string(loop_ ? loop_ : "analysis") + ": more than " +
                                std::to_string(limit_) + " passes");
}
