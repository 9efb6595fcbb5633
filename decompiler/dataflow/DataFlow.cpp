// DataFlow: the object, its location index, its set pools and the register
// sets of procedures and callees in index terms. Liveness is in
// DataFlowLiveness.cpp, the use and definition sets of trees in
// ExprNodeUses.cpp.
#include "decompiler/dataflow/DataFlow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "binfile/BinaryFile.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "foundation/PoolAllocator.h"
#include "foundation/Trace.h"
#include "ircore/BitSet.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/ProjectServices.h"
#include "ir/RepeatableWalk.h"
#include "ir/Statement.h"
#include "decompiler/dataflow/ScratchSet.h"
#include "decompiler/dataflow/StatementIterator.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "processors/Register.h"

namespace {

DataFlow *gCurrentDataFlow = nullptr;

// The temporary number a node names (a temporary node, or a location node
// on a kLocTemp location); the walks below go into no operand of these.
bool TempNumber(const ExprNode *n, int64_t &v)
{
    if (n->kind == kExprTemp) {
        v = n->payload.value;
        return true;
    }
    if ((n->kind == kExprLocation || n->kind == kExprParamLocation) && n->payload.location &&
        n->payload.location->kind == kLocTemp) {
        v = n->payload.location->value;
        return true;
    }
    return false;
}

ExprNode::Walk TempWalk(const ExprNode *n)
{
    if (n->kind == kExprTemp || n->kind == kExprLocation || n->kind == kExprParamLocation)
        return ExprNode::Walk::kSkip;
    return ExprNode::Walk::kDescend;
}

// Widens [low, high] by the temporaries of one tree.
void NoteTemps(ExprNode *root, int64_t &low, int64_t &high, bool &any)
{
    // A node met twice widens the range by nothing more: the walk keeps no
    // record of the nodes met unless a tree shares many or holds a loop.
    VisitPreOrderRepeatable(
        root,
        [&](ExprNode *n) {
            int64_t v = 0;
            if (TempNumber(n, v)) {
                if (!any || v < low)
                    low = v;
                if (!any || v > high)
                    high = v;
                any = true;
            }
            return TempWalk(n);
        },
        [] {});
}

// The temporary nodes of one tree, each node once (a node shared by two
// of its paths counts once); `stack` is the walk's, reused from tree to
// tree.
uint64_t CountTemps(ExprNode *root, std::vector<ExprNode *> &stack)
{
    uint64_t met = 0;
    ExprNode::VisitPreOrder(
        root,
        [&](ExprNode *n) {
            int64_t v = 0;
            if (TempNumber(n, v))
                ++met;
            return TempWalk(n);
        },
        stack);
    return met;
}

} // namespace

DataFlow *CurrentDataFlow() { return gCurrentDataFlow; }

DataFlow *SetCurrentDataFlow(DataFlow *dataFlow)
{
    DataFlow *former = gCurrentDataFlow;
    gCurrentDataFlow = dataFlow;
    return former;
}

DataFlow::DataFlow(Proc *proc) : proc(proc) { SizeLocationTable(); }

DataFlow::~DataFlow()
{
    if (gCurrentDataFlow == this)
        gCurrentDataFlow = nullptr;
    ForgetSets();
    ReleaseNodeDefs();
    for (int i = assignments.Count() - 1; i >= 0; --i)
        delete assignments.Items()[i];
    assignments.Clear();
    ReleaseSetStorage();
    delete wordPool_;
    delete headerPool_;
}

void DataFlow::ReleaseSetStorage()
{
    // Every record but the newest is full. Most sets hold nothing of the
    // heap: their lists and words lie in the word pool.
    const size_t records = sparseHandedOut_ ? headerRecords_.size() : 0;
    sparseHandedOut_ = false;
    for (size_t r = 0; r < records; ++r) {
        BitSet *record = headerRecords_[r];
        const uint32_t used = r + 1 == records ? headersPerRecord_ - headersLeftCount_ : headersPerRecord_;
        for (uint32_t k = 0; k < used; ++k)
            if (record[k].owned || record[k].listOwned)
                record[k].Release();
    }
    headerRecords_.clear();
}

