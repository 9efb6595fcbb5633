// Calls in the data flow: the arguments of each call collected from its
// callee's convention.
#include "ir/DataFlow.h"

int DataFlow::PropagateIntoCalls()
{
    return 0;
}
