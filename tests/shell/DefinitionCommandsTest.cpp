// Tests of the annotation and definition commands: their failure texts,
// the lines they record, what they enter in the symbol table, the redraw
// of the disassembly page, and that every recorded correction is in the
// file once for each time it was recorded, however often the analysis and
// the replays of "open" run, and after the project is saved and loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/IndirectJumpTable.h"
#include "binfile/Section.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "decompiler/ProcList.h"
#include "processors/Processor.h"
#include "shell/Command.h"
#include "shell/HyperTextView.h"
#include "shell/Project.h"
#include "shell/Workspace.h"
#include "tests/support/RecordingShellTest.h"

namespace {

// Directory of the fixture files, fixed at build time by the ZAV_FIXTURES_DIR macro;
// RawProjectTest reads the ARM image and the declarations file from under it.
const std::string kFixtures = ZAV_FIXTURES_DIR;

// Stands in for a command while it lives (it sits at the head of the
// command list): counts its runs and asks the probe what it sees then.
class ProbeCommand : public Command {
public:
    // The empty third argument gives the probe no view spec, and its help text is a placeholder.
    explicit ProbeCommand(const char *name) : Command(name, "Test.", "") {}
    // Unlinks and frees its list node only while it is still the head of gCommandList, so a probe
    // on the stack leaves no node pointing at it once the test ends; if a command was added after
    // it, its node stays in the list.
    ~ProbeCommand() override
    {
        if (gCommandList && gCommandList->command == this) {
            CommandListNode *node = gCommandList;
            gCommandList = node->next;
            delete node;
        }
    }
    // Ignores its arguments and, when a probe function is set, stores what it returns at the
    // moment of each run; that lets a test see the state at each redraw of the page, not only the
    // final state.
    bool Execute(char *, Workspace &) override
    {
        ++runs;
        if (probe)
            seen.push_back(probe());
        return true;
    }
    int runs = 0;
    // When this is null, the command only counts its runs.
    int (*probe)() = nullptr;
    std::vector<int> seen;
};

// Each test starts from the recording shell with a command view, and the workspace's debug options
// path points at a file that does not exist.
class DefinitionCommandsTest : public RecordingShellTest {
protected:
    void SetUp() override
    {
        RecordingShellTest::SetUp();
        AddCommandView();
        // Copied into a std::string so that TearDown can put the old text back after Assign has
        // replaced it.
        savedOptions_ = gWorkspace.debugOptionsPath.Text();
        gWorkspace.debugOptionsPath.Assign("/nonexistent/zavtest/zav.txt");
    }
    void TearDown() override
    {
        gWorkspace.debugOptionsPath.Assign(savedOptions_.c_str());
        RecordingShellTest::TearDown();
    }

    // A main file that is not on disk, with one executable section
    // 0x1000-0x1FFF, active and in the project.
    BinaryFile *AddMainFile()
    {
        BinaryFile *file = new BinaryFile("/nonexistent/zavtest/main.bin");
        file->processor = gWorkspace.FindProcessor("x86");
        // Offset 0 and size 0x1000 with start 0x1000 make the section cover 0x1000 through 0x1FFF,
        // so 0xFFF and 0x2000 in the failure cases lie just outside it.
        Section *text = new Section(file, 0, 0x1000);
        text->start = Address(0x1000);
        text->flags = kSectRead | kSectExecute;
        file->AddSection(text);
        gWorkspace.project->AddFile(file);
        // Without an active file, each command in the first failure table other than the one
        // missing its address answers with kNoFile.
        gWorkspace.activeFile = file;
        return file;
    }

