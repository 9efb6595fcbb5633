// Statement-list simplification: each rule as a list before and after,
// the mended cases where the plain rules dropped reached code or changed
// what a loop does, the label table, and hostile shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ir/LabelTable.h"
#include "tests/support/StatementInterpreter.h"
#include "tests/ir/StatementBuilder.h"

namespace {

// Adds to the builder fixture a maker for the conditional goto that lives inside an expression
// statement instead of an if.
class Simplify : public StatementTest {
protected:
    // "if (c) goto Ln;" as an expression statement.
    Statement *CondGo(const char *c, int n)
    {
        // The condition goes on the right and the left stays empty; the target rides in
        // payload.target, not as a child tree as in Go.
        ExprNode *go = N(kExprCondGoto, nullptr, V(c));
        go->payload.target = Label(n);
        return S(kStmtExpression, go);
    }
};

// Each case builds its list, runs SimplifyAll once and compares the printed text exactly, so
// indentation, else-lists and kept labels all count.
TEST_F(Simplify, RulesBeforeAndAfter)
{
    // make is a function so each list is built only when its case runs, with fresh statements from
    // the fixture.
    struct Case {
        const char *name;
        std::function<StatementList *()> make;
        const char *after;
    };
    // The cases run from the plain rewrite rules, through the mended cases where reached code or a
    // loop's behaviour must survive, to gotos that only reach where control goes anyway.
    std::vector<Case> cases = {
        {"goto its own next label", [&] { return L({T(1), Go(5), Lb(5), T(2)}); },
         "t = 1;\n" "t = 2;\n"},
        {"goto before a goto to the same label", [&] { return L({Go(5), Go(5), Lb(5), T(2)}); },
         "t = 2;\n"},
        {"return before a goto", [&] { return L({T(1), Ret(), Go(5), T(2), Lb(5)}); },
         "t = 1;\n" "return;\n" "t = 2;\n"},
        {"every goto after a return", [&] { return L({T(1), Ret(), Go(5), Go(6), T(2), Lb(5), Lb(6)}); },
         "t = 1;\n" "return;\n" "t = 2;\n"},
        {"statements after a goto up to a label", [&] { return L({Go(5), T(1), T(2), Lb(6), T(3), Lb(5), Go(6)}); },
         "goto L5;\n" "L6:\n" "t = 3;\n" "L5:\n" "goto L6;\n"},
        {"a while right after a goto survives", [&] { return L({Go(5), While(Lt("a", "b"), {T(1)}), Lb(5)}); },
         "goto L5;\n" "while(a < b) {\n" "    t = 1;\n" "}\n" "L5:\n"},
        {"goto into while(1) starting with its label",
         [&] { return L({Go(5), While(One(), {Lb(5), T(1), If(V("c"), {Go(5)}, {Brk()})})}); },
         "do {\n" "    t = 1;\n" "} while(c);\n"},
        {"if with only an else-list", [&] { return L({If(Lt("a", "b"), {}, {T(1)})}); },
         "if(a >= b) {\n" "    t = 1;\n" "}\n"},
        {"if whose then-list starts with a goto to the next label",
         [&] { return L({If(Lt("a", "b"), {Go(5)}, {T(1)}), Lb(5), T(2), Go(5)}); },
         "if(a >= b) {\n" "    t = 1;\n" "}\n" "L5:\n" "t = 2;\n" "goto L5;\n"},
        {"both branches end in a goto to the same label",
         [&] { return L({If(Lt("a", "b"), {T(1), Go(5)}, {T(2), Go(5)}), T(3), Lb(5)}); },
         "if(a < b) {\n" "    t = 1;\n" "} else {\n" "    t = 2;\n" "}\n"},
        {"else-list ends in a goto to the next label",
         [&] { return L({If(Lt("a", "b"), {T(1)}, {T(2), Go(5)}), Lb(5), T(3), Go(5)}); },
         "if(a < b) {\n" "    t = 1;\n" "} else {\n" "    t = 2;\n" "}\n" "L5:\n" "t = 3;\n" "goto L5;\n"},
        {"then-list ends in a goto to the next label",
         [&] { return L({If(Lt("a", "b"), {T(1), Go(5)}), Lb(5), T(3), Go(5)}); },
         "if(a < b) {\n" "    t = 1;\n" "}\n" "L5:\n" "t = 3;\n" "goto L5;\n"},
        {"then-list only a goto to the next label, else present",
         [&] { return L({If(Lt("a", "b"), {Go(5)}, {T(2)}), Lb(5)}); },
         "if(a >= b) {\n" "    t = 2;\n" "}\n"},
        {"then-list is the goto that follows", [&] { return L({If(Lt("a", "b"), {Go(5)}, {T(2)}), Go(5), T(3), Lb(5)}); },
         "if(a >= b) {\n" "    t = 2;\n" "}\n"},
        {"do-while gotos become break and continue",
         [&] { return L({Do(One(), {Lb(4), T(1), If(V("c"), {Go(6)}), If(V("d"), {Go(4)}), T(2)}), Lb(6), T(3), Go(6), Go(4)}); },
         "do {\n" "L4:\n" "    t = 1;\n" "    if(c) {\n" "        break;\n" "    }\n" "    if(d) {\n" "        continue;\n" "    }\n" "    t = 2;\n" "} while(1);\n" "L6:\n" "t = 3;\n" "goto L6;\n"},
        {"do-while(1) closing if becomes the condition",
         [&] { return L({Do(One(), {T(1), If(Lt("a", "b"), {Cont()}, {Brk()})})}); },
         "do {\n" "    t = 1;\n" "} while(a < b);\n"},
        {"while(1) leading exit test", [&] { return L({While(One(), {If(Lt("a", "b"), {Brk()}), T(1)})}); },
         "while(a >= b) {\n" "    t = 1;\n" "}\n"},
        {"while(1) leading test on a plain value", [&] { return L({While(One(), {If(V("c"), {Brk()}), T(1)})}); },
         "while( !c) {\n" "    t = 1;\n" "}\n"},
        {"while(1) closing if continue/break", [&] { return L({While(One(), {T(1), If(Lt("a", "b"), {Cont()}, {Brk()})})}); },
         "do {\n" "    t = 1;\n" "} while(a < b);\n"},
        {"while(1) closing if break/continue", [&] { return L({While(One(), {T(1), If(Lt("a", "b"), {Brk()}, {Cont()})})}); },
         "do {\n" "    t = 1;\n" "} while(a >= b);\n"},
        {"while(1) trailing continue", [&] { return L({While(One(), {T(1), If(V("c"), {Brk()}, {T(2)}), Cont()})}); },
         "while(1) {\n" "    t = 1;\n" "    if(c) {\n" "        break;\n" "    } else {\n" "        t = 2;\n" "    }\n" "}\n"},
        {"while gotos: label before it continues, next label breaks",
         [&] { return L({Lb(3), While(Lt("a", "b"), {T(1), If(V("c"), {Go(3)}), If(V("d"), {Go(7)})}), Lb(7), Go(3)}); },
         "L3:\n" "while(a < b) {\n" "    t = 1;\n" "    if(c) {\n" "        continue;\n" "    }\n" "    if(d) {\n" "        break;\n" "    }\n" "}\n" "goto L3;\n"},
        {"switch body: no break label, continue still",
         [&] {
             // Inside the switch, break would only leave the switch, so the goto to L7 after the
             // loop stays a goto, while Go(4) to the loop's opening label still becomes continue.
             Statement *sw = With(S(kStmtSwitch, V("x")), L({With(S(kStmtCase, C(1)), L({If(V("c"), {Go(7)}), Go(4)}))}));
             // The trailing goto L7 keeps L7 targeted from outside the loop, so the label is
             // printed in the expected text.
             return L({While(One(), {Lb(4), T(1), sw}), Lb(7), Go(7)});
         },
         "while(1) {\n" "    t = 1;\n" "    switch(x) {\n" "        case 1:\n" "            if(c) {\n" "                goto L7;\n" "            }\n" "            continue;\n" "    }\n" "}\n" "L7:\n" "goto L7;\n"},
        {"nested loops are not entered",
         [&] { return L({While(Lt("a", "b"), {While(V("c"), {Go(7)}), T(1)}), Lb(7), Go(7)}); },
         "while(a < b) {\n" "    while(c) {\n" "        goto L7;\n" "    }\n" "    t = 1;\n" "}\n" "L7:\n" "goto L7;\n"},
        // Mends: what the plain rules got wrong.
        {"code after a goto holding a targeted label stays",
         [&] { return L({If(V("c"), {Go(5)}), Go(6), T(1), If(V("d"), {Lb(5), T(2)}), T(3), Lb(6)}); },
         "if(c) {\n" "    goto L5;\n" "}\n" "goto L6;\n" "if(d) {\n" "L5:\n" "    t = 2;\n" "}\n" "t = 3;\n" "L6:\n"},
        {"a branch list holding a targeted label is not dropped",
         [&] { return L({Go(5), If(V("c"), {Lb(5)}, {T(1)}), T(2)}); },
         "goto L5;\n" "if(c) {\n" "L5:\n" "} else {\n" "    t = 1;\n" "}\n" "t = 2;\n"},
        {"a then-list starting with a goto but holding a targeted label stays",
         [&] { return L({If(V("c"), {Go(6), Lb(5), T(1)}, {T(2)}), Lb(6), Go(5)}); },
         "if(c) {\n" "    goto L6;\n" "L5:\n" "    t = 1;\n" "} else {\n" "    t = 2;\n" "}\n" "L6:\n" "goto L5;\n"},
        {"while(c): its first label is no continue label",
         [&] { return L({While(Lt("a", "b"), {Lb(4), T(1), If(V("d"), {Go(4)})}), Go(4)}); },
         "while(a < b) {\n" "L4:\n" "    t = 1;\n" "    if(d) {\n" "        goto L4;\n" "    }\n" "}\n" "goto L4;\n"},
        {"do-while(c): its first label is no continue label",
         [&] { return L({Do(Lt("a", "b"), {Lb(4), T(1), If(V("d"), {Go(4)})}), Go(4)}); },
         "do {\n" "L4:\n" "    t = 1;\n" "    if(d) {\n" "        goto L4;\n" "    }\n" "} while(a < b);\n" "goto L4;\n"},
        {"while(1) with another continue keeps its condition",
         [&] { return L({While(One(), {T(1), If(V("d"), {Cont()}), T(2), If(Lt("a", "b"), {Cont()}, {Brk()})})}); },
         "while(1) {\n" "    t = 1;\n" "    if(d) {\n" "        continue;\n" "    }\n" "    t = 2;\n" "    if(a < b) {\n" "        continue;\n" "    } else {\n" "        break;\n" "    }\n" "}\n"},
        {"do-while(1) with another continue keeps its condition",
         [&] { return L({Do(One(), {T(1), If(V("d"), {Cont()}), T(2), If(Lt("a", "b"), {Cont()}, {Brk()})})}); },
         "do {\n" "    t = 1;\n" "    if(d) {\n" "        continue;\n" "    }\n" "    t = 2;\n" "    if(a < b) {\n" "        continue;\n" "    } else {\n" "        break;\n" "    }\n" "} while(1);\n"},
        {"branches ending in the same goto with a reached label behind one stay",
         [&] { return L({If(V("c"), {T(1), Go(5)}, {Go(5), Lb(6)}), T(2), Lb(5), Go(6)}); },
         "if(c) {\n" "    t = 1;\n" "    goto L5;\n" "} else {\n" "    goto L5;\n" "L6:\n" "}\n" "t = 2;\n" "L5:\n" "goto L6;\n"},
        {"a conditional goto in an expression statement keeps its label",
         [&] { return L({CondGo("c", 1), Ret(), Go(1), Lb(1), T(2)}); },
         "if (c) goto L1;\n" "return;\n" "L1:\n" "t = 2;\n"},
        {"an unreached conditional goto no longer keeps its label",
         [&] { return L({Go(2), CondGo("c", 1), Lb(2), T(2), Lb(1)}); },
         "t = 2;\n"},
        {"a case after a goto stays",
         [&] {
             // The goto to L5, which follows the switch, sits between two cases; the expected text
             // prints it as break and keeps case 2 behind it.
             return L({With(S(kStmtSwitch, V("x")), L({With(S(kStmtCase, C(1)), L({T(1)})), Go(5),
                                                        With(S(kStmtCase, C(2)), L({T(2)}))})),
                       Lb(5)});
         },
         "switch(x) {\n" "    case 1:\n" "        t = 1;\n" "    break;\n" "    case 2:\n" "        t = 2;\n" "}\n"},
        // Gotos that only reach where control goes anyway.
        {"goto into a do-while starting with its label",
         [&] { return L({Go(5), T(0), Do(V("c"), {Lb(5), T(1)})}); },
         "do {\n" "    t = 1;\n" "} while(c);\n"},
        {"gotos ending an if nested at the end of a branch fall through",
         [&] { return L({If(V("c"), {T(1), If(V("d"), {T(2), Go(5)}, {Go(5)})}), Lb(5), T(3)}); },
         "if(c) {\n" "    t = 1;\n" "    if(d) {\n" "        t = 2;\n" "    }\n" "}\n" "t = 3;\n"},
        {"if (d) goto next; goto other; at a branch end tests !d",
         [&] { return L({If(V("c"), {T(1), If(V("d"), {Go(5)}), Go(6)}), Lb(5), T(3), Lb(6), Go(5)}); },
         "if(c) {\n" "    t = 1;\n" "    if( !d) {\n" "        goto L6;\n" "    }\n" "}\n" "L5:\n" "t = 3;\n" "L6:\n" "goto L5;\n"},
        {"do-while(c): a goto to its closing label continues",
         [&] { return L({Do(Lt("a", "b"), {T(1), If(V("d"), {Go(4)}), T(2), Lb(4)}), Go(4)}); },
         "do {\n" "    t = 1;\n" "    if(d) {\n" "        continue;\n" "    }\n" "    t = 2;\n" "L4:\n" "} while(a < b);\n" "goto L4;\n"},
        {"a loop followed by a goto: gotos to its target break",
         [&] { return L({While(V("c"), {T(1), If(V("d"), {Go(5)})}), Go(5), T(2), Lb(5)}); },
         "while(c) {\n" "    t = 1;\n" "    if(d) {\n" "        break;\n" "    }\n" "}\n"},
        {"switch arms going on after the switch break",
         [&] {
             // Both arms end by going on to L5, which follows the enclosing if; each such goto
             // becomes break, and the one inside the nested while becomes that while's break,
             // which then reaches the arm's own break.
             Statement *sw = With(S(kStmtSwitch, V("x")), L({With(S(kStmtCase, C(1)), L({T(1), Go(5)})),
                                                            With(S(kStmtCase, C(2)), L({While(V("c"), {Go(5)}), Go(5)}))}));
             // The switch sits in an else-list, so L5 follows the if rather than the switch; the
             // goto L5 at the end keeps the label in use.
             return L({If(V("d"), {T(0)}, {sw}), Lb(5), T(3), Go(5)});
         },
         "if(d) {\n" "    t = 0;\n" "} else {\n" "    switch(x) {\n" "        case 1:\n" "            t = 1;\n"
         "            break;\n" "        case 2:\n" "            while(c) {\n" "                break;\n" "            }\n"
         "            break;\n" "    }\n" "}\n" "L5:\n" "t = 3;\n" "goto L5;\n"},
    };
    // SimplifyAll starts from an empty label table, as checked further down, so no case sees the
    // labels of the one before.
    for (const Case &c : cases) {
        StatementList *list = c.make();
        StatementList::SimplifyAll(list);
        EXPECT_EQ(Text(list), c.after) << c.name;
    }
}

TEST_F(Simplify, HelpersAndLabelTable)
{
    // empty is an expression statement without a tree; the list holds that same statement at both
    // ends.
    Statement *label = Lb(5), *go = Go(5), *other = Go(6), *empty = S(kStmtExpression);
    StatementList *list = L({empty, label, T(1), go, Lb(9), empty});
    // FirstReal and LastReal pass over labels and tree-less statements: here they give T(1) and
    // go, and a list holding only such items, or none, gives null.
    EXPECT_EQ(list->FirstReal()->kind, kStmtExpression);
    EXPECT_EQ(list->LastReal(), go);
    EXPECT_EQ(L({label, empty})->FirstReal(), nullptr);
    EXPECT_EQ(L({})->LastReal(), nullptr);

    // The label numbers in the trees are compared, not the statements, so a second goto with the
    // same number matches as well.
    EXPECT_TRUE(Statement::IsGotoToLabel(go, label));
    EXPECT_TRUE(Statement::IsGotoToLabel(go, Go(5)));
    EXPECT_FALSE(Statement::IsGotoToLabel(label, go)); // the first must be the goto
    EXPECT_FALSE(Statement::IsGotoToLabel(go, other));
    EXPECT_FALSE(Statement::IsGotoToLabel(S(kStmtGoto), S(kStmtLabel))); // no trees
    EXPECT_TRUE(Statement::IsGotoTo(go, 5));
    EXPECT_FALSE(Statement::IsGotoTo(label, 5));
    // A goto without a tree matches no number, not even -1.
    EXPECT_FALSE(Statement::IsGotoTo(S(kStmtGoto), -1));

    // The table finds labels and gotos at any depth, also in loop and else
    // bodies; a goto's removal leaves the label until the last one goes.
    Statement *inner = Go(5);
    // The second goto to L5 sits in an else-list, inside an if, inside a while body.
    StatementList *whole = L({label, go, With(S(kStmtWhile, One()), L({If(V("c"), {T(1)}, {inner})}))});
    // The table is shared between calls, so it is cleared before the pass that fills it.
    LabelTable &table = CurrentLabelTable();
    table.Clear();
    // A single pass over the whole list records both gotos to L5 and the label statement itself.
    StatementList::SimplifyPass(whole);
    EXPECT_EQ(table.GotoCount(5), 2);
    EXPECT_EQ(table.Find(5)->label, label);
    // One reference remains after this removal, so DropUnusedLabel keeps the label.
    StatementList::RemoveGotoReference(go);
    StatementList::DropUnusedLabel(5);
    EXPECT_EQ(label->kind, kStmtLabel);
    // The second removal takes the count for L5 to zero, and removing the same goto again is
    // expected to change nothing.
    StatementList::RemoveGotoReference(inner);
    StatementList::RemoveGotoReference(inner); // twice is harmless
    StatementList::DropLabelIfUnused(go);      // not a label: left alone
    EXPECT_EQ(go->kind, kStmtGoto);
    // With no gotos left, the label statement stays in its list but is turned into a tree-less
    // expression statement.
    StatementList::DropUnusedLabel(5);
    EXPECT_EQ(label->kind, kStmtExpression);
    EXPECT_EQ(label->expr, nullptr);
    StatementList::DropUnusedLabel(77); // unknown: nothing happens
    // A negative number finds no entry.
    EXPECT_EQ(table.Get(-1), nullptr);

    // SimplifyAll starts from an empty table.
    StatementList::SimplifyAll(L({Go(8), Lb(8)}));
    // The table SimplifyAll works on no longer holds L5 from the pass above.
    EXPECT_EQ(table.Find(5), nullptr);
}

// Gotos to a short tail ending in a return run a copy of it; longer
// tails, tails with a jump of their own and unreached gotos are left.
TEST_F(Simplify, CopyReturnTails)
{
    // A true result from CopyReturnTails means the list changed, so it is simplified again, the
    // same order the random test uses.
    struct Case {
        const char *name;
        std::function<StatementList *()> make;
        const char *after;
    };
    // A two-statement tail (t = 3; return;) is copied, but the four-statement one in the third
    // case is not, so the length limit lies between these two sizes.
    std::vector<Case> cases = {
        {"goto in a branch; the label goes with its last goto",
         [&] { return L({If(V("c"), {T(1), Go(5)}), T(2), Lb(5), T(3), Ret()}); },
         "if(c) {\n" "    t = 1;\n" "    t = 3;\n" "    return;\n" "}\n" "t = 2;\n" "t = 3;\n" "return;\n"},
        {"a goto backwards, out of a loop",
         [&] { return L({Lb(5), T(3), Ret(), While(V("c"), {T(1), If(V("d"), {Go(5)}), T(2)})}); },
         "t = 3;\n" "return;\n" "while(c) {\n" "    t = 1;\n" "    if(d) {\n" "        t = 3;\n"
         "        return;\n" "    }\n" "    t = 2;\n" "}\n"},
        {"a tail too long", [&] { return L({If(V("c"), {Go(5)}), T(1), Lb(5), T(2), T(3), T(4), Ret()}); },
         "if(c) {\n" "    goto L5;\n" "}\n" "t = 1;\n" "L5:\n" "t = 2;\n" "t = 3;\n" "t = 4;\n" "return;\n"},
        {"a tail that does not return", [&] { return L({If(V("c"), {Go(5)}), T(1), Lb(5), T(2)}); },
         "if(c) {\n" "    goto L5;\n" "}\n" "t = 1;\n" "L5:\n" "t = 2;\n"},
        {"a tail with an if", [&] { return L({If(V("c"), {Go(5)}), T(1), Lb(5), If(V("d"), {T(2)}), Ret()}); },
         "if(c) {\n" "    goto L5;\n" "}\n" "t = 1;\n" "L5:\n" "if(d) {\n" "    t = 2;\n" "}\n" "return;\n"},
    };
    for (const Case &c : cases) {
        StatementList *list = c.make();
        StatementList::SimplifyAll(list);
        // Simplify first, so the gotos the copy looks at are already reduced.
        if (StatementList::CopyReturnTails(list))
            StatementList::SimplifyAll(list);
        EXPECT_EQ(Text(list), c.after) << c.name;
    }

    // The copy has trees of its own: rewriting it leaves the tail alone.
    Statement *tail = T(3);
    StatementList *list = L({If(V("c"), {Go(5)}), T(1), Lb(5), tail, Ret()});
    StatementList::SimplifyAll(list);
    ASSERT_TRUE(StatementList::CopyReturnTails(list));
    // After the copy, the if's then-list starts with the copied trace in place of goto L5.
    Statement *copy = list->items.At(0)->body->items.At(0);
    ASSERT_NE(copy, tail);
    EXPECT_NE(copy->expr->root, tail->expr->root);
    EXPECT_NE(copy->expr->root->left, tail->expr->root->left);
    // Changing the constant in the copy must leave the tail's own tree printing t = 3.
    copy->expr->root->right->payload.value = 9;
    EXPECT_EQ(P(tail->expr->root), "t = 3");
    // A null list gives false.
    EXPECT_FALSE(StatementList::CopyReturnTails(nullptr));
}

TEST_F(Simplify, SwapBranches)
{
    // The branches swap and the comparison is turned over in place: a < b becomes a >= b, not !(a
    // < b).
    Statement *s = If(Lt("a", "b"), {T(1)}, {T(2)});
    StatementList *then = s->body, *els = s->elseList;
    s->SwapBranches();
    EXPECT_EQ(s->body, els);
    EXPECT_EQ(s->elseList, then);
    EXPECT_EQ(P(s->expr->root), "a >= b");
    // An if with no condition and no lists must survive the swap.
    S(kStmtIf)->SwapBranches(); // no condition, no lists
}

// Shapes no structurer makes but a broken one might: nesting far past any
// real procedure, a list that holds its own owner, missing items.
TEST_F(Simplify, HostileShapes)
{
    // 20000 levels, alternating while and if around a single goto, each level followed by its own
    // label 1, so every label shares one number.
    Statement *inner = Go(1);
    StatementList *list = L({inner});
    for (int i = 0; i < 20000; ++i)
        list = L({With(S(i % 2 ? kStmtWhile : kStmtIf, V("c")), list), Lb(1)});
    // The whole nest must be gone through, and the outermost list keeps both its items: the outer
    // statement and its label.
    StatementList::SimplifyAll(list);
    EXPECT_EQ(list->Count(), 2);

    // The loop's body is the very list that holds the loop, so a walk down from it comes back to
    // where it started.
    Statement *loop = S(kStmtWhile, One());
    StatementList *cycle = L({Lb(2), T(1), Go(2), loop});
    With(loop, cycle);
    // A second statement also points its body at the cycle without taking ownership; SimplifyAll
    // must still return.
    If(V("c"), {})->body = cycle;
    StatementList::SimplifyAll(cycle);

    // A missing item is passed over: the label behind it is still known to
    // be targeted and stays.
    StatementList *holes = L({Go(3), nullptr, T(1), Lb(3)});
    // The expected text keeps both the goto and the trace behind the missing item.
    StatementList::SimplifyAll(holes);
    EXPECT_EQ(Text(holes), "goto L3;\nt = 1;\nL3:\n");
}

} // namespace

