// Proc: the intermediate code of a procedure: the build in its order, the
// micro-code of each instruction, one statement per instruction, explicit
// memory references, branch targets as block labels, and the dominator
// analysis with its interval trace.
//
// Rewrites of the statements, one line per form:
//   instruction without micro-code     => asm statement (kExprAssembly at its address)
//   d = a & b (flags); if (flags K 0)  => d = a & b; flags = d - 0; if (flags K 0)
//                                         (SetFlagsFromResults; a subtraction gets the
//                                         compare of its operands before it)
//   loc with the memory flag           => *(T *)loc      T the pointer type of its size
//   goto / call / if-goto to constant  => label of the block starting there
//                                         (the entry block: this procedure's symbol)
//   goto / call to symbol at a block   => label of that block
//   jump-table targets at blocks       => labels of those blocks
//   call f, f: "mov r, [sp]; ret"      => r = the address after the call
//   goto t, t outside the procedure    => t(); return     (a tail call)
#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/ELFFile.h"
#include "binfile/Section.h"
#include "binfile/SymbolTable.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/discovery/CodeWalker.h"
#include "decompiler/DominatorAnalysis.h"
#include "decompiler/FloatStackDepths.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcFlagsThroughJoins.h"
#include "decompiler/ProcPipeline.h"
#include "decompiler/discovery/WalkRecords.h"
#include "foundation/SmallStack.h"
#include "foundation/String.h"
#include "foundation/Trace.h"
#include "ir/AnalysisLimit.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "ir/Statement.h"
#include "ircore/TempCounter.h"
#include "processors/Processor.h"

namespace {

// Bytes read for one instruction: enough for every processor's longest.
constexpr int kInsnBufferSize = 64;

// Bytes the file really holds for code from `address` on within `section`:
// none in a zero-fill section or past the end of the file. A block sized
// from damaged headers would otherwise be filled with zeros decoded as
// instructions for as many bytes as the headers claim.
uint64_t FileBytesFrom(const BinaryFile &binary, const Section &section, Address address)
{
    if (section.flags & kSectZeroFill)
        return 0;
    const uint64_t inSection = address.Value() - section.start.Value();
    if (inSection >= section.size)
        return 0;
    const uint64_t offset = static_cast<uint64_t>(section.fileOffset) + inSection;
    if (offset >= binary.fileSize)
        return 0;
    return std::min<uint64_t>(section.size - inSection, binary.fileSize - offset);
}

// The file's bytes for instruction decoding, read a window at a time: one
// seek and read of the file per window instead of per instruction. Bytes
// past the end of the file read as zeros, as a short read leaves them.
class CodeBytes {
public:
    explicit CodeBytes(BinaryFile &binary) : binary_(binary) {}

    // Copies `count` bytes (at most kInsnBufferSize) from file offset
    // `offset` into `out`.
    void Fetch(uint32_t offset, uint8_t *out, int count)
    {
        const uint64_t end = static_cast<uint64_t>(offset) + static_cast<uint64_t>(count);
        if (!valid_ || offset < windowOffset_ || end > static_cast<uint64_t>(windowOffset_) + kWindowSize)
            Fill(offset);
        std::memcpy(out, window_ + (offset - windowOffset_), static_cast<size_t>(count));
    }

private:
    // Most procedures are a few hundred bytes long: a window of this size
    // holds one whole, and a longer one reads a few windows.
    static constexpr uint32_t kWindowSize = 2048;

    void Fill(uint32_t offset)
    {
        windowOffset_ = offset;
        valid_ = true;
        uint32_t got = 0;
        if (binary_.Seek(offset))
            got = binary_.Read(window_, kWindowSize);
        if (got > kWindowSize)
            got = kWindowSize;
        std::memset(window_ + got, 0, sizeof window_ - got);
    }

    BinaryFile &binary_;
    uint8_t window_[kWindowSize + kInsnBufferSize] = {};
    uint32_t windowOffset_ = 0;
    bool valid_ = false;
};

bool HasRoot(const Statement *statement)
{
    return statement && statement->expr && statement->expr->root;
}

// What the steps after an instruction's translation may find in its
// micro-code, found in one pass over it: most instructions neither call
// nor jump to a fixed address, nor name a global-offset-table slot, and
// are passed over by the steps that look for those.
struct CodeTargets {
    bool constantTransfer = false; // a call or jump to a constant (not in memory)
    bool gotSlot = false;          // an operand on a global-offset-table slot
};

CodeTargets FindCodeTargets(const InsnCode &code)
{
    CodeTargets found;
    for (const MicroInstruction *insn : code.items) {
        if (!insn)
            continue;
        const Location *target = insn->a;
        if ((insn->op == kExprCall || insn->op == kExprGoto) && target && target->kind == kLocConstant &&
            !(target->flags & kLocMemory))
            found.constantTransfer = true;
        for (const Location *operand : {insn->a, insn->b, insn->c})
            if (operand && operand->kind == kLocGotSlot)
                found.gotSlot = true;
    }
    return found;
}

} // namespace

