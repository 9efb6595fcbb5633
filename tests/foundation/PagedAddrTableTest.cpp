// Paged address table: page layout after inserts, the gap rules, chained
// records, lookups at page borders, and agreement with a plain model.
#include "foundation/PagedAddrTable.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <random>
#include <vector>

namespace {

void *Data(uintptr_t n) { return reinterpret_cast<void *>(n); }

std::vector<int> PageSizes(const PagedAddrTable &t)
{
    std::vector<int> sizes;
    for (const AddrTableSet *p = t.Pages().first; p; p = p->next)
        sizes.push_back(p->count);
    return sizes;
}

// Walks every page and checks the invariants: pages non-empty and at most
// 256 entries, addresses strictly ascending across the whole table, links
// consistent with the page arrays, count equal to the number of entries.
void CheckInvariants(const PagedAddrTable &t)
{
    int total = 0;
    bool havePrev = false;
    uint64_t prev = 0;
    int pages = 0;
    for (const AddrTableSet *p = t.Pages().first; p; p = p->next, ++pages) {
        ASSERT_GT(p->count, 0);
        ASSERT_LE(p->count, 256);
        for (int i = 0; i < p->count; ++i) {
            const AddrLocation *e = p->entries[i];
            ASSERT_EQ(p->keys[i], e->address.Value());
            ASSERT_EQ(e->previous, i ? p->entries[i - 1] : nullptr);
            ASSERT_EQ(e->next, i + 1 < p->count ? p->entries[i + 1] : nullptr);
            if (havePrev) {
                ASSERT_LT(prev, e->address.Value());
            }
            prev = e->address.Value();
            havePrev = true;
            ++total;
        }
    }
    ASSERT_EQ(pages, t.PageCount());
    ASSERT_EQ(total, t.GetCount());
    ASSERT_EQ(total, t.GetSize());
}

// The page rules written out plainly: a linear search over the pages and
// a linear search within them.
struct PageModel {
    std::vector<std::vector<uint64_t>> pages;

    int FindPage(uint64_t a) const
    {
        for (size_t i = 0; i < pages.size(); ++i)
            if (pages[i].back() >= a)
                return static_cast<int>(i);
        return -1;
    }

    void Insert(uint64_t a)
    {
        for (;;) {
            int pi = FindPage(a);
            if (pi < 0) {
                if (pages.empty() || pages.back().size() >= 256)
                    pages.emplace_back();
                pages.back().push_back(a);
                return;
            }
            std::vector<uint64_t> &p = pages[pi];
            const bool prevRoom = pi > 0 && pages[pi - 1].size() < 256;
            const bool nextRoom = pi + 1 < static_cast<int>(pages.size()) && pages[pi + 1].size() < 256;
            if (a < p.front()) {
                if (p.size() < 256)
                    p.insert(p.begin(), a);
                else if (prevRoom)
                    pages[pi - 1].push_back(a);
                else
                    pages.insert(pages.begin() + pi, std::vector<uint64_t>{a});
                return;
            }
            size_t pos = 0;
            while (p[pos] < a)
                ++pos;
            if (p[pos] == a)
                return;
            if (p.size() < 256) {
                p.insert(p.begin() + pos, a);
                return;
            }
            if (prevRoom) {
                // The entries below `a` go to the end of the page before,
                // as many as fit.
                std::vector<uint64_t> &prev = pages[pi - 1];
                size_t k = std::min(256 - prev.size(), pos);
                prev.insert(prev.end(), p.begin(), p.begin() + k);
                p.erase(p.begin(), p.begin() + k);
                continue;
            }
            if (nextRoom) {
                // Those above it to the front of the page after.
                std::vector<uint64_t> &next = pages[pi + 1];
                size_t k = std::min(256 - next.size(), p.size() - pos);
                next.insert(next.begin(), p.end() - k, p.end());
                p.erase(p.end() - k, p.end());
                continue;
            }
            std::vector<uint64_t> lower(p.begin(), p.begin() + 128);
            p.erase(p.begin(), p.begin() + 128);
            pages.insert(pages.begin() + pi, lower);
        }
    }

