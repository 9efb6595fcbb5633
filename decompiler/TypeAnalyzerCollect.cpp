// TypeAnalyzer: construction, the collection of infos and locs, the
// indexed look-ups, FixType and ProposeType, the run and its trace.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "binfile/BinaryFile.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/TypeAnalyzer.h"
#include "foundation/PoolAllocator.h"
#include "foundation/String.h"
#include "foundation/Trace.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/NodeSet.h"
#include "ir/Statement.h"
#include "ir/StatementList.h"
#include "ir/StatementWalk.h"

namespace {

int gTraceCounter = 0;

// The key a node's own infos are filed under.
uint64_t NodeKey(const ExprNode *node) { return reinterpret_cast<uintptr_t>(node); }

bool IsLocationLike(uint32_t kind)
{
    return kind >= kExprConstant && kind <= kExprSymbol;
}

// Whether `other` stands for the same typed thing as `node`. Equal trees
// do, but two equal constants of different widths are two values, not one
// storage: the 0 stored into a byte must not make the 0 that starts an int
// counter (and with it the counter) a char.
bool SameTypedTree(const ExprNode *node, const ExprNode *other)
{
    if (node == other)
        return true;
    if (ExprNode::IsConstantValue(node) && node->size != other->size)
        return false;
    return ExprNode::SameTree(other, node);
}

uint64_t Mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

uint64_t HashText(const char *text)
{
    uint64_t h = 1469598103934665603ULL;
    for (; text && *text; ++text)
        h = (h ^ static_cast<unsigned char>(*text)) * 1099511628211ULL;
    return h;
}

// The hash of a type's short C text, which is what casts compare by
// (Type::SameAs): types of equal text hash alike.
uint64_t TypeTextHash(const Type *type)
{
    String text;
    Type::Print(type, text, false, false);
    return HashText(text.HasBuffer() ? text.Text() : "");
}

// The text hashes of the cast types met, each type printed once; none:
// every type is printed each time.
using TypeTextHashes = std::unordered_map<const Type *, uint64_t>;

uint64_t TypeKey(const Type *type, TypeTextHashes *known)
{
    if (!known)
        return TypeTextHash(type);
    auto at = known->find(type);
    if (at == known->end())
        at = known->emplace(type, TypeTextHash(type)).first;
    return at->second;
}

// Kind and payload of one node, as SameTree compares them.
uint64_t NodeHash(const ExprNode *node, TypeTextHashes *known)
{
    if (!node)
        return 0x51;
    uint64_t h = Mix(0x1234, node->kind);
    switch (node->kind) {
    case kExprConstant:
    case kExprTemp:
    case kExprIntrinsic:
        return Mix(h, static_cast<uint64_t>(node->payload.value));
    case kExprLabel:
        return Mix(h, static_cast<uint64_t>(node->payload.label));
    case kExprParamLocation:
    case kExprLocation: {
        const Location *where = node->payload.location;
        if (!where)
            return h;
        h = Mix(h, where->kind);
        switch (where->kind) {
        case kLocRegister:
            return Mix(h, where->reg);
        case kLocAbsolute:
            return Mix(h, where->address.Value());
        case kLocRegOffset:
            return Mix(Mix(h, where->reg), static_cast<uint64_t>(where->value));
        case kLocConstant:
        case kLocFrame:
        case kLocTemp:
            return Mix(h, static_cast<uint64_t>(where->value));
        case kLocName:
            return Mix(h, HashText(where->name.HasBuffer() ? where->name.Text() : ""));
        default:
            return h;
        }
    }
    case kExprString:
        return Mix(h, node->payload.string ? node->payload.string->start.Value() : 0);
    case kExprSymbol:
        return Mix(h, reinterpret_cast<uintptr_t>(node->payload.symbol));
    case kExprPtrMember:
    case kExprMember:
        return Mix(h, reinterpret_cast<uintptr_t>(node->payload.member));
    case kExprAssembly:
        return Mix(h, node->payload.address);
    case kExprFloatConstant: {
        uint64_t bits;
        std::memcpy(&bits, &node->payload.real, sizeof bits);
        return Mix(h, bits);
    }
    case kExprCast:
        return Mix(h, TypeKey(node->type, known));
    default:
        return h;
    }
}

const ExprNode *Operand(const ExprNode *node, const ExprNode *child)
{
    return child == node ? nullptr : child;
}

// The hash of the tree down to `depth` levels below the node.
uint64_t TreeHash(const ExprNode *node, int depth, TypeTextHashes *known)
{
    uint64_t h = NodeHash(node, known);
    if (depth == 0)
        return h;
    const ExprNode *l = Operand(node, node->left);
    const ExprNode *r = Operand(node, node->right);
    h = Mix(h, l ? TreeHash(l, depth - 1, known) : 7);
    return Mix(h, r ? TreeHash(r, depth - 1, known) : 11);
}

// The hashes of the tree cut at every depth from 0 to `depth` (TreeHash
// of each) into `out`, each node's kind and payload hashed once.
void TreeHashes(const ExprNode *node, int depth, TypeTextHashes *known, uint64_t *out)
{
    const uint64_t own = NodeHash(node, known);
    out[0] = own;
    if (depth == 0)
        return;
    const ExprNode *l = Operand(node, node->left);
    const ExprNode *r = Operand(node, node->right);
    uint64_t left[TypeAnalyzer::kHashDepth + 1];
    uint64_t right[TypeAnalyzer::kHashDepth + 1];
    if (l)
        TreeHashes(l, depth - 1, known, left);
    if (r)
        TreeHashes(r, depth - 1, known, right);
    for (int at = 1; at <= depth; ++at)
        out[at] = Mix(Mix(own, l ? left[at - 1] : 7), r ? right[at - 1] : 11);
}

// TreeHashes of the node at the full depth, with the hashes of one of its
// operands known (`operand`, whose `operandHashes` are those of its tree
// cut at every depth): that operand's tree is not hashed again.
void TreeHashesAbove(const ExprNode *node, const ExprNode *operand, const uint64_t *operandHashes,
                     TypeTextHashes *known, uint64_t *out)
{
    constexpr int kDepth = TypeAnalyzer::kHashDepth;
    const uint64_t own = NodeHash(node, known);
    const ExprNode *l = Operand(node, node->left);
    const ExprNode *r = Operand(node, node->right);
    uint64_t left[kDepth + 1];
    uint64_t right[kDepth + 1];
    auto below = [&](const ExprNode *child, uint64_t *hashes) {
        if (child == operand)
            std::copy(operandHashes, operandHashes + kDepth, hashes);
        else
            TreeHashes(child, kDepth - 1, known, hashes);
    };
    if (l)
        below(l, left);
    if (r)
        below(r, right);
    out[0] = own;
    for (int at = 1; at <= kDepth; ++at)
        out[at] = Mix(Mix(own, l ? left[at - 1] : 7), r ? right[at - 1] : 11);
}

// The 32 bits a tree's hash is indexed by: both halves of its 64.
uint32_t IndexHash(uint64_t hash) { return static_cast<uint32_t>(hash ^ (hash >> 32)); }

} // namespace

