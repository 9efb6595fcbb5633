// The graphical program's command-line options: only the choice between
// the window and the line server is made from them.
#pragma once

// True when the options ask for the line server: an argument from the
// second on whose first character is '-' is an option named by its second
// character alone; "s" (also "-server" and the like) selects the server;
// "c" takes the next argument as its value and skips it, unless that
// argument begins with '-', which is then examined as an option itself
// (so "-c -s" serves and "-c s" does not); a "-c" with nothing after it
// is ignored. Other options and every other argument are ignored.
bool WantsLineServer(int count, char **vector);
