// The procedure list, procedure facts and call tree commands ("showprocs",
// "procinfo", "proc-range", "calltree").
#include "shell/ProcedureCommands.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/SymbolTable.h"
#include "decompiler/DecompileSettings.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcPipeline.h"
#include "decompiler/ProcList.h"
#include "foundation/HypertextText.h"
#include "foundation/ParseNumber.h"
#include "ircore/BitSet.h"
#include "ir/PrintSwitches.h"
#include "processors/CallingConvention.h"
#include "shell/PageOutput.h"
#include "shell/ListView.h"
#include "shell/OptionReader.h"
#include "shell/Project.h"
#include "shell/TextView.h"
#include "shell/ViewCast.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"

namespace {

// Adds one row made like printf.
template <typename... Args>
void Row(ListView &view, const char *format, Args... args)
{
    String row;
    row.Printf(format, args...);
    view.Append(row.Text());
}

// "TITLE\t" and the members "r%d" joined by ", ".
void RegisterRow(ListView &view, const char *title, const BitSet *set)
{
    // A missing set adds no row at all, not an empty one.
    if (!set)
        return;
    String row(title);
    // The separator is empty before the first member and ", " after it. For example, bits 3 and 5
    // set give "TITLE\tr3, r5".
    const char *separator = "";
    for (uint32_t i = 0; i < set->nbits; ++i)
        if (set->Test(i)) {
            String item;
            item.Printf("%sr%u", separator, i);
            row.Append(item.Text());
            separator = ", ";
        }
    view.Append(row.Text());
}

} // namespace

int32_t CalleePopValue(const Proc *proc, bool *removes)
{
    int32_t calleePop = 0;
    bool removesArguments = false;
    // When a describing function exists, it alone decides the answer. The flag and returnPopBytes
    // are then ignored, so a function with no convention, or with a caller-cleaning one, yields 0.
    if (proc->function) {
        const CallingConvention *convention = proc->function->convention;
        if (convention && convention->CalleeCleansStack()) {
            calleePop = static_cast<int32_t>(proc->function->calleePopBytes);
            removesArguments = true;
        }
    } else if (proc->flags & kProcCalleePops) {
        calleePop = proc->returnPopBytes;
        removesArguments = true;
    }
    // The out flag is optional; FillProcList passes none and uses only the byte count.
    if (removes)
        *removes = removesArguments;
    return calleePop;
}

namespace {

// The two-column header that both ShowProcInfo and RefreshProcedureViews reset the facts view to.
// Each fact row fills the two columns with a single tab.
const char kProcInfoHeader[] = "Description@L120\tValue@R140\t";

} // namespace

void RefreshProcedureViews(Workspace &workspace)
{
    if (!workspace.views)
        return;
    // Running showprocs again rebuilds the list from the current main file, but only when a
    // Procedures view is open.
    if (workspace.views->Find("Procedures"))
        workspace.ExecuteInCommandView(String("showprocs"));
    // The header is put back and the row data is dropped, so no row still refers to a procedure of
    // the old file.
    if (ListView *facts = ViewCast<ListView>(workspace.views->Find("ProcInfo"))) {
        facts->Assign(kProcInfoHeader);
        facts->rowData.RemoveAll();
    }
}