namespace {

// One step of the intermediate-code build.
struct BuildStep {
    const char *name;
    void (*run)(Proc &proc, ProcAnalysis &analysis);
    const char *heading; // the trace dump after the step; none for no dump
    bool current;        // runs with the procedure current (this and every later row)
    bool inferring;      // the calling-convention inference runs it too (its dump runs all the same)
};

// The build in its fixed order: first the previous run goes (its
// analysis, the variables it made), then the blocks, their statements and
// the control flow.
const BuildStep kBuildSteps[] = {
    {"FreeAnalysis", [](Proc &p, ProcAnalysis &) { p.FreeAnalysis(); }, nullptr, false, true},
    {"ForgetTypedVariables", [](Proc &, ProcAnalysis &) { Proc::ForgetTypedVariables(); }, nullptr, false, true},
    {"ResetVariables", [](Proc &p, ProcAnalysis &) { p.ResetVariables(); }, nullptr, false, true},
    // No statement names a variable now: those no list holds go.
    {"SweepVariables", [](Proc &p, ProcAnalysis &) { p.SweepVariables(); }, nullptr, false, true},
    {"BuildBlocks",
     [](Proc &p, ProcAnalysis &a) {
         p.BuildBlocks();
         // Block numbers are 16 bits wide and 0xFFFF marks a block without
         // one: a larger procedure is refused rather than given wrapped
         // numbers.
         if (a.blocks.Count() > BasicBlock::kUnnumbered)
             throw AnalysisLimitExceeded("more than " + std::to_string(BasicBlock::kUnnumbered) + " blocks");
     },
     nullptr, true, true},
    {"TranslateInstructions", [](Proc &p, ProcAnalysis &) { p.TranslateInstructions(p.file); }, nullptr, true, true},
    {"BuildStatements", [](Proc &p, ProcAnalysis &) { p.BuildStatements(); },
     "=====================  Instructions  =====================\n\n", true, true},
    {"MarkMemoryReferences", [](Proc &p, ProcAnalysis &) { p.MarkMemoryReferences(); },
     "=====================  Instr.+Locations =====================\n\n", true, true},
    {"SplitSequences",
     [](Proc &, ProcAnalysis &a) {
         for (BasicBlock *block : a.blocks)
             block->SplitSequences();
     },
     nullptr, true, true},
    {"SetFlagsFromResults", [](Proc &p, ProcAnalysis &) { p.SetFlagsFromResults(); }, nullptr, true, true},
    {"CompareThroughJoins", [](Proc &p, ProcAnalysis &) { CompareThroughJoins(p); }, nullptr, true, true},
    {"ResolveBranchTargets", [](Proc &p, ProcAnalysis &) { p.ResolveBranchTargets(); }, nullptr, true, true},
    {"TailJumpsToCalls", [](Proc &p, ProcAnalysis &) { p.TailJumpsToCalls(); }, nullptr, true, true},
    {"SelectsFromBranches", [](Proc &p, ProcAnalysis &) { p.SelectsFromBranches(); },
     "=====================  Control Flow Analysis  =====================\n\n", true, true},
    // The calling-convention inference reads neither dominators, loops nor
    // intervals (only the structuring and the renaming do): it goes
    // without them, traced or not (the trace shows what the run made).
    {"ComputeIntervals", [](Proc &p, ProcAnalysis &) { p.ComputeIntervals(); },
     "************** Intermediate Representation ****************\n", true, false},
};

} // namespace

std::vector<const char *> BuildStepNames(bool inferring)
{
    std::vector<const char *> names;
    for (const BuildStep &step : kBuildSteps)
        if (!inferring || step.inferring)
            names.push_back(step.name);
    return names;
}

void Proc::BuildIR()
{
    std::unique_ptr<ProcScope> scope;
    for (const BuildStep &step : kBuildSteps) {
        if (step.current && !scope)
            scope.reset(new ProcScope(this));
        if (!inferring || step.inferring)
            step.run(*this, analysis_);
        if (step.heading)
            TraceDump(step.heading);
    }
}

Proc *Proc::typedProc_ = nullptr;

void Proc::NoteTypedVariables() { typedProc_ = this; }

void Proc::DropTypedMark() const
{
    if (typedProc_ == this)
        typedProc_ = nullptr;
}

void Proc::ForgetTypedVariables()
{
    if (typedProc_)
        typedProc_->variables_.ForEach([](Variable *made) { made->type = nullptr; });
    typedProc_ = nullptr;
}

void Proc::ResetVariables()
{
    // The variables the procedure made start each analysis untyped: the
    // type analysis of one run must not feed the next.
    variables_.ForEach([](Variable *made) { made->type = nullptr; });
    // Each run starts from the locals the inference gave: what a run
    // added (temporaries, saved registers) or took away (locals merged
    // into a struct) is its own, so the next run prints the same.
    if (localsInferred_) {
        locals.Clear();
        for (Variable *local : inferredLocals_)
            locals.Append(local);
        return;
    }
    for (int i = locals.Count() - 1; i >= 0; --i) {
        Variable *local = locals.Items()[i];
        if (!local)
            continue;
        const VarLocation *first = local->locations.IsEmpty() ? nullptr : local->locations.Items()[0];
        if (first && first->location && first->location->kind != kLocTemp)
            continue;
        // Unlisted only: the sweep at the next build deletes it.
        locals.RemoveAt(i);
    }
}

