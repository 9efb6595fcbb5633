// The disassembly listing and file map commands ("dis", "targetmap",
// "filemap").
#include "shell/ListingCommands.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <string>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"
#include "binfile/SymbolTable.h"
#include "decompiler/discovery/Disassembler.h"
#include "foundation/ParseNumber.h"
#include "processors/Processor.h"
#include "shell/HtmlView.h"
#include "shell/HyperTextView.h"
#include "shell/Hypertext.h"
#include "shell/OptionReader.h"
#include "shell/Project.h"
#include "shell/PageOutput.h"
#include "shell/TextView.h"
#include "shell/ViewCast.h"
#include "shell/Workspace.h"

namespace {

// The flag letters of a section or region: information, read, write,
// execute.
void AppendFlagLetters(String &line, uint32_t flags)
{
    const char letters[5] = {
        (flags & kSectInfo) ? 'I' : '-',
        (flags & kSectRead) ? 'R' : '-',
        (flags & kSectWrite) ? 'W' : '-',
        (flags & kSectExecute) ? 'X' : '-',
        '\0',
    };
    line.Append(letters);
}

// A name read from the file: "@" doubled so it cannot make or break a
// link and, written as plain text into an HTML page, its markup
// characters escaped. As the visible text of a link it is escaped by the
// hypertext-to-HTML pass itself.
void AppendName(String &line, const char *name, bool html)
{
    if (!html) {
        AppendHypertextName(line, name);
        return;
    }
    String escaped;
    AppendHtmlEscaped(escaped, name);
    AppendHypertextName(line, escaped.Text());
}

// The name, as the link "@command@name@" when the section has a view
// command.
void AppendNameOrLink(String &line, const Section &section, bool html)
{
    if (section.viewCommand.IsEmpty()) {
        AppendName(line, section.name.Text(), html);
        return;
    }
    line.Append("@");
    AppendHypertextName(line, section.viewCommand.Text());
    line.Append("@");
    AppendHypertextName(line, section.name.Text());
    line.Append("@");
}

String AddressText(Address address)
{
    String text;
    address.ToString(text);
    return text;
}

} // namespace

const char kDisasmContextMenu[] =
    "Decompile\tDecompile procedure\n"
    "Disassemble\tDisassemble procedure\n"
    "Hexdump\tHexdump procedure\n"
    "Set Code Label\tDefine this address as a code label\n"
    "Set Procedure Entry\tDefine this address as a procedure entry point\n"
    "Set Call Destination\tDefine the destination of an indirect call at this address\n"
    "Add Comment...\tAssociate a comment to this address\n";

DisasmCommand *DisasmCommand::current = nullptr;

namespace {

// The longest page "-l" may ask for: every line keeps its address, so the
// page length bounds what a page costs.
constexpr int kMaxPageLines = 10000;

// The command words of the context-menu items, in item order.
const char *const kMenuCommands[] = {"zav ", "dis ", "hd ", "add-code-label ", "add-proc ", "add-proc-dest ",
                                     "add-comment "};
constexpr int kMenuCommandCount = static_cast<int>(sizeof kMenuCommands / sizeof kMenuCommands[0]);
constexpr int kCallDestinationItem = 5;

void WriteFailure(TStream *out, const char *text) { WriteLineText(out, text); }

// An address in zero-filled data (an ELF file's .bss) has no bytes in the
// file to list; its section's file offset is where other data lies.
bool FailNoFileBytes(TStream *out)
{
    WriteFailure(out, "Address has no bytes in the file (zero-filled data).");
    return false;
}

// The text of a page as it is made: appending is amortised, so a long page
// costs time in proportion to its length.
class PageText : public TStream {
public:
    PageText &Assign(const char *text) override
    {
        text_.assign(text ? text : "");
        return *this;
    }
    PageText &Append(const char *text) override
    {
        if (text)
            text_.append(text);
        return *this;
    }
    const char *Text() const { return text_.c_str(); }

private:
    std::string text_;
};

// Whether the text, after blanks and a sign, starts with a number's digits
// (decimal, or hexadecimal after "0x").
bool HasNumber(const char *text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '-')
        ++text;
    if (text[0] == '0' && text[1] == 'x')
        return std::isxdigit(static_cast<unsigned char>(text[2])) != 0;
    return std::isdigit(static_cast<unsigned char>(*text)) != 0;
}

