// Parameters that debug information keeps in one register for the whole
// procedure: the inference lists them under their declared names, and the
// body reads and writes them by name instead of through the register.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class BinaryFile;
class BitSet;
class CallingConvention;
class ExprNode;
class Function;
class Proc;
class Symbol;
class Variable;

// The describing function's parameter whose first location is a register
// with the same widest alias as `reg`, when the register fits it (it is the
// parameter's own register, or as wide as the parameter's type); none
// otherwise.
Variable *DeclaredRegisterParameter(const Proc &proc, int reg);

// Whether the procedure's describing function is a library prototype: a
// function of another file of the project (a declaration file), not one
// its own file's debug information declares. (A call may since have given
// it the procedure's address.)
bool DescribedByPrototype(const Proc &proc);

// The parameter of the describing function, taken to be a library
// prototype (DescribedByPrototype), that the procedure's convention (or its
// file's default one) places in a register of the same widest alias as
// `reg`; none otherwise, and none for a parameter wider than the register.
// Such a register holds the parameter on entry only: the code may use it
// for anything after.
Variable *PrototypeRegisterParameter(const Proc &proc, int reg);

// The procedure's parameter (from `params`) that a register node of `reg`
// names: a declared parameter found as above, listed by the inference.
Variable *ListedRegisterParameter(const Proc &proc, int reg);

// The procedure's parameters in the order its callers' arguments give
// them: the second register of a pair that holds one 8-byte parameter
// (ARM's soft-float double in r2 and r3) is no argument of its own, the
// call passes the two words as one.
std::vector<Variable *> ArgumentParameters(const Proc &proc);

// The registers an 8-byte argument may start in under the convention
// (those it gives one after any number of word arguments, ARM's r0 and
// r2), as a mask of register numbers below 31 whose second word goes in the
// next register; `own` names a register as the procedure sees it (SPARC's
// %iN in a register window), -1 for none.
uint32_t PairStartRegisters(CallingConvention &cc, const std::function<int(int)> &own);

// Where the convention puts the first stack argument, as an offset from
// the stack pointer at the callee's entry (past the argument registers
// and any room the caller keeps for them: 16 on o32, 8 for x86-64
// System V, 40 for Win64); -1 when it puts none there.
int64_t FirstStackArgumentOffset(CallingConvention &cc);

// The declaration a called symbol stands for: the function itself, or the
// describing function of a procedure; none otherwise.
const Function *DeclarationOf(const Symbol *symbol);

// The declaration of a call's callee: the function it names, or the
// describing function of the procedure it names; none otherwise.
const Function *DeclaredCallee(const ExprNode *call);

// The procedure of the program that a declared function with an address
// describes; none for a prototype of a library or a function no procedure
// was found for.
const Proc *DescribedProc(const Function *declared, const BinaryFile *file);

// Drops from `set`, registers a call of the procedure may change by its
// convention, those it provably leaves alone: a procedure whose whole code
// was read (its register sets known, no call, no jump it could not follow)
// that neither reads, writes nor leaves a result in them. gcc keeps values
// in such registers across its calls (-fipa-ra: ecx over a call of a leaf
// that uses only eax and edx).
void DropUntouchedRegisters(const Proc &proc, BitSet &set);
