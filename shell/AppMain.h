// AppMain: the console program's life: choose the application object,
// initialise the workspace, run batch mode or the "ZAV> " prompt loop.
#pragma once

#include <cstdio>

// Runs zavcmd with its arguments; the process exit status.
int AppMain(int count, char **vector);

// Ends the process with `status` once the program's work is done: every
// output stream is flushed and the process exits without taking its data
// apart object by object (after a large file that takes longer than the
// rest of a "quit"). A build with the address sanitizer exits the usual way,
// so that its leak check and every destructor still run.
[[noreturn]] void EndProcess(int status);

// The prompt loop on the given streams: writes "ZAV> ", reads one line of
// any length, removes one line ending ("\r\n", "\n" or "\r"), ends on
// "quit" or at end of input, else runs the line through the application
// object's Execute hook and writes what the command wrote to its caller's
// stream and a newline. Returns 0.
int RunPromptLoop(FILE *in, FILE *out);

// Reads one line of any length without its line ending into `line`;
// false at end of input with nothing read.
class String;
bool ReadCommandLine(FILE *in, String &line);
