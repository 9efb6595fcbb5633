// A small reader of C expression text, as the expression printer writes it,
// for tests that re-read printed trees: integer constants (decimal and
// hexadecimal), names, parentheses, the unary ! ~ - +, the binary
// operators of C from * / % down to || and the select ?: . Every value is
// a 64-bit unsigned number that wraps; x / 0 and x % 0 give 0; shift
// counts are taken modulo 64 and >> shifts in zeros; comparisons and the
// logical operators give 0 or 1. A cast to an integer type ("(unsigned)",
// "(int)", ...) leaves the value as it is.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Computes `text`; false (with the reason in `error`) when the text is not
// one complete expression or names an unknown variable.
bool EvaluateCExpression(const std::string &text, const std::map<std::string, uint64_t> &variables,
                         uint64_t &value, std::string *error = nullptr);