void Proc::TranslateInstructions(BinaryFile *binary)
{
    gTempCounter = 0;
    Processor *cpu = binary ? binary->processor : nullptr;
    if (!cpu)
        return;
    MakePools();
    Section *section = nullptr;
    // On the stack: a block of this size from the heap would have the C
    // library tidy its small freed blocks first, once per procedure.
    CodeBytes bytesOfFile(*binary);
    CodeBytes *reader = &bytesOfFile;
    // The instructions that use a floating-point register stack, with the
    // file offsets of their bytes.
    std::vector<std::pair<InsnCode *, uint32_t>> floatCode;
    analysis_.floatReturnDepth = -1;
    for (BasicBlock *block : analysis_.blocks) {
        const WalkBlock *walk = block->walkerBlock;
        if (!walk || walk->size <= 0)
            continue;
        Address address = walk->start;
        // Room for the instructions a short block holds, not 128 at first.
        block->code.Reserve(walk->size < 16 ? walk->size : 16);
        for (int64_t taken = 0; taken < walk->size;) {
            if (!section || !section->ContainsAddress(address)) {
                section = binary->FindSectionByAddress(address);
                if (!section || !section->ContainsAddress(address))
                    break;
            }
            if (FileBytesFrom(*binary, *section, address) == 0)
                break;
            const int wanted = std::min(std::max(cpu->GetMaxInsnLength(), 1), kInsnBufferSize);
            InsnCode *code = NewInsnCode();
            if (!code)
                break;
            code->address = address;
            uint8_t bytes[kInsnBufferSize] = {};
            reader->Fetch(section->FileOffsetOf(address), bytes, wanted);
            cpu->GenerateCode(*code, bytes, kInsnBufferSize, analysis_.instrPool, analysis_.locPool);
            if (code->floatStack != InsnCode::kFloatStackNone)
                floatCode.push_back({code, section->FileOffsetOf(address)});
            // A length the processor leaves at 0 (or makes negative) is one
            // byte, so the walk always advances.
            if (code->length <= 0)
                code->length = 1;
            if (code->translated) {
                FetchReturnAddress(*code, *binary, *cpu);
                // Looked for after FetchReturnAddress, which may make a
                // call an assignment; the two steps it guards make no
                // slot of the global offset table.
                const CodeTargets targets = FindCodeTargets(*code);
                if (targets.constantTransfer) {
                    ReachThroughImportSlot(*code, *binary, *cpu);
                    ReachOwnExport(*code, *binary, *cpu);
                }
                if (targets.gotSlot && cpu->pic)
                    ResolveGotReferences(*code, file);
            }
            address = address + static_cast<int64_t>(code->length);
            taken += code->length;
            block->code.Append(code);
        }
    }
    if (!floatCode.empty())
        NameFloatStack(*cpu, *binary, floatCode);
    SubstituteEntryAddress(*cpu);
}

void Proc::NameFloatStack(Processor &cpu, BinaryFile &binary,
                          const std::vector<std::pair<InsnCode *, uint32_t>> &floatCode)
{
    std::vector<FloatStackBlock> graph(static_cast<size_t>(analysis_.blocks.Count()));
    std::unordered_map<const BasicBlock *, int> indexOf;
    for (int b = 0; b < analysis_.blocks.Count(); ++b)
        indexOf[analysis_.blocks.Items()[b]] = b;
    for (int b = 0; b < analysis_.blocks.Count(); ++b) {
        const BasicBlock *block = analysis_.blocks.Items()[b];
        FloatStackBlock &node = graph[static_cast<size_t>(b)];
        for (const BasicBlock *next : block->successors) {
            auto found = indexOf.find(next);
            if (found != indexOf.end())
                node.successors.push_back(found->second);
        }
        for (const InsnCode *code : block->code) {
            FloatStackStep step;
            if (code->floatStack == InsnCode::kFloatStackKnown) {
                step.kind = FloatStackStep::kStack;
                step.push = code->floatPush;
                step.need = code->floatNeed;
            } else if (code->floatStack == InsnCode::kFloatStackUnknown) {
                step.kind = FloatStackStep::kUnknown;
            } else {
                for (const MicroInstruction *m : code->items) {
                    // A call of a named routine stands for a string
                    // instruction, which leaves the stack alone.
                    if (m && m->op == kExprCall && !(m->a && m->a->kind == kLocName))
                        step.kind = FloatStackStep::kCall;
                    else if (m && m->op == kExprReturn)
                        step.kind = FloatStackStep::kReturn;
                }
            }
            node.steps.push_back(step);
        }
    }
    std::vector<std::vector<int>> depths;
    if (!SolveFloatStackDepths(graph, 0, depths))
        return;
    // The depth every reached return leaves: 1 when the procedure returns
    // a value on the stack.
    int returned = -1;
    bool agree = true;
    for (size_t b = 0; b < graph.size() && b < depths.size(); ++b)
        for (size_t s = 0; s < graph[b].steps.size() && s < depths[b].size(); ++s)
            if (graph[b].steps[s].kind == FloatStackStep::kReturn && depths[b][s] >= 0) {
                agree = agree && (returned < 0 || returned == depths[b][s]);
                returned = depths[b][s];
            }
    analysis_.floatReturnDepth = static_cast<int8_t>(agree ? returned : -1);
    std::unordered_map<const InsnCode *, int> depthOf;
    for (int b = 0; b < analysis_.blocks.Count(); ++b) {
        const BasicBlock *block = analysis_.blocks.Items()[b];
        for (int i = 0; i < block->code.Count() && static_cast<size_t>(i) < depths[static_cast<size_t>(b)].size(); ++i)
            depthOf[block->code.Items()[i]] = depths[static_cast<size_t>(b)][static_cast<size_t>(i)];
    }
    // Translated again with the depth known: the registers by place. The
    // processor forgets the depth however this ends.
    struct DepthReset {
        Processor &cpu;
        ~DepthReset() { cpu.SetFloatStackDepth(-1); }
    } reset{cpu};
    std::unique_ptr<CodeBytes> reader(new CodeBytes(binary));
    for (const auto &entry : floatCode) {
        InsnCode *code = entry.first;
        auto found = depthOf.find(code);
        if (found == depthOf.end() || found->second < 0)
            continue;
        const int length = code->length;
        uint8_t bytes[kInsnBufferSize] = {};
        reader->Fetch(entry.second, bytes, std::min(std::max(cpu.GetMaxInsnLength(), 1), kInsnBufferSize));
        cpu.SetFloatStackDepth(found->second);
        cpu.GenerateCode(*code, bytes, kInsnBufferSize, analysis_.instrPool, analysis_.locPool);
        code->length = length;
        if (code->translated && cpu.pic)
            ResolveGotReferences(*code, file);
    }
}