    std::vector<int> Sizes() const
    {
        std::vector<int> s;
        for (const auto &p : pages)
            s.push_back(static_cast<int>(p.size()));
        return s;
    }
};

uint64_t AddrOf(const AddrLocation *e) { return e ? e->address.Value() : 0; }

} // namespace

TEST(PagedAddrTable, PageLayouts)
{
    struct Case {
        const char *name;
        std::vector<uint64_t> inserts;
        std::vector<int> pages;
    };
    auto ascending = [](int n, uint64_t from, uint64_t step) {
        std::vector<uint64_t> v;
        for (int i = 0; i < n; ++i)
            v.push_back(from + step * i);
        return v;
    };
    auto plus = [](std::vector<uint64_t> v, std::vector<uint64_t> more) {
        v.insert(v.end(), more.begin(), more.end());
        return v;
    };
    std::vector<uint64_t> descending = ascending(300, 10, 10);
    std::reverse(descending.begin(), descending.end());
    const Case cases[] = {
        {"300 ascending", ascending(300, 10, 10), {256, 44}},
        {"256 ascending", ascending(256, 10, 10), {256}},
        {"split, new entry in lower half", plus(ascending(256, 10, 10), {15}), {129, 128}},
        {"split, new entry in upper half", plus(ascending(256, 10, 10), {2555}), {128, 129}},
        {"split, new entry in the gap between halves", plus(ascending(256, 10, 10), {1285}), {128, 129}},
        {"below every entry, first page full", plus(ascending(256, 10, 10), {5}), {1, 256}},
        {"below every entry, first page not full", plus(ascending(100, 10, 10), {5}), {101}},
        {"gap before a full page", plus(ascending(512, 10, 10), {2565}), {256, 1, 256}},
        {"gap before a page with room", plus(ascending(300, 10, 10), {2565}), {256, 45}},
        {"300 descending", descending, {44, 256}},
        {"gap before a full page, room before the gap", plus(ascending(256, 10, 10), {5, 7}), {2, 256}},
        {"full page, room before it", plus(ascending(256, 10, 10), {5, 1285}), {129, 129}},
        {"full page, room after it", plus(ascending(300, 10, 10), {1285}), {128, 173}},
        {"full page between full pages", plus(ascending(768, 10, 10), {3845}), {256, 128, 129, 256}},
        {"top of the 64-bit range", {0xFFFFFFFFFFFFFFFFull, 1, 0x8000000000000000ull}, {3}},
    };
    for (const Case &c : cases) {
        PagedAddrTable t;
        PageModel model;
        for (size_t i = 0; i < c.inserts.size(); ++i) {
            t.Insert(c.inserts[i], Data(i + 1));
            model.Insert(c.inserts[i]);
        }
        EXPECT_EQ(PageSizes(t), c.pages) << c.name;
        EXPECT_EQ(model.Sizes(), c.pages) << c.name << " (model)";
        CheckInvariants(t);
    }
}

TEST(PagedAddrTable, RepeatedAddressesChainRecords)
{
    PagedAddrTable t;
    t.Insert(0x100, Data(1));
    t.Insert(0x100, Data(1)); // same pair: nothing changes
    EXPECT_EQ(t.GetCount(), 1);
    EXPECT_EQ(t.Find(0x100)->chain, nullptr);

    t.Insert(0x100, Data(2));
    t.Insert(0x100, Data(3));
    t.Insert(0x100, Data(2)); // only the first record's data is compared
    EXPECT_EQ(t.GetCount(), 1);
    const AddrLocation *e = t.Find(0x100);
    ASSERT_NE(e, nullptr);
    std::vector<uintptr_t> chain;
    for (const AddrLocation *c = e; c; c = c->chain) {
        EXPECT_EQ(c->address.Value(), 0x100u);
        chain.push_back(reinterpret_cast<uintptr_t>(c->data));
    }
    EXPECT_EQ(chain, (std::vector<uintptr_t>{1, 2, 3, 2}));
    // A chained record walks on to the next address.
    t.Insert(0x200, Data(9));
    EXPECT_EQ(AddrOf(t.Next(e->chain)), 0x200u);
}

