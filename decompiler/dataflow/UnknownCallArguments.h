// The register arguments of calls whose callee does not tell what it
// reads: a call through a pointer, an unresolved label, an import slot, a
// stub that jumps on through memory.
#pragma once

class ExprNode;
class Proc;

// Whether a call of `callee` (a call node's left operand) may read
// registers that nothing in the program describes: no symbol (a register,
// a loaded pointer), a label, a variable (an import slot), a function
// without a prototype, or a procedure that leaves through a jump to a
// computed place (Proc::jumpsOut).
bool CalleeInputsUnknown(const ExprNode *callee);

// Gives every such call that carries no arguments yet the argument
// registers of the processor's default convention that were written
// after the previous call on some path to it and not read since (a value
// read again was scratch), nor read by the callee expression, with the
// convention's registers ordered before the last of them (an argument the
// caller passes on unchanged is such a register), as argument links
// marked as placed by the convention:
//   rdi = a + 1; rsi = 7; (*rax)()      (*rax)(rdi, rsi)
//   rsi = 3; f()                        f(rdi, rsi)
//   rdx = a + 1; rdi = rdx; (*rax)()    (*rax)(rdi)
//   g(); f()                            g(); f()
// Answers how many calls got arguments. Nothing without a default
// convention or when it places no argument in a register.
int AddUnknownCallArguments(Proc &proc);
