// TypeAnalyzer: infers C types for the expressions, locations, parameters
// and locals of one procedure, and rewrites pointer arithmetic into member
// accesses, array indexing and address-of expressions.
#pragma once

#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "decompiler/TypeNodeTable.h"
#include "decompiler/TypePositionIndex.h"
#include "foundation/GlobalAllocator.h"
#include "foundation/GrowableArray.h"

class ExprNode;
class Member;
class PoolAllocator;
class Proc;
class Statement;
class Symbol;
class SymbolTable;
class Type;
class TypeLoc;
class Variable;

// What the analysis knows of one visited expression node. A pooled record
// that owns nothing (no virtual table, nothing to destroy): the pointers
// first, then the small fields, and the other records it names by their
// positions (TypeAnalyzer::ParentOf, LocOfInfo), so that it fills 40 bytes.
class TypeInfo {
public:
    TypeInfo() : loc(-1), fixed(0) {}
    ExprNode *node = nullptr;      // the node
    Type *type = nullptr;          // the type currently assumed
    Statement *statement = nullptr; // the statement that holds the node
    uint32_t hash = 0;             // the tree hash it is indexed under (TypeTreeHash)
    int position = -1;             // place in the analyzer's infos
    int parent = -1;               // the place of the info of the node's parent; -1 for a root
    int loc : 31;                  // the place of its loc, for location-like nodes (kExprConstant to kExprSymbol); -1
    unsigned fixed : 1;            // settled: proposals no longer replace it
};
static_assert(std::is_trivially_destructible<TypeInfo>::value, "type infos die with their pool unvisited");
static_assert(sizeof(TypeInfo) <= 40, "an info fills five eighths of a cache line");

// One storage place (all location-like nodes equal to its node). Pooled;
// the analyzer destroys each one (its lists) before the pool goes.
class TypeLoc {
public:
    ExprNode *node = nullptr;          // the first node met for the place
    GrowableArray<TypeInfo *> infos;   // the infos of every equal node
    GrowableArray<Type *> types;       // the types proposed, each once
    uint32_t hash = 0;                 // the tree hash it is indexed under (TypeTreeHash)
    int position = -1;                 // place in the analyzer's locs
    uint8_t fixed = 0;
};

// The type analysis of one procedure; one per type-analysis step, its
// records die with it.
class TypeAnalyzer {
public:
    explicit TypeAnalyzer(Proc *proc);
    // Destroys the two pools with every TypeInfo and TypeLoc.
    virtual ~TypeAnalyzer();
    TypeAnalyzer(const TypeAnalyzer &) = delete;
    TypeAnalyzer &operator=(const TypeAnalyzer &) = delete;

    // Over every expression, children first:
    //   (P *)(Q *)&sym   => (P *)&sym     P and Q pointer types
    void SimplifyCasts();
    // Collects, propagates to a fixed point and merges; answers 0.
    int Run();

    // The integer type of that size and signedness, by name or made and
    // added to the symbol table on first use.
    Type *CreateBaseTypes(int size, bool isSigned);
    // The pointer to void, found by name or made.
    Type *VoidPointerType();

    // Settles the node's type; true when anything changed.
    bool FixType(ExprNode *node, Type *type);
    // Proposes a type for a node whose type is not settled.
    bool ProposeType(ExprNode *node, Type *type);
    // The same with the node's info (InfoOf) already looked up, nothing
    // having changed since.
    bool FixType(ExprNode *node, TypeInfo *info, Type *type);
    bool ProposeType(ExprNode *node, TypeInfo *info, Type *type);

    // The last info whose node is the node or the same tree; none. Asked
    // most often of all: the stored answer, when it still stands, is
    // found here, without a call.
    TypeInfo *InfoOf(const ExprNode *node)
    {
        if (!node)
            return nullptr;
        TypeNodeTable::Entry *entry = nodes_.Find(node);
        if (entry)
            if (TypeInfo *known = nodes_.AnswerOf(*entry))
                return known;
        return LookUpInfo(node, entry);
    }
    // The last loc whose node is the same tree; none.
    TypeLoc *LocOf(const ExprNode *node);
    // The same look-ups by scanning every record (what the index must
    // agree with).
    TypeInfo *InfoOfByScan(const ExprNode *node) const;
    TypeLoc *LocOfByScan(const ExprNode *node) const;

