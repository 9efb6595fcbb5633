// Speed of the type analysis: on a generated procedure of 13,000
// statements (typed memory accesses through struct and int pointers and
// register arithmetic), and on the largest procedure of a big program
// (ZAV_BENCH_PROGRAM, else the first of a few system programs in which the
// analysis finds a procedure; the benchmark is skipped when there is none).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/GeneratedProcedure.h"
#include "binfile/Type.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "decompiler/TypeAnalyzer.h"
#include "binfile/FormatDetection.h"
#include "ir/ProjectServices.h"
#ifndef ZAV_FIXTURES_DIR
#define ZAV_FIXTURES_DIR ZAV_SOURCE_DIR "/tests/fixtures"
#endif
#include "tests/decompiler/WalkTestSupport.h"

namespace {

const int kBlocks = 1300;

// The generated procedure with types: p points to a struct of three ints,
// q to an int.
struct TypedProcedure {
    bench::GeneratedProcedure base{1};
    Type intType, pointType, pointPointer, intPointer;
    Member members[3];
    TestVariable p, q;
    Location pPlace, qPlace;

    TypedProcedure()
    {
        ProcScope scope(&base.proc);
        intType.kind = kTypeInteger;
        intType.name.Assign("int");
        intType.size = 4;
        pointType.kind = kTypeStruct;
        pointType.name.Assign("point");
        pointType.size = 12;
        const char *names[] = {"x", "y", "z"};
        for (int i = 0; i < 3; ++i) {
            members[i].name.Assign(names[i]);
            members[i].offset = static_cast<uint32_t>(4 * i);
            members[i].type = &intType;
            pointType.members.Append(&members[i]);
        }
        pointPointer.kind = kTypePointer;
        pointPointer.name.Assign("point *");
        pointPointer.size = 4;
        pointPointer.target = &pointType;
        intPointer.kind = kTypePointer;
        intPointer.name.Assign("int *");
        intPointer.size = 4;
        intPointer.target = &intType;
        p.type = &pointPointer;
        q.type = &intPointer;

        Proc &proc = base.proc;
        ProcContext &context = base.context;
        BasicBlock *block = proc.Analysis().blocks.At(0);
        block->statements.RemoveAll();
        unsigned seed = 777;
        auto next = [&seed](int n) {
            seed = seed * 1103515245 + 12345;
            return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
        };
        auto node = [&context](uint32_t kind, ExprNode *l = nullptr, ExprNode *r = nullptr) {
            ExprNode *n = context.NewNode(kind);
            n->left = l;
            n->right = r;
            n->size = 4;
            return n;
        };
        auto constant = [&node](int64_t value) {
            ExprNode *n = node(kExprConstant);
            n->payload.value = value;
            return n;
        };
        auto symbol = [&node](Symbol *s) {
            ExprNode *n = node(kExprSymbol);
            n->payload.symbol = s;
            return n;
        };
        auto reg = [&](int number) {
            Location where;
            where.kind = kLocRegister;
            where.reg = static_cast<uint16_t>(number);
            ExprNode *n = node(kExprLocation);
            n->payload.location = context.NewLocation(where);
            return n;
        };
        for (int i = 0; i < kBlocks * bench::kPerBlock; ++i) {
            ExprNode *root;
            switch (next(3)) {
            case 0:
                root = node(kExprAssign, reg(next(12)),
                            node(kExprDeref, node(kExprAdd, symbol(&p), constant(4 * next(3)))));
                break;
            case 1:
                root = node(kExprAssign,
                            node(kExprDeref, node(kExprAdd, symbol(&q), node(kExprMul, reg(next(12)), constant(4)))),
                            reg(next(12)));
                break;
            default:
                root = node(kExprAssign, reg(next(12)), node(kExprAdd, reg(next(12)), reg(next(12))));
                break;
            }
            Statement *s = context.NewStatement(kStmtExpression);
            s->expr = context.NewExprTree(root);
            block->statements.Append(s);
        }
    }
};

void BM_TypeAnalysisGenerated(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TypedProcedure> made(new TypedProcedure());
        state.ResumeTiming();
        ProcScope scope(&made->base.proc);
        TypeAnalyzer analyzer(&made->base.proc);
        analyzer.Run();
        benchmark::DoNotOptimize(analyzer.Infos().size());
    }
}
BENCHMARK(BM_TypeAnalysisGenerated)->Unit(benchmark::kMillisecond);

// The programs to take the largest procedure of, in the order tried.
std::vector<std::string> BigPrograms()
{
    if (const char *given = std::getenv("ZAV_BENCH_PROGRAM"))
        return {given};
    return {"/usr/bin/python3.11", "/usr/lib/x86_64-linux-gnu/libubsan.so.1.0.0"};
}

// A program opened and analysed, with its largest procedure; members go in
// reverse order, the analysis before the services and the file.
struct AnalysedProgram {
    ~AnalysedProgram()
    {
        if (whole)
            whole->walker.SetFile(nullptr);
    }
    std::unique_ptr<BinaryFile> file;
    std::unique_ptr<walktest::ScopedMainFile> services;
    std::unique_ptr<FileAnalyzer> whole;
    Proc *largest = nullptr;
};

// Opens and analyses `path`; false when it is missing, unreadable or for
// a processor without a model.
bool Analyse(const std::string &path, AnalysedProgram &program)
{
    if (access(path.c_str(), R_OK) != 0)
        return false;
    program.file.reset(OpenBinaryFile(path.c_str(), nullptr));
    if (!program.file)
        return false;
    BinaryFile *file = program.file.get();
    file->CreateSections();
    file->SortSections();
    file->BuildFileMap();
    file->processor = walktest::ProcessorNamed(file->GetCpuName());
    if (!file->processor)
        return false;
    program.services.reset(new walktest::ScopedMainFile(file));
    program.whole.reset(new FileAnalyzer);
    program.whole->Analyze(program.services.get());
    if (ProcList *procs = file->symbols.Procs())
        for (Proc *proc : procs->items)
            if (!program.largest || proc->codeSize > program.largest->codeSize)
                program.largest = proc;
    return true;
}

void BM_TypeAnalysisLargestProcedure(benchmark::State &state)
{
    // The first program whose analysis finds a procedure: python3.11 has no
    // symbol table, and the analysis finds none in it yet.
    std::unique_ptr<AnalysedProgram> program;
    bool any = false;
    for (const std::string &path : BigPrograms()) {
        program.reset(new AnalysedProgram);
        any = Analyse(path, *program) || any;
        if (program->largest)
            break;
    }
    if (!any) {
        state.SkipWithError("no big program found (set ZAV_BENCH_PROGRAM)");
        return;
    }
    if (!program->largest) {
        state.SkipWithError("the analysis found no procedures in the programs");
        return;
    }
    BinaryFile *file = program->file.get();
    Proc *largest = program->largest;
    state.SetLabel(std::string(largest->NameText()) + " " + std::to_string(largest->codeSize) + " bytes");
    size_t infos = 0;
    for (auto _ : state) {
        state.PauseTiming();
        largest->Decompile(file, 5);
        state.ResumeTiming();
        {
            ProcScope scope(largest);
            TypeAnalyzer analyzer(largest);
            analyzer.SimplifyCasts();
            analyzer.Run();
            infos = analyzer.Infos().size();
        }
        state.PauseTiming();
        largest->FreeAnalysis();
        state.ResumeTiming();
    }
    state.counters["infos"] = static_cast<double>(infos);
}
BENCHMARK(BM_TypeAnalysisLargestProcedure)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
