// The global temporary counter: temporaries (kLocTemp locations) made by
// the translators and the decompiler are numbered from it.
#pragma once

// The number of the last temporary made; 0 after a reset, so the next
// temporary is 1. The procedure pipeline and the one-instruction
// translations reset, save and restore it (TempCounterScope).
extern int gTempCounter;

// Saves the temporary counter, sets it to 0 and restores it at the end of
// the guard's life, also when an exception passes.
class TempCounterScope {
public:
    TempCounterScope() : saved_(gTempCounter) { gTempCounter = 0; }
    ~TempCounterScope() { gTempCounter = saved_; }
    TempCounterScope(const TempCounterScope &) = delete;
    TempCounterScope &operator=(const TempCounterScope &) = delete;

private:
    int saved_;
};
