// Parameters that debug information keeps in one register for the whole
// procedure: the inference lists them under their declared names, and the
// body reads and writes them by name instead of through the register.
#pragma once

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