uint32_t TypeTreeHash(const ExprNode *node)
{
    return node ? IndexHash(TreeHash(node, TypeAnalyzer::kHashDepth, nullptr)) : 0;
}

uint32_t TypeAnalyzer::TreeHashOf(const ExprNode *node)
{
    return node ? IndexHash(TreeHash(node, kHashDepth, &typeTextHashes_)) : 0;
}

TypeAnalyzer::TypeAnalyzer(Proc *proc)
    : proc_(proc), infoPool_(new PoolAllocator("type.info", sizeof(TypeInfo))),
      locPool_(new PoolAllocator("type.locs", sizeof(TypeLoc)))
{
    if (proc_ && proc_->file)
        symbols_ = &proc_->file->symbols;
}

TypeAnalyzer::~TypeAnalyzer()
{
    // A TypeInfo owns nothing (its destructor does nothing), so its
    // records go with their pool unvisited; a TypeLoc frees its lists.
    locPool_->ForEachRecord([](void *record) { static_cast<TypeLoc *>(record)->~TypeLoc(); });
    delete infoPool_;
    delete locPool_;
}

TypeInfo *TypeAnalyzer::NewInfo(ExprNode *node, TypeInfo *parent, Statement *statement)
{
    return NewInfo(node, parent, statement, TreeHashOf(node));
}

TypeInfo *TypeAnalyzer::NewInfo(ExprNode *node, TypeInfo *parent, Statement *statement, uint32_t hash)
{
    TypeInfo *info = new (infoPool_->Allocate()) TypeInfo();
    info->node = node;
    info->parent = parent ? parent->position : -1;
    info->statement = statement;
    info->position = static_cast<int>(infos_.size());
    infos_.push_back(info);
    IndexInfo(info, hash);
    NoteOperands(node, info->position);
    return info;
}

