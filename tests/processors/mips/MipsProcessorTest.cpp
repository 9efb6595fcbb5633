// The MIPS processors through the Processor interface: properties and
// registers, classification and translation tables (one line per case,
// both byte orders), the return location, conventions and compiler model,
// hostile bytes, and the workspace's registry.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/PoolAllocator.h"
#include "foundation/ReportError.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "ircore/TempCounter.h"
#include "processors/CallingConvention.h"
#include "processors/ProcessorRegistry.h"
#include "processors/TranslationPools.h"
#include "processors/mips/MipsProcessor.h"
#include "processors/mips/MipsDisassembler.h"
#include "shell/Workspace.h"

namespace {

// Every table case is decoded and translated at this address, so the branch targets below are
// relative to it: beq v0,zero with offset 3 lands at 0x400100 + 4 + 3*4 = 0x400110.
constexpr uint64_t kAt = 0x400100;

// The maker returns the same processor on every call (checked in the registry test), so Big() ==
// Big() holds, and state set on it, such as pic, carries over into later tests unless it is put
// back.
MIPSProcessor &Big()
{
    return *static_cast<MIPSProcessor *>(CreateMIPSProcessor());
}

MIPSProcessor &Little()
{
    return *static_cast<MIPSProcessor *>(CreateMIPSLEProcessor());
}

// The words as bytes in the processor's order.
std::vector<uint8_t> Bytes(const std::vector<uint32_t> &words, bool bigEndian)
{
    // Lays each word out in the given byte order. 0x27BDFFE0 becomes 27 BD FF E0 in big-endian
    // (shifts 24, 16, 8, 0) and E0 FF BD 27 in little-endian (shifts 0, 8, 16, 24).
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            bytes.push_back(uint8_t(w >> (bigEndian ? 24 - 8 * i : 8 * i)));
    return bytes;
}

// Converts the words into the processor's own byte order first. This lets one table of words serve
// both processors with the same expected results.
Instruction Decode(MIPSProcessor &p, const std::vector<uint32_t> &words, bool *classified = nullptr)
{
    Instruction insn;
    insn.address = Address(kAt);
    insn.mode = 32;
    std::vector<uint8_t> bytes = Bytes(words, p.IsBigEndian());
    // Copies at most the size of insn.bytes, so words beyond that buffer are dropped rather than
    // overrun it.
    std::memcpy(insn.bytes, bytes.data(), bytes.size() < sizeof(insn.bytes) ? bytes.size() : sizeof(insn.bytes));
    bool answer = p.DecodeInsn(insn);
    // The return value of DecodeInsn is passed out only when the caller asks for it.
    if (classified)
        *classified = answer;
    return insn;
}

// Location text: r29, *r25:4 (memory of that size), #-32 (4-byte
// constant), #0:1 (other size), t1 (4-byte temporary), *t1:1, got(-32752).
std::string Text(const Location *loc)
{
    // A null operand prints as "-". This keeps Print's output readable when a slot is empty.
    if (!loc)
        return "-";
    bool memory = loc->flags & kLocMemory;
    std::string s = memory ? "*" : "";
    switch (loc->kind) {
    case kLocRegister: s += "r" + std::to_string(loc->reg); break;
    case kLocConstant: s += "#" + std::to_string(loc->value); break;
    case kLocTemp: s += "t" + std::to_string(loc->value); break;
    // A GOT slot returns at once, so it never gets the ":size" suffix even when it is flagged as
    // memory.
    case kLocGotSlot: return s + "got(" + std::to_string(loc->value) + ")";
    case kLocName: s += loc->name.Text(); break;
    case kLocAbsolute: {
        char text[32];
        snprintf(text, sizeof text, "@%llx", static_cast<unsigned long long>(loc->address.Value()));
        s += text;
        break;
    }
    // An unlisted kind discards the "*" prefix and prints only its kind number.
    default: return "?" + std::to_string(loc->kind);
    }
    // The size is shown for memory and for anything not 4 bytes wide. So register 29 at size 4
    // prints "r29", a 1-byte constant 0 prints "#0:1", and a 4-byte load through t1 prints
    // "*t1:4".
    if (memory || loc->size != 4)
        s += ":" + std::to_string(loc->size);
    return s;
}

// "op/value[/mask](a,b,c); ..." or "untranslated".
std::string Print(const InsnCode &code)
{
    // "untranslated with items" is kept apart from "untranslated", so a table row catches a
    // translation that was refused but still left items behind.
    if (!code.translated)
        return code.Count() ? "untranslated with items" : "untranslated";
    std::string s;
    for (int i = 0; i < code.Count(); i++) {
        const MicroInstruction *m = code.items.Items()[i];
        if (i)
            s += "; ";
        s += std::to_string(m->op) + "/" + std::to_string(m->value);
        // The flags mask appears only when nonzero: "2/4/15(...)" has mask 15 and "1/4(...)" has
        // none.
        if (m->flagsMask)
            s += "/" + std::to_string(m->flagsMask);
        s += "(";
        const Location *ops[] = {m->a, m->b, m->c};
        bool first = true;
        for (const Location *o : ops) {
            if (!o)
                continue;
            s += (first ? "" : ",") + Text(o);
            first = false;
        }
        s += ")";
    }
    return s;
}

// Pools and a fresh temporary counter for each translation; the pools
// release what their records own (the names of named places).
struct Pools : TranslationPools {
    Pools() : TranslationPools("mips.nodes", "mips.locs") {}
};

// The counter is reset to 0, so each case's first temporary is t1. This keeps the expected strings
// independent of the order the cases run in.
std::string Translate(MIPSProcessor &p, const std::vector<uint32_t> &words, int *length = nullptr,
                      bool pic = false)
{
    Pools pools;
    gTempCounter = 0;
    InsnCode code;
    code.address = Address(kAt);
    std::vector<uint8_t> bytes = Bytes(words, p.IsBigEndian());
    // pic is set only for this one call and cleared right after. Big() and Little() are shared by
    // every test, and a leftover pic would change later translations of gp-based loads.
    p.pic = pic ? 1 : 0;
    EXPECT_TRUE(p.GenerateCode(code, bytes.data(), uint16_t(bytes.size()), &pools.nodes, &pools.locs));
    p.pic = 0;
    if (length)
        *length = code.length;
    return Print(code);
}

TEST(MIPSProcessor, PropertiesAndRegisters)
{
    // Both pointers come from the shared makers, so p == &Big() tells the two processors apart
    // inside the loop.
    for (MIPSProcessor *p : {&Big(), &Little()}) {
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->name.Text(), p == &Big() ? "MIPS" : "MIPSLE");
        EXPECT_EQ(p->IsBigEndian(), p == &Big());
        EXPECT_EQ(p->property1, 0);
        EXPECT_EQ(p->defaultInsnLength, 1);
        EXPECT_EQ(p->property3, 1);
        EXPECT_EQ(p->property4, 1);
        EXPECT_EQ(p->pointerSize, 4);
        EXPECT_EQ(p->is64, 0);
        EXPECT_EQ(p->GetInsnAlignment(), 4);
        EXPECT_EQ(p->GetMinInsnLength(), 4);
        EXPECT_EQ(p->GetMaxInsnLength(), 16);
        EXPECT_EQ(p->GetPCRegister(), 32);
        EXPECT_EQ(p->GetSPRegister(), 29);
        EXPECT_EQ(p->GetFPRegister(), 30);
        // 67 registers: the 35 named below (32 general registers plus pc, flags and _cmp), then f0
        // to f31.
        ASSERT_EQ(p->GetRegisterCount(), 67);
        const char *names[] = {"zero", "AT", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3",
                               "t4",   "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7",
                               "t8",   "t9", "k0", "k1", "gp", "sp", "s8", "ra", "pc", "flags", "_cmp"};
        for (int i = 0; i < 35; i++) {
            Register *r = p->GetRegister(i);
            ASSERT_NE(r, nullptr);
            EXPECT_STREQ(r->name.Text(), names[i]);
            EXPECT_EQ(r->number, i);
            EXPECT_EQ(r->width, 32);
            EXPECT_EQ(r->kind, 2);
            // Each of the first 35 registers owns exactly one mask bit, equal to its number: a0
            // (4) has mask 0x10.
            EXPECT_EQ(r->mask, uint64_t(1) << i);
            EXPECT_EQ(r->alias, nullptr);
        }
        EXPECT_EQ(p->GetRegister(29)->flags, uint32_t(kRegStackPointer));
        EXPECT_EQ(p->GetRegister(32)->flags, uint32_t(kRegProgramCounter));
        EXPECT_EQ(p->GetRegister(33)->flags, uint32_t(kRegFlags));
        // The floating-point registers f0-f31 follow, 64 bits wide (a
        // double's pair), kind 3.
        for (int i = 35; i < 67; i++) {
            Register *r = p->GetRegister(i);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(std::string(r->name.Text()), "f" + std::to_string(i - 35));
            EXPECT_EQ(r->width, 64);
            EXPECT_EQ(r->kind, 3);
            EXPECT_EQ(r->flags, uint32_t(kRegFloat));
        }
        EXPECT_EQ(p->GetRegister(67), nullptr);
        // Filling the own list again adds nothing; another list gets all 67.
        EXPECT_TRUE(p->InitRegisters(p->registers));
        EXPECT_EQ(p->GetRegisterCount(), 67);
        GrowableArray<Register *> other;
        EXPECT_TRUE(p->InitRegisters(other));
        EXPECT_EQ(other.Count(), 67);
        // The other list receives the same Register objects, not copies of them.
        EXPECT_EQ(other.Items()[2], p->GetRegister(2));
    }
}