void DataFlow::ReplacePool(PoolAllocator *&pool, const char *name, uint32_t objectSize)
{
    delete pool;
    pool = new PoolAllocator(name, objectSize ? objectSize : sizeof(uint32_t));
}

void DataFlow::SizeLocationTable()
{
    processor_ = proc && proc->file ? proc->file->processor : nullptr;
    nRegs = processor_ ? processor_->GetRegisterCount() : 0;
    if (nRegs < 0)
        nRegs = 0;
    registerIndex_.assign(static_cast<size_t>(nRegs), -1);
    wholeWrite_.assign(static_cast<size_t>(nRegs), 0);
    for (int r = 0; r < nRegs; ++r) {
        int root = processor_->GetRootRegister(r);
        registerIndex_[static_cast<size_t>(r)] = (root >= 0 && root < nRegs ? root : r) + regBase;
        // The low part of its root whose write clears the rest.
        const Register *reg = processor_->GetRegister(r);
        const Register *whole = reg ? reg->alias : nullptr;
        wholeWrite_[static_cast<size_t>(r)] = whole && (reg->flags & kRegZeroExtends) && whole->number == root &&
                                              reg->bitOffset + reg->width == whole->width;
    }

    // The range of temporaries the procedure's statements hold now. Sets
    // handed out before die with the former word pool: the same walk makes
    // the statements forget theirs (as ForgetSets would).
    const bool forget = wordPool_ != nullptr;
    int64_t low = 0, high = -1;
    bool any = false;
    if (proc) {
        if (forget)
            for (BasicBlock *block : proc->Analysis().blocks)
                if (block)
                    block->useRegs = block->defRegs = block->liveIn = block->liveOut = nullptr;
        StatementIterator it(*proc);
        for (Statement *s = it.First(); s; s = it.Next()) {
            for (ExprTree *tree : {s->expr, s->init, s->step})
                if (tree) {
                    NoteTemps(tree->root, low, high, any);
                    if (forget)
                        tree->Clear();
                }
        }
    }
    hasTemps_ = any;
    lowTemp_ = low;
    highTemp_ = high;

    // nRegs + 1 without temporaries, else room for each of the range plus
    // one; computed wide, since a range of temporaries can exceed any set.
    uint64_t wanted = static_cast<uint64_t>(nRegs) + 1;
    if (any) {
        uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
        wanted = span >= BitSet::kMaxBits ? UINT64_MAX : static_cast<uint64_t>(nRegs) + span + 2;
    }
    usable_ = wanted <= BitSet::kMaxBits;
    // The temporary nodes the statements hold; counted only where the
    // number decides (a wide range).
    uint64_t met = 0;
    if (usable_ && wanted > kAlwaysUsableLocations) {
        std::vector<ExprNode *> stack;
        StatementIterator it(*proc);
        for (Statement *s = it.First(); s; s = it.Next())
            for (ExprTree *tree : {s->expr, s->init, s->step})
                if (tree)
                    met += CountTemps(tree->root, stack);
    }
    // The tables indexed by location grow with the range: a range far
    // wider than the temporaries the statements hold (a few numbers kept
    // from long ago and many new ones) would cost more than the statements.
    const bool thin = usable_ && wanted > kAlwaysUsableLocations && wanted / 4 > met;
    if (!usable_ || thin) {
        char line[160];
        if (thin)
            std::snprintf(line, sizeof line,
                          "Data flow skipped: the procedure needs %llu locations for %llu temporaries\n",
                          static_cast<unsigned long long>(wanted), static_cast<unsigned long long>(met));
        else
            std::snprintf(line, sizeof line,
                          "Data flow skipped: the procedure needs more than %u locations\n",
                          static_cast<unsigned>(BitSet::kMaxBits));
        Trace(line);
        usable_ = false;
        hasTemps_ = false;
        wanted = static_cast<uint64_t>(nRegs) + 1;
        if (wanted > BitSet::kMaxBits)
            wanted = BitSet::kMaxBits;
    }
    nLocs = static_cast<int32_t>(wanted);
    // frameBase is the lowest temporary number; the index arithmetic is
    // done in 64 bits, so a number beyond 32 bits is only clamped here.
    frameBase = any ? static_cast<int32_t>(low) : 0;

    defs.assign(static_cast<size_t>(nLocs), nullptr);
    touched_.clear();
    memoryReaders_.clear();
    readers_.assign(static_cast<size_t>(nLocs), {});
    ReplaceSetPools("expr.liveset", 0);
}

