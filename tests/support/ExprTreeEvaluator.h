// The value of an expression tree with the arithmetic of the C-expression
// reader (CExprEvaluator.h), for tests that check printing and rewriting
// of trees by their values.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class ExprNode;

// Computes the tree: integer constants (45, and 49 on a constant
// location), named locations (49 on a kind-5 Location, looked up in
// `variables`), + - * / % & | ^ ! ~ << >> (both variants), the compare
// node (a difference), the six comparisons, && || and the select (39).
// False for any other node, a missing operand or an unknown name.
bool EvaluateExprTree(const ExprNode *node, const std::map<std::string, uint64_t> &variables,
                      uint64_t &value);

// The same operations in a width of `bytes` (1, 2, 4 or 8): operands and
// named values are taken as signed numbers of that width, every result is
// cut to the width (so overflow wraps), division and remainder are signed
// and truncate toward zero (the smallest value divided by -1 wraps to
// itself), comparisons are signed. `value` is the result sign-extended to
// 64 bits. False also for a division or remainder by 0.
bool EvaluateExprTreeInWidth(const ExprNode *node, const std::map<std::string, uint64_t> &variables,
                             int bytes, int64_t &value);
