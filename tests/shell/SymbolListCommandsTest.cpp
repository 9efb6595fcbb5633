// Tests of the list commands that golden files do not show well: type
// chains that come back on themselves, strings whose address no section
// holds, and jump tables that must survive saving and loading a project.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/IndirectJumpTable.h"
#include "binfile/Section.h"
#include "binfile/Type.h"
#include "shell/Command.h"
#include "shell/Project.h"
#include "shell/Workspace.h"
#include "tests/support/RecordingShellTest.h"

namespace {

const std::string kFixtures = ZAV_FIXTURES_DIR;

class SymbolListCommandsTest : public RecordingShellTest {
protected:
    void SetUp() override
    {
        RecordingShellTest::SetUp();
        AddCommandView();
        savedOptions_ = gWorkspace.debugOptionsPath.Text();
        gWorkspace.debugOptionsPath.Assign("/nonexistent/zavtest/zav.txt");
    }
    void TearDown() override
    {
        gWorkspace.debugOptionsPath.Assign(savedOptions_.c_str());
        RecordingShellTest::TearDown();
    }

    // Runs the command directly with a String as its output; the text.
    std::string Run(const char *name, const std::string &arguments, bool *result = nullptr)
    {
        TStream *saved = gWorkspace.output;
        String out("");
        gWorkspace.output = &out;
        gWorkspace.currentProject = gWorkspace.project;
        std::vector<char> buffer(arguments.begin(), arguments.end());
        buffer.push_back('\0');
        const bool ok = Command::Find(name)->Execute(buffer.data(), gWorkspace);
        gWorkspace.output = saved;
        if (result)
            *result = ok;
        return out.Text();
    }

    // A file of the project that holds no bytes, for tables made by hand.
    BinaryFile *AddEmptyFile(const char *path)
    {
        BinaryFile *file = new BinaryFile(path);
        gWorkspace.project->AddFile(file);
        return file;
    }

    static Type *AddAlias(BinaryFile *file, const char *name, Type *target)
    {
        Type *type = new Type;
        type->kind = kTypeAlias;
        type->name.Assign(name);
        type->target = target;
        file->symbols.AddType(type);
        return type;
    }

