// The hex dump command ("hd"): option reading, the page commands, display
// lines and machine-readable records.
#include "shell/HexDumpCommand.h"

#include <climits>
#include <cstring>
#include <string>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"
#include "shell/HyperTextView.h"
#include "shell/Hypertext.h"
#include "shell/OptionReader.h"
#include "shell/TextView.h"
#include "shell/ViewCast.h"
#include "shell/Workspace.h"

namespace {

// Width of the name field of a region record.
constexpr int kInfoWidth = 70;
// Byte positions the character column (and the padding of the units)
// covers.
constexpr int kCharColumns = 16;

// Saturates instead of wrapping. For example, "-l 5000000000" gives INT32_MAX lines, and a huge
// negative "-w" gives INT32_MIN, which ReadOptions then raises to 1.
int32_t ClampToInt32(int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The text of one unit with no byte to show.
const char *Placeholder(int unitSize)
{
    // Each placeholder is a space and then two dots per byte, which is as wide as the hex text for
    // that unit size. For example, " ...." lines up with " %04X". Any other size gets the one-byte
    // form.
    switch (unitSize) {
    case 2: return " ....";
    case 4: return " ........";
    case 8: return " ................";
    default: return " ..";
    }
}

// A TextView gets the line through WriteLine, so the view adds its own line end. Any other stream
// gets the text and then a plain newline.
void WriteLineTo(TStream *out, const char *text)
{
    if (TextView *view = ViewCast<TextView>(out)) {
        view->WriteLine(text);
    } else {
        *out << text;
        *out << "\n";
    }
}

} // namespace

// Every option is reset before the arguments are read, so no value from an earlier run carries
// over. The page length comes from the view's visible lines, or is 0 when the output is not a
// HyperTextView; with 0, no lines are dumped unless "-l" is given.
bool HexDumpCommand::Execute(char *arguments, Workspace &workspace)
{
    TStream *out = workspace.output;
    HyperTextView *view = ViewCast<HyperTextView>(out);
    lines = view ? view->GetVisibleLines() : 0;
    width = 16;
    unitSize = 1;
    carryC = 0;
    carryS = 0;
    offset = 0;
    machine = workspace.markerHeaders;
    file = workspace.activeFile;
    // The byte order starts as the file's own; "-e" may replace it.
    bigEndian = file ? static_cast<int32_t>(file->bigEndian) : 0;
    // The page is started before the file check, so the no-file answer also comes after Begin.
    if (TextView *text = ViewCast<TextView>(out))
        text->Begin();
    if (!file) {
        return AnswerNoFile(out);
    }
    // A null argument pointer is read as an empty option list.
    if (!ReadOptions(arguments ? arguments : "", workspace))
        return false;
    DumpPage(workspace);
    return true;
}

bool HexDumpCommand::ReadOptions(const char *arguments, Workspace &workspace)
{
    int64_t unit = 1;
    bool widthGiven = false;
    bool unitGiven = false;
    OptionReader in(arguments);
    in.SkipBlanks();
    while (const char letter = in.TakeOption("aolwxecs")) {
        switch (letter) {
        case 'a': {
            // "-a" reads a hex address and turns it into a file offset through the section that
            // holds it. An address outside every section fails the command.
            const Address address(static_cast<uint64_t>(in.Number(16)));
            const Section *section = file->FindSectionByAddress(address);
            if (!section) {
                WriteLineTo(workspace.output, "Invalid address (check file map).");
                return false;
            }
            offset = section->FileOffsetOf(address);
            break;
        }
        // "-o" sets the start offset, cut to 32 bits; a later "-a", "-o" or trailing offset
        // replaces it.
        case 'o': offset = static_cast<uint32_t>(in.CNumber()); break;
        case 'l': lines = ClampToInt32(in.CNumber()); break;
        case 'w':
            width = ClampToInt32(in.CNumber());
            widthGiven = true;
            break;
        case 'x':
            unit = in.CNumber();
            unitGiven = true;
            break;
        case 'e': {
            in.SkipBlanks();
            const std::string order = in.Word();
            // Only the first letter of the word counts: "b" or "B" gives most significant byte
            // first, and any other letter gives least significant first.
            bigEndian = (order[0] == 'b' || order[0] == 'B') ? 1 : 0;
            break;
        }
        // "-c" and "-s" are kept only as 0 or 1 and are just handed on in the paging command
        // lines.
        case 'c': carryC = in.CNumber() != 0; break;
        case 's': carryS = in.CNumber() != 0; break;
        }
        in.SkipBlanks();
    }
    // Any other letter ends the options: from it on is the offset.
    if (in.Peek() == '-')
        in.Advance();
    // The text left after the options, once a leading '-' is dropped, is the start offset. It
    // overrides "-o" and "-a".
    in.SkipBlanks();
    if (!in.AtEnd())
        offset = static_cast<uint32_t>(in.CNumber());

    // The unit is checked only after every option is read, so the last "-x" given is the one
    // tested.
    if (unit != 1 && unit != 2 && unit != 4 && unit != 8) {
        WriteLineTo(workspace.output, "Invalid unit size (use 1, 2, 4 or 8).");
        return false;
    }
    unitSize = static_cast<int32_t>(unit);
    // Without "-w", "-x" keeps a line at 16 bytes. For example, "-x 4" gives a width of four
    // 4-byte units.
    if (unitGiven && !widthGiven)
        width = 16 / unitSize;
    // One read takes at most 256 bytes, and a line shows at least one unit.
    if (width < 1)
        width = 1;
    // Keeps width*unitSize within kMaxLineBytes. For example, "-x 8 -w 100" is cut to 256/8 = 32
    // units.
    if (width > kMaxLineBytes / unitSize)
        width = kMaxLineBytes / unitSize;
    return true;
}

void HexDumpCommand::DumpPage(Workspace &workspace)
{
    // The file is opened before the Seek and Read calls below.
    file->Open();
    if (HyperTextView *view = ViewCast<HyperTextView>(workspace.output)) {
        const int64_t bytesPerLine = BytesPerLine();
        // Builds an hd command line that redraws the page from offset+delta with every current
        // option. A target past the file size falls back to the current offset. For example,
        // paging up by 0x20 from 0x10 wraps below zero to a huge value, fails the size test and
        // stays at 0x10.
        auto command = [&](int64_t delta) {
            const uint32_t moved = static_cast<uint32_t>(static_cast<uint64_t>(offset) + static_cast<uint64_t>(delta));
            const uint32_t target = moved <= file->fileSize ? moved : offset;
            String text;
            // The byte order is carried too: a page shown most significant
            // byte first stays so on the next page.
            text.Printf("hd  -w %d -x %d -c %d -s %d -e %c -l %d -o 0x%lx", width, unitSize, carryC, carryS,
                        bigEndian ? 'B' : 'L', lines, static_cast<unsigned long>(target));
            return text;
        };
        // The commands are set before the loop uses up lines and offset, so they are built from
        // the page's start values. For example, from offset 0x100 with 16-byte lines and 20 lines,
        // page down is "-o 0x240".
        view->SetPageCommand(command(0).Text());
        view->SetLineUpCommand(command(-bytesPerLine).Text());
        view->SetLineDownCommand(command(bytesPerLine).Text());
        view->SetPageDownCommand(command(bytesPerLine * lines).Text());
        view->SetPageUpCommand(command(-bytesPerLine * lines).Text());
    }

    String text;
    int lineNumber = 1;
    const Section *previous = nullptr; // region of the byte before; none at the page start
    // Zeroed past what is read, so a unit cut short by the end of the file
    // shows zeros for its missing bytes and never reads outside the buffer.
    uint8_t bytes[kMaxLineBytes + 8];
    // Each pass reads one line's worth of bytes at offset. A failed seek or an empty read, as at
    // the end of the file, ends the page early.
    while (lines > 0) {
        std::memset(bytes, 0, sizeof bytes);
        if (!file->Seek(offset))
            break;
        const uint32_t count = file->Read(bytes, static_cast<uint32_t>(BytesPerLine()));
        if (count == 0)
            break;
        const int n = static_cast<int>(count);
        if (!machine) {
            // Display mode uses one line per read. A short read gives a short line, and the page's
            // final line gets no trailing newline.
            FormatLine(text, lineNumber, offset, bytes, 0, n, lines <= 1);
            --lines;
            ++lineNumber;
        } else {
            // Machine mode splits a read wherever the file-map region changes. The bytes before
            // the change become a data record, then a region record follows, and each record uses
            // one of the page's lines.
            int partStart = 0;
            for (int i = 0; i < n && lines > 0; ++i) {
                // The region is compared with that of the byte before it, which may come from an
                // earlier read. A region that runs on across lines therefore gives no new record.
                const Section *region = file->fileMap.FindByOffset(offset + static_cast<uint32_t>(i));
                if (region == previous)
                    continue;
                previous = region;
                // For example, if a region starts at byte 6 of 16, bytes 0-5 get a data record,
                // the region record follows, and bytes 6-15 later get the closing record, where
                // positions 0-5 show placeholders.
                if (i > partStart) {
                    FormatLine(text, lineNumber, offset, bytes, partStart, i, false);
                    if (--lines <= 0) {
                        // Setting partStart to n skips the closing record below when the page runs
                        // out right after a data part.
                        partStart = n;
                        break;
                    }
                    // The region record takes the line number after the data record just written.
                    FormatRegion(text, lineNumber + 1, region);
                    --lines;
                    lineNumber += 2;
                    partStart = i;
                } else {
                    // When the change falls at the part's first byte, for example at the start of
                    // a page whose first byte lies in a region, only the region record is written.
                    FormatRegion(text, lineNumber, region);
                    --lines;
                    ++lineNumber;
                }
            }
            // Whatever bytes of the read remain after the last change become the closing data
            // record.
            if (lines > 0 && partStart < n) {
                FormatLine(text, lineNumber, offset, bytes, partStart, n, false);
                --lines;
                ++lineNumber;
            }
        }
        // The offset advances by the bytes actually read.
        offset += count;
    }
    // Keeps lines from ending below zero.
    if (lines < 0)
        lines = 0;
    // The whole page is built in one string and handed to the output in a single Append.
    workspace.output->Append(text.Text());
}

void HexDumpCommand::FormatLine(String &text, int lineNumber, uint32_t lineOffset, const uint8_t *bytes, int first,
                                int end, bool last)
{
    // Machine records name the line number and offset as fields; display lines start with the
    // eight-digit hex offset.
    if (machine) {
        text.Printf("line: %d\n", lineNumber);
        text.Printf("offset: 0x%08lX\n", static_cast<unsigned long>(lineOffset));
    } else {
        text.Printf("%08lX:  ", static_cast<unsigned long>(lineOffset));
    }
    const Section *section = file->FindSectionByOffset(lineOffset);
    // The address column is filled only when the offset lies in a section with the read, write or
    // execute flag. Otherwise display lines get blanks instead, so the columns stay aligned.
    if (section && (section->flags & (kSectRead | kSectWrite | kSectExecute))) {
        String address;
        section->AddressOf(lineOffset).ToString(address);
        text.Printf(machine ? "address: %s\n" : "%s:  ", address.Text());
    } else if (!machine) {
        text.Append("             ");
    }

    if (machine)
        text.Append("data:");
    int position = 0;
    // Positions before first show placeholders, so a part of a line stays under its own byte
    // columns. The position steps by a whole unit.
    for (; position < end; position += unitSize) {
        if (position < first) {
            text.Append(Placeholder(unitSize));
            continue;
        }
        uint64_t value = 0;
        for (int k = 0; k < unitSize; ++k) {
            // Big-endian takes the unit's bytes in order, and little-endian starts from the last
            // byte. For example, bytes 34 12 as a 2-byte unit print 1234 little-endian and 3412
            // big-endian.
            const int index = bigEndian ? position + k : position + unitSize - 1 - k;
            value = (value << 8) | bytes[index];
        }
        switch (unitSize) {
        case 2: text.Printf(" %04X", static_cast<unsigned>(value)); break;
        case 4: text.Printf(" %08X", static_cast<unsigned>(value)); break;
        case 8: text.Printf(" %016llX", static_cast<unsigned long long>(value)); break;
        default: text.Printf(" %02X", static_cast<unsigned>(value)); break;
        }
    }
    // Pads up to kCharColumns byte positions; a line of 16 or more bytes gets no padding.
    for (; position < kCharColumns; position += unitSize)
        text.Append(Placeholder(unitSize));
    if (machine)
        text.Append("\n");

    text.Append(machine ? "ascii: " : "  |");
    // The character column covers only the first 16 byte positions, even when a line holds more
    // bytes.
    for (int i = 0; i < kCharColumns; ++i) {
        if (i < first || i >= end) {
            text.Append(" ");
            continue;
        }
        // The top bit is dropped before the test, so 0xC1 shows as 'A'. '@' is written doubled
        // because '@' delimits the links that FormatRegion writes.
        const char c = static_cast<char>(bytes[i] & 0x7F);
        if (c == '@') {
            text.Append("@@");
        } else if (c >= 0x20 && c <= 0x7E) {
            const char one[2] = {c, '\0'};
            text.Append(one);
        } else {
            text.Append(".");
        }
    }
    // Machine records end with their flag runs instead of the closing bar.
    if (machine) {
        FormatFlags(text, lineOffset, first, end);
        return;
    }
    text.Append("|");
    // The page's final display line gets no newline.
    if (!last)
        text.Append("\n");
}

void HexDumpCommand::FormatFlags(String &text, uint32_t lineOffset, int first, int end)
{
    // Only these bits are shown, so only they tell runs apart.
    const uint32_t shown = kSectRead | kSectWrite | kSectExecute | kSectData | kSectInfo;
    // Flags are run-length coded per unit: each run writes its letters (r, w, x, i, d, or '.' for
    // none) and adds "*count" when two or more units share them. For example, ten 1-byte units in
    // an rx region and then six outside it give "rx*10 .*6".
    text.Append("flags: ");
    bool firstRun = true;
    uint32_t runFlags = 0;
    int runLength = 0;
    auto flush = [&]() {
        if (runLength == 0)
            return;
        if (!firstRun)
            text.Append(" ");
        firstRun = false;
        if (runFlags == 0) {
            text.Append(".");
        } else {
            if (runFlags & kSectRead)
                text.Append("r");
            if (runFlags & kSectWrite)
                text.Append("w");
            if (runFlags & kSectExecute)
                text.Append("x");
            if (runFlags & kSectInfo)
                text.Append("i");
            if (runFlags & kSectData)
                text.Append("d");
        }
        if (runLength >= 2)
            text.Printf("*%d", runLength);
    };
    for (int position = 0; position < kCharColumns; position += unitSize) {
        uint32_t flags = 0;
        // Units outside [first, end) count as flag 0, so the missing bytes of a part record join a
        // '.' run.
        if (position >= first && position < end) {
            const Section *region = file->fileMap.FindByOffset(lineOffset + static_cast<uint32_t>(position));
            flags = region ? (region->flags & shown) : 0;
        }
        // A run grows while each unit's flags equal the run's flags.
        if (runLength > 0 && flags == runFlags) {
            ++runLength;
            continue;
        }
        flush();
        runFlags = flags;
        runLength = 1;
    }
    flush();
    text.Append("\n");
}

void HexDumpCommand::FormatRegion(String &text, int lineNumber, const Section *region)
{
    text.Printf("line: %d\n", lineNumber);
    text.Append("info: ");
    // Without a region, the info field is all blanks, kInfoWidth wide.
    if (!region) {
        text.Printf("%*s\n", kInfoWidth, "");
        return;
    }
    // A name longer than the field is cut to its width.
    const char *name = region->name.Text();
    int length = static_cast<int>(std::strlen(name));
    if (length > kInfoWidth)
        length = kInfoWidth;
    // Centres the name. For example, a 10-character name gets 70/2 - 10/2 = 30 blanks before it
    // and 70 - 30 - 10 = 30 after it.
    const int start = kInfoWidth / 2 - length / 2;
    const String clipped(std::string(name, static_cast<size_t>(length)).c_str());
    text.Printf("%*s", start, "");
    // With a view command, the name becomes the link "@command@name@", so choosing it runs that
    // command line.
    if (!region->viewCommand.IsEmpty()) {
        text.Append("@");
        AppendHypertextName(text, region->viewCommand.Text());
        text.Append("@");
        AppendHypertextName(text, clipped.Text());
        text.Append("@");
    } else {
        AppendHypertextName(text, clipped.Text());
    }
    text.Printf("%*s\n", kInfoWidth - start - length, "");
}