    // Runs the command itself with a String as its output, so that the
    // texts meant for a tree view can be read too.
    bool Run(const std::string &line, std::string *text = nullptr)
    {
        // The name is everything before the first space, and the arguments are everything after
        // it. For example, "add-proc 0x1100 helper" gives the name "add-proc" and the arguments
        // "0x1100 helper"; a line with no space has empty arguments.
        const size_t blank = line.find(' ');
        const std::string name = line.substr(0, blank);
        std::vector<char> arguments;
        if (blank != std::string::npos)
            arguments.assign(line.begin() + static_cast<long>(blank) + 1, line.end());
        // Execute takes a writable, NUL-terminated char buffer, so the arguments are copied into a
        // vector that ends in '\0' rather than passed as the string's own storage.
        arguments.push_back('\0');
        String out("");
        // The previous output stream is put back after the call, whatever the command returned, so
        // later Run or Line calls write where they did before.
        TStream *saved = gWorkspace.output;
        gWorkspace.output = &out;
        Command *command = Command::Find(name.c_str());
        EXPECT_NE(command, nullptr) << name;
        // An unknown name fails the EXPECT above and gives false without calling anything.
        const bool result = command && command->Execute(arguments.data(), gWorkspace);
        gWorkspace.output = saved;
        if (text)
            *text = out.Text();
        return result;
    }
    // Goes through the workspace's line executor rather than calling Execute directly, so the work
    // the executor does around a command, such as the page redraw checked below, happens too.
    bool Line(const char *line) { return gWorkspace.ExecuteLine(line, nullptr); }

    // Joins the recorded lines of a project section, each followed by a newline; a section that
    // does not exist gives the empty string.
    std::string Lines(const char *name)
    {
        std::string lines;
        if (CommandSection *section = gWorkspace.project->FindSection(name))
            for (String *line : section->lines)
                lines += std::string(line->Text()) + "\n";
        return lines;
    }

