// The decompilation commands ("zav", "decompile", "set-opt-level").
#include "shell/DecompileCommands.h"

#include <cctype>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "binfile/BinaryFile.h"
#include "binfile/SymbolTable.h"
#include "decompiler/DecompileSettings.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcPipeline.h"
#include "decompiler/ProcList.h"
#include "foundation/ParseNumber.h"
#include "foundation/RegularFile.h"
#include "ir/PrintSwitches.h"
#include "ir/Statistics.h"
#include "processors/Processor.h"
#include "shell/PageOutput.h"
#include "shell/DecompView.h"
#include "shell/Hypertext.h"
#include "shell/OptionReader.h"
#include "shell/ProcedureCommands.h"
#include "shell/Project.h"
#include "shell/TextView.h"
#include "shell/ViewCast.h"
#include "shell/Workspace.h"

namespace {

// The build date of the decompiled-file header.
const char kBuildDate[] = "May 25 2012";

// A level read by C number rules, kept in 32 bits.
int32_t LevelFrom(OptionReader &in) { return static_cast<int32_t>(in.CNumber()); }

// After an option and its value: the separating character, then blanks.
void SkipSeparator(OptionReader &in)
{
    in.Advance(1);
    in.SkipBlanks();
}

// The address of a "zav" procedure argument: an address when the text
// starts with a decimal digit, else the first label or function of the
// main file so named. False when the name names nothing.
bool ResolveProcArgument(const char *text, BinaryFile *file, Address &address)
{
    if (std::isdigit(static_cast<unsigned char>(*text))) {
        address = Address(static_cast<uint64_t>(ParseNumber(text, 16)));
        return true;
    }
    GrowableArray<Symbol *> found;
    if (!file || !file->symbols.FindSymbols(text, found))
        return false;
    for (int i = 0; i < found.Count(); ++i) {
        Symbol *symbol = found.At(i);
        if (symbol && (symbol->kind == kSymLabel || symbol->kind == kSymFunction || symbol->kind == kSymProc)) {
            address = symbol->location.address;
            return true;
        }
    }
    return false;
}

// "zav %s" with the procedure's entry location, or none.
std::string NeighbourCommand(const Proc *proc)
{
    if (!proc)
        return std::string();
    String where;
    proc->location.Print(where);
    return std::string("zav ") + where.Text();
}

// The file name of "decompile": absolute names ("/...", "\\...", "X:...")
// unchanged, others in the output directory.
std::string OutputPath(const char *name, const String &outputDir)
{
    if (name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':'))
        return name;
    return std::string(outputDir.Text()) + name;
}

// Decompiles one procedure at the level and prints it into `text`. Any
// exception passes to the caller; the analysis is freed either way.
void DecompileOne(Proc *proc, BinaryFile *file, int32_t level, String &text)
{
    struct FreeOnExit {
        Proc *proc;
        ~FreeOnExit() { proc->FreeAnalysis(); }
    } freeOnExit{proc};
    proc->Decompile(file, level);
    PrepareOutput(*proc, proc->Analysis());
    proc->Print(text);
}

// The comment that stands in the output for a procedure in code that is
// not decoded: its name (when it has one), its address and why.
std::string UndecodedComment(const Proc &proc, const char *entry, const char *insnSet)
{
    const char *name = proc.NameText();
    std::string text = "// ";
    if (name && *name)
        text += std::string(name) + " at ";
    text += std::string(entry) + ": " + insnSet + " code is not decoded\n\n";
    return text;
}

} // namespace

const char *UndecodedInsnSetOf(const Proc &proc, const BinaryFile &file)
{
    return file.processor ? file.processor->UndecodedInsnSet(proc.Entry()) : nullptr;
}