void Proc::FetchReturnAddress(InsnCode &code, BinaryFile &binary, Processor &cpu)
{
    if (code.Count() != 1 || !cpu.FetchesReturnAddress())
        return;
    MicroInstruction *insn = code.items.At(0);
    const Location *target = insn ? insn->a : nullptr;
    if (!insn || insn->op != kExprCall || !target || target->kind != kLocConstant || (target->flags & kLocMemory))
        return;
    uint64_t word = 0;
    if (!CodeWalker::ReadFileWord(&binary, Address(static_cast<uint64_t>(target->value)), 4, word, nullptr))
        return;
    // The bytes in the order the file holds them.
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(word >> (8 * (binary.bigEndian ? 3 - i : i)));
    const int reg = cpu.ReturnAddressFetchRegister(bytes, 4);
    if (reg < 0)
        return;
    Location *place = cpu.NewRegisterLoc(reg);
    const int size = place && place->size ? place->size : 4;
    Location *returnAddress =
        cpu.NewConstLoc(static_cast<int64_t>((code.address + static_cast<int64_t>(code.length)).Value()), size);
    if (!place || !returnAddress)
        return;
    insn->op = kExprAssign;
    insn->value = static_cast<uint8_t>(size);
    insn->flagsMask = 0;
    insn->a = place;
    insn->b = returnAddress;
    insn->c = nullptr;
}

void Proc::ReachThroughImportSlot(InsnCode &code, const BinaryFile &binary, Processor &cpu)
{
    for (MicroInstruction *insn : code.items) {
        const Location *target = insn ? insn->a : nullptr;
        if (!insn || (insn->op != kExprCall && insn->op != kExprGoto) || !target || target->kind != kLocConstant ||
            (target->flags & kLocMemory))
            continue;
        if (!CodeWalker::ImportSlotTarget(binary, Address(static_cast<uint64_t>(target->value))))
            continue;
        Location *slot = cpu.NewConstLoc(target->value, cpu.pointerSize);
        if (!slot)
            continue;
        slot->flags |= kLocMemory;
        insn->a = slot;
    }
}

void Proc::ReachOwnExport(InsnCode &code, const BinaryFile &binary, Processor &cpu)
{
    for (MicroInstruction *insn : code.items) {
        const Location *target = insn ? insn->a : nullptr;
        if (!insn || (insn->op != kExprCall && insn->op != kExprGoto) || !target || target->kind != kLocConstant ||
            (target->flags & kLocMemory))
            continue;
        Address entry;
        if (!binary.symbols.OwnExportOfStub(Address(static_cast<uint64_t>(target->value)), entry))
            continue;
        if (Location *exported = cpu.NewConstLoc(static_cast<int64_t>(entry.Value()), target->size))
            insn->a = exported;
    }
}

void Proc::SubstituteEntryAddress(const Processor &cpu)
{
    const int reg = cpu.EntryAddressRegister();
    if (reg < 0)
        return;
    BasicBlock *entry = nullptr;
    for (BasicBlock *block : analysis_.blocks) {
        if (block && block->walkerBlock && block->walkerBlock->start == Entry()) {
            entry = block;
            break;
        }
    }
    if (!entry)
        return;
    auto isRegister = [reg](const Location *loc) {
        return loc && loc->kind == kLocRegister && loc->reg == reg;
    };
    for (InsnCode *code : entry->code) {
        if (!code || !code->translated)
            continue;
        for (MicroInstruction *insn : code->items) {
            if (!insn)
                continue;
            // Operands b and c are read; a is read only as a memory
            // reference through it (a store), else written.
            for (Location *operand : {insn->b, insn->c}) {
                if (isRegister(operand) && !(operand->flags & kLocMemory)) {
                    operand->kind = kLocConstant;
                    operand->reg = 0;
                    operand->value = static_cast<int64_t>(Entry().Value());
                }
            }
            if (isRegister(insn->a) && !(insn->a->flags & kLocMemory))
                return;  // written: later reads see what the code put there
        }
    }
}