namespace {

// Most bytes of one record of the word pool (at least one set's words),
// and most headers of one record of the header pool.
constexpr uint32_t kMaxSetRecordBytes = 64 * 1024;
constexpr uint32_t kMaxHeadersPerRecord = 1024;

uint32_t SetWords(int32_t nLocs)
{
    const uint32_t words = BitSet::WordsFor(static_cast<uint32_t>(nLocs));
    return words ? words : 1;
}

} // namespace

void DataFlow::ReplaceSetPools(const char *wordPoolName, uint64_t expectedSets)
{
    // About a quarter of the sets expected per record: a small procedure
    // asks for a few small records, a large one for records of the most.
    const uint32_t setBytes = SetWords(nLocs) * 4;
    const uint64_t wanted = std::max<uint64_t>(1, expectedSets / 4);
    const uint32_t perRecord =
        static_cast<uint32_t>(std::max<uint64_t>(1, std::min<uint64_t>(wanted, kMaxSetRecordBytes / setBytes)));
    // The former sets' storage goes while their records tell how many
    // there are.
    ReleaseSetStorage();
    headersPerRecord_ = static_cast<uint32_t>(std::min<uint64_t>(wanted, kMaxHeadersPerRecord));
    ReplacePool(wordPool_, wordPoolName, perRecord * setBytes);
    ReplacePool(headerPool_, "proc.bitset", headersPerRecord_ * static_cast<uint32_t>(sizeof(BitSet)));
    wordsLeft_ = nullptr;
    wordsLeftCount_ = 0;
    headersLeft_ = nullptr;
    headersLeftCount_ = 0;
}

BitSet *DataFlow::NextSetHeader()
{
    if (headersLeftCount_ == 0) {
        headersLeft_ = static_cast<BitSet *>(headerPool_->Allocate());
        headersLeftCount_ = headersPerRecord_;
        headerRecords_.push_back(headersLeft_);
    }
    BitSet *set = new (headersLeft_) BitSet;
    ++headersLeft_;
    --headersLeftCount_;
    return set;
}

void DataFlow::NewWordRecord()
{
    wordsLeft_ = static_cast<uint32_t *>(wordPool_->Allocate());
    wordsLeftCount_ = wordPool_->ObjectSize() / 4;
}

BitSet *DataFlow::NewBitSet()
{
    BitSet *set = NextSetHeader();
    if (HandsOutSparseSets()) {
        // A statement's set holds a few of many locations: its list gets
        // room of the length it comes to (see NewBitSetOf and the liveness
        // steps), not a share of the words fixed in advance.
        set->StartSparse(static_cast<uint32_t>(nLocs), nullptr, 0);
        sparseHandedOut_ = true;
        return set;
    }
    set->StartWords(static_cast<uint32_t>(nLocs), NextWords(SetWords(nLocs)));
    return set;
}

BitSet *DataFlow::NewBitSetOf(const BitSet &members)
{
    BitSet *set = NewBitSet();
    if (set->sparse && members.sparse && members.nbits == set->nbits && members.count <= set->nwords) {
        // The list as it is (two members a word; a word each past 16
        // bits) in room of its length: what CopyFrom would make of it.
        const uint32_t n = members.count;
        if (n > 0) {
            const uint32_t bytes = set->wide ? 4 : 2;
            const uint32_t words = (n * bytes + 3) / 4;
            set->StartSparse(set->nbits, NextWords(words), words);
            std::memcpy(set->members, members.members, static_cast<size_t>(n) * bytes);
            set->count = n;
        }
        return set;
    }
    set->CopyFrom(members);
    return set;
}