// zav [-a ADDRESS] [-v LETTERS] [-O LEVEL] ADDRESS|NAME
bool ZavCommand::Execute(char *arguments, Workspace &workspace)
{
    TStream *out = workspace.output;
    Project *project = workspace.project;
    BinaryFile *file = project ? project->MainFile() : nullptr;
    if (!file) {
        BeginPage(out);
        return AnswerNoFile(out);
    }

    int32_t level = gOptLevel;
    gShowBlocks = 0;
    gShowLiveness = 0;
    gShowProcHeader = 0;

    OptionReader in(arguments);
    in.SkipBlanks();
    bool haveAddress = false;
    Address address;
    while (!in.AtEnd() && in.Peek() == '-') {
        in.Advance(1);
        const char letter = in.Peek();
        if (letter == 'a') {
            in.Advance(1);
            address = Address(static_cast<uint64_t>(in.Number(16)));
            haveAddress = true;
        } else if (letter == 'v') {
            in.Advance(1);
            while (!in.AtEnd() && in.Peek() != ' ' && in.Peek() != '\t') {
                switch (in.Peek()) {
                case 'b': gShowBlocks = 1; break;
                case 'l': gShowLiveness = 1; break;
                case 'p': gShowProcHeader = 1; break;
                case 'f': gShowFrameReport = 1; break;
                default: break;
                }
                in.Advance(1);
            }
        } else if (letter == 'O') {
            in.Advance(1);
            level = LevelFrom(in);
            gOptLevel = level;
        } else {
            break; // the text from this letter on names the procedure
        }
        if (in.AtEnd())
            break;
        SkipSeparator(in);
    }

    if (!haveAddress) {
        const char *rest = in.Rest();
        if (!*rest)
            return FailWithLine(out, "Address or procedure name required.");
        if (!ResolveProcArgument(rest, file, address))
            return FailWithLine(out, "No such function.");
    }

    Proc *proc = project->fileAnalyzer.FindProc(address);
    if (!proc)
        return FailWithLine(out, "No procedure at that address.");
    if (const char *insnSet = UndecodedInsnSetOf(*proc, *file)) {
        const std::string line = std::string(insnSet) + " code is not decoded";
        return FailWithLine(out, line.c_str());
    }

    String entry;
    proc->Entry().ToString(entry);
    const char *a = entry.Text();
    String text;
    if (workspace.markerHeaders)
        text.Printf("//>addr=%s\n\n", a);
    else
        text.Printf("//  @dis -no -nb %s@disasm@  -- @zav -vb %s@show blocks@  --  @zav -vp %s@show stats@\n\n",
                    a, a, a);

    String body;
    try {
        DecompileOne(proc, file, level, body);
        text.Append(body.Text());
    } catch (const std::exception &error) {
        String line;
        line.Printf("////// Exception %s  //////\n", a);
        text.Append(line.Text());
        (void)error;
    } catch (...) {
        String line;
        line.Printf("////// Exception %s  //////\n", a);
        text.Append(line.Text());
    }
    if (workspace.markerHeaders)
        text.Append("//>proc info\n");
    out->Assign(text.Text());

    if (DecompView *view = ViewCast<DecompView>(out)) {
        String command;
        command.Printf("dis -no -nb %s", a);
        view->SetDisasmCommand(command.Text());
        const ProcList *procs = ProcList::ForFile(file->symbols);
        const int index = procs->items.IndexOf(proc);
        const Proc *previous = index > 0 ? procs->At(index - 1) : nullptr;
        const Proc *next = index >= 0 ? (index + 1 < procs->Count() ? procs->At(index + 1) : nullptr)
                                      : (procs->Count() > 0 ? procs->At(0) : nullptr);
        const std::string prevCommand = NeighbourCommand(previous);
        const std::string nextCommand = NeighbourCommand(next);
        view->SetPrevProcCommand(previous ? prevCommand.c_str() : nullptr);
        view->SetNextProcCommand(next ? nextCommand.c_str() : nullptr);
    }

    ShowProcInfo(proc, workspace);
    return true;
}

