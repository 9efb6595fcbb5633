// The statement interpreter: the nested list is compiled into a flat
// program with jumps, so gotos into nested lists need no special case.
#include "tests/support/StatementInterpreter.h"

#include <cstdint>
#include <map>

#include "ir/ExprNode.h"
#include "ircore/ExprNodeKind.h"
#include "ir/ExprTree.h"
#include "ir/Statement.h"
#include "ir/StatementList.h"
#include "tests/support/ExprTreeEvaluator.h"

namespace {

// The flat program's instructions: emit a trace value, jump always, jump when a condition is false
// or true, or stop.
enum OpKind { kEmit, kJump, kJumpIfFalse, kJumpIfTrue, kHalt };

struct Op {
    OpKind kind;
    int64_t value = 0;              // kEmit
    int target = -1;                // jumps: program index, or label number for gotos
    bool toLabel = false;           // target is a label number still to resolve
    const ExprNode *cond = nullptr; // conditional jumps
};

// Walks the statement tree once and appends instructions to program. labels maps a label number to
// the index of the instruction that follows it. The first failure is left in error, and compiling
// stops there.
struct Compiler {
    std::vector<Op> program;
    std::map<int, int> labels;
    std::string error;

    // Each enclosing loop keeps the indices of its break and continue jumps until Close can patch
    // them. loops is innermost-last.
    struct Loop {
        std::vector<int> breaks, continues;
    };
    std::vector<Loop> loops;

    int Here() const { return static_cast<int>(program.size()); }
    // Returns the new instruction's index, so a caller can set its target once the destination is
    // known.
    int Add(Op op)
    {
        program.push_back(op);
        return Here() - 1;
    }

    void List(const StatementList *list)
    {
        if (!list)
            return;
        for (int i = 0; i < list->Count() && error.empty(); ++i)
            One(list->items.Items()[i]);
    }

    void One(const Statement *s)
    {
        if (!s)
            return;
        const ExprNode *root = s->expr ? s->expr->root : nullptr;
        switch (s->kind) {
        case kStmtExpression:
            if (!root)
                return;
            // Only an assignment of a constant emits, with that constant as the trace value. A
            // return expression halts.
            if (root->kind == kExprAssign && root->right && ExprNode::IsConstant(root->right)) {
                Add({kEmit, ExprNode::ConstantValue(root->right)});
                return;
            }
            if (root->kind == kExprReturn) {
                Add({kHalt});
                return;
            }
            error = "expression the model cannot run";
            return;
        case kStmtNone:
            return;
        case kStmtLabel:
            // Records the index of the next instruction, so a goto into a nested list lands there.
            // With a repeated label number, the later label wins.
            labels[ExprTree::LabelNumber(s->expr)] = Here();
            return;
        case kStmtGoto: {
            // Holds the label number instead of an index, because the label may come later.
            // RunStatements resolves it after compiling.
            Op op{kJump};
            op.target = ExprTree::LabelNumber(s->expr);
            op.toLabel = true;
            Add(op);
            return;
        }
        case kStmtReturn:
            Add({kHalt});
            return;
        case kStmtBreak:
        case kStmtContinue:
            if (loops.empty()) {
                error = "break or continue outside a loop";
                return;
            }
            (s->kind == kStmtBreak ? loops.back().breaks : loops.back().continues).push_back(Add({kJump}));
            return;
        case kStmtIf: {
            Op test{kJumpIfFalse};
            test.cond = root;
            // Layout: test, then body, then a jump to the end, then else. With a one-statement
            // body, the test is at 0, the emit at 1 and the jump at 2. The test then targets 3,
            // which is where else starts. An empty else also leaves the end jump at 3.
            int jz = Add(test);
            List(s->body);
            int jend = Add({kJump});
            program[jz].target = Here();
            List(s->elseList);
            program[jend].target = Here();
            return;
        }
        case kStmtWhile: {
            // A false test and every break go past the back jump. Every continue re-runs the test
            // at top.
            int top = Here();
            Op test{kJumpIfFalse};
            test.cond = root;
            int jz = Add(test);
            loops.emplace_back();
            List(s->body);
            Op back{kJump};
            back.target = top;
            Add(back);
            program[jz].target = Here();
            Close(top, Here());
            return;
        }
        case kStmtDoWhile: {
            // The test comes after the body and jumps back to top while true. continue goes to the
            // test, and break goes past it.
            int top = Here();
            loops.emplace_back();
            List(s->body);
            int cont = Here();
            Op test{kJumpIfTrue};
            test.cond = root;
            test.target = top;
            Add(test);
            Close(cont, Here());
            return;
        }
        default:
            error = "statement kind the model cannot run";
        }
    }

    void Close(int continueTo, int breakTo)
    {
        for (int at : loops.back().continues)
            program[at].target = continueTo;
        for (int at : loops.back().breaks)
            program[at].target = breakTo;
        loops.pop_back();
    }
};

// Mixes the trace length and the name into 0, 1 or 2. Decisions therefore depend only on how much
// has been traced.
uint64_t ValueOf(size_t traceLength, char name)
{
    uint64_t h = traceLength * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(name) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 32;
    return h % 3;
}

} // namespace

StatementRun RunStatements(const StatementList *list, int maxSteps)
{
    StatementRun run;
    Compiler compiler;
    compiler.List(list);
    if (!compiler.error.empty()) {
        run.error = compiler.error;
        return run;
    }
    // Replaces each goto's label number with its program index. A label that is missing aborts
    // before any step runs.
    for (Op &op : compiler.program) {
        if (!op.toLabel)
            continue;
        auto found = compiler.labels.find(op.target);
        if (found == compiler.labels.end()) {
            run.error = "goto to a label that is not there: L" + std::to_string(op.target);
            return run;
        }
        op.target = found->second;
    }
    const std::vector<Op> &program = compiler.program;
    int pc = 0;
    std::map<std::string, uint64_t> values;
    size_t valuesFor = SIZE_MAX;
    // Every instruction, jumps included, counts as a step.
    for (int steps = 0; steps < maxSteps; ++steps) {
        // Leaving the program counts as finishing, as after the last instruction.
        if (pc < 0 || pc >= static_cast<int>(program.size())) {
            run.finished = true;
            return run;
        }
        const Op &op = program[pc];
        switch (op.kind) {
        case kEmit:
            run.trace.push_back(op.value);
            ++pc;
            break;
        case kJump:
            pc = op.target;
            break;
        case kHalt:
            run.finished = true;
            return run;
        case kJumpIfFalse:
        case kJumpIfTrue: {
            // The named values are recomputed only when the trace has grown since the last
            // condition.
            if (valuesFor != run.trace.size()) {
                valuesFor = run.trace.size();
                for (char name : {'a', 'b', 'c', 'd'})
                    values[std::string(1, name)] = ValueOf(valuesFor, name);
            }
            uint64_t value = 0;
            if (!EvaluateExprTree(op.cond, values, value)) {
                run.error = "condition the model cannot evaluate";
                return run;
            }
            bool taken = op.kind == kJumpIfTrue ? value != 0 : value == 0;
            pc = taken ? op.target : pc + 1;
            break;
        }
        }
    }
    // The step bound was reached, so finished stays false.
    return run;
}
