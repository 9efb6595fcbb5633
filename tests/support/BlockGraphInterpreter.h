// A small interpreter for procedures of basic blocks, the reference model
// the data-flow tests compare against: registers with their parts,
// temporaries, named memory cells and opaque calls.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Proc;
class Processor;

// What one run of a procedure shows to the outside.
struct BlockGraphRun {
    std::map<std::string, uint64_t> memory;  // named and stored cells at the end
    uint64_t returned = 0;                   // the returned value
    std::vector<std::vector<uint64_t>> calls; // the arguments each call saw
    // Each intrinsic that is a statement of its own: its kind and operands.
    std::vector<std::vector<uint64_t>> effects;
    // Per call: its callee told nothing and the processor's default
    // convention decided what it read (the argument registers set since
    // the previous call, up to the last one). Such a call may carry more
    // arguments than a run through other paths set.
    std::vector<bool> byDefault;
    std::map<int, uint64_t> registers;       // root registers at the end, by number
    bool finished = false;                   // false: stopped by the block bound
    std::string error;                       // set when the model met what it cannot run
};

// Runs `proc` from its first block. Statements: expression statements whose
// root is an assignment (to a register location, its parts holding the
// bits their offsets name; a temporary location; a named cell), a call, a return (its value,
// or register `resultRegister` when bare), an assembly statement (read as
// a call that takes every root register but the stack pointer and changes
// them all), a conditional goto as a block's
// last statement (its condition in the right operand: true follows the
// first successor, false the second), or empty. Stores and loads go through
// a dereference (its operand the address; casts pass values on) or a
// memory reference (a register, temporary, register plus offset or
// constant location with the memory flag) to cells named "*" and the
// address in hexadecimal, kept in `memory`: a cell holds the low bytes of
// its store's width (a node's size, else its location's; none: 8), a cell
// never stored holds a value of its address that changes with each call.
// Values: integer constants,
// the locations above, + - * & | ^ << and >> (unsigned) (in 64 bits, the
// result of a node of 1, 2 or 4 bytes taken in that width with its sign),
// casts to an integer narrower than 8 bytes (its low bytes, extended as
// the type's sign says; other casts pass values on) and the six comparisons
// (unsigned, in 64 bits), an intrinsic (a value of its kind and operands;
// one that is a statement of its own is recorded in `effects`); a push and a pop of the processor's stack pointer (their size
// in bytes, else a pointer). A call records its arguments (a known
// procedure's input registers in register order, each from the link its
// convention placed there or else from the register; the rest of the
// sequence chain; then the stack arguments its callee takes and it does not carry,
// read from the stack pointer up; a callee that removes its arguments
// removes those), then writes every cell and the registers its callee
// writes with values that depend on how many calls ran and on its
// arguments, and answers such a value. The callee: a procedure (its stack
// arguments when its pop count is known, its input, changed and output
// registers; one that jumps on reads as an unknown callee does), a function (its own count, its convention's registers), or
// anything else (no stack arguments, every register). The processor's
// return register, when the callee writes it, gets the answer. A block without successors ends the
// run. Stops after `maxBlocks` blocks.
BlockGraphRun RunBlockGraph(const Proc &proc, Processor &cpu, const std::map<int, uint64_t> &registers,
                            const std::map<std::string, uint64_t> &memory, int resultRegister, int maxBlocks);
