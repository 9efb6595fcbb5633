// Option scan of the graphical program.
#include "gui/StartOptions.h"

bool WantsLineServer(int count, char **vector)
{
    if (!vector)
        return false;
    for (int i = 1; i < count; ++i) {
        const char *argument = vector[i];
        if (!argument || argument[0] != '-')
            continue;
        if (argument[1] == 's')
            return true;
        if (argument[1] == 'c' && i + 1 < count && vector[i + 1] && vector[i + 1][0] != '-')
            ++i; // the value of -c
    }
    return false;
}