void ShowProcInfo(Proc *proc, Workspace &workspace)
{
    // A null proc skips the view lookup and returns at once; a view that is not a ListView also
    // returns.
    ListView *view = proc ? ViewCast<ListView>(workspace.GetView("list:ProcInfo")) : nullptr;
    if (!view)
        return;
    view->Assign(kProcInfoHeader);
    // Row data is cleared along with the rows; the rows appended below carry no data.
    view->rowData.RemoveAll();

    bool removesArguments = false;
    // The flag filled here decides the "Has Dealloc on Ret" row below.
    const int32_t calleePop = CalleePopValue(proc, &removesArguments);

    String entry;
    proc->location.Print(entry);
    Row(*view, "Entry Point\t%s", entry.Text());
    Row(*view, "Name\t%s", proc->NameText());
    Row(*view, "Code Size\t0x%x", proc->codeSize);
    Row(*view, "In-Calls\t%d", proc->callers.Count());
    Row(*view, "Out-Calls\t%d", proc->callees.Count());
    Row(*view, "Num.of params\t%d", proc->Params().Count());
    Row(*view, "Num.of Variables\t%d", proc->Locals().Count());
    Row(*view, "Size of locals\t%d", proc->localStackSize);
    Row(*view, "Dealloc on ret\t%d", calleePop);
    Row(*view, "DFO id\t%d", proc->dfoId);
    Row(*view, "Num. of Blocks\t%d", proc->blockCount);

    // Flag rows have no tab, so each fills the Description column alone.
    if (proc->flags & kProcIndirectCalls)
        view->Append("Has Indirect Calls");
    if (proc->flags & kProcIndirectJumps)
        view->Append("Has Indirect Jumps");
    if (removesArguments)
        view->Append("Has Dealloc on Ret");
    if (proc->flags & kProcAssembly)
        view->Append("Assembly Proc");
    if (proc->flags & kProcFrameless)
        view->Append("Frameless");
    if (proc->flags & kProcCallKnown)
        view->Append("Have Call Behavior");
    // The name is read only when the flag is set. A set flag with no convention object gives an
    // empty value.
    if (proc->flags & kProcHasConvention)
        Row(*view, "Calling Convention\t%s", proc->convention ? proc->convention->name.Text() : "");

    // Each register set adds its row only when it is non-null.
    RegisterRow(*view, "Saved Registers\t", proc->savedRegs);
    RegisterRow(*view, "Input Registers\t", proc->inputRegs);
    RegisterRow(*view, "Output Registers\t", proc->outputRegs);
    RegisterRow(*view, "Changed Registers\t", proc->changedRegs);

    const Statistics &stats = proc->stats;
    // %8d pads every counter to eight places.
    Row(*view, "Register nodes\t%8d", stats.registerNodes);
    Row(*view, "Temporaries nodes\t%8d", stats.tempNodes);
    Row(*view, "Casts\t%8d", stats.casts);
    Row(*view, "Statements\t%8d", stats.statements);
    Row(*view, "Labels\t%8d", stats.labels);
    Row(*view, "Gotos\t%8d", stats.gotos);
    Row(*view, "Blocks\t%8d", stats.blocks);
    Row(*view, "Nodes\t%8d", stats.nodes);
    Row(*view, "Assembly nodes\t%8d", stats.asmNodes);
}

namespace {

// FillProcList stores a 64-bit entry address in a void* row slot; this check ensures no bits are
// lost.
static_assert(sizeof(uintptr_t) >= sizeof(uint64_t), "a row's data holds a 64-bit entry address");

// The items of the procedure list's context menu and their command words.
const char kProcListMenu[] = "Decompile\tDecompile procedure\nDisassemble\tDisassemble procedure\nHexdump\tHexdump procedure\n";
// The array is indexed by menu item: 0, 1 and 2 match the three lines of kProcListMenu. Each word
// ends in a blank because the -a option is appended after it.
const char *const kProcListMenuCommands[] = {"zav ", "dis ", "hd "};

// The 256 blanks the call tree indents with.
const std::string kIndentation(256, ' ');


// The main file of the workspace's project, or none.
BinaryFile *MainFileOf(const Workspace &workspace)
{
    return workspace.project ? workspace.project->MainFile() : nullptr;
}

// The entry location's text of a procedure.
std::string EntryText(const Proc *proc)
{
    String where;
    proc->location.Print(where);
    return where.Text();
}

// The address named by a procedure argument: an address when the text
// starts with a decimal digit, else the first label or function of the
// file so named. False when the name names nothing.
bool ResolveProcName(const char *text, BinaryFile *file, Address &address)
{
    // A leading digit means a number read in base 16, so "401000" gives 0x401000. A name that
    // starts with a digit therefore cannot be reached by name.
    if (std::isdigit(static_cast<unsigned char>(*text))) {
        address = Address(static_cast<uint64_t>(ParseNumber(text, 16)));
        return true;
    }
    GrowableArray<Symbol *> found;
    // Null entries and symbols of any other kind are passed over; the first matching one wins.
    if (!file->symbols.FindSymbols(text, found))
        return false;
    for (Symbol *symbol : found)
        if (symbol && (symbol->kind == kSymLabel || symbol->kind == kSymFunction || symbol->kind == kSymProc)) {
            address = symbol->location.address;
            return true;
        }
    return false;
}

// One option of "proc-range": the range it sets and the text when its
// length is missing.
struct RangeOption {
    // The option letter that follows '-'.
    char letter;
    // A pointer to member choosing which ProcDataRange of the Proc the option sets.
    ProcDataRange Proc::*range;
    // The message written when no "+LENGTH" follows the offset.
    const char *missingLength;
};
// The position of each option here is also its index into the given[] array of
// ProcSetRangeCommand.
const RangeOption kRangeOptions[] = {
    {'i', &Proc::inputRange, "Missing length for input range. Use offset+length."},
    {'o', &Proc::outputRange, "Missing length for output range. Use offset+length."},
    {'r', &Proc::savedRange, "Missing length for saved registers range. Use offset+length."},
    {'l', &Proc::localsRange, "Missing length for local variables range. Use offset+length."},
};

// The procedure's call-tree line without its indentation.
std::string CallTreeLine(const Proc *proc)
{
    const std::string entry = EntryText(proc);
    // The line opens with a "zav" link on the entry. For entry E and name f it becomes "@zav E@"
    // plus f as added by AppendHypertextName, then "@()  // E\n".
    std::string line = "@zav " + entry + "@";
    const char *name = proc->NameText();
    if (name && *name) {
        AppendHypertextName(line, name);
        line += "@()  // " + entry + "\n";
    } else {
        line += entry + "@()\n";
    }
    return line;
}

} // namespace

