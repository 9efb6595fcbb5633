// The build string that decompiled program files carry in their heading.
#include "foundation/BuildInfo.h"

const char *BuildString() { return ZAV_BUILD_DATE; }
