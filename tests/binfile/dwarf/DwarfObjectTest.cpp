// DWARF in relocatable objects: the objects of prog.c (x86_64 and PowerPC
// with RELA relocations, i686 with REL ones) give the functions, parameters,
// types, globals and line rows of the linked programs of the same source,
// line addresses counted from their function's start. Damaged relocation
// sections (tests/fixtures/hostile/dwarf-rela-*.o) load within bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "DwarfSymbolsTestSupport.h"
#include "binfile/ELFFile.h"
#include "binfile/Module.h"
#include "foundation/Trace.h"

using namespace dwarftest;

namespace {

const std::string kDir = std::string(ZAV_FIXTURES_DIR) + "/dwarf/";
const std::string kHostile = std::string(ZAV_FIXTURES_DIR) + "/hostile/";

// What the trace log receives while a capture is alive.
std::string gTraced;
bool TracingOn() { return true; }
void AppendTrace(const char *text) { gTraced += text ? text : ""; }
const TraceHook kCaptureHook = {TracingOn, AppendTrace};

struct TraceCapture {
    const TraceHook *previous;
    TraceCapture() : previous(SetTraceHook(&kCaptureHook)) { gTraced.clear(); }
    ~TraceCapture() { SetTraceHook(previous); }
};

// A function as text that does not depend on where it lies.
std::string Describe(const Function *f)
{
    std::ostringstream s;
    s << f->NameText() << " returns " << (f->returnType ? TypeText(f->returnType) : "nothing");
    s << ", " << (f->ScopeCount() ? f->ScopeAt(0)->length : -1) << " bytes (";
    for (Variable *p : f->parameters)
        s << TypeText(p->type) << " " << p->NameText() << "; ";
    s << ") locals:";
    for (int i = 0; i < f->ScopeCount(); i++)
        for (Symbol *item : f->ScopeAt(i)->items)
            s << " " << item->NameText();
    return s.str();
}

std::string DescribeType(const Type *t)
{
    std::ostringstream s;
    s << t->kind << " " << t->size << " " << TypeText(t) << " {";
    for (Member *m : t->members)
        s << " " << m->name.Text() << "@" << m->offset << ":" << (m->type ? TypeText(m->type) : "");
    s << " }";
    return s.str();
}

// The line rows of prog.c as (line, function, offset in the function).
std::vector<std::string> ProgRows(SymbolTable &t)
{
    std::vector<std::string> rows;
    for (Module *m : t.modules)
        for (SourceFile *file : m->files) {
            if (std::string(file->path.Text()) != "prog.c")
                continue;
            for (LineInfo *info : file->lines.all) {
                const uint64_t at = info->address.Value();
                std::string where = "outside";
                for (Function *f : t.functions) {
                    if (!f || f->ScopeCount() == 0)
                        continue;
                    const uint64_t start = f->ScopeAt(0)->start.Value();
                    if (at >= start && at < start + (uint32_t)f->ScopeAt(0)->length) {
                        where = std::string(f->NameText()) + "+" + std::to_string(at - start);
                        break;
                    }
                }
                rows.push_back(std::to_string(info->line) + " " + where);
            }
        }
    std::sort(rows.begin(), rows.end());
    return rows;
}

struct ObjectRow {
    const char *object;
    const char *program;
    int pointerSize;
};

class ObjectFixture : public ::testing::TestWithParam<ObjectRow> {
protected:
    void SetUp() override
    {
        cpu.reset(new StandInCpu(1, GetParam().pointerSize));
        object = LoadWith(kDir + GetParam().object, cpu.get());
        program = LoadWith(kDir + GetParam().program, cpu.get());
        ASSERT_FALSE(object->run.threw) << object->run.out;
        ASSERT_FALSE(program->run.threw);
    }
    std::unique_ptr<StandInCpu> cpu;
    std::unique_ptr<Loaded> object, program;
};

TEST_P(ObjectFixture, SameModuleFunctionsTypesAndGlobalsAsTheProgram)
{
    SymbolTable &o = object->Symbols();
    SymbolTable &p = program->Symbols();
    EXPECT_EQ(object->run.err, "");
    ASSERT_EQ(o.modules.Count(), 1);
    EXPECT_STREQ(o.modules[0]->name.Text(), "prog.c");

    // Every function of prog.c, walk at the very start of .text included.
    std::set<std::string> names;
    for (Function *f : o.functions)
        names.insert(f->NameText());
    EXPECT_EQ(names, (std::set<std::string>{"_start", "walk"}));
    for (const char *name : {"_start", "walk"}) {
        Function *inObject = FindFunction(o, name);
        Function *inProgram = FindFunction(p, name);
        ASSERT_TRUE(inObject && inProgram) << name;
        EXPECT_EQ(Describe(inObject), Describe(inProgram));
    }
    for (const char *name : {"point", "word", "colour", "uint"}) {
        Type *inObject = o.FindType(name);
        Type *inProgram = p.FindType(name);
        ASSERT_TRUE(inObject && inProgram) << name;
        EXPECT_EQ(DescribeType(inObject), DescribeType(inProgram));
    }
    // By name: in an object, variables of different sections share
    // addresses (each section starts at 0).
    for (const char *name : {"table", "origin", "sink", "calls"}) {
        auto *inObject = static_cast<Variable *>(FindNamed(o, name, kSymVariable));
        auto *inProgram = static_cast<Variable *>(FindNamed(p, name, kSymVariable));
        ASSERT_TRUE(inObject && inProgram) << name;
        EXPECT_EQ(TypeText(inObject->type), TypeText(inProgram->type)) << name;
    }
}

TEST_P(ObjectFixture, SameLineRowsFromEachFunctionsStart)
{
    std::vector<std::string> rows = ProgRows(object->Symbols());
    ASSERT_GT(rows.size(), 8u);
    EXPECT_EQ(rows, ProgRows(program->Symbols()));
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const std::string &r) { return r.find("outside") != std::string::npos; }),
              0);
}