TEST(PagedAddrTable, LookupsAtPageBorders)
{
    // Pages: [10, 15, 20 .. 1280] (129 entries) and [1290 .. 2560] (128).
    PagedAddrTable t;
    for (uint64_t a = 10; a <= 2560; a += 10)
        t.Insert(a, Data(a));
    t.Insert(15, Data(15));
    ASSERT_EQ(PageSizes(t), (std::vector<int>{129, 128}));

    struct Case {
        uint64_t address;
        uint64_t find, next, previous, before; // 0: none
    } cases[] = {
        {5, 0, 10, 0, 0},
        {10, 10, 15, 0, 0},
        {12, 0, 15, 10, 10},
        {1280, 1280, 1290, 1270, 1270},
        {1285, 0, 1290, 1280, 0}, // gap: FindBefore keeps to the page after it
        {1290, 1290, 1300, 1280, 0}, // first of a page: FindBefore gives none
        {1295, 0, 1300, 1290, 1290},
        {2560, 2560, 0, 2550, 2550},
        {3000, 0, 0, 2560, 0},
        {1ull << 40, 0, 0, 2560, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AddrOf(t.Find(c.address)), c.find) << c.address;
        EXPECT_EQ(AddrOf(t.FindNext(c.address)), c.next) << c.address;
        EXPECT_EQ(AddrOf(t.FindPrevious(c.address)), c.previous) << c.address;
        EXPECT_EQ(AddrOf(t.FindBefore(c.address)), c.before) << c.address;
    }
    EXPECT_EQ(AddrOf(t.FindBeforeLocation(t.Find(1290))), 0u);
    EXPECT_EQ(AddrOf(t.FindBeforeLocation(t.Find(1300))), 1290u);
    EXPECT_EQ(t.FindCoveringPage(1285), nullptr);
    EXPECT_EQ(t.FindPage(1285), t.Pages().last);
    EXPECT_EQ(t.FindCoveringPage(1290), t.Pages().last);
    EXPECT_EQ(t.FindPage(3000), nullptr);
}

TEST(PagedAddrTable, WalkInBothDirections)
{
    PagedAddrTable t;
    std::mt19937_64 rng(7);
    std::map<uint64_t, int> model;
    for (int i = 0; i < 1500; ++i) {
        uint64_t a = rng() % 100000;
        t.Insert(a, Data(a + 1));
        model[a] = 1;
    }
    CheckInvariants(t);
    std::vector<uint64_t> expect;
    for (const auto &m : model)
        expect.push_back(m.first);

    std::vector<uint64_t> forward, backward;
    for (AddrLocation *e = t.First(); e; e = t.Next(e))
        forward.push_back(e->address.Value());
    for (AddrLocation *e = t.Last(); e; e = t.Previous(e))
        backward.insert(backward.begin(), e->address.Value());
    EXPECT_EQ(forward, expect);
    EXPECT_EQ(backward, expect);
    EXPECT_EQ(t.FirstAddress().Value(), expect.front());
    EXPECT_EQ(t.LastAddress().Value(), expect.back());
    EXPECT_EQ(&t.FirstAddress(), &t.First()->address);
}