TypeLoc *TypeAnalyzer::NewLoc(ExprNode *node, uint32_t hash)
{
    TypeLoc *loc = new (locPool_->Allocate()) TypeLoc();
    loc->node = node;
    loc->position = static_cast<int>(locs_.size());
    loc->hash = hash;
    locs_.push_back(loc);
    locsByHash_.Insert(loc->hash, loc->position);
    locsByNode_.Insert(NodeKey(node), loc->position);
    return loc;
}

void TypeAnalyzer::IndexInfo(TypeInfo *info, uint32_t hash)
{
    info->hash = hash;
    // The answers for trees of this hash may now be this info. (None are
    // asked for while collecting; Run moves the era on after it.)
    if (!collecting_)
        nodes_.Bump(info->hash);
    if (hasGotoTargets_)
        nodes_.NewEra();
    infosByHash_.Insert(info->hash, info->position);
    nodes_.InsertOwn(info->node, info->position);
}

void TypeAnalyzer::SetNodeType(ExprNode *node, Type *type)
{
    if (node->type == type)
        return;
    node->type = type;
    retyped_ = true;
    if (node->kind == kExprCast)
        Touched(node);
}

void TypeAnalyzer::NoteOperands(const ExprNode *node, int position)
{
    for (const ExprNode *operand : {node->left, node->right})
        if (operand && operand != node)
            nodes_.InsertHolder(operand, position);
}

void TypeAnalyzer::Touched(ExprNode *node)
{
    if (hasGotoTargets_)
        nodes_.NewEra();
    const TypeNodeTable::Positions mine = nodes_.Own(node);
    if (!mine.empty())
        NoteOperands(node, mine.back());
    // The node and the nodes above it: every node that has held one of
    // them as an operand (in any tree, or cut from its tree by a rewrite),
    // nearest first. Their trees changed: the InfoOf answers for the
    // hashes their infos are filed under no longer stand. The infos of
    // those whose hash reaches down to the node move to their new hash
    // (an info keeps its node, so the node index stays).
    std::vector<TouchStep> &work = touchWork_;
    work.clear();
    work.push_back({node, 0, -1, false, {}});
    // (The set takes no null: a null parent is marked apart.)
    NodeSet visited;
    bool visitedNull = node == nullptr;
    if (node)
        visited.Insert(node);
    for (size_t next = 0; next < work.size(); ++next) {
        const TouchStep step = work[next];
        // (Nothing below files a node or a position in nodes_ before the
        // holders are read: the entry stays where it is.)
        const TypeNodeTable::Entry *entry = nodes_.Find(step.node);
        const TypeNodeTable::Positions infos = nodes_.Own(entry);
        if (infos.empty()) {
            // Nothing filed under it to re-hash or stamp.
        } else if (step.up <= kHashDepth) {
            // The tree of the step below it, when this node holds it and it
            // was hashed, is not hashed again: its hashes at every depth are
            // kept with its step.
            uint32_t now = 0;
            if (step.node) {
                const TouchStep *below = step.from >= 0 && work[static_cast<size_t>(step.from)].hashed
                                             ? &work[static_cast<size_t>(step.from)]
                                             : nullptr;
                TouchStep &mine = work[next];
                if (below)
                    TreeHashesAbove(step.node, below->node, below->hash, &typeTextHashes_, mine.hash);
                else
                    TreeHashes(step.node, kHashDepth, &typeTextHashes_, mine.hash);
                mine.hashed = true;
                now = IndexHash(mine.hash[kHashDepth]);
            }
            for (int position : infos) {
                TypeInfo *each = infos_[static_cast<size_t>(position)];
                nodes_.Bump(each->hash);
                if (now == each->hash)
                    continue;
                infosByHash_.Erase(each->hash, each->position);
                each->hash = now;
                infosByHash_.Insert(now, each->position);
                nodes_.Bump(now);
            }
        } else {
            for (int position : infos)
                nodes_.Bump(infos_[static_cast<size_t>(position)]->hash);
        }
        for (int position : nodes_.Holders(entry)) {
            const ExprNode *parent = infos_[static_cast<size_t>(position)]->node;
            const bool first = parent ? visited.Insert(parent) : !visitedNull;
            if (parent == nullptr)
                visitedNull = true;
            if (first)
                work.push_back({parent, step.up + 1, static_cast<int>(next), false, {}});
        }
    }
    // A loc's node is a leaf that keeps its place; re-hash the node's
    // first loc (the lowest position filed under it) when it is the node
    // itself that changed.
    const TypePositionIndex::Positions owners = locsByNode_.Find(NodeKey(node));
    if (owners.empty())
        return;
    TypeLoc *loc = locs_[static_cast<size_t>(owners.data[0])];
    const uint32_t now = TreeHashOf(node);
    if (now == loc->hash)
        return;
    locsByHash_.Erase(loc->hash, loc->position);
    loc->hash = now;
    locsByHash_.Insert(now, loc->position);
}

