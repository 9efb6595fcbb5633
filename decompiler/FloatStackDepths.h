// The depth of a floating-point register stack (x87) before each instruction
// of a procedure, where the code fixes it: the procedure starts with the
// stack empty, a call finds it empty and leaves it empty or holding the
// callee's result, a return leaves at most the result, and no instruction
// reads below the bottom or pushes past eight. With one depth known at every
// instruction that uses the stack, its registers can be named by their place
// from the bottom: a push or pop then moves no value.
#pragma once

#include <cstdint>
#include <vector>

struct FloatStackStep {
    enum Kind : uint8_t {
        kOther,   // leaves the stack alone
        kStack,   // pushes `push` values (negative: pops) after reading `need`
        kUnknown, // changes the stack in a way not known (reload, reset)
        kCall,
        kReturn,
    };
    Kind kind = kOther;
    int8_t push = 0;
    uint8_t need = 0;
};

struct FloatStackBlock {
    std::vector<FloatStackStep> steps;
    std::vector<int> successors; // indexes into the block list
};

// The depth before each step of each block (depths[b][s]; -1 where several
// or none fit) for the blocks reached from `entry`. False when a step of
// kind kStack or kUnknown has no single depth (kUnknown never has one), or
// a reached point has none: the stack is then not named by place anywhere
// in the procedure.
bool SolveFloatStackDepths(const std::vector<FloatStackBlock> &blocks, int entry,
                           std::vector<std::vector<int>> &depths);
