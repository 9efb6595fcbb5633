// The annotation and definition commands ("add-code-label", "add-proc",
// "add-proc-dest", "add-comment", "def-segment", "def-cpu", "def-func",
// "load-types", "welcome-page").
#include "shell/DefinitionCommands.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/DeclParser.h"
#include "binfile/IndirectJumpTable.h"
#include "binfile/Section.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"
#include "foundation/PageSink.h"
#include "foundation/RegularFile.h"
#include "processors/Processor.h"
#include "shell/HyperTextView.h"
#include "shell/OptionReader.h"
#include "shell/Project.h"
#include "shell/TextView.h"
#include "shell/TreeView.h"
#include "shell/ViewCast.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"

namespace {

// The longest label name "def-segment" takes.
constexpr size_t kMaxSegmentLabel = 255;

// Writes the text and a line end to the output (a view's WriteLine).
void WriteLine(TStream &out, const char *text)
{
    StreamPageSink fallback(out);
    PageSinkOf(out, fallback).WriteLine(text);
}

// The project's main file, or none after telling the caller to open one.
BinaryFile *RequireMainFile(Workspace &workspace)
{
    BinaryFile *file = workspace.project ? workspace.project->MainFile() : nullptr;
    if (!file)
        AnswerNoFile(workspace.output);
    return file;
}

// The active file, or none after telling the caller to open one.
BinaryFile *RequireActiveFile(Workspace &workspace)
{
    if (!workspace.activeFile)
        AnswerNoFile(workspace.output);
    return workspace.activeFile;
}

// Shows the project tree in the view "tree:Project".
void ShowProjectView(Workspace &workspace)
{
    if (TreeView *view = ViewCast<TreeView>(workspace.GetView("tree:Project")))
        workspace.project->ShowTree(view);
}

// The whole-file analysis after a recorded correction, timed, and the
// project tree it leaves.
void RunAnalysis(Workspace &workspace)
{
    workspace.StartTimer();
    workspace.project->Analyze();
    workspace.ElapsedSeconds();
    ShowProjectView(workspace);
}

// Runs the page command of the disassembly page again, when there is such
// a page and it shows something.
void RedrawDisasmPage(Workspace &workspace)
{
    BaseView *view = workspace.views ? workspace.views->Find("Disasm") : nullptr;
    HyperTextView *page = dynamic_cast<HyperTextView *>(view);
    if (!page)
        return;
    // A copy: the command sets the page command anew while it runs.
    const String command(page->GetPageCommand() ? page->GetPageCommand() : "");
    if (!command.IsEmpty())
        workspace.ExecuteInCommandView(command);
}

// An address by C rules: decimal, "0x" hexadecimal, a leading "0" octal;
// the cursor moves past it.
Address ReadCAddress(OptionReader &in)
{
    const char *text = in.Rest();
    char *stop = nullptr;
    const unsigned long long value = std::strtoull(text, &stop, 0);
    in.Advance(stop ? static_cast<size_t>(stop - text) : 0);
    return Address(static_cast<uint64_t>(value));
}

// An address of "add-code-label", "add-proc", "add-proc-dest" or
// "def-segment -a": hexadecimal as typed by the user, with or without
// "0x". A replayed line ("-z") was recorded with "0x"; one without it
// comes from a project file saved when these addresses were decimal, and
// is read so. The cursor moves past it.
Address ReadTypedAddress(OptionReader &in, bool replay)
{
    return Address(static_cast<uint64_t>(in.Number(replay ? 10 : 16)));
}

// The address as a recorded line holds it: "0x" and at least 8 upper-case
// hexadecimal digits.
std::string RecordedAddress(Address address)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(address.Value()));
    return text;
}

// A procedure entry the user named: a label with the entry flags at that
// absolute address, named when a name is given.
Label *AddUserProcEntry(SymbolTable &symbols, Address address, const std::string &name)
{
    Label *label = new Label(address);
    label->flags = Label::kEntry | Label::kUserProc;
    if (!name.empty()) {
        label->name = symbols.AddName(name.c_str(), label);
        label->linkageName = label->name;
    }
    symbols.AddSymbolAt(address, label);
    // A procedure made there before (a call target of an earlier analysis)
    // takes the name now: the analysis does not make it again.
    if (!name.empty())
        if (ProcList *procs = ProcList::ForFile(symbols))
            if (Proc *proc = procs->FindByAddress(address)) {
                proc->name = label->name;
                proc->linkageName = label->linkageName;
            }
    return label;
}

// Whether a record of the indirect jump or call at `jump` lists the target.
bool ListsTarget(const IndirectJumpTable &table, Address jump, Address target)
{
    for (AddrLocation *at = table.Find(jump); at; at = at->chain) {
        const IndirectJump *record = static_cast<const IndirectJump *>(at->data);
        if (record && record->HasTarget(target))
            return true;
    }
    return false;
}

