// Speed of the paged address table: inserting and looking up a million
// addresses in ascending and in random order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "foundation/PagedAddrTable.h"

namespace {

const int kAddresses = 1000000;

// Built once, on the first call, then shared: a million addresses 4 apart from 0x400000, so i = 2
// gives 0x400008 and the last is 0x400000 + 3,999,996.
const std::vector<uint64_t> &Ascending()
{
    static const std::vector<uint64_t> v = [] {
        std::vector<uint64_t> a(kAddresses);
        for (int i = 0; i < kAddresses; ++i)
            a[i] = 0x400000 + 4 * static_cast<uint64_t>(i);
        return a;
    }();
    return v;
}

// The same addresses in a fixed random order.
const std::vector<uint64_t> &Shuffled()
{
    static const std::vector<uint64_t> v = [] {
        std::vector<uint64_t> a = Ascending();
        // A fixed seed gives the same order on every run of one build, so the random-order results
        // stay comparable.
        std::shuffle(a.begin(), a.end(), std::mt19937_64(2024));
        return a;
    }();
    return v;
}

// The address itself is stored as the value and is never dereferenced here; since every address is
// at least 0x400000, the value is never null, which the hit count in Find relies on.
void *Data(uint64_t a) { return reinterpret_cast<void *>(static_cast<uintptr_t>(a)); }

void Insert(benchmark::State &state, const std::vector<uint64_t> &order)
{
    for (auto _ : state) {
        // A fresh, empty table each iteration; its deletion is paused out of the timing, so only
        // the million inserts are measured.
        PagedAddrTable *t = new PagedAddrTable;
        for (uint64_t a : order)
            t->Insert(a, Data(a));
        benchmark::DoNotOptimize(t->GetCount());
        state.PauseTiming();
        delete t;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAddresses);
}

void Find(benchmark::State &state, const std::vector<uint64_t> &order, uint64_t offset)
{
    // The table is filled once, in shuffled order, before timing starts; only lookups are
    // measured, and every Find benchmark searches the same contents.
    PagedAddrTable t;
    for (uint64_t a : Shuffled())
        t.Insert(a, Data(a));
    for (auto _ : state) {
        uint64_t found = 0;
        for (uint64_t a : order)
            found += t.Find(a + offset) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kAddresses);
}

void BM_InsertAscending(benchmark::State &state) { Insert(state, Ascending()); }
void BM_InsertRandom(benchmark::State &state) { Insert(state, Shuffled()); }
void BM_FindAscending(benchmark::State &state) { Find(state, Ascending(), 0); }
void BM_FindRandom(benchmark::State &state) { Find(state, Shuffled(), 0); }
// Addresses between the entries: every lookup misses.
void BM_FindMissRandom(benchmark::State &state) { Find(state, Shuffled(), 2); }

void BM_FindNextRandom(benchmark::State &state)
{
    PagedAddrTable t;
    for (uint64_t a : Shuffled())
        t.Insert(a, Data(a));
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint64_t a : Shuffled()) {
            const AddrLocation *e = t.FindNext(a);
            sum += e ? e->address.Value() : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kAddresses);
}

void BM_Walk(benchmark::State &state)
{
    PagedAddrTable t;
    for (uint64_t a : Shuffled())
        t.Insert(a, Data(a));
    for (auto _ : state) {
        uint64_t n = 0;
        // The walk goes from First through Next until null; n is kept so that the loop is not
        // removed.
        for (const AddrLocation *e = t.First(); e; e = t.Next(e))
            ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kAddresses);
}

} // namespace

BENCHMARK(BM_InsertAscending)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAscending)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindMissRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNextRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk)->Unit(benchmark::kMillisecond);
