// Constants passed in stack slots wider than the parameter that takes
// them: x86-64's "push $7" fills 8 bytes for an int the callee reads as 4,
// so the argument prints as the int it is ("7", not "7L").
#pragma once

class Proc;

// For each call of a procedure of the program whose stack parameters it
// knows, every constant argument that fills a stack slot wider than its
// parameter (an integer of 1 to 4 bytes by the callee's declared type,
// else by the bytes the callee's code reads of the slot) and whose value
// that width holds, signed or not, takes the parameter's width:
//   eight(a, ..., 7L, 8L)      eight(a, ..., 7, 8)     g, h read as ints
// Answers how many arguments it narrowed.
int NarrowStackConstantArguments(Proc &proc);
