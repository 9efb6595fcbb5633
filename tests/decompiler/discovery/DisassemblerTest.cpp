// The listing of one instruction: symbol, source and label lines with
// their page limit, the columns of the instruction line, links and
// annotations of the addresses it names, jump-table targets, micro-code,
// and the two failures.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "binfile/LineTable.h"
#include "binfile/Module.h"
#include "decompiler/discovery/Disassembler.h"
#include "processors/UnknownCPU.h"
#include "tests/decompiler/WalkTestSupport.h"
#include "tests/support/TestVariable.h"

namespace {

using namespace walktest;

// One listing call: its text, answer and the values written back.
struct Listing {
    std::string text;
    int answer = 0;
    int length = 0;
    Address address;
};

class DisassemblerTest : public ::testing::Test {
protected:
    BinaryFile &Open() { return program.Open(); }

    // Converts an absolute address to an offset from kBase before listing, so the address must not
    // lie below kBase; for example, kBase + 0x20 lists offset 0x20.
    Listing List(uint64_t address, int linesLeft = 20, const DisasmSwitches &switches = DisasmSwitches(),
                 const char *options = "")
    {
        return ListOffset(static_cast<uint32_t>(address - kBase), linesLeft, switches, options);
    }
    Listing ListOffset(uint32_t offset, int linesLeft = 20, const DisasmSwitches &switches = DisasmSwitches(),
                       const char *options = "")
    {
        Listing result;
        String text("");
        // A sentinel that no real instruction length takes, so a test can see that Disassemble
        // wrote the length back; every test here expects a positive value.
        result.length = -7;
        Disassembler disassembler;
        // sourceLine is a member, so the last source line shown carries over from one call to the
        // next within a test; the source-line test depends on this.
        result.answer = disassembler.Disassemble(&program.image.File(), sources, offset, result.address, linesLeft,
                                                 text, result.length, sourceLine, options, switches);
        result.text = text.Text();
        return result;
    }

    // Only the instruction text: no columns, no source lines.
    static DisasmSwitches TextOnly()
    {
        DisasmSwitches s;
        // The chained assignment clears all four column and source switches and leaves the others,
        // such as microcode, at their defaults.
        s.offsets = s.addresses = s.bytes = s.source = false;
        return s;
    }

