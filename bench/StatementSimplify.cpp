// Speed of statement-list simplification on a generated procedure of
// 50,000 statements with 10,000 labels: gotos to the next label (removed),
// far gotos in ifs (kept) and loops whose gotos become break and continue.
#include <benchmark/benchmark.h>

#include "foundation/PoolAllocator.h"
#include "ir/ExprNode.h"
#include "ircore/ExprNodeKind.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "ir/StatementList.h"

namespace {

// Labels run from 0 to 9999. With 5,000 even labels at 8 statements and 5,000 odd ones at 2, the
// procedure has 50,000 statements.
const int kLabels = 10000;

struct Procedure {
    // Both pools are declared before context, so they are built before it and destroyed after it;
    // scope comes after context, so it is built after it and destroyed before it.
    PoolAllocator nodes{"bench.nodes", sizeof(ExprNode)};
    PoolAllocator locs{"bench.locs", sizeof(Location)};
    ProcContext context;
    ProcContextScope scope{&context};
    StatementList *list = nullptr;
    // Each Add increments it, nested lists included, so it ends at 50,000.
    int statements = 0;

    Procedure()
    {
        context.nodePool = &nodes;
        context.locPool = &locs;
        list = context.NewStatementList(nullptr);
        // Even labels: 8 statements, odd labels: 2.
        for (int i = 0; i < kLabels; ++i) {
            // The last label wraps around: for i = 9999, next is 0.
            int next = i + 1 < kLabels ? i + 1 : 0;
            Add(list, Label(kStmtLabel, i));
            if (i % 2) {
                // Odd labels jump straight to the following label.
                Add(list, Label(kStmtGoto, next));
                continue;
            }
            StatementList *then = context.NewStatementList(nullptr);
            // The target is spread over all labels: for i = 2 it is 15838 % 10000 = 5838. The
            // largest product, 9998 * 7919, still fits in an int.
            Add(then, Label(kStmtGoto, (i * 7919) % kLabels));
            Statement *test = Stmt(kStmtIf, Cond());
            test->body = then;
            Add(list, test);
            // while (1) { x; if (c) goto next; goto top; }
            StatementList *body = context.NewStatementList(nullptr);
            Add(body, Trace(i));
            StatementList *exit = context.NewStatementList(nullptr);
            Add(exit, Label(kStmtGoto, next));
            Statement *leave = Stmt(kStmtIf, Cond());
            leave->body = exit;
            Add(body, leave);
            // Jumps to this group's own label i, which stands before the if and the loop.
            Add(body, Label(kStmtGoto, i));
            Statement *loop = Stmt(kStmtWhile, context.NewNode(kExprConstant));
            // Gives the loop the constant 1 as its condition.
            loop->expr->root->payload.value = 1;
            loop->body = body;
            Add(list, loop);
        }
    }

    void Add(StatementList *to, Statement *s)
    {
        to->Add(s);
        ++statements;
    }
    Statement *Stmt(int32_t kind, ExprNode *root)
    {
        Statement *s = context.NewStatement(kind);
        s->expr = context.NewExprTree(root);
        return s;
    }
    Statement *Label(int32_t kind, int number)
    {
        ExprNode *n = context.NewNode(kExprLabel);
        n->payload.label = number;
        return Stmt(kind, n);
    }
    Statement *Trace(int value)
    {
        ExprNode *n = context.NewNode(kExprConstant);
        n->payload.value = value;
        return Stmt(kStmtExpression, n);
    }
    ExprNode *Cond()
    {
        Location c;
        c.kind = kLocName;
        c.name = "c";
        ExprNode *n = context.NewNode(kExprLocation);
        n->payload.location = context.NewLocation(c);
        return n;
    }
};

void BM_SimplifyAll(benchmark::State &state)
{
    int statements = 0;
    // Building and deleting the procedure run with timing paused, so only SimplifyAll is measured,
    // and every iteration starts from the same freshly built list.
    for (auto _ : state) {
        state.PauseTiming();
        auto *procedure = new Procedure;
        statements = procedure->statements;
        state.ResumeTiming();
        StatementList::SimplifyAll(procedure->list);
        // Keeps the simplified list's count observable, so the call is not optimised away.
        benchmark::DoNotOptimize(procedure->list->Count());
        state.PauseTiming();
        delete procedure;
        state.ResumeTiming();
    }
    // Taken from the last iteration; it stays 0 if none ran.
    state.counters["statements"] = statements;
}
BENCHMARK(BM_SimplifyAll)->Unit(benchmark::kMillisecond);

} // namespace
