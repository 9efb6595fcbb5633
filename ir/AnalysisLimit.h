// Bounds on one procedure's analysis: the passes of its fixed-point loops
// (liveness, dead-assignment rounds, the merge passes and the scope walk of
// the structuring) and the number of its blocks (16-bit block numbers). On
// real code every loop settles long before its bound; one that reaches it
// has met input or a fault that would keep it going. Either way the
// procedure fails with AnalysisLimitExceeded, which "decompile" reports as
// that procedure's exception line while the run goes on.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Raised when a procedure's analysis passes one of its bounds; the text
// says which.
class AnalysisLimitExceeded : public std::runtime_error {
public:
    explicit AnalysisLimitExceeded(const std::string &what) : std::runtime_error(what) {}
};

// Counts the passes of one loop: Next() before each pass raises
// AnalysisLimitExceeded ("LOOP: more than N passes") once the passes would
// exceed the limit.
class PassLimit {
public:
    PassLimit(const char *loop, int64_t limit);

    void Next()
    {
        if (++passes_ > limit_)
            Exceeded();
    }
    int64_t Passes() const { return passes_; }
    int64_t Limit() const { return limit_; }

    // A bound far above what a loop whose passes grow with `items` (blocks,
    // edges, statements) needs: 8 per item and 256 more.
    static int64_t ForSize(int64_t items) { return 8 * (items < 0 ? 0 : items) + 256; }

    // For tests: every loop named `loop` gets `limit` in place of its own
    // bound until the override is cleared (a null name clears it).
    static void Override(const char *loop, int64_t limit);

private:
    [[noreturn]] void Exceeded() const;

    const char *loop_;
    int64_t limit_;
    int64_t passes_ = 0;
};