void TypeAnalyzer::TouchHolders(const ExprNode *node)
{
    // Touched files more holders as it goes: the list is copied first.
    const TypeNodeTable::Positions holders = nodes_.Holders(node);
    std::vector<int> positions(holders.begin(), holders.end());
    for (int position : positions)
        Touched(infos_[static_cast<size_t>(position)]->node);
}

void TypeAnalyzer::Reindex()
{
    nodes_.NewEra();
    // The buckets are emptied, not freed: the passes that re-index fill
    // them again with much the same keys, and an empty bucket answers as
    // a missing one. An info keeps its node for life, so the nodes' own
    // infos stay as they are.
    infosByHash_.ClearLists();
    locsByHash_.ClearLists();
    nodes_.ClearHolders();
    for (TypeInfo *info : infos_) {
        info->hash = TreeHashOf(info->node);
        infosByHash_.Insert(info->hash, info->position);
        NoteOperands(info->node, info->position);
    }
    for (TypeLoc *loc : locs_) {
        loc->hash = TreeHashOf(loc->node);
        locsByHash_.Insert(loc->hash, loc->position);
    }
}

TypeInfo *TypeAnalyzer::LookUpInfo(const ExprNode *node, TypeNodeTable::Entry *entry)
{
    // The node's own last info, unless a later info holds an equal tree.
    // Every info is filed under its node's present tree hash (Touched and
    // Reindex keep it so), so the node's own infos are in the bucket too:
    // the last one that holds the node or an equal tree answers. A node
    // with infos of its own is not hashed again: they hold its present
    // tree hash.
    // A stored answer stands while its era and its hash's stamp do (only
    // nodes with infos of their own have one; a new info of the node
    // stamps the node's hash): InfoOf has found none that does.
    const TypeNodeTable::Positions mine = nodes_.Own(entry);
    TypeInfo *own = mine.empty() ? nullptr : infos_[static_cast<size_t>(mine.back())];
    const uint32_t hash = own ? own->hash : TreeHashOf(node);
    const TypeHashIndex::Positions bucket = infosByHash_.Find(hash);
    TypeInfo *found = own;
    for (size_t at = bucket.count; at-- > 0;) {
        TypeInfo *info = infos_[static_cast<size_t>(bucket.data[at])];
        if (info->node == node || SameTypedTree(node, info->node)) {
            found = info;
            break;
        }
    }
    if (own)
        nodes_.StoreAnswer(*entry, found, hash);
    return found;
}

TypeLoc *TypeAnalyzer::LocOf(const ExprNode *node)
{
    return node ? LocOf(node, TreeHashOf(node)) : nullptr;
}

TypeLoc *TypeAnalyzer::LocOf(const ExprNode *node, uint32_t hash)
{
    const TypeHashIndex::Positions bucket = locsByHash_.Find(hash);
    for (size_t at = bucket.count; at-- > 0;) {
        TypeLoc *loc = locs_[static_cast<size_t>(bucket.data[at])];
        if (loc->node == node || SameTypedTree(node, loc->node))
            return loc;
    }
    return nullptr;
}

TypeInfo *TypeAnalyzer::InfoOfByScan(const ExprNode *node) const
{
    for (auto at = infos_.rbegin(); node && at != infos_.rend(); ++at)
        if ((*at)->node == node || SameTypedTree(node, (*at)->node))
            return *at;
    return nullptr;
}

TypeLoc *TypeAnalyzer::LocOfByScan(const ExprNode *node) const
{
    for (auto at = locs_.rbegin(); node && at != locs_.rend(); ++at)
        if ((*at)->node == node || SameTypedTree(node, (*at)->node))
            return *at;
    return nullptr;
}