// The result of a call is in v0, not in register 0 (zero) nor on the stack.
TEST(MIPSProcessor, ReturnLocationIsV0)
{
    for (MIPSProcessor *p : {&Big(), &Little()}) {
        // The location starts with a different kind and value 99. This shows that
        // GetReturnLocation overwrites both fields instead of keeping them.
        Location loc;
        loc.kind = kLocRegOffset;
        loc.value = 99;
        ASSERT_TRUE(p->GetReturnLocation(loc));
        EXPECT_EQ(loc.kind, uint32_t(kLocRegister));
        EXPECT_EQ(loc.reg, 2);
        EXPECT_EQ(loc.size, 4);
        EXPECT_EQ(loc.value, 0);
        EXPECT_STREQ(p->GetRegister(loc.reg)->name.Text(), "v0");
    }
}

TEST(MIPSProcessor, ConventionsAndCompilerModel)
{
    MIPSProcessor &p = Big();
    GrowableArray<CallingConvention *> list;
    // A null entry is put in first, so the count of 3 proves the list was replaced rather than
    // appended to.
    list.Append(nullptr);  // whatever the list held is replaced
    ASSERT_TRUE(p.GetCallingConventions(list));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_TRUE(list.Items()[0]->name == "_cdecl");
    EXPECT_TRUE(list.Items()[1]->name == "__thiscall");
    EXPECT_TRUE(list.Items()[2]->name == "__gccthiscall");
    EXPECT_EQ(p.GetDefaultCallingConvention(nullptr), list.Items()[0]);
    EXPECT_EQ(p.FindCallingConvention("_cdecl"), list.Items()[0]);
    EXPECT_EQ(p.FindCallingConvention("__thiscall"), list.Items()[1]);
    // An unknown name gives null instead of falling back to the default convention.
    EXPECT_EQ(p.FindCallingConvention("__stdcall"), nullptr);
    // Each processor has conventions of its own.
    EXPECT_NE(Little().FindCallingConvention("_cdecl"), list.Items()[0]);

    Address a(0x400000);
    // With no processor-specific search, the call reports false and leaves the address where it
    // was.
    EXPECT_FALSE(p.FindNextProcStart(a, nullptr));
    EXPECT_EQ(a.Value(), 0x400000u);
    EXPECT_TRUE(p.IdentifyCompiler(a, nullptr));
    ASSERT_EQ(p.currentCompiler, &p.gccCompiler);
    EXPECT_TRUE(p.currentCompiler->name == "gcc");
    String in, out;
    in.Assign("_Z3fooi");
    // Only a mangled name is rewritten; the "plain" case below passes through unchanged.
    p.gccCompiler.Demangle(in, out);
    EXPECT_NE(std::string(out.Text()), "_Z3fooi");
    in.Assign("plain");
    p.gccCompiler.Demangle(in, out);
    EXPECT_STREQ(out.Text(), "plain");
}

