// FileAnalyzer: the whole-file analysis and its steps: signatures, entry
// names, the discovery loop (code and data, jump tables, unreached
// functions), the call tree, the calling conventions and the cross
// references.
#include "decompiler/discovery/FileAnalyzer.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/ELFFile.h"
#include "binfile/Function.h"
#include "binfile/Section.h"
#include "binfile/SymbolTable.h"
#include "decompiler/InferenceFingerprint.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcBlockIndex.h"
#include "decompiler/ProcList.h"
#include "foundation/String.h"
#include "foundation/Trace.h"
#include "ircore/Location.h"
#include "ir/ProjectServices.h"
#include "processors/Processor.h"

namespace {

// Names that make a label a procedure entry wherever it is.
const char *const kEntryNames[] = {"main", "_main", "WinMain", "DllMain"};

// Whether every symbol entered at the address is code: a label without the
// data flag, a declared function or a procedure. A user's comment says
// nothing about what lies there and is passed over: a comment put at a
// procedure entry must not keep the entry from being walked.
bool AllCode(const AddrLocation *chain)
{
    bool any = false;
    for (const AddrLocation *at = chain; at; at = at->chain) {
        const Symbol *symbol = static_cast<const Symbol *>(at->data);
        if (!symbol || symbol->kind == kSymComment)
            continue;
        any = true;
        if (symbol->kind == kSymFunction || symbol->kind == kSymProc)
            continue;
        if (symbol->kind == kSymLabel && !(static_cast<const Label *>(symbol)->flags & Label::kData))
            continue;
        return false;
    }
    return any;
}

// Whether a symbol entered at the address says that code begins there: a
// declared function, a procedure or a label marked as an entry.
bool NamesEntry(const AddrLocation *chain)
{
    for (const AddrLocation *at = chain; at; at = at->chain) {
        const Symbol *symbol = static_cast<const Symbol *>(at->data);
        if (symbol && (symbol->kind == kSymFunction || symbol->kind == kSymProc ||
                       (symbol->kind == kSymLabel && (static_cast<const Label *>(symbol)->flags & Label::kEntry))))
            return true;
    }
    return false;
}

// The first symbol of that name that is a label or a function, or none.
Symbol *FirstNamed(const SymbolTable &symbols, const char *name)
{
    GrowableArray<Symbol *> found;
    if (!symbols.FindSymbols(name, found) || found.IsEmpty())
        return nullptr;
    return found.At(0);
}

// The call edges the call tree adds, each entry of a procedure's callee,
// caller and site lists once, as Proc::AddCallee and Proc::AddCaller add
// them. A short list is searched as they search it; a long one (a
// procedure called from thousands of places) through a set of its
// entries, made from the list when first asked and kept in step with it
// for the length of one ComputeCallTree (nothing else edits the lists
// meanwhile).
class CallEdges {
public:
    void Add(Proc *caller, Proc *callee, const WalkBranch *branch)
    {
        Once(caller->callees.items, callee);
        Once(caller->calleeSites, branch->from);
        Once(callee->callers.items, caller);
        Once(callee->callerSites, branch->from);
    }

private:
    // Lists shorter than this are searched.
    static constexpr int kSearched = 32;

    static uint64_t Key(const Proc *proc) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(proc)); }
    static uint64_t Key(Address address) { return address.Value(); }

    template <typename T>
    void Once(GrowableArray<T> &list, T entry)
    {
        if (list.Count() < kSearched) {
            for (int i = list.Count() - 1; i >= 0; --i)
                if (list.Items()[i] == entry)
                    return;
            list.Append(entry);
            return;
        }
        auto made = sets_.try_emplace(&list);
        std::unordered_set<uint64_t> &set = made.first->second;
        if (made.second)
            for (const T &listed : list)
                set.insert(Key(listed));
        if (set.insert(Key(entry)).second)
            list.Append(entry);
    }

    // By the list's address.
    std::unordered_map<const void *, std::unordered_set<uint64_t>> sets_;
};

} // namespace

void FileAnalyzer::CopyTarget()
{
    signatureFiles.clear();
    if (!project)
        return;
    const int count = project->SignatureFileCount();
    for (int i = 0; i < count; ++i) {
        const char *path = project->SignatureFilePath(i);
        signatureFiles.emplace_back(path ? path : "");
    }
}

void FileAnalyzer::Status(const char *message)
{
    if (project)
        project->ShowAnalysisStatus(message);
}

