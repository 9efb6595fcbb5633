// The register fill shared by the processors: rows become registers once,
// whichever processor's table they come from.
#include <gtest/gtest.h>

#include "processors/Processor.h"
#include "processors/ProcessorRegistry.h"
#include "processors/Register.h"
#include "processors/RegisterRow.h"

namespace {

TEST(RegisterRow, FillMakesRegistersOnceAndSharesThemWithOtherLists)
{
    const RegisterRow rows[] = {{"r0", 32, 0}, {"sp", 32, kRegStackPointer}, {"f0", 64, kRegFloat}};
    Register store[3];
    GrowableArray<Register *> list;
    ASSERT_TRUE(FillRegisters(list, rows, 3, store));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.At(1), &store[1]);
    EXPECT_EQ(store[1].name, "sp");
    EXPECT_EQ(store[1].number, 1);
    EXPECT_EQ(store[1].mask, uint64_t(2));
    EXPECT_EQ(store[1].flags, uint32_t(kRegStackPointer));
    EXPECT_EQ(store[1].kind, 2);
    EXPECT_EQ(store[2].kind, 3);
    EXPECT_EQ(store[2].width, 64);
    EXPECT_EQ(store[2].alias, nullptr);

    // The same list again adds nothing; another list gets the same registers.
    ASSERT_TRUE(FillRegisters(list, rows, 3, store));
    EXPECT_EQ(list.Count(), 3);
    GrowableArray<Register *> other;
    ASSERT_TRUE(FillRegisters(other, rows, 3, store));
    EXPECT_EQ(other.At(2), &store[2]);
}

// Every table-driven processor keeps its register count when its own list
// is filled a second time.
TEST(RegisterRow, ProcessorsFillTheirOwnListOnce)
{
    // (x86 hands out new registers for every list it is given.)
    for (Processor *cpu : {CreateMIPSProcessor(), GetPPCProcessor(), GetM68kProcessor(),
                           GetSparcProcessor(), GetARMProcessor()}) {
        ASSERT_NE(cpu, nullptr);
        const int count = cpu->GetRegisterCount();
        ASSERT_GT(count, 0) << cpu->name.Text();
        EXPECT_TRUE(cpu->InitRegisters(cpu->registers));
        EXPECT_EQ(cpu->GetRegisterCount(), count) << cpu->name.Text();
    }
}

}  // namespace
