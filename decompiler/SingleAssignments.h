// Constants and import pointers held by temporaries written once, put
// into the uses each assignment reaches first (the first half of
// Proc::ComputeFrame, without its reordering of sums).
#pragma once

#include "foundation/GrowableArray.h"

class ExprNode;
class Proc;

// Over the nodes BuildCallTree collected just before; true when a use
// was replaced.
bool SpreadSingleAssignments(Proc &proc, const GrowableArray<ExprNode *> &nodes);
// The same over every node of the procedure.
bool SpreadSingleAssignments(Proc &proc);
