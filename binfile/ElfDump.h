// ElfDump: the body of the "elf-dump" command: the file, program and
// section headers, string tables, symbol tables, relocations and the
// dynamic section of the active ELF file, as hypertext.
#pragma once

class BinaryFile;
class TStream;

// Runs "elf-dump" with its arguments for `file` (none when there is no
// active file), writing into `output`: a text view gets its page (Begin,
// WriteLine, Append, Log, End); any other stream gets the same text, one
// line after another. False for no file, a file that is not ELF and an
// unknown option.
bool RunElfDump(const char *arguments, BinaryFile *file, TStream *output);
