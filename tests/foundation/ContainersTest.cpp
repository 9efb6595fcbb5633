// Tests of the growable arrays and the name table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Address.h"
#include "foundation/GrowableArray.h"
#include "foundation/NameTable.h"
#include "foundation/ReportError.h"
#include "foundation/SmallArray.h"
#include "foundation/SmallStack.h"

namespace {

TEST(GrowableArray, StartsAtFourThenDoublesAndClearsTheNewPart)
{
    GrowableArray<intptr_t> a;
    EXPECT_EQ(a.Items(), nullptr);
    EXPECT_EQ(a.Capacity(), 0);
    ASSERT_TRUE(a.Append(1));
    EXPECT_EQ(a.Capacity(), 4);
    for (int i = 1; i < 4; ++i)
        ASSERT_EQ(a.Items()[i], 0) << "slot " << i;
    for (intptr_t i = 2; i <= 5; ++i)
        ASSERT_TRUE(a.Append(i));
    EXPECT_EQ(a.Capacity(), 8);
    for (intptr_t i = 6; i <= 128; ++i)
        ASSERT_TRUE(a.Append(i));
    EXPECT_EQ(a.Count(), 128);
    EXPECT_EQ(a.Capacity(), 128);
    ASSERT_TRUE(a.Append(129));
    EXPECT_EQ(a.Count(), 129);
    EXPECT_EQ(a.Capacity(), 256);
    for (int i = 0; i < 129; ++i)
        ASSERT_EQ(a.At(i), i + 1);
    for (int i = 129; i < 256; ++i)
        ASSERT_EQ(a.Items()[i], 0) << "slot " << i;
    // Past 256 the capacity doubles, so a long list is copied a bounded
    // number of times per entry.
    const struct {
        int count;
        int capacity;
    } steps[] = {{256, 256}, {257, 512}, {513, 1024}, {100000, 131072}};
    for (const auto &step : steps) {
        while (a.Count() < step.count)
            ASSERT_TRUE(a.Append(a.Count() + 1));
        EXPECT_EQ(a.Capacity(), step.capacity) << step.count << " entries";
    }
    for (int i = 0; i < a.Count(); ++i)
        ASSERT_EQ(a.At(i), i + 1);
}

TEST(GrowableArray, OutOfBoundsIsReportedAndReadsNothing)
{
    GrowableArray<int *> a;
    int x = 1;
    a.Append(&x);
    const int indexes[] = {-1, 1, 2, 1000};
    for (int index : indexes) {
        ResetReportedErrors();
        EXPECT_EQ(a.At(index), nullptr) << index;
        EXPECT_FALSE(a.Set(index, &x)) << index;
        EXPECT_FALSE(a.RemoveAt(index)) << index;
        EXPECT_EQ(ReportedErrorCount(), 3) << index;
        EXPECT_STREQ(LastReportedError(), "out of bounds access");
    }
    ResetReportedErrors();
    EXPECT_EQ(a.At(0), &x);
    EXPECT_EQ(ReportedErrorCount(), 0);
}

TEST(GrowableArray, InsertRemoveAndIterate)
{
    GrowableArray<Address> a;
    a.Append(Address(0x10));
    a.Append(Address(0x30));
    a.InsertAt(1, Address(0x20));
    a.InsertAt(0, Address(0x08));
    a.InsertAt(4, Address(0x40));
    uint64_t want[] = {0x08, 0x10, 0x20, 0x30, 0x40};
    int i = 0;
    for (const Address &addr : a)
        EXPECT_EQ(addr.Value(), want[i++]);
    EXPECT_EQ(i, 5);
    a.RemoveAt(0);
    a.RemoveAt(3);
    EXPECT_EQ(a.Count(), 3);
    EXPECT_EQ(a.At(0).Value(), 0x10u);
    EXPECT_EQ(a.At(2).Value(), 0x30u);
    EXPECT_EQ(a.Items()[3].Value(), 0u); // the vacated slot is cleared
    EXPECT_EQ(a.IndexOf(Address(0x20)), 1);
    EXPECT_EQ(a.IndexOf(Address(0x99)), -1);
    a.Clear();
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Capacity(), 0);
    EXPECT_EQ(a.Items(), nullptr);
}

TEST(GrowableArray, InsertBeforeGrowthKeepsOrder)
{
    GrowableArray<intptr_t> a;
    for (intptr_t i = 0; i < 128; ++i)
        a.Append(i * 2);
    a.InsertAt(64, 127); // triggers growth mid-array
    EXPECT_EQ(a.Capacity(), 256);
    EXPECT_EQ(a.At(63), 126);
    EXPECT_EQ(a.At(64), 127);
    EXPECT_EQ(a.At(65), 128);
    EXPECT_EQ(a.At(128), 254);
}