// The record of the jump or call at `jump` whose table address is `table`,
// or none.
IndirectJump *RecordWithTable(const IndirectJumpTable &table, Address jump, Address tableAddress)
{
    for (AddrLocation *at = table.Find(jump); at; at = at->chain) {
        IndirectJump *record = static_cast<IndirectJump *>(at->data);
        if (record && record->table == tableAddress)
            return record;
    }
    return nullptr;
}

// What the four address commands do after their common checks.
enum class Annotation { kCodeLabel, kProc, kProcDest, kComment };

// The common part of "add-code-label", "add-proc", "add-proc-dest" and
// "add-comment": ["-z" or "-a"] ADDRESS [DESTINATION] [TEXT].
bool AnnotateAddress(Annotation what, const char *command, const char *section, char *arguments,
                     Workspace &workspace)
{
    TStream &out = *workspace.output;
    OptionReader in(arguments);
    in.SkipBlanks();
    const bool replay = in.TakeFlag('z');
    if (!replay)
        in.TakeFlag('a');
    // The recorded line has the text after "-a" (which is not kept); the
    // copy is taken now, as the lines run below may reuse the buffer.
    const std::string whole(in.Rest());
    if (in.AtEnd()) {
        WriteLine(out, "Missing address.");
        return false;
    }
    BinaryFile *active = workspace.activeFile;
    if (!active) {
        return AnswerNoFile(&out);
    }
    const Address address = what == Annotation::kComment ? ReadCAddress(in) : ReadTypedAddress(in, replay);
    if (!active->FindSectionByAddress(address)) {
        WriteLine(out, "Address does not fall in a section (check file map).");
        return false;
    }
    // The recorded line holds the addresses read, in hexadecimal with its
    // "0x", and then the rest of the text as typed.
    std::string recorded = what == Annotation::kComment ? whole : RecordedAddress(address);
    Address destination;
    if (what == Annotation::kProcDest) {
        in.SkipBlanks();
        destination = ReadTypedAddress(in, replay);
        if (!active->FindSectionByAddress(destination)) {
            WriteLine(out, "Destination address does not fall in a section (check file map).");
            return false;
        }
        recorded += " " + RecordedAddress(destination);
    }
    if (what != Annotation::kComment)
        recorded += in.Rest();
    in.SkipBlanks();
    std::string text(in.Rest());
    // The recorded "add-proc-dest" line ends in a blank, which is no part
    // of the destination's name.
    if (what == Annotation::kProcDest)
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.pop_back();

    // What is entered goes to the main file: a file opened without
    // analysis ("open -n") is not in the project and gets nothing.
    BinaryFile *main = workspace.project->MainFile();
    const bool enterNow = replay || what == Annotation::kComment;
    if (enterNow && !main)
        return false;
    if (!replay) {
        std::string line = std::string(command) + " -z " + recorded;
        if (what == Annotation::kProcDest)
            line += " ";
        // A comment is entered at once (below): its line counts as applied
        // to the main file, so the next analysis does not enter it again.
        workspace.project->AddPatch(section, line.c_str(), what == Annotation::kComment ? main : nullptr);
    }
    if (enterNow) {
        SymbolTable &symbols = main->symbols;
        switch (what) {
        case Annotation::kCodeLabel: symbols.AddLabel(address, text.c_str()); break;
        case Annotation::kProc: AddUserProcEntry(symbols, address, text); break;
        case Annotation::kProcDest:
            AddUserProcEntry(symbols, destination, text);
            // A call already known to lead there (a stored jump table, or
            // the decompiler's own finding) gets no second record. A saved
            // call destination comes back from the project's jump tables
            // as a record whose table address is the destination, before
            // this line is replayed: that record takes the destination.
            if (!ListsTarget(symbols.indirectJumps, address, destination)) {
                IndirectJump *jump = RecordWithTable(symbols.indirectJumps, address, destination);
                if (!jump)
                    jump = symbols.indirectJumps.AddJump(address, destination);
                if (jump) {
                    jump->callDest = true;
                    jump->AddTarget(destination);
                }
            }
            break;
        case Annotation::kComment: symbols.AddComment(address, text.c_str()); break;
        }
        if (replay)
            return true;
    }
    if (what != Annotation::kComment)
        RunAnalysis(workspace);
    if (what == Annotation::kProc || what == Annotation::kComment)
        RedrawDisasmPage(workspace);
    return true;
}

} // namespace

// add-code-label ["-z" or "-a"] ADDRESS [NAME]: a label, entered by the
// analysis that replays "CodeLabels".
bool AddCodeLabelCommand::Execute(char *arguments, Workspace &workspace)
{
    return AnnotateAddress(Annotation::kCodeLabel, "add-code-label", "CodeLabels", arguments, workspace);
}

