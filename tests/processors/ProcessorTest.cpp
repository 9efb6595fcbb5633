// Base behaviour of Processor: registers, text, decoding defaults, the
// convention lookup and the micro-instruction helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/PoolAllocator.h"
#include "foundation/ReportError.h"
#include "ircore/ExprNodeKind.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "ircore/TempCounter.h"
#include "tests/processors/TestProcessor.h"

namespace {

// A fresh TestProcessor shows the base defaults: no pointer size, no pic, and four as the
// alignment and both length limits; SetName replaces the name the constructor assigned.
TEST(ProcessorTest, BaseDefaults)
{
    TestProcessor p;
    EXPECT_EQ(p.property1, 0);
    EXPECT_EQ(p.defaultInsnLength, 1);
    EXPECT_EQ(p.property3, 1);
    EXPECT_EQ(p.property4, 1);
    EXPECT_EQ(p.pointerSize, 0);
    EXPECT_EQ(p.pic, 0);
    EXPECT_EQ(p.GetInsnAlignment(), 4);
    EXPECT_EQ(p.GetMinInsnLength(), 4);
    EXPECT_EQ(p.GetMaxInsnLength(), 4);
    p.SetName("renamed");
    EXPECT_STREQ(p.name.Text(), "renamed");
}

// Error reports are reset first so that the final count shows that lookups outside 0..2, including
// 46 which another table names, answer null without reporting anything.
TEST(ProcessorTest, RegisterLookupsOutOfRangeAnswerNone)
{
    TestProcessor p;
    ResetReportedErrors();
    EXPECT_EQ(p.GetRegisterCount(), 3);
    EXPECT_EQ(p.GetRegister(0), &p.eax);
    EXPECT_EQ(p.GetRegister(2), &p.al);
    // A number a table names but the list lacks (fp0 is 46 on a 37-register list).
    for (int number : {-1, 3, 46, 0x10000})
        EXPECT_EQ(p.GetRegister(number), nullptr) << number;
    EXPECT_EQ(ReportedErrorCount(), 0);
}

// Root follows alias links al -> ax -> eax; GetRootRegister answers the root's number and passes
// 46, which is outside the list, through unchanged.
TEST(ProcessorTest, AliasChainsEndAtTheRoot)
{
    TestProcessor p;
    EXPECT_EQ(p.al.Root(), &p.eax);
    EXPECT_EQ(p.GetRootRegister(2), 0);
    EXPECT_EQ(p.GetRootRegister(0), 0);
    EXPECT_EQ(p.GetRootRegister(46), 46);
    // A broken table with a cycle still ends.
    p.eax.alias = &p.al;
    Register *root = p.al.Root();
    EXPECT_TRUE(root == &p.eax || root == &p.ax || root == &p.al);
}

// Base Disassemble writes "Unknown", cut to fit the buffer with its NUL ("Unk" in 4 bytes), and
// answers 4 in every case, even with no buffer.
TEST(ProcessorTest, BaseDisassembleWritesUnknown)
{
    TestProcessor p;
    const uint8_t bytes[4] = {0x90, 0x90, 0x90, 0x90};
    Address at(0x1000);
    char text[32];
    EXPECT_EQ(p.Disassemble(bytes, at, text, sizeof text), 4);
    EXPECT_STREQ(text, "Unknown");
    char small[4];
    EXPECT_EQ(p.Disassemble(bytes, at, small, sizeof small), 4);
    EXPECT_STREQ(small, "Unk");
    EXPECT_EQ(p.Disassemble(bytes, at, nullptr, 0), 4);
}

// The fields are set first so the test can see that base DecodeInsn returns false, resets the
// record and leaves a length of 1.
TEST(ProcessorTest, BaseDecodeClearsTheRecord)
{
    TestProcessor p;
    Instruction insn;
    insn.address = Address(0x400000);
    insn.mode = 32;
    insn.flags = kInsnCall | kInsnDirect;
    strcpy(insn.text, "call 0x10");
    insn.SplitOperands();
    EXPECT_FALSE(p.DecodeInsn(insn));
    EXPECT_EQ(insn.length, 1);
    EXPECT_EQ(insn.address, Address());
    EXPECT_EQ(insn.mode, 0);
    EXPECT_EQ(insn.flags, 0u);
    EXPECT_EQ(insn.text[0], 0);
    EXPECT_EQ(insn.mnemonic, nullptr);
}

// Whatever the location held, GetReturnLocation rewrites it as offset 0 from register 1, the
// register TestProcessor answers for the stack pointer.
TEST(ProcessorTest, ReturnLocationIsTheStackPointer)
{
    TestProcessor p;
    Location loc;
    loc.kind = kLocConstant;
    loc.value = 99;
    EXPECT_TRUE(p.GetReturnLocation(loc));
    EXPECT_EQ(loc.kind, uint32_t(kLocRegOffset));
    EXPECT_EQ(loc.reg, 1);
    EXPECT_EQ(loc.value, 0);
}

// One value per register, in list order and with both flags clear; the caller owns them and frees
// them with DeleteAll.
TEST(ProcessorTest, GetRegistersAppendsOneValuePerRegister)
{
    TestProcessor p;
    GrowableArray<RegisterValue *> values;
    p.GetRegisters(values);
    ASSERT_EQ(values.Count(), 3);
    EXPECT_EQ(values[0]->reg, &p.eax);
    EXPECT_EQ(values[2]->reg, &p.al);
    EXPECT_EQ(values[1]->flag1 | values[1]->flag2, 0);
    values.DeleteAll();
}

// The lookup goes through GetCallingConventions, finds nothing while that answers false, prefers
// the last of two namesakes, matches case and full length exactly, and answers null for a null
// name; p deletes all three in its destructor.
TEST(ProcessorTest, FindCallingConventionSearchesFromTheEnd)
{
    TestProcessor p;
    CallingConvention *first = new CallingConvention("_cdecl");
    CallingConvention *other = new CallingConvention("__stdcall");
    CallingConvention *last = new CallingConvention("_cdecl");
    p.conventions.Append(first);
    p.conventions.Append(other);
    p.conventions.Append(last);
    // The base list answers false: nothing is found.
    EXPECT_EQ(p.FindCallingConvention("_cdecl"), nullptr);
    p.listsConventions = true;
    EXPECT_EQ(p.FindCallingConvention("_cdecl"), last);
    EXPECT_EQ(p.FindCallingConvention("__stdcall"), other);
    EXPECT_EQ(p.FindCallingConvention("__STDCALL"), nullptr);
    EXPECT_EQ(p.FindCallingConvention("_cdec"), nullptr);
    EXPECT_EQ(p.FindCallingConvention(nullptr), nullptr);
}

// Hands the pools to TestProcessor, whose GenerateCode only stores them for the New* helpers, and
// resets gTempCounter and the error count so each test starts from zero.
class MicroHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        p.GenerateCode(code, nullptr, 0, &nodes, &locs);
        gTempCounter = 0;
        ResetReportedErrors();
    }

    TestProcessor p;
    InsnCode code;
    PoolAllocator nodes{"test.nodes", sizeof(MicroInstruction)};
    PoolAllocator locs{"test.locs", sizeof(Location)};
};

