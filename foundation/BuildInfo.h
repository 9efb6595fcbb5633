// The build string that decompiled program files carry in their heading.
#pragma once

// Date of the build, "YYYY-MM-DD".
const char *BuildString();
