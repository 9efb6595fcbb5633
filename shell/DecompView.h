// DecompView: the view of one decompiled procedure.
#pragma once

#include "shell/HyperTextView.h"

// A hypertext view that also knows the commands showing the previous and
// next procedure and the procedure's disassembly.
class DecompView : public HyperTextView {
public:
    explicit DecompView(const char *name) : HyperTextView(name) {}

    // Each keeps a copy of the text (empty when none is given).
    virtual void SetPrevProcCommand(const char *text);
    virtual void SetNextProcCommand(const char *text);
    virtual void SetDisasmCommand(const char *text);
    // Also forgets the three commands above.
    void ClearContent() override;

    const char *GetPrevProcCommand() const { return prevProcCommand_.Text(); }
    const char *GetNextProcCommand() const { return nextProcCommand_.Text(); }
    const char *GetDisasmCommand() const { return disasmCommand_.Text(); }

protected:
    String prevProcCommand_; // shows the previous procedure
    String nextProcCommand_; // shows the next procedure
    String disasmCommand_;   // shows the procedure's disassembly
};