// One DecodeInsn expectation. Only the first words fit into the record's byte buffer, and target
// and gotOffset are checked only when their flag bit is set in flags.
struct DecodeCase {
    std::vector<uint32_t> words;
    bool classified;
    uint32_t flags;
    int length;
    uint64_t target;     // when kInsnDirect
    int32_t gotOffset;   // when kInsnGotCall
    const char *text;
    const char *split;   // mnemonic|operand|operand...
};

// The words lw t9,x(gp) followed by jalr ra,t9 form one 12-byte record with the signed offset
// (0x8010 gives -32752), while a jalr through t8 leaves the lw alone as a 4-byte, unclassified
// record. The bne offset 0xFFF5 is -11 words: 0x400100 + 4 - 44 = 0x4000d8. Words DecodeInsn
// cannot decode print as ".long", whereas Disassemble prints "Unknown opcode" for them.
const DecodeCase kDecodeCases[] = {
    {{0x27BDFFE0}, false, 0, 4, 0, 0, "addiu sp,sp,#0xffffffffffffffe0", "addiu|sp|sp|#0xffffffffffffffe0"},
    {{0x00000000}, false, 0, 4, 0, 0, "sll zero,zero,#0", "sll|zero|zero|#0"},
    {{0x8F998010, 0x0320F809}, true, 0x100002, 12, 0, -32752, "lw t9,-32752(gp)", "lw|t9|-32752(gp)"},
    {{0x8F990010, 0x0320F809}, true, 0x100002, 12, 0, 16, "lw t9,16(gp)", "lw|t9|16(gp)"},
    {{0x8F998010, 0x0300F809}, false, 0, 4, 0, 0, "lw t9,-32752(gp)", "lw|t9|-32752(gp)"},  // jalr t8
    {{0x0C100040}, true, 0x40002, 4, 0x400100, 0, "jal 0x400100", "jal|0x400100"},
    {{0x0320F809}, true, 0x20002, 4, 0, 0, "jalr ra,t9", "jalr|ra|t9"},
    {{0x0040F809}, true, 0x20002, 4, 0, 0, "jalr ra,v0", "jalr|ra|v0"},
    {{0x03E00008, 0x27BD0020}, true, 0x10004, 8, 0, 0, "jr ra", "jr|ra"},
    // Jumps through other registers are switch tables and tail calls.
    {{0x03200008, 0}, true, 0x20001, 8, 0, 0, "jr t9", "jr|t9"},
    {{0x00400008, 0}, true, 0x20001, 8, 0, 0, "jr v0", "jr|v0"},
    {{0x1000FFFF, 0}, true, 0x40001, 8, kAt, 0, "beq zero,zero,0x400100", "beq|zero|zero|0x400100"},
    {{0x10400003, 0}, true, 0x40009, 8, kAt + 16, 0, "beq v0,zero,0x400110", "beq|v0|zero|0x400110"},
    {{0x1635FFF5, 0}, true, 0x40009, 8, kAt - 40, 0, "bne s1,s5,0x4000d8", "bne|s1|s5|0x4000d8"},
    {{0x06000004, 0}, true, 0x40009, 8, kAt + 20, 0, "bltz s0,0x400114", "bltz|s0|0x400114"},
    {{0x1C400002, 0}, true, 0x40009, 8, kAt + 12, 0, "bgtz v0,0x40010c", "bgtz|v0|0x40010c"},
    {{0x08100001, 0}, true, 0x40001, 8, 0x400004, 0, "j 0x400004", "j|0x400004"},
    {{0x50400002, 0}, false, 0, 4, 0, 0, "beql v0,zero,0x40010c", "beql|v0|zero|0x40010c"},
    {{0x04110001, 0}, false, 0, 4, 0, 0, "bgezal zero,0x400108", "bgezal|zero|0x400108"},
    {{0x72042002}, false, 0, 4, 0, 0, "mul a0,s0,a0", "mul|a0|s0|a0"},
    {{0x70A40800}, false, 0, 4, 0, 0, ".long 0x70a40800", ".long|0x70a40800"},
    {{0x7C00003F}, false, 0, 4, 0, 0, ".long 0x7c00003f", ".long|0x7c00003f"},
};

