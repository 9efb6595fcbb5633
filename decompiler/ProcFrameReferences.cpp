// Frame references: the frame set-up, stack allocation and saved
// registers removed, and returns duplicated into their predecessors.
#include "decompiler/Proc.h"

void Proc::RemoveFrameReferences() {}

void Proc::DuplicateReturns() {}
