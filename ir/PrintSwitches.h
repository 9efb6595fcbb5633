// PrintSwitches: the engine-wide switches of statement and expression
// printing that the decompile commands set.
#pragma once

#include <cstdint>

// Expression statements print their use, definition and live-out sets
// after the expression ("zav -v l").
extern uint8_t gShowLiveness;
// Every statement printed is preceded by "L", its address text, ":" and a
// tab ("decompile -L").
extern uint8_t gStatementAddresses;

// Each block printed is preceded by its dump and its dominator lines
// ("zav" with the block-dump option, "proc-range").
extern uint8_t gShowBlocks;
// Each block's statements are preceded by "L%d:\n" with the block number
// (the trace dumps of the pipeline).
extern uint8_t gBlockLabels;
// Blocks are printed in the order of the procedure's block list instead
// of the depth-first printing order (the trace dumps of the pipeline).
extern uint8_t gListOrder;

// Sets a switch for the life of the guard and restores the former value,
// also when an exception passes.
class SwitchScope {
public:
    SwitchScope(uint8_t &which, uint8_t value) : which_(which), saved_(which)
    {
        which_ = value;
    }
    ~SwitchScope() { which_ = saved_; }
    SwitchScope(const SwitchScope &) = delete;
    SwitchScope &operator=(const SwitchScope &) = delete;

private:
    uint8_t &which_;
    uint8_t saved_;
};