    // Every info, by position (its blocks are not cleared when made: each
    // row is written as it is added).
    using InfoList = std::vector<TypeInfo *, UnclearedAllocator<TypeInfo *>>;
    const InfoList &Infos() const { return infos_; }
    // The info of the node's parent; none for a root.
    TypeInfo *ParentOf(const TypeInfo *info) const
    {
        return info->parent >= 0 ? infos_[static_cast<size_t>(info->parent)] : nullptr;
    }
    // The info's loc; none for a node that is not location-like.
    TypeLoc *LocOfInfo(const TypeInfo *info) const
    {
        return info->loc >= 0 ? locs_[static_cast<size_t>(info->loc)] : nullptr;
    }
    const std::vector<TypeLoc *> &Locs() const { return locs_; }
    Type *IntOrPtr() const { return intOrPtr_; }
    // Writes one loc to the trace log.
    void DumpLoc(const TypeLoc *loc) const;

    // Bounds on the passes that must reach a fixed point; hostile input
    // could otherwise make two rules undo each other for ever.
    static constexpr int kMaxPasses = 200;
    // Past this many infos the floating-point seeding is skipped.
    static constexpr size_t kMaxFloatSeedInfos = 50000;
    // Bound on the member descent of one conversion.
    static constexpr int kMaxMemberDepth = 32;
    // Levels of a tree below its root that its index hash covers.
    static constexpr int kHashDepth = 4;

private:
    // --- Collecting and look-ups (TypeAnalyzerCollect.cpp) ---
    // InfoOf without a stored answer (the node not null; `entry` its
    // entry in nodes_, none when it has none): found in the indexes, and
    // stored when the node has an info of its own.
    TypeInfo *LookUpInfo(const ExprNode *node, TypeNodeTable::Entry *entry);
    void CollectBlock(class BasicBlock *block);
    void CollectTree(ExprNode *root, Statement *statement);
    TypeInfo *NewInfo(ExprNode *node, TypeInfo *parent, Statement *statement);
    // The same with the node's tree hash known.
    TypeInfo *NewInfo(ExprNode *node, TypeInfo *parent, Statement *statement, uint32_t hash);
    // A loc for the node, filed under its tree hash `hash`.
    TypeLoc *NewLoc(ExprNode *node, uint32_t hash);
    // LocOf with the node's tree hash known.
    TypeLoc *LocOf(const ExprNode *node, uint32_t hash);
    // Re-indexes the infos of the node and of the nodes above it after
    // the node changed in place (kind, payload, type of a cast or
    // operands), and notes its operands.
    void Touched(ExprNode *node);
    // Notes the node's operands as held by the node of the info at
    // `position` (for re-hashing what lies above them).
    void NoteOperands(const ExprNode *node, int position);
    // Touched for every node that has held the node as an operand (after
    // a rewrite that took the node out of their slots).
    void TouchHolders(const ExprNode *node);
    // Rebuilds the hash indexes from the lists (an info keeps its node,
    // so the node index never needs it).
    void Reindex();
    // Files the info under its node and under `hash`, its node's tree hash.
    void IndexInfo(TypeInfo *info, uint32_t hash);
    // TypeTreeHash, with the text of each cast type printed once.
    uint32_t TreeHashOf(const ExprNode *node);
    // Gives the node a type; a cast, whose type its tree hash covers, is
    // re-indexed.
    void SetNodeType(ExprNode *node, Type *type);
    // Replaces the node in its parent (or its statement's root) by
    // `replacement`; false when no slot held it.
    bool ReplaceInParent(TypeInfo *info, ExprNode *replacement);
    void TraceStep(const char *tag, const ExprNode *node, const Statement *statement);

    // --- Propagation (TypeAnalyzerPropagate.cpp) ---
    void PropagateInfo(TypeInfo *info);
    void PropagateAdd(TypeInfo *info);
    void PropagateDeref(TypeInfo *info);
    // The call types; true when something changed.
    bool ApplyCallTypes(TypeInfo *info, bool propose);

    // --- Floating-point values (TypeAnalyzerFloat.cpp) ---
    // Settles the floating-point values as double or float and notes the
    // conversions between integers and them.
    void SeedFloatTypes();
    // A register or temporary of a floating-point register, not memory.
    bool IsFloatPlace(const ExprNode *node) const;
    // A cast that converts a value between an integer and a floating-point
    // format: it stays, and gives its type to neither side.
    bool IsConversion(const ExprNode *node) const;
public:
    // The bytes a read through a pointer to a floating-point type reads
    // ("*(double *)p": 8, whatever the node's size says); 0 for any other
    // node.
    static int FloatReadSize(const ExprNode *node);
private:

