// The view of one decompiled procedure.
#include "shell/DecompView.h"

// A null text is kept as empty, so the getters always return text.
void DecompView::SetPrevProcCommand(const char *text) { prevProcCommand_.Assign(text ? text : ""); }
void DecompView::SetNextProcCommand(const char *text) { nextProcCommand_.Assign(text ? text : ""); }
void DecompView::SetDisasmCommand(const char *text) { disasmCommand_.Assign(text ? text : ""); }

void DecompView::ClearContent()
{
    // The base forgets its own content first; the three navigation commands are then emptied so
    // none runs against the old file.
    HyperTextView::ClearContent();
    SetPrevProcCommand("");
    SetNextProcCommand("");
    SetDisasmCommand("");
}