TEST_F(MicroHelpersTest, NodesAndLocations)
{
    // A new node carries only the given op and value; its flags, compare kind and operands are
    // zero.
    MicroInstruction *m = p.NewNode(kExprAssign, 4);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->op, uint32_t(kExprAssign));
    EXPECT_EQ(m->value, 4);
    EXPECT_EQ(m->flagsMask, 0);
    EXPECT_EQ(m->compareKind, 0);
    EXPECT_EQ(m->a, nullptr);
    EXPECT_EQ(m->b, nullptr);
    EXPECT_EQ(m->c, nullptr);

    // The size comes from the register's width: register 1 is ax, 16 bits, so the size is 2 bytes.
    Location *reg = p.NewRegisterLoc(1);
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->kind, uint32_t(kLocRegister));
    EXPECT_EQ(reg->reg, 1);
    EXPECT_EQ(reg->size, 2);
    EXPECT_EQ(reg->value, 0);
    EXPECT_EQ(reg->address, Address());

    Location *c = p.NewConstLoc(-5, 4);
    EXPECT_EQ(c->kind, uint32_t(kLocConstant));
    EXPECT_EQ(c->value, -5);
    EXPECT_EQ(c->size, 4);

    m->a = reg;
    m->b = c;
    EXPECT_TRUE(code.Append(m));
    EXPECT_EQ(code.Count(), 1);
    EXPECT_EQ(code.length, 1);
    EXPECT_EQ(code.translated, 0);
    EXPECT_EQ(ReportedErrorCount(), 0);
}

