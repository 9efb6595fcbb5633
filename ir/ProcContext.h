// ProcContext: what the expression and statement code needs of the
// procedure being decompiled or printed (its file, processor, statistics and
// pools), reached through one current context. The procedure decompiler
// installs its own while it runs; tests install one directly.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class BinaryFile;
class ExprNode;
class ExprTree;
class Location;
class PoolAllocator;
class Processor;
class Statement;
class StatementList;
class Type;
class Statistics;

class ProcContext {
public:
    ProcContext() = default;
    // Releases what it made (ReleaseAnalysis), then its own pools.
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
    // A copy of `from` in `pool` (records of at least a Location; else the
    // location pool), remembered as NewLocation does.
    Location *NewLocationIn(PoolAllocator *pool, const Location &from);
    // Frees the names of the locations NewLocation made. The owner of the
    // pools calls it before it resets or destroys them.
    void ReleaseLocations();

    // A tree of `root` over the node and location pools, from the tree
    // pool (a pool of the context's own when `exprPool` is none).
    ExprTree *NewExprTree(ExprNode *root);
    // A statement of that kind from the statement pool (own when none).
    Statement *NewStatement(int32_t kind);
    // An empty list from the list pool (own when none). The context
    // remembers it: ReleaseLists frees its item array.
    StatementList *NewStatementList(Statement *owner);
    // Frees the item arrays of the lists NewStatementList made. The owner
    // of the pools calls it before it resets or destroys them.
    void ReleaseLists();
    // ReleaseLists and ReleaseLocations: what the procedure calls when it
    // drops its analysis.
    void ReleaseAnalysis()
    {
        ReleaseLists();
        ReleaseLocations();
    }

    // While a procedure prints: the type it declares for a register (named
    // by its root register) or a temporary, so that the printer knows how C
    // reads it; empty, or none answered, where nothing is declared.
    std::function<const Type *(const Location &)> declaredType;

    BinaryFile *file = nullptr;          // the file being decompiled; not owned
    Processor *processor = nullptr;      // none: the file's processor; not owned
    Statistics *stats = nullptr;         // the procedure's counters; not owned
    PoolAllocator *nodePool = nullptr;   // "proc.nodes"; not owned
    PoolAllocator *locPool = nullptr;    // "proc.locs"; not owned
    PoolAllocator *exprPool = nullptr;   // "proc.exprs"; not owned
    PoolAllocator *stmtPool = nullptr;   // "proc.stmts"; not owned
    PoolAllocator *listPool = nullptr;   // "proc.stmtblock"; not owned

private:
    // The pool given when it is set, else one of the context's own
    // (`own`, made on first use with that name and record size).
    static PoolAllocator *Pick(PoolAllocator *given, PoolAllocator *&own, const char *name,
                               uint32_t objectSize);

    std::vector<Location *> named_;      // locations made here that hold a name
    std::vector<StatementList *> lists_; // lists made here (their arrays are freed)
    PoolAllocator *ownNodes_ = nullptr;  // made on first use without nodePool
    PoolAllocator *ownLocs_ = nullptr;   // made on first use without locPool
    PoolAllocator *ownExprs_ = nullptr;  // made on first use without exprPool
    PoolAllocator *ownStmts_ = nullptr;  // made on first use without stmtPool
    PoolAllocator *ownLists_ = nullptr;  // made on first use without listPool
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