void FillProcList(ListView &view, const ProcList &procs)
{
    // i counts every slot, null ones included, so the Id column is the list index and skips
    // numbers past null slots.
    for (int i = 0; i < procs.Count(); ++i) {
        Proc *proc = procs.At(i);
        if (!proc)
            continue;
        String row;
        // These ten cells match the first ten columns of the showprocs header; the Name cell comes
        // after them only when there is a name.
        row.Printf("%d\t%s\t%d\t%d\t%d\t%d\t%d\t%s\t%d\t%d", i, EntryText(proc).c_str(), proc->codeSize,
                   proc->callers.Count(), proc->callees.Count(), proc->Params().Count(), proc->localStackSize,
                   (proc->flags & kProcFrameless) ? "Y" : "N", proc->dfoId, CalleePopValue(proc));
        const char *name = proc->NameText();
        if (name && *name)
            row.Printf("\t%s", name);
        view.Append(row.Text());
        // Exactly one rowData entry is appended per row, which keeps view row i and rowData i
        // paired.
        view.rowData.Append(reinterpret_cast<void *>(static_cast<uintptr_t>(proc->Entry().Value())));
    }
}

Address ProcListRowAddress(void *rowData)
{
    // The inverse of the cast in FillProcList.
    return Address(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(rowData)));
}

bool ProcListMenuAction(void *, int, int item, void *rowData)
{
    // The bound comes from the array length, so only items 0 to 2 act.
    if (item < 0 || item >= static_cast<int>(sizeof kProcListMenuCommands / sizeof kProcListMenuCommands[0]))
        return false;
    // The row holds an entry address: the procedure is looked up now, as
    // the file the list was made from may be gone.
    const Address entry = ProcListRowAddress(rowData);
    Project *project = gWorkspace.project;
    // FindProc confirms that the current analysis still has a procedure at that entry.
    if (!project || !project->MainFile() || !project->fileAnalyzer.FindProc(entry))
        return false;
    String address;
    entry.ToString(address);
    String line;
    // The command word, then "-a" and the entry address text, as typed into the command view.
    line.Printf("%s -a %s", kProcListMenuCommands[item], address.Text());
    gWorkspace.ExecuteInCommandView(line);
    return true;
}

