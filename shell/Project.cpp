// The project: files, command sections and their replay, the per-file
// analysis script, the project tree and the tracing functions.
#include "shell/Project.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "binfile/BinaryFile.h"
#include "binfile/FormatDetection.h"
#include "binfile/Function.h"
#include "binfile/Module.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "foundation/CharClass.h"
#include "foundation/Trace.h"
#include "processors/Processor.h"
#include "shell/BaseView.h"
#include "shell/FileLogView.h"
#include "shell/Hypertext.h"
#include "shell/OptionReader.h"
#include "shell/TargetTemplate.h"
#include "shell/TreeStream.h"
#include "shell/TreeView.h"
#include "shell/Workspace.h"

String gTraceFile;

namespace {

void *gActiveContext = nullptr;

// A tree a project handed to a view, and that project, which frees it.
// Keyed by the tree, which leaves the table before it is freed.
struct ShownTree {
    TreeStream *tree;
    Project *owner;
};
GrowableArray<ShownTree> gShownTrees;

int FindShownTree(const TreeStream *tree)
{
    for (int i = 0; i < gShownTrees.Count(); ++i)
        if (gShownTrees.At(i).tree == tree)
            return i;
    return -1;
}

// Which file a replayed line adds to, for the commands whose replay adds to
// a file's tables every time it runs.
enum class ApplyOnce {
    kNo,         // replayed at will: it sets what it sets (processor, ranges)
    kMainFile,   // adds to the project's main file
    kActiveFile, // adds to the active file
};

// The commands that record corrections in the project and so may be
// replayed from its sections; each runs with "-z" on replay.
struct ReplayableCommand {
    const char *name;
    ApplyOnce once;
};
const ReplayableCommand kReplayableCommands[] = {
    {"add-code-label", ApplyOnce::kMainFile}, {"add-proc", ApplyOnce::kMainFile},
    {"add-proc-dest", ApplyOnce::kMainFile},  {"add-comment", ApplyOnce::kMainFile},
    {"def-cpu", ApplyOnce::kNo},              {"def-segment", ApplyOnce::kActiveFile},
    {"load-types", ApplyOnce::kMainFile},     {"def-func", ApplyOnce::kMainFile},
    {"proc-range", ApplyOnce::kNo},           {"jumptbls", ApplyOnce::kNo},
};

const ReplayableCommand *FindReplayable(const std::string &word)
{
    for (const ReplayableCommand &command : kReplayableCommands)
        if (word == command.name)
            return &command;
    return nullptr;
}

bool IsReplayable(const std::string &word) { return FindReplayable(word) != nullptr; }

// The file a prepared replay line would add to when run now, or none when
// the line may run any number of times.
const BinaryFile *OnceTarget(const std::string &runLine, const Project &project)
{
    const ReplayableCommand *command = FindReplayable(runLine.substr(0, runLine.find(' ')));
    if (!command)
        return nullptr;
    switch (command->once) {
    case ApplyOnce::kMainFile: return project.MainFile();
    case ApplyOnce::kActiveFile: return gWorkspace.activeFile;
    case ApplyOnce::kNo: break;
    }
    return nullptr;
}

// Where a replayed line's messages go: the command view.
BaseView *ReplayView()
{
    BaseView *view = gWorkspace.GetCommandView();
    if (!view)
        view = gWorkspace.OpenView("cmd:CommandView");
    return view;
}

void ReportSkipped(const char *line, const char *why)
{
    std::string text = "'";
    text += line;
    text += "' is not replayed: ";
    text += why;
    text += "\n";
    if (BaseView *view = ReplayView()) {
        *view << text.c_str();
        gWorkspace.ReleaseView(view); // one made for this message only
    }
    Trace(text.c_str());
}

bool HasLineBreak(const char *text) { return std::strpbrk(text ? text : "", "\r\n") != nullptr; }

void ToHex(Address address, String &out)
{
    address.ToString(out);
}

} // namespace