void Proc::ResolveGotReferences(InsnCode &code, BinaryFile *binary)
{
    if (!binary || !binary->gotFlag)
        return;
    for (MicroInstruction *insn : code.items) {
        if (!insn)
            continue;
        for (Location *operand : {insn->a, insn->b, insn->c}) {
            if (!operand || operand->kind != kLocGotSlot)
                continue;
            // The slot lies at the global pointer plus its offset, as the
            // code walker finds it; ReadFileWord keeps the file position.
            // Of an ELF file only a slot whose word the file fixes becomes
            // that word: the loader fills the others.
            uint64_t value = 0;
            const Address slot = binary->gpValue + operand->value;
            ELFFile *elf = dynamic_cast<ELFFile *>(binary);
            if (elf ? elf->FixedGotWord(slot.Value(), 4, value)
                    : CodeWalker::ReadFileWord(binary, slot, 4, value, nullptr)) {
                operand->kind = kLocConstant;
                operand->value = static_cast<int64_t>(value);
            } else if (elf && (CodeWalker::ImportSlotTarget(*binary, slot) ||
                               binary->symbols.FindVariableByLocation(slot))) {
                // The slot of an import the loader fills, or of a reserved
                // entry (the lazy resolver's): a read of the word at its
                // address, which names the import or the entry.
                operand->kind = kLocConstant;
                operand->value = static_cast<int64_t>(slot.Value());
                operand->flags |= kLocMemory;
            }
        }
    }
}

void Proc::BuildStatements()
{
    analysis_.maxTemp = 0;
    analysis_.minTemp = INT_MAX;
    analysis_.locations.Clear();
    analysis_.locIndex.clear();
    analysis_.locIndexed = 0;
    for (BasicBlock *block : analysis_.blocks) {
        block->statements.Reserve(block->statements.Count() + block->code.Count());
        for (InsnCode *code : block->code) {
            Statement *statement = NewStatement(kStmtExpression);
            statement->expr = NewExprTreeFrom(*code);
            statement->address = code->address;
            // A select's condition names no operands of its own: it reads
            // the flags (the frame step later takes the flag source's value).
            if (code->translated && statement->expr) {
                ExprNode *root = statement->expr->root;
                if (root && root->kind == kExprAssign && root->right && root->right->kind == kExprSelect)
                    AttachFlagsRegister(root->right->left);
            }
            if (!code->translated) {
                statement->kind = kStmtAssembly;
                ExprNode *node = NewExprNode(kExprAssembly);
                node->payload.address = code->address.Value();
                statement->expr->root = node;
            }
            block->statements.Append(statement);
        }
    }
}

// The pointer types of the access sizes met while memory references are
// made explicit, found once per size instead of by name at every access.
struct PointerTypeMemo {
    static constexpr int kSizes = 17; // 0 to 16 bytes
    Type *types[kSizes] = {};
    int pointer = 0;
};

namespace {

// The nodes of a tree, each once, in the reverse of their post-order
// (left subtree, right subtree, node). Where no node is reached twice that
// is the pre-order with the right operand first, walked directly; a tree
// that shares a node or loops, or is too large to search, takes the
// post-order list read backwards.
struct NodesLastFirst {
    // The nodes met (listed or pending) up to which a child is searched
    // for among them; a larger tree is walked with a visited set.
    static constexpr size_t kSearched = 32;

    SmallStack<ExprNode *, 64> nodes;
    SmallStack<ExprNode *, 32> pending;
    GrowableArray<ExprNode *> postOrder;

    void Collect(ExprNode *root)
    {
        nodes.clear();
        pending.clear();
        pending.push_back(root);
        // A bit for each node met, chosen by its address: a child whose
        // bit is clear was not met, so only a child whose bit is set is
        // searched for. The bits only spare searches: nodes come one
        // after another from a pool, and the address bits taken tell 64
        // neighbouring nodes of 40 bytes apart.
        uint64_t met = MetBit(root);
        while (!pending.empty()) {
            ExprNode *node = pending.back();
            pending.pop_back();
            nodes.push_back(node);
            // The right operand goes on top: it comes out first.
            if (!Take(node, node->left, met) || !Take(node, node->right, met)) {
                CollectShared(root);
                return;
            }
        }
    }

    // Puts an operand of `node` on the pending stack; false where it may
    // have been met already (or the nodes met are too many to search).
    bool Take(const ExprNode *node, ExprNode *child, uint64_t &met)
    {
        if (!child || child == node)
            return true;
        const uint64_t bit = MetBit(child);
        if (nodes.size() + pending.size() >= kSearched || ((met & bit) && Met(child)))
            return false;
        met |= bit;
        pending.push_back(child);
        return true;
    }

    static uint64_t MetBit(const ExprNode *node)
    {
        return uint64_t(1) << ((reinterpret_cast<uintptr_t>(node) >> 3) & 63);
    }

    // Whether a node was met already: every node met is listed once it
    // has been taken, or still pending.
    bool Met(const ExprNode *node) const
    {
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] == node)
                return true;
        for (size_t i = 0; i < pending.size(); ++i)
            if (pending[i] == node)
                return true;
        return false;
    }

    void CollectShared(ExprNode *root)
    {
        ExprNode::CollectNodes(root, postOrder);
        nodes.clear();
        for (int i = postOrder.Count() - 1; i >= 0; --i)
            nodes.push_back(postOrder.Items()[i]);
    }
};

} // namespace

// The entries of `locations` made for registers, for temporaries (up to a
// number far past any procedure's count) and for constants (by value, in
// a table of their own) while memory references are made explicit: the
// step empties
// the list first and only appends to it (an entry's place never changes),
// so a place met again is counted at its entry without the search. An
// entry is checked to be that place before it is counted.
struct NotedPlaces {
    // Location::Equals for the places that have slots (registers,
    // temporaries and constants), inline: most notes find their place at
    // its slot, often as the very Location listed.
    static bool SamePlace(const Location *listed, const Location *place)
    {
        if (listed == place)
            return true;
        if (!listed || listed->kind != place->kind)
            return false;
        return place->kind == kLocRegister ? listed->reg == place->reg : listed->value == place->value;
    }