    Symbol proc{kSymProc, Address(kBase + 0x20)}; // a procedure, owned by its list in the engine
    CodeDataProgram program;
    DisasmSources sources;
    // -1 means no source line has been shown yet; the source-line test sets it back to -1 to start
    // over.
    int sourceLine = -1;
};

TEST_F(DisassemblerTest, SymbolLabelAndReferenceLinesComeBeforeTheInstruction)
{
    // Five calls to kBase + 0x20: the references take two lines.
    for (int i = 0; i < 5; ++i) {
        // A call is five bytes, so the displacement is the target less the end of the call; for i
        // = 1, at is kBase + 5 and the displacement is 0x20 - 5 - 5 = 0x16.
        const uint64_t at = kBase + 5 * static_cast<uint64_t>(i);
        program.Code(at, Join({0xE8}, Le32(kBase + 0x20 - at - 5)));
    }
    program.Code(kBase + 0x20, {0xC3});
    BinaryFile &file = Open();
    // The comment and the name below carry '@', which the listing doubles because '@' opens its
    // links.
    file.symbols.AddComment(Address(kBase + 0x20), "mail me @ home");
    proc.name = file.symbols.AddName("pr@c", &proc);
    file.symbols.AddSymbolAt(Address(kBase + 0x20), &proc);
    Function *function = new Function(Address(kBase + 0x20));
    function->name = file.symbols.AddName("f", function);
    Variable *parameter = new TestVariable;
    parameter->name = file.symbols.AddName("n", parameter);
    file.symbols.Adopt(parameter);
    function->AddParameter(parameter);
    file.symbols.AddProc(function);
    file.symbols.AddLabel(Address(kBase + 0x20), "entry");
    // Walking from kBase and then computing cross-references gives kBase + 0x20 its five
    // referencing calls; the listing sees them only through sources.walker.
    program.walker.Walk(Address(kBase));
    program.walker.ComputeXRefs();
    sources.walker = &program.walker;

    // The options string is copied into every @dis link that the listing writes, as the expected
    // Refs lines show.
    const Listing listing = List(kBase + 0x20, 20, TextOnly(), "-l 9 ");
    EXPECT_EQ(listing.text,
              "//   mail me @@ home\n"
              "//pr@@c()\n"
              "//_unknown_type_ f(_unknown_type_ n);\n"
              "               entry:\n"
              "L00010020:     // Refs: @dis -l 9  0x00010000@L00010000@  @dis -l 9  0x00010005@L00010005@  "
              "@dis -l 9  0x0001000A@L0001000A@  @dis -l 9  0x0001000F@L0001000F@  \n"
              "               //       @dis -l 9  0x00010014@L00010014@  \n"
              "ret \n");
    // The text has seven lines and the answer is six: the answer counts the lines written less
    // one.
    EXPECT_EQ(listing.answer, 6);
    // The length is that of the one-byte ret, even though the text holds several lines.
    EXPECT_EQ(listing.length, 1);
    EXPECT_EQ(listing.address, Address(kBase + 0x20));

    // A page with room for two lines ends inside the symbol lines: the
    // answer counts the lines written, less one, and the last has no end.
    const Listing cut = List(kBase + 0x20, 2, TextOnly());
    EXPECT_EQ(cut.text, "//   mail me @@ home\n//pr@@c()");
    EXPECT_EQ(cut.answer, 1);
    EXPECT_EQ(cut.length, 1);

    // The walker of another file gives no label line here.
    CodeDataProgram other;
    other.Open();
    sources.walker = &other.walker;
    // With a walker that knows none of these references, the listing has two fewer lines, so the
    // answer drops from 6 to 4.
    EXPECT_EQ(List(kBase + 0x20, 20, TextOnly()).answer, 4);
}

TEST_F(DisassemblerTest, ColumnsOfTheInstructionLine)
{
    program.Code(kBase + 0x10, {0xB8, 0x01, 0x00, 0x00, 0x00}); // mov eax, 0x1
    Open();
    const int max = program.cpu->GetMaxInsnLength();
    // The byte column is padded to the width of the longest instruction plus one, at two
    // characters per byte; with a maximum of 15, a five-byte mov gets 2 * 11 = 22 spaces.
    const std::string pad(static_cast<size_t>(2 * (max + 1 - 5)), ' ');
    struct Case {
        bool offsets, addresses, bytes;
        std::string line;
    } cases[] = {
        {true, true, true, " 00000010:  0x00010010: B801000000" + pad + "mov eax, 0x00000001"},
        {false, false, true, "B801000000" + pad + "mov eax, 0x00000001"},
        {true, false, false, " 00000010: mov eax, 0x00000001"},
        {false, true, false, " 0x00010010: mov eax, 0x00000001"},
    };
    for (const Case &c : cases) {
        DisasmSwitches s = TextOnly();
        s.offsets = c.offsets;
        s.addresses = c.addresses;
        s.bytes = c.bytes;
        const Listing listing = List(kBase + 0x10, 20, s);
        // Streaming the three switches into the failure message names the case that failed.
        EXPECT_EQ(listing.text, c.line + "\n") << c.offsets << c.addresses << c.bytes;
        EXPECT_EQ(listing.answer, 0);
        // The answer of 0 means one line, and the length is the five bytes of mov eax, imm32.
        EXPECT_EQ(listing.length, 5);
    }
    // The only line of the page has no line end.
    EXPECT_EQ(List(kBase + 0x10, 1, TextOnly()).text, "mov eax, 0x00000001");
}

TEST_F(DisassemblerTest, AddressesBecomeLinksWithAnnotations)
{
    program.Code(kBase + 0x00, {0x68, 0x00, 0x00, 0x02, 0x00});       // push kData (a string)
    program.Code(kBase + 0x05, {0xE8, 0x06, 0x00, 0x00, 0x00});       // call kBase + 0x10 (named)
    program.Code(kBase + 0x0A, {0xA1, 0x10, 0x00, 0x02, 0x00});       // mov eax, [kData + 0x10] (a float)
    program.Code(kBase + 0x0F, {0xC3});
    // 0x500000 lies in no section, so it stays a plain number with no link.
    program.Code(kBase + 0x20, {0x68, 0x00, 0x00, 0x50, 0x00});       // push 0x500000 (nowhere)
    // The string holds a quote, a tab, an '@' and a newline, which the annotation shows escaped,
    // with the '@' doubled.
    program.image.Put(0x100, {'a', '"', 'b', '\t', '@', '\n', 'c', 'd', 0});
    program.DataWord(kData + 0x10, 0x3FC00000); // 1.5f
    BinaryFile &file = Open();
    file.symbols.AddLabel(Address(kData), "");
    // A length of 9 covers the eight characters and the terminating zero.
    file.symbols.AddRange(Address(kData), AddrRange::kString)->length = 9;
    file.symbols.AddLabel(Address(kData + 0x10), "");
    file.symbols.AddRange(Address(kData + 0x10), AddrRange::kFloat4)->length = 4;
    file.symbols.AddLabel(Address(kBase + 0x10), "he@lper");

    struct Case {
        uint64_t address;
        const char *line;
    } cases[] = {
        {kBase + 0x00, "push dword @hd -a 0x00020000@M00020000@ {\"a\\\"b\\t@@\\ncd\"}"},
        {kBase + 0x05, "call @dis -m  -a 0x00010010@L00010010@  {he@@lper}"},
        {kBase + 0x0A, "mov eax, [@hd -a 0x00020010@M00020010@ {1.500000}]"},
        {kBase + 0x20, "push dword 0x00500000"},
    };
    // The "-m " option appears only in @dis links to code, not in @hd links to data.
    for (const Case &c : cases)
        EXPECT_EQ(List(c.address, 20, TextOnly(), "-m ").text, std::string(c.line) + "\n") << c.line;
}

TEST_F(DisassemblerTest, JumpTableTargetsAreListedAndCut)
{
    // The ModRM and SIB bytes 0x24 0x85 encode [eax*4 + disp32], with kData as the displacement.
    program.Code(kBase, {0xFF, 0x24, 0x85, 0x00, 0x00, 0x02, 0x00}); // jmp [eax*4+kData]
    BinaryFile &file = Open();
    IndirectJump *jump = file.symbols.indirectJumps.AddJump(Address(kBase), Address(kData));
    jump->AddTarget(Address(kBase + 0x10));
    jump->AddTarget(Address(0x500000));
    const std::string text = List(kBase, 20, TextOnly()).text;
    // The target inside the code becomes a link, while 0x500000, which lies in no section, stays
    // plain.
    EXPECT_NE(text.find("  // to @dis  -a 0x00010010@L00010010@, 0x00500000\n"), std::string::npos) << text;

    // Many targets: cut with "..." once the text passes 488 characters.
    for (uint64_t t = 0x600000; t < 0x600000 + 100; ++t)
        jump->AddTarget(Address(t));
    // With 102 targets the text is cut: it ends with "..." and never reaches the last target,
    // 0x600063.
    const std::string many = List(kBase, 20, TextOnly()).text;
    ASSERT_GE(many.size(), 5u);
    EXPECT_EQ(many.substr(many.size() - 4), "...\n");
    EXPECT_EQ(many.find("0x00600063"), std::string::npos);
}

TEST_F(DisassemblerTest, SourceLinesOfEveryProjectFileShownOncePerLineNumber)
{
    BinaryFile &file = Open();
    Module *module = new Module(&file, "m");
    file.symbols.AddModule(module);
    SourceFile *source = module->AddSourceFile("/build@home/a.c");
    source->lines.AddLine(source, Address(kBase), 7);
    source->lines.AddLine(source, Address(kBase + 2), 8);
    source->lines.AddLine(source, Address(kBase + 4), 9);
    source->lines.Sort();
    GrowableArray<BinaryFile *> files;
    files.Append(&file);
    // The listing looks for source lines in every file of this list.
    sources.files = &files;

    DisasmSwitches withSource = TextOnly();
    withSource.source = true;
    EXPECT_EQ(List(kBase, 20, withSource).text, "//  File: '/build@@home/a.c', line 7\nnop \n");
    // sourceLine still holds 7 from the call before, so no File line is written again.
    EXPECT_EQ(List(kBase + 1, 20, withSource).text, "nop \n"); // still line 7
    EXPECT_EQ(List(kBase + 2, 20, withSource).text, "//  File: '/build@@home/a.c', line 8\nnop \n");
    sourceLine = -1;
    EXPECT_EQ(List(kBase + 2, 20, TextOnly()).text, "nop \n"); // the switch is off
}

TEST_F(DisassemblerTest, MicrocodeOrAssemblyStatement)
{
    program.Code(kBase, {0xB8, 0x01, 0x00, 0x00, 0x00}); // mov eax, 0x1
    program.Code(kBase + 5, {0xF3, 0x6C});                // rep insb: not translated
    Open();
    DisasmSwitches micro = TextOnly();
    micro.microcode = true;
    EXPECT_EQ(List(kBase, 20, micro).text, "__eax = 1\n");
    // An instruction that has no micro-code translation is written as an asm statement holding its
    // assembly text.
    EXPECT_EQ(List(kBase + 5, 20, micro).text, "asm(\" rep insb  \");\n");
}

TEST_F(DisassemblerTest, FailuresWriteOneLineAndMoveOnByOne)
{
    Open();
    const Listing unmapped = ListOffset(0x5000);
    EXPECT_EQ(unmapped.text, "Offset not mapped to a section.\n");
    // Each failure writes one line, answers 1 and reports a length of 1, so the caller moves on by
    // one byte.
    EXPECT_EQ(unmapped.answer, 1);
    EXPECT_EQ(unmapped.length, 1);

    class NoLengthCpu : public UnknownCPU {
    public:
        int GetMaxInsnLength() override { return 0; }
    } noLength;
    // A maximum instruction length of 0 makes the listing fail with the second message.
    program.image.File().processor = &noLength;
    const Listing undefined = List(kBase);
    EXPECT_EQ(undefined.text, "No max instruction length. Is Cpu defined?\n");
    EXPECT_EQ(undefined.answer, 1);
    EXPECT_EQ(undefined.length, 1);
    // The original processor is put back because noLength is a local that goes away when the test
    // ends.
    program.image.File().processor = program.cpu;
}

TEST(MakePrintable, DoublesAtAndHidesControlBytes)
{
    struct Case {
        const char *text;
        const char *printable;
    } cases[] = {
        {"", ""},
        {"a@b@@", "a@@b@@@@"},
        {"x\ty", "x y"},
        {"\x01\x7f\xff~ ", "...~ "},
    };
    for (const Case &c : cases) {
        // 32 bytes hold the longest expected result, eight characters plus the terminating zero.
        char target[32];
        // The return value is the length of the printable text: '@' is doubled, a tab becomes a
        // space, and bytes below 0x20 or from 0x7F up become '.'.
        EXPECT_EQ(MakePrintable(target, c.text), static_cast<int>(std::strlen(c.printable)));
        EXPECT_STREQ(target, c.printable);
    }
    char untouched[4] = "abc";
    // A null source returns 0 and leaves the target as it was.
    EXPECT_EQ(MakePrintable(untouched, nullptr), 0);
    EXPECT_STREQ(untouched, "abc");
}

} // namespace