    std::string savedOptions_;
};

// The symbols of that kind at the address, as "name" texts.
std::vector<std::string> SymbolsAt(BinaryFile *file, uint64_t address, uint32_t kind)
{
    // Walks the chain of entries at the address in chain order, skips entries with no data, and
    // keeps only symbols of the asked kind, so labels and comments at the same address are counted
    // apart.
    std::vector<std::string> names;
    for (AddrLocation *at = file->symbols.FindSymbolAt(Address(address)); at; at = at->chain) {
        const Symbol *symbol = static_cast<const Symbol *>(at->data);
        if (symbol && symbol->kind == kind)
            names.push_back(symbol->NameText());
    }
    return names;
}

int JumpRecordsAt(BinaryFile *file, uint64_t address)
{
    int count = 0;
    // Counts every record in the chain at the address, so a second record added for the same call
    // would show up as 2.
    for (AddrLocation *at = file->symbols.indirectJumps.Find(Address(address)); at; at = at->chain)
        ++count;
    return count;
}

const char *const kNoFile = "No active file.\nOpen a file before using this command.\n";

TEST_F(DefinitionCommandsTest, FailureTextsAndNothingRecorded)
{
    struct Case {
        const char *line;
        const char *text;
        bool result;
    };
    // Only the first case fails before the file check: a missing address is reported even when no
    // file is open.
    const Case withoutFile[] = {
        {"add-code-label", "Missing address.\n", false},
        {"add-code-label 0x1000 a", kNoFile, false},
        {"add-proc -a 0x1000", kNoFile, false},
        {"add-proc-dest 0x1000 0x1010", kNoFile, false},
        {"add-comment 0x1000 hello", kNoFile, false},
        {"def-cpu x86", kNoFile, false},
        {"def-segment -o 0 -l 16 -a 0x1000 -t rx", kNoFile, false},
    };
    for (const Case &c : withoutFile) {
        std::string text;
        EXPECT_EQ(Run(c.line, &text), c.result) << c.line;
        EXPECT_EQ(text, c.text) << c.line;
    }
    // From here on, each failure comes from an address, a CPU name or a segment option.
    AddMainFile();
    const Case withFile[] = {
        {"add-proc", "Missing address.\n", false},
        {"add-proc-dest -a  ", "Missing address.\n", false},
        {"add-comment -z", "Missing address.\n", false},
        {"add-code-label 0x2000 past", "Address does not fall in a section (check file map).\n", false},
        {"add-proc 0xFFF", "Address does not fall in a section (check file map).\n", false},
        {"add-proc-dest 0x3000 0x1000", "Address does not fall in a section (check file map).\n", false},
        {"add-proc-dest 0x1000 0x3000 f", "Destination address does not fall in a section (check file map).\n",
         false},
        {"add-proc-dest 0x1000", "Destination address does not fall in a section (check file map).\n", false},
        // ParseNumber reads "10000" as decimal (0x2710), outside.
        {"add-code-label 010000", "Address does not fall in a section (check file map).\n", false},
        {"def-cpu Z80",
         "Unknown CPU name: Z80\nValid names are: x86_64, x86, MIPS, MIPSLE, PowerPC, m68k, Sparc, ARM\n", false},
        {"def-cpu x86 ", "Unknown CPU name: x86 \nValid names are: x86_64, x86, MIPS, MIPSLE, PowerPC, m68k, Sparc, ARM\n",
         false},
        {"def-segment -l 16 -a 0x9000 -t rx", "Missing offset. Use -o option.\n", false},
        {"def-segment -o 0 -a 0x9000 -t rx", "Missing length. Use -l option.\n", false},
        {"def-segment -o 0 -l 16 -t rx", "Missing address for non-info section. Use -a option.\n", false},
        {"def-segment -o 0 -l 16 -t qr", "Unknown section type: q\nMissing address for non-info section. Use -a option.\n",
         false},
    };
    for (const Case &c : withFile) {
        std::string text;
        EXPECT_EQ(Run(c.line, &text), c.result) << c.line;
        EXPECT_EQ(text, c.text) << c.line;
    }
    // None of the failing lines was recorded in any project section, and no failing def-segment
    // added a section.
    EXPECT_TRUE(gWorkspace.project->sections.IsEmpty());
    EXPECT_EQ(gWorkspace.activeFile->SectionCount(), 1);
}

TEST_F(DefinitionCommandsTest, RecordedLinesAndWhatTheReplayEnters)
{
    BinaryFile *file = AddMainFile();
    // The address may come after -a or stand alone, as in the next line.
    EXPECT_TRUE(Run("add-code-label -a 0x1010 loop"));
    // A bare address is hexadecimal; the recorded line has "0x".
    EXPECT_TRUE(Run("add-code-label 1010"));
    EXPECT_TRUE(Run("add-proc 0x1100 helper"));
    EXPECT_TRUE(Run("add-proc-dest 1020 0x1180 callee"));
    // C rules: "010000" is octal 0x1000.
    EXPECT_TRUE(Run("add-comment 010000 entry point"));
    // The label and procedure lines are stored with -z and the address as 0x followed by eight hex
    // digits; the comment line keeps its address as typed. All four go to CodeLabels.
    EXPECT_EQ(Lines("CodeLabels"), "add-code-label -z 0x00001010 loop\n"
                                     "add-code-label -z 0x00001010\n"
                                     "add-proc -z 0x00001100 helper\n"
                                     "add-comment -z 010000 entry point\n");
    // The call destination goes to its own section and ends with a space after the name.
    EXPECT_EQ(Lines("CallDest"), "add-proc-dest -z 0x00001020 0x00001180 callee \n");
    // A replayed line without "0x" comes from a project file saved when
    // these addresses were decimal: 4112 is 0x1010.
    EXPECT_TRUE(Run("add-code-label -z 4112 old"));

    // A named and an unnamed label, and the old one.
    EXPECT_EQ(SymbolsAt(file, 0x1010, kSymLabel), (std::vector<std::string>{"loop", "", "old"}));
    EXPECT_EQ(SymbolsAt(file, 0x1000, kSymComment), std::vector<std::string>{"entry point"});
    // The procedure entry and the destination each get a label with flags 0x42, placed at that
    // address, whose linkage name is the same as its name.
    for (uint64_t entry : {0x1100u, 0x1180u}) {
        AddrLocation *at = file->symbols.FindSymbolAt(Address(entry));
        ASSERT_NE(at, nullptr);
        const Label *label = static_cast<const Label *>(at->data);
        ASSERT_EQ(label->kind, kSymLabel);
        EXPECT_EQ(label->flags, 0x42u);
        EXPECT_EQ(label->location.address, Address(entry));
        EXPECT_EQ(label->linkageName, label->name);
    }
    EXPECT_STREQ(static_cast<Symbol *>(file->symbols.FindSymbolAt(Address(0x1180))->data)->NameText(), "callee");
    // The call site gets one jump record whose table address and single target are both the
    // destination.
    IndirectJump *jump = file->symbols.indirectJumps.FindJump(Address(0x1020));
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->table, Address(0x1180));
    ASSERT_EQ(jump->targets.Count(), 1);
    EXPECT_EQ(jump->targets.At(0), Address(0x1180));

