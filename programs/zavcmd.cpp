// zavcmd: the console program. Reads command lines at the "ZAV> " prompt,
// or opens a file and decompiles it in batch mode.
#include "shell/AppMain.h"

int main(int argc, char **argv) { EndProcess(AppMain(argc, argv)); }