bool FileAnalyzer::Replay(const char *section, BinaryFile *file)
{
    if (!project)
        return true;
    project->RunSection(section);
    // A replayed line must not take the file away under the analysis.
    return GetFile() == file && walker.File() == file;
}

bool FileAnalyzer::Analyze(ProjectServices *services)
{
    if (running_)
        return true;
    running_ = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{running_};

    Reset();
    rounds = 0;
    jumpTableRounds = 0;
    inferencesRun = 0;
    inferencesKept = 0;
    ++analysisRun_;
    project = services;
    Status("Matching signatures...");
    CopyTarget();
    BinaryFile *file = GetFile();
    if (file != walker.File())
        walker.SetFile(file);
    if (!file) {
        Status("File analysis complete.");
        return true;
    }
    SymbolTable &symbols = file->symbols;
    symbols.AddBuiltinTypes();

    // Position-independent code: calls through the global offset table
    // are followed only for a file that defines "_DYNAMIC", or a MIPS file
    // with a GOT whose header says its code is position-independent (a
    // stripped one names no "_DYNAMIC"); the flag of an earlier file does
    // not carry over.
    if (Processor *cpu = file->processor) {
        const ELFFile *elf = dynamic_cast<const ELFFile *>(file);
        cpu->pic = FirstNamed(symbols, "_DYNAMIC") || (elf && elf->IsMipsPic() && file->gotFlag) ? 1 : 0;
        if (Symbol *entry = FirstNamed(symbols, "_entry_"))
            cpu->IdentifyCompiler(entry->GetAddress(), file);
    }
    MatchSignatures();

    if (!Replay("CodeLabels", file))
        return true;
    Status(nullptr);
    if (!Replay("TypeFiles", file) || !Replay("CallDest", file))
        return true;
    MarkEntryNames(file);

    for (;;) {
        // A file whose every round finds something new would walk on for
        // as many rounds as it has addresses: the loop stops at a bound far
        // above what real programs need, and says so.
        if (rounds >= maxRounds) {
            char text[80];
            std::snprintf(text, sizeof text, "Discovery stopped after %d rounds.", rounds);
            Status(text);
            break;
        }
        ++rounds;
        Status("Separating code and data...");
        // The block graphs wait until no jump table restarts the round.
        SeparateCodeAndData(false);
        if (!Replay("ConstRanges", file))
            return true;
        Status("Resolving indirect jumps...");
        const bool newTargets = ResolveIndirectJumps();
        Status(nullptr);
        // New jump-table targets: the walk goes on from them, and the next
        // separation finishes it. It ends where a walk from scratch would:
        // the walk that found the tables was not yet steered by blocks
        // (calls found never to return). After blocks were built the walk
        // is done again from scratch. A file whose tables keep leading to
        // further tables stops doing so after a bounded number of rounds.
        if (newTargets && jumpTableRounds < kMaxJumpTableRounds) {
            ++jumpTableRounds;
            if (walker.CanResume())
                walker.Resume();
            else
                Reset();
            Status(nullptr);
            continue;
        }
        walker.BuildProcBlocks();
        Status("Resolving constants and strings...");
        ResolveConstantsAndStrings();
        Status("Discovering unreached functions...");
        const bool foundCode = DiscoverUnreachedFunctions();
        if (!Replay("ProcInfo", file))
            return true;
        Status("Computing call tree...");
        ComputeCallTree();
        const int before = symbols.symbolsByAddress.GetCount();
        ComputeCallingConventions();
        const int after = symbols.symbolsByAddress.GetCount();
        if (before == after && !foundCode)
            break;
    }
    Status("Computing label cross-references...");
    ComputeLabelXRefs();
    Status("File analysis complete.");
    return true;
}

bool FileAnalyzer::Reanalyze()
{
    SeparateCodeAndData();
    ResolveConstantsAndStrings();
    ComputeCallTree();
    ComputeCallingConventions();
    return true;
}

void FileAnalyzer::MatchSignatures()
{
    BinaryFile *file = walker.File();
    if (!file || !project || project->SignatureFileCount() == 0)
        return;
    for (const std::string &path : signatureFiles)
        signatures.Load(path.c_str());
    signatures.Scan(*file);
}