// The text read as a C number, as a file offset.
uint32_t OffsetOfText(const char *text)
{
    OptionReader number(text);
    return static_cast<uint32_t>(number.CNumber());
}

} // namespace

bool MakeDisasmMenuLine(int item, Address address, String &line)
{
    if (item < 0 || item >= kMenuCommandCount)
        return false;
    const String text = AddressText(address);
    line.Assign("");
    line.Printf("%s -a %s", kMenuCommands[item], text.Text());
    if (item == kCallDestinationItem)
        line.Printf(" %s", text.Text());
    return true;
}

bool DisasmMenuAction(void *, int line, int item, void *)
{
    DisasmCommand *command = DisasmCommand::current;
    if (!command || !command->workspace || line < 0 || line >= command->lineAddresses.Count())
        return false;
    String text;
    if (!MakeDisasmMenuLine(item, command->lineAddresses.At(line), text))
        return false;
    command->workspace->ExecuteInCommandView(text);
    return true;
}

namespace {

// Where a listing starts: a file offset, when an option gave one.
struct DisasmStart {
    uint32_t offset = 0;
    bool given = false;
    // The address the listing starts at, when it was given as one (not as
    // a file offset).
    bool haveAddress = false;
    Address address;
};

// Reads the options (-a, -o, -l, -m, -na, -nb, -no, -ns) into the command's
// switches and carried options, the page length and the start. False, with
// the failure written, for an address no file bytes stand for.
bool ReadDisasmOptions(DisasmCommand &command, OptionReader &in, BinaryFile *file, TStream *out, int &pageLength,
                       DisasmStart &start)
{
    in.SkipBlanks();
    while (in.Peek() == '-') {
        in.Advance();
        const char letter = in.Peek();
        if (letter)
            in.Advance();
        switch (letter) {
        case 'a': {
            const Address address(static_cast<uint64_t>(in.Number(16)));
            const Section *section = file->FindSectionByAddress(address);
            if (!section || !section->ContainsAddress(address)) {
                WriteFailure(out, "Invalid address (check file map).");
                return false;
            }
            if (section->flags & kSectZeroFill)
                return FailNoFileBytes(out);
            start.offset = section->FileOffsetOf(address);
            start.given = true;
            start.haveAddress = true;
            start.address = address;
            break;
        }
        case 'o':
            start.offset = static_cast<uint32_t>(in.Number(10));
            start.given = true;
            break;
        case 'l': {
            const int64_t lines = in.CNumber();
            pageLength = lines > kMaxPageLines ? kMaxPageLines : lines < INT_MIN ? INT_MIN : static_cast<int>(lines);
            command.carriedOptions.Printf("-l %d ", pageLength);
            break;
        }
        case 'm':
            command.showMicrocode = 1;
            command.carriedOptions.Append("-m ");
            break;
        case 'n': {
            const char column = in.Peek();
            if (column)
                in.Advance();
            switch (column) {
            case 'a': command.showAddresses = 0; command.carriedOptions.Append("-na "); break;
            case 'b': command.showBytes = 0; command.carriedOptions.Append("-nb "); break;
            case 'o': command.showOffsets = 0; command.carriedOptions.Append("-no "); break;
            case 's': command.showSource = 0; command.carriedOptions.Append("-ns "); break;
            default: break; // any other letter has no effect
            }
            break;
        }
        default: break; // an unknown option is passed over
        }
        in.SkipBlanks();
    }
    return true;
}

// The file offset of a symbol name or an address given after the options;
// a number outside every section is a file offset. False, with the failure
// written, when the text names neither or no file bytes stand for it.
bool FindStartOffset(BinaryFile *file, TStream *out, std::string rest, DisasmStart &start)
{
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
        rest.pop_back();
    GrowableArray<Symbol *> found;
    if (file->symbols.FindSymbols(rest.c_str(), found) && !found.IsEmpty()) {
        const Symbol *chosen = nullptr;
        for (const Symbol *symbol : found) {
            if (symbol && symbol->location.kind == kLocAbsolute) {
                chosen = symbol;
                break;
            }
        }
        if (!chosen) {
            WriteFailure(out, "Symbol does not have an address.");
            return false;
        }
        const Address address = chosen->GetAddress();
        const Section *section = file->FindSectionByAddress(address);
        const bool inSection = section && section->ContainsAddress(address);
        if (inSection && (section->flags & kSectZeroFill))
            return FailNoFileBytes(out);
        start.offset = inSection ? section->FileOffsetOf(address) : OffsetOfText(rest.c_str());
        start.haveAddress = inSection;
        start.address = address;
        return true;
    }
    if (!HasNumber(rest.c_str())) {
        WriteFailure(out, "Invalid address.");
        return false;
    }
    // Hexadecimal, as every address a command reads; a number that
    // lies in no section is the same number as a file offset.
    const uint64_t number = static_cast<uint64_t>(ParseNumber(rest.c_str(), 16));
    const Address address(number);
    const Section *section = file->FindSectionByAddress(address);
    const bool inSection = section && section->ContainsAddress(address);
    if (inSection && (section->flags & kSectZeroFill))
        return FailNoFileBytes(out);
    start.offset = inSection ? section->FileOffsetOf(address) : static_cast<uint32_t>(number);
    start.haveAddress = inSection;
    start.address = address;
    return true;
}

// Gives the listing view its page and line commands and its context menu.
void SetViewCommands(HyperTextView *view, const char *options, uint32_t start)
{
    String command;
    command.Printf("dis %s -o 0x%X", options, start);
    view->SetPageCommand(command.Text());
    view->SetContextMenu(kDisasmContextMenu);
    view->SetMenuCallback(DisasmMenuAction);
    command.Assign("");
    command.Printf("dis %s -o 0x%X", options, start > 0 ? start - 1 : 0);
    view->SetPageUpCommand(command.Text());
    view->SetLineUpCommand(command.Text());
}

// Lists one page of instructions from the file offset into the output,
// recording each line's address and the view's line- and page-down
// commands.
void ListPage(DisasmCommand &command, Workspace &workspace, HyperTextView *view, BinaryFile *file, uint32_t start,
              int pageLength, const char *options)
{
    file->Open();
    file->Seek(start);
    command.lineAddresses.RemoveAll();
    PageText text;
    int sourceLine = -1;
    int counter = 0;
    uint32_t offset = start;
    Address address;
    String pageDown;
    bool listed = false;
    DisasmSources sources;
    sources.files = &workspace.project->files;
    sources.walker = &workspace.project->fileAnalyzer.walker;
    DisasmSwitches switches;
    switches.offsets = command.showOffsets != 0;
    switches.addresses = command.showAddresses != 0;
    switches.bytes = command.showBytes != 0;
    switches.source = command.showSource != 0;
    switches.microcode = command.showMicrocode != 0;
    while (counter < pageLength - 1) {
        Disassembler disassembler;
        int length = 1;
        const int k = disassembler.Disassemble(file, sources, offset, address, pageLength - counter, text, length,
                                               sourceLine, options, switches);
        for (int i = 0; i <= k; ++i)
            command.lineAddresses.Append(address);
        counter += k + 1;
        pageDown.Assign("");
        pageDown.Printf("dis %s -a %s", options, AddressText(address).Text());
        address += length;
        offset += static_cast<uint32_t>(length);
        if (!listed && view) {
            String lineDown;
            lineDown.Printf("dis %s -a %s", options, AddressText(address).Text());
            view->SetLineDownCommand(lineDown.Text());
        }
        listed = true;
    }
    if (listed && view)
        view->SetPageDownCommand(pageDown.Text());
    workspace.output->Assign(text.Text());
}

} // namespace