struct Counted {
    static int live;
    Counted() { ++live; }
    ~Counted() { --live; }
};
int Counted::live = 0;

TEST(GrowableArray, DeleteAllReleasesOwnedElements)
{
    GrowableArray<Counted *> a;
    for (int i = 0; i < 200; ++i)
        a.Append(new Counted);
    EXPECT_EQ(Counted::live, 200);
    a.DeleteAll();
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Capacity(), 0);
}

TEST(GrowableArray, MoveTakesTheItems)
{
    GrowableArray<intptr_t> a;
    a.Append(5);
    GrowableArray<intptr_t> b(std::move(a));
    EXPECT_EQ(b.Count(), 1);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Items(), nullptr);
}

// Short lists joined one after another in front of a long one: the order
// holds, the item array is replaced only a logarithmic number of times
// (room is kept in front), and the array still grows, moves and frees
// normally afterwards (the sanitizer build checks the frees).
TEST(GrowableArray, PrependFromKeepsOrderAndRoomInFront)
{
    GrowableArray<intptr_t> tail;
    for (intptr_t i = 0; i < 10; ++i)
        tail.Append(10000 + i);
    int replaced = 0;
    for (intptr_t block = 999; block >= 0; --block) {
        GrowableArray<intptr_t> head;
        head.Append(block * 10);
        head.Append(block * 10 + 1);
        const intptr_t *before = tail.Items();
        ASSERT_TRUE(tail.PrependFrom(head));
        EXPECT_EQ(head.Count(), 0);
        replaced += tail.Items() + 2 != before ? 1 : 0;
    }
    EXPECT_LE(replaced, 12);
    ASSERT_EQ(tail.Count(), 2010);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(tail.At(2 * i), i * 10) << i;
        ASSERT_EQ(tail.At(2 * i + 1), i * 10 + 1) << i;
    }
    EXPECT_EQ(tail.At(2000), 10000);
    EXPECT_EQ(tail.At(2009), 10009);

    GrowableArray<intptr_t> empty;
    ASSERT_TRUE(tail.PrependFrom(empty));
    ASSERT_TRUE(tail.PrependFrom(tail));
    EXPECT_EQ(tail.Count(), 2010);

    const int beyond = tail.Capacity() + 1;
    for (intptr_t i = 0; tail.Count() < beyond; ++i)
        ASSERT_TRUE(tail.Append(-i));
    EXPECT_EQ(tail.At(0), 0);
    EXPECT_EQ(tail.At(2009), 10009);
    GrowableArray<intptr_t> moved(std::move(tail));
    GrowableArray<intptr_t> front;
    front.Append(-5);
    ASSERT_TRUE(moved.PrependFrom(front));
    EXPECT_EQ(moved.At(0), -5);
    EXPECT_EQ(moved.At(1), 0);
    moved.Clear();
    EXPECT_EQ(moved.Count(), 0);
    EXPECT_TRUE(moved.Append(1));
}

