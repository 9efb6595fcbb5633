// Depths of the x87 register stack: each step and each block start keeps
// the set of depths (0 to 8, one bit each) that agree with every rule seen
// so far. Sweeps forward (what the steps before allow) and backward (what
// the steps after allow) narrow the sets until nothing changes; the sets
// only shrink, so the sweeps end.
#include "decompiler/FloatStackDepths.h"

#include <cstddef>

namespace {

using Depths = uint16_t;
const int kMaxDepth = 8;
const Depths kAllDepths = (1u << (kMaxDepth + 1)) - 1;
// Far more than real code needs: each sweep pair that changes anything
// removes at least one depth from one set.
const int kMaxSweeps = 64;

// The depths after `step` from the depths before it.
Depths After(const FloatStackStep &step, Depths before)
{
    switch (step.kind) {
    case FloatStackStep::kStack: {
        Depths after = 0;
        for (int d = 0; d <= kMaxDepth; ++d) {
            const int to = d + step.push;
            if ((before & (1u << d)) && d >= step.need && to >= 0 && to <= kMaxDepth)
                after = static_cast<Depths>(after | (1u << to));
        }
        return after;
    }
    case FloatStackStep::kUnknown:
        return before ? kAllDepths : 0;
    case FloatStackStep::kCall:
        // Empty at the call; the callee's result, if any, after it.
        return (before & 1u) ? 3u : 0u;
    case FloatStackStep::kReturn:
        return before & 3u;
    default:
        return before;
    }
}

// The depths before `step` from which it can reach one of `after`.
Depths Before(const FloatStackStep &step, Depths after)
{
    switch (step.kind) {
    case FloatStackStep::kStack: {
        Depths before = 0;
        for (int d = 0; d <= kMaxDepth; ++d) {
            const int to = d + step.push;
            if (d >= step.need && to >= 0 && to <= kMaxDepth && (after & (1u << to)))
                before = static_cast<Depths>(before | (1u << d));
        }
        return before;
    }
    case FloatStackStep::kUnknown:
        return after ? kAllDepths : 0;
    case FloatStackStep::kCall:
        return (after & 3u) ? 1u : 0u;
    case FloatStackStep::kReturn:
        // What follows a return (the exit) asks nothing.
        return 3u;
    default:
        return after;
    }
}

int Single(Depths set)
{
    for (int d = 0; d <= kMaxDepth; ++d)
        if (set == (1u << d))
            return d;
    return -1;
}

} // namespace

bool SolveFloatStackDepths(const std::vector<FloatStackBlock> &blocks, int entry,
                           std::vector<std::vector<int>> &depths)
{
    const size_t n = blocks.size();
    depths.assign(n, std::vector<int>());
    if (entry < 0 || static_cast<size_t>(entry) >= n)
        return false;
    std::vector<std::vector<int>> preds(n);
    for (size_t b = 0; b < n; ++b)
        for (int s : blocks[b].successors)
            if (s >= 0 && static_cast<size_t>(s) < n)
                preds[static_cast<size_t>(s)].push_back(static_cast<int>(b));
    std::vector<char> reached(n, 0);
    std::vector<int> work{entry};
    reached[static_cast<size_t>(entry)] = 1;
    while (!work.empty()) {
        const int b = work.back();
        work.pop_back();
        for (int s : blocks[static_cast<size_t>(b)].successors)
            if (s >= 0 && static_cast<size_t>(s) < n && !reached[static_cast<size_t>(s)]) {
                reached[static_cast<size_t>(s)] = 1;
                work.push_back(s);
            }
    }
    // before[b][i]: depths before step i; before[b][count]: at the end.
    std::vector<std::vector<Depths>> before(n);
    for (size_t b = 0; b < n; ++b)
        before[b].assign(blocks[b].steps.size() + 1, kAllDepths);
    before[static_cast<size_t>(entry)][0] = 1;

    bool changed = true;
    for (int sweep = 0; changed; ++sweep) {
        if (sweep == kMaxSweeps)
            return false;
        changed = false;
        auto narrow = [&changed](Depths &set, Depths allowed) {
            const Depths kept = static_cast<Depths>(set & allowed);
            if (kept != set) {
                set = kept;
                changed = true;
            }
        };
        for (size_t b = 0; b < n; ++b) {
            std::vector<Depths> &at = before[b];
            if (static_cast<int>(b) != entry) {
                Depths in = 0;
                for (int p : preds[b])
                    if (reached[static_cast<size_t>(p)])
                        in = static_cast<Depths>(in | before[static_cast<size_t>(p)].back());
                narrow(at[0], in);
            }
            for (size_t i = 0; i < blocks[b].steps.size(); ++i)
                narrow(at[i + 1], After(blocks[b].steps[i], at[i]));
        }
        for (size_t b = n; b-- > 0;) {
            std::vector<Depths> &at = before[b];
            for (int s : blocks[b].successors)
                if (s >= 0 && static_cast<size_t>(s) < n)
                    narrow(at.back(), before[static_cast<size_t>(s)][0]);
            for (size_t i = blocks[b].steps.size(); i-- > 0;)
                narrow(at[i], Before(blocks[b].steps[i], at[i + 1]));
        }
    }

    bool named = true;
    for (size_t b = 0; b < n; ++b) {
        const std::vector<FloatStackStep> &steps = blocks[b].steps;
        depths[b].assign(steps.size(), -1);
        if (!reached[b])
            continue;
        // No depth at all on a path that is reached: the code breaks the
        // rules somewhere (a call with values on the stack, a pop of an
        // empty stack).
        for (Depths set : before[b])
            if (!set)
                named = false;
        for (size_t i = 0; i < steps.size(); ++i) {
            depths[b][i] = Single(before[b][i]);
            if (steps[i].kind == FloatStackStep::kUnknown ||
                (steps[i].kind == FloatStackStep::kStack && depths[b][i] < 0))
                named = false;
        }
    }
    return named;
}
