// ToolbarPage: what the toolbar windows (decompiled code, disassembly,
// hex dump) read back from the page command of their view: the line-count
// option taken out, and the position and options of the page shown.
#pragma once

#include <cstdint>

#include "foundation/Address.h"

class BinaryFile;
class String;

// The page position and options parsed from one page command.
struct ToolbarPageState {
    int bigEndian = 0;           // "-e b": most significant byte first
    Address address;             // the "-a" value
    uint64_t offset = 0;         // file offset where the page starts
    int wordsPerLine = 0;        // "-w"
    int wordSize = 0;            // "-x": bytes per dumped word
    bool showOffsets = false;    // cleared by "-no"
    bool showOpcodes = false;    // cleared by "-nb"
    bool showA = false;          // cleared by "-na"
    bool showSrcLines = false;   // cleared by "-ns"
    BinaryFile *mainFile = nullptr; // the project's main file; not owned
    bool optionC = false;        // "-c" value non-zero
    bool optionS = false;        // "-s" value non-zero
    bool addressValid = false;   // the offset came from an "-a" address
    bool noPage = false;         // the page command is empty: the page was cleared
};

// The two command forms a page command can take.
enum class PageCommandForm {
    HexDump, // "hd": -a -c -e -o -s -w -x
    Disasm,  // "dis": -a -c -n<letter> -o -s
};

// Copies `text` into `out` without its line-count option: wherever a
// blank is directly followed by "-l", the blank, the "-l", the blanks
// after it and the digits after those go. "-l" at the very start stays.
void StripLineOption(const char *text, String &out);

// Reads a page command of the form into `state`. The byte order of the
// hex-dump form starts as the main file's (little-endian without one);
// the disassembly form starts with all its show flags set. An "-a"
// address outside every section of `mainFile` ends the parse there.
void ParsePageCommand(PageCommandForm form, const char *text, BinaryFile *mainFile, ToolbarPageState &state);
