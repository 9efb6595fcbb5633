// The "glibc" compiler model on the shapes of start-up code that the
// program fixtures do not show: absolute addresses, loads from a table or
// a GOT slot, a program-counter thunk. One row per shape: the start-up
// code at 0x10000 (an executable section of 0x100 bytes), a data section
// at 0x20000 and the main it must find (0x10080) or none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "processors/GlibcCompiler.h"
#include "processors/ProcessorRegistry.h"
#include "tests/decompiler/WalkTestSupport.h"

namespace {

using namespace walktest;

constexpr uint64_t kMain = 0x10080;

struct StartupCase {
    const char *what;
    const char *cpu;
    GlibcStartup startup;
    bool bigEndian;
    Bytes code;        // at 0x10000
    uint64_t dataWord; // at 0x20000 + dataAt, when dataAt >= 0
    int dataAt;
    uint64_t main; // 0: not recognised
};

Bytes Be32(uint32_t w) { return Word32(w, true); }

TEST(GlibcCompiler, StartupShapes)
{
    const StartupCase cases[] = {
        {"x86-64 mov rdi, imm32", "x86_64", GlibcStartup::kX86_64, false,
         Join(Bytes{0x48, 0xC7, 0xC7, 0x80, 0x00, 0x01, 0x00}, Bytes{0xFF, 0x15, 0, 0, 0, 0}), 0, -1, kMain},
        {"x86-64 mov rdi, [rip+d] (a GOT slot)", "x86_64", GlibcStartup::kX86_64, false,
         Join(Bytes{0x48, 0x8B, 0x3D, 0xF9, 0xFF, 0x00, 0x00}, Bytes{0xFF, 0x15, 0, 0, 0, 0}), kMain, 0, kMain},
        {"i386 push imm32", "x86", GlibcStartup::kX86, false,
         Join(Bytes{0x68, 0x80, 0x00, 0x01, 0x00}, Bytes{0xE8, 0x00, 0x10, 0x00, 0x00}), 0, -1, kMain},
        // call thunk (mov (%esp), %ebx; ret at 0x10040); add $GOT-., %ebx;
        // push 4(%ebx) as a 32-bit displacement; call away.
        {"i386 push d32(%ebx) after a pc thunk", "x86", GlibcStartup::kX86, false,
         Join(Join(Bytes{0xE8, 0x3B, 0x00, 0x00, 0x00}, Bytes{0x81, 0xC3, 0xFB, 0xFF, 0x00, 0x00}),
              Join(Bytes{0xFF, 0xB3, 0x04, 0x00, 0x00, 0x00}, Bytes{0xE8, 0x00, 0x10, 0x00, 0x00})),
         kMain, 4, kMain},
        {"m68k pea abs.l", "m68k", GlibcStartup::kM68k, true,
         Join(Bytes{0x48, 0x79, 0x00, 0x01, 0x00, 0x80}, Bytes{0x61, 0xFF, 0xFF, 0xFF, 0x00, 0x00}), 0, -1, kMain},
        {"m68k move.l #imm, -(sp)", "m68k", GlibcStartup::kM68k, true,
         Join(Bytes{0x2F, 0x3C, 0x00, 0x01, 0x00, 0x80}, Bytes{0x61, 0xFF, 0xFF, 0xFF, 0x00, 0x00}), 0, -1, kMain},
        // ldr r0, [pc, #8] (the literal at 0x10010); bl backwards.
        {"ARM ldr r0, =main", "ARM", GlibcStartup::kArm, false,
         Join(Join(Le32(0xE59F0008), Le32(0xEBFFFFF0)), Join(Le32(0), Join(Le32(0), Le32(kMain)))), 0, -1, kMain},
        // lis r8, 2; lwzu r13, 0(r8); b backwards: main is the second word.
        {"PowerPC start-up addresses", "PowerPC", GlibcStartup::kPowerPC, true,
         Join(Join(Be32(0x3D000002), Be32(0x85A80000)), Be32(0x4BFFFF00)), kMain, 4, kMain},
        // sethi %hi(main), %o0; or %o0, %lo(main), %o0; call backwards; nop.
        {"SPARC sethi and or", "Sparc", GlibcStartup::kSparc, true,
         Join(Join(Be32(0x11000040), Be32(0x90122080)), Join(Be32(0x7FFFFF00), Be32(0x01000000))), 0, -1, kMain},
        // lui a0, 1; addiu a0, a0, 0x80; jalr t9; nop.
        {"MIPS lui and addiu", "MIPS", GlibcStartup::kMips, true,
         Join(Join(Be32(0x3C040001), Be32(0x24840080)), Join(Be32(0x0320F809), Be32(0x00000000))), 0, -1, kMain},
        // The address passed on is in the delay slot of the call.
        {"MIPS a0 set in the delay slot", "MIPS", GlibcStartup::kMips, true,
         Join(Join(Be32(0x3C040001), Be32(0x0320F809)), Be32(0x24840080)), 0, -1, kMain},
        {"x86-64 returns before any call", "x86_64", GlibcStartup::kX86_64, false,
         Join(Bytes{0x48, 0xC7, 0xC7, 0x80, 0x00, 0x01, 0x00}, Bytes{0xC3}), 0, -1, 0},
        {"x86-64 main outside the code", "x86_64", GlibcStartup::kX86_64, false,
         Join(Bytes{0x48, 0xC7, 0xC7, 0x00, 0x00, 0x02, 0x00}, Bytes{0xFF, 0x15, 0, 0, 0, 0}), 0, -1, 0},
        {"i386 nothing pushed that is known", "x86", GlibcStartup::kX86, false,
         Join(Bytes{0x50}, Bytes{0xE8, 0x00, 0x10, 0x00, 0x00}), 0, -1, 0},
    };
    for (const StartupCase &c : cases) {
        SCOPED_TRACE(c.what);
        Processor *cpu = nullptr;
        for (int i = 0; i < kRegisteredProcessorCount; ++i)
            if (std::strcmp(kProcessorNames[i], c.cpu) == 0)
                cpu = kProcessorMakers[i]();
        ASSERT_NE(cpu, nullptr);
        cpu->SetFileByteOrder(c.bigEndian);
        Image image(0x200, 0);
        image.Put(0, c.code);
        if (c.code.size() < 0x40 && std::string(c.what).find("thunk") != std::string::npos)
            image.Put(0x40, Bytes{0x8B, 0x1C, 0x24, 0xC3});
        if (c.dataAt >= 0)
            image.PutWord(0x100 + static_cast<size_t>(c.dataAt), c.dataWord, 4, c.bigEndian);
        BinaryFile &file = image.Open(cpu, c.bigEndian);
        image.AddSection(0, 0x100, kBase, kCode);
        image.AddSection(0x100, 0x100, kData, kSectRead | kSectWrite);

        GlibcCompiler model("glibc", cpu, c.startup);
        Address main;
        EXPECT_EQ(model.FindMain(Address(kBase), &file, main), c.main != 0);
        if (c.main == 0)
            continue;
        EXPECT_EQ(main.Value(), c.main);
        // Recognised: main becomes a procedure entry named "main".
        EXPECT_TRUE(model.AnalyzeEntry(Address(kBase), &file));
        const AddrLocation *at = file.symbols.FindSymbolAt(Address(c.main));
        ASSERT_NE(at, nullptr);
        const Label *label = static_cast<const Label *>(at->data);
        EXPECT_STREQ(label->NameText(), "main");
        EXPECT_TRUE(label->flags & Label::kEntry);
    }
}

// The call that leaves the start-up code names its routine: a library's
// own entry that prints its banner with write(1, ...) passes no main,
// whatever its first argument holds; the same code calling
// __libc_start_main (its PLT stub) does.
TEST(GlibcCompiler, MainOnlyFromTheCallOfLibcStartMain)
{
    // mov rdi, 0x10080; call 0x11000 (a stub outside the start-up code).
    const Bytes code = Join(Bytes{0x48, 0xC7, 0xC7, 0x80, 0x00, 0x01, 0x00}, Bytes{0xE8, 0xF4, 0x0F, 0x00, 0x00});
    for (const char *callee : {"write", "__libc_start_main", "__libc_start_main@plt", "__libc_start_mainly"}) {
        SCOPED_TRACE(callee);
        Processor *cpu = nullptr;
        for (int i = 0; i < kRegisteredProcessorCount; ++i)
            if (std::strcmp(kProcessorNames[i], "x86_64") == 0)
                cpu = kProcessorMakers[i]();
        ASSERT_NE(cpu, nullptr);
        Image image(0x1100, 0);
        image.Put(0, code);
        BinaryFile &file = image.Open(cpu, false);
        image.AddSection(0, 0x1100, kBase, kCode);
        ASSERT_NE(file.symbols.AddLabel(Address(kBase + 0x1000), callee), nullptr);
        GlibcCompiler model("glibc", cpu, GlibcStartup::kX86_64);
        Address main;
        const bool wanted = std::strcmp(callee, "write") != 0 && std::strcmp(callee, "__libc_start_mainly") != 0;
        EXPECT_EQ(model.FindMain(Address(kBase), &file, main), wanted);
        if (wanted)
            EXPECT_EQ(main.Value(), kMain);
    }
}

} // namespace