TEST(PagedAddrTable, EmptyAndCleared)
{
    PagedAddrTable t;
    auto expectEmpty = [&t]() {
        EXPECT_EQ(t.GetCount(), 0);
        EXPECT_EQ(t.First(), nullptr);
        EXPECT_EQ(t.Last(), nullptr);
        EXPECT_EQ(t.Find(0), nullptr);
        EXPECT_EQ(t.FindNext(0), nullptr);
        EXPECT_EQ(t.FindPrevious(~0ull), nullptr);
        EXPECT_EQ(t.FindBefore(~0ull), nullptr);
        EXPECT_EQ(t.Next(nullptr), nullptr);
        EXPECT_EQ(t.Previous(nullptr), nullptr);
        EXPECT_EQ(&t.FirstAddress(), &gZeroAddress);
        EXPECT_EQ(&t.LastAddress(), &gZeroAddress);
        EXPECT_EQ(t.PageCount(), 0);
    };
    expectEmpty();
    for (uint64_t a = 1; a <= 600; ++a)
        t.Insert(a * 3, Data(a));
    t.Insert(3, Data(99));
    t.Clear();
    expectEmpty();
    t.Insert(42, Data(1));
    t.Reset();
    expectEmpty();
    t.Insert(42, Data(1));
    EXPECT_EQ(AddrOf(t.Find(42)), 42u);
    EXPECT_EQ(PageSizes(t), (std::vector<int>{1}));
}

// Random inserts and lookups against std::map and the page model: the
// bisection and the last-hit shortcut must give the answers and the page
// contents of the plain linear rules.
TEST(PagedAddrTable, AgreesWithModels)
{
    std::mt19937_64 rng(12345);
    for (int round = 0; round < 3; ++round) {
        PagedAddrTable t;
        PageModel pages;
        std::map<uint64_t, uintptr_t> model;
        auto pick = [&]() -> uint64_t {
            switch (rng() % 4) {
            case 0: return rng();                      // anywhere, high bit too
            case 1: return rng() % 5000;               // dense: repeats
            case 2: return 0xFFFFFFFFFFFFFF00ull + rng() % 256;
            default: return model.empty() ? 0 : model.rbegin()->first + 1 + rng() % 3; // ascending runs
            }
        };
        for (int i = 0; i < 6000; ++i) {
            uint64_t a = pick();
            uintptr_t d = 1 + rng() % 4;
            t.Insert(a, Data(d));
            pages.Insert(a);
            model.emplace(a, d);
            if (i % 64 == 0) {
                // Lookups in between so the last-hit page moves around.
                uint64_t q = pick();
                auto it = model.lower_bound(q);
                EXPECT_EQ(AddrOf(t.Find(q)), it != model.end() && it->first == q ? q : 0);
            }
        }
        ASSERT_EQ(PageSizes(t), pages.Sizes());
        CheckInvariants(t);
        for (int i = 0; i < 4000; ++i) {
            uint64_t q = pick();
            auto lo = model.lower_bound(q);
            auto hi = model.upper_bound(q);
            const AddrLocation *f = t.Find(q);
            if (lo != model.end() && lo->first == q) {
                ASSERT_NE(f, nullptr);
                ASSERT_EQ(f->address.Value(), q);
                ASSERT_EQ(reinterpret_cast<uintptr_t>(f->data), lo->second);
            } else {
                ASSERT_EQ(f, nullptr);
            }
            const AddrLocation *n = t.FindNext(q);
            ASSERT_EQ(n ? n->address.Value() : 1, hi != model.end() ? hi->first : 1);
            const AddrLocation *p = t.FindPrevious(q);
            ASSERT_EQ(p ? p->address.Value() : 1, lo != model.begin() ? std::prev(lo)->first : 1);
        }
    }
}