namespace {

// Random nested lists of trace statements, ifs, loops, labels, gotos,
// breaks, continues and returns.
class RandomLists : public StatementTest {
protected:
    // Reseeded in Make, so each seed gives the same list every run.
    std::mt19937 random;
    // Counts trace statements so each one carries its own number and a run's trace shows which
    // ran, in order.
    int traces = 0;
    // Labels are numbered in creation order, so labels[k] holds k + 1.
    std::vector<int> labels;
    // Gotos made with the placeholder target 0, given a real label in Make once every label
    // exists.
    std::vector<Statement *> gotos;

    // Gives a value in [0, n); n must be positive.
    int Pick(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }

    ExprNode *Condition()
    {
        // Only the default case gives the constant 1, so this picks it one time in seven; the loop
        // makers add another even chance for it.
        switch (Pick(7)) {
        case 0: return N(kExprLt, V("a"), V("b"));
        case 1: return N(kExprEq, V("a"), V("c"));
        case 2: return V("c");
        case 3: return N(kExprLogicalAnd, N(kExprLt, V("a"), V("b")), V("d"));
        case 4: return N(kExprLogicalOr, N(kExprGe, V("c"), V("b")), N(kExprLogicalNot, V("d")));
        case 5: return N(kExprNe, V("b"), V("d"));
        default: return One();
        }
    }

