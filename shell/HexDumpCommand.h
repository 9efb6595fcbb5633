// The hex dump command ("hd"): a page of the active file's bytes as
// display lines, or as machine-readable records for an external front end.
#pragma once

#include <cstdint>

#include "foundation/String.h"
#include "shell/Command.h"

class BinaryFile;
class Section;

// The "hd" command. Every run starts from the start values below.
class HexDumpCommand : public Command {
public:
    using Command::Command;
    bool Execute(char *arguments, Workspace &workspace) override;

    // Bytes one read (and so one line) takes at most.
    static constexpr int kMaxLineBytes = 256;

private:
    // Reads the options and the start offset; false (with the message
    // written) when they cannot be used.
    bool ReadOptions(const char *arguments, Workspace &workspace);
    void DumpPage(Workspace &workspace);
    // Appends one line (display) or one record (machine) for the bytes of
    // the part [first, end) of the line at lineOffset.
    void FormatLine(String &text, int lineNumber, uint32_t lineOffset, const uint8_t *bytes, int first, int end,
                    bool last);
    // Appends the record that marks the start of a file-map region.
    void FormatRegion(String &text, int lineNumber, const Section *region);
    // Appends the machine format's flag runs of the line.
    void FormatFlags(String &text, uint32_t lineOffset, int first, int end);
    int BytesPerLine() const { return width * unitSize; }

    int32_t lines = 0;      // records (lines) left on the page
    int32_t width = 16;     // units per line
    int32_t unitSize = 1;   // bytes per unit: 1, 2, 4 or 8
    uint8_t carryC = 0;     // "-c" with a number other than 0; passed on only
    uint8_t carryS = 0;     // "-s" with a number other than 0; passed on only
    int32_t bigEndian = 0;  // units read most significant byte first
    uint32_t offset = 0;    // file offset of the next byte of the page
    uint8_t machine = 0;    // machine-readable records instead of lines
    BinaryFile *file = nullptr; // the file dumped (the active file)
};