void FileAnalyzer::MarkEntryNames(BinaryFile *file)
{
    PagedAddrTable &table = file->symbols.symbolsByAddress;
    for (AddrLocation *at = table.First(); at; at = table.Next(at)) {
        for (AddrLocation *record = at; record; record = record->chain) {
            Symbol *symbol = static_cast<Symbol *>(record->data);
            if (!symbol || symbol->kind != kSymLabel || !symbol->name)
                continue;
            const char *name = symbol->NameText();
            bool entry = false;
            for (const char *known : kEntryNames)
                entry = entry || std::strcmp(name, known) == 0;
            if (!entry && project && project->FindProcInOtherFiles(name))
                entry = true;
            if (entry)
                static_cast<Label *>(symbol)->flags |= Label::kEntry;
        }
    }
}

void FileAnalyzer::SeparateCodeAndData(bool buildBlocks)
{
    BinaryFile *file = walker.File();
    if (!file)
        return;
    PagedAddrTable &table = file->symbols.symbolsByAddress;
    for (;;) {
        bool added = false;
        const Section *section = nullptr;
        // Entries are walked before plain labels: a plain label that lies
        // inside an instruction the walks decoded names a field of it and
        // is not walked, so the instructions around it are known first.
        std::vector<Address> plain;
        auto walkable = [&](AddrLocation *at) {
            if (!AllCode(at))
                return false;
            if (NamesEntry(at))
                return true;
            plain.push_back(at->address);
            return false;
        };
        // Walks add symbols to the table: the next entry is found by
        // address, not through the entry's links.
        auto walk = [&](Address address) {
            // The last section is asked first; in a file whose sections
            // overlap it may hold the address without being the one the
            // file maps it to, so one that is no code is asked again.
            if (!section || !section->ContainsAddress(address) || !(section->flags & kSectExecute))
                section = file->FindSectionByAddress(address);
            if (section && (section->flags & kSectExecute)) {
                if (walker.Walk(address))
                    added = true;
            } else if (IsTracing()) {
                String text;
                String where;
                address.ToString(where);
                text.Printf("Not walked: %s lies in no executable section\n", where.Text());
                Trace(text.Text());
            }
            Status(nullptr);
        };
        for (AddrLocation *at = table.First(); at; at = table.FindNext(at->address))
            if (walkable(at))
                walk(at->address);
        for (Address address : plain) {
            if (!walker.FindLabel(address) && walker.InsideDecodedInsn(address)) {
                if (IsTracing()) {
                    String text;
                    String where;
                    address.ToString(where);
                    text.Printf("Not walked: %s lies inside an instruction\n", where.Text());
                    Trace(text.Text());
                }
                continue;
            }
            walk(address);
        }
        ProcList *procs = ProcList::ForFile(file->symbols);
        const int before = procs->Count();
        walker.CreateProcs();
        if (procs->Count() != before)
            added = true;
        Status(nullptr);
        if (!added)
            break;
    }
    if (buildBlocks)
        walker.BuildProcBlocks();
}

bool FileAnalyzer::DiscoverUnreachedFunctions()
{
    BinaryFile *file = walker.File();
    if (!file || !file->processor)
        return false;
    SymbolTable &symbols = file->symbols;
    bool found = false;
    for (int i = file->SectionCount() - 1; i >= 0; --i) {
        const Section *section = file->SectionAt(i);
        if (!section || !(section->flags & kSectExecute))
            continue;
        Address address = section->start;
        for (;;) {
            const Address previous = address;
            if (!file->processor->FindNextProcStart(address, file))
                break;
            // A scan that does not move on would never end.
            if (address <= previous)
                break;
            if (symbols.FindProcByAddress(address) || symbols.FindSymbolAt(address))
                continue;
            // A procedure start: the label is a procedure entry, so the next
            // separation of code and data makes a procedure of it.
            Label *label = symbols.AddLabel(address, nullptr);
            if (label)
                label->flags |= Label::kEntry;
            found = true;
        }
    }
    return found;
}