bool PrepareReplayLine(const char *line, bool fileBlock, std::string &runLine)
{
    const char *p = line ? line : "";
    while (IsBlank(*p))
        ++p;
    // Comments and empty lines go to the executor as they are.
    if (*p == '#' || *p == '\0') {
        runLine = p;
        return true;
    }
    const char *wordEnd = p;
    while (*wordEnd && !IsBlank(*wordEnd))
        ++wordEnd;
    const std::string word(p, wordEnd);
    if (fileBlock ? word != "open" : !IsReplayable(word)) {
        ReportSkipped(line, fileBlock ? "the file block of a project only reopens files with \"open -z\"."
                                      : "a project replays only the commands that record corrections.");
        return false;
    }
    OptionReader rest(wordEnd);
    rest.SkipBlanks();
    runLine = word;
    runLine += " -z";
    // A line that has its "-z" already keeps it; one without gets it, so
    // the replayed command never records itself again.
    rest.TakeFlag('z');
    if (!rest.AtEnd()) {
        runLine += " ";
        runLine += rest.Rest();
    }
    return true;
}

CommandSection::~CommandSection() { lines.DeleteAll(); }

void CommandSection::NoteReplayed(int index)
{
    if (index < 0 || index >= lines.Count())
        return;
    while (replayed.Count() <= index)
        if (!replayed.Append(0))
            return;
    replayed.Set(index, 1);
}

void CommandSection::NoteApplied(int index, const BinaryFile *file)
{
    if (index < 0 || index >= lines.Count())
        return;
    while (appliedTo.Count() <= index)
        if (!appliedTo.Append(nullptr))
            return;
    appliedTo.Set(index, file);
}

Project::Project()
{
    Clear();
    SetProjectServices(this);
}

Project::~Project()
{
    if (GetProjectServices() == this)
        SetProjectServices(nullptr);
    Clear();
    for (int i = gShownTrees.Count() - 1; i >= 0; --i) {
        const ShownTree shown = gShownTrees.At(i);
        if (shown.owner != this)
            continue;
        gShownTrees.RemoveAt(i);
        DeleteTree(shown.tree);
    }
    delete traceLog;
    traceLog = nullptr;
}

void Project::Clear()
{
    // The walker and the procedures' blocks refer to the main file.
    fileAnalyzer.Reset();
    fileAnalyzer.walker.SetFile(nullptr);
    files.DeleteAll();
    looseFiles.DeleteAll();
    fileProcessors.DeleteAll();
    sections.DeleteAll();
    filePath.Assign("Untitled");
    name.Assign("Untitled");
    gActiveContext = nullptr;
    delete target;
    target = nullptr;
    ++generation_;
}

void Project::SetName(const char *path)
{
    const char *p = path ? path : "";
    const char *bare = p;
    for (const char *q = p; *q; ++q)
        if (*q == '/' || *q == ':' || *q == '\\')
            bare = q + 1;
    name.Assign(bare);
}

void Project::SetPath(const char *directory)
{
    std::string text(directory ? directory : "");
    for (char &c : text)
        if (c == '\\')
            c = '/';
    supportPath.Assign(text.c_str());
}

void Project::AddFile(BinaryFile *file)
{
    if (file && files.IndexOf(file) < 0)
        files.Append(file);
}

BinaryFile *Project::MainFile(int *count) const
{
    if (count)
        *count = files.Count();
    return files.IsEmpty() ? nullptr : files.At(0);
}

bool Project::AddPatch(const char *sectionName, const char *line, const BinaryFile *appliedTo)
{
    if (HasLineBreak(line) || HasLineBreak(sectionName))
        return false;
    String *copy = new String(line ? line : "");
    CommandSection *section = FindSection(sectionName);
    if (!section) {
        section = new CommandSection(sectionName ? sectionName : "");
        if (!sections.Append(section)) {
            delete section;
            delete copy;
            return false;
        }
    }
    if (!section->lines.Append(copy)) {
        delete copy;
        return false;
    }
    if (appliedTo)
        section->NoteApplied(section->lines.Count() - 1, appliedTo);
    return true;
}

CommandSection *Project::FindSection(const char *sectionName) const
{
    for (CommandSection *section : sections)
        if (section->name == (sectionName ? sectionName : ""))
            return section;
    return nullptr;
}

