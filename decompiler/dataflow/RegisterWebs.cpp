// Register uncoloring, part two: the webs of one register. The reference
// list is walked depth first from its start, following jumps, with an
// explicit stack; each write opens a new web, each read takes the web that
// reaches it, and a read reached by two webs joins them. Joining is
// union-find over the web numbers, and renaming touches each reference
// once, so a pass stays linear in its references.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "decompiler/Proc.h"
#include "foundation/Trace.h"
#include "decompiler/dataflow/DataFlow.h"
#include "ir/ExprNode.h"
#include "ircore/BitSet.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "decompiler/dataflow/RegisterUncolor.h"
#include "decompiler/dataflow/ZeroExtension.h"
#include "ir/Statement.h"
#include "processors/Processor.h"
#include "processors/Register.h"

namespace {

// (Webs count from 1: a key is never 0, the visited set's free key.)
uint64_t VisitKey(int32_t label, int32_t web)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(label)) << 32) | static_cast<uint32_t>(web);
}

// The lowest web joined with `web`.
int32_t FindWeb(std::vector<int32_t> &parent, int32_t web)
{
    int32_t root = web;
    while (parent[static_cast<size_t>(root)] != root)
        root = parent[static_cast<size_t>(root)];
    while (parent[static_cast<size_t>(web)] != root) {
        int32_t next = parent[static_cast<size_t>(web)];
        parent[static_cast<size_t>(web)] = root;
        web = next;
    }
    return root;
}

} // namespace

int RegisterLowBit(const Register *reg)
{
    int offset = 0;
    for (int depth = 0; reg && reg->alias; ++depth, reg = reg->alias) {
        const int below = static_cast<int>(reg->alias->width) - static_cast<int>(reg->bitOffset + reg->width);
        if (below < 0 || depth >= Register::kMaxAliasDepth)
            return -1;
        offset += below;
    }
    return offset;
}

bool RegisterUncolorer::VisitLabelInMap(int32_t label, int32_t web)
{
    return visited_.Insert(VisitKey(label, web), true).second;
}

void RegisterUncolorer::PrepareVisitedLabels()
{
    // Each write opens at most one web: the webs are numbered up to one
    // more than the writes. A set of bits over blocks and webs is taken
    // when clearing it costs no more than a few passes over the list.
    size_t writes = 0;
    for (int32_t index : accessRefs_)
        if (refs_[static_cast<size_t>(index)].flags & kRefWrite)
            ++writes;
    const size_t stride = writes + 2;
    const size_t blocks = labelRef_.size();
    visitedStride_ = 0;
    if (blocks > 0 && stride <= (size_t(64) * 4 * (refs_.size() + 16)) / blocks) {
        visitedStride_ = stride;
        visitedBits_.assign((blocks * stride + 63) / 64, 0);
    }
}

inline bool RegisterUncolorer::VisitLabel(int32_t label, int32_t web)
{
    if (!visitedStride_)
        return VisitLabelInMap(label, web);
    const size_t bit = static_cast<size_t>(refs_[static_cast<size_t>(label)].blockIndex) * visitedStride_ +
                       static_cast<size_t>(web);
    uint64_t &word = visitedBits_[bit / 64];
    const uint64_t mask = uint64_t(1) << (bit % 64);
    if (word & mask)
        return false;
    word |= mask;
    return true;
}