    static constexpr int kRegisters = 256;
    static constexpr int kTemps = 1024;
    // Temporaries past the first kTemps (a large procedure numbers tens of
    // thousands) take slots from a list grown as they are met, up to this
    // number; those past it are searched for.
    static constexpr int64_t kMaxTemps = int64_t(1) << 20;
    int registers[kRegisters];
    int temps[kTemps];
    std::vector<int> moreTemps;
    // The constants' slots by value: open addressing, at most half full
    // (a procedure may use thousands of constants, which slots shared by
    // a hash would take from each other, each then searched for).
    struct ConstantSlot {
        int64_t value;
        int entry;
        bool used;
    };
    std::vector<ConstantSlot> constantSlots;
    size_t constantsUsed = 0;

    NotedPlaces()
    {
        std::fill(std::begin(registers), std::end(registers), -1);
        std::fill(std::begin(temps), std::end(temps), -1);
    }
    // The entry of a place in `list` where its slot tells: none where the
    // slot is empty (no place of its number, or hash, was listed), the
    // slot's entry when that is the place; -2 where the slot does not tell
    // (no slot, or another constant of the same hash).
    int EntryOf(const Location &location, const GrowableArray<ProcLocation> &list)
    {
        const int *slot = Slot(location);
        if (!slot)
            return -2;
        if (*slot < 0)
            return -1;
        return *slot < list.Count() && SamePlace(list.Items()[*slot].location, &location) ? *slot : -2;
    }
    // A use of a place its slot lists, counted as NoteLocation counts it
    // (a temporary's number widens the range in use); false, with nothing
    // changed, where the slot does not list the place. Inline: most notes
    // end here.
    bool CountListed(const Location &location, GrowableArray<ProcLocation> &list, int32_t &maxTemp,
                     int32_t &minTemp)
    {
        const int *slot = Slot(location);
        if (!slot || *slot < 0 || *slot >= list.Count())
            return false;
        ProcLocation &entry = list.Items()[*slot];
        if (!SamePlace(entry.location, &location))
            return false;
        if (location.kind == kLocTemp) {
            const int32_t number = static_cast<int32_t>(location.value);
            if (number > maxTemp)
                maxTemp = number;
            if (number < minTemp)
                minTemp = number;
        }
        ++entry.uses;
        return true;
    }
    // The slot of the place's number; none for other places.
    int *Slot(const Location &location)
    {
        if (location.kind == kLocRegister)
            return location.reg < kRegisters ? &registers[location.reg] : nullptr;
        if (location.kind == kLocTemp) {
            if (location.value >= 0 && location.value < kTemps)
                return &temps[location.value];
            if (location.value < kTemps || location.value >= kMaxTemps)
                return nullptr;
            const size_t at = static_cast<size_t>(location.value - kTemps);
            if (at >= moreTemps.size())
                moreTemps.resize(std::max(at + 1, moreTemps.size() * 2), -1);
            return &moreTemps[at];
        }
        if (location.kind == kLocConstant)
            return ConstantSlotOf(location.value);
        return nullptr;
    }
    // The slot of a constant's value, made empty (-1) the first time the
    // value is met. The pointer holds until the next call.
    int *ConstantSlotOf(int64_t value)
    {
        if ((constantsUsed + 1) * 2 > constantSlots.size())
            GrowConstants();
        const size_t mask = constantSlots.size() - 1;
        for (size_t i = ConstantHome(value, mask);; i = (i + 1) & mask) {
            ConstantSlot &slot = constantSlots[i];
            if (!slot.used) {
                slot = ConstantSlot{value, -1, true};
                ++constantsUsed;
                return &slot.entry;
            }
            if (slot.value == value)
                return &slot.entry;
        }
    }
    static size_t ConstantHome(int64_t value, size_t mask)
    {
        const uint64_t hash = static_cast<uint64_t>(value) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(hash ^ (hash >> 32)) & mask;
    }
    void GrowConstants()
    {
        std::vector<ConstantSlot> former(std::max<size_t>(32, constantSlots.size() * 2), ConstantSlot{0, -1, false});
        former.swap(constantSlots);
        const size_t mask = constantSlots.size() - 1;
        for (const ConstantSlot &slot : former) {
            if (!slot.used)
                continue;
            size_t i = ConstantHome(slot.value, mask);
            while (constantSlots[i].used)
                i = (i + 1) & mask;
            constantSlots[i] = slot;
        }
    }
};

void Proc::NoteLocationOnce(Location *location, NotedPlaces &noted)
{
    GrowableArray<ProcLocation> &list = analysis_.locations;
    if (noted.CountListed(*location, list, analysis_.maxTemp, analysis_.minTemp))
        return;
    int *slot = noted.Slot(*location);
    if (!slot) {
        NoteLocation(location);
        return;
    }
    // An empty slot: no place of its number (or of its hash, a constant)
    // was listed yet, and places of different numbers are never equal, so
    // NoteLocation would search in vain.
    if (*slot < 0) {
        // What NoteLocation does for a place it appends.
        if (location->kind == kLocTemp) {
            const int32_t number = static_cast<int32_t>(location->value);
            if (number > analysis_.maxTemp)
                analysis_.maxTemp = number;
            if (number < analysis_.minTemp)
                analysis_.minTemp = number;
        }
        *slot = list.Count();
        AppendLocation(location);
        return;
    }
    const int before = list.Count();
    NoteLocation(location);
    if (list.Count() == before + 1)
        *slot = before;
}