    // A call known to lead there already (a stored jump table) gets its
    // destination's entry label, but no second jump record.
    file->symbols.indirectJumps.AddJump(Address(0x1050), Address(0x1400))->AddTarget(Address(0x1190));
    // The record added just above by AddJump makes the call known, so the command only adds the
    // label.
    EXPECT_TRUE(Run("add-proc-dest -z 0x1050 0x1190 known"));
    EXPECT_EQ(JumpRecordsAt(file, 0x1050), 1);
    EXPECT_EQ(SymbolsAt(file, 0x1190, kSymLabel), std::vector<std::string>{"known"});
}

TEST_F(DefinitionCommandsTest, EachLineAppliesOncePerRecordingWhateverTheAnalyses)
{
    BinaryFile *file = AddMainFile();
    EXPECT_TRUE(Run("add-code-label 0x1010 loop"));
    EXPECT_TRUE(Run("add-proc 0x1100 helper"));
    EXPECT_TRUE(Run("add-proc-dest 0x1020 0x1180"));
    EXPECT_TRUE(Run("add-comment 0x1030 twice"));
    EXPECT_TRUE(Run("add-comment 0x1030 twice"));
    EXPECT_TRUE(Run("def-func int shown(int a);"));
    // Analyses run three times by hand, plus the one a later command triggers, add nothing from
    // the recorded lines.
    for (int i = 0; i < 3; ++i)
        gWorkspace.project->Analyze();
    // A later command runs the analysis again.
    EXPECT_TRUE(Run("add-code-label 0x1010 loop"));

    // Two recordings of the same label line give exactly two labels: one per recording, none added
    // by the analyses.
    EXPECT_EQ(SymbolsAt(file, 0x1010, kSymLabel), (std::vector<std::string>{"loop", "loop"}));
    EXPECT_EQ(SymbolsAt(file, 0x1100, kSymLabel).size(), 1u);
    EXPECT_EQ(SymbolsAt(file, 0x1180, kSymLabel).size(), 1u);
    EXPECT_EQ(JumpRecordsAt(file, 0x1020), 1);
    // Identical comments are not merged: each recording adds one.
    EXPECT_EQ(SymbolsAt(file, 0x1030, kSymComment), (std::vector<std::string>{"twice", "twice"}));
    // The declared function is counted by name among the file's functions and must appear once.
    int declared = 0;
    for (Function *function : file->symbols.functions)
        declared += std::string(function->NameText()) == "shown";
    EXPECT_EQ(declared, 1);
}