bool DataFlow::IsPartialRegister(int number) const
{
    return number >= 0 && number < nRegs && registerIndex_[static_cast<size_t>(number)] != number + regBase &&
           !wholeWrite_[static_cast<size_t>(number)];
}

int DataFlow::StackPointerIndex() const
{
    Processor *cpu = nullptr;
    if (ProjectServices *services = GetProjectServices())
        if (BinaryFile *main = services->MainFile())
            cpu = main->processor;
    if (!cpu)
        cpu = processor_;
    if (!cpu)
        return -1;
    return RegisterIndex(cpu->GetSPRegister());
}

namespace {

// Calls `add` with the index of each register number in `registers`.
template <typename Add>
void ForEachRegister(const BitSet &registers, Add add)
{
    registers.ForEachMember([&add](uint32_t r) { add(static_cast<int>(r)); });
}

} // namespace

void DataFlow::AddReturnUses(BitSet &set) const
{
    if (!proc || nRegs == 0)
        return;
    ScratchSet registers(static_cast<uint32_t>(nRegs));
    proc->GetOwnOutputRegs(registers.set);
    ForEachRegister(registers.set, [&](int r) {
        int index = RegisterIndex(r);
        if (index >= 0)
            set.Set(static_cast<uint32_t>(index));
    });
}

void DataFlow::AddStackSlots(BitSet &set) const
{
    for (int i = nRegs; i < nLocs; ++i)
        set.Set(static_cast<uint32_t>(i));
}

void DataFlow::AddAllRegisters(BitSet &set) const
{
    for (int r = 0; r < nRegs; ++r)
        set.Set(static_cast<uint32_t>(RegisterIndex(r)));
}

CallingConvention *DataFlow::DefaultConvention() const
{
    return processor_ ? processor_->GetDefaultCallingConvention(proc ? proc->file : nullptr) : nullptr;
}

void DataFlow::AddUnknownCallRegisters(BitSet &set) const
{
    CallingConvention *cc = DefaultConvention();
    if (!cc || !cc->changedRegs || nRegs <= 0) {
        AddAllRegisters(set);
        return;
    }
    ScratchSet numbers(static_cast<uint32_t>(nRegs));
    cc->GetChangedRegisters(numbers.set);
    ScratchSet outputs(static_cast<uint32_t>(nRegs));
    cc->GetOutputRegisters(outputs.set);
    numbers.set.UnionWith(outputs.set);
    numbers.set.ForEachMember([&](uint32_t r) {
        const int index = RegisterIndex(static_cast<int>(r));
        if (index >= 0 && static_cast<uint32_t>(index) < set.nbits)
            set.Set(static_cast<uint32_t>(index));
    });
}

void DataFlow::AddInputRegs(Proc *callee, BitSet &set) const
{
    if (!callee || nRegs == 0)
        return;
    ScratchSet registers(static_cast<uint32_t>(nRegs));
    callee->GetInputRegs(registers.set);
    ForEachRegister(registers.set, [&](int r) {
        int index = RegisterIndex(r);
        if (index >= 0)
            set.Set(static_cast<uint32_t>(index));
    });
}

int DataFlow::LinkedIndices(const ExprNode *call, int *covered) const
{
    // A chain that loops back is not followed past its length bound.
    int count = 0;
    const ExprNode *link = call->right;
    for (int guard = 0; link && link != call && guard < kMaxConventionLinks; ++guard, link = link->right) {
        const int index = RegisterIndex(ConventionLinkRegister(link));
        if (index >= 0)
            covered[count++] = index;
    }
    return count;
}