void TypeAnalyzer::CollectTree(ExprNode *root, Statement *statement)
{
    if (!root)
        return;
    // Node first, then left, then right; a node met again in the same tree
    // (a cycle) is not entered again.
    std::vector<CollectItem> &stack = collectStack_;
    std::vector<CollectEntry> &entries = collectEntries_;
    stack.clear();
    entries.clear();
    stack.push_back({root, -1, 0});
    NodeSet seen;
    while (!stack.empty()) {
        const CollectItem item = stack.back();
        stack.pop_back();
        if (!seen.Insert(item.node)) {
            // An operand entered elsewhere: its holder's hashes are not
            // made of the entries'.
            if (item.parent >= 0)
                entries[static_cast<size_t>(item.parent)].shared = true;
            continue;
        }
        const int at = static_cast<int>(entries.size());
        CollectEntry entry;
        entry.node = item.node;
        entry.parent = item.parent;
        entries.push_back(entry);
        if (item.parent >= 0)
            entries[static_cast<size_t>(item.parent)].operand[item.slot] = at;
        ExprNode *node = item.node;
        if (node->right && node->right != node)
            stack.push_back({node->right, at, 1});
        if (node->left && node->left != node)
            stack.push_back({node->left, at, 0});
    }
    // The tree hashes of every depth, operands first (an operand is entered
    // after its holder): each node's kind and payload are hashed once. A
    // node holding an operand entered elsewhere is hashed on its own.
    for (size_t i = entries.size(); i-- > 0;) {
        CollectEntry &entry = entries[i];
        if (entry.shared) {
            for (int depth = 0; depth <= kHashDepth; ++depth)
                entry.hash[depth] = TreeHash(entry.node, depth, &typeTextHashes_);
            continue;
        }
        const uint64_t own = NodeHash(entry.node, &typeTextHashes_);
        const CollectEntry *left = entry.operand[0] >= 0 ? &entries[static_cast<size_t>(entry.operand[0])] : nullptr;
        const CollectEntry *right = entry.operand[1] >= 0 ? &entries[static_cast<size_t>(entry.operand[1])] : nullptr;
        entry.hash[0] = own;
        for (int depth = 1; depth <= kHashDepth; ++depth)
            entry.hash[depth] = Mix(Mix(own, left ? left->hash[depth - 1] : 7), right ? right->hash[depth - 1] : 11);
    }
    // The infos, as NewInfo makes them, but each node filed with its own
    // info and its holder (the info of the entry it was entered below) in
    // one step; only an operand entered elsewhere is filed on its own.
    const int first = static_cast<int>(infos_.size());
    for (const CollectEntry &entry : entries) {
        ExprNode *node = entry.node;
        TypeInfo *info = new (infoPool_->Allocate()) TypeInfo();
        info->node = node;
        info->parent = entry.parent >= 0 ? first + entry.parent : -1;
        info->statement = statement;
        info->position = static_cast<int>(infos_.size());
        infos_.push_back(info);
        info->hash = IndexHash(entry.hash[kHashDepth]);
        if (hasGotoTargets_)
            nodes_.NewEra();
        infosByHash_.Insert(info->hash, info->position);
        nodes_.InsertOwnAndHolder(node, info->position, info->parent);
        for (int slot = 0; slot < 2; ++slot) {
            const ExprNode *operand = slot == 0 ? node->left : node->right;
            if (operand && operand != node && entry.operand[slot] < 0)
                nodes_.InsertHolder(operand, info->position);
        }
        if (node->kind == kExprCondGoto && node->payload.target)
            hasGotoTargets_ = true;
        if (IsLocationLike(node->kind)) {
            // The info holds the node's tree hash, which is the loc's.
            TypeLoc *loc = LocOf(node, info->hash);
            if (!loc)
                loc = NewLoc(node, info->hash);
            info->loc = loc->position;
            loc->infos.Append(info);
        }
    }
}

void TypeAnalyzer::CollectBlock(BasicBlock *block)
{
    if (!block)
        return;
    ForEachNestedStatement(block->statements.Items(), block->statements.Count(), [this](Statement *s) {
        switch (s->kind) {
        case kStmtExpression:
        case kStmtReturn:
        case kStmtIf:
        case kStmtDoWhile:
        case kStmtWhile:
        case kStmtSwitch:
            if (s->expr)
                CollectTree(s->expr->root, s);
            break;
        case kStmtFor:
            for (ExprTree *tree : {s->init, s->step, s->expr})
                if (tree)
                    CollectTree(tree->root, s);
            break;
        case kStmtAssembly:
            if (s->expr && s->expr->root)
                hasAssemblyTrees_ = true;
            break;
        default:
            break;
        }
    });
}

