// The symbol, string, type and jump-table list commands ("showsyms",
// "strings", "type-tree", "jumptbls").
#include "shell/SymbolListCommands.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/IndirectJumpTable.h"
#include "binfile/Section.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "decompiler/Proc.h"
#include "foundation/HypertextText.h"
#include "foundation/PageSink.h"
#include "shell/OptionReader.h"
#include "shell/Project.h"
#include "shell/Workspace.h"

namespace {

// A string is cut once its text reaches this many characters.
constexpr size_t kStringCut = 248;
// Longest type chain "type-tree" follows; debug information may hold
// longer (or endless) chains.
constexpr int kMaxTypeChain = 64;
// Targets on the first line of a "jumptbls" entry and on each line after.
constexpr int kTargetsPerLine = 5;

Project *ProjectOf(Workspace &workspace)
{
    return workspace.currentProject ? workspace.currentProject : workspace.project;
}

std::string AddressText(Address address)
{
    String text;
    address.ToString(text);
    return text.Text();
}

// The hypertext "@COMMAND ADDRESS@LINKTEXT@" with the address text twice.
std::string AddressLink(const char *command, Address address)
{
    const std::string text = AddressText(address);
    return std::string("@") + command + " " + text + "@" + text + "@";
}

// "showsyms": the line of one symbol up to its name, "%4d: @zav A@A-without-0x@ - ",
// and the type's short text when it has one.
std::string SymbolLineStart(int number, Address address, const Symbol *symbol)
{
    const std::string text = AddressText(address);
    String head;
    head.Printf("%4d: @zav %s@%s@ - ", number, text.c_str(), text.size() > 2 ? text.c_str() + 2 : "");
    std::string line = head.Text();
    if (symbol->type) {
        String typeText;
        Type::Print(symbol->type, typeText, false, true);
        line += typeText.Text();
        line += "  ";
    }
    return line;
}

// The name part of a symbol line: the name with "@" doubled for labels,
// variables and functions, "?non-label" for every other kind.
void AppendSymbolName(std::string &line, const Symbol *symbol)
{
    switch (symbol->kind) {
    case kSymLabel:
    case kSymVariable:
    case kSymFunction: AppendHypertextName(line, symbol->NameText()); break;
    default: line += "?non-label"; break;
    }
}

// The text of the string at the address, read from the file: line feeds and
// tabs as "\n" and "\t", "@" doubled, ended by a 0 byte, the end of the
// section's file bytes or the cut. False when no section of the file holds
// the address with file bytes behind it.
bool ReadStringText(BinaryFile *file, Address address, std::string &text)
{
    const Section *section = file->FindSectionByAddress(address);
    if (!section || (section->flags & kSectZeroFill) || !section->ContainsAddress(address) || !file->IsOpen())
        return false;
    uint64_t offset = section->fileOffset + (address.Value() - section->start.Value());
    const uint64_t end = static_cast<uint64_t>(section->fileOffset) + section->size;
    const uint32_t saved = file->Tell();
    if (offset > UINT32_MAX || !file->Seek(static_cast<uint32_t>(offset)))
        return false;
    while (offset < end && offset < file->fileSize && text.size() < kStringCut) {
        const uint8_t c = file->ReadByte();
        ++offset;
        if (c == 0)
            break;
        if (c == '\n')
            text += "\\n";
        else if (c == '\t')
            text += "\\t";
        else if (c == '@')
            text += "@@";
        else
            text += static_cast<char>(c);
    }
    file->Seek(saved);
    return true;
}

// "type-tree": the declaration of one type.
std::string Declaration(const Type *type, bool links)
{
    String text;
    Type::Print(type, text, true, links);
    return text.Text();
}

// The chain of a type, innermost first: the innermost type's declaration
// with links, then each type outward after an empty line. The chain stops
// at a type it has met already and after kMaxTypeChain types.
std::string TypeChainText(const Type *type)
{
    std::vector<const Type *> chain;
    for (const Type *t = type; t && static_cast<int>(chain.size()) < kMaxTypeChain; t = t->target) {
        bool seen = false;
        for (const Type *held : chain)
            seen = seen || held == t;
        if (seen)
            break;
        chain.push_back(t);
    }
    std::string out;
    if (chain.empty())
        return out;
    out += Declaration(chain.back(), true);
    out += ";\n";
    for (size_t i = chain.size() - 1; i-- > 0;) {
        out += "\n";
        out += Declaration(chain[i], false);
        out += ";\n";
    }
    return out;
}

// The options of the define form of "jumptbls".
struct JumpTableOptions {
    bool hasJump = false;
    bool hasTable = false;
    bool hasCount = false;
    bool hasFile = false;
    bool badMode = false;
    Address jump;
    Address table;
    int64_t count = 0;
    int32_t mode = 0;
    std::string path;
};

// Reads the options up to "-f" (which takes the rest of the line), a "-"
// with any other letter, other text, or a bad "-m" value.
void ReadJumpTableOptions(OptionReader &reader, JumpTableOptions &options)
{
    static const char *const kModes[] = {"a4", "a8", "o2", "o4", "o8", "g4", "c4"};
    for (;;) {
        reader.SkipBlanks();
        const char letter = reader.TakeOption("jtnmf");
        if (!letter)
            return;
        reader.SkipBlanks();
        switch (letter) {
        case 'j':
            options.jump = Address(static_cast<uint64_t>(reader.Number(16)));
            options.hasJump = true;
            break;
        case 't':
            options.table = Address(static_cast<uint64_t>(reader.Number(16)));
            options.hasTable = true;
            break;
        case 'n':
            options.count = reader.CNumber();
            options.hasCount = true;
            break;
        case 'm': {
            const char *value = reader.Rest();
            int mode = -1;
            if (value[0] && value[1])
                for (int i = 0; i < 7 && mode < 0; ++i)
                    if (!std::strncmp(value, kModes[i], 2))
                        mode = i;
            if (mode < 0) {
                options.badMode = true;
                return;
            }
            options.mode = mode;
            reader.Advance(2);
            break;
        }
        case 'f':
            options.path = reader.Rest();
            options.hasFile = true;
            return;
        }
    }
}

// The record whose table is the nearest above `jump`'s: where reading
// `jump`'s table must stop. None when no table lies above it.
const IndirectJump *NextTable(const IndirectJumpTable &jumps, const IndirectJump *jump)
{
    const IndirectJump *next = nullptr;
    for (AddrLocation *at = jumps.First(); at; at = jumps.Next(at))
        for (AddrLocation *record = at; record; record = record->chain) {
            const IndirectJump *other = static_cast<const IndirectJump *>(record->data);
            if (other && other->table > jump->table && (!next || other->table < next->table))
                next = other;
        }
    return next;
}

// "jumptbls" without options: every table of every file, five targets a
// line.
void ListJumpTables(Project *project, std::string &text)
{
    if (!project)
        return;
    for (BinaryFile *file : project->files) {
        const IndirectJumpTable &jumps = file->symbols.indirectJumps;
        for (AddrLocation *at = jumps.First(); at; at = jumps.Next(at))
            for (AddrLocation *record = at; record; record = record->chain) {
                const IndirectJump *jump = static_cast<const IndirectJump *>(record->data);
                if (!jump)
                    continue;
                String head;
                head.Printf("%s  ->  %s [%d] = { ", AddressLink("dis -a", jump->jump).c_str(),
                            AddressLink("hd -a", jump->table).c_str(), jump->targets.Count());
                text += head.Text();
                for (int i = 0; i < jump->targets.Count(); ++i) {
                    if (i > 0)
                        text += i % kTargetsPerLine == 0 ? "\n\t\t\t" : ", ";
                    text += AddressLink("hd -a", jump->targets.At(i));
                }
                text += " }\n";
            }
    }
}

// Whether the symbol is a label whose name another symbol of the address
// list `first` already gives: an earlier label of that name, or a function
// of that name anywhere in the list. The symbol table and the debug
// information each enter a label for a function they both know.
bool RepeatsAName(const AddrLocation *first, const Symbol *symbol)
{
    if (symbol->kind != kSymLabel || !symbol->NameText()[0])
        return false;
    bool earlier = true;
    for (const AddrLocation *record = first; record; record = record->chain) {
        const Symbol *other = static_cast<const Symbol *>(record->data);
        if (other == symbol) {
            earlier = false;
            continue;
        }
        if (!other || std::strcmp(other->NameText(), symbol->NameText()) != 0)
            continue;
        if (other->kind == kSymFunction || (earlier && other->kind == kSymLabel))
            return true;
    }
    return false;
}

} // namespace