void Project::RunSection(const char *sectionName)
{
    CommandSection *section = FindSection(sectionName);
    if (!section)
        return;
    if (section->running) {
        // A replayed line that led back to its own section would loop.
        String text;
        text.Printf("Section '%s' is being replayed already.\n", section->name.Text());
        Trace(text.Text());
        return;
    }
    section->running = true;
    const unsigned generation = generation_;
    // The count is read anew for each line: a line added while the
    // section runs is run too.
    for (int i = 0; i < section->lines.Count(); ++i) {
        const std::string line(section->lines.At(i)->Text());
        std::string runLine;
        if (!PrepareReplayLine(line.c_str(), false, runLine))
            continue;
        // A correction already in the file's tables is not entered again.
        const BinaryFile *target = OnceTarget(runLine, *this);
        if (target && section->AppliedTo(i, target))
            continue;
        const bool replayed = gWorkspace.ExecuteInCommandView(String(runLine.c_str()));
        // A line that cleared the project took the section with it.
        if (generation != generation_)
            return;
        // Lines are only ever added to a section: the index still holds
        // the line that ran.
        if (replayed) {
            section->NoteReplayed(i);
            if (target)
                section->NoteApplied(i, target);
        }
    }
    section->running = false;
}

void Project::AnalyzeFile(BinaryFile *file)
{
    if (!file)
        return;
    AddFile(file);
    gWorkspace.StartTimer();
    RunSection("Init");

    String text;
    text.Printf("Analyzing '%s' as a %s %s %s binary file.\n", file->path.Text(), file->GetCpuName(),
                file->GetModelName(), file->GetFormatName());
    gWorkspace.ShowAnalysisStatus(text.Text());
    Trace(text.Text());

    String zse;
    zse.Printf("%s-%s-%s.zse", file->GetFormatName(), file->GetModelName(), file->GetCpuName());
    ReadEnvironment(zse.Text());
    RunSection("Target");

    file->CreateSections();
    file->SortSections();
    RunSection("Segments");
    file->LoadLibraryNames();
    RunSection("SharedLibraryList");

    // The libraries are looked for beside the main file by their bare
    // names: a name read from the file never leads out of that directory.
    const unsigned generation = generation_;
    for (int i = 0; i < file->sharedLibs.Count(); ++i) {
        const String *libName = file->sharedLibs.At(i);
        if (!libName)
            break;
        String libPath;
        BinaryFile *library = nullptr;
        if (FindFileBeside(file->path.Text(), libName->Text(), libPath))
            library = OpenBinaryFile(libPath.Text(), this);
        if (library) {
            library->CreateSections();
            RunSection("Segments");
            library->LoadLibraryNames();
        } else {
            library = new BinaryFile(libName->Text());
        }
        if (generation != generation_) {
            delete library;
            return;
        }
        AddFile(library);
    }

    if (target) {
        for (int i = 0; i < target->typeFiles.Count(); ++i) {
            String line("load-types -z ");
            line.Append(target->typeFiles.At(i)->Text());
            gWorkspace.ExecuteInCommandView(line);
            if (generation != generation_ || !target)
                return;
        }
    }

    file->BuildFileMap();
    RunSection("FileMap");
    RunSection("JumpTables");
    if (generation != generation_)
        return;
    Analyze();
}

void Project::Analyze() { fileAnalyzer.Analyze(this); }

void Project::SetTraceLog(FileLogView *log)
{
    if (log == traceLog)
        return;
    delete traceLog;
    traceLog = log;
}

Function *Project::FindProcInOtherFiles(const char *procName) const
{
    auto find = [this](const char *name) -> Function * {
        for (int i = 1; i < files.Count(); ++i) {
            GrowableArray<Symbol *> found;
            if (!files.At(i)->symbols.LookupName(name, found))
                continue;
            for (Symbol *symbol : found)
                if (symbol && symbol->kind == kSymFunction)
                    return static_cast<Function *>(symbol);
        }
        return nullptr;
    };
    const char *name = procName ? procName : "";
    if (Function *function = find(name))
        return function;
    // A Mach-O file spells every C name with an underscore in front
    // ("_printf", "___stack_chk_fail"); the declarations do not.
    const BinaryFile *main = files.Count() > 0 ? files.At(0) : nullptr;
    if (main && name[0] == '_' && name[1] && std::strcmp(main->formatName.Text(), "mac") == 0)
        return find(name + 1);
    return nullptr;
}