void FileAnalyzer::ComputeCallTree()
{
    BinaryFile *file = walker.File();
    if (!file)
        return;
    Trace("********** Computing Call Tree *************\n\n");
    ProcList *procs = ProcList::ForFile(file->symbols);
    // The calling-convention step that follows builds the blocks of every
    // procedure with an entry address again before anything reads them:
    // until then those need only their extent (and the code ranges the
    // index below reads). The trace log shows each one's block graph.
    const bool tracing = IsTracing();
    for (Proc *proc : procs->items) {
        proc->FreeAnalysis();
        if (proc->location.kind == kLocAbsolute && !tracing)
            proc->MapBlocks();
        else
            proc->BuildBlocks();
    }

    // Which procedure holds each branch: one index over the blocks just
    // built instead of asking every procedure for every branch.
    const ProcBlockIndex holder(*procs);
    CallEdges edges;
    for (AddrLocation *at = walker.branches.First(); at; at = walker.branches.Next(at)) {
        const WalkBranch *branch = static_cast<const WalkBranch *>(at->data);
        if (!branch || (branch->flags & kWalkReturn))
            continue;
        Proc *proc = holder.Find(branch->from);
        if (!proc)
            continue;
        const bool direct = (branch->flags & kWalkTargetKnown) != 0;
        if (branch->flags & kWalkCall) {
            if (!direct) {
                proc->flags |= kProcIndirectCalls;
            } else if (Proc *callee = procs->FindByAddress(branch->target)) {
                edges.Add(proc, callee, branch);
            }
        } else if (!direct) {
            proc->flags |= kProcIndirectJumps;
        } else if (branch->flags & kWalkTailJump) {
            // A tail call: the procedure it leaves to is a callee.
            Proc *callee = procs->FindByAddress(branch->target);
            if (callee && callee != proc)
                edges.Add(proc, callee, branch);
        }
    }

    for (Proc *proc : procs->items)
        proc->done = 0;
    Symbol *root = nullptr;
    for (const char *name : {"main", "_main", "WinMain", "_entry_"}) {
        if ((root = FirstNamed(file->symbols, name)) != nullptr)
            break;
    }
    if (!root)
        return;
    int counter = procs->Count();
    if (Proc *start = procs->FindByAddress(root->GetAddress())) {
        Trace("*************** Assigning Procs DFO ids *****************\n\n");
        AssignDfoIds(start, counter);
    }
}

void FileAnalyzer::AssignDfoIds(Proc *root, int &counter)
{
    // Depth first without recursion: each frame is a procedure and the
    // position of the next callee to look at.
    std::vector<std::pair<Proc *, int>> stack;
    root->done = 1;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
        Proc *proc = stack.back().first;
        int &next = stack.back().second;
        Proc *callee = nullptr;
        while (next < proc->callees.Count() && !callee) {
            Proc *candidate = proc->callees.At(next++);
            if (candidate && !candidate->done)
                callee = candidate;
        }
        if (callee) {
            callee->done = 1;
            stack.emplace_back(callee, 0);
            continue;
        }
        proc->dfoId = counter--;
        stack.pop_back();
    }
}