bool TypeAnalyzer::ReplaceInParent(TypeInfo *info, ExprNode *replacement)
{
    ExprNode *node = info->node;
    if (TypeInfo *parent = ParentOf(info)) {
        ExprNode *p = parent->node;
        bool done = false;
        if (p->left == node && p->left != p) {
            p->left = replacement;
            done = true;
        } else if (p->right == node && p->right != p) {
            p->right = replacement;
            done = true;
        }
        if (done) {
            if (TypeInfo *moved = InfoOf(replacement))
                if (moved->node == replacement)
                    moved->parent = parent->position;
            Touched(p);
            return true;
        }
    }
    if (Statement *s = info->statement)
        for (ExprTree *tree : {s->expr, s->init, s->step})
            if (tree && tree->root == node) {
                tree->root = replacement;
                if (TypeInfo *moved = InfoOf(replacement))
                    if (moved->node == replacement)
                        moved->parent = -1;
                return true;
            }
    return false;
}

bool TypeAnalyzer::IsWeak(const Type *type) const
{
    if (!type || type == intOrPtr_ || !type->target)
        return true;
    return type->kind == kTypePointer && intOrPtr_ && type->target == intOrPtr_;
}

Type *TypeAnalyzer::TypeOf(const ExprNode *node, const TypeInfo *info)
{
    return info && info->type ? info->type : node->type;
}

bool TypeAnalyzer::IsFixed(const ExprNode *node)
{
    TypeInfo *info = InfoOf(node);
    return info && info->fixed;
}

Type *TypeAnalyzer::PointerTo(Type *type)
{
    if (!proc_)
        return nullptr;
    if (!running_)
        return proc_->PrintType(type);
    auto known = pointerTypes_.find(type);
    if (known != pointerTypes_.end())
        return known->second;
    Type *pointer = proc_->PrintType(type);
    pointerTypes_.emplace(type, pointer);
    return pointer;
}

ExprNode *TypeAnalyzer::NewNode(uint32_t kind)
{
    return proc_->NewExprNode(kind);
}

ExprNode *TypeAnalyzer::NewConstant(int64_t value)
{
    ExprNode *node = NewNode(kExprConstant);
    node->payload.value = value;
    return node;
}

Type *TypeAnalyzer::CreateBaseTypes(int size, bool isSigned)
{
    if (!symbols_)
        return nullptr;
    const int sizeClass = size == 1 ? 0 : size == 2 ? 1 : size == 8 ? 2 : 3;
    Type *&known = baseTypes_[sizeClass][isSigned ? 1 : 0];
    if (running_ && known)
        return known;
    known = FindOrMakeBaseType(size, isSigned);
    return known;
}

Type *TypeAnalyzer::FindOrMakeBaseType(int size, bool isSigned)
{
    const char *name;
    switch (size) {
    case 1:
        name = isSigned ? "signed char" : "unsigned char";
        break;
    case 2:
        name = isSigned ? "signed short" : "unsigned short";
        break;
    case 8:
        name = isSigned ? "signed long long" : "unsigned long long";
        break;
    default:
        name = isSigned ? "signed int" : "unsigned int";
        break;
    }
    if (Type *found = symbols_->FindType(name))
        return found;
    Type *type = new Type();
    type->kind = kTypeInteger;
    type->name.Assign(name);
    type->size = static_cast<uint16_t>(size == 1 || size == 2 || size == 8 ? size : 4);
    type->signedness = isSigned ? kTypeSigned : kTypeUnsigned;
    symbols_->AddType(type);
    return type;
}

Type *TypeAnalyzer::VoidPointerType()
{
    if (!symbols_)
        return nullptr;
    if (Type *found = symbols_->FindType("void *"))
        return found;
    Type *voidType = symbols_->FindType("void");
    if (!voidType) {
        voidType = new Type();
        voidType->kind = kTypeVoid;
        voidType->name.Assign("void");
        symbols_->AddType(voidType);
    }
    return PointerTo(voidType);
}

void TypeAnalyzer::TraceStep(const char *tag, const ExprNode *node, const Statement *statement)
{
    ++gTraceCounter;
    if (!IsTracing())
        return;
    String line;
    line.Printf("%d: %s", gTraceCounter, tag);
    if (node && node->type) {
        String type;
        Type::Print(node->type, type, false, false);
        line.Append("Type: ");
        line.Append(type.Text());
        line.Append(" ");
    }
    ExprNode::Print(node, line);
    std::string text;
    if (statement)
        statement->Print(text, 0);
    line.Append(" ");
    line.Append(text.c_str());
    line.Append("\n");
    Trace(line.Text());
    if (proc_)
        proc_->TraceDump("=== ExprTree ===\n");
}

