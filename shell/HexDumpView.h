// HexDumpView: the view of a hex dump. A graphical host derives its
// hex-dump window from it; the engine itself makes none.
#pragma once

#include "shell/HyperTextView.h"

// Behaves as a HyperTextView.
class HexDumpView : public HyperTextView {
public:
    explicit HexDumpView(const char *name) : HyperTextView(name) {}
};
