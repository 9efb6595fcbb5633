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
