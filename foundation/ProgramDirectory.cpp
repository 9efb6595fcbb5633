// The program directory.
#include "foundation/ProgramDirectory.h"

#include <cstdlib>

#include "foundation/ProgramArguments.h"

// Keeps the arguments for later option look-ups, then the program directory from ZAVBINDIR or ".".
String gProgramDir;

void InitProgramDirectory(int count, char **vector)
{
    SetProgramArguments(count, vector);
    const char *dir = std::getenv("ZAVBINDIR");
    gProgramDir.Assign(dir ? dir : ".");
}