void Proc::MarkMemoryReferences()
{
    PointerTypeMemo pointerTypes;
    analysis_.locations.Clear();
    analysis_.locIndex.clear();
    analysis_.locIndexed = 0;
    NotedPlaces noted;
    NodesLastFirst order;
    for (BasicBlock *block : analysis_.blocks) {
        for (Statement *statement : block->statements) {
            if (!HasRoot(statement))
                continue;
            ExprNode *root = statement->expr->root;
            if (root->kind == kExprGoto)
                root->size = 32;
            // Every node is listed before any changes: a memory reference
            // made a dereference drops its operands, which are still noted.
            order.Collect(root);
            for (ExprNode *node : order.nodes) {
                if (!ExprNode::IsLocationNode(node) || !node->payload.location)
                    continue;
                Location *location = node->payload.location;
                // A memory reference becomes a dereference, which notes no
                // place of its own.
                if (location->flags & kLocMemory)
                    MemoryRefToDeref(node, &pointerTypes, &noted);
                else if (!noted.CountListed(*location, analysis_.locations, analysis_.maxTemp, analysis_.minTemp))
                    NoteLocationOnce(location, noted);
            }
        }
    }
}

ExprNode *Proc::MemoryRefToDeref(ExprNode *node, PointerTypeMemo *memo, NotedPlaces *noted)
{
    if (!node || (node->kind != kExprParamLocation && node->kind != kExprLocation))
        return node;
    Location *location = node->payload.location;
    if (!location || !(location->flags & kLocMemory))
        return node;
    const int size = node->size > 0 ? node->size : location->size;
    // The address is as wide as the processor's pointers; the access keeps
    // its own width on the cast.
    const int pointer = file && file->processor && file->processor->pointerSize > 0 ? file->processor->pointerSize : 4;
    ExprNode *cast = NewExprNode(kExprCast);
    Type *type = nullptr;
    if (memo && size >= 0 && size < PointerTypeMemo::kSizes && memo->pointer == pointer)
        type = memo->types[size];
    if (!type && file) {
        type = file->symbols.PointerType(static_cast<uint32_t>(size), static_cast<uint32_t>(pointer));
        if (memo && size >= 0 && size < PointerTypeMemo::kSizes) {
            if (memo->pointer != pointer) {
                *memo = PointerTypeMemo();
                memo->pointer = pointer;
            }
            memo->types[size] = type;
        }
    }
    // Eight bytes moved through a floating-point register are a double;
    // four are a float where the instruction names that format (else they
    // may be an int on its way to or from a conversion).
    const int bytes = file && file->processor ? file->processor->AccessBytes(size) : 0;
    const bool single = bytes == 4 && (node->flags & ExprNode::kFloatValue);
    if ((node->flags & ExprNode::kFloatAccess) && (bytes == 8 || single))
        if (Type *floating = file->symbols.FindType(single ? "float" : "double"))
            if (Type *pointerType = PrintType(floating))
                type = pointerType;
    cast->type = type;
    ExprNode *inner = NewExprNode(kExprLocation);
    inner->payload.location = location;
    inner->size = static_cast<int16_t>(pointer);
    cast->left = inner;
    node->kind = kExprDeref;
    node->payload.value = 0;
    node->left = cast;
    node->right = nullptr;

    location->flags = static_cast<uint8_t>((location->flags & ~kLocMemory) | kLocDereffed);
    location->aux = static_cast<int16_t>(location->size);
    location->size = static_cast<uint8_t>(pointer);
    // (The noted places answer most references without the place index,
    // which is then brought up to date only when a later step asks it.)
    int at = noted ? noted->EntryOf(*location, analysis_.locations) : -2;
    if (at == -2)
        at = FindLocationEntry(location);
    if (at >= 0) {
        Location *entry = analysis_.locations.Items()[at].location;
        entry->flags |= kLocDereffed;
        entry->aux = location->aux;
    }
    return node;
}

void Proc::ResolveBranchTargets()
{
    // The block starting at a target address; none outside the procedure.
    auto blockAt = [this](Address address) -> BasicBlock * { return FindBlockByAddress(address); };
    auto toLabel = [](ExprNode *node, const BasicBlock *block) {
        node->kind = kExprLabel;
        node->payload.value = 0;
        node->payload.label = block->number;
    };
    for (BasicBlock *block : analysis_.blocks) {
        for (Statement *statement : block->statements) {
            if (!HasRoot(statement) || statement->kind != kStmtExpression)
                continue;
            ExprNode *root = statement->expr->root;
            if (root->kind == kExprGoto && root->right && root->right != root) {
                // Jump-table targets, chained through their right operands.
                std::unordered_set<const ExprNode *> seen;
                for (ExprNode *target = root->right; target && seen.insert(target).second; target = target->right) {
                    if (target->kind != kExprLocation || !target->payload.location)
                        continue;
                    if (BasicBlock *to = blockAt(target->payload.location->address))
                        toLabel(target, to);
                }
                continue;
            }
            ExprNode *target = nullptr;
            if (root->kind == kExprGoto || root->kind == kExprCall)
                target = root->left;
            else if (root->kind == kExprCondGoto)
                target = root->payload.target;
            if (!target || target == root)
                continue;
            if (target->kind == kExprSymbol) {
                const Symbol *symbol = target->payload.symbol;
                if (symbol && symbol != this)
                    if (BasicBlock *to = blockAt(symbol->GetAddress()))
                        toLabel(target, to);
                continue;
            }
            if (target->kind != kExprLocation || !target->payload.location)
                continue;
            const Location *location = target->payload.location;
            if (location->kind != kLocConstant || (location->flags & kLocMemory))
                continue;
            BasicBlock *to = blockAt(Address(static_cast<uint64_t>(location->value)));
            if (!to)
                continue;
            if (to == analysis_.entryBlock) {
                target->kind = kExprSymbol;
                target->payload.symbol = this;
            } else {
                toLabel(target, to);
            }
        }
    }
}