bool ShowSymbolsCommand::Execute(char *, Workspace &workspace)
{
    StreamPageSink plain(*workspace.output);
    PageSink &view = PageSinkOf(*workspace.output, plain);
    view.Begin();
    Project *project = ProjectOf(workspace);
    BinaryFile *file = project ? project->MainFile() : nullptr;
    if (!file)
        return true;
    int number = 0;
    const SymbolTable &symbols = file->symbols;
    for (AddrLocation *at = symbols.symbolsByAddress.First(); at; at = symbols.symbolsByAddress.Next(at))
        for (AddrLocation *record = at; record; record = record->chain) {
            const Symbol *symbol = static_cast<const Symbol *>(record->data);
            if (!symbol || RepeatsAName(at, symbol))
                continue;
            std::string line = SymbolLineStart(number, at->address, symbol);
            if (symbol->kind == kSymProc) {
                String link;
                if (const Proc *proc = dynamic_cast<const Proc *>(symbol))
                    proc->PrintLink(link);
                else
                    AppendHypertextName(link, symbol->NameText());
                line += link.Text();
            } else {
                AppendSymbolName(line, symbol);
            }
            line += "\n";
            view.Write(line.c_str());
            ++number;
        }
    for (AddrLocation *at = symbols.variablesByAddress.First(); at; at = symbols.variablesByAddress.Next(at))
        for (AddrLocation *record = at; record; record = record->chain) {
            const Symbol *symbol = static_cast<const Symbol *>(record->data);
            if (!symbol)
                continue;
            std::string line = SymbolLineStart(number, at->address, symbol);
            AppendSymbolName(line, symbol);
            line += "\n";
            view.Write(line.c_str());
            ++number;
        }
    return true;
}

