// Registry order and the exact-name lookup over a processor list.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "processors/ProcessorRegistry.h"
#include "tests/processors/TestProcessor.h"

namespace {

TEST(ProcessorRegistryTest, RegistryOrder)
{
    const char *expected[] = {"x86_64", "x86", "MIPS", "MIPSLE", "PowerPC", "m68k", "Sparc", "ARM"};
    for (int i = 0; i < kRegisteredProcessorCount; ++i)
        EXPECT_STREQ(kProcessorNames[i], expected[i]) << i;
    EXPECT_EQ(kProcessorMakers[0], &GetX86_64Processor);
    EXPECT_EQ(kProcessorMakers[2], &CreateMIPSProcessor);
    EXPECT_EQ(kProcessorMakers[4], &GetPPCProcessor);
    EXPECT_EQ(kProcessorMakers[7], &GetARMProcessor);
}

TEST(ProcessorRegistryTest, RegisteredProcessorsComeInRegistryOrder)
{
    GrowableArray<Processor *> list;
    AppendRegisteredProcessors(list);
    // Processors not built yet are passed over; the others keep their
    // places and names.
    int next = 0;
    for (Processor *p : list) {
        ASSERT_NE(p, nullptr);
        while (next < kRegisteredProcessorCount && !(p->name == kProcessorNames[next]))
            ++next;
        EXPECT_LT(next, kRegisteredProcessorCount) << p->name.Text();
        ++next;
    }
    // The static processors are the same objects at every call.
    EXPECT_EQ(GetX86Processor(), GetX86Processor());
    EXPECT_EQ(GetPPCProcessor(), GetPPCProcessor());
}

TEST(ProcessorRegistryTest, LookupIsByExactName)
{
    std::vector<std::unique_ptr<TestProcessor>> owned;
    GrowableArray<Processor *> list;
    list.Append(nullptr);
    owned.emplace_back(new TestProcessor(nullptr)); // no name text
    list.Append(owned.back().get());
    for (const char *name : kProcessorNames) {
        owned.emplace_back(new TestProcessor(name));
        list.Append(owned.back().get());
    }
    owned.emplace_back(new TestProcessor("MIPS")); // a later namesake is never found
    list.Append(owned.back().get());

    struct Case {
        const char *name;
        int index; // into kProcessorNames, -1 for none
    } cases[] = {
        {"x86_64", 0}, {"x86", 1}, {"MIPS", 2}, {"MIPSLE", 3}, {"PowerPC", 4}, {"m68k", 5},
        {"Sparc", 6}, {"ARM", 7}, {"mips", -1}, {"arm", -1}, {"x86 ", -1}, {"MIPSL", -1},
        {"unknown", -1}, {"PPC64", -1}, {"?", -1}, {"", -1},
        // A SPARC V8+ file holds 32-bit SPARC code.
        {"Sparc32Plus", 6},
    };
    for (const Case &c : cases) {
        Processor *found = FindProcessorByName(list, c.name);
        if (c.index < 0) {
            EXPECT_EQ(found, nullptr) << c.name;
        } else {
            ASSERT_NE(found, nullptr) << c.name;
            EXPECT_EQ(found, owned[size_t(c.index) + 1].get()) << c.name;
        }
    }
    EXPECT_EQ(FindProcessorByName(list, nullptr), nullptr);
}

} // namespace
