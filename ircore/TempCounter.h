// The global temporary counter: temporaries (kLocTemp locations) made by
// the translators and the decompiler are numbered from it.
#pragma once

// The number of the last temporary made; 0 after a reset, so the next
// temporary is 1. The procedure pipeline resets, saves and restores it.
extern int gTempCounter;
