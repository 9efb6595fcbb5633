// A small interpreter for statement lists, the reference model the
// simplification tests compare against: trace statements, ifs, while and
// do-while loops, labels, gotos (also into nested lists), break, continue
// and return.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class StatementList;

struct StatementRun {
    std::vector<int64_t> trace; // the values of the trace statements run, in order
    bool finished = false;      // false: stopped by the step bound
    std::string error;          // set when the list holds what the model cannot run
};

// Runs `list`. A trace statement is an expression statement "t = n" (its
// value n joins the trace); labels and empty statements do nothing. The
// named values a conditions reads (a, b, c, d) are a function of how long
// the trace is so far, so two lists that print the same trace take the same
// decisions. Stops after `maxSteps` statements.
StatementRun RunStatements(const StatementList *list, int maxSteps);
