// The registers a procedure's code may write (Proc::writtenRegs) and the
// changed registers its callers see: gcc -O2 keeps values in scratch
// registers across calls of procedures that leave them alone, so a call
// of a procedure with a convention changes only the convention's changed
// registers its code (or anything it calls) may write.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "binfile/BinaryFile.h"
#include "decompiler/Proc.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "ircore/BitSet.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "tests/decompiler/WalkTestSupport.h"

namespace {

using namespace walktest;

Proc *Named(BinaryFile &file, const char *name)
{
    if (ProcList *procs = file.symbols.Procs())
        for (Proc *proc : procs->items)
            if (proc && std::string(proc->NameText()) == name)
                return proc;
    return nullptr;
}

// The register names of a set, by alias root, each once.
std::string Roots(Processor &cpu, const BitSet *set)
{
    if (!set)
        return "unknown";
    std::string out;
    std::vector<int> seen;
    for (uint32_t r = 0; r < set->nbits; ++r) {
        if (!set->Test(r))
            continue;
        const int root = cpu.GetRootRegister(static_cast<int>(r));
        const int reg = root >= 0 ? root : static_cast<int>(r);
        if (std::find(seen.begin(), seen.end(), reg) != seen.end())
            continue;
        seen.push_back(reg);
        const Register *named = cpu.GetRegister(reg);
        out += std::string(out.empty() ? "" : " ") + (named ? named->name.Text() : std::to_string(reg));
    }
    return out;
}

// keep.c at -O2 (objdump in the fixture): note only adds to a global;
// spin writes rdi, rdx and rax; churn sets spin's four arguments; pid
// makes a system call (which changes rcx and r11 behind the translation's
// back); dispatch, relay and ask keep their loop values in scratch
// registers across note, churn and pid.
TEST(WrittenRegisters, EveryWriteOfTheCodeAndItsCalls)
{
    std::unique_ptr<BinaryFile> file(LoadFixture("keptregs/keep-x86_64-O2"));
    ASSERT_TRUE(file);
    ScopedMainFile services(file.get());
    FileAnalyzer analyzer;
    analyzer.Analyze(&services);
    Processor &cpu = *file->processor;
    struct Case {
        const char *name;
        const char *written;
    };
    const Case cases[] = {
        {"note", ""},
        {"spin", "rax rdx rdi"},
        // Its own writes and spin's.
        {"churn", "rax rcx rdx rdi rsi"},
        // The system call's result and the two registers it changes.
        {"pid", "rax rcx r11"},
        {"dispatch", "eflags rax rcx rdx rdi r8"},
        // Its own writes (rbx saved and restored) and churn's.
        {"relay", "eflags rax rbx rcx rdx rdi rsi r8 r9 r10 r11"},
    };
    CallingConvention *cc = cpu.GetDefaultCallingConvention(file.get());
    ASSERT_NE(cc, nullptr);
    const uint32_t n = static_cast<uint32_t>(cpu.GetRegisterCount());
    BitSet all(n);
    cc->GetChangedRegisters(all);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Proc *proc = Named(*file, c.name);
        ASSERT_NE(proc, nullptr);
        EXPECT_EQ(Roots(cpu, proc->writtenRegs), c.written);
        // With a convention a call changes what the code may write of the
        // convention's changed registers, never more.
        CallingConvention *own = proc->convention;
        proc->convention = cc;
        BitSet changed(n);
        proc->GetChangedRegs(changed);
        proc->convention = own;
        BitSet beyond(n);
        beyond.UnionWith(changed);
        beyond.Subtract(all);
        EXPECT_TRUE(beyond.IsEmpty()) << Roots(cpu, &beyond);
        changed.ForEachMember([&](uint32_t r) {
            EXPECT_TRUE(!proc->writtenRegs || proc->writtenRegs->Test(static_cast<uint32_t>(cpu.GetRootRegister(static_cast<int>(r)))))
                << Roots(cpu, &changed);
        });
        if (!proc->writtenRegs)
            EXPECT_TRUE(changed.Equals(all)) << Roots(cpu, &changed);
    }
    analyzer.walker.SetFile(nullptr);
}

// The narrowing keeps the convention's set as its upper bound, drops only
// registers whose alias root the code never writes, and keeps the
// result registers; without the written set it answers the whole set.
TEST(WrittenRegisters, ConventionSetNarrowedByAliasRoot)
{
    std::unique_ptr<BinaryFile> file(LoadFixture("keptregs/keep-x86_64-O2"));
    ASSERT_TRUE(file);
    Processor &cpu = *file->processor;
    CallingConvention *cc = cpu.GetDefaultCallingConvention(file.get());
    ASSERT_NE(cc, nullptr);
    const uint32_t n = static_cast<uint32_t>(cpu.GetRegisterCount());
    auto number = [&](const char *name) {
        for (uint32_t r = 0; r < n; ++r)
            if (const Register *reg = cpu.GetRegister(static_cast<int>(r)))
                if (std::string(reg->name.Text()) == name)
                    return r;
        ADD_FAILURE() << name;
        return uint32_t{0};
    };
    Proc proc(Address(0x1000));
    proc.file = file.get();
    proc.convention = cc;
    BitSet all(n);
    cc->GetChangedRegisters(all);
    BitSet set(n);
    proc.GetChangedRegs(set);
    EXPECT_TRUE(set.Equals(all)) << "not known: the convention's set";

    proc.writtenRegs = new BitSet(n);
    proc.writtenRegs->Set(number("rcx"));
    proc.writtenRegs->Set(number("rbx")); // callee-saved: never added
    proc.outputRegs = new BitSet(n);
    proc.outputRegs->Set(number("eax"));
    proc.GetChangedRegs(set);
    EXPECT_EQ(Roots(cpu, &set), "rax rcx");
    EXPECT_TRUE(set.Test(number("cl")) || !all.Test(number("cl"))) << "a part of a written register is changed";
    EXPECT_FALSE(set.Test(number("edx")));
    EXPECT_FALSE(set.Test(number("r11")));
}

} // namespace