// The operand list ends at its first null entry, and a missing mnemonic prints as "(none)" so the
// comparison fails visibly instead of crashing.
std::string Split(const Instruction &insn)
{
    std::string s = insn.mnemonic ? insn.mnemonic : "(none)";
    for (int i = 0; insn.operands[i]; i++)
        s += std::string("|") + insn.operands[i];
    return s;
}

TEST(MIPSProcessor, DecodeTable)
{
    // Every case runs on both processors. Decode converts the words into each one's byte order, so
    // a single expectation covers both.
    for (const DecodeCase &c : kDecodeCases) {
        for (MIPSProcessor *p : {&Big(), &Little()}) {
            SCOPED_TRACE(std::string(c.text) + " on " + p->name.Text());
            bool classified = false;
            Instruction insn = Decode(*p, c.words, &classified);
            EXPECT_EQ(classified, c.classified);
            EXPECT_EQ(insn.flags, c.flags);
            EXPECT_EQ(insn.length, c.length);
            EXPECT_EQ(insn.mode, 32);
            EXPECT_STREQ(insn.text, c.text);
            EXPECT_EQ(Split(insn), c.split);
            if (c.flags & kInsnDirect) {
                EXPECT_EQ(insn.target.Value(), c.target);
            }
            if (c.flags & kInsnGotCall) {
                EXPECT_EQ(insn.gotOffset, c.gotOffset);
            }
        }
    }
}

