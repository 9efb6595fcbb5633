// FileAnalyzer: the whole-file analysis of the project's main file, with the
// code walker it drives and the reading of jump tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "binfile/SignatureFile.h"
#include "decompiler/discovery/CodeWalker.h"
#include "foundation/Address.h"

class BinaryFile;
class IndirectJump;
class Proc;
class ProcList;
class ProjectServices;

// One per project, living as long as the project. The last one built is
// the live analyzer, gFileAnalyzer.
class FileAnalyzer {
public:
    FileAnalyzer();
    ~FileAnalyzer();
    FileAnalyzer(const FileAnalyzer &) = delete;
    FileAnalyzer &operator=(const FileAnalyzer &) = delete;

    // The whole analysis of the project's main file: signatures, the code
    // walk from the known entries, procedures, jump tables, strings,
    // unreached functions, the call tree, the calling conventions and the
    // cross references, with the status of each step. Always true. A call
    // made while the analysis runs (from a replayed line) does nothing.
    bool Analyze(ProjectServices *services);
    // Separation of code and data, constants and strings, the call tree
    // and the calling conventions again. Always true.
    bool Reanalyze();

    // Resets the walker (the procedures of its file drop their blocks and
    // walker blocks first) and empties the signature list.
    void Reset();

    // The project's main file (the analysis binds the walker to it), or
    // none.
    BinaryFile *GetFile() const;
    // The procedure of the main file whose entry is exactly the address.
    Proc *FindProc(Address address) const;

    // Reads the entries of the jump's table into its targets (and those of
    // the walker's indirect branch at the jump): 8-byte entries when the
    // file's processor has 8-byte pointers, else 4-byte ones, while an
    // entry lies in the file bytes of a mapped section and points into an
    // executable section, up to the next table's address (when `next` is
    // given) and at most `limit` entries (0: the count the record was given,
    // if any, else no limit). A record without a given count keeps the
    // number of entries the read took. Sets `changed` when a target was
    // added. Always true.
    bool ReadJumpTable(IndirectJump *jump, BinaryFile *file, const IndirectJump *next, int32_t limit,
                       bool &changed);
    // Reads every table of the main file's indirect jumps, each up to the
    // next in table-address order; true when any table gave a new target.
    bool ResolveIndirectJumps();

    // The steps of Analyze.
    // Loads the target's signature files and scans the main file.
    void MatchSignatures();
    // Walks every address whose symbols are all code until a pass adds
    // nothing, makes the procedures, then their walker block graphs.
    // With buildBlocks false the procedures' block graphs are left to the
    // caller (CodeWalker::BuildProcBlocks).
    void SeparateCodeAndData(bool buildBlocks = true);
    // Strings named by instructions (more than 5 characters), then strings
    // packed behind known strings: ranges and data labels.
    void ResolveConstantsAndStrings();
    // Labels (procedure entries) at the procedure starts the processor
    // finds in executable sections; true when any was new.
    bool DiscoverUnreachedFunctions();
    // Blocks, callers, callees and indirect-branch flags of every
    // procedure; depth-first ids from the root procedure.
    void ComputeCallTree();
    // Calling conventions bottom-up over the call graph.
    void ComputeCallingConventions();
    void ComputeLabelXRefs();

    // Whether a string of printable characters (TAB, LF, CR, 32 to 126)
    // ended by a 0 starts at the address within one section's file bytes;
    // `length` gets its characters before the 0.
    bool IsStringAt(Address address, int &length) const;

    // Jump-table rounds after which new targets no longer restart the walk.
    static constexpr int kMaxJumpTableRounds = 100;
    // Discovery-loop passes of one analysis; real programs need a few.
    static constexpr int kMaxDiscoveryRounds = 200;

    ProjectServices *project = nullptr; // set by the analysis
    SignatureFile signatures;           // loaded for this analysis
    std::vector<std::string> signatureFiles; // the target's signature files, copied from the project
    CodeWalker walker;                  // bound to the main file
    int rounds = 0;                     // discovery-loop passes of the last analysis
    // Discovery-loop passes after which the analysis stops looking for new
    // code (see kMaxDiscoveryRounds).
    int maxRounds = kMaxDiscoveryRounds;
    int jumpTableRounds = 0;            // of which restarted for jump tables
    // Calling-convention inferences of the last analysis: run, and passed
    // over because nothing they depend on had changed since the last one.
    int inferencesRun = 0;
    int inferencesKept = 0;

private:
    uint64_t analysisRun_ = 0; // counts analyses: no inference is kept from an earlier one

    // Copies the signature-file list of the project's target.
    void CopyTarget();
    // Status field 1 := the message when given, then the counters.
    void Status(const char *message);
    // Replays the section; false when the main file changed under it.
    bool Replay(const char *section, BinaryFile *file);
    // kLabelProcEntry for labels named as a procedure of another project file
    // or as a program entry.
    void MarkEntryNames(BinaryFile *file);
    // Numbers the procedures the root reaches, callees first.
    void AssignDfoIds(Proc *root, int &counter);

    bool running_ = false;
};

// The live analyzer: the last one constructed (none once it is destroyed).
extern FileAnalyzer *gFileAnalyzer;