TEST(NameTable, HashTable)
{
    struct {
        const char *name;
        int bucket;
    } cases[] = {
        {"", 0},
        {"a", 97},                                  // one byte: its value mod 573
        {"\xff", 255},                              // bytes are unsigned
        {"ab", (98 + 97 * 65599) % 573},            // 6363201 % 573
        {"abc", static_cast<int>((99u + (98u + 97u * 65599u) * 65599u) % 573u)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NameTable::Hash(c.name), c.bucket) << c.name;
    // A long name wraps modulo 2^32 without trouble and stays in range.
    std::string longName(10000, 'z');
    int bucket = NameTable::Hash(longName.c_str());
    EXPECT_GE(bucket, 0);
    EXPECT_LT(bucket, NameTable::kBucketCount);
}

TEST(NameTable, OneEntryPerNameWithItemsInOrder)
{
    NameTable table;
    int first = 1, second = 2, other = 3;
    NameEntry *e1 = table.Add("main", &first);
    NameEntry *e2 = table.Add("main", &second);
    ASSERT_NE(e1, nullptr);
    EXPECT_EQ(e1, e2);
    ASSERT_EQ(e1->ItemCount(), 2);
    EXPECT_EQ(e1->Item(0), &first);
    EXPECT_EQ(e1->Item(1), &second);
    EXPECT_STREQ(e1->Text(), "main");

    EXPECT_EQ(table.Find("main"), e1);
    EXPECT_EQ(table.Find("Main"), nullptr);
    EXPECT_EQ(table.Find("mai"), nullptr);
    EXPECT_EQ(table.Find("main "), nullptr);

    NameEntry *e3 = table.Add("_start", &other);
    EXPECT_NE(e3, e1);
    EXPECT_EQ(table.Find("_start"), e3);
}

TEST(NameTable, CollidingNamesShareABucketInOrder)
{
    // One-byte names c and c + 573 cannot exist, but two-byte names collide
    // easily: find two that land in the same bucket.
    std::string a = "aa", b;
    int target = NameTable::Hash(a.c_str());
    for (int c1 = 1; c1 < 256 && b.empty(); ++c1)
        for (int c2 = 1; c2 < 256 && b.empty(); ++c2) {
            std::string candidate{static_cast<char>(c1), static_cast<char>(c2)};
            if (candidate != a && NameTable::Hash(candidate.c_str()) == target)
                b = candidate;
        }
    ASSERT_FALSE(b.empty());
    NameTable table;
    int x, y;
    NameEntry *ea = table.Add(a.c_str(), &x);
    NameEntry *eb = table.Add(b.c_str(), &y);
    EXPECT_EQ(table.Find(a.c_str()), ea);
    EXPECT_EQ(table.Find(b.c_str()), eb);
    const GrowableArray<NameEntry *> *bucket = table.Bucket(target);
    ASSERT_NE(bucket, nullptr);
    ASSERT_EQ(bucket->Count(), 2);
    EXPECT_EQ(bucket->At(0), ea);
    EXPECT_EQ(bucket->At(1), eb);
    EXPECT_EQ(table.Bucket(target == 0 ? 1 : 0), nullptr);
    EXPECT_EQ(table.Bucket(573), nullptr);
}

TEST(NameTable, ManyNamesAreFoundAndBucketsKeepTheOrderOfFirstAdding)
{
    // Enough names that the look-up index grows many times, including
    // names that differ only in their last byte or in letter case; once
    // grown step by step, once with room made ahead (part of it too little,
    // then made again in the middle of the filling).
    const int kNames = 20000;
    for (int reserved : {0, 5000}) {
        SCOPED_TRACE(reserved);
        NameTable table;
        std::vector<NameEntry *> entries;
        std::vector<std::string> names;
        if (reserved)
            ASSERT_TRUE(table.Reserve(reserved));
        for (int i = 0; i < kNames; ++i) {
            if (reserved && i == kNames / 2)
                ASSERT_TRUE(table.Reserve(kNames));
            names.push_back((i % 2 ? "Name_" : "name_") + std::to_string(i / 2));
            entries.push_back(table.Add(names.back().c_str(), &entries));
            ASSERT_NE(entries.back(), nullptr);
        }
        EXPECT_EQ(table.Count(), kNames);
        for (int i = 0; i < kNames; ++i) {
            ASSERT_EQ(table.Find(names[i].c_str()), entries[i]) << names[i];
            EXPECT_STREQ(entries[i]->Text(), names[i].c_str());
        }
        EXPECT_EQ(table.Find("name_"), nullptr);
        EXPECT_EQ(table.Find("name_10000"), nullptr);

        // Adding a known name again files the item under the same entry.
        int extra = 0;
        EXPECT_EQ(table.Add(names[123].c_str(), &extra), entries[123]);
        EXPECT_EQ(entries[123]->ItemCount(), 2);
        EXPECT_EQ(table.Count(), kNames);

        // Each bucket lists its names in the order they were first added.
        std::unordered_map<const NameEntry *, int> order;
        for (int i = 0; i < kNames; ++i)
            order[entries[i]] = i;
        int listed = 0;
        for (int b = 0; b < NameTable::kBucketCount; ++b) {
            const GrowableArray<NameEntry *> *bucket = table.Bucket(b);
            if (!bucket)
                continue;
            int last = -1;
            for (NameEntry *entry : *bucket) {
                EXPECT_EQ(NameTable::Hash(entry->Text()), b);
                int index = order.at(entry);
                EXPECT_GT(index, last);
                last = index;
                ++listed;
            }
        }
        EXPECT_EQ(listed, kNames);
        EXPECT_TRUE(table.Reserve(10)); // less than it holds: nothing to do
        EXPECT_EQ(table.Find(names[0].c_str()), entries[0]);
    }
}

// Names added with AddKept point at the caller's text, which the table
// keeps alive through Keep; a name already filed keeps its first text.
TEST(NameTable, KeptTextsAreNotCopiedAndLiveWithTheTable)
{
    auto block = std::make_shared<std::vector<char>>();
    const std::string texts("alpha\0beta\0", 11);
    block->assign(texts.begin(), texts.end());
    const char *alpha = block->data();
    const char *beta = block->data() + 6;
    std::weak_ptr<std::vector<char>> watch = block;
    int items[3];
    {
        NameTable table;
        table.Keep(block);
        table.Keep(nullptr); // nothing to keep
        block.reset();
        ASSERT_FALSE(watch.expired());
        NameEntry *a = table.AddKept(alpha, &items[0]);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->Text(), alpha);
        NameEntry *copied = table.Add("gamma", &items[1]);
        NameEntry *b = table.AddKept(beta, &items[2]);
        EXPECT_EQ(b->Text(), beta);
        // The copied name and a kept one share the look-up rules.
        EXPECT_EQ(table.Find("alpha"), a);
        EXPECT_EQ(table.Find("beta"), b);
        EXPECT_EQ(table.Find("gamma"), copied);
        EXPECT_EQ(table.AddKept(beta, &items[0]), b);
        EXPECT_EQ(b->ItemCount(), 2);
        EXPECT_EQ(table.Add("alpha", &items[1]), a);
        EXPECT_EQ(a->Text(), alpha);
        EXPECT_STREQ(table.AddKept(nullptr, &items[0])->Text(), "");
    }
    EXPECT_TRUE(watch.expired());
}