TEST(MIPSProcessor, DecodeLeavesOtherFieldsAndClearsOldFlags)
{
    Instruction insn;
    insn.address = Address(kAt);
    // flags is set to all ones and length to 99 beforehand. The checks below then show DecodeInsn
    // clears the old flags and sets the length, while keeping the address.
    insn.flags = 0xFFFFFFFF;
    insn.length = 99;
    std::vector<uint8_t> bytes = Bytes({0x00851021}, true);  // addu v0,a0,a1
    std::memcpy(insn.bytes, bytes.data(), 4);
    EXPECT_FALSE(Big().DecodeInsn(insn));
    EXPECT_EQ(insn.flags, 0u);
    EXPECT_EQ(insn.length, 4);
    EXPECT_EQ(insn.address.Value(), kAt);
    EXPECT_EQ(Split(insn), "addu|v0|a0|a1");
}

TEST(MIPSProcessor, ByteOrders)
{
    const uint8_t big[] = {0x27, 0xBD, 0xFF, 0xE0};
    const uint8_t little[] = {0xE0, 0xFF, 0xBD, 0x27};
    char a[128], b[128];
    Address at(kAt);
    EXPECT_EQ(Big().Disassemble(big, at, a, sizeof(a)), 4);
    EXPECT_EQ(Little().Disassemble(little, at, b, sizeof(b)), 4);
    EXPECT_STREQ(a, "addiu sp,sp,#0xffffffffffffffe0");
    EXPECT_STREQ(b, a);
    // The other processor reads the same bytes as another word.
    EXPECT_EQ(Little().Disassemble(big, at, b, sizeof(b)), 4);
    EXPECT_STRNE(b, a);
    // Translate lays the word out in each processor's order, so the micro-code is the same for
    // both.
    EXPECT_EQ(Translate(Big(), {0x27BDFFE0}), Translate(Little(), {0x27BDFFE0}));
}

TEST(MIPSProcessor, DisassembleCutsToTheBuffer)
{
    const uint8_t bytes[] = {0x27, 0xBD, 0xFF, 0xE0};
    Address at(kAt);
    char text[8];
    std::memset(text, 'x', sizeof(text));
    // An 8-byte buffer holds seven characters and the terminator, so the text stops at "addiu s"
    // without writing past the buffer.
    EXPECT_EQ(Big().Disassemble(bytes, at, text, sizeof(text)), 4);
    EXPECT_STREQ(text, "addiu s");
    // A 1-byte buffer has room for nothing but the terminator.
    EXPECT_EQ(Big().Disassemble(bytes, at, text, 1), 4);
    EXPECT_STREQ(text, "");
    // With no buffer, or with no input bytes, the call still reports a 4-byte instruction.
    EXPECT_EQ(Big().Disassemble(bytes, at, nullptr, 0), 4);
    EXPECT_EQ(Big().Disassemble(nullptr, at, text, sizeof(text)), 4);
    EXPECT_STREQ(text, "Unknown");
    const uint8_t unknown[] = {0x70, 0xA4, 0x08, 0x00};
    char full[64];
    Big().Disassemble(unknown, at, full, sizeof(full));
    EXPECT_STREQ(full, "Unknown opcode 0x70a40800");
}

struct TranslateCase {
    // The length is 4 for a single instruction and 8 when the delay slot is taken into the same
    // translation.
    std::vector<uint32_t> words;  // the first is translated; the second is its delay slot or partner
    int length;
    const char *code;
};