bool AppendCallTree(const ProcList &procs, std::string &text, size_t maxLines)
{
    // One frame per procedure on the path from the root: the procedure and
    // the index of its next callee.
    struct Frame {
        // The procedure this frame walks.
        const Proc *proc;
        // The index of the next callee to visit; it is advanced before the callee is pushed.
        int next;
    };
    std::vector<Frame> path;
    // onPath holds the procedures on the current path so that recursion is skipped. lines both
    // caches the text and marks every procedure printed so far, which the second pass of roots
    // reads.
    std::unordered_set<const Proc *> onPath;
    std::unordered_map<const Proc *, std::string> lines; // the line of each procedure printed so far
    // The number of lines emitted, checked against maxLines.
    size_t count = 0;
    bool cut = false;

    // The procedure's line at the depth; false when the text is full.
    auto emit = [&](const Proc *proc, size_t depth) {
        auto found = lines.find(proc);
        if (found == lines.end())
            found = lines.emplace(proc, CallTreeLine(proc)).first;
        // Four blanks per level through depth 63 (252 blanks); depth 64 and deeper use all 256.
        // Depth 3, for example, gives 12.
        const size_t indent = depth > 63 ? kIndentation.size() : 4 * depth;
        const size_t needed = indent + found->second.size();
        // Both bounds are checked before anything is written, so the tree text itself never passes
        // kMaxCallTreeBytes or maxLines.
        if (count >= maxLines || text.size() + needed > kMaxCallTreeBytes)
            return false;
        // Past a megabyte, room for the whole bound at once: a large tree
        // then costs no further copies (pages are taken as it reaches them).
        if (text.size() > (size_t(1) << 20) && text.capacity() - text.size() < needed)
            text.reserve(kMaxCallTreeBytes + 128);
        text.append(kIndentation, 0, indent);
        text += found->second;
        ++count;
        return true;
    };

    // The roots: first every procedure without callers, then, in list
    // order, each procedure that no tree printed so far reaches (one in a
    // cycle of callers, or called only from such a cycle), so every
    // procedure appears.
    const int procCount = procs.Count();
    // k below procCount is the first pass, over uncalled roots. k from procCount to 2*procCount-1
    // walks the same list again for the second pass.
    for (int k = 0; k < 2 * procCount && !cut; ++k) {
        const bool uncalled = k < procCount;
        const Proc *root = procs.At(uncalled ? k : k - procCount);
        // The second pass skips any procedure already printed anywhere, since lines holds each
        // printed one.
        if (!root || (uncalled && root->callers.Count() > 0) || (!uncalled && lines.count(root)))
            continue;
        if (!emit(root, 0)) {
            cut = true;
            break;
        }
        path.push_back({root, 0});
        onPath.insert(root);
        while (!path.empty()) {
            Frame &top = path.back();
            // All callees are done. Popping removes the procedure from onPath, so other paths may
            // visit it again.
            if (top.next >= top.proc->callees.Count()) {
                onPath.erase(top.proc);
                path.pop_back();
                continue;
            }
            // top is not used after the push_back below, which may move the vector's frames.
            const Proc *callee = top.proc->callees.At(top.next++);
            if (!callee || onPath.count(callee))
                continue; // a recursion is not followed
            // The depth is the path length: a root is at 0, its callees at 1.
            if (!emit(callee, path.size())) {
                cut = true;
                break;
            }
            path.push_back({callee, 0});
            onPath.insert(callee);
        }
    }
    // The cut note is appended after the byte check, so the text may pass the bound by this one
    // line.
    if (cut) {
        char line[96];
        std::snprintf(line, sizeof line, "// The call tree was cut here, after %zu lines.\n", count);
        text += line;
    }
    return cut;
}

// showprocs
bool ShowProcsCommand::Execute(char *, Workspace &workspace)
{
    // The output must be a ListView; otherwise the command fails and changes nothing.
    ListView *view = ViewCast<ListView>(workspace.output);
    if (!view)
        return false;
    view->SetMenu(String(kProcListMenu));
    view->SetMenuCallback(ProcListMenuAction);
    view->Assign("Id@R40\tEntry Point@R160\tSize\tCalls In@R60\tCalls Out@R60\tIn Parms@R60\tLocals size@R60\t"
                 "Frame@L40\tDepth@R50\tRetDealloc@R40\tName@L300\t");
    view->rowData.RemoveAll();
    BinaryFile *file = MainFileOf(workspace);
    // With no main file the list keeps only its header, and the command fails.
    if (!file)
        return false;
    // A file without a procedure list still succeeds, with an empty list.
    if (const ProcList *procs = file->symbols.Procs())
        FillProcList(*view, *procs);
    return true;
}

// procinfo ADDRESS
bool ProcInfoCommand::Execute(char *arguments, Workspace &workspace)
{
    Project *project = workspace.project;
    if (!project || !project->MainFile())
        return false;
    // Null arguments are parsed as empty text; the address is hex.
    const Address address(static_cast<uint64_t>(ParseNumber(arguments ? arguments : "", 16)));
    Proc *proc = project->fileAnalyzer.FindProc(address);
    if (!proc)
        return false;
    ShowProcInfo(proc, workspace);
    return true;
}

