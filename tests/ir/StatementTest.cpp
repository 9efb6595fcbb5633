// Statements, statement lists and their printing: every kind, nesting
// beyond the indentation limit, the address prefix, assembly statements
// decoded again from the file, liveness annotations, label counting, and
// the statistics report.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"
#include "foundation/ReportError.h"
#include "ircore/BitSet.h"
#include "ir/ExprTree.h"
#include "ircore/MicroInstruction.h"
#include "ir/PrintSwitches.h"
#include "ir/Statement.h"
#include "ir/StatementList.h"
#include "ir/Statistics.h"
#include "tests/ir/ExprTestTools.h"
#include "tests/processors/x86/X86TranslatorTestSupport.h"

namespace {

// Builds statements, lists and small expressions in the fixture's context so each test can print
// them and compare the text; C, N and V come from ExprTest.
class StatementPrint : public ExprTest {
public:
    using ExprTest::C;
    using ExprTest::N;
    using ExprTest::V;

    // A statement of that kind with an expression tree of `root`.
    Statement *S(int32_t kind, ExprNode *root = nullptr)
    {
        Statement *s = context.NewStatement(kind);
        // A null root leaves the statement with no expression tree, which the cases that print
        // nothing rely on.
        if (root)
            s->expr = context.NewExprTree(root);
        return s;
    }
    StatementList *L(std::initializer_list<Statement *> statements)
    {
        // Entries are added in the order given, null ones included, so a list can hold a gap for
        // the printer to pass over.
        StatementList *list = context.NewStatementList(nullptr);
        for (Statement *s : statements)
            list->Add(s);
        return list;
    }
    ExprNode *Assign(const char *name, int64_t value) { return N(kExprAssign, V(name), C(value)); }
    ExprNode *Less() { return N(kExprLt, V("x"), V("y")); }
    // Only the body's owner is set to the statement; the else list is attached as it is. Returning
    // the statement lets the calls nest.
    Statement *With(Statement *s, StatementList *body, StatementList *elseList = nullptr)
    {
        s->body = body;
        if (body)
            body->owner = s;
        s->elseList = elseList;
        return s;
    }
    static std::string Text(const Statement *s, int level = 1)
    {
        String out;
        s->Print(out, level);
        // A statement that prints nothing leaves the String without text, read here as an empty
        // string; level 1 gives the four leading blanks that most expected texts begin with.
        return out.Text() ? out.Text() : "";
    }
};

TEST_F(StatementPrint, EveryKind)
{
    // The loop's init and step are set after building it, since S takes only the condition.
    Statement *forLoop = With(S(kStmtFor, Less()), L({S(kStmtExpression, Assign("y", 2))}));
    forLoop->init = context.NewExprTree(Assign("x", 0));
    forLoop->step = context.NewExprTree(N(kExprAssign, V("x"), N(kExprAdd, V("x"), C(1))));
    Statement *comment = S(kStmtComment);
    comment->comment = "loop @ start";
    struct Case {
        const char *name;
        Statement *statement;
        const char *text;
    } cases[] = {
        {"expression", S(kStmtExpression, Assign("x", 1)), "    x = 1;\n"},
        {"empty expression", S(kStmtExpression), ""},
        {"expression without root", S(kStmtExpression, nullptr), ""},
        {"label", S(kStmtLabel, Label(7)), "L7:\n"},
        {"goto", S(kStmtGoto, Label(7)), "    goto L7;\n"},
        {"return value", S(kStmtReturn, V("x")), "    return x;\n"},
        {"return", S(kStmtReturn), "    return;\n"},
        {"if-else",
         With(S(kStmtIf, Less()), L({S(kStmtExpression, Assign("x", 1))}), L({S(kStmtExpression, Assign("y", 2))})),
         "    if(x < y) {\n        x = 1;\n    } else {\n        y = 2;\n    }\n"},
        {"if with an empty else", With(S(kStmtIf, Less()), L({S(kStmtBreak)}), L({})),
         "    if(x < y) {\n        break;\n    }\n"},
        {"if without anything", S(kStmtIf), "    if() {\n    }\n"},
        {"do-while", With(S(kStmtDoWhile, Less()), L({S(kStmtContinue)})),
         "    do {\n        continue;\n    } while(x < y);\n"},
        {"while", With(S(kStmtWhile, Less()), L({S(kStmtExpression, Assign("x", 1))})),
         "    while(x < y) {\n        x = 1;\n    }\n"},
        {"for", forLoop, "    for(x = 0; x < y; x = x + 1) {\n        y = 2;\n    }\n"},
        {"switch",
         With(S(kStmtSwitch, V("x")),
              L({With(S(kStmtCase, C(1)), L({S(kStmtExpression, Assign("y", 2)), S(kStmtBreak)})),
                 With(S(kStmtCase, C(10)), L({S(kStmtReturn)}))})),
         "    switch(x) {\n        case 1:\n            y = 2;\n            break;\n"
         "        case 0xa:\n            return;\n    }\n"},
        {"break", S(kStmtBreak), "    break;\n"},
        {"continue", S(kStmtContinue), "    continue;\n"},
        {"block", With(S(kStmtBlock), L({S(kStmtExpression, Assign("x", 1))})), "    {\n        x = 1;\n}\n"},
        {"empty block", With(S(kStmtBlock), L({})), "    {\n}\n"},
        {"none", S(kStmtNone, Assign("x", 1)), ""},
        {"comment", comment, "// loop @ start\n"},
        {"comment without text", S(kStmtComment), ""},
        {"unknown kind", S(99, Assign("x", 1)), ""},
        {"assembly without tree", S(kStmtAssembly), ""},
    };
    // Each case prints at level 1 and names itself on failure.
    for (const Case &c : cases)
        EXPECT_EQ(Text(c.statement), c.text) << c.name;
    // A list prints its statements in order at its level; a missing entry
    // is passed over.
    StatementList *list = L({S(kStmtLabel, Label(1)), nullptr, S(kStmtGoto, Label(1))});
    String out;
    // Level 0 prints with no indentation, and the null middle entry adds nothing between the label
    // and the goto.
    list->Print(out, 0);
    EXPECT_STREQ(out.Text(), "L1:\ngoto L1;\n");
}

TEST_F(StatementPrint, IndentationStopsAt63Levels)
{
    String blanks;
    // 70 levels give 252 blanks, the same as 63 levels of 4, and a negative level gives none.
    StatementList::PrintIndent(blanks, 70);
    EXPECT_EQ(std::string(blanks.Text()), std::string(252, ' '));
    String none;
    StatementList::PrintIndent(none, -2);
    EXPECT_EQ(none.Length(), 0);

    // A single statement at level 70 is clamped the same way.
    EXPECT_EQ(Text(S(kStmtBreak), 70), std::string(252, ' ') + "break;\n");
    // 70 nested loops: each level 4 blanks deeper up to 63, then no deeper.
    Statement *inner = S(kStmtExpression, Assign("x", 1));
    for (int i = 0; i < 70; ++i)
        inner = With(S(kStmtWhile, V("c")), L({inner}));
    std::string text = Text(inner, 0);
    // The first 24 characters are the outer loop's line at level 0 and the start of the next
    // loop's line at level 1.
    EXPECT_EQ(text.substr(0, 24), "while(c) {\n    while(c) ");
    // The assignment at level 70 and the innermost loop's closing brace at level 69 both clamp to
    // 252 blanks and sit on adjacent lines.
    EXPECT_NE(text.find(std::string(252, ' ') + "x = 1;\n" + std::string(252, ' ') + "}\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(253, ' ')), std::string::npos);
    // The last two lines close the loops at levels 1 and 0.
    EXPECT_EQ(text.substr(text.size() - 8), "    }\n}\n");

    // Nesting far deeper prints without recursion.
    Statement *deep = S(kStmtBreak);
    for (int i = 0; i < 20000; ++i)
        deep = With(S(kStmtBlock), L({deep}));
    // The outer block prints its brace at level 0 and its body starts at level 1; only that
    // opening is compared.
    EXPECT_EQ(Text(deep, 0).substr(0, 6), "{\n    ");
}

TEST_F(StatementPrint, AddressPrefixBeforeEveryStatement)
{
    Statement *assign = S(kStmtExpression, Assign("x", 1));
    assign->address = Address(0x401004);
    Statement *label = S(kStmtLabel, Label(2));
    label->address = Address(0x100401008ull);
    Statement *branch = With(S(kStmtIf, V("c")), L({assign, label}));
    branch->address = Address(0x401000);
    // With the switch off, no statement carries an address prefix.
    EXPECT_EQ(Text(branch), "    if(c) {\n        x = 1;\nL2:\n    }\n");
    // The switch stays on until the scope ends. An address that fits in 32 bits prints as 8 hex
    // digits and a larger one as 16; the prefix and a tab come before the usual indent, and a
    // closing brace gets no prefix.
    SwitchScope on(gStatementAddresses, 1);
    EXPECT_EQ(Text(branch), "L0x00401000:\t    if(c) {\n"
                            "L0x00401004:\t        x = 1;\n"
                            "L0x0000000100401008:\tL2:\n"
                            "    }\n");
}

TEST_F(StatementPrint, LivenessAnnotationFollowsTheExpression)
{
    Statement *s = S(kStmtExpression, Assign("x", 1));
    SwitchScope on(gShowLiveness, 1);
    // Before the data flow the sets are absent.
    EXPECT_EQ(Text(s), "    x = 1   /* */;\n");
    // These are sets of 8 members: defs holds 3 and liveout holds 0 and 5, while uses stays empty
    // and still prints its label.
    BitSet uses(8), defs(8), liveout(8);
    defs.Set(3);
    liveout.Set(0);
    liveout.Set(5);
    s->expr->uses = &uses;
    s->expr->defs = &defs;
    s->expr->liveout = &liveout;
    EXPECT_EQ(Text(s), "    x = 1   /* uses: ; defs: 3; liveout: 0, 5; */;\n");
    Statement *branch = With(S(kStmtIf, Less()), L({}));
    // An if's condition is annotated the same way, inside the parentheses.
    EXPECT_EQ(Text(branch), "    if(x < y   /* */) {\n    }\n");
    // Clear drops the sets but leaves the root in place.
    s->expr->Clear();
    EXPECT_EQ(s->expr->uses, nullptr);
    EXPECT_EQ(s->expr->root->kind, kExprAssign);
}

TEST_F(StatementPrint, LabelsAreCountedWhenPrinted)
{
    Statistics stats;
    // Printing counts labels into the Statistics that context.stats points at.
    context.stats = &stats;
    Statement *branch = With(S(kStmtIf, V("c")), L({S(kStmtLabel, Label(1))}), L({S(kStmtLabel, Label(2))}));
    StatementList *list = L({S(kStmtLabel, Label(0)), branch, S(kStmtGoto, Label(1))});
    String out;
    list->Print(out, 1);
    // The labels at the top, in the if body and in the else list make 3; printing a goto does not
    // add to gotos.
    EXPECT_EQ(stats.labels, 3);
    EXPECT_EQ(stats.gotos, 0);
    list->Print(out, 1);
    // Each print counts again, so a second print gives 6.
    EXPECT_EQ(stats.labels, 6);
    context.stats = nullptr;
    EXPECT_EQ(Text(S(kStmtLabel, Label(1))), "L1:\n");
    // A label statement whose expression is a variable prints as L-1.
    EXPECT_EQ(Text(S(kStmtLabel, V("x"))), "L-1:\n");
}

TEST_F(StatementPrint, StatementInsideItsOwnBodyPrintsOnce)
{
    Statement *loop = S(kStmtWhile, V("c"));
    StatementList *body = L({S(kStmtBreak)});
    With(loop, body);
    // The loop now sits in its own body; printing meets it there again and skips it.
    body->Add(loop);
    EXPECT_EQ(Text(loop), "    while(c) {\n        break;\n    }\n");
}

// The nested walk visits each statement once, a statement before its body
// and its body before its else list, the first time it is met; lists of
// every shape against a plain stack-and-set walk, including a visit that
// gives its statement a body on the way and one that walks the same
// statements again inside the walk. Each run walks twice: the second walk
// meets every statement the first one visited.
TEST_F(StatementPrint, ForEachNestedVisitsInWalkOrderOnce)
{
    // The walk as a stack and a visited list, reading each statement's
    // lists after its visit.
    auto reference = [](const std::vector<Statement *> &top, const std::function<void(Statement *)> &visit) {
        // The top list is pushed reversed so that its first entry is popped first.
        std::vector<Statement *> stack(top.rbegin(), top.rend());
        std::vector<Statement *> seen;
        while (!stack.empty()) {
            Statement *s = stack.back();
            stack.pop_back();
            if (!s || std::find(seen.begin(), seen.end(), s) != seen.end())
                continue;
            seen.push_back(s);
            visit(s);
            // The else list is pushed before the body, so the body is popped and walked first;
            // both are read after the visit, so a body given during the visit is walked too.
            for (StatementList *list : {s->elseList, s->body})
                if (list)
                    for (int i = list->Count() - 1; i >= 0; --i)
                        stack.push_back(list->items.Items()[i]);
        }
    };
    struct Case {
        const char *name;
        int count;        // plain statements
        bool duplicate;   // the third listed again at the end
        bool nulls;       // a null between every two
        bool nested;      // the second holds a body and an else list
        int growsAt;      // the statement whose visit gives it a body (-1: none)
        int walksAt = -1; // the statement whose visit walks the top statements again
    };
    const Case cases[] = {
        {"two", 2, false, false, false, -1},
        {"flat", 20, false, false, false, -1},
        {"flat with nulls", 20, false, true, false, -1},
        {"flat listed twice", 20, true, false, false, -1},
        {"long", 100, false, false, false, -1},
        {"long listed twice", 100, true, false, false, -1},
        {"nested", 20, false, false, true, -1},
        {"grows a body", 20, false, false, false, 5},
        {"long grows a body", 100, true, false, false, 70},
        {"walk inside the walk", 20, true, false, true, -1, 3},
        {"long walk inside the walk", 100, true, false, true, 5, 60},
    };
    for (const Case &c : cases) {
        // Each run makes its own statements, in the same order: a visit is
        // recorded as the number of the statement it met.
        std::vector<int> visits[2];
        for (int run = 0; run < 2; ++run) {
            // Statements are made in the same order in both runs, so a statement's place in made
            // identifies it across runs.
            std::vector<Statement *> made;
            auto make = [&]() {
                made.push_back(S(kStmtBreak));
                return made.back();
            };
            std::vector<Statement *> plain;
            for (int i = 0; i < c.count; ++i)
                plain.push_back(make());
            if (c.nested)
                With(plain[1], L({make(), plain[4]}), L({make()}));
            std::vector<Statement *> top;
            for (int i = 0; i < c.count; ++i) {
                if (c.nulls && i > 0)
                    top.push_back(nullptr);
                top.push_back(plain[static_cast<size_t>(i)]);
            }
            if (c.duplicate)
                top.push_back(plain[2]);
            Statement *grows = c.growsAt >= 0 ? plain[static_cast<size_t>(c.growsAt)] : nullptr;
            // The grown list is made in every run so creation numbers stay aligned; it holds a new
            // statement, one already visited and one a few places ahead, which the growing visit
            // pulls forward. Without growsAt, its last entry is plain[0].
            StatementList *grown = L({make(), plain[0], plain[static_cast<size_t>(c.growsAt >= 0 ? c.growsAt + 3 : 0)]});
            Statement *walks = c.walksAt >= 0 ? plain[static_cast<size_t>(c.walksAt)] : nullptr;
            std::vector<int> &order = visits[run];
            std::function<void(Statement *)> visit;
            auto walk = [&]() {
                if (run == 0)
                    reference(top, visit);
                else
                    Statement::ForEachNested(top.data(), static_cast<int>(top.size()), visit);
                // A -1 marks the end of each walk, separating the inner walk's visits from the
                // outer one's.
                order.push_back(-1);
            };
            // The inside flag keeps the walk inside the walk from starting yet another one.
            bool inside = false;
            visit = [&](Statement *s) {
                order.push_back(static_cast<int>(std::find(made.begin(), made.end(), s) - made.begin()));
                // The body is given only on the first visit; the second walk finds it already
                // there.
                if (s == grows && !s->body)
                    With(s, grown);
                if (s == walks && !inside) {
                    inside = true;
                    walk();
                    inside = false;
                }
            };
            // The reference keeps its seen list per walk, so the second walk visits every
            // statement again.
            walk();
            walk();
        }
        // Run 0 used the reference walk and run 1 used ForEachNested; their records must match
        // entry for entry.
        EXPECT_EQ(visits[1], visits[0]) << c.name;
    }
}

// Assembly statements decode their instruction from the file again: a file
// with "push ebp; mov ebp, esp" at 0x401000.
TEST_F(StatementPrint, AssemblyStatementsDecodeTheirInstruction)
{
    std::string pattern = ::testing::TempDir() + "stmtasmXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp fills in the XXXXXX part in place, hence the writable copy of the pattern.
    int fd = mkstemp(name.data());
    ASSERT_GE(fd, 0);
    const unsigned char bytes[] = {0xCC, 0xCC, 0x55, 0x89, 0xE5};
    ASSERT_EQ(write(fd, bytes, sizeof bytes), static_cast<ssize_t>(sizeof bytes));
    // The file is closed before BinaryFile opens it by name.
    close(fd);
    BinaryFile file(name.data());
    ASSERT_TRUE(file.Open());
    Section *text = new Section(&file, 2, 3);
    text->start = Address(0x401000);
    text->flags = kSectRead | kSectExecute;
    file.AddSection(text);
    file.SortSections();
    file.processor = &x86test::Cpu(false);
    context.processor = nullptr;
    context.file = &file;

    auto placeholder = [this](uint64_t address) {
        ExprNode *n = N(kExprAssembly);
        // The placeholder carries only the address of the instruction to decode.
        n->payload.address = address;
        return S(kStmtAssembly, n);
    };
    EXPECT_EQ(Text(placeholder(0x401000)), "    asm(\"push ebp\");\n");
    EXPECT_EQ(Text(placeholder(0x401001)), "    asm(\"mov ebp, esp\");\n");
    // The last byte of the file: what is missing reads as zeros.
    EXPECT_EQ(Text(placeholder(0x401002)), "    asm(\"in eax, 0x0\");\n");
    // Outside every section: no text.
    EXPECT_EQ(Text(placeholder(0x500000)), "    asm(\"\");\n");
    // A delay-slot micro-instruction names the instruction it stands for.
    InsnCode code;
    code.address = Address(0x401004);
    Location slot(kLocAbsolute, Address(0x401001));
    MicroInstruction delay(kExprAssembly, 0);
    // The micro-instruction's first operand is an absolute location at 0x401001, while the code
    // itself sits at 0x401004; the expected text is the instruction at 0x401001.
    delay.a = &slot;
    code.Append(&delay);
    Statement *fromCode = S(kStmtAssembly);
    fromCode->expr = context.NewExprTree(nullptr);
    // Build fills the empty tree from the code, using the fixture's nodes and locs.
    fromCode->expr->Build(code, &nodes, &locs);
    EXPECT_EQ(Text(fromCode, 0), "asm(\"mov ebp, esp\");\n");
    // Without a file of the procedure: no text.
    context.file = nullptr;
    EXPECT_EQ(Text(placeholder(0x401000)), "    asm(\"\");\n");
    unlink(name.data());
}

TEST_F(StatementPrint, ListsGrowAndTheContextFreesTheirArrays)
{
    StatementList *list = L({});
    Statement *s = S(kStmtBreak);
    // The same statement is added 300 times; duplicates are accepted and each Add reports success.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(list->Add(s));
    EXPECT_EQ(list->Count(), 300);
    // The array ends with room for 512 entries, more than the 300 it holds.
    EXPECT_EQ(list->items.Capacity(), 512);
    // Errors reported so far are cleared, so the check below sees the one that this read reports.
    ResetReportedErrors();
    EXPECT_EQ(list->At(300), nullptr);
    EXPECT_STREQ(LastReportedError(), "out of bounds access");
    EXPECT_EQ(list->At(-1), nullptr);
    // Releasing the analysis frees the array of a list made by the context and leaves the list
    // empty.
    context.ReleaseAnalysis();
    EXPECT_EQ(list->items.Items(), nullptr);
    EXPECT_EQ(list->Count(), 0);
    // A list of its own frees its array when destroyed.
    StatementList own;
    for (int i = 0; i < 200; ++i)
        own.Add(s);
    EXPECT_EQ(own.Count(), 200);
}

TEST(StatisticsReport, ZeroAndSums)
{
    Statistics zero;
    String out;
    // Every counter prints right-aligned in 8 columns after the comment marker, in this fixed
    // order, followed by a blank line.
    zero.Print(out);
    EXPECT_STREQ(out.Text(),
                 "// Statistics:\n"
                 "//       0 Register nodes\n"
                 "//       0 Temporaries nodes\n"
                 "//       0 Casts\n"
                 "//       0 Statements\n"
                 "//       0 Labels\n"
                 "//       0 Gotos\n"
                 "//       0 Blocks\n"
                 "//       0 Nodes\n"
                 "//       0 Assembly nodes\n"
                 "//       0 Unknown Types\n"
                 "\n");

    Statistics a, b;
    a.registerNodes = 1;
    a.tempNodes = 2;
    a.statements = 3;
    a.labels = 4;
    a.gotos = 5;
    a.blocks = 6;
    a.nodes = 7;
    a.asmNodes = 8;
    a.casts = 9;
    a.unknownTypes = INT_MAX;
    b = a;
    b.nodes = 123456789;
    b.unknownTypes = 1;
    // Add sums field by field. b equals a except for nodes and unknownTypes, so most lines double,
    // and nodes becomes 7 + 123456789 = 123456796, which is too wide for 8 columns and takes its
    // own width.
    a.Add(b);
    String sum;
    a.Print(sum);
    EXPECT_STREQ(sum.Text(),
                 "// Statistics:\n"
                 "//       2 Register nodes\n"
                 "//       4 Temporaries nodes\n"
                 "//      18 Casts\n"
                 "//       6 Statements\n"
                 "//       8 Labels\n"
                 "//      10 Gotos\n"
                 "//      12 Blocks\n"
                 "//123456796 Nodes\n"
                 "//      16 Assembly nodes\n"
                 "//-2147483648 Unknown Types\n"
                 "\n");
    a.Clear();
    String cleared;
    a.Print(cleared);
    // After Clear, the report matches the all-zero one.
    EXPECT_STREQ(cleared.Text(), out.Text());
}

} // namespace