// Temporaries are numbered by the global counter (reset to 0 per case).
const TranslateCase kTranslateCases[] = {
    {{0x27BDFFE0}, 4, "2/4/15(r29,r29,#-32)"},                 // addiu sp,sp,-32
    {{0x00000000}, 4, "45/1(#0:1)"},                           // nop
    {{0x03E00008, 0x27BD0020}, 8, "2/4/15(r29,r29,#32); 38/0()"},  // jr ra; addiu sp,sp,32
    {{0x03200008, 0}, 8, "45/1(#0:1); 36/4(*r25:4)"},          // jr t9
    {{0x0320F809, 0}, 8, "45/1(#0:1); 37/0(*r25:4)"},          // jalr ra,t9
    {{0x0C100040, 0x24040001}, 8, "1/4/15(r4,#1); 37/0(#4194560)"},  // jal with its argument
    {{0x00851021}, 4, "2/4/15(r2,r4,r5)"},                     // addu v0,a0,a1
    {{0x00801025}, 4, "1/4(r2,r4)"},                           // or v0,a0,zero
    {{0x3C1C0002}, 4, "1/4(r28,#131072)"},                     // lui gp,0x2
    {{0x000410C0}, 4, "14/32(r2,r4,#3)"},                      // sll v0,a0,3
    {{0x8CB60000}, 4, "2/4(t1,r5,#0); 1/4(r22,*t1:4)"},        // lw s6,0(a1)
    {{0x8086FFFE}, 4, "2/4(t1,r4,#-2); 1/4(r6,*t1:1)"},        // lb a2,-2(a0)
    {{0x84880004}, 4, "2/4(t1,r4,#4); 1/4(r8,*t1:2)"},         // lh t0,4(a0)
    {{0x92020B60}, 4, "2/4(t1,r16,#2912); 1/1(t2,*t1:1); 7/4(r2,t2,#255)"},  // lbu
    {{0xA6510004}, 4, "2/4(t1,r18,#4); 1/4(*t1:2,r17)"},       // sh s1,4(s2)
    {{0xAFBF001C}, 4, "2/4(t1,r29,#28); 1/4(*t1:4,r31)"},      // sw ra,28(sp)
    {{0x2C830006}, 4, "60/4(r3,r4,#6)"},  // sltiu v1,a0,6
    {{0x2C420001}, 4, "27/4(r2,r2,#0)"},                       // sltiu v0,v0,1
    {{0x0002102B}, 4, "28/4(r2,r2,#0)"},                       // sltu v0,zero,v0
    {{0x0085102B}, 4, "60/4(r2,r4,r5)"},  // sltu
    {{0x0202102A}, 4, "30/4(r2,r16,r2)"},                      // slt v0,s0,v0
    {{0x00A3100A}, 4, "27/32(t1,r3,#0); 4/32(t2,r5,t1); 28/32(t3,r3,#0); 4/32(t4,r2,t3); 8/32(r2,t2,t4)"},
    {{0x10400003, 0x00000000}, 8, "3/4/15(t1,r2,#0); 45/1(#0:1); 26/4(r33,t1,#0); 35/4(#27,#4194576,r33)"},
    {{0x1000FFFF, 0x00000000}, 8, "45/1(#0:1); 36/4(#4194560)"},
    {{0x06000004, 0x8C820000}, 8,
     "26/4/15(r33,r16,#0); 2/4(t1,r4,#0); 1/4(r2,*t1:4); 35/4(#30,#4194580,r33)"},  // bltz, lw in the slot
    {{0x50400002, 0}, 4, "untranslated"},   // beql
    {{0x04110001, 0}, 8, "1/4(r31,#4194568); 45/1(#0:1)"},   // bal .+8: reads the program counter
    {{0x04110003, 0}, 8, "45/1(#0:1); 37/0(#4194576)"},      // bal: its slot, then the call
    {{0x04500001, 0}, 8, "45/1(#0:1); 57/4(@400100)"},       // bltzal v0: the slot, the transfer as assembly
    {{0x0085001A}, 4, "5/4(lo,r4,r5); 6/4(hi,r4,r5)"},        // div zero,a0,a1
    {{0x70A40800}, 4, "untranslated"},      // unknown word
    // A transfer always translates; a slot without a translation of its own
    // is kept as an assembly placeholder at its address, where it runs.
    {{0x10400003}, 8, "3/4/15(t1,r2,#0); 57/4(@400104); 26/4(r33,t1,#0); 35/4(#27,#4194576,r33)"},  // no slot
    {{0x10400003, 0x00001012}, 8,
     "3/4/15(t1,r2,#0); 1/4(r2,lo); 26/4(r33,t1,#0); 35/4(#27,#4194576,r33)"},  // beq; mflo v0
    {{0x0C100040, 0x70A40800}, 8, "57/4(@400104); 37/0(#4194560)"},   // jal; an unknown word
    {{0x03E00008, 0x70A41000}, 8, "57/4(@400104); 38/0()"},           // jr ra; madd
    // A transfer in a slot is unpredictable: kept as assembly, not followed.
    {{0x08100001, 0x1000FFFF}, 8, "57/4(@400104); 36/0(#4194308)"},   // j; b
};

TEST(MIPSProcessor, TranslateTable)
{
    for (const TranslateCase &c : kTranslateCases) {
        for (MIPSProcessor *p : {&Big(), &Little()}) {
            // The trace names the first word by its disassembly and by the processor, so a failing
            // row can be found without counting rows.
            SCOPED_TRACE(std::string(mips_disassemble(kAt, c.words[0])) + " on " + p->name.Text());
            int length = 0;
            EXPECT_EQ(Translate(*p, c.words, &length), c.code);
            EXPECT_EQ(length, c.length);
        }
    }
}

