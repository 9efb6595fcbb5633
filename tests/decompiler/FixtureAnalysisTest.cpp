// The whole-file analysis on committed programs (ELF, PE, Mach-O): the
// procedures with their depth-first ids and the strings with their ranges
// and references equal the recorded lists beside each program
// (ZAV_UPDATE_GOLDEN=1 rewrites them; read the change before committing).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "binfile/SymbolTable.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "foundation/String.h"
#include "tests/decompiler/WalkTestSupport.h"

namespace {

using namespace walktest;

// Formats an address with its own ToString and copies the text out, so that listing lines compare
// as plain strings.
std::string Hex(Address address)
{
    String text;
    address.ToString(text);
    return text.Text();
}

// One line per procedure and per string range, in address order.
std::string Listing(BinaryFile &file)
{
    std::ostringstream out;
    // Procs() may give null; the listing then holds string lines only.
    if (ProcList *procs = file.symbols.Procs()) {
        for (Proc *proc : procs->items)
            out << "proc " << Hex(proc->Entry()) << " dfo " << proc->dfoId << " callees " << proc->callees.Count()
                << " flags " << proc->flags << " " << proc->NameText() << "\n";
    }
    // Walks the range table from First through Next and reads each entry's data as an AddrRange.
    for (AddrLocation *at = file.symbols.ranges.First(); at; at = file.symbols.ranges.Next(at)) {
        const AddrRange *range = static_cast<const AddrRange *>(at->data);
        out << "string " << Hex(range->start) << " length " << range->length;
        // A "refs" count is added only when the symbol found at the range's start is a label; any
        // other symbol, or none, ends the line after the length.
        if (AddrLocation *symbol = file.symbols.FindSymbolAt(range->start)) {
            const Symbol *first = static_cast<const Symbol *>(symbol->data);
            if (first->kind == kSymLabel)
                out << " refs " << static_cast<const Label *>(first)->addresses.Count();
        }
        out << "\n";
    }
    return out.str();
}

class FixtureAnalysis : public ::testing::TestWithParam<const char *> {};

TEST_P(FixtureAnalysis, ProceduresDfoIdsAndStringsAsRecorded)
{
    std::unique_ptr<BinaryFile> file = LoadFixture(GetParam());
    ASSERT_TRUE(file);
    ASSERT_NE(file->processor, nullptr);
    std::string listing;
    {
        // The services stay in scope while the listing is built, so the analysis and the read work
        // on the same main file.
        ScopedMainFile services(file.get());
        FileAnalyzer analyzer;
        analyzer.Analyze(&services);
        listing = Listing(*file);
        // Clears the walker's file while the file and the services still exist.
        analyzer.walker.SetFile(nullptr);
    }
    const std::string recorded = FixturePath(GetParam()) + ".analysis";
    const char *update = std::getenv("ZAV_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites the recorded list, and the test then returns without
    // comparing, so an update run always passes.
    if (update && std::string(update) == "1") {
        std::ofstream(recorded) << listing;
        return;
    }
    std::ifstream in(recorded);
    // A missing recorded file fails the test instead of comparing against empty text.
    ASSERT_TRUE(in) << "missing " << recorded;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(listing, expected.str());
}

INSTANTIATE_TEST_SUITE_P(Programs, FixtureAnalysis,
                         ::testing::Values("elf/prog-i686", "elf/prog-x86_64", "pe/hello32.exe", "pe/hello64.exe",
                                           "macho/prog-x86_64"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             // Each character that is not a letter or digit becomes '_', e.g.
                             // "pe/hello32.exe" gives "pe_hello32_exe".
                             std::string name = info.param;
                             for (char &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
