// Speed of the look-ups by address that run for every instruction of a
// large file: 100,000 functions, variables and sections, found by address
// (and sections by file offset) in random order. The first iteration of
// each benchmark also pays for building the index it uses.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/SymbolTable.h"

namespace {

const int kCount = 100000;
const uint64_t kBase = 0x400000;
const uint64_t kStride = 0x40; // each function, variable and section 64 bytes apart

// Addresses inside the populated space (hits and misses), fixed random order.
const std::vector<uint64_t> &Probes()
{
    static const std::vector<uint64_t> v = [] {
        std::mt19937_64 rng(2024);
        std::vector<uint64_t> a(1 << 16);
        for (uint64_t &x : a)
            x = kBase + rng() % (kCount * kStride);
        return a;
    }();
    return v;
}

// 100,000 functions, each with one 48-byte block scope, and 100,000
// variables with one absolute place each.
SymbolTable &Table()
{
    static std::unique_ptr<SymbolTable> table = [] {
        auto t = std::make_unique<SymbolTable>();
        for (int i = 0; i < kCount; ++i) {
            const uint64_t a = kBase + kStride * static_cast<uint64_t>(i);
            Function *f = new Function(Address(a));
            Scope *scope = new Scope;
            scope->start = Address(a);
            scope->length = 48;
            t->Adopt(scope);
            f->AddScope(scope);
            t->AddProc(f);
            Variable *v = new Variable(Address(a + 0x30));
            Location *place = new Location(kLocAbsolute, Address(a + 0x30));
            t->Adopt(place);
            v->AddLocation(place);
            t->AddVariable(v);
        }
        return t;
    }();
    return *table;
}

// 100,000 sections of 64 bytes, in address order, with no file map.
BinaryFile &File()
{
    static std::unique_ptr<BinaryFile> file = [] {
        auto f = std::make_unique<BinaryFile>("");
        for (int i = 0; i < kCount; ++i) {
            Section *s = new Section(f.get(), static_cast<uint32_t>(kStride * i), static_cast<uint32_t>(kStride));
            s->start = Address(kBase + kStride * static_cast<uint64_t>(i));
            s->flags = kSectRead;
            f->AddSection(s);
        }
        return f;
    }();
    return *file;
}

template <typename Lookup>
void Run(benchmark::State &state, Lookup lookup)
{
    const std::vector<uint64_t> &probes = Probes();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup(probes[i]));
        i = (i + 1) & (probes.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FindProcByAddress(benchmark::State &state)
{
    SymbolTable &t = Table();
    // Probes at scope starts, so that every look-up hits.
    Run(state, [&t](uint64_t a) { return t.FindProcByAddress(Address(a & ~(kStride - 1))); });
}
BENCHMARK(BM_FindProcByAddress);

void BM_FindFunctionContaining(benchmark::State &state)
{
    SymbolTable &t = Table();
    Run(state, [&t](uint64_t a) { return t.FindFunctionContaining(Address(a)); });
}
BENCHMARK(BM_FindFunctionContaining);

void BM_FindVariableByLocation(benchmark::State &state)
{
    SymbolTable &t = Table();
    Run(state, [&t](uint64_t a) { return t.FindVariableByLocation(Address((a & ~(kStride - 1)) + 0x30)); });
}
BENCHMARK(BM_FindVariableByLocation);

void BM_FindSectionByAddress(benchmark::State &state)
{
    BinaryFile &f = File();
    Run(state, [&f](uint64_t a) { return f.FindSectionByAddress(Address(a)); });
}
BENCHMARK(BM_FindSectionByAddress);

void BM_FindSectionByOffset(benchmark::State &state)
{
    BinaryFile &f = File();
    Run(state, [&f](uint64_t a) { return f.FindSectionByOffset(static_cast<uint32_t>(a - kBase)); });
}
BENCHMARK(BM_FindSectionByOffset);

} // namespace