    // One to five statements.
    StatementList *List(int depth, bool inLoop)
    {
        StatementList *list = L({});
        int count = 1 + Pick(5);
        for (int i = 0; i < count; ++i)
            list->Add(Random(depth, inLoop));
        return list;
    }

    Statement *Random(int depth, bool inLoop)
    {
        // From depth 3 on the roll is 0 to 4, which rules out ifs and loops, so the nesting stops
        // growing there.
        int roll = Pick(depth >= 3 ? 5 : 9);
        switch (roll) {
        case 0:
        case 1:
            return T(++traces);
        case 2: {
            // The new number is size + 1, which keeps the numbering rule in labels.
            int number = 1 + static_cast<int>(labels.size());
            labels.push_back(number);
            return Lb(number);
        }
        case 3: {
            // Half of the gotos go to the label made last: back edges to
            // the top of the enclosing loop are the interesting ones.
            if (!labels.empty() && Pick(2))
                return Go(labels.back());
            Statement *go = Go(0);
            gotos.push_back(go);
            return go;
        }
        case 4:
            // Break and continue are made only inside loops; outside one, three rolls in four give
            // a trace and one gives a return.
            if (inLoop)
                return Pick(2) ? Brk() : Cont();
            return Pick(4) ? T(++traces) : Ret();
        case 5:
        case 6: {
            Statement *s = S(kStmtIf, Condition());
            // The then-list is missing one time in six; the else-list has statements half the
            // time, otherwise it is null two times in three and an empty list one time in three.
            s->body = Pick(6) ? List(depth + 1, inLoop) : nullptr;
            s->elseList = Pick(2) ? List(depth + 1, inLoop) : (Pick(3) ? nullptr : L({}));
            return With(s, s->body, s->elseList);
        }
        case 7:
            // Half of the loops are while(1), the shape the leading and closing exit-test rules
            // rewrite.
            return With(S(kStmtWhile, Pick(2) ? One() : Condition()), LoopBody(depth));
        default:
            return With(S(kStmtDoWhile, Pick(2) ? One() : Condition()), LoopBody(depth));
        }
    }

