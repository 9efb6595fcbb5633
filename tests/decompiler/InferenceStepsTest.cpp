// The lean calling-convention inference (stack offsets and frame addresses
// read through the temporaries) against the full one (temporaries
// propagated first): over every program fixture, the whole-file analysis
// under each must leave every procedure with the same facts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "binfile/SymbolTable.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "decompiler/Proc.h"
#include "ircore/BitSet.h"
#include "ircore/Location.h"
#include "tests/decompiler/WalkTestSupport.h"

namespace {

using namespace walktest;

// Sets the inference steps for the life of the guard.
class StepsScope {
public:
    // The constructor saves the global setting before overwriting it, and the destructor puts it
    // back. An early return or a failed assertion therefore leaves later fixtures with the setting
    // they had. Copying is deleted so the restore happens exactly once.
    explicit StepsScope(InferenceSteps steps) : saved_(gInferenceSteps) { gInferenceSteps = steps; }
    ~StepsScope() { gInferenceSteps = saved_; }
    StepsScope(const StepsScope &) = delete;
    StepsScope &operator=(const StepsScope &) = delete;

private:
    InferenceSteps saved_;
};

// Lists the set bits as space-led decimals, for example bits 0 and 3 give " 0 3". A null set gives
// an empty string, the same as an empty set.
std::string Registers(const BitSet *set)
{
    std::string out;
    for (uint32_t r = 0; set && r < set->nbits; ++r)
        if (set->Test(r))
            out += " " + std::to_string(r);
    return out;
}

// Each non-null variable contributes its name, then its first location, if it has one. For
// example, kind 1, reg 4, value -8 and size 4 print as "@1/4/-8/4".
std::string Variables(const GrowableArray<Variable *> &variables)
{
    std::string out;
    for (const Variable *variable : variables) {
        if (!variable)
            continue;
        out += std::string(" ") + variable->NameText();
        const VarLocation *first = variable->locations.IsEmpty() ? nullptr : variable->locations.At(0);
        if (const Location *at = first ? first->location : nullptr) {
            char text[96];
            std::snprintf(text, sizeof text, "@%u/%u/%lld/%u", at->kind, at->reg, static_cast<long long>(at->value),
                          at->size);
            out += text;
        }
    }
    return out;
}

// What the inference left in each procedure, by entry address.
std::map<uint64_t, std::string> InferredFacts(const std::string &fixture, InferenceSteps steps)
{
    std::map<uint64_t, std::string> facts;
    // Set before the load so the loading and the whole analysis both run under the chosen steps.
    StepsScope scope(steps);
    std::unique_ptr<BinaryFile> file = LoadFixture(fixture.c_str());
    // A fixture that fails to load yields an empty map, so two failed runs compare equal.
    if (!file)
        return facts;
    FileAnalyzer analyzer;
    {
        ScopedMainFile services(file.get());
        analyzer.Analyze(&services);
    }
    if (ProcList *procs = file->symbols.Procs())
        for (Proc *proc : procs->items) {
            if (!proc)
                continue;
            // Keyed by entry address, so a later procedure with the same entry replaces the
            // earlier one's text.
            std::string &text = facts[proc->Entry().Value()];
            text = std::string(proc->NameText()) + " changed" + Registers(proc->changedRegs) + " saved" +
                   Registers(proc->savedRegs) + " inputs" + Registers(proc->inputRegs) + " outputs" +
                   Registers(proc->outputRegs) + " params" + Variables(proc->Params()) + " locals" +
                   Variables(proc->Locals()) + " stack " + std::to_string(proc->paramStackSize) + "/" +
                   std::to_string(proc->localStackSize) + " flags " + std::to_string(proc->flags);
        }
    // Detaches the walker from the file before both go out of scope.
    analyzer.walker.SetFile(nullptr);
    return facts;
}

// The executable files among the fixtures (ELF, PE, Mach-O), the
// deliberately malformed ones left out.
std::vector<std::string> ProgramFixtures()
{
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    const fs::path root(ZAV_FIXTURES_DIR);
    std::error_code error;
    // The error-code overloads end the walk on a missing root or an unreadable entry instead of
    // throwing.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const fs::path relative = fs::relative(it->path(), root);
        // "hostile" is skipped only directly under the root, but a "pages" directory is skipped at
        // any depth. Disabling pending recursion stops the iterator from descending into either.
        if (it->is_directory() && (relative == "hostile" || relative.filename() == "pages")) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file())
            continue;
        unsigned char magic[4] = {};
        std::ifstream in(it->path(), std::ios::binary);
        in.read(reinterpret_cast<char *>(magic), sizeof magic);
        // Files shorter than four bytes are skipped.
        if (in.gcount() != sizeof magic)
            continue;
        const bool elf = magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
        const bool pe = magic[0] == 'M' && magic[1] == 'Z';
        // Mach-O magic is matched in either byte order, as the first three bytes or the last
        // three.
        const bool macho = (magic[0] == 0xfe && magic[1] == 0xed && magic[2] == 0xfa) ||
                           (magic[1] == 0xfa && magic[2] == 0xed && magic[3] == 0xfe);
        if (elf || pe || macho)
            found.push_back(relative.string());
    }
    // Sorting keeps the fixture order, and so the trace order, stable across file systems.
    std::sort(found.begin(), found.end());
    return found;
}

TEST(InferenceSteps, LeanAndFullInferTheSameFactsForEveryFixture)
{
    const std::vector<std::string> fixtures = ProgramFixtures();
    // Catches a wrong or near-empty fixture directory that would let the comparison pass
    // vacuously.
    ASSERT_GT(fixtures.size(), 50u);
    size_t procedures = 0;
    for (const std::string &fixture : fixtures) {
        SCOPED_TRACE(fixture);
        const std::map<uint64_t, std::string> full = InferredFacts(fixture, InferenceSteps::kFull);
        const std::map<uint64_t, std::string> lean = InferredFacts(fixture, InferenceSteps::kLean);
        // Equal sizes plus every full key found in lean means both runs produced the same set of
        // entries.
        ASSERT_EQ(full.size(), lean.size());
        for (const auto &entry : full) {
            auto other = lean.find(entry.first);
            ASSERT_NE(other, lean.end()) << entry.second;
            EXPECT_EQ(other->second, entry.second);
        }
        procedures += full.size();
    }
    // Across all fixtures, enough procedures must have been compared for agreement to mean
    // something.
    EXPECT_GT(procedures, 1000u);
}

} // namespace