bool Proc::EndsInTailJump(const BasicBlock *block)
{
    const WalkBlock *walk = block ? block->walkerBlock : nullptr;
    const WalkBranch *end = walk ? walk->end : nullptr;
    // An unconditional jump the walker follows nowhere inside the
    // procedure and reads no table for, or one to another procedure's
    // entry.
    if (block->owner && block->owner->TailJumpsOut(walk))
        return true;
    return end && (end->flags & kWalkJump) && !(end->flags & (kWalkConditional | kWalkCall | kWalkReturn)) &&
           end->targets.IsEmpty() && walk->successors.IsEmpty();
}

namespace {

// The address a jump goes to, as the constant a call names.
ExprNode *JumpTargetNode(Proc &proc, Address address)
{
    Location *target = proc.NewLocationAt(kLocConstant, address);
    target->value = static_cast<int64_t>(address.Value());
    target->size = static_cast<uint8_t>(proc.file && proc.file->processor ? proc.file->processor->pointerSize : 4);
    ExprNode *node = proc.NewExprNode(kExprLocation);
    node->payload.location = target;
    node->size = static_cast<int16_t>(target->size);
    proc.NoteLocationNode(node);
    return node;
}

} // namespace

void Proc::FillTailCallBlock(BasicBlock *block)
{
    const WalkBranch *jump = block->walkerBlock->end;
    if (!jump || !block->statements.IsEmpty())
        return;
    // The call of the procedure the conditional jump goes to, with this
    // procedure's return address: a call whose result this procedure
    // returns.
    ExprNode *call = NewExprNode(kExprCall);
    call->left = JumpTargetNode(*this, jump->target);
    Statement *statement = NewStatement(kStmtExpression);
    statement->address = jump->from;
    statement->expr = NewExprTree(call);
    block->statements.Append(statement);
    Statement *ret = NewStatement(kStmtExpression);
    ret->address = jump->from;
    ret->expr = NewExprTree(NewExprNode(kExprReturn));
    block->statements.Append(ret);
}

void Proc::TailJumpsToCalls()
{
    for (BasicBlock *block : analysis_.blocks) {
        if (block && block->walkerBlock && block->walkerBlock->tailStub) {
            FillTailCallBlock(block);
            continue;
        }
        if (!block || block == analysis_.exitBlock || !block->successors.IsEmpty() || !EndsInTailJump(block) ||
            block->statements.IsEmpty())
            continue;
        Statement *last = block->statements.At(block->statements.Count() - 1);
        if (!HasRoot(last) || last->kind != kStmtExpression)
            continue;
        ExprNode *root = last->expr->root;
        if (root->kind != kExprGoto || (root->right && root->right != root) || !root->left || root->left == root ||
            root->left->kind == kExprLabel)
            continue;
        // A jump through a register or slot the walker knows the target of
        // (MIPS's "lw t9,slot(gp); jr t9" through a GOT word the file
        // fixes) goes to that procedure: the call names it, as a direct
        // jump's does.
        const WalkBranch *jump = block->walkerBlock->end;
        const Location *named = root->left->kind == kExprLocation ? root->left->payload.location : nullptr;
        const bool constant = named && named->kind == kLocConstant && !(named->flags & kLocMemory);
        if (!constant && TailJumpsOut(block->walkerBlock) && jump && (jump->flags & kWalkTargetKnown)) {
            root->left = JumpTargetNode(*this, jump->target);
        }
        // The jump runs the target with this procedure's return address:
        // a call whose result this procedure returns.
        root->kind = kExprCall;
        root->right = nullptr;
        root->size = 0;
        Statement *ret = NewStatement(kStmtExpression);
        ret->address = last->address;
        ret->expr = NewExprTree(NewExprNode(kExprReturn));
        block->statements.Append(ret);
        if (analysis_.exitBlock) {
            block->successors.Append(analysis_.exitBlock);
            analysis_.exitBlock->predecessors.Append(block);
        }
    }
}

void Proc::ComputeIntervals()
{
    if (!analysis_.dominators)
        analysis_.dominators = new DominatorAnalysis;
    analysis_.dominators->Run(analysis_.blocks, analysis_.exitBlock);
    if (!IsTracing())
        return;
    for (const BlockInterval *interval : analysis_.dominators->Intervals()) {
        String line("// Interval: ");
        for (const BasicBlock *member : *interval) {
            String address;
            if (member->walkerBlock)
                member->walkerBlock->start.ToString(address);
            line.Printf("B%d %s, ", member->number, address.Text());
        }
        line << "\n";
        Trace(line.Text());
    }
}
