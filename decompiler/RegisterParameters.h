// Parameters that debug information keeps in one register for the whole
// procedure: the inference lists them under their declared names, and the
// body reads and writes them by name instead of through the register.
#pragma once

#include <vector>

class Proc;
class Variable;

// The describing function's parameter whose first location is a register
// with the same widest alias as `reg`, when the register fits it (it is the
// parameter's own register, or as wide as the parameter's type); none
// otherwise.
Variable *DeclaredRegisterParameter(const Proc &proc, int reg);

// The procedure's parameter (from `params`) that a register node of `reg`
// names: a declared parameter found as above, listed by the inference.
Variable *ListedRegisterParameter(const Proc &proc, int reg);

// The procedure's parameters in the order its callers' arguments give
// them: the second register of a pair that holds one 8-byte parameter
// (ARM's soft-float double in r2 and r3) is no argument of its own, the
// call passes the two words as one.
std::vector<Variable *> ArgumentParameters(const Proc &proc);