    // --- Merging and rewrites (TypeAnalyzerMerge.cpp) ---
    bool MergeInfo(TypeInfo *info);
    // A pointer cast that sets the units of the arithmetic on a variable's
    // address around it: the cast of &v + c (the code adds bytes, which
    // the cast's pointer reads as one object), or the left operand of one
    // ((char*)&v + 8 steps bytes, &v + 8 whole objects of v). Dropped, the
    // text would step another distance than the code.
    bool CastKeepsUnits(const TypeInfo *info);
    // pointer-to-aggregate + c => &p->m...; `merge` for the merge loop's
    // form (first step traced "ADD:  ", an aggregate member entered at once).
    bool MemberConversion(TypeInfo *info, ExprNode *pointer, int64_t offset, bool merge);
    // n => &L[X] with element type E.
    void IndexExpression(TypeInfo *info, ExprNode *pointer, ExprNode *index, Type *element);
    // A copy of the node with an info of its own (parent: the node's info).
    ExprNode *CloneNode(TypeInfo *info);
    void Settle(TypeInfo *info, Type *type);
    // The info's node becomes the member (kExprPtrMember or kExprMember) of its left
    // operand, settled to the member's type.
    void BecomeMember(TypeInfo *info, uint32_t kind, Member *member);
    bool DerefOfAddressPass();
    void TypesIntoSymbols();
    // Whether any statement assigns the register (or another of its
    // family); `written` gathers them all (their root registers, ascending,
    // each once) on the first call.
    bool WrittenRegister(int reg, std::vector<int> &written, bool &scanned) const;
    bool CheckAggregateLocals();

    // The type a symbol has in this analysis: the one the analysis gave
    // it, else its own.
    Type *SymbolType(const Symbol *symbol) const;
    // Gives a symbol a type. A variable the procedure made takes it (its
    // declaration prints it; the procedure's next analysis starts it
    // untyped again). Every other symbol (globals, the describing
    // function's variables) is shared by all decompilations of the
    // session: its type stays with this analysis, so that no
    // decompilation reads what another one inferred.
    void GiveSymbolType(Symbol *symbol, Type *type);

    // The type the analysis assumes for a node: its info's, else its own.
    Type *TypeOf(const ExprNode *node) { return node ? TypeOf(node, InfoOf(node)) : nullptr; }
    // The same from the node's info as InfoOf answers it (or none).
    static Type *TypeOf(const ExprNode *node, const TypeInfo *info);
    bool IsFixed(const ExprNode *node);
    bool IsWeak(const Type *type) const;
    // The pointer type to the type (Proc::PrintType).
    Type *PointerTo(Type *type);
    // CreateBaseTypes without its memo.
    Type *FindOrMakeBaseType(int size, bool isSigned);
    ExprNode *NewNode(uint32_t kind);
    ExprNode *NewConstant(int64_t value);

