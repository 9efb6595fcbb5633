// The program's command-line arguments, kept for later questions.
#pragma once

#include <cstdint>
#include <functional>

// Receives the argument that follows an option found by FindProgramOption.
class ProgramOptionHandler {
public:
    virtual ~ProgramOptionHandler() {}
    // `argument` follows the option; `index` is its place in the vector.
    virtual void Value(const char *argument, int index) = 0;
};

// Keeps the argument count and vector (index 0 is the program itself; the
// vector is not copied and must outlive its use).
void SetProgramArguments(int count, char **vector);
int ProgramArgumentCount();
// The argument at `index`, or null outside the vector.
const char *ProgramArgument(int index);

// True when an argument after index 0 equals `option` exactly.
bool HasProgramOption(const char *option);
// Finds the first argument after index 0 equal to `option`; when another
// argument follows it, hands that one and its index to the handler and
// answers true. False when the option is absent or last.
bool FindProgramOption(const char *option, ProgramOptionHandler &handler);
bool FindProgramOption(const char *option, const std::function<void(const char *, int)> &handler);
// Reads the argument after `option` as a signed number with its own base
// prefix (decimal, "0x" hexadecimal, leading 0 octal) into `*value`; false,
// with `*value` unchanged, when the option is absent or last.
bool GetProgramOptionInt(const char *option, int32_t *value);