TEST_F(DefinitionCommandsTest, DefineSegmentMakesTheSectionAndItsLabel)
{
    BinaryFile *file = AddMainFile();
    EXPECT_TRUE(Run("def-segment -o 0x10 -l 0x20 -a 0x9000 -t rx"));
    // Type i needs no -a. The length "010" is octal under C rules, so it is 8, and the recorded
    // line keeps the text as typed.
    EXPECT_TRUE(Run("def-segment -t ri -l 010 -o 8"));
    // "-a" is hexadecimal without "0x" too; the recorded line has it.
    EXPECT_TRUE(Run("def-segment -o 0 -l 4 -a A000 -t rxd -entry point"));
    std::string text;
    // With -z the unknown type letter is reported but the line still succeeds and makes a
    // write-only section; the replayed line is not recorded again, as the three lines below show.
    EXPECT_TRUE(Run("def-segment -z -o 0 -l 4 -a 0xB000 -t wz", &text));
    EXPECT_EQ(text, "Unknown section type: z\n");
    EXPECT_EQ(Lines("RawFile"), "def-segment -z -o 0x10 -l 0x20 -a 0x00009000 -t rx\n"
                                  "def-segment -z -t ri -l 010 -o 8\n"
                                  "def-segment -z -o 0 -l 4 -a 0x0000A000 -t rxd -entry point\n");
    // The section from AddMainFile plus the four added here.
    ASSERT_EQ(file->SectionCount(), 5);
    struct Expected {
        uint32_t offset, size, flags;
        uint64_t start;
    };
    const Expected expected[] = {
        {0x10, 0x20, kSectRead | kSectExecute, 0x9000},
        {8, 8, kSectRead | kSectInfo, 0},
        {0, 4, kSectRead | kSectExecute | kSectData, 0xA000},
        {0, 4, kSectWrite, 0xB000},
    };
    // SectionAt(i + 1) skips index 0, the main file's own section.
    for (int i = 0; i < 4; ++i) {
        const Section *s = file->SectionAt(i + 1);
        EXPECT_EQ(s->fileOffset, expected[i].offset) << i;
        EXPECT_EQ(s->size, expected[i].size) << i;
        EXPECT_EQ(s->flags, expected[i].flags) << i;
        EXPECT_EQ(s->start, Address(expected[i].start)) << i;
    }
    // A segment with no name gets a label made from its address; the info segment and the segment
    // replayed with -z get none.
    EXPECT_EQ(SymbolsAt(file, 0x9000, kSymLabel), std::vector<std::string>{"_0x00009000"});
    EXPECT_EQ(SymbolsAt(file, 0xA000, kSymLabel), std::vector<std::string>{"entry point"});
    EXPECT_TRUE(SymbolsAt(file, 0xB000, kSymLabel).empty());
    EXPECT_TRUE(SymbolsAt(file, 0, kSymLabel).empty());

    // A 300-character name is cut to its first 255 characters.
    const std::string longName(300, 'n');
    EXPECT_TRUE(Run("def-segment -o 0 -l 4 -a 0xC000 -t x -" + longName));
    EXPECT_EQ(SymbolsAt(file, 0xC000, kSymLabel), std::vector<std::string>{std::string(255, 'n')});
}

TEST_F(DefinitionCommandsTest, DefineCpuSetsTheProcessorAtOnce)
{
    BinaryFile *file = AddMainFile();
    EXPECT_TRUE(Run("def-cpu ARM"));
    EXPECT_EQ(file->processor, gWorkspace.FindProcessor("ARM"));
    // Extra blanks before the CPU name are accepted, though a trailing blank is not (see the
    // failure table).
    EXPECT_TRUE(Run("def-cpu -z  MIPS"));
    EXPECT_EQ(file->processor, gWorkspace.FindProcessor("MIPS"));
    // Names are matched with their case, and a failed def-cpu leaves the processor as it was.
    EXPECT_FALSE(Run("def-cpu arm"));
    EXPECT_EQ(file->processor, gWorkspace.FindProcessor("MIPS"));
    // Only the first line was recorded: neither the line replayed with -z nor the failed one was.
    EXPECT_EQ(Lines("RawFile"), "def-cpu -z ARM\n");
}

// Called by the probe when the page command runs; it counts the comments at 0x1040 in the main
// file at that moment.
int CommentsAtProbe()
{
    return static_cast<int>(SymbolsAt(gWorkspace.project->MainFile(), 0x1040, kSymComment).size());
}