INSTANTIATE_TEST_SUITE_P(Compilers, ObjectFixture,
                         ::testing::Values(ObjectRow{"x86_64-d2.o", "x86_64-d2.elf", 8},
                                           ObjectRow{"ppc-d2.o", "ppc-d2.elf", 4},
                                           ObjectRow{"i686-d2.o", "i686-d2.elf", 4}),
                         [](const ::testing::TestParamInfo<ObjectRow> &info) {
                             std::string n = info.param.object;
                             return n.substr(0, n.find('-'));
                         });

// Damaged copies of x86_64-d2.o: each loads without a read outside the file
// or an allocation beyond it. Relocations that cannot be applied are left
// out (names then read as the string at offset 0, so walk is not found by
// its name); where the damage spares the rest, walk is still found. A
// relocation type the reader does not know leaves the object's debug
// information unread, with a line in the trace.
TEST(DwarfObject, DamagedRelocationSectionsLoadWithinBounds)
{
    const struct {
        const char *file;
        bool walkFound;
        bool unread;
    } rows[] = {
        {"dwarf-rela-offset-past-section.o", true, false},
        {"dwarf-rela-symbol-past-table.o", false, false},
        {"dwarf-rela-huge-count.o", false, true},
        {"dwarf-rela-huge-entry-size.o", true, false},
        {"dwarf-rela-unknown-type.o", false, true},
        {"dwarf-rela-bad-links.o", false, false},
        {"dwarf-rela-many-sections.o", false, true},
        // REL: a relocation left out keeps its addend in place, which is
        // the value for the section symbols the compiler names.
        {"dwarf-rel-entries-damaged.o", true, false},
        {"dwarf-rel-huge-count.o", false, true},
    };
    StandInCpu cpu(1, 8);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.file);
        const std::string path = kHostile + row.file;
        TraceCapture trace;
        std::unique_ptr<Loaded> loaded = LoadWith(path, &cpu);
        EXPECT_FALSE(loaded->run.threw) << loaded->run.out;
        EXPECT_EQ(FindFunction(loaded->Symbols(), "walk") != nullptr, row.walkFound);
        if (row.unread) {
            EXPECT_EQ(loaded->Symbols().modules.Count(), 0);
            EXPECT_EQ(gTraced.rfind(path + ": relocation ", 0), 0u) << gTraced;
            EXPECT_NE(gTraced.find(": debug information not read\n"), std::string::npos) << gTraced;
        } else {
            EXPECT_EQ(gTraced, "");
        }

        // And through the ELF reader, as "open" reads it.
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        {
            ELFFile file(path.c_str());
            file.Open();
            file.CreateSections();
            file.SortSections();
            file.BuildFileMap();
        }
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
    }
}

} // namespace