// add-proc ["-z" or "-a"] ADDRESS [NAME]: a procedure entry, where the
// analysis then starts a procedure.
bool AddProcCommand::Execute(char *arguments, Workspace &workspace)
{
    return AnnotateAddress(Annotation::kProc, "add-proc", "CodeLabels", arguments, workspace);
}

// add-proc-dest ["-z" or "-a"] CALL DESTINATION [NAME]: the destination of
// an indirect call, a procedure entry the call leads to.
bool AddProcDestCommand::Execute(char *arguments, Workspace &workspace)
{
    return AnnotateAddress(Annotation::kProcDest, "add-proc-dest", "CallDest", arguments, workspace);
}

// add-comment ["-z" or "-a"] ADDRESS [TEXT]: a comment at the address (read
// by C rules: a leading "0" is octal). Typed by the user it is entered at
// once and the disassembly page redrawn; the analysis does not run.
bool AddCommentCommand::Execute(char *arguments, Workspace &workspace)
{
    return AnnotateAddress(Annotation::kComment, "add-comment", "CodeLabels", arguments, workspace);
}

// def-segment OPTIONS [NAME]: a segment of the active file ("-o" offset and
// "-l" length by C rules, "-a" start address, "-t" type letters, "-z"
// replay); an executable one gets a label at its start.
bool DefineSegmentCommand::Execute(char *arguments, Workspace &workspace)
{
    TStream &out = *workspace.output;
    OptionReader in(arguments);
    in.SkipBlanks();
    const char *const base = in.Rest();
    std::string whole(base);
    bool replay = false;
    // Where the "-a" values stand in `whole`, and the addresses read.
    struct AddressText {
        size_t from, to;
        Address address;
    };
    std::vector<AddressText> addressTexts;
    bool hasOffset = false, hasLength = false, hasAddress = false;
    uint32_t offset = 0, length = 0, type = 0;
    Address start;
    std::string name;
    for (;;) {
        in.SkipBlanks();
        if (in.Peek() != '-') {
            // Text that is no option is the label name.
            name = in.Rest();
            break;
        }
        const char *option = in.Rest();
        const char letter = option[1];
        in.Advance(2);
        if (letter == 'o') {
            offset = static_cast<uint32_t>(in.CNumber());
            hasOffset = true;
        } else if (letter == 'l') {
            length = static_cast<uint32_t>(in.CNumber());
            hasLength = true;
        } else if (letter == 'a') {
            in.SkipBlanks();
            const size_t from = static_cast<size_t>(in.Rest() - base);
            // "-z" comes first in a recorded line, so it is known here.
            start = ReadTypedAddress(in, replay);
            addressTexts.push_back({from, static_cast<size_t>(in.Rest() - base), start});
            hasAddress = true;
        } else if (letter == 't') {
            in.SkipBlanks();
            for (char c : in.Word()) {
                switch (c) {
                case 'r': type |= kSectRead; break;
                case 'w': type |= kSectWrite; break;
                case 'x': type |= kSectExecute; break;
                case 'd': type |= kSectData; break;
                case 'i': type |= kSectInfo; break;
                default: {
                    const char unknown[2] = {c, '\0'};
                    out << "Unknown section type: " << unknown << "\n";
                    break;
                }
                }
            }
        } else if (letter == 'z') {
            replay = true;
        } else {
            // Any other letter ends the options and starts the name.
            name = option + 1;
            break;
        }
    }
    if (!hasOffset) {
        out << "Missing offset. Use -o option.\n";
        return false;
    }
    if (!hasLength) {
        out << "Missing length. Use -l option.\n";
        return false;
    }
    if (!hasAddress && !(type & kSectInfo)) {
        out << "Missing address for non-info section. Use -a option.\n";
        return false;
    }
    BinaryFile *file = RequireActiveFile(workspace);
    if (!file)
        return false;
    // The segment is made below: the recorded line counts as applied to
    // this file, so the replays of "open" on it pass over the line.
    if (!replay) {
        for (size_t i = addressTexts.size(); i-- > 0;) {
            const AddressText &at = addressTexts[i];
            whole.replace(at.from, at.to - at.from, RecordedAddress(at.address));
        }
        const std::string line = "def-segment -z " + whole;
        workspace.project->AddPatch("RawFile", line.c_str(), file);
    }
    Section *section = new Section(file, offset, length);
    section->flags = type;
    if (hasAddress)
        section->start = start;
    file->AddSection(section);
    if (type & kSectExecute) {
        if (name.size() > kMaxSegmentLabel)
            name.resize(kMaxSegmentLabel);
        if (name.empty()) {
            String text;
            start.ToString(text);
            name = std::string("_") + text.Text();
        }
        file->symbols.AddLabel(start, name.c_str());
        if (!replay)
            RunAnalysis(workspace);
    }
    return true;
}