bool StringsCommand::Execute(char *, Workspace &workspace)
{
    Project *project = ProjectOf(workspace);
    if (!project)
        return true;
    for (BinaryFile *file : project->files) {
        const PagedAddrTable &ranges = file->symbols.ranges;
        for (AddrLocation *at = ranges.First(); at; at = ranges.Next(at))
            for (AddrLocation *record = at; record; record = record->chain) {
                const AddrRange *range = static_cast<const AddrRange *>(record->data);
                if (!range || range->kind != AddrRange::kString)
                    continue;
                // A range outside the file's sections is listed without
                // its text.
                std::string text;
                ReadStringText(file, at->address, text);
                const std::string line = AddressLink("hd -a", at->address) + "  \"" + text + "\"\n";
                workspace.output->Append(line.c_str());
            }
    }
    return true;
}

bool ShowTypeTreeCommand::Execute(char *arguments, Workspace &workspace)
{
    const char *name = arguments ? arguments : "";
    std::string text;
    if (Project *project = ProjectOf(workspace))
        for (BinaryFile *file : project->files)
            if (const Type *type = file->symbols.FindType(name)) {
                text = TypeChainText(type);
                break;
            }
    workspace.output->Assign(text.c_str());
    return true;
}

bool JumpTablesCommand::Execute(char *arguments, Workspace &workspace)
{
    StreamPageSink plain(*workspace.output);
    PageSink &view = PageSinkOf(*workspace.output, plain);
    Project *project = ProjectOf(workspace);
    OptionReader reader(arguments);
    reader.SkipBlanks();
    reader.TakeFlag('z'); // replayed lines carry it; it changes nothing here
    reader.SkipBlanks();

    if (reader.AtEnd()) {
        std::string text;
        ListJumpTables(project, text);
        view.Begin();
        view.Write(text.c_str());
        view.End();
        return true;
    }

    JumpTableOptions options;
    ReadJumpTableOptions(reader, options);
    std::string error;
    if (options.badMode)
        error = "Invalid jump table type (-m option).\n";
    BinaryFile *file = nullptr;
    if (project) {
        if (!options.hasFile) {
            file = project->MainFile();
        } else {
            for (BinaryFile *candidate : project->files)
                if (candidate->path == options.path.c_str()) {
                    file = candidate;
                    break;
                }
        }
    }
    if (!file)
        error += "Specified file name does not exist (-f option).";
    else if (!options.hasJump)
        error += "Missing jump instruction address (-j option)";
    else if (!options.hasTable)
        error += "Missing jump table address (-t option)";
    else if (!options.hasCount)
        error += "Missing jump table entry count (-n option)";
    if (!error.empty()) {
        view.Begin();
        view.WriteLine(error.c_str());
        view.End();
        return false;
    }

    IndirectJumpTable &jumps = file->symbols.indirectJumps;
    // Project files once saved call destinations as tables at address 0:
    // there is no table there.
    if (options.table.Value() == 0 && !jumps.FindJump(options.jump))
        return true;
    IndirectJump *record = jumps.FindJump(options.jump);
    if (!record) {
        record = new IndirectJump(options.jump, options.table);
        record->mode = options.mode;
        jumps.Add(record);
    }
    // A count bounds this read and every later one of the table; none (0)
    // lets the table run to the next known table.
    const int32_t count = options.count > INT32_MAX ? INT32_MAX
                          : options.count > 0   ? static_cast<int32_t>(options.count)
                                                : 0;
    record->countGiven = count > 0;
    if (record->countGiven)
        record->entryCount = count;
    bool changed = false;
    project->fileAnalyzer.ReadJumpTable(record, file, NextTable(jumps, record), count, changed);
    return true;
}