TEST_F(MicroHelpersTest, TemporariesAreNumberedFromTheCounter)
{
    // Each temporary takes the next counter value: from 0, t1 gets 1 and t2 gets 2, leaving the
    // counter at 2.
    Location *t1 = p.NewTempLoc(4);
    Location *t2 = p.NewTempLoc(1);
    EXPECT_EQ(t1->kind, uint32_t(kLocTemp));
    EXPECT_EQ(t1->value, 1);
    EXPECT_EQ(t1->size, 4);
    EXPECT_EQ(t2->value, 2);
    EXPECT_EQ(gTempCounter, 2);
}

// A number the list lacks still gives a location, with size 0 and no error; -1 and 0x10000 each
// answer null and report one error, so the count reaches 2.
TEST_F(MicroHelpersTest, RegisterNumberOutsideTheListGivesNoDanglingRegister)
{
    // The location is made with an unknown size; nothing reads past the list.
    Location *fp0 = p.NewRegisterLoc(46);
    ASSERT_NE(fp0, nullptr);
    EXPECT_EQ(fp0->reg, 46);
    EXPECT_EQ(fp0->size, 0);
    EXPECT_EQ(ReportedErrorCount(), 0);
    // Numbers no location can hold answer none.
    EXPECT_EQ(p.NewRegisterLoc(-1), nullptr);
    EXPECT_EQ(p.NewRegisterLoc(0x10000), nullptr);
    EXPECT_EQ(ReportedErrorCount(), 2);
}

TEST_F(MicroHelpersTest, EmptyRegisterListIsFilledOnFirstUse)
{
    // Built without registers; GenerateCode does not fill them, so the first NewRegisterLoc fills
    // the list (eax, 32 bits, gives size 4), and the later call does not fill it again.
    TestProcessor lazy("lazy", false);
    lazy.GenerateCode(code, nullptr, 0, &nodes, &locs);
    EXPECT_EQ(lazy.GetRegisterCount(), 0);
    Location *loc = lazy.NewRegisterLoc(0);
    EXPECT_EQ(loc->size, 4);
    EXPECT_EQ(lazy.GetRegisterCount(), 3);
    lazy.NewRegisterLoc(2);
    EXPECT_EQ(lazy.initCalls, 1);
}

TEST_F(MicroHelpersTest, MissingOrSmallPoolsAnswerNone)
{
    // The node pool has 8-byte items and the location pool is missing, so each of the four helpers
    // answers null and reports one error, and the temp counter does not advance.
    PoolAllocator tiny("test.tiny", 8);
    p.GenerateCode(code, nullptr, 0, &tiny, nullptr);
    EXPECT_EQ(p.NewNode(kExprAdd, 0), nullptr);
    EXPECT_EQ(p.NewRegisterLoc(0), nullptr);
    EXPECT_EQ(p.NewTempLoc(4), nullptr);
    EXPECT_EQ(p.NewConstLoc(1, 4), nullptr);
    EXPECT_EQ(gTempCounter, 0);
    EXPECT_EQ(ReportedErrorCount(), 4);
}

} // namespace
