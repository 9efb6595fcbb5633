// Accesses into a variable at an index the code computes, printed as
// array elements of the variable.
#pragma once

class ExprNode;
class Proc;

// Turns "*(T *)(&v + i * n)", where n is the width of the access (T's
// size), into an element of v at index i: "v[i]" when v is an array of
// such elements, "(&v)[i]" when v itself has that width, else
// "((T *)&v)[i]". A byte access ("*(char *)(&v + i)") becomes an element
// only in the first two cases. An access without a cast of its own takes
// `likeCast`'s type when given. Answers the node to put in its place (the
// node itself, rewritten or not).
ExprNode *IndexVariableAccess(ExprNode *node, ExprNode *likeCast = nullptr);

// IndexVariableAccess over every expression of the procedure; an access
// without a cast takes the cast of another access to the same variable at
// the same scale.
void IndexVariableAccesses(Proc &proc);