void FileAnalyzer::ComputeCallingConventions()
{
    BinaryFile *file = walker.File();
    if (!file)
        return;
    CopyTarget();
    Status("Computing calling conventions...");
    ProcList *procs = ProcList::ForFile(file->symbols);
    procs->ClearAnalysed();

    std::vector<Proc *> work;
    // The inference sees every result as read; which ones are is known
    // once every caller is inferred.
    for (Proc *proc : procs->items)
        if (proc)
            proc->resultUnread = 0;
    for (Proc *proc : procs->items) {
        if (!proc || proc->location.kind != kLocAbsolute)
            continue;
        proc->file = file;
        if (!proc->convention && proc->function && proc->function->convention)
            proc->convention = proc->function->convention;
        work.push_back(proc);
    }

    auto show = [this](const char *position, int count, const Proc *proc) {
        if (!project)
            return;
        String address;
        proc->Entry().ToString(address);
        char text[512];
        std::snprintf(text, sizeof text, "Computing Calling Convention: %s/%d  %s", position, count, address.Text());
        project->ShowElapsed(text);
    };
    // One procedure's inference. A procedure whose inference throws keeps
    // its former facts (the inference restores them) and the analysis
    // goes on with the others. A procedure whose code, declaration, own
    // facts and callees' facts are those right after its last inference
    // in this analysis keeps its facts: inferring again would read the
    // same and give the same.
    const uint64_t run = analysisRun_;
    auto infer = [this, run](Proc *proc) {
        if (proc->inferredInputs != 0 && proc->inferredInputs == FingerprintInferenceInputs(*proc, run)) {
            ++inferencesKept;
            proc->done = 1;
            proc->FreeAnalysis();
            return;
        }
        ++inferencesRun;
        proc->inferredInputs = 0;
        try {
            proc->InferCallingConvention();
            proc->inferredInputs = FingerprintInferenceInputs(*proc, run);
        } catch (const std::exception &error) {
            String text;
            text.Printf("Calling convention of %s not inferred: %s\n", proc->NameText(), error.what());
            Trace(text.Text());
        }
        proc->done = 1;
        proc->FreeAnalysis();
    };

    // Passes over the work list in list order: a procedure goes when none
    // of its callees waits, so callees go before their callers; one that
    // a procedure earlier in the same pass made ready goes in that pass, one
    // before it in the next. When a pass handles none (recursion, or a
    // callee outside the list), the first one left is forced. Each
    // procedure counts its callees not yet done, and each pass takes its
    // ready procedures from a queue in list order, so the passes cost the
    // procedures and call edges they touch, not the whole list each time.
    const int total = static_cast<int>(work.size());
    std::unordered_map<const Proc *, int> indexOf;
    for (int i = 0; i < total; ++i)
        indexOf.emplace(work[static_cast<size_t>(i)], i);
    std::vector<int> undone(static_cast<size_t>(total), 0);
    std::vector<std::vector<int>> dependents(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) {
        Proc *proc = work[static_cast<size_t>(i)];
        for (int c = proc->callees.Count() - 1; c >= 0; --c) {
            Proc *callee = proc->callees.At(c);
            if (!callee || callee->done)
                continue;
            ++undone[static_cast<size_t>(i)];
            auto found = indexOf.find(callee);
            if (found != indexOf.end())
                dependents[static_cast<size_t>(found->second)].push_back(i);
        }
    }
    // Positions in the current work list: the procedures left at the
    // start of the pass up to an index (a Fenwick tree over the indexes).
    std::vector<int> left(static_cast<size_t>(total) + 1, 0);
    auto addLeft = [&left, total](int index, int delta) {
        for (int k = index + 1; k <= total; k += k & -k)
            left[static_cast<size_t>(k)] += delta;
    };
    auto position = [&left](int index) {
        int sum = 0;
        for (int k = index + 1; k > 0; k -= k & -k)
            sum += left[static_cast<size_t>(k)];
        return sum;
    };
    for (int i = 0; i < total; ++i)
        addLeft(i, 1);

    std::vector<int> nextPass;
    for (int i = 0; i < total; ++i)
        if (undone[static_cast<size_t>(i)] == 0)
            nextPass.push_back(i);
    std::vector<char> finished(static_cast<size_t>(total), 0);
    int remaining = total;
    int firstLeft = 0; // no procedure before it is left
    auto finish = [&](int index, int current, std::priority_queue<int, std::vector<int>, std::greater<int>> &ready) {
        finished[static_cast<size_t>(index)] = 1;
        for (int d : dependents[static_cast<size_t>(index)]) {
            if (--undone[static_cast<size_t>(d)] != 0 || work[static_cast<size_t>(d)]->done)
                continue;
            if (d > current)
                ready.push(d);
            else
                nextPass.push_back(d);
        }
    };
    while (remaining > 0) {
        const int count = remaining;
        std::priority_queue<int, std::vector<int>, std::greater<int>> ready(std::greater<int>(), std::move(nextPass));
        nextPass.clear();
        std::vector<int> handled;
        while (!ready.empty()) {
            const int i = ready.top();
            ready.pop();
            Proc *proc = work[static_cast<size_t>(i)];
            if (proc->done || finished[static_cast<size_t>(i)])
                continue;
            char text[16];
            std::snprintf(text, sizeof text, "%d", position(i));
            show(text, count, proc);
            infer(proc);
            handled.push_back(i);
            finish(i, i, ready);
        }
        if (handled.empty()) {
            while (firstLeft < total && finished[static_cast<size_t>(firstLeft)])
                ++firstLeft;
            if (firstLeft >= total)
                break;
            Proc *first = work[static_cast<size_t>(firstLeft)];
            show("xx", count, first);
            infer(first);
            handled.push_back(firstLeft);
            std::priority_queue<int, std::vector<int>, std::greater<int>> none;
            finish(firstLeft, total, none);
        }
        for (int i : handled)
            addLeft(i, -1);
        remaining -= static_cast<int>(handled.size());
    }
    for (Proc *proc : procs->items)
        proc->done = 0;
    Proc::MarkUnreadResults(work);
}

void FileAnalyzer::ComputeLabelXRefs() { walker.ComputeXRefs(); }