// proc-range [-i OFF+LEN] [-o OFF+LEN] [-r OFF+LEN] [-l OFF+LEN] [-z] ADDRESS|NAME
bool ProcSetRangeCommand::Execute(char *arguments, Workspace &workspace)
{
    TStream *out = workspace.output;
    Project *project = workspace.project;
    BinaryFile *file = MainFileOf(workspace);
    if (!file) {
        BeginPage(out);
        return AnswerNoFile(out);
    }
    gShowBlocks = 0;
    gShowLiveness = 0;
    gShowProcHeader = 0;
    const char *argumentText = arguments ? arguments : "";
    String record;
    record.Printf("proc-range -z %s", argumentText);

    // The ranges given, set only once the procedure is found.
    struct GivenRange {
        bool given = false;
        int32_t offset = 0;
        uint32_t length = 0;
    } given[sizeof kRangeOptions / sizeof kRangeOptions[0]];
    bool replay = false;

    OptionReader in(argumentText);
    in.SkipBlanks();
    while (!in.AtEnd() && in.Peek() == '-') {
        in.Advance(1);
        const char letter = in.Peek();
        int option = -1;
        // The letters in kRangeOptions are distinct, so at most one matches.
        for (size_t k = 0; k < sizeof kRangeOptions / sizeof kRangeOptions[0]; ++k)
            if (kRangeOptions[k].letter == letter)
                option = static_cast<int>(k);
        if (option >= 0) {
            in.Advance(1);
            const int64_t offset = in.CNumber();
            // A "+" must directly follow the offset; otherwise the command stops before any range
            // is set.
            if (in.Peek() != '+') {
                WriteLineText(out, kRangeOptions[option].missingLength);
                return false;
            }
            in.Advance(1);
            const int64_t length = in.CNumber();
            given[option].given = true;
            // The offset is narrowed to 32-bit signed and the length to 32-bit unsigned, and the
            // length becomes signed again when stored.
            given[option].offset = static_cast<int32_t>(offset);
            given[option].length = static_cast<uint32_t>(length);
        } else if (letter == 'z') {
            in.Advance(1);
            replay = true;
        } else {
            break; // the text from this letter on names the procedure
        }
        // After each option one character, expected to be a blank, is skipped, then any further
        // blanks.
        if (in.AtEnd())
            break;
        in.Advance(1);
        in.SkipBlanks();
    }

    const char *rest = in.Rest();
    // Options alone, with no procedure named, fail.
    if (!*rest)
        return FailWithLine(out, "Address or procedure name required.");
    Address address;
    if (!ResolveProcName(rest, file, address))
        return FailWithLine(out, "No such function.");
    Proc *proc = project->fileAnalyzer.FindProc(address);
    if (!proc)
        return FailWithLine(out, "No procedure at that address.");

    // Ranges are applied only after the procedure is resolved, so a bad name leaves every range
    // unchanged.
    for (size_t k = 0; k < sizeof kRangeOptions / sizeof kRangeOptions[0]; ++k) {
        if (!given[k].given)
            continue;
        ProcDataRange &range = proc->*kRangeOptions[k].range;
        range.set = 1;
        range.offset = given[k].offset;
        range.length = static_cast<int32_t>(given[k].length);
    }
    if (replay)
        return true;

    // The command is recorded in the "ProcInfo" section for later replay.
    project->AddPatch("ProcInfo", record.Text());
    String text;
    try {
        // The destructor frees the analysis on a normal exit and also while an exception unwinds.
        struct FreeOnExit {
            Proc *proc;
            ~FreeOnExit() { proc->FreeAnalysis(); }
        } freeOnExit{proc};
        proc->Decompile(file, 100);
        PrepareOutput(*proc, proc->Analysis());
        proc->Print(text);
    } catch (...) {
        // As "zav": the failure takes the place of the text.
        text.Assign("");
        text.Printf("////// Exception %s  //////\n", EntryText(proc).c_str());
    }
    out->Assign(text.Text());
    ShowProcInfo(proc, workspace);
    return true;
}

// calltree
bool ShowCallTreeCommand::Execute(char *, Workspace &workspace)
{
    TStream *out = workspace.output;
    BeginPage(out);
    // The member is emptied before building, so no earlier tree leaks into this one.
    text.clear();
    BinaryFile *file = MainFileOf(workspace);
    // No file or no procedure list gives an empty tree, and the command still succeeds.
    if (const ProcList *procs = file ? file->symbols.Procs() : nullptr)
        AppendCallTree(*procs, text);
    out->Assign(text.c_str());
    // The text is cleared and shrunk so the member holds no memory between runs; a tree may reach
    // kMaxCallTreeBytes.
    text.clear();
    text.shrink_to_fit();
    return true;
}
