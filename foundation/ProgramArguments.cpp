// The kept program arguments and the option helpers over them.
#include "foundation/ProgramArguments.h"

#include <cstdlib>
#include <cstring>

namespace {

int gArgumentCount = 0;
char **gArguments = nullptr;

// The index of the first argument after index 0 equal to `option`, or -1.
int OptionIndex(const char *option)
{
    if (!option || !gArguments)
        return -1;
    for (int i = 1; i < gArgumentCount; ++i)
        if (gArguments[i] && std::strcmp(gArguments[i], option) == 0)
            return i;
    return -1;
}

// The index of the argument after `option`, or -1 when absent or last.
int ValueIndex(const char *option)
{
    int i = OptionIndex(option);
    if (i < 0 || i + 1 >= gArgumentCount || !gArguments[i + 1])
        return -1;
    return i + 1;
}

} // namespace

void SetProgramArguments(int count, char **vector)
{
    gArgumentCount = vector && count > 0 ? count : 0;
    gArguments = vector;
}

int ProgramArgumentCount() { return gArgumentCount; }

const char *ProgramArgument(int index)
{
    if (index < 0 || index >= gArgumentCount)
        return nullptr;
    return gArguments[index];
}

bool HasProgramOption(const char *option) { return OptionIndex(option) >= 0; }

bool FindProgramOption(const char *option, ProgramOptionHandler &handler)
{
    int i = ValueIndex(option);
    if (i < 0)
        return false;
    handler.Value(gArguments[i], i);
    return true;
}

bool FindProgramOption(const char *option, const std::function<void(const char *, int)> &handler)
{
    int i = ValueIndex(option);
    if (i < 0)
        return false;
    if (handler)
        handler(gArguments[i], i);
    return true;
}

bool GetProgramOptionInt(const char *option, int32_t *value)
{
    int i = ValueIndex(option);
    if (i < 0)
        return false;
    if (value)
        *value = static_cast<int32_t>(std::strtoll(gArguments[i], nullptr, 0));
    return true;
}
