// DisasmView: the view of a disassembly listing. A graphical host derives
// its disassembly window from it; the engine itself makes none.
#pragma once

#include "shell/HyperTextView.h"

// Behaves as a HyperTextView.
class DisasmView : public HyperTextView {
public:
    explicit DisasmView(const char *name) : HyperTextView(name) {}
};