    Proc *proc_;
    SymbolTable *symbols_ = nullptr;
    InfoList infos_;
    std::vector<TypeLoc *> locs_;
    PoolAllocator *infoPool_;  // "type.info"
    PoolAllocator *locPool_;   // "type.locs"
    Type *intOrPtr_ = nullptr;
    bool changed_ = false;
    // A node's type was set (SetNodeType), which changed_ does not always
    // tell: a propagation step may give a cast's operand the cast's type
    // and then find no slot to put the operand in.
    bool retyped_ = false;
    // The nodes of the procedure's trees when the casts were simplified
    // (each once a tree, as collecting meets them); 0 before.
    size_t treeNodes_ = 0;
    bool hasAssemblyTrees_ = false; // an assembly statement with a tree, which collecting leaves out
    std::unordered_set<const ExprNode *> cutDerefs_; // the "*&x" nodes DerefOfAddressPass took out of the trees
    // Indexes: tree hash -> positions of the infos (locs) indexed under
    // it, ascending.
    TypeHashIndex infosByHash_;
    // By node: the positions of its infos; the infos of the nodes that
    // have held it as an operand (every place a tree holds it, and those
    // rewrites cut it from; a node that is no longer an operand there only
    // costs a re-hash); InfoOf's answer for it, when it has infos of its
    // own. A new info and every change to a tree the analysis makes
    // (Touched: a rewrite, a cast's type) stamp the hashes whose answers
    // they may change; a new era begins once the collection ends (it files
    // infos unstamped) and whenever the indexes are rebuilt (Reindex, after
    // the steps that rewrite trees wholesale). An answer of an older stamp
    // or era is found again.
    TypeNodeTable nodes_;
    bool collecting_ = false; // within the collection, where nothing asks InfoOf
    // A conditional goto with a target among the trees: a tree the holder
    // index does not see through, so that any change begins a new era.
    bool hasGotoTargets_ = false;
    // The work lists of CollectTree and Touched, kept between calls so
    // that their storage is made once (neither call nests in itself).
    struct CollectItem {
        ExprNode *node;
        int parent; // the holder's entry; -1 for the root
        int slot;   // 0 left, 1 right operand of the holder
    };
    std::vector<CollectItem> collectStack_;
    // One node of the tree being collected, in the order its info is made.
    struct CollectEntry {
        ExprNode *node = nullptr;
        int parent = -1;
        int operand[2] = {-1, -1}; // the entries of the operands entered below it
        bool shared = false;       // an operand was entered elsewhere (met twice)
        uint64_t hash[kHashDepth + 1] = {}; // TypeTreeHash cut at each depth
    };
    std::vector<CollectEntry> collectEntries_;
    std::vector<ExprNode *> callArguments_; // ApplyCallTypes' list, kept likewise
    struct TouchStep {
        const ExprNode *node;
        int up;
        int from;             // the step whose node it has held; -1 for the first
        bool hashed;          // `hash` made (the node's infos re-hashed)
        uint64_t hash[kHashDepth + 1]; // TypeTreeHash cut at each depth
    };
    std::vector<TouchStep> touchWork_;
    TypeHashIndex locsByHash_;
    TypePositionIndex locsByNode_; // a loc node's address -> the positions of its locs, the first made lowest
    std::unordered_map<const Symbol *, Type *> symbolTypes_;    // shared symbols typed by this analysis
    std::unordered_set<const ExprNode *> conversions_;          // casts between integers and floating point
    std::unordered_map<const Type *, uint64_t> typeTextHashes_; // the text hash of each cast type met
    // The answers of PointerTo and CreateBaseTypes during a run. Both find
    // a type by its name in the symbol table, or make one and add it; in a
    // run nothing else adds a type or renames one, so the first answer for
    // each question stands. Emptied when a run starts and ends (between
    // runs the steps around the analysis may add types).
    bool running_ = false;
    std::unordered_map<const Type *, Type *> pointerTypes_;
    Type *baseTypes_[4][2] = {};  // by size (1, 2, 8, other) and signedness
    // ArgumentParameters of each called procedure without a describing
    // function, during a run. The list is made of the callee's parameter
    // list and of its parameters' places and types; a run changes none of
    // those but the types of variables the procedure owns (GiveSymbolType),
    // and such a change empties the memo.
    std::unordered_map<const Proc *, std::vector<Variable *>> argumentParameters_;
    // Marks the length of Run, the memos empty on both sides (also when an
    // exception passes).
    class RunScope {
    public:
        explicit RunScope(TypeAnalyzer &types) : types_(types) { Reset(true); }
        ~RunScope() { Reset(false); }
        RunScope(const RunScope &) = delete;
        RunScope &operator=(const RunScope &) = delete;

    private:
        void Reset(bool running)
        {
            types_.running_ = running;
            types_.pointerTypes_.clear();
            types_.argumentParameters_.clear();
            for (auto &bySign : types_.baseTypes_)
                bySign[0] = bySign[1] = nullptr;
        }
        TypeAnalyzer &types_;
    };
};

// The tree hash the look-ups index by: equal trees (ExprNode::SameTree)
// hash alike. It covers the kinds and payloads of the node and of the
// nodes down to TypeAnalyzer::kHashDepth levels below it: the bits of a
// floating-point constant, and the text of a cast's type. 32 bits: the
// look-ups compare the trees a hash finds, so that two trees of one hash
// cost a comparison, not a wrong answer.
uint32_t TypeTreeHash(const ExprNode *node);