bool DisasmCommand::Execute(char *arguments, Workspace &workspace)
{
    TStream *out = workspace.output;
    HyperTextView *view = ViewCast<HyperTextView>(out);
    int pageLength = view ? view->GetVisibleLines() : 0;
    BeginPage(out);
    current = this;
    this->workspace = &workspace;
    BinaryFile *file = workspace.activeFile;
    if (!file) {
        return AnswerNoFile(out);
    }

    showOffsets = 1;
    showAddresses = 1;
    showBytes = 1;
    showSource = 1;
    showMicrocode = 0;
    carriedOptions.Assign("");
    DisasmStart start;
    OptionReader in(arguments);
    if (!ReadDisasmOptions(*this, in, file, out, pageLength, start))
        return false;
    if (!start.given && !FindStartOffset(file, out, in.Rest(), start))
        return false;

    // Code of an instruction set the processor does not decode (Thumb on
    // ARM) would only be listed as nonsense.
    const char *insnSet =
        start.haveAddress && file->processor ? file->processor->UndecodedInsnSet(start.address) : nullptr;
    if (insnSet) {
        const std::string line = std::string(insnSet) + " code is not decoded";
        WriteFailure(out, line.c_str());
        return false;
    }

    const char *options = carriedOptions.Text();
    if (view)
        SetViewCommands(view, options, start.offset);
    ListPage(*this, workspace, view, file, start.offset, pageLength, options);
    return true;
}


