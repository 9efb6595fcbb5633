// Building statement lists in tests: a fixture over ExprTest with short
// makers for every statement kind the simplification works on.
#pragma once

#include <initializer_list>
#include <string>

#include "foundation/String.h"
#include "ir/ExprTree.h"
#include "ir/Statement.h"
#include "ir/StatementList.h"
#include "tests/ir/ExprTestTools.h"

// The makers share ExprTest's context, N, V, C and Label, and each call builds new statements, so
// no statement sits in two lists unless a test reuses one on purpose.
class StatementTest : public ExprTest {
protected:
    // A given root is wrapped in a new expression tree; without one, expr stays as NewStatement
    // left it.
    Statement *S(int32_t kind, ExprNode *root = nullptr)
    {
        Statement *s = context.NewStatement(kind);
        if (root)
            s->expr = context.NewExprTree(root);
        return s;
    }
    // The owner given here is replaced by With when the list is later attached to a statement.
    StatementList *L(std::initializer_list<Statement *> statements, Statement *owner = nullptr)
    {
        StatementList *list = context.NewStatementList(owner);
        for (Statement *s : statements)
            list->Add(s);
        return list;
    }
    // Points each attached list's owner back at s; a null list is stored as null, so an if can
    // have no then-list or no else-list.
    Statement *With(Statement *s, StatementList *body, StatementList *elseList = nullptr)
    {
        s->body = body;
        if (body)
            body->owner = s;
        s->elseList = elseList;
        if (elseList)
            elseList->owner = s;
        return s;
    }
    // "t = n;": the trace statement of the interpreter.
    Statement *T(int n) { return S(kStmtExpression, N(kExprAssign, V("t"), C(n))); }
    // Labels and gotos both carry Label(n) as their tree, and that tree is what matching a goto to
    // its label compares.
    Statement *Lb(int n) { return S(kStmtLabel, Label(n)); }
    Statement *Go(int n) { return S(kStmtGoto, Label(n)); }
    Statement *Ret() { return S(kStmtReturn); }
    Statement *Brk() { return S(kStmtBreak); }
    Statement *Cont() { return S(kStmtContinue); }
    Statement *If(ExprNode *c, std::initializer_list<Statement *> then)
    {
        return With(S(kStmtIf, c), L(then));
    }
    Statement *If(ExprNode *c, std::initializer_list<Statement *> then, std::initializer_list<Statement *> els)
    {
        return With(S(kStmtIf, c), L(then), L(els));
    }
    Statement *While(ExprNode *c, std::initializer_list<Statement *> body) { return With(S(kStmtWhile, c), L(body)); }
    Statement *Do(ExprNode *c, std::initializer_list<Statement *> body) { return With(S(kStmtDoWhile, c), L(body)); }
    ExprNode *Lt(const char *a, const char *b) { return N(kExprLt, V(a), V(b)); }
    ExprNode *One() { return C(1); }

    // Prints at indent 0; a null text becomes an empty string, so an empty list compares equal to
    // "".
    static std::string Text(const StatementList *list)
    {
        String out;
        list->Print(out, 0);
        return out.Text() ? out.Text() : "";
    }
};
