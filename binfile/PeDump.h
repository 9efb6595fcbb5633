// PeDump: the body of the "pe-dump" command: the headers, export, import,
// resource, base-relocation, debug, load-configuration and certificate
// tables and the COFF symbol table of the active PE file, as hypertext.
#pragma once

class BinaryFile;
class TStream;

// Runs "pe-dump" with its arguments for `file` (none when there is no
// active file), writing into `output`: a text view gets its page (Begin,
// WriteLine, Log, End); any other stream gets the same text, one line
// after another. False for no file, a file that is not PE COFF and an
// unknown option.
bool RunPeDump(const char *arguments, BinaryFile *file, TStream *output);