// Runs of inserts between the entries of full pages, rising or falling,
// move entries into the neighbouring pages rather than split pages in
// half: the pages stay full, and every lookup still answers what std::map
// answers.
TEST(PagedAddrTable, RunsOfInsertsKeepPagesFull)
{
    for (bool rising : {true, false}) {
        PagedAddrTable t;
        std::map<uint64_t, uintptr_t> model;
        auto insert = [&](uint64_t a) {
            t.Insert(a, Data(a));
            model.emplace(a, a);
        };
        for (uint64_t i = 0; i < 10 * 256; ++i)
            insert(100 + 10 * i); // ten full pages
        ASSERT_EQ(t.PageCount(), 10);
        for (uint64_t i = 0; i < 10 * 256; ++i)
            insert(rising ? 105 + 10 * i : 100 + 10 * (10 * 256 - i) - 5);
        CheckInvariants(t);
        const std::vector<int> sizes = PageSizes(t);
        int full = 0;
        for (int n : sizes)
            full += n == 256;
        EXPECT_LE(sizes.size(), 21u) << rising; // 5120 entries: 20 pages when full
        EXPECT_GE(full, 18) << rising;
        for (uint64_t q = 95; q < 100 + 10 * 10 * 256 + 10; q += 3) {
            auto lo = model.lower_bound(q);
            auto hi = model.upper_bound(q);
            ASSERT_EQ(AddrOf(t.Find(q)), lo != model.end() && lo->first == q ? q : 0) << q;
            ASSERT_EQ(AddrOf(t.FindNext(q)), hi != model.end() ? hi->first : 0) << q;
            ASSERT_EQ(AddrOf(t.FindPrevious(q)), lo != model.begin() ? std::prev(lo)->first : 0) << q;
        }
        std::vector<uint64_t> walked, expect;
        for (const AddrLocation *e = t.First(); e; e = t.Next(e))
            walked.push_back(e->address.Value());
        for (const auto &m : model)
            expect.push_back(m.first);
        EXPECT_EQ(walked, expect) << rising;
    }
}

// A search within a page may start anywhere: every hint, in the page or
// not, gives the answers of the plain bisection, at and between the keys,
// on full pages and on pages of one or two entries.
TEST(PagedAddrTable, SearchHintsNeverChangeAnswers)
{
    for (int entries : {1, 2, 3, 128, 256}) {
        AddrTableSet page;
        for (int i = 0; i < entries; ++i)
            page.keys[i] = 10 + 10 * static_cast<uint64_t>(i);
        page.count = entries;
        for (uint64_t a = 0; a <= 20 + 10 * static_cast<uint64_t>(entries); a += 5) {
            int lower = 0, upper = 0;
            while (lower < entries && page.keys[lower] < a)
                ++lower;
            while (upper < entries && page.keys[upper] <= a)
                ++upper;
            ASSERT_EQ(page.LowerBound(a), lower) << entries << " " << a;
            ASSERT_EQ(page.UpperBound(a), upper) << entries << " " << a;
            for (int hint = -2; hint <= entries + 2; ++hint) {
                ASSERT_EQ(page.LowerBoundNear(a, hint), lower) << entries << " " << a << " " << hint;
                ASSERT_EQ(page.UpperBoundNear(a, hint), upper) << entries << " " << a << " " << hint;
            }
        }
    }
}