bool TargetMapCommand::Execute(char *, Workspace &workspace)
{
    TStream *out = workspace.output;
    BeginPage(out);
    WriteLineText(out, "Memory Allocation (Segments) Map");
    WriteLineText(out, "");
    for (BinaryFile *file : workspace.project->files) {
        if (!file)
            continue;
        String heading("File '");
        AppendHypertextName(heading, file->path.Text());
        heading.Append("':\n\n");
        WriteText(out, heading.Text());
        for (int i = 0; i < file->SectionCount(); ++i) {
            const Section *section = file->SectionAt(i);
            if (!section)
                continue;
            String line;
            line.Printf("%3d:   @hd -o 0x%X@%08X@   %08X    %s    ", i, section->fileOffset, section->fileOffset,
                        section->size, AddressText(section->start).Text());
            AppendFlagLetters(line, section->flags);
            line.Append("   ");
            AppendNameOrLink(line, *section, false);
            WriteLineText(out, line.Text());
        }
        WriteText(out, "\n\n");
    }
    return true;
}

bool FileMapCommand::Execute(char *, Workspace &workspace)
{
    TStream *out = workspace.output;
    const bool html = ViewCast<HtmlView>(out) != nullptr;
    BeginPage(out);
    BinaryFile *file = workspace.activeFile;
    if (!file) {
        WriteLineText(out, "No active binary file.");
        WriteLineText(out, "Open a binary file before using this command.");
        EndPage(out);
        return false;
    }
    WriteLineText(out, "Memory Allocation (Segments) Map");
    WriteLineText(out, "");
    for (int i = 0; i < file->SectionCount(); ++i) {
        const Section *section = file->SectionAt(i);
        if (!section)
            continue;
        const Address end = section->start + static_cast<int64_t>(section->size);
        String line;
        line.Printf("%3d:   %08X   %08X    %s-%s    ", i, section->fileOffset, section->size,
                    AddressText(section->start).Text(), AddressText(end).Text());
        AppendFlagLetters(line, section->flags);
        line.Append("   ");
        AppendName(line, section->name.Text(), html);
        WriteLineText(out, line.Text());
    }

    if (file->fileMap.Count() == 0) {
        file->BuildFileMap();
        workspace.project->RunSection("FileMap");
        // A replayed line may have closed the file under us.
        if (workspace.activeFile != file) {
            EndPage(out);
            return false;
        }
    }

    WriteLineText(out, "");
    WriteLineText(out, "File Map");
    WriteLineText(out, "");
    WriteLineText(out, "Idx    Offset     Size            Address Range        Flags    Name");
    WriteLineText(out, "----   --------   --------    ---------------------    -----    --------------------");
    for (int j = 0; j < file->fileMap.Count(); ++j) {
        const Section *region = file->fileMap.At(j);
        if (!region)
            continue;
        const String start = AddressText(region->start);
        const String end = AddressText(region->start + static_cast<int64_t>(region->size));
        String line;
        if ((region->flags & kSectExecute) && !(region->flags & kSectInfo))
            line.Printf("%3d:   @hd -o 0x%x@%08X@   %08X    @dis -a %s@%s@-%s    ", j, region->fileOffset,
                        region->fileOffset, region->size, start.Text(), start.Text(), end.Text());
        else
            line.Printf("%3d:   @hd -o 0x%x@%08X@   %08X    %s-%s    ", j, region->fileOffset, region->fileOffset,
                        region->size, start.Text(), end.Text());
        AppendFlagLetters(line, region->flags);
        line.Append("     ");
        AppendNameOrLink(line, *region, html);
        WriteLineText(out, line.Text());
    }
    EndPage(out);
    return true;
}
