// DWARF register numbers in each processor's numbering: the registers
// parameters and locals live in, and numbers the processor cannot name.
#include <gtest/gtest.h>

#include <string>

#include "processors/Processor.h"
#include "processors/ProcessorRegistry.h"
#include "processors/Register.h"

namespace {

struct DwarfRow {
    Processor *(*make)();
    unsigned number;       // DWARF register number
    const char *name;      // the register it names; none for -1
};

const DwarfRow kRows[] = {
    // i386 psABI: ecx and edx come before ebx; 8 is the return address.
    {GetX86Processor, 0, "eax"}, {GetX86Processor, 1, "ecx"}, {GetX86Processor, 2, "edx"},
    {GetX86Processor, 3, "ebx"}, {GetX86Processor, 4, "esp"}, {GetX86Processor, 5, "ebp"},
    {GetX86Processor, 6, "esi"}, {GetX86Processor, 7, "edi"}, {GetX86Processor, 8, nullptr},
    {GetX86Processor, 11, "fp0"}, {GetX86Processor, 19, nullptr},
    // x86-64 psABI: rdx before rcx, rsi and rdi before rbp.
    {GetX86_64Processor, 0, "rax"}, {GetX86_64Processor, 1, "rdx"}, {GetX86_64Processor, 2, "rcx"},
    {GetX86_64Processor, 4, "rsi"}, {GetX86_64Processor, 5, "rdi"}, {GetX86_64Processor, 7, "rsp"},
    {GetX86_64Processor, 8, "r8"}, {GetX86_64Processor, 15, "r15"}, {GetX86_64Processor, 16, nullptr},
    {GetX86_64Processor, 17, "xmm0"}, {GetX86_64Processor, 32, "xmm15"}, {GetX86_64Processor, 33, "fp0"},
    {GetX86_64Processor, 41, nullptr},
    {GetARMProcessor, 0, "r0"}, {GetARMProcessor, 13, "sp"}, {GetARMProcessor, 14, "lr"},
    {GetARMProcessor, 16, nullptr},
    // MIPS: the floating-point registers follow the general ones.
    {CreateMIPSProcessor, 4, "a0"}, {CreateMIPSProcessor, 28, "gp"}, {CreateMIPSProcessor, 31, "ra"},
    {CreateMIPSProcessor, 32, "f0"}, {CreateMIPSProcessor, 44, "f12"}, {CreateMIPSProcessor, 63, "f31"},
    {CreateMIPSProcessor, 64, nullptr},
    {GetPPCProcessor, 1, "r1"}, {GetPPCProcessor, 3, "r3"}, {GetPPCProcessor, 32, nullptr},
    {GetSparcProcessor, 8, "o0"}, {GetSparcProcessor, 24, "i0"}, {GetSparcProcessor, 31, "i7"},
    {GetSparcProcessor, 32, nullptr},
    {GetM68kProcessor, 0, "d0"}, {GetM68kProcessor, 8, "a0"}, {GetM68kProcessor, 15, "a7"},
    {GetM68kProcessor, 16, nullptr},
};

TEST(DwarfRegister, EachProcessorNamesItsDwarfNumbers)
{
    for (const DwarfRow &row : kRows) {
        Processor *cpu = row.make();
        ASSERT_NE(cpu, nullptr);
        const std::string what = std::string(cpu->name.Text()) + " " + std::to_string(row.number);
        const int reg = cpu->MapDwarfRegister(row.number);
        if (!row.name) {
            EXPECT_EQ(reg, -1) << what;
            continue;
        }
        const Register *r = cpu->GetRegister(reg);
        ASSERT_NE(r, nullptr) << what;
        EXPECT_STREQ(r->name.Text(), row.name) << what;
    }
}

TEST(DwarfRegister, HugeNumbersNameNothing)
{
    for (Processor *cpu : {GetX86Processor(), GetX86_64Processor(), GetARMProcessor(), CreateMIPSProcessor(),
                           GetPPCProcessor(), GetSparcProcessor(), GetM68kProcessor()})
        EXPECT_EQ(cpu->MapDwarfRegister(~0ull), -1) << cpu->name.Text();
}

} // namespace