// From reference `first` with web `web`, per reference:
//   label                  go on (a label entered again with the same web stops)
//   return not reading     stop
//   read                   use web already this web: stop; another web:
//                          the pair is noted (flag 4), stop; else it takes
//                          the web (a return stops there)
//   write                  already numbered: stop; else a new web, current
//   jump                   each target's label is walked with the current
//                          web; after a goto stop, after a conditional
//                          goto go on with the next reference
// Web 1 is the value the register holds on entry.
void RegisterUncolorer::NumberRegisterWebs(int first, int web)
{
    std::vector<RegRef> &refs = refs_;
    const RegisterScan &scan = scan_;
    const int32_t count = static_cast<int32_t>(refs.size());
    std::vector<std::pair<int32_t, int32_t>> stack;
    stack.emplace_back(first, web);
    while (!stack.empty()) {
        int32_t i = stack.back().first;
        int32_t w = stack.back().second;
        stack.pop_back();
        for (; i >= 0 && i < count; ++i) {
            RegRef &ref = refs[static_cast<size_t>(i)];
            if (ref.flags & kRefLabel) {
                if (!VisitLabel(i, w))
                    break;
                continue;
            }
            const ScannedStatement *s = ref.entry >= 0 ? &scan.entries[static_cast<size_t>(ref.entry)] : nullptr;
            const bool isReturn = s && (ref.flags & kRefJump) && s->rootKind == kExprReturn;
            if (isReturn && !(ref.flags & kRefRead))
                break;
            if (ref.flags & kRefRead) {
                if (ref.useWeb == w)
                    break;
                if (ref.useWeb != 0) {
                    joins_.emplace_back(std::min(ref.useWeb, w), std::max(ref.useWeb, w));
                    ref.flags |= kRefJoined;
                    break;
                }
                ref.useWeb = w;
                if (isReturn)
                    break;
            }
            if (ref.flags & kRefWrite) {
                if (ref.defWeb != 0)
                    break;
                ref.defWeb = ++webCounter_;
                w = ref.defWeb;
            }
            if ((ref.flags & kRefJump) && s) {
                // The targets are walked first, in order, then what
                // follows a conditional goto.
                if (s->rootKind != kExprGoto)
                    stack.emplace_back(i + 1, w);
                for (int32_t k = s->targetCount - 1; k >= 0; --k) {
                    const size_t block = static_cast<size_t>(scan.targets[static_cast<size_t>(s->firstTarget + k)]);
                    const int32_t label = block < labelRef_.size() ? labelRef_[block] : -1;
                    if (label >= 0)
                        stack.emplace_back(label, w);
                }
                break;
            }
        }
    }
}