TEST(NameTable, ItemsBeyondTheFirstKeepTheirOrder)
{
    NameTable table;
    int items[300];
    NameEntry *entry = nullptr;
    for (int &item : items)
        entry = table.Add("local", &item);
    ASSERT_EQ(entry->ItemCount(), 300);
    int i = 0;
    for (void *item : entry->Items())
        EXPECT_EQ(item, &items[i++]);
    EXPECT_EQ(entry->Item(299), &items[299]);
    EXPECT_EQ(entry->Item(300), nullptr); // "out of bounds access"
    EXPECT_STREQ(entry->Name().Text(), "local");
}

} // namespace

// A walk's stack keeps its order when it outgrows the entries held in
// place, and again when the heap array grows; it is empty after popping
// everything and reusable after clear.
TEST(SmallStack, KeepsItsEntriesPastThePlaceItHoldsThemIn)
{
    struct Frame {
        int value;
        bool expanded;
    };
    SmallStack<Frame, 4> stack{{0, false}, {1, true}};
    for (int i = 2; i < 100; ++i)
        stack.push_back({i, (i & 1) != 0});
    ASSERT_EQ(stack.size(), 100u);
    EXPECT_EQ(stack[3].value, 3);
    for (int i = 99; i >= 0; --i) {
        ASSERT_FALSE(stack.empty());
        EXPECT_EQ(stack.back().value, i);
        EXPECT_EQ(stack.back().expanded, (i & 1) != 0);
        stack.pop_back();
    }
    EXPECT_TRUE(stack.empty());

    SmallStack<int, 2> numbers;
    for (int v : {5, 3, 9, 3, 1})
        numbers.push_back(v);
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(std::vector<int>(numbers.begin(), numbers.end()), (std::vector<int>{1, 3, 3, 5, 9}));
    numbers.clear();
    EXPECT_TRUE(numbers.empty());
    numbers.push_back(7);
    EXPECT_EQ(numbers.back(), 7);
}

// The first entries stay in place; past them every entry moves to the heap
// in order, the room doubling (or taken at once by Reserve); a bad index is
// reported and reads nothing.
TEST(SmallArray, KeepsOrderPastThePlaceItHoldsEntriesIn)
{
    SmallArray<int *, 2> a;
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.begin(), a.end());
    int values[20];
    int *const *inPlace = a.Items();
    const struct {
        int count;
        int capacity;
    } steps[] = {{1, 2}, {2, 2}, {3, 4}, {5, 8}, {20, 32}};
    for (const auto &step : steps) {
        while (a.Count() < step.count)
            ASSERT_TRUE(a.Append(&values[a.Count()]));
        EXPECT_EQ(a.Capacity(), step.capacity) << step.count << " entries";
        EXPECT_EQ(a.Items() == inPlace, step.count <= 2) << step.count << " entries";
        for (int i = 0; i < a.Count(); ++i)
            ASSERT_EQ(a[i], &values[i]) << i << " of " << a.Count();
    }
    int i = 0;
    for (int *v : a)
        EXPECT_EQ(v, &values[i++]);
    EXPECT_EQ(i, 20);

    SmallArray<int *, 2> table;
    ASSERT_TRUE(table.Reserve(2));
    EXPECT_EQ(table.Capacity(), 2) << "room in place asks for no heap array";
    table.Append(&values[0]);
    ASSERT_TRUE(table.Reserve(7));
    EXPECT_EQ(table.Capacity(), 7);
    EXPECT_EQ(table.At(0), &values[0]);

    for (int index : {-1, 1, 7}) {
        ResetReportedErrors();
        EXPECT_EQ(table.At(index), nullptr) << index;
        EXPECT_EQ(ReportedErrorCount(), 1) << index;
        EXPECT_STREQ(LastReportedError(), "out of bounds access");
    }
}