void DataFlow::AddCallInputRegs(const ExprNode *call, Proc *callee, BitSet &set) const
{
    if (!call || !callee || nRegs == 0)
        return;
    int covered[kMaxConventionLinks];
    const int count = LinkedIndices(call, covered);
    if (count == 0) {
        AddInputRegs(callee, set);
        return;
    }
    // A variadic callee takes what the links name (set from the writes
    // before the call), not every register it may read.
    if (callee->variadicRegisters)
        return;
    ScratchSet registers(static_cast<uint32_t>(nRegs));
    callee->GetInputRegs(registers.set);
    ForEachRegister(registers.set, [&](int r) {
        const int index = RegisterIndex(r);
        if (index < 0 || std::find(covered, covered + count, index) != covered + count)
            return;
        set.Set(static_cast<uint32_t>(index));
    });
}

void DataFlow::FillCalleeIndices(const Proc *callee, CalleeIndices &to) const
{
    to.changed.clear();
    to.partial.clear();
    to.inputs.clear();
    to.outputs.clear();
    if (!callee || nRegs == 0)
        return;
    ScratchSet registers(static_cast<uint32_t>(nRegs));
    callee->GetChangedRegs(registers.set);
    ForEachRegister(registers.set, [&](int r) {
        const int index = RegisterIndex(r);
        if (index < 0)
            return;
        to.changed.push_back(index);
        if (IsPartialRegister(r))
            to.partial.push_back(index);
    });
    callee->GetInputRegs(registers.set);
    ForEachRegister(registers.set, [&](int r) {
        const int index = RegisterIndex(r);
        if (index >= 0)
            to.inputs.push_back(index);
    });
    callee->GetOutputRegs(registers.set);
    ForEachRegister(registers.set, [&](int r) {
        const int index = RegisterIndex(r);
        if (index >= 0)
            to.outputs.push_back(index);
    });
}

const DataFlow::CalleeIndices &DataFlow::IndicesOfCallee(const Proc *callee)
{
    const std::pair<uint32_t *, bool> slot =
        calleeSlots_.Insert(callee, static_cast<uint32_t>(calleeIndices_.size()) + 1);
    if (!slot.second)
        return calleeIndices_[*slot.first - 1];
    calleeIndices_.emplace_back();
    CalleeIndices &entry = calleeIndices_.back();
    FillCalleeIndices(callee, entry);
    return entry;
}

void DataFlow::AddCallInputIndices(const ExprNode *call, const Proc *callee, const CalleeIndices &indices,
                                   BitSet &set) const
{
    // As AddCallInputRegs, with the callee's input registers as indices.
    if (!call || !callee || nRegs == 0)
        return;
    int covered[kMaxConventionLinks];
    const int count = LinkedIndices(call, covered);
    if (count == 0) {
        for (int index : indices.inputs)
            set.Set(static_cast<uint32_t>(index));
        return;
    }
    if (callee->variadicRegisters)
        return;
    for (int index : indices.inputs)
        if (std::find(covered, covered + count, index) == covered + count)
            set.Set(static_cast<uint32_t>(index));
}

void DataFlow::ClearDefs()
{
    // Only the indices given a definition since the last clear can hold
    // one; a procedure of many temporaries and blocks clears in its own
    // measure.
    for (int index : touched_)
        if (index >= 0 && index < static_cast<int>(defs.size()))
            defs[static_cast<size_t>(index)] = nullptr;
    touched_.clear();
    // The readers' lists may keep entries of forgotten definitions: a
    // kill checks what the index's definition reads before it forgets it.
    memoryReaders_.clear();
}

NodeDef *DataFlow::AddDef(Location *location, ExprNode *value, Statement *statement)
{
    defStore_.emplace_back(location, value, statement);
    NodeDef *def = &defStore_.back();
    if (!AppendGrowing(nodeDefs, def)) {
        defStore_.pop_back();
        return nullptr;
    }
    return def;
}

void DataFlow::ReleaseNodeDefs()
{
    nodeDefs.Clear();
    defStore_.clear();
}