void RegisterUncolorer::JoinRegisterWebs()
{
    if (joins_.empty())
        return;
    std::vector<int32_t> parent(static_cast<size_t>(webCounter_) + 1);
    for (size_t w = 0; w < parent.size(); ++w)
        parent[w] = static_cast<int32_t>(w);
    for (const auto &pair : joins_) {
        int32_t a = FindWeb(parent, pair.first);
        int32_t b = FindWeb(parent, pair.second);
        if (a != b)
            parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
    joins_.clear();
    // Labels and bare jumps carry no web.
    for (int32_t index : accessRefs_) {
        RegRef &ref = refs_[static_cast<size_t>(index)];
        ref.useWeb = FindWeb(parent, ref.useWeb);
        ref.defWeb = FindWeb(parent, ref.defWeb);
    }
    DumpRegisterRefs("------- After Joining Variables --------\n");
}

// What the renaming of one register knows of each of its webs (indexed by
// web number; web 0 is none).
struct RegisterUncolorer::WebPlan {
    // Made afresh for `count` webs (in the room of the last register's).
    void Reset(size_t count)
    {
        webs = count;
        inUse.assign(count, 0);
        keep.assign(count, 0);
        wideRead.assign(count, 0);
        narrowWrite.assign(count, 0);
        wideWrite.assign(count, 0);
        writtenPart.assign(count, -1);
        partWrite.assign(count, 0);
        narrow.assign(count, 0);
        restKnown.assign(count, 1);
        restOf.assign(count, 0);
        restSeen.assign(count, 0);
        temps.assign(count, nullptr);
        descriptor = nullptr;
        size = 4;
        partSize = 4;
    }
    // The size of the web's temporary.
    uint8_t TempSize(Processor &cpu, int32_t web) const
    {
        if (narrow[static_cast<size_t>(web)]) {
            const Register *part = cpu.GetRegister(writtenPart[static_cast<size_t>(web)]);
            return static_cast<uint8_t>(part ? part->width / 8 : size);
        }
        return narrowWrite[static_cast<size_t>(web)] ? partSize : size;
    }

    size_t webs = 0;
    std::vector<uint8_t> inUse;
    std::vector<uint8_t> keep;        // keeps the register
    std::vector<uint8_t> wideRead;    // read whole
    std::vector<uint8_t> narrowWrite; // written through the part that fills the register
    std::vector<uint8_t> wideWrite;   // written whole
    std::vector<int> writtenPart;     // the part written alone; -2 several parts or a whole write
    std::vector<uint8_t> partWrite;   // written through a part that keeps the rest
    std::vector<uint8_t> narrow;      // holds the written part's value only
    std::vector<uint8_t> restKnown;   // a part write into itself: the rest is restOf
    std::vector<int64_t> restOf;
    std::vector<uint8_t> restSeen;
    std::vector<Location *> temps;    // the temporaries, in web order
    Register *descriptor = nullptr;   // the register's
    uint8_t size = 4;                 // of the register's temporaries
    uint8_t partSize = 4;             // of those of the part that fills it whole
};

RegisterUncolorer::RegisterUncolorer(Proc &proc, Processor &cpu) : proc_(proc), cpu_(cpu), scan_(proc, &cpu) {}

RegisterUncolorer::~RegisterUncolorer() = default;

int RegisterUncolorer::RenameRegisterWebs(int reg)
{
    if (!plan_)
        plan_.reset(new WebPlan);
    WebPlan &plan = *plan_;
    plan.Reset(static_cast<size_t>(webCounter_) + 1);
    if (!NoteWebWrites(plan))
        return 0;
    FindNarrowWebs(plan, reg);
    KeepWebsWithOtherRest(plan);
    ChooseTempSizes(plan, reg);
    KeepWebsWithUnreadableParts(plan, reg);
    if (!WorthRenaming(plan, reg))
        return 0;
    MakeWebTemps(plan);
    RenameWebReferences(plan, reg);
    DumpRegisterRefs("=========== After Renaming Registers\n");
    return 1;
}

bool RegisterUncolorer::NoteWebWrites(WebPlan &plan) const
{
    const size_t webs = plan.webs;
    std::vector<uint8_t> &inUse = plan.inUse;
    std::vector<uint8_t> &keep = plan.keep;
    // Web 1 is what the register holds on entry: nothing assigns it.
    keep[1] = 1;
    // The web read by a prototype's parameter name keeps the register for
    // its copy, which then goes as "r = r".
    if (namedWeb_ > 0 && static_cast<size_t>(namedWeb_) < webs)
        keep[static_cast<size_t>(namedWeb_)] = 1;
    for (const RegRef &ref : Accesses()) {
        if (ref.flags & kRefRead) {
            // A read no walk reached (code the list cannot follow to) keeps
            // the register as it is.
            if (ref.useWeb == 0)
                return false;
            inUse[static_cast<size_t>(ref.useWeb)] = 1;
            if (ref.flags & kRefKeepUse)
                keep[static_cast<size_t>(ref.useWeb)] = 1;
        }
        if ((ref.flags & kRefWrite) && ref.defWeb != 0) {
            inUse[static_cast<size_t>(ref.defWeb)] = 1;
            if (ref.flags & kRefKeepDef)
                keep[static_cast<size_t>(ref.defWeb)] = 1;
        }
    }
    // The low part that a write fills whole: a web written only through it
    // gets a temporary of the part's size, which holds what both the part
    // and the whole register then read. A web written both ways keeps the
    // register.
    for (const RegRef &ref : Accesses()) {
        if ((ref.flags & kRefRead) && ref.useWeb > 0 && !(ref.flags & (kRefNarrowRead | kRefPartRead)))
            plan.wideRead[static_cast<size_t>(ref.useWeb)] = 1;
        if ((ref.flags & kRefWrite) && ref.defWeb > 0)
            ((ref.flags & kRefNarrowWrite) ? plan.narrowWrite : plan.wideWrite)[static_cast<size_t>(ref.defWeb)] = 1;
    }
    // A parameter's web read through a part keeps the register: the part
    // prints as the parameter's own (__edx of rdx) rather than as a cast of
    // it.
    std::vector<uint8_t> paramWrite(webs, 0);
    std::vector<uint8_t> partRead(webs, 0);
    for (const RegRef &ref : Accesses()) {
        if ((ref.flags & kRefWrite) && ref.defWeb > 0 && ref.entry >= 0 &&
            scan_.entries[static_cast<size_t>(ref.entry)].paramCopy)
            paramWrite[static_cast<size_t>(ref.defWeb)] = 1;
        if ((ref.flags & kRefRead) && ref.useWeb > 0 && (ref.flags & (kRefNarrowRead | kRefPartRead)))
            partRead[static_cast<size_t>(ref.useWeb)] = 1;
    }
    // Parts written alone. A web whose every write puts one such part
    // (writtenPart) and whose every reader reads just that part holds the
    // part's value only (narrow): a temporary of the part's size that its
    // writes assign and its readers read. A part write also reads the rest
    // of the register, which goes on in the web it starts: the web it reads
    // can be narrow only when the web it starts is (the rest then matters
    // to no one). Any other web with a part write holds the whole register:
    // the write puts the part into the rest of the value it read. A web
    // written both through such a part and through the part that fills the
    // register keeps the register.
    for (const RegRef &ref : Accesses()) {
        if (!(ref.flags & kRefWrite) || ref.defWeb <= 0)
            continue;
        int &part = plan.writtenPart[static_cast<size_t>(ref.defWeb)];
        const int written = (ref.flags & kRefPartWrite) ? PartWritten(ref) : -2;
        part = written >= 0 && (part == -1 || part == written) ? written : -2;
        if (ref.flags & kRefPartWrite)
            plan.partWrite[static_cast<size_t>(ref.defWeb)] = 1;
    }
    for (size_t w = 1; w < webs; ++w)
        if ((plan.wideWrite[w] && plan.narrowWrite[w]) || (paramWrite[w] && partRead[w]) ||
            (plan.partWrite[w] && plan.narrowWrite[w]))
            keep[w] = 1;
    return true;
}

void RegisterUncolorer::FindNarrowWebs(WebPlan &plan, int reg) const
{
    const size_t webs = plan.webs;
    std::vector<uint8_t> &narrow = plan.narrow;
    for (size_t w = 1; w < webs; ++w)
        narrow[w] = !plan.keep[w] && plan.writtenPart[w] >= 0;
    // Readers that rule a web out, and the webs whose narrowness follows
    // from that of the web a part write starts in them.
    std::vector<int32_t> dropped;
    std::vector<std::vector<int32_t>> dependents(webs);
    for (const RegRef &ref : Accesses()) {
        if (!(ref.flags & kRefRead) || ref.useWeb <= 0 || !narrow[static_cast<size_t>(ref.useWeb)])
            continue;
        const int part = plan.writtenPart[static_cast<size_t>(ref.useWeb)];
        if (!ReadsOnlyPart(ref, reg, part) ||
            ((ref.flags & kRefPartWrite) && (ref.defWeb <= 0 || PartWritten(ref) != part))) {
            narrow[static_cast<size_t>(ref.useWeb)] = 0;
            dropped.push_back(ref.useWeb);
        } else if (ref.flags & kRefPartWrite) {
            dependents[static_cast<size_t>(ref.defWeb)].push_back(ref.useWeb);
        }
    }
    for (size_t w = 1; w < webs; ++w)
        if (!narrow[w] && plan.partWrite[w])
            dropped.push_back(static_cast<int32_t>(w));
    while (!dropped.empty()) {
        const int32_t w = dropped.back();
        dropped.pop_back();
        for (int32_t reader : dependents[static_cast<size_t>(w)])
            if (narrow[static_cast<size_t>(reader)]) {
                narrow[static_cast<size_t>(reader)] = 0;
                dropped.push_back(reader);
            }
        dependents[static_cast<size_t>(w)].clear();
    }
}

// A part write into the whole value reads best where the rest is a
// constant (xor %eax,%eax before a set on condition: 0 & ~0xff | c
// folds to c) or what the register held on entry (a reader that needs
// the part alone, c & (__edx & ~0xff | d), drops it): the web it reads
// has no write but of a constant or of the parameter copy. Elsewhere the webs on both sides
// keep the register, and the write stays a write of the part
// ("__cx = __cx & 32767").
// A part write that reads the very web it writes (a loop putting the
// part again and again) keeps the rest as it found it: no other value.
// Where such a web's other writes are constants, its rest is theirs
// (restOf: the constant, when they all agree and only one part is put).
void RegisterUncolorer::KeepWebsWithOtherRest(WebPlan &plan) const
{
    const size_t webs = plan.webs;
    std::vector<uint8_t> otherWrite(webs, 0);
    std::vector<uint8_t> &restKnown = plan.restKnown;
    std::vector<int64_t> &restOf = plan.restOf;
    std::vector<uint8_t> &restSeen = plan.restSeen;
    std::vector<int> putPart(webs, -1);
    for (const RegRef &ref : Accesses()) {
        if (!(ref.flags & kRefWrite) || ref.defWeb <= 0)
            continue;
        const size_t w = static_cast<size_t>(ref.defWeb);
        const ExprNode *root = ref.tree ? ref.tree->root : nullptr;
        const bool constant = !(ref.flags & kRefPartWrite) && root && root->kind == kExprAssign &&
                              root->right != root && ExprNode::IsConstantValue(root->right);
        const bool entry = ref.entry >= 0 && scan_.entries[static_cast<size_t>(ref.entry)].paramCopy;
        const bool itself = (ref.flags & kRefPartWrite) && ref.useWeb == ref.defWeb;
        if (!constant && !entry && !itself)
            otherWrite[w] = 1;
        if (constant) {
            const int64_t value = ExprNode::ConstantValue(root->right);
            restKnown[w] = restKnown[w] && (!restSeen[w] || restOf[w] == value);
            restOf[w] = value;
            restSeen[w] = 1;
        } else if (ref.flags & kRefPartWrite) {
            const int part = PartWritten(ref);
            restKnown[w] = restKnown[w] && itself && part >= 0 && (putPart[w] < 0 || putPart[w] == part);
            putPart[w] = part;
        } else {
            restKnown[w] = 0;
        }
    }
    for (const RegRef &ref : Accesses())
        if ((ref.flags & kRefPartWrite) && ref.defWeb > 0 && ref.useWeb > 0 &&
            !plan.narrow[static_cast<size_t>(ref.defWeb)] && otherWrite[static_cast<size_t>(ref.useWeb)])
            plan.keep[static_cast<size_t>(ref.useWeb)] = plan.keep[static_cast<size_t>(ref.defWeb)] = 1;
}

// A temporary the size of the register for each web, or of the part
// that fills it whole for a web written only through that part.
void RegisterUncolorer::ChooseTempSizes(WebPlan &plan, int reg)
{
    plan.descriptor = cpu_.GetRegister(reg);
    const Register *descriptor = plan.descriptor;
    plan.size = descriptor && descriptor->width >= 8 && descriptor->width / 8 <= 255
                    ? static_cast<uint8_t>(descriptor->width / 8)
                    : 4;
    plan.partSize = plan.size;
    // The part found once per register for the whole run.
    if (reg < 0)
        return;
    if (static_cast<size_t>(reg) >= partSizeOf_.size())
        partSizeOf_.resize(static_cast<size_t>(reg) + 1, -1);
    int16_t &known = partSizeOf_[static_cast<size_t>(reg)];
    if (known == -1) {
        known = -2;
        for (int r = 0; r < scan_.nRegs; ++r)
            if (scan_.Root(r) == reg && scan_.HoldsWholeRoot(r)) {
                const Register *part = cpu_.GetRegister(r);
                known = static_cast<int16_t>(static_cast<uint8_t>(part->width / 8));
                break;
            }
    }
    if (known >= 0)
        plan.partSize = static_cast<uint8_t>(known);
}

// A part read from a renamed web is read out of its temporary (the
// temporary itself when the part is all of it): a web with a part the
// temporary cannot give keeps the register.
void RegisterUncolorer::KeepWebsWithUnreadableParts(WebPlan &plan, int reg) const
{
    std::vector<uint8_t> &keep = plan.keep;
    for (const RegRef &ref : Accesses()) {
        if (!(ref.flags & kRefRead) || !(ref.flags & (kRefNarrowRead | kRefPartRead)) || ref.useWeb <= 0 ||
            keep[static_cast<size_t>(ref.useWeb)] || plan.narrow[static_cast<size_t>(ref.useWeb)])
            continue;
        const int bytes = plan.TempSize(cpu_, ref.useWeb);
        ExprNode::VisitPreOrder(ReadPart(ref), [&](ExprNode *n) {
            if (n->kind == kExprParamLocation)
                return ExprNode::Walk::kSkip;
            if (n->kind != kExprLocation)
                return ExprNode::Walk::kDescend;
            const Location *loc = n->payload.location;
            if (loc && loc->kind == kLocRegister && loc->reg != reg && scan_.Root(loc->reg) == reg &&
                PartOfTemp(loc, bytes) == kPartNone)
                keep[static_cast<size_t>(ref.useWeb)] = 1;
            return ExprNode::Walk::kSkip;
        });
    }
}

bool RegisterUncolorer::WorthRenaming(const WebPlan &plan, int reg) const
{
    const size_t webs = plan.webs;
    const std::vector<uint8_t> &keep = plan.keep;
    int used = 0;
    int renamed = 0;
    // A web written through the part and read whole: its temporary tells
    // the readers that the part's value arrives zero-extended, so it is
    // named also when it is the register's only web.
    bool extends = false;
    for (size_t w = 1; w < webs; ++w)
        if (plan.inUse[w]) {
            ++used;
            renamed += keep[w] ? 0 : 1;
            extends = extends || (!keep[w] && plan.narrowWrite[w] && plan.wideRead[w]);
        }
    // One web alone keeps the register's name, except in a register the
    // procedure saves for its caller: its save and restore went with the
    // prologue and epilogue, and what it holds in between is the
    // procedure's own value.
    const bool saved = proc_.savedRegs && reg >= 0 && static_cast<uint32_t>(reg) < proc_.savedRegs->nbits &&
                       proc_.savedRegs->Test(static_cast<uint32_t>(reg));
    // Nor does a read web that only a call's result starts: the call stays
    // where it stands (its effects keep it out of its reader), so a
    // temporary carries what it returned.
    bool callResult = false;
    if (used < 2) {
        std::vector<uint8_t> byCall(webs, 0);
        std::vector<uint8_t> byOther(webs, 0);
        std::vector<uint8_t> read(webs, 0);
        for (const RegRef &ref : Accesses()) {
            if ((ref.flags & kRefRead) && ref.useWeb > 0)
                read[static_cast<size_t>(ref.useWeb)] = 1;
            if (!(ref.flags & kRefWrite) || ref.defWeb <= 0)
                continue;
            const ExprNode *root = ref.tree ? ref.tree->root : nullptr;
            const bool result = root && root->kind == kExprAssign && root->right && root->right != root &&
                                root->right->kind == kExprCall && !(ref.flags & kRefPartWrite);
            (result ? byCall : byOther)[static_cast<size_t>(ref.defWeb)] = 1;
        }
        for (size_t w = 2; w < webs; ++w)
            callResult = callResult || (read[w] && !keep[w] && byCall[w] && !byOther[w]);
    }
    if ((used < 2 && !extends && !saved && !callResult) || renamed == 0)
        return false;
    // Statements that read the register through one shared node take one
    // name for it: both reads must be of the same web.
    if (reg < static_cast<int>(scan_.sharedReads.size()) && !scan_.sharedReads[static_cast<size_t>(reg)].empty()) {
        std::unordered_map<int32_t, int32_t> webOfEntry;
        for (const RegRef &ref : Accesses())
            if (ref.entry >= 0 && (ref.flags & kRefRead))
                webOfEntry[ref.entry] = ref.useWeb;
        for (const auto &pair : scan_.sharedReads[static_cast<size_t>(reg)]) {
            auto a = webOfEntry.find(pair.first);
            auto b = webOfEntry.find(pair.second);
            if (a == webOfEntry.end() || b == webOfEntry.end() || a->second != b->second)
                return false;
        }
    }
    return true;
}

void RegisterUncolorer::MakeWebTemps(WebPlan &plan)
{
    // A floating-point register that names a pair when it is read at
    // twice its width (SPARC's double in %f0:%f1, read by "fmovd %f0,
    // %f8" after a call): a web written by a call alone or at that width
    // too, and read only at that width, holds the pair's value.
    std::vector<uint8_t> pair;
    if (plan.descriptor && plan.descriptor->kind == 3 && plan.size == 4) {
        pair.assign(plan.webs, 1);
        std::vector<uint8_t> readWide(plan.webs, 0);
        for (const RegRef &ref : Accesses()) {
            if (ref.flags & kRefLabel || !ref.tree || !ref.tree->root)
                continue;
            ExprNode *root = ref.tree->root;
            if ((ref.flags & kRefWrite) && ref.defWeb > 0 && static_cast<size_t>(ref.defWeb) < plan.webs) {
                const bool call = root->kind == kExprAssign && root->right && root->right != root &&
                                  root->right->kind == kExprCall;
                const bool wide = root->kind == kExprAssign && root->left && root->left != root &&
                                  ExprNode::IsRegister(root->left) && root->left->size == 8;
                if (!call && !wide)
                    pair[static_cast<size_t>(ref.defWeb)] = 0;
            }
            if (!(ref.flags & kRefRead) || ref.useWeb <= 0 || static_cast<size_t>(ref.useWeb) >= plan.webs)
                continue;
            const size_t web = static_cast<size_t>(ref.useWeb);
            ExprNode::VisitPreOrder(ReadPart(ref), [&](ExprNode *n) {
                if (n->kind != kExprLocation)
                    return n->kind == kExprParamLocation ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
                const Location *loc = n->payload.location;
                if (loc && loc->kind == kLocRegister && scan_.Root(loc->reg) == scan_.Root(plan.descriptor->number)) {
                    if (loc->reg == plan.descriptor->number && !(loc->flags & kLocMemory) && n->size == 8)
                        readWide[web] = 1;
                    else
                        pair[web] = 0;
                }
                return ExprNode::Walk::kSkip;
            });
        }
        for (size_t w = 0; w < plan.webs; ++w)
            pair[w] = pair[w] && readWide[w];
    }
    for (size_t w = 1; w < plan.webs; ++w) {
        if (!plan.inUse[w] || plan.keep[w])
            continue;
        Location *temp = proc_.NewTempLocation();
        temp->size = plan.TempSize(cpu_, static_cast<int32_t>(w));
        if (!pair.empty() && pair[w])
            temp->size = 8;
        // Read whole, such a temporary holds its part's value zero-extended
        // (so does a narrow one, which its readers read as the part).
        if (temp->size < plan.size)
            temp->flags |= kLocZeroExtends;
        if (plan.descriptor && plan.descriptor->kind == 3)
            temp->flags |= kLocFloat;
        if (plan.descriptor && (plan.descriptor->flags & kRegFlags))
            temp->flags |= kLocFlagsValue;
        proc_.NoteLocation(temp);
        plan.temps[w] = temp;
    }
}

void RegisterUncolorer::RenameWebReferences(const WebPlan &plan, int reg)
{
    const std::vector<Location *> &temps = plan.temps;
    const uint8_t size = plan.size;
    for (const RegRef &ref : Accesses()) {
        if (ref.flags & kRefLabel || !ref.tree || !ref.tree->root)
            continue;
        ExprNode *root = ref.tree->root;
        ExprNode *target = (ref.flags & kRefWrite) && (root->kind == kExprAssign || root->kind == kExprPop) &&
                                   root->left != root && ExprNode::IsRegister(root->left) &&
                                   !(root->left->payload.location->flags & kLocMemory)
                               ? root->left
                               : nullptr;
        Location *useTemp = (ref.flags & kRefRead) ? temps[static_cast<size_t>(ref.useWeb)] : nullptr;
        if (useTemp)
            RenameRegister(reg, ReadPart(ref), useTemp,
                           plan.narrow[static_cast<size_t>(ref.useWeb)]
                               ? plan.writtenPart[static_cast<size_t>(ref.useWeb)]
                               : -1);
        if (target && (ref.flags & kRefPartWrite)) {
            Location *defTemp = temps[static_cast<size_t>(ref.defWeb)];
            if (plan.narrow[static_cast<size_t>(ref.defWeb)]) {
                target->payload.location = defTemp;
            } else if (defTemp || useTemp) {
                // The whole value: the rest read, the part put in.
                const Register *part = cpu_.GetRegister(target->payload.location->reg);
                target->payload.location = defTemp ? defTemp : RegisterLocation(reg, size);
                target->size = size;
                ExprNode *rest = proc_.NewExprNode(kExprLocation);
                rest->payload.location = useTemp ? useTemp : RegisterLocation(reg, size);
                rest->size = size;
                const size_t from = static_cast<size_t>(ref.useWeb);
                if (useTemp && ref.useWeb == ref.defWeb && plan.restKnown[from] && plan.restSeen[from]) {
                    rest->kind = kExprConstant;
                    rest->payload.value = plan.restOf[from];
                }
                root->right = PutPart(rest, root->right, part, size);
                root->size = size;
            }
            continue;
        }
        if (target && !(ref.flags & kRefKeepDef))
            if (Location *defTemp = temps[static_cast<size_t>(ref.defWeb)])
                target->payload.location = defTemp;
    }
}

ExprNode *RegisterUncolorer::ReadPart(const RegRef &ref) const
{
    ExprNode *root = ref.tree ? ref.tree->root : nullptr;
    if (!root || (ref.flags & kRefLabel))
        return nullptr;
    const bool writes = (ref.flags & kRefWrite) && (root->kind == kExprAssign || root->kind == kExprPop) &&
                        root->left != root && ExprNode::IsRegister(root->left) &&
                        !(root->left->payload.location->flags & kLocMemory);
    if (!writes)
        return root;
    return root->kind == kExprAssign && root->right != root ? root->right : nullptr;
}

RegisterUncolorer::PartRead RegisterUncolorer::PartOfTemp(const Location *part, int bytes) const
{
    const Register *descriptor = part ? cpu_.GetRegister(part->reg) : nullptr;
    if (!descriptor || bytes <= 0)
        return kPartNone;
    const int width = descriptor->width;
    const int offset = RegisterLowBit(descriptor);
    if (offset == 0 && width == 8 * bytes)
        return kPartWhole;
    if (part->flags & kLocMemory)
        return kPartNone;
    if ((width == 8 || width == 16 || width == 32) && offset >= 0 && offset % 8 == 0 && offset + width <= 8 * bytes)
        return kPartExtract;
    return kPartNone;
}

int RegisterUncolorer::PartWritten(const RegRef &ref) const
{
    const ExprNode *root = ref.tree ? ref.tree->root : nullptr;
    if (!root || root->kind != kExprAssign || root->left == root || !ExprNode::IsRegister(root->left))
        return -1;
    return root->left->payload.location->reg;
}

bool RegisterUncolorer::ReadsOnlyPart(const RegRef &ref, int reg, int part) const
{
    if (ref.flags & kRefKeepUse)
        return false;
    bool only = true;
    ExprNode::VisitPreOrder(ReadPart(ref), [&](ExprNode *n) {
        if (!only || n->kind == kExprParamLocation)
            return ExprNode::Walk::kSkip;
        if (n->kind != kExprLocation)
            return ExprNode::Walk::kDescend;
        const Location *loc = n->payload.location;
        if (loc && (loc->kind == kLocRegister || loc->kind == kLocRegOffset) && scan_.Root(loc->reg) == reg &&
            (loc->kind != kLocRegister || loc->reg != part || (loc->flags & kLocMemory)))
            only = false;
        return ExprNode::Walk::kSkip;
    });
    return only;
}

Location *RegisterUncolorer::RegisterLocation(int reg, int bytes)
{
    Location *loc = proc_.NewLocation(kLocRegister);
    loc->reg = static_cast<uint16_t>(reg);
    loc->size = static_cast<uint8_t>(bytes);
    return loc;
}

ExprNode *RegisterUncolorer::PutPart(ExprNode *rest, ExprNode *value, const Register *part, int bytes)
{
    const int low = RegisterLowBit(part);
    const uint64_t mask = part->width >= 64 ? ~uint64_t(0) : (uint64_t(1) << part->width) - 1;
    const uint64_t whole = bytes >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * bytes)) - 1;
    auto node = [&](uint32_t kind, ExprNode *left, ExprNode *right) {
        ExprNode *n = proc_.NewExprNode(kind);
        n->left = left;
        n->right = right;
        n->size = static_cast<int16_t>(bytes);
        return n;
    };
    auto constant = [&](uint64_t v) {
        ExprNode *c = proc_.NewExprNode(kExprConstant);
        c->payload.value = static_cast<int64_t>(v);
        c->size = static_cast<int16_t>(bytes);
        return c;
    };
    ExprNode *kept = node(kExprAnd, rest, constant(~(mask << low) & whole));
    ExprNode *put = node(kExprAnd, value, constant(mask));
    if (low > 0)
        put = node(kExprShl, put, constant(static_cast<uint64_t>(low)));
    return node(kExprOr, kept, put);
}