void TypeAnalyzer::DumpLoc(const TypeLoc *loc) const
{
    if (!loc || !IsTracing())
        return;
    String out;
    out.Append("  ---  ");
    ExprNode::Print(loc->node, out);
    out.Append("\n");
    for (Type *type : loc->types) {
        String text;
        Type::Print(type, text, false, false);
        out.Append("   ");
        out.Append(text.Text());
        out.Append("\n");
    }
    out.Append("Infos\n");
    for (TypeInfo *info : loc->infos) {
        ExprNode::Print(info->node, out);
        out.Append("  Parent: ");
        if (const TypeInfo *parent = ParentOf(info))
            ExprNode::Print(parent->node, out);
        out.Append("\n");
    }
    Trace(out.Text());
}

bool TypeAnalyzer::FixType(ExprNode *node, Type *type)
{
    return FixType(node, InfoOf(node), type);
}

bool TypeAnalyzer::FixType(ExprNode *node, TypeInfo *info, Type *type)
{
    type = Type::ResolveAlias(type);
    if (!info || !type)
        return false;
    bool changed = false;
    if (!node->type) {
        SetNodeType(node, type);
        changed = true;
    }
    if (!info->fixed) {
        info->type = type;
        info->fixed = 1;
        SetNodeType(node, type);
        changed = true;
        TraceStep("INFO! ", node, info->statement);
    }
    TypeLoc *loc = LocOfInfo(info);
    if (loc && info->type && loc->types.IndexOf(info->type) < 0) {
        loc->types.Append(info->type);
        TraceStep("LOC+  ", node, info->statement);
        loc->fixed = 1;
        loc->node->type = type;
        TraceStep("LOC!  ", loc->node, info->statement);
        changed = true;
    }
    if (changed)
        changed_ = true;
    return changed;
}

bool TypeAnalyzer::ProposeType(ExprNode *node, Type *type)
{
    return ProposeType(node, InfoOf(node), type);
}

bool TypeAnalyzer::ProposeType(ExprNode *node, TypeInfo *info, Type *type)
{
    if (!info)
        return false;
    // A constant is as wide as the machine made it: the 0 of `mov r2, #0`
    // stored with `strb r2` is no char, and taking the byte type would
    // carry it to every place that 0 is assigned to.
    if (type && ExprNode::IsConstantValue(node) && node->size > 0) {
        const Type *resolved = Type::ResolveAlias(type);
        if (resolved && resolved->kind == kTypeInteger && resolved->size != node->size)
            return false;
    }
    // No value but a call's is void: a memory access of a width no type has
    // (a 16-byte vector copy, read through a "void *") tells nothing of
    // what it moves.
    if (type && node->kind != kExprCall) {
        const Type *resolved = Type::ResolveAlias(type);
        if (resolved && resolved->kind == kTypeVoid)
            return false;
    }
    bool changed = false;
    Type *current = info->type;
    bool toLoc = false;
    if (!info->fixed && IsWeak(current) && type != current && (type != intOrPtr_ || !intOrPtr_)) {
        if (!type) {
            toLoc = true;
        } else if (Type *own = node->type) {
            const Type *resolved = Type::ResolveAlias(type);
            const bool intLike = resolved && (resolved->kind == kTypeInteger || resolved->kind == kTypePointer ||
                                              resolved->kind == kTypeEnum);
            if (intLike && intOrPtr_ && own == intOrPtr_) {
                info->type = type;
                SetNodeType(node, type);
                changed = true;
                TraceStep("INFO= ", node, info->statement);
            } else if (!current && own != current) {
                info->type = own;
                changed = true;
            }
        } else {
            info->type = type;
            SetNodeType(node, type);
            changed = true;
            TraceStep("INFO= ", node, info->statement);
        }
    }
    if (!toLoc && !node->type && type) {
        SetNodeType(node, type);
        changed = true;
    }
    TypeLoc *loc = LocOfInfo(info);
    if (loc && !loc->fixed && info->type && loc->types.IndexOf(info->type) < 0) {
        Type *last = loc->types.IsEmpty() ? loc->node->type : loc->types.At(loc->types.Count() - 1);
        const Type *resolved = Type::ResolveAlias(info->type);
        const bool intLike = resolved && (resolved->kind == kTypeInteger || resolved->kind == kTypePointer ||
                                          resolved->kind == kTypeEnum);
        const int weak = intOrPtr_ ? loc->types.IndexOf(intOrPtr_) : -1;
        if (weak >= 0 && intLike) {
            loc->types.RemoveAt(weak);
            last = nullptr;
        }
        loc->types.Append(info->type);
        TraceStep("LOC+  ", node, info->statement);
        if (!last) {
            loc->node->type = type;
            TraceStep("LOC=  ", loc->node, info->statement);
        } else if (intOrPtr_ && last == intOrPtr_) {
            if (intOrPtr_->target != intOrPtr_ && type && type != intOrPtr_) {
                loc->node->type = type;
                TraceStep("LOC?  ", loc->node, info->statement);
            }
        }
        changed = true;
    }
    if (changed)
        changed_ = true;
    return changed;
}