    // A loop body, often opening with a label and closing with an exit
    // test that picks continue or break.
    StatementList *LoopBody(int depth)
    {
        StatementList *body = L({});
        // Half of the bodies open with a label, pushed so that later gotos can pick it as a
        // continue target.
        if (Pick(2)) {
            labels.push_back(1 + static_cast<int>(labels.size()));
            body->Add(Lb(labels.back()));
        }
        // Built as its own list and then appended item by item, so the opening label stays first.
        StatementList *rest = List(depth + 1, true);
        for (Statement *s : rest->items)
            body->Add(s);
        // A closing if whose branches hold continue and break, in either order, the shape folded
        // into the loop condition.
        if (Pick(2)) {
            bool continueFirst = Pick(2);
            body->Add(With(S(kStmtIf, Condition()), L({continueFirst ? Cont() : Brk()}),
                           L({continueFirst ? Brk() : Cont()})));
        }
        return body;
    }

    // A list whose gotos target its labels (a goto without a label to go to
    // becomes a trace statement).
    StatementList *Make(unsigned seed)
    {
        // Reseeding and resetting the counters make Make(seed) give the same list each time, so a
        // reported seed can be rebuilt.
        random.seed(seed);
        traces = 0;
        labels.clear();
        gotos.clear();
        StatementList *list = List(0, false);
        // Each placeholder gets a label drawn from the whole list, so gotos jump forward,
        // backward, into and out of nested bodies.
        for (Statement *go : gotos) {
            if (labels.empty()) {
                // With no labels at all, the goto statement is turned into a trace statement in
                // place.
                go->kind = kStmtExpression;
                go->expr = context.NewExprTree(N(kExprAssign, V("t"), C(++traces)));
            } else {
                // The draw comes from the same generator, so the choice also depends only on the
                // seed.
                go->expr->root->payload.label = labels[Pick(static_cast<int>(labels.size()))];
            }
        }
        return list;
    }
};

// True when a is the start of b; equal vectors count, and an empty a is a prefix of anything.
bool IsPrefix(const std::vector<int64_t> &a, const std::vector<int64_t> &b)
{
    return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Each list runs in the interpreter before and after SimplifyAll (and the
// copy of return tails with the simplification after it, as procedures get);
// both runs must give the same trace (when the step bound stops either run, the
// shorter trace must begin the longer one). The shortest failing list is
// reported.
TEST_F(RandomLists, SimplifiedListsRunAsBefore)
{
    // Bounds each run, so lists that loop forever still stop and are compared by prefix.
    const int kSteps = 3000;
    int finished = 0;
    std::string shortest;
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        StatementList *list = Make(seed);
        std::string before = Text(list);
        StatementRun want = RunStatements(list, kSteps);
        // The list before simplification must run without error; otherwise the generator, not the
        // simplifier, is at fault.
        ASSERT_EQ(want.error, "") << before;
        StatementList::SimplifyAll(list);
        if (StatementList::CopyReturnTails(list))
            StatementList::SimplifyAll(list);
        StatementRun got = RunStatements(list, kSteps);
        // An error after simplifying is always a failure; when both runs end the traces must match
        // exactly, and when the bound stops either run, the two runs may stop at different points,
        // so only a prefix is required.
        bool same = got.error.empty() &&
                    (want.finished && got.finished
                         ? got.trace == want.trace
                         : IsPrefix(got.trace, want.trace) || IsPrefix(want.trace, got.trace));
        // Counts seeds where both runs ended, so the check below shows that most comparisons were
        // exact, not only prefix checks.
        finished += want.finished && got.finished;
        // Holds the seed, any error, and the list before and after, so a failure can be read and
        // rebuilt.
        std::string report = "seed " + std::to_string(seed) + " " + got.error + "\n" + before +
                             "--- after ---\n" + Text(list);
        // Keeps the failing report with the shortest text, the easiest list to follow.
        if (!same && (shortest.empty() || report.size() < shortest.size()))
            shortest = report;
    }
    // Any failing seed leaves its report here, and it is printed in full when the check fails.
    EXPECT_EQ(shortest, "");
    EXPECT_GT(finished, 1000);
}

} // namespace
