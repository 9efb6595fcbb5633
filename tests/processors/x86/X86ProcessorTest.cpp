// The x86 and x86_64 processors: classification of decoded instructions,
// disassembly with absolute rip-relative operands, registers, conditions,
// conventions, the registry, and a walk of real programs' code through
// DecodeInsn against objdump's instruction lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "binfile/ELFFile.h"
#include "foundation/PoolAllocator.h"
#include "foundation/String.h"
#include "ir/ExprNode.h"
#include "ir/ProcContext.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "processors/CallingConvention.h"
#include "processors/ProcessorRegistry.h"
#include "processors/x86/X86Compiler.h"
#include "processors/x86/X86Processor.h"
#include "processors/x86/X86VBCompiler.h"
#include "shell/Workspace.h"

namespace {

// The registry hands out base processor pointers; these are cast to X86Processor to reach its own
// members.
X86Processor &X86() { return *static_cast<X86Processor *>(GetX86Processor()); }
X86Processor &X64() { return *static_cast<X86Processor *>(GetX86_64Processor()); }

// Reads pairs of hex digits and skips spaces before each pair, so "8b 04 24" gives {0x8b, 0x04,
// 0x24}. A trailing single digit is dropped.
std::vector<uint8_t> Hex(const char *text)
{
    std::vector<uint8_t> bytes;
    for (const char *p = text; p[0] && p[1]; p += 2) {
        while (*p == ' ')
            ++p;
        unsigned value = 0;
        sscanf(p, "%2x", &value);
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

// Only the parsed bytes are copied into a fresh Instruction. When given, `classified` receives
// DecodeInsn's boolean answer.
Instruction Decode(X86Processor &cpu, const char *hex, uint64_t address, bool *classified = nullptr)
{
    Instruction insn;
    insn.address = address;
    std::vector<uint8_t> bytes = Hex(hex);
    memcpy(insn.bytes, bytes.data(), bytes.size());
    bool matched = cpu.DecodeInsn(insn);
    if (classified)
        *classified = matched;
    return insn;
}

// One expected DecodeInsn result: the text, the length, the raw flags word and any target.
struct ClassCase {
    bool is64;
    const char *bytes;
    const char *text;      // as decoded
    int length;
    uint32_t flags;
    uint64_t target;       // 0: none set
};

// The relative targets in the tables are computed from these addresses. For example, e8 fb0f0000
// at 0x401000 targets 0x401000 + 5 + 0xffb = 0x402000.
const uint64_t A32 = 0x401000;
const uint64_t A64 = 0x140001000;

// A 64-bit jmp through [rip+disp] with a non-negative displacement expects the slot address as its
// target, e.g. A64 + 6 + 0x100. With a negative displacement it expects no target and different
// flags.
const ClassCase kClassCases[] = {
    // returns
    {false, "c3", "ret ", 1, 0x4, 0},
    {false, "c20800", "ret 0x8", 3, 0x10004, 0},
    {false, "f3c3", "ret ", 2, 0x4, 0},                                  // rep ret
    {false, "cb", "retf ", 1, 0x4, 0},                                   // far return
    {false, "cf", "iretd ", 1, 0x4, 0},
    {true, "48cf", "iretq ", 2, 0x4, 0},
    // calls
    {false, "e8fb0f0000", "call 0x402000", 5, 0x40002, 0x402000},
    {false, "e8fbffffff", "call 0x401000", 5, 0x40002, 0x401000},
    {false, "ff1500104000", "call dword near [0x401000]", 6, 0x2, 0},    // size word not skipped
    {false, "ff10", "call dword near [eax]", 2, 0x2, 0},
    {false, "ffd0", "call eax", 2, 0x2, 0},
    {false, "9a112233445566", "call dword 0x6655:0x44332211", 7, 0x2, 0},
    {true, "e8fb0f0000", "call 0x140002000", 5, 0x40002, 0x140002000},
    {true, "ff1500010000", "call qword near [rip+0x100]", 6, 0x2, 0},
    // The address-size prefix on a relative call of 64-bit code (a linker's
    // relaxed call through the GOT) changes nothing of it.
    {true, "67e8fa0f0000", "a32 call 0x140002000", 6, 0x40002, 0x140002000},
    // branches
    {false, "7410", "jz 0x401012", 2, 0x40009, 0x401012},
    {false, "0f8400010000", "jz dword 0x401106", 6, 0x40009, 0x401106},
    {false, "75fe", "jnz 0x401000", 2, 0x40009, 0x401000},
    {false, "eb10", "jmp 0x401012", 2, 0x40001, 0x401012},
    {false, "e9fb0f0000", "jmp 0x402000", 5, 0x40001, 0x402000},
    {false, "ffe0", "jmp eax", 2, 0x1, 0},
    {false, "ff20", "jmp dword near [eax]", 2, 0x20001, 0},
    {false, "ff2500104000", "jmp dword near [0x401000]", 6, 0x20001, 0},
    {false, "e310", "jecxz 0x401012", 2, 0x0, 0},
    {true, "e310", "jrcxz 0x140001012", 2, 0x0, 0},
    {true, "ff2500010000", "jmp qword near [rip+0x100]", 6, 0x1, A64 + 6 + 0x100},
    {true, "ff2500000000", "jmp qword near [rip+0x0]", 6, 0x1, A64 + 6},
    {true, "ff25f0ffffff", "jmp qword near [rip-0x10]", 6, 0x20001, 0},
    {true, "ffe0", "jmp rax", 2, 0x1, 0},
    // neither
    {false, "90", "nop ", 1, 0x0, 0},
    {false, "e2fe", "loop 0x401000", 2, 0x0, 0},
    {true, "488b0510000000", "mov rax, [rip+0x10]", 7, 0x0, 0},
    // bytes that do not decode
    {false, "ffff", "db 0xff", 1, 0x0, 0},
    {true, "06", "db 0x6", 1, 0x0, 0},
};

// DecodeInsn's answer must be true exactly for entries with nonzero flags, so jecxz, loop and nop
// come back unmatched.
TEST(X86ProcessorTest, DecodeInsnClassifiesCallsBranchesAndReturns)
{
    for (const ClassCase &c : kClassCases) {
        X86Processor &cpu = c.is64 ? X64() : X86();
        bool matched = false;
        Instruction insn = Decode(cpu, c.bytes, c.is64 ? A64 : A32, &matched);
        // Failures reported after this point carry the bytes and the mode.
        SCOPED_TRACE(std::string(c.bytes) + (c.is64 ? " (64)" : " (32)"));
        EXPECT_STREQ(insn.text, c.text);
        EXPECT_EQ(insn.length, c.length);
        EXPECT_EQ(insn.flags, c.flags);
        EXPECT_EQ(insn.target.Value(), c.target);
        EXPECT_EQ(insn.mode, c.is64 ? 64 : 32);
        EXPECT_EQ(matched, c.flags != 0);
    }
}

struct DisCase {
    bool is64;
    const char *bytes;
    uint64_t address;
    const char *text;
    int length;
};

// Rip-relative operands become absolute addresses: 0x140001106 = A64 + 6 + 0x100 and 0x140001017 =
// A64 + 7 + 0x10. Bytes that do not decode give empty text and length 0.
const DisCase kDisCases[] = {
    {true, "ff2500010000", A64, "jmp qword near [0x140001106]", 6},
    {true, "488b0510000000", A64, "mov rax, [0x140001017]", 7},
    {true, "ff25f0ffffff", A64, "jmp qword near [rip-0x10]", 6},     // only "[rip+" is rewritten
    {true, "488b05f0ffffff", 0, "mov rax, [rip-0x10]", 7},
    {true, "c3", A64, "ret ", 1},
    {false, "e8fb0f0000", A32, "call 0x402000", 5},
    {false, "ffff", A32, "", 0},                                     // does not decode
};

TEST(X86ProcessorTest, DisassembleWritesRipOperandsAsAbsoluteAddresses)
{
    for (const DisCase &c : kDisCases) {
        X86Processor &cpu = c.is64 ? X64() : X86();
        std::vector<uint8_t> bytes = Hex(c.bytes);
        // Disassemble takes no byte count, so the bytes are padded with zeros up to 16.
        bytes.resize(16, 0);
        Address address(c.address);
        char text[128];
        EXPECT_EQ(cpu.Disassemble(bytes.data(), address, text, sizeof text), c.length) << c.bytes;
        EXPECT_STREQ(text, c.text) << c.bytes;
    }
    // The text is cut at the buffer's size.
    std::vector<uint8_t> bytes = Hex("ff250001000000000000000000000000");
    Address address(A64);
    // With 8 characters the text keeps 7 plus the terminator. The return value is still the
    // instruction length, 6, not the text length.
    char small[8];
    EXPECT_EQ(X64().Disassemble(bytes.data(), address, small, sizeof small), 6);
    EXPECT_STREQ(small, "jmp qwo");
}

TEST(X86ProcessorTest, DecodeTextSelectsTheMode)
{
    const uint8_t bytes[16] = {0x48, 0x89, 0xE5};
    char text[64];
    EXPECT_EQ(X86Processor::DecodeText(bytes, text, sizeof text, 64, Address(0)), 3);
    EXPECT_STREQ(text, "mov rbp, rsp");
    // 0x48 is dec eax outside 64-bit mode; any other mode number is 32.
    EXPECT_EQ(X86Processor::DecodeText(bytes, text, sizeof text, 7, Address(0)), 1);
    EXPECT_STREQ(text, "dec eax");
    // With no bytes available nothing decodes, giving length 0 and empty text. The calls that omit
    // this argument decode 3 bytes, so its default is larger.
    EXPECT_EQ(X86Processor::DecodeText(bytes, text, sizeof text, 32, Address(0), 0), 0);
    EXPECT_STREQ(text, "");
}

// Register numbers are shared by both processors for the 32-bit names (ebp 6, al 19). Names only
// x86_64 has give -1 on x86. Lookup accepts one leading '%', is case-sensitive, and knows "fp0"
// but not "st0".
TEST(X86ProcessorTest, Registers)
{
    EXPECT_EQ(X86().GetRegisterCount(), 37);
    EXPECT_EQ(X64().GetRegisterCount(), 71);
    struct {
        const char *name;
        int x86, x64;
    } cases[] = {
        {"%ebp", 6, 6}, {"ebp", 6, 6}, {"st0", -1, -1}, {"fp0", 46, 46}, {"fpflags", 54, 54},
        {"r8", -1, 36}, {"r15", -1, 43}, {"rsp", -1, 35}, {"xmm15", -1, 70}, {"al", 19, 19},
        {"%%ebp", -1, -1}, {"EAX", -1, -1}, {"", -1, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(X86().FindRegister(c.name), c.x86) << c.name;
        EXPECT_EQ(X64().FindRegister(c.name), c.x64) << c.name;
    }
    EXPECT_EQ(X86().FindRegister(nullptr), -1);

    // Alias chains.
    auto chain = [](X86Processor &cpu, int number) {
        std::string text;
        for (Register *r = cpu.GetRegister(number); r; r = r->alias)
            text += (text.empty() ? "" : ",") + std::string(r->name.Text());
        return text;
    };
    EXPECT_EQ(chain(X64(), 19), "al,eax,rax");
    EXPECT_EQ(chain(X86(), 19), "al,eax");
    EXPECT_EQ(chain(X64(), 26), "ip,eip,rip");
    EXPECT_EQ(chain(X86(), 18), "ah,eax");
    EXPECT_EQ(X64().GetRegister(19)->bitOffset, 24);
    EXPECT_EQ(X64().GetRegister(0)->bitOffset, 32);
    EXPECT_EQ(X64().GetRootRegister(19), 28);
    EXPECT_EQ(X86().GetRootRegister(10), 0);
    EXPECT_EQ(X86().GetRegister(28)->name, "fp0");
    EXPECT_EQ(X86().GetRegister(28)->kind, 3);
    EXPECT_EQ(X64().GetRegister(70)->width, 128);

    // The processor's special registers.
    EXPECT_EQ(X86().GetRegister(X86().GetPCRegister())->name, "eip");
    EXPECT_EQ(X86().GetRegister(X86().GetSPRegister())->name, "esp");
    EXPECT_EQ(X86().GetRegister(X86().GetFPRegister())->name, "ebp");
    EXPECT_EQ(X64().GetRegister(X64().GetPCRegister())->name, "rip");
    EXPECT_EQ(X64().GetRegister(X64().GetSPRegister())->name, "rsp");
    EXPECT_EQ(X64().GetRegister(X64().GetFPRegister())->name, "rbp");
    // On x86_64 the return value's location is register 0.
    Location ret;
    EXPECT_TRUE(X64().GetReturnLocation(ret));
    EXPECT_EQ(ret.kind, kLocRegister);
    EXPECT_EQ(ret.reg, 0);
}

// A register location narrower than its register prints as the part
// written or read: the register list's part where it has one, x86_64's
// own spelling where it has none (setg dil, xor r8d,r8d).
TEST(X86ProcessorTest, NarrowRegisterLocationsPrintAsTheirPart)
{
    // The context draws the expression nodes and locations it creates from these pools.
    PoolAllocator nodes("test.nodes", sizeof(ExprNode));
    PoolAllocator locs("test.locs", sizeof(Location));
    ProcContext context;
    context.nodePool = &nodes;
    context.locPool = &locs;
    ProcContextScope scope(&context);
    // Builds a register location node of the given byte size and prints it. The processor is set
    // on each call because the cases mix both processors.
    auto text = [&context](X86Processor &cpu, const char *name, int bytes) {
        context.processor = &cpu;
        ExprNode *node = context.NewNode(kExprLocation);
        Location place(kLocRegister, Address());
        place.reg = static_cast<uint16_t>(cpu.FindRegister(name));
        place.size = static_cast<uint8_t>(bytes);
        node->payload.location = context.NewLocation(place);
        String out;
        ExprNode::Print(node, out);
        return std::string(out.Text());
    };
    // A size of 0, or the full width, prints the whole register. The 32-bit edi and the flags
    // register have no byte part here, so they keep their own names.
    struct Case { bool is64; const char *reg; int bytes; const char *text; } cases[] = {
        {true, "rax", 8, "__rax"}, {true, "rax", 0, "__rax"},   {true, "rax", 4, "__eax"},
        {true, "rax", 2, "__ax"},  {true, "rax", 1, "__al"},    {true, "rdi", 1, "__dil"},
        {true, "rsi", 1, "__sil"}, {true, "rbp", 1, "__bpl"},   {true, "rsp", 1, "__spl"},
        {true, "rdi", 4, "__edi"}, {true, "r8", 4, "__r8d"},    {true, "r9", 2, "__r9w"},
        {true, "r15", 1, "__r15b"}, {true, "r8", 8, "__r8"},    {true, "xmm0", 8, "__xmm0"},
        {false, "eax", 1, "__al"}, {false, "eax", 2, "__ax"},   {false, "edi", 1, "__edi"},
        {false, "eax", 4, "__eax"}, {true, "eflags", 1, "__eflags"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(c.is64 ? X64() : X86(), c.reg, c.bytes), c.text) << c.reg << ":" << c.bytes;
}

// The list's order follows the definition table, so its indexes differ from FindRegister's numbers
// (rsp is 43 here but 35 there).
TEST(X86ProcessorTest, InitRegistersFollowsTheDefinitionTable)
{
    GrowableArray<Register *> list;
    EXPECT_TRUE(X64().InitRegisters(list));
    ASSERT_EQ(list.Count(), 71);
    EXPECT_EQ(list.At(34)->name, "r8");   // r8-r15 come before rbp and rsp
    EXPECT_EQ(list.At(42)->name, "rbp");
    EXPECT_EQ(list.At(42)->flags, uint32_t(kRegFramePointer));
    EXPECT_EQ(list.At(43)->flags, uint32_t(kRegStackPointer));
    // Each register's mask is one bit at its list index, so index 43 gives bit 43.
    EXPECT_EQ(list.At(43)->mask, uint64_t(1) << 43);
    EXPECT_EQ(list.At(55)->name, "xmm0");
    EXPECT_EQ(list.At(55)->kind, 3);
    EXPECT_EQ(list.At(55)->flags, uint32_t(kRegFloat));
    EXPECT_EQ(list.At(9)->flags, uint32_t(kRegFlags));
    EXPECT_EQ(list.At(0)->kind, 2);
    // The list is emptied with DeleteAll so that x86 fills it from index 0.
    list.DeleteAll();

    EXPECT_TRUE(X86().InitRegisters(list));
    ASSERT_EQ(list.Count(), 37);
    EXPECT_EQ(list.At(8)->flags, uint32_t(kRegProgramCounter));
    EXPECT_EQ(list.At(36)->name, "fpflags");
    list.DeleteAll();
}

// FindCondition maps a suffix to a condition code; synonyms such as "ae" and "nc" share 10, and
// unknown or empty suffixes give 0.
TEST(X86ProcessorTest, Conditions)
{
    struct {
        const char *suffix;
        int code;
    } conditions[] = {{"nz", 3}, {"z", 2}, {"ae", 10}, {"nc", 10}, {"a", 8}, {"be", 11},
                      {"ge", 6}, {"l", 5}, {"np", 17}, {"s", 13}, {"mp", 0}, {"", 0}};
    for (const auto &c : conditions)
        EXPECT_EQ(X86Processor::FindCondition(c.suffix), c.code) << c.suffix;

    struct {
        const char *mnemonic;
        int code;
    } jumps[] = {{"jz", 2}, {"jnz", 3}, {"jae", 10}, {"ja", 8}, {"jcxz", 9}, {"jecxz", 2},
                 {"jmp", 1}, {"call", 1}, {"ljmp", 0}, {"mov", 0}, {"jg", 4}, {"jno", 15},
                 {"j", 0}, {"jm", 0}, {"cal", 0}};
    // IsJump reads the split mnemonic and matches whole names only. jmp and call give 1, while
    // "j", "jm", "cal" and "ljmp" give 0. jecxz shares code 2 with jz.
    for (const auto &c : jumps) {
        Instruction insn;
        snprintf(insn.text, sizeof insn.text, "%s 0x0", c.mnemonic);
        insn.SplitMnemonic();
        EXPECT_EQ(X86Processor::IsJump(insn), c.code) << c.mnemonic;
    }

    // ja, jb, jae and jbe (codes 8 to 11) compare unsigned; jo and jno
    // (14, 15) read the carry, as they do after a multiply.
    const int kinds[18] = {0, 0, 27, 28, 29, 30, 31, 32, 59, 60, 61, 62, 31, 30, 60, 61, 28, 28};
    // The loop starts at 2 because code 1, the unconditional case, maps to no condition kind (0).
    for (int code = 2; code <= 17; ++code)
        EXPECT_EQ(X86Processor::ConditionNodeKind(code), kinds[code]) << code;
    EXPECT_EQ(X86Processor::ConditionNodeKind(1), 0);
}

// x86 lists ten conventions in order. x86_64's list holds only two, although its conventions array
// is indexed at 8 and 9 for them.
TEST(X86ProcessorTest, CallingConventionsAndProperties)
{
    GrowableArray<CallingConvention *> list;
    ASSERT_TRUE(X86().GetCallingConventions(list));
    const char *names32[] = {"_cdecl", "__syscall", "__optlink", "__pascal", "__stdcall",
                             "__fastcall", "__BorlandFastcall", "__WatcomFastcall", "__gccthiscall",
                             "__thiscall"};
    ASSERT_EQ(list.Count(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(list.At(i)->name, names32[i]);
    ASSERT_TRUE(X64().GetCallingConventions(list));
    ASSERT_EQ(list.Count(), 2); // the list is cleared first
    EXPECT_EQ(list.At(0)->name, "__linux");
    EXPECT_EQ(list.At(1)->name, "__ms");
    EXPECT_EQ(X64().FindCallingConvention("__ms"), X64().conventions[9]);
    EXPECT_EQ(X64().FindCallingConvention("_cdecl"), nullptr);
    EXPECT_EQ(X86().FindCallingConvention("__thiscall"), X86().conventions[9]);
    // The default: "_cdecl"; on x86_64 "__ms" for Windows files, else
    // "__linux".
    EXPECT_EQ(X86().GetDefaultCallingConvention(nullptr), X86().conventions[0]);
    EXPECT_EQ(X64().GetDefaultCallingConvention(nullptr), X64().conventions[8]);
    // Only the format name is set on these files. "PE COFF" selects __ms, while an ELF format name
    // or no file selects __linux.
    BinaryFile pe("a.exe");
    pe.formatName = "PE COFF";
    EXPECT_EQ(X64().GetDefaultCallingConvention(&pe), X64().conventions[9]);
    BinaryFile elf("a.out");
    elf.formatName = "ELF64";
    EXPECT_EQ(X64().GetDefaultCallingConvention(&elf), X64().conventions[8]);

    EXPECT_EQ(X86().pointerSize, 4);
    EXPECT_EQ(X64().pointerSize, 8);
    EXPECT_EQ(X64().is64, 1);
    EXPECT_EQ(X86().GetMaxInsnLength(), 16);
    EXPECT_EQ(X86().GetMinInsnLength(), 1);
    EXPECT_EQ(X86().GetInsnAlignment(), 1);
    uint8_t ret[4] = {};
    // The return instruction is the single byte 0xC3, written at the start of the buffer.
    X64().GetReturnInsn(ret);
    EXPECT_EQ(ret[0], 0xC3);
    EXPECT_EQ(X86().msvc6->name, "msvc6");
    EXPECT_EQ(X86().msvb6->name, "msvb6");
}

// The same InsnCode is reused across the three calls, so each length checked comes from the latest
// call.
TEST(X86ProcessorTest, GenerateCodeWithoutPoolsLeavesInstructionsUntranslated)
{
    InsnCode code;
    code.address = Address(A32);
    const uint8_t bytes[] = {0x8B, 0x45, 0x08};
    // Without pools the bytes are only measured: mov eax,[ebp+8] gives length 3, with nothing
    // translated and no code entries.
    EXPECT_TRUE(X86().GenerateCode(code, bytes, sizeof bytes, nullptr, nullptr));
    EXPECT_EQ(code.translated, 0);
    EXPECT_EQ(code.length, 3);
    EXPECT_EQ(code.Count(), 0);
    // Bytes that do not decode keep the length 1.
    const uint8_t bad[] = {0xFF, 0xFF};
    EXPECT_TRUE(X86().GenerateCode(code, bad, sizeof bad, nullptr, nullptr));
    EXPECT_EQ(code.length, 1);
    // Null bytes with a count of 0 still succeed and report length 1.
    EXPECT_TRUE(X86().GenerateCode(code, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(code.length, 1);
}

// Processor lookup by name is exact and case-sensitive; neither a prefix nor a longer name
// matches.
TEST(X86ProcessorTest, WorkspaceRegistryListsX86_64ThenX86)
{
    ASSERT_GE(gWorkspace.processors.Count(), 2);
    EXPECT_EQ(gWorkspace.processors.At(0), GetX86_64Processor());
    EXPECT_EQ(gWorkspace.processors.At(1), GetX86Processor());
    EXPECT_EQ(gWorkspace.FindProcessor("x86_64"), GetX86_64Processor());
    EXPECT_EQ(gWorkspace.FindProcessor("x86"), GetX86Processor());
    EXPECT_EQ(gWorkspace.FindProcessor("X86"), nullptr);
    EXPECT_EQ(gWorkspace.FindProcessor("x86_"), nullptr);
    EXPECT_EQ(gWorkspace.FindProcessor("x8"), nullptr);
}

TEST(X86ProcessorTest, RandomBytesDecodeToBoundedRecords)
{
    uint32_t seed = 12345;
    // A linear congruential generator; bits 16 to 23 of each new state become the next byte.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    for (int i = 0; i < 4000; ++i) {
        X86Processor &cpu = (i & 1) ? X64() : X86();
        Instruction insn;
        // The addresses lie within 16 + 31 bytes of the top of the 64-bit space, so relative
        // targets wrap.
        insn.address = Address(0xFFFFFFFFFFFFFFF0ull + static_cast<uint64_t>(i % 32));
        for (uint8_t &b : insn.bytes)
            b = next();
        cpu.DecodeInsn(insn);
        ASSERT_GE(insn.length, 1);
        ASSERT_LE(insn.length, 15);
        ASSERT_NE(insn.text[0], 0);
        // Flags outside the mask 0x7000F must never be set for any bytes.
        ASSERT_EQ(insn.flags & ~uint32_t(0x7000F), 0u) << insn.text;
        char text[16];
        Address address = insn.address;
        int length = cpu.Disassemble(insn.bytes, address, text, sizeof text);
        // Disassemble returns 0 for bytes that do not decode, while DecodeInsn reports length 1,
        // so 0 is counted as 1.
        ASSERT_EQ(length ? length : 1, insn.length);
        // A 16-character buffer checks that truncated text stays terminated.
        ASSERT_LT(strlen(text), sizeof text);
    }
}

// The quick decodes against the text ones: DecodeFlow answers as
// DecodeInsn for the walk, every number Disassemble's text shows is
// among those DisassembleNumbers gives, the text never cut, and those
// are among the numbers FlowNumbers gives from the quick decoding (which
// may skip the operands).
void CheckQuickDecodes(X86Processor &cpu, const uint8_t (&bytes)[Instruction::kByteCount], Address address)
{
    Instruction full;
    full.address = address;
    memcpy(full.bytes, bytes, sizeof bytes);
    // Both records start from the same bytes and address, so any difference comes from the
    // decoders alone.
    const bool fullAnswer = cpu.DecodeInsn(full);
    Instruction quick;
    quick.address = address;
    memcpy(quick.bytes, bytes, sizeof bytes);
    const bool quickAnswer = cpu.DecodeFlow(quick);
    uint64_t flowNumbers[32];
    int flowCount = -1;
    // FlowNumbers is called straight after DecodeFlow, because its numbers are lost once another
    // instruction is decoded (Disassemble below decodes one).
    const int flowLength = cpu.FlowNumbers(quick, flowNumbers, 32, flowCount);
    ASSERT_EQ(quickAnswer, fullAnswer) << full.text;
    ASSERT_EQ(quick.length, full.length) << full.text;
    ASSERT_EQ(quick.flags, full.flags) << full.text;
    ASSERT_EQ(quick.target, full.target) << full.text;

    char text[256];
    Address at = address;
    const int length = cpu.Disassemble(bytes, at, text, sizeof text);
    // The text must fit in Instruction's text field with room to spare, so it never has to be cut.
    ASSERT_LT(strlen(text), static_cast<size_t>(Instruction::kTextSize) - 1) << text;
    uint64_t numbers[32];
    int count = -1;
    ASSERT_EQ(cpu.DisassembleNumbers(bytes, address, numbers, 32, count), length) << text;
    // Every hexadecimal number in the text must be listed. strtoull with base 16 accepts the "0x"
    // prefix, so "call 0x402000" requires 0x402000 and "[rip-0x10]" requires 0x10.
    for (const char *p = strstr(text, "0x"); p; p = strstr(p + 2, "0x")) {
        const uint64_t value = strtoull(p, nullptr, 16);
        ASSERT_NE(std::find(numbers, numbers + count, value), numbers + count) << text << ": " << p;
    }
    // A positive flow length means the quick decoding kept numbers. Each number DisassembleNumbers
    // gives must then be among them; the flow list may hold more.
    if (flowLength > 0) {
        ASSERT_EQ(flowLength, length) << text;
        for (int i = 0; i < count; ++i)
            ASSERT_NE(std::find(flowNumbers, flowNumbers + flowCount, numbers[i]), flowNumbers + flowCount)
                << text << ": 0x" << std::hex << numbers[i];
    }
}

// objdump's instructions of a fixture's .text: address and length per line.
std::vector<std::pair<uint64_t, unsigned>> ReadLengths(const std::string &path)
{
    // Each line holds a hex address and a decimal length, e.g. "401000 5". A missing file gives an
    // empty list, which WalkText's size check rejects, and reading stops at the first malformed
    // line.
    std::vector<std::pair<uint64_t, unsigned>> lengths;
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return lengths;
    unsigned long long address;
    unsigned length;
    while (fscanf(f, "%llx %u", &address, &length) == 2)
        lengths.emplace_back(address, length);
    fclose(f);
    return lengths;
}

// Walks the .text of a real program through DecodeInsn, as the code
// walker reads it (the maximum instruction length at a time), and
// compares every length with objdump's; the quick decodes agree on each.
void WalkText(X86Processor &cpu, const char *program)
{
    std::string path = std::string(ZAV_FIXTURES_DIR) + "/x86/" + program;
    std::vector<std::pair<uint64_t, unsigned>> expected = ReadLengths(path + ".lengths");
    ASSERT_GT(expected.size(), 100u);
    // objdump's listing covers .text from its first to its last byte.
    Address start(expected.front().first);
    // The span runs from the first listed address to the end of the last instruction: first 0x1000
    // and last 0x1ff0 with length 3 give 0xff3.
    uint32_t size = static_cast<uint32_t>(expected.back().first + expected.back().second - start.Value());
    ELFFile file(path.c_str());
    ASSERT_TRUE(file.Open()) << path;
    file.CreateSections();
    Section *text = file.FindSectionByAddress(start);
    ASSERT_NE(text, nullptr) << path;
    ASSERT_TRUE(text->flags & kSectExecute);
    ASSERT_TRUE(text->ContainsAddress(start + (size - 1)));

    size_t index = 0, bad = 0, calls = 0, direct = 0;
    uint32_t pos = 0;
    while (pos < size && index < expected.size()) {
        Instruction insn;
        insn.address = start + pos;
        // At most the maximum instruction length is read, and fewer at the end of the span, so the
        // decoder never sees bytes past it.
        uint32_t n = size - pos;
        if (n > static_cast<uint32_t>(cpu.GetMaxInsnLength()))
            n = static_cast<uint32_t>(cpu.GetMaxInsnLength());
        ASSERT_TRUE(file.Seek(text->FileOffsetOf(insn.address)));
        ASSERT_EQ(file.Read(insn.bytes, n), n);
        cpu.DecodeInsn(insn);
        CheckQuickDecodes(cpu, insn.bytes, insn.address);
        if (insn.flags & kInsnCall)
            ++calls;
        // A direct target must lie inside the section or below 2^32, which catches wrapped or
        // garbage targets.
        if (insn.flags & kInsnDirect) {
            ++direct;
            EXPECT_TRUE(text->ContainsAddress(insn.target) || insn.target.Value() < 0x100000000ull)
                << insn.text;
        }
        // The walk advances by the decoder's own lengths, so one wrong length throws later
        // addresses out of step; reporting stops after ten mismatches.
        if (expected[index].first != insn.address.Value() || expected[index].second != insn.length) {
            ADD_FAILURE() << program << ": at 0x" << std::hex << insn.address.Value() << " " << insn.text
                          << " length " << std::dec << insn.length << "; objdump: 0x" << std::hex
                          << expected[index].first << " length " << std::dec << expected[index].second;
            if (++bad >= 10)
                return;
        }
        pos += insn.length;
        ++index;
    }
    // The walk must end exactly at the span's end, having used every objdump line.
    EXPECT_EQ(pos, size);
    EXPECT_EQ(index, expected.size());
    EXPECT_GT(calls, 10u);
    EXPECT_GT(direct, 10u);
}

TEST(X86ProcessorTest, WalkOfRealProgramsMatchesObjdumpLengths)
{
    WalkText(X64(), "prog-x86_64");
    WalkText(X86(), "prog-i686");
}

TEST(X86ProcessorTest, QuickDecodesAgreeWithTheText)
{
    uint8_t bytes[Instruction::kByteCount] = {};
    for (const ClassCase &c : kClassCases) {
        std::vector<uint8_t> hex = Hex(c.bytes);
        memset(bytes, 0, sizeof bytes);
        memcpy(bytes, hex.data(), hex.size());
        // The table bytes are padded with zeros to the full record size before the check.
        CheckQuickDecodes(c.is64 ? X64() : X86(), bytes, Address(c.is64 ? A64 : A32));
    }
    for (const DisCase &c : kDisCases) {
        std::vector<uint8_t> hex = Hex(c.bytes);
        memset(bytes, 0, sizeof bytes);
        memcpy(bytes, hex.data(), hex.size());
        CheckQuickDecodes(c.is64 ? X64() : X86(), bytes, Address(c.address));
    }
    // Random bytes, with runs of prefixes for the longest texts.
    uint32_t seed = 977;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    const uint8_t prefixes[] = {0x66, 0x67, 0xF0, 0xF2, 0xF3, 0x2E, 0x64, 0x65, 0x48, 0x4F};
    for (int i = 0; i < 60000; ++i) {
        for (uint8_t &b : bytes)
            b = next();
        const int run = next() % 4;
        for (int k = 0; k < run; ++k)
            bytes[k] = prefixes[next() % sizeof prefixes];
        const uint64_t base = (i & 2) ? 0xFFFFFFFFFFFFFFF0ull : 0x401000;
        CheckQuickDecodes((i & 1) ? X64() : X86(), bytes, Address(base + static_cast<uint64_t>(i % 64)));
        // A failed ASSERT inside CheckQuickDecodes returns only from that helper, so the loop
        // checks for a fatal failure and stops.
        if (HasFatalFailure())
            return;
    }
}

// The calls, jumps and returns read from their bytes alone: DecodeFlow
// answers as DecodeInsn, and FlowNumbers gives exactly DisassembleNumbers'
// list (the walk looks each one up), at displacements of either sign and
// at addresses where the target wraps. Once anything else is decoded the
// record's numbers are gone.
TEST(X86ProcessorTest, PlainTransfersAgreeWithTheDecoder)
{
    // Each opcode is followed by four operand bytes, and the short forms read only the first one
    // or two. For example, eb fb at 0x401000 targets 0x401000 + 2 - 5 = 0x400ffd. The addresses
    // include 0 and values near 2^64 so that targets wrap.
    const char *const opcodes[] = {"e8", "e9", "eb", "70", "74", "77", "7f", "0f80", "0f84", "0f8f", "c2", "c3"};
    const char *const operands[] = {"00000000", "05000000", "fbffffff", "ffffff7f", "00000080", "80ffffff"};
    const uint64_t addresses[] = {0x401000, 0, 0xFFFFFFF0, 0xFFFFFFFFFFFFFFF8ull, 0x7FFFFFFFFFFFFFFCull};
    for (X86Processor *cpu : {&X86(), &X64()}) {
        for (const char *opcode : opcodes) {
            for (const char *operand : operands) {
                for (uint64_t at : addresses) {
                    const std::string text = std::string(opcode) + operand;
                    const std::vector<uint8_t> hex = Hex(text.c_str());
                    Instruction full;
                    full.address = Address(at);
                    memcpy(full.bytes, hex.data(), hex.size());
                    Instruction quick = full;
                    quick.target = full.target = Address(0x1234); // kept where none is found
                    const bool fullAnswer = cpu->DecodeInsn(full);
                    ASSERT_EQ(cpu->DecodeFlow(quick), fullAnswer) << text;
                    // Every combination is a call, jump or return, so DecodeInsn must answer true
                    // for all of them.
                    ASSERT_TRUE(fullAnswer) << text;
                    ASSERT_EQ(quick.length, full.length) << text;
                    ASSERT_EQ(quick.flags, full.flags) << text << " " << full.text;
                    ASSERT_EQ(quick.target, full.target) << text << " " << full.text;
                    uint64_t flow[32];
                    int flowCount = -1;
                    ASSERT_EQ(cpu->FlowNumbers(quick, flow, 32, flowCount), full.length) << text;
                    uint64_t numbers[32];
                    int count = -1;
                    ASSERT_EQ(cpu->DisassembleNumbers(full.bytes, full.address, numbers, 32, count), full.length);
                    // The two lists must be equal in content and order, not just in membership.
                    ASSERT_EQ(std::vector<uint64_t>(flow, flow + flowCount), std::vector<uint64_t>(numbers, numbers + count))
                        << text << " " << full.text;
                    // Another instruction decoded since: the record is not the last one.
                    ASSERT_TRUE(cpu->DecodeFlow(quick));
                    const uint8_t nop[Instruction::kByteCount] = {0x90};
                    // Disassembling a nop elsewhere is the intervening decode. After it,
                    // FlowNumbers gives -1 for the older record.
                    ASSERT_EQ(cpu->DisassembleNumbers(nop, Address(at + 0x40), numbers, 32, count), 1);
                    ASSERT_EQ(cpu->FlowNumbers(quick, flow, 32, flowCount), -1) << text;
                }
            }
        }
    }
}

// A get-PC thunk loads its return address into a register and returns:
// only "mov r32, [esp]; ret" in 32-bit code is one.
TEST(X86ProcessorTest, ReturnAddressFetchIsMovFromTheStackTopThenRet)
{
    // A null register marks bytes that are not a thunk, which must give -1.
    const struct {
        const char *bytes;
        const char *reg; // none: not a thunk
    } cases[] = {
        {"8b 04 24 c3", "eax"}, {"8b 1c 24 c3", "ebx"}, {"8b 0c 24 c3", "ecx"}, {"8b 14 24 c3", "edx"},
        {"8b 3c 24 c3", "edi"}, {"8b 24 24 c3", nullptr}, // esp itself
        {"8b 04 24 90", nullptr},                          // no return after it
        {"8b 44 24 04", nullptr},                          // [esp+4]
        {"8b 04 25 c3", nullptr},                          // another SIB byte
        {"89 04 24 c3", nullptr},                          // a store
    };
    for (const auto &c : cases) {
        const std::vector<uint8_t> bytes = Hex(c.bytes);
        EXPECT_EQ(X86().ReturnAddressFetchRegister(bytes.data(), static_cast<int>(bytes.size())),
                  c.reg ? X86().FindRegister(c.reg) : -1)
            << c.bytes;
    }
    // Three bytes cut off the ret, so the same thunk bytes no longer count. The 64-bit processor
    // gives -1 even for all four bytes.
    const std::vector<uint8_t> thunk = Hex("8b 04 24 c3");
    EXPECT_EQ(X86().ReturnAddressFetchRegister(thunk.data(), 3), -1);
    EXPECT_EQ(X64().ReturnAddressFetchRegister(thunk.data(), 4), -1);
}

} // namespace
