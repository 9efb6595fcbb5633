// ProcContext: what the expression and statement code needs of the
// procedure being decompiled or printed (its file, processor, statistics and
// pools), reached through one current context. The procedure decompiler
// installs its own while it runs; tests install one directly.
#pragma once

#include <cstdint>
#include <vector>

class BinaryFile;
class ExprNode;
class Location;
class PoolAllocator;
class Processor;
class Statistics;

class ProcContext {
public:
    ProcContext() = default;
    // Releases the names of the locations it made (ReleaseLocations).
    ~ProcContext();
    ProcContext(const ProcContext &) = delete;
    ProcContext &operator=(const ProcContext &) = delete;

    // The processor whose register names the printer writes: `processor`
    // when set, else the file's; none when neither is known.
    Processor *GetProcessor() const;

    // A node from the node pool (a pool of the context's own when
    // `nodePool` is none), initialised to `kind`.
    ExprNode *NewNode(uint32_t kind);
    // A copy of `from` in the location pool (a pool of the context's own
    // when `locPool` is none). A copy holding a name is remembered, so that
    // ReleaseLocations can free the name before the pool is reset.
    Location *NewLocation(const Location &from);
    // Frees the names of the locations NewLocation made. The owner of the
    // pools calls it before it resets or destroys them.
    void ReleaseLocations();

    BinaryFile *file = nullptr;          // the file being decompiled; not owned
    Processor *processor = nullptr;      // none: the file's processor; not owned
    Statistics *stats = nullptr;         // the procedure's counters; not owned
    PoolAllocator *nodePool = nullptr;   // "proc.nodes"; not owned
    PoolAllocator *locPool = nullptr;    // "proc.locs"; not owned

private:
    PoolAllocator *OwnNodePool();
    PoolAllocator *OwnLocPool();

    std::vector<Location *> named_;      // locations made here that hold a name
    PoolAllocator *ownNodes_ = nullptr;  // made on first use without nodePool
    PoolAllocator *ownLocs_ = nullptr;   // made on first use without locPool
};

// The current context: the installed one, else a context of its own (no
// file, no processor, pools that live until the program ends).
ProcContext &CurrentProcContext();
// Installs a context (none: back to the context of its own); answers the
// one installed before.
ProcContext *SetCurrentProcContext(ProcContext *context);

// Installs a context for the life of the guard and restores the former one,
// also when an exception passes.
class ProcContextScope {
public:
    explicit ProcContextScope(ProcContext *context) : saved_(SetCurrentProcContext(context)) {}
    ~ProcContextScope() { SetCurrentProcContext(saved_); }
    ProcContextScope(const ProcContextScope &) = delete;
    ProcContextScope &operator=(const ProcContextScope &) = delete;

private:
    ProcContext *saved_;
};