    static int CountOf(const std::string &text, const std::string &part)
    {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++n;
        return n;
    }

private:
    std::string savedOptions_;
};

TEST_F(SymbolListCommandsTest, TypeChainsStopAtACycleAndAtABoundedDepth)
{
    BinaryFile *file = AddEmptyFile("types");
    Type *self = AddAlias(file, "selfish", nullptr);
    self->target = self;
    Type *ping = AddAlias(file, "ping", nullptr);
    Type *pong = AddAlias(file, "pong", ping);
    ping->target = pong;
    Type *chain = AddAlias(file, "base", nullptr);
    for (int i = 0; i < 500; ++i)
        chain = AddAlias(file, ("level" + std::to_string(i)).c_str(), chain);

    struct Case {
        const char *name;
        int declarations; // one ";\n" each
    } cases[] = {
        {"selfish", 1},
        {"ping", 2},
        {"pong", 2},
        {"level499", 64},
        {"level3", 5}, // level3, level2, level1, level0, base
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        const std::string text = Run("type-tree", c.name, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(CountOf(text, ";\n"), c.declarations) << text;
        // Each step outward follows after an empty line.
        EXPECT_EQ(CountOf(text, ";\n\n"), c.declarations - 1) << text;
    }
    // The innermost type comes first.
    const std::string text = Run("type-tree", "level3");
    EXPECT_LT(text.find("base"), text.find("level0"));
    EXPECT_LT(text.find("level2"), text.rfind("level3"));
    EXPECT_EQ(Run("type-tree", "no_such_type"), "");
}

TEST_F(SymbolListCommandsTest, StringsOutsideTheFilesBytesAreListedWithoutText)
{
    // A range in no section and one in a zero-fill section: neither has
    // bytes in the file to read.
    BinaryFile *file = AddEmptyFile("nobytes");
    Section *bss = new Section(file, 0, 0x100);
    bss->start = Address(0x2000);
    bss->flags = kSectRead | kSectWrite | kSectZeroFill;
    file->AddSection(bss);
    file->symbols.AddRange(Address(0x2010), AddrRange::kString);
    file->symbols.AddRange(Address(0x10), AddrRange::kString);
    file->symbols.AddRange(Address(0x20), AddrRange::kFloat4); // not a string
    EXPECT_EQ(Run("strings", ""), "@hd -a 0x00000010@0x00000010@  \"\"\n"
                                  "@hd -a 0x00002010@0x00002010@  \"\"\n");
}

TEST_F(SymbolListCommandsTest, JumpTableDefinitionsKeepTheGivenCountWithTheRecord)
{
    // A given count stays with the record (it bounds every later read of
    // the table); "-n 0" gives none. The file holds no bytes: the records
    // take no targets.
    BinaryFile *file = AddEmptyFile("jumps");
    bool ok = true;
    EXPECT_EQ(Run("jumptbls", "-j 0x10 -t 0x20 -n 0 -f nowhere", &ok),
              "Specified file name does not exist (-f option).\n");
    EXPECT_FALSE(ok);
    // "-n 0" is no count: nothing bounds the read but the file.
    Run("jumptbls", "-j 0x10 -t 0x20 -n 0", &ok);
    EXPECT_TRUE(ok);
    IndirectJump *jump = file->symbols.indirectJumps.FindJump(Address(0x10));
    ASSERT_NE(jump, nullptr);
    EXPECT_FALSE(jump->countGiven);
    Run("jumptbls", "-j 0x10 -t 0x20 -n 4");
    EXPECT_TRUE(jump->countGiven);
    EXPECT_EQ(jump->entryCount, 4);
    EXPECT_EQ(jump->table, Address(0x20));
    Run("jumptbls", "-j 0x10 -t 0x99 -m o8 -n 2");
    EXPECT_EQ(jump->table, Address(0x20)) << "an existing record keeps its table";
    EXPECT_EQ(jump->mode, 0) << "and its entry mode";
    EXPECT_EQ(jump->entryCount, 2) << "but takes the new count";
}

// The jump, table and targets of every record of every file.
std::vector<std::string> JumpRecords(Project &project)
{
    std::vector<std::string> out;
    for (BinaryFile *file : project.files) {
        const IndirectJumpTable &jumps = file->symbols.indirectJumps;
        for (AddrLocation *at = jumps.First(); at; at = jumps.Next(at))
            for (AddrLocation *record = at; record; record = record->chain) {
                const IndirectJump *jump = static_cast<const IndirectJump *>(record->data);
                String text;
                jump->jump.ToString(text);
                std::string line = file->path.Text() + std::string(" ") + text.Text();
                jump->table.ToString(text);
                line += std::string(" ") + text.Text() + ":";
                for (Address target : jump->targets) {
                    target.ToString(text);
                    line += std::string(" ") + text.Text();
                }
                out.push_back(line);
            }
    }
    return out;
}

TEST_F(SymbolListCommandsTest, AdjacentJumpTablesKeepTheirTargetsOverSaveAndLoad)
{
    // The program's three switch tables lie back to back (see
    // lists-i686.objdump): 12 entries at 0x80486A8, 6 at 0x80486D8 and 6 at
    // 0x80486F0. Replayed in jump-address order, the first is read before
    // the others are known: only its saved entry count keeps it from taking
    // their entries too.
    const std::string dir = MakeTempDir("zavlists");
    ASSERT_FALSE(dir.empty());
    bool ok = false;
    Run("open", kFixtures + "/lists/lists-i686", &ok);
    ASSERT_TRUE(ok);
    const std::vector<std::string> before = JumpRecords(*gWorkspace.project);
    const std::vector<std::pair<uint64_t, int>> expected = {{0x80484AD, 12}, {0x804858D, 6}, {0x804860D, 6}};
    BinaryFile *main = gWorkspace.project->MainFile();
    for (const auto &e : expected) {
        const IndirectJump *jump = main->symbols.indirectJumps.FindJump(Address(e.first));
        ASSERT_NE(jump, nullptr) << std::hex << e.first;
        EXPECT_EQ(jump->targets.Count(), e.second) << std::hex << e.first;
        EXPECT_EQ(jump->entryCount, e.second) << std::hex << e.first;
    }

    const std::string path = dir + "/lists.zpj";
    Run("save-project", path, &ok);
    ASSERT_TRUE(ok);
    gWorkspace.project->Clear();
    gWorkspace.activeFile = nullptr;
    Run("load-project", path, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(JumpRecords(*gWorkspace.project), before);
}

} // namespace
