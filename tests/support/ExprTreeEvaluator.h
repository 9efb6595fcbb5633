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