TEST_F(DefinitionCommandsTest, RedrawOfTheDisassemblyPage)
{
    AddMainFile();
    ProbeCommand probe("zavtest-page");
    probe.probe = CommentsAtProbe;
    // No disassembly page: nothing to redraw.
    EXPECT_TRUE(Line("add-proc 0x1100"));
    EXPECT_EQ(probe.runs, 0);

    BaseView *view = app_->MakeView("dis", "Disasm", "dis:Disasm");
    gWorkspace.RegisterView(view);
    HyperTextView *page = dynamic_cast<HyperTextView *>(view);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Line("add-code-label 0x1010"));
    // A registered page whose page command is still empty is not redrawn.
    EXPECT_EQ(probe.runs, 0); // an empty page command
    page->SetPageCommand("zavtest-page 0x1000");
    EXPECT_TRUE(Line("add-code-label 0x1010"));
    EXPECT_TRUE(Line("add-proc-dest 0x1010 0x1020"));
    // add-code-label and add-proc-dest do not redraw the page; add-proc and def-cpu each run the
    // page command once.
    EXPECT_EQ(probe.runs, 0);
    EXPECT_TRUE(Line("add-proc 0x1200"));
    EXPECT_EQ(probe.runs, 1);
    EXPECT_TRUE(Line("def-cpu x86"));
    EXPECT_EQ(probe.runs, 2);
    // The comment is there when the page is drawn again.
    EXPECT_TRUE(Line("add-comment 0x1040 shown"));
    // The third value is 1, so the redraw after add-comment runs once the comment is already in
    // the symbol table.
    EXPECT_EQ(probe.seen, (std::vector<int>{0, 0, 1}));
    // A failed add-comment does not redraw: the run count stays at 3.
    EXPECT_FALSE(Line("add-comment 0x5000 outside"));
    EXPECT_EQ(probe.runs, 3);
}

// A raw ARM image (a compiler's text section) described by a project file
// alone: its processor, its segment and procedure entries.
class RawProjectTest : public DefinitionCommandsTest {
protected:
    void SetUp() override
    {
        DefinitionCommandsTest::SetUp();
        // Each test gets its own temporary directory for the project files it writes and saves.
        dir_ = MakeTempDir("zavannot");
        ASSERT_FALSE(dir_.empty());
        declPath_ = kFixtures + "/decl/sample.h";
    }
    // The project opens the raw ARM image with -z in its Files section and puts the given text in
    // Patches; each call writes to the same raw.zpj path.
    std::string WriteProject(const std::string &patches)
    {
        const std::string path = dir_ + "/raw.zpj";
        std::ofstream out(path);
        out << "Files {\nopen -z " << kFixtures << "/arm/prog2.text.bin\n}\n\nPatches {\n" << patches << "}\n";
        return path;
    }
    BinaryFile *Main() { return gWorkspace.project->MainFile(); }
    // -1 stands for "no main file", which keeps a missing file apart from a file with no
    // procedures.
    int ProcCount() { return Main() ? ProcList::ForFile(Main()->symbols)->Count() : -1; }
    bool HasProcAt(uint64_t address)
    {
        return Main() && ProcList::ForFile(Main()->symbols)->FindByAddress(Address(address)) != nullptr;
    }
    // What must be in the file once after any number of replays.
    void ExpectEachOnce(const char *when)
    {
        BinaryFile *file = Main();
        ASSERT_NE(file, nullptr) << when;
        EXPECT_EQ(file->processor, gWorkspace.FindProcessor("ARM")) << when;
        EXPECT_EQ(file->SectionCount(), 1) << when;
        EXPECT_EQ(SymbolsAt(file, 0x8000, kSymLabel).size(), 2u) << when; // "_0x00008000" and "rotl"
        EXPECT_EQ(SymbolsAt(file, 0x8024, kSymLabel), std::vector<std::string>{"hash"}) << when;
        EXPECT_EQ(SymbolsAt(file, 0x8054, kSymLabel), std::vector<std::string>{"divide"}) << when;
        EXPECT_EQ(SymbolsAt(file, 0x800C, kSymComment), std::vector<std::string>{"sign extension"}) << when;
        EXPECT_EQ(JumpRecordsAt(file, 0x8060), 1) << when;
        EXPECT_EQ(gWorkspace.project->files.Count(), 2) << when; // the declarations once
        EXPECT_TRUE(HasProcAt(0x8000) && HasProcAt(0x8024) && HasProcAt(0x8054)) << when;
    }
    std::string dir_;
    std::string declPath_;
};