TEST(MIPSProcessor, GotSlotLoadInPicCode)
{
    // In PIC code a load at gp becomes a single GOT-slot read. Without pic the same word is an
    // address sum (0x8010 sign-extends to -32752) followed by a 4-byte load.
    EXPECT_EQ(Translate(Big(), {0x8F998010}, nullptr, true), "1/4(r25,got(-32752))");
    EXPECT_EQ(Translate(Big(), {0x8F998010}, nullptr, false), "2/4(t1,r28,#-32752); 1/4(r25,*t1:4)");
    // Any register loaded at gp in PIC code reads a GOT slot (lw a0).
    EXPECT_EQ(Translate(Little(), {0x8F848010}, nullptr, true), "1/4(r4,got(-32752))");
    // A load at another base register stays a load (lw a0,-32752(sp)).
    EXPECT_EQ(Translate(Little(), {0x8FA48010}, nullptr, true), "2/4(t1,r29,#-32752); 1/4(r4,*t1:4)");
}

// Every micro-instruction owns its locations; a temporary used again is a
// copy naming the same number, and the counter moves once per temporary.
TEST(MIPSProcessor, TemporariesAreCopiedNotShared)
{
    Pools pools;
    // The counter starts at 40 and each temporary takes the next number, so the first is t41. The
    // four temporaries leave the counter at 44.
    gTempCounter = 40;
    InsnCode code;
    code.address = Address(kAt);
    std::vector<uint8_t> bytes = Bytes({0x0202180B}, true);  // movn v1,s0,v0
    ASSERT_TRUE(Big().GenerateCode(code, bytes.data(), 4, &pools.nodes, &pools.locs));
    ASSERT_EQ(code.Count(), 5);
    EXPECT_EQ(gTempCounter, 44);
    std::vector<const Location *> seen;
    for (const MicroInstruction *m : code.items)
        for (const Location *l : {m->a, m->b, m->c})
            if (l) {
                // No Location pointer appears twice, even when two operands name the same
                // temporary.
                for (const Location *s : seen)
                    EXPECT_NE(s, l);
                seen.push_back(l);
            }
    const MicroInstruction *first = code.items.Items()[0];
    const MicroInstruction *second = code.items.Items()[1];
    EXPECT_EQ(first->a->kind, uint32_t(kLocTemp));
    EXPECT_EQ(first->a->value, 41);
    // Equals compares by content: t41 written by the first item and read by the second are
    // separate objects with the same number.
    EXPECT_TRUE(first->a->Equals(second->c));
    EXPECT_EQ(Print(code), "28/32(t41,r2,#0); 4/32(t42,r16,t41); 27/32(t43,r2,#0); 4/32(t44,r3,t43); 8/32(r3,t42,t44)");
}

TEST(MIPSProcessor, GenerateCodeAppendsAndResetsItsFlags)
{
    Pools pools;
    gTempCounter = 0;
    InsnCode code;
    code.address = Address(kAt);
    // The fields are preset to 1 and 12. The results show GenerateCode resets them for the new
    // word, not just adds to them.
    code.translated = 1;
    code.length = 12;
    std::vector<uint8_t> bytes = Bytes({0x7C00003F}, true);  // an unknown word: untranslated
    EXPECT_TRUE(Big().GenerateCode(code, bytes.data(), 4, &pools.nodes, &pools.locs));
    EXPECT_EQ(code.translated, 0);
    EXPECT_EQ(code.length, 4);
    EXPECT_EQ(code.Count(), 0);
    // The processor keeps the pools from its last call.
    EXPECT_EQ(Big().nodePool, &pools.nodes);
    EXPECT_EQ(Big().locPool, &pools.locs);
    // Too few bytes, or none.
    EXPECT_TRUE(Big().GenerateCode(code, bytes.data(), 3, &pools.nodes, &pools.locs));
    EXPECT_EQ(code.translated, 0);
    EXPECT_TRUE(Big().GenerateCode(code, nullptr, 8, &pools.nodes, &pools.locs));
    EXPECT_EQ(code.translated, 0);
    EXPECT_EQ(code.Count(), 0);
}