// decompile [-O LEVEL] [-d] [-L] FILE
bool DecompileCommand::Execute(char *arguments, Workspace &workspace)
{
    TStream *out = workspace.output;
    int32_t level = gOptLevel;
    dryRun = 0;
    // "-L" lasts this run: the switch is off again at every exit, also
    // when an exception passes.
    SwitchScope addresses(gStatementAddresses, 0);

    OptionReader in(arguments);
    in.SkipBlanks();
    while (!in.AtEnd() && in.Peek() == '-') {
        in.Advance(1);
        const char letter = in.Peek();
        if (letter == 'O') {
            in.Advance(1);
            level = LevelFrom(in);
            gOptLevel = level;
        } else if (letter == 'd') {
            in.Advance(1);
            dryRun = 1;
        } else if (letter == 'L') {
            in.Advance(1);
            gStatementAddresses = 1;
        } else {
            break; // the text from this letter on is the file name
        }
        if (in.AtEnd())
            break;
        SkipSeparator(in);
    }

    const char *name = in.Rest();
    if (!*name) {
        *out << "Missing file name.\n";
        return false;
    }

    // The stream's buffer, and the stream, closed before its buffer goes
    // however this function is left.
    constexpr size_t kOutputBufferBytes = size_t{1} << 18;
    std::unique_ptr<char[]> buffer;
    FILE *stream = nullptr;
    struct Closer {
        FILE *&stream;
        ~Closer()
        {
            if (stream)
                std::fclose(stream);
        }
    } closer{stream};
    if (!dryRun) {
        const std::string path = OutputPath(name, workspace.outputDir);
        FileOpenResult opened;
        stream = OpenRegularFile(path.c_str(), "w", &opened);
        if (!stream) {
            // A FIFO or device would block the open or take the program
            // without end; it is named before the usual message.
            if (opened == FileOpenResult::NotRegular)
                *out << path.c_str() << ": not a regular file\n";
            *out << "Cannot open output file.\n";
            return false;
        }
        // A whole program's text runs to megabytes: written 256 KB at
        // a time rather than in the library's few-kilobyte pieces.
        buffer.reset(new char[kOutputBufferBytes]);
        std::setvbuf(stream, buffer.get(), _IOFBF, kOutputBufferBytes);
        std::fprintf(stream, "// Generated by Zav Quarn 4 - build %s\n\n", kBuildDate);
    }

    workspace.StartTimer();
    String progress;
    if (!dryRun) {
        Statistics total;
        Project *project = workspace.project;
        BinaryFile *file = project ? project->MainFile() : nullptr;
        const ProcList *procs = file ? ProcList::ForFile(file->symbols) : nullptr;
        const int count = procs ? procs->Count() : 0;
        std::string plain;
        for (int i = 0; i < count; ++i) {
            Proc *proc = procs->At(i);
            if (!proc || proc->Entry().IsZero())
                continue;
            String entry;
            proc->Entry().ToString(entry);
            progress.Assign("");
            progress.Printf("Decompiling %d/%d: %s", i + 1, count, entry.Text());
            workspace.ShowElapsed(progress.Text());
            if (const char *insnSet = UndecodedInsnSetOf(*proc, *file)) {
                const std::string comment = UndecodedComment(*proc, entry.Text(), insnSet);
                std::fwrite(comment.data(), 1, comment.size(), stream);
                continue;
            }
            String text;
            bool failed = false;
            try {
                DecompileOne(proc, file, level, text);
                total.Add(proc->stats);
            } catch (...) {
                failed = true;
            }
            if (failed) {
                std::fprintf(stream, "////// Exception %s  //////\n", progress.Text());
                continue;
            }
            StripLinkMarkup(text.Text(), plain);
            std::fwrite(plain.data(), 1, plain.size(), stream);
        }
        String report;
        total.Print(report);
        std::fputs(report.Text(), stream);
        std::fputs("\n", stream);
        std::fprintf(stream, "Total time: %ld seconds.\n", static_cast<long>(workspace.ElapsedSeconds()));
        std::fclose(stream);
        stream = nullptr;
    }

    workspace.ShowElapsed(progress.Text());
    return true;
}

// set-opt-level [LEVEL]
bool SetOptLevelCommand::Execute(char *arguments, Workspace &workspace)
{
    OptionReader in(arguments);
    in.SkipBlanks();
    if (!in.AtEnd()) {
        const int32_t level = static_cast<int32_t>(in.CNumber());
        if (level >= 0)
            gOptLevel = level;
    }
    String text;
    text.Printf("%d\n", gOptLevel);
    *workspace.output << text.Text();
    return true;
}