namespace {

TreeStream *AddNode(TreeStream *parent, const char *label, const char *command, void *object)
{
    TreeStream *node = new TreeStream;
    node->label.Assign(label ? label : "");
    if (command)
        node->command.Assign(command);
    node->object = object;
    if (parent && !parent->children.Append(node)) {
        delete node;
        return nullptr;
    }
    return node;
}

} // namespace

TreeStream *Project::BuildTree()
{
    TreeStream *root = AddNode(nullptr, name.Text(), nullptr, this);
    TreeStream *binaries = AddNode(root, "Binary Files", nullptr, nullptr);
    BinaryFile *main = MainFile();
    if (main && binaries) {
        AddNode(binaries, main->path.Text(), "filemap", main);
        // The procedure nodes come from the file's procedure list, which
        // code discovery fills.
    }
    AddNode(root, "Artifacts", nullptr, nullptr);
    TreeStream *sources = AddNode(root, "Sources", nullptr, nullptr);
    if (!sources)
        return root;
    if (main) {
        SymbolTable &symbols = main->symbols;
        for (Module *module : symbols.modules) {
            TreeStream *moduleNode = AddNode(sources, module->name.Text(), nullptr, module);
            if (!moduleNode)
                continue;
            for (SourceFile *source : module->files) {
                TreeStream *sourceNode = AddNode(moduleNode, source->path.Text(), nullptr, source);
                if (!sourceNode)
                    continue;
                for (Function *function : symbols.functions) {
                    if (function->sourceFile != source)
                        continue;
                    // Prototypes carry links to their types; a tree label
                    // is plain text.
                    String prototype;
                    function->PrintPrototype(prototype, true);
                    std::string label;
                    StripLinkMarkup(prototype.Text(), label);
                    String address;
                    ToHex(function->GetAddress(), address);
                    String command("zav ");
                    command.Append(address.Text());
                    AddNode(sourceNode, label.c_str(), command.Text(), function);
                }
            }
        }
    }
    for (int i = 1; i < files.Count(); ++i)
        AddNode(sources, files.At(i)->path.Text(), nullptr, files.At(i));
    return root;
}

void Project::ShowTree(TreeView *view)
{
    if (!view)
        return;
    TreeStream *old = view->GetTree();
    TreeStream *tree = BuildTree();
    if (!gShownTrees.Append(ShownTree{tree, this})) {
        DeleteTree(tree);
        return;
    }
    view->SetTree(tree);
    // The old tree goes only now that the view holds its replacement.
    if (old != tree)
        ReleaseShownTree(old);
}

int Project::KeptTreeCount() const
{
    int count = 0;
    for (int i = 0; i < gShownTrees.Count(); ++i)
        count += gShownTrees.At(i).owner == this;
    return count;
}

void ReleaseShownTree(TreeStream *tree)
{
    if (!tree)
        return;
    const int index = FindShownTree(tree);
    if (index < 0)
        return;
    gShownTrees.RemoveAt(index);
    DeleteTree(tree);
}

void DeleteTree(TreeStream *root)
{
    if (!root)
        return;
    // Iterative, so a deep tree cannot exhaust the stack.
    GrowableArray<TreeStream *> pending;
    pending.Append(root);
    while (!pending.IsEmpty()) {
        TreeStream *node = pending.At(pending.Count() - 1);
        pending.RemoveAt(pending.Count() - 1);
        for (TreeStream *child : node->children)
            if (child)
                pending.Append(child);
        delete node;
    }
}


void *GetActiveContext() { return gActiveContext; }

void Project::ShowAnalysisStatus(const char *message) { gWorkspace.ShowAnalysisStatus(message); }

void Project::ShowElapsed(const char *message) { gWorkspace.ShowElapsed(message); }

bool Project::GetDebugOption(const char *key, String &value) { return gWorkspace.GetDebugOption(key, value); }

void Project::OpenTraceLog() { gWorkspace.OpenTraceLog(); }

int Project::SignatureFileCount() const { return target ? target->signatureFiles.Count() : 0; }

const char *Project::SignatureFilePath(int index) const
{
    const String *path = target ? target->signatureFiles.At(index) : nullptr;
    return path ? path->Text() : nullptr;
}