int TypeAnalyzer::Run()
{
    if (!proc_)
        return 0;
    for (BasicBlock *block : proc_->Analysis().blocks)
        if (block)
            block->visited = 0;
    infos_.clear();
    locs_.clear();
    hasAssemblyTrees_ = false;
    cutDerefs_.clear();
    // The type look-ups below are remembered for this run only.
    RunScope scope(*this);
    locsByNode_.ClearLists();
    nodes_.ClearOwn();
    Reindex();
    intOrPtr_ = symbols_ ? symbols_->FindType("intOrPtr") : nullptr;
    gTraceCounter = 0;

    hasGotoTargets_ = false;
    // Collecting makes an info for every node of every tree (each once a
    // tree) and files each under its node (and every operand under the
    // node holding it: the same keys), and about three nodes in five
    // under a tree hash of their own: room for that many at once, from the
    // nodes counted when the casts were simplified (the steps between
    // change few nodes; the count only sizes the tables, which grow past
    // it as before).
    if (treeNodes_ > 0) {
        infos_.reserve(treeNodes_);
        nodes_.Reserve(treeNodes_);
        infosByHash_.Reserve(treeNodes_ / 5 * 3);
    }
    collecting_ = true;
    for (BasicBlock *block : proc_->Analysis().blocks)
        CollectBlock(block);
    collecting_ = false;
    // Answers are stored from here on, in the entries of the nodes with
    // infos of their own.
    nodes_.NewEra();
    // From here on every change to the trees stamps the answers it may
    // alter (Touched) or moves the era on (Reindex), and the steps between
    // the passes change nothing else an answer depends on (the floating-
    // point seeding and the symbol step only settle types), so the answers
    // stand from step to step.
    SeedFloatTypes();

    // Propagation to a fixed point, each pass from the last info down;
    // infos added during a pass are visited in the next. A step depends on
    // nothing but what the steps change (the trees, the types of the nodes,
    // the infos, the locs, the symbols' types; the memos and the answers
    // aside), and every change it makes either says so (changed_) or sets a
    // node's type (retyped_). The infos below the lowest one whose step
    // changed anything in a pass were visited after the pass's last change
    // and did nothing: while the next pass has changed nothing by the time
    // it reaches them, they would do nothing again, so that pass, the last,
    // ends there.
    int lastChange = -1; // the lowest position the pass before changed anything at; none
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        bool any = false;
        int lowest = -1;
        bool changed = false;
        for (size_t i = infos_.size(); i-- > 0;) {
            if (!any && static_cast<int>(i) < lastChange)
                break;
            changed_ = false;
            retyped_ = false;
            PropagateInfo(infos_[i]);
            if (changed_ || retyped_) {
                any = true;
                lowest = static_cast<int>(i);
            }
            changed = changed || changed_;
        }
        changed_ = changed;
        if (!changed)
            break;
        lastChange = lowest;
    }

    for (int round = 0; round < kMaxPasses; ++round) {
        // Merging to a fixed point, each pass from the last info down. A
        // merge depends on nothing but what the merges change (the trees,
        // the infos, the locs, the symbols' types; the memos and the
        // answers aside), and says when it changes anything. The infos
        // below the lowest one whose merge changed anything in a pass were
        // merged after the pass's last change and did nothing: while the
        // next pass has changed nothing by the time it reaches them, they
        // would do nothing again, so that pass, the last, ends there.
        int lastChange = -1; // the lowest position the pass before changed anything at; none
        for (int pass = 0; pass < kMaxPasses; ++pass) {
            bool any = false;
            int lowest = -1;
            for (size_t i = infos_.size(); i-- > 0;) {
                if (!any && static_cast<int>(i) < lastChange)
                    break;
                if (MergeInfo(infos_[i])) {
                    any = true;
                    lowest = static_cast<int>(i);
                }
            }
            if (!any)
                break;
            lastChange = lowest;
        }
        if (DerefOfAddressPass())
            continue;
        TypesIntoSymbols();
        const bool again = CheckAggregateLocals();
        if (!again)
            break;
    }
    return 0;
}