// Pools that cannot give records leave the instruction untranslated.
TEST(MIPSProcessor, MissingPoolsLeaveTheInstructionUntranslated)
{
    // The error count is cleared before and after, so the count checked here belongs only to this
    // test.
    ResetReportedErrors();
    InsnCode code;
    code.address = Address(kAt);
    std::vector<uint8_t> bytes = Bytes({0x27BDFFE0}, true);
    EXPECT_TRUE(Big().GenerateCode(code, bytes.data(), 4, nullptr, nullptr));
    EXPECT_EQ(code.translated, 0);
    EXPECT_EQ(code.Count(), 0);
    // A location pool with 1-byte records cannot hold a Location. Translation then fails with a
    // reported error rather than writing past a record.
    PoolAllocator tiny{"mips.tiny", 1};
    PoolAllocator nodes{"mips.nodes2", sizeof(MicroInstruction)};
    EXPECT_TRUE(Big().GenerateCode(code, bytes.data(), 4, &nodes, &tiny));
    EXPECT_EQ(code.translated, 0);
    EXPECT_EQ(code.Count(), 0);
    EXPECT_GT(ReportedErrorCount(), 0);
    ResetReportedErrors();
}

// Random bytes through both processors: no crash, bounded results.
TEST(MIPSProcessor, RandomBytes)
{
    // A fixed seed makes any failure repeat on every run.
    std::mt19937 rng(5107);
    Pools pools;
    for (int n = 0; n < 20000; n++) {
        // Bit 0 of n alternates the processor, and bit 1 turns pic on (value 2) for half the runs,
        // so every combination is covered.
        MIPSProcessor &p = n & 1 ? Big() : Little();
        Instruction insn;
        // Addresses are kept 4-byte aligned, as the processors require.
        insn.address = Address(rng() & ~3u);
        for (int i = 0; i < 16; i++)
            insn.bytes[i] = uint8_t(rng());
        p.DecodeInsn(insn);
        ASSERT_TRUE(insn.length == 4 || insn.length == 8 || insn.length == 12);
        ASSERT_LT(std::strlen(insn.text), sizeof(insn.text));
        ASSERT_NE(insn.mnemonic, nullptr);
        InsnCode code;
        code.address = insn.address;
        p.pic = uint8_t(n & 2);
        // Byte counts from 0 to 16 include too-short inputs, which must still succeed with length
        // 4 or 8.
        ASSERT_TRUE(p.GenerateCode(code, insn.bytes, uint16_t(rng() % 17), &pools.nodes, &pools.locs));
        ASSERT_TRUE(code.length == 4 || code.length == 8);
        ASSERT_EQ(code.translated != 0, code.Count() > 0);
        for (const MicroInstruction *m : code.items)
            ASSERT_NE(m->op, 0u);
    }
    // Both shared processors are put back to non-PIC for the tests that follow.
    Big().pic = Little().pic = 0;
}

TEST(MIPSProcessor, RegistryFindsBothByExactName)
{
    // The makers make their processor once.
    EXPECT_EQ(CreateMIPSProcessor(), CreateMIPSProcessor());
    EXPECT_EQ(CreateMIPSLEProcessor(), CreateMIPSLEProcessor());
    EXPECT_NE(CreateMIPSProcessor(), CreateMIPSLEProcessor());
    // The MIPS makers are the third and fourth entries of the maker table.
    EXPECT_EQ(kProcessorMakers[2], &CreateMIPSProcessor);
    EXPECT_EQ(kProcessorMakers[3], &CreateMIPSLEProcessor);

    EXPECT_EQ(gWorkspace.FindProcessor("MIPS"), CreateMIPSProcessor());
    EXPECT_EQ(gWorkspace.FindProcessor("MIPSLE"), CreateMIPSLEProcessor());
    // Lookup is by exact name: case changes and a trailing space give null.
    EXPECT_EQ(gWorkspace.FindProcessor("mips"), nullptr);
    EXPECT_EQ(gWorkspace.FindProcessor("MIPSle"), nullptr);
    EXPECT_EQ(gWorkspace.FindProcessor("MIPS "), nullptr);

    // Third and fourth: after the x86 processors (where they are built),
    // before every other.
    int before = (kProcessorMakers[0]() != nullptr) + (kProcessorMakers[1]() != nullptr);
    const GrowableArray<Processor *> &list = gWorkspace.processors;
    ASSERT_GE(list.Count(), before + 2);
    EXPECT_EQ(list.Items()[before], CreateMIPSProcessor());
    EXPECT_EQ(list.Items()[before + 1], CreateMIPSLEProcessor());
    // Only when both earlier makers produce processors do the MIPS pair sit at indices 2 and 3.
    if (before == 2) {
        EXPECT_EQ(list.Items()[2], CreateMIPSProcessor());
        EXPECT_EQ(list.Items()[3], CreateMIPSLEProcessor());
    }
}

}  // namespace