// The table remembers where its last search ended. Walks up and down,
// lookups of the same address again, and inserts that shift the entries
// under the remembered place or split its page must all still answer what
// std::map answers.
TEST(PagedAddrTable, RememberedSearchPlaceGoesStale)
{
    PagedAddrTable t;
    std::map<uint64_t, uintptr_t> model;
    auto insert = [&](uint64_t a) {
        t.Insert(a, Data(a));
        model.emplace(a, a);
    };
    auto check = [&](uint64_t q) {
        auto lo = model.lower_bound(q);
        auto hi = model.upper_bound(q);
        ASSERT_EQ(AddrOf(t.Find(q)), lo != model.end() && lo->first == q ? q : 0) << q;
        ASSERT_EQ(AddrOf(t.FindNext(q)), hi != model.end() ? hi->first : 0) << q;
        ASSERT_EQ(AddrOf(t.FindPrevious(q)), lo != model.begin() ? std::prev(lo)->first : 0) << q;
    };
    for (uint64_t a = 100; a < 100 + 4 * 256; a += 4)
        insert(a); // one full page
    for (uint64_t q = 96; q < 1130; ++q)
        check(q); // upwards, through hits and misses
    for (uint64_t q = 1130; q >= 96; --q)
        check(q); // downwards
    // An insert near the top of the full page ends its search there and
    // splits the page: the place is past the end of the upper half.
    insert(1117);
    ASSERT_EQ(PageSizes(t), (std::vector<int>{128, 129}));
    for (uint64_t q : {1120ull, 1117ull, 1116ull, 600ull, 101ull, 1123ull})
        check(q);
    // An insert in the gap before the upper page goes in front of the
    // remembered place without a search.
    check(700);
    insert(610);
    ASSERT_EQ(PageSizes(t), (std::vector<int>{128, 130}));
    for (uint64_t q : {700ull, 696ull, 610ull, 609ull, 612ull})
        check(q);
    // Inserts just below the remembered place move its entry up by one.
    for (uint64_t a = 603; a > 550; a -= 4) {
        check(a + 1);
        insert(a);
        check(a + 1);
        check(a);
    }
    // Walking with Next after the place moved gives every entry in order.
    std::vector<uint64_t> walked, expect;
    for (const AddrLocation *e = t.Find(604); e; e = t.Next(e))
        walked.push_back(e->address.Value());
    for (auto it = model.find(604); it != model.end(); ++it)
        expect.push_back(it->first);
    EXPECT_EQ(walked, expect);
    CheckInvariants(t);
}

TEST(PagedAddrTable, LongChainsAreCheap)
{
    // Many records at one address append in constant time and are
    // released without deep recursion.
    PagedAddrTable t;
    for (uintptr_t d = 1; d <= 200000; ++d)
        t.Insert(0x4000, Data(d));
    EXPECT_EQ(t.GetCount(), 1);
    int n = 0;
    for (const AddrLocation *c = t.Find(0x4000); c; c = c->chain)
        ++n;
    EXPECT_EQ(n, 200000);
}

TEST(PagedAddrTable, DumpFormat)
{
    PagedAddrTable t;
    t.Insert(0x10, Data(1));
    t.Insert(0x123456789ull, Data(2));
    t.Insert(0x10, Data(3));
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    t.DumpPages(f);
    std::rewind(f);
    char text[512] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    char expect[512];
    std::snprintf(expect, sizeof expect,
                  "Page: 00000010 - 123456789\n  00000010\n     next: %08lX\n  23456789\n",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(t.Find(0x10)->chain)));
    EXPECT_STREQ(text, expect);
}

TEST(PagedAddrTable, DebugSwitchDumpsOnInsertAndClear)
{
    // The dump file's path is relative here; run in a scratch directory.
    char dir[] = "/tmp/zav-dump-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    mkdir("C:", 0700);
    mkdir("C:/temp", 0700);

    gDebugAddrTables = 1;
    {
        PagedAddrTable t;
        t.Insert(0x20, Data(1)); // dumps
        t.Insert(0x20, Data(1)); // no change: no dump
        t.Insert(0x10, Data(2)); // dumps
        t.Clear();               // dumps, then clears
    }                            // the destructor's clear dumps an empty table
    gDebugAddrTables = 0;

    std::string text;
    if (FILE *f = std::fopen(kAddrTableDumpPath, "r")) {
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    std::remove(kAddrTableDumpPath);
    rmdir("C:/temp");
    rmdir("C:");
    ASSERT_EQ(chdir(old), 0);
    rmdir(dir);
    EXPECT_EQ(text, "Page: 00000020 - 00000020\n  00000020\n"
                    "Page: 00000010 - 00000020\n  00000010\n  00000020\n"
                    "Page: 00000010 - 00000020\n  00000010\n  00000020\n");
}