TEST_F(RawProjectTest, CorrectionsExistOnceAfterOpenAnalysesAndReload)
{
    const std::string project = WriteProject("  At RawFile {\n"
                                             "    def-cpu -z ARM\n"
                                             "    def-segment -z -o 0 -l 140 -a 0x8000 -t rx\n"
                                             "  }\n"
                                             "  At CodeLabels {\n"
                                             "    add-proc -z 0x8000 rotl\n"
                                             "    add-proc -z 0x8024 hash\n"
                                             "    add-comment -z 0x800C sign extension\n"
                                             "  }\n"
                                             "  At TypeFiles {\n"
                                             "    load-types -z " +
                                             declPath_ + "\n  }\n  At CallDest {\n    add-proc-dest -z 0x8060 0x8054 divide \n  }\n");
    // Loading replays the RawFile, CodeLabels, TypeFiles and CallDest lines on top of the "open"
    // in Files.
    ASSERT_TRUE(Line(("load-project " + project).c_str()));
    ExpectEachOnce("loaded");
    // A correction typed after loading must be saved and come back with the project.
    EXPECT_TRUE(Line("add-code-label 0x8078 fill"));
    gWorkspace.project->Analyze();
    ExpectEachOnce("analysed again");
    EXPECT_EQ(SymbolsAt(Main(), 0x8078, kSymLabel), std::vector<std::string>{"fill"});

    const std::string saved = dir_ + "/saved.zpj";
    ASSERT_TRUE(Line(("save-project " + saved).c_str()));
    ASSERT_TRUE(Line(("load-project " + saved).c_str()));
    ExpectEachOnce("reloaded");
    EXPECT_EQ(SymbolsAt(Main(), 0x8078, kSymLabel), std::vector<std::string>{"fill"});
    // The loaded lines stay as they were written in the project text, such as "0x8000" rather than
    // eight digits, and the new label follows them in the recorded form.
    EXPECT_EQ(Lines("CodeLabels"), "add-proc -z 0x8000 rotl\nadd-proc -z 0x8024 hash\n"
                                     "add-comment -z 0x800C sign extension\nadd-code-label -z 0x00008078 fill\n");
    EXPECT_EQ(Lines("RawFile"), "def-cpu -z ARM\ndef-segment -z -o 0 -l 140 -a 0x8000 -t rx\n");

    // Saved again, the call destination is its "CallDest" line, once, and
    // no jump table (a table read at the destination would be its code).
    ASSERT_TRUE(Line(("save-project " + saved).c_str()));
    std::ifstream in(saved);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t tables = 0;
    // Each search starts one character past the previous match, so every occurrence is counted,
    // including overlapping ones.
    for (size_t at = text.find("jumptbls -z -j 0x00008060"); at != std::string::npos;
         at = text.find("jumptbls -z -j 0x00008060", at + 1))
        ++tables;
    EXPECT_EQ(tables, 0u) << text;
    size_t dests = 0;
    for (size_t at = text.find("add-proc-dest -z 0x8060"); at != std::string::npos;
         at = text.find("add-proc-dest -z 0x8060", at + 1))
        ++dests;
    EXPECT_EQ(dests, 1u) << text;
}

TEST_F(RawProjectTest, ACommentAtAnEntryKeepsItAProcedure)
{
    // The comment is recorded before the procedure at the same address; HasProcAt shows that the
    // entry is still in the procedure list after loading.
    const std::string project = WriteProject("  At RawFile {\n"
                                             "    def-cpu -z ARM\n"
                                             "    def-segment -z -o 0 -l 140 -a 0x8000 -t rx\n"
                                             "  }\n"
                                             "  At CodeLabels {\n"
                                             "    add-comment -z 0x8024 the hash\n"
                                             "    add-proc -z 0x8024 hash\n"
                                             "  }\n");
    ASSERT_TRUE(Line(("load-project " + project).c_str()));
    EXPECT_TRUE(HasProcAt(0x8024));
}

} // namespace