// def-cpu ["-z"] NAME: the active file's processor, by its registered name.
bool DefineCPUCommand::Execute(char *arguments, Workspace &workspace)
{
    TStream &out = *workspace.output;
    OptionReader in(arguments);
    in.SkipBlanks();
    const std::string whole(in.Rest());
    const bool replay = in.TakeFlag('z');
    const std::string name(in.Rest());
    Processor *cpu = workspace.FindProcessor(name.c_str());
    if (!cpu) {
        out << "Unknown CPU name: " << name.c_str() << "\nValid names are:";
        for (int i = 0; i < workspace.processors.Count(); ++i) {
            const Processor *known = workspace.processors.At(i);
            out << (i == 0 ? " " : ", ") << (known ? known->name.Text() : "");
        }
        out << "\n";
        return false;
    }
    BinaryFile *file = RequireActiveFile(workspace);
    if (!file)
        return false;
    file->processor = cpu;
    // A raw image has no header to tell its byte order: it is the
    // processor's (jump tables and other data are read in it).
    if (typeid(*file) == typeid(BinaryFile)) {
        static const char *const kBigEndian[] = {"MIPS", "PowerPC", "m68k", "Sparc"};
        bool big = false;
        for (const char *known : kBigEndian)
            big = big || name == known;
        file->SetBigEndian(big ? 1 : 0);
    }
    // Some processors (ARM) read instruction words in the file's byte order.
    cpu->SetFileByteOrder(file->bigEndian != 0);
    if (replay)
        return true;
    const std::string line = "def-cpu -z " + whole;
    workspace.project->AddPatch("RawFile", line.c_str());
    RunAnalysis(workspace);
    RedrawDisasmPage(workspace);
    return true;
}

// def-func ["-z"] DECLARATIONS: parses the declarations into the main
// file's table at once, replay or not; typed by the user it is also
// recorded in "TypeFiles".
bool DefineFuncCommand::Execute(char *arguments, Workspace &workspace)
{
    OptionReader in(arguments);
    const bool replay = in.TakeFlag('z');
    const char *text = in.Rest();
    BinaryFile *file = RequireMainFile(workspace);
    if (!file)
        return false;
    // The text is kept: recording may reuse the caller's buffer.
    const std::string declarations(text);
    if (!replay) {
        // Declared at once (below): the line counts as applied to the
        // main file, so the next analysis does not declare it again.
        const std::string line = "def-func -z " + declarations;
        workspace.project->AddPatch("TypeFiles", line.c_str(), file);
    }
    DeclParser parser(nullptr, *file);
    // The builtin types, so that "int" and the rest read in any file.
    parser.InitBuiltinTypes();
    parser.SetText(declarations.c_str());
    parser.ParseDeclarations();
    file->symbols.AssignParameterLocations();
    return true;
}

// load-types ["-z"] FILE: a relative name is looked for in the support
// directory's "Prototypes" folder. The replay reads the file into a file
// object of its own and adds it to the project.
bool LoadTypesCommand::Execute(char *arguments, Workspace &workspace)
{
    OptionReader in(arguments);
    const bool replay = in.TakeFlag('z');
    const char *name = in.Rest();
    BinaryFile *mainFile = RequireMainFile(workspace);
    if (!mainFile)
        return false;
    std::string path;
    if (name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':')) {
        path = name;
    } else {
        path = workspace.project->SupportPath();
        path += "/Prototypes/";
        path += name;
    }
    // A FIFO or device is refused before it is recorded: reading one would
    // block the analysis, and every later replay with it.
    if (IsSpecialFile(path.c_str())) {
        *workspace.output << path.c_str() << ": not a regular file\n";
        return false;
    }
    if (replay) {
        BinaryFile *declarations = workspace.LoadDeclFile(path.c_str(), mainFile->processor, mainFile);
        if (!declarations)
            return false;
        workspace.project->AddFile(declarations);
        return true;
    }
    const std::string line = "load-types -z " + path;
    workspace.project->AddPatch("TypeFiles", line.c_str());
    // The analysis replays "TypeFiles", and so reads the new file.
    workspace.StartTimer();
    workspace.project->Analyze();
    workspace.ElapsedSeconds();
    if (TreeView *view = ViewCast<TreeView>(workspace.GetView("tree:Project")))
        workspace.project->ShowTree(view);
    return true;
}

bool WelcomeCommand::Execute(char *, Workspace &workspace)
{
    String page("");
    workspace.WriteWelcomePage(page);
    workspace.output->Assign(page.Text());
    // An HTML view shows its page when it is ended, as at start-up.
    if (TextView *text = ViewCast<TextView>(workspace.output))
        text->End();
    return true;
}