void RegisterUncolorer::RenameRegister(int reg, ExprNode *tree, Location *location, int heldPart)
{
    if (!tree || !location)
        return;
    const int root = cpu_.GetRootRegister(reg);
    Location *memory = nullptr; // the temporary as a memory reference, made once
    ExprNode::VisitPreOrder(tree, [&](ExprNode *n) {
        if (n->kind == kExprParamLocation)
            return ExprNode::Walk::kSkip;
        if (n->kind != kExprLocation)
            return ExprNode::Walk::kDescend;
        Location *loc = n->payload.location;
        if (loc && loc->kind == kLocRegister && cpu_.GetRootRegister(loc->reg) == root) {
            if (heldPart >= 0) {
                // A narrow temporary: it is the part its web's readers read.
                if (loc->reg == heldPart && !(loc->flags & kLocMemory))
                    n->payload.location = location;
                return ExprNode::Walk::kSkip;
            }
            if (loc->reg != root && PartOfTemp(loc, location->size) == kPartExtract) {
                // The part out of the temporary: (unsigned PART)(t >> offset).
                const Register *part = cpu_.GetRegister(loc->reg);
                const int bytes = part->width / 8;
                const int offset = RegisterLowBit(part);
                ExprNode *value = proc_.NewExprNode(kExprLocation);
                value->payload.location = location;
                value->size = location->size;
                if (offset > 0) {
                    ExprNode *amount = proc_.NewExprNode(kExprConstant);
                    amount->payload.value = offset;
                    amount->size = location->size;
                    ExprNode *shift = proc_.NewExprNode(kExprShr);
                    shift->left = value;
                    shift->right = amount;
                    shift->size = location->size;
                    value = shift;
                }
                n->kind = kExprCast;
                n->left = value;
                n->right = nullptr;
                n->payload.location = nullptr;
                n->type = UnsignedType(proc_.file, bytes);
                n->size = static_cast<int16_t>(bytes);
                return ExprNode::Walk::kSkip;
            }
            if (loc->flags & kLocMemory) {
                if (!memory) {
                    memory = location->CopyTo(proc_.NewLocation(kLocTemp));
                    memory->flags = loc->flags;
                    memory->aux = loc->aux;
                }
                n->payload.location = memory;
            } else {
                n->payload.location = location;
            }
        }
        return ExprNode::Walk::kSkip;
    });
}
