// CodeWalker: the recursive-descent walk, import and jump-table recognition,
// procedure creation, block splitting and linking, cross references.
#include "decompiler/discovery/CodeWalker.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "binfile/BinaryFile.h"
#include "binfile/ELFFile.h"
#include "binfile/Function.h"
#include "binfile/Section.h"
#include "binfile/SymbolTable.h"
#include "decompiler/discovery/NoReturnCalls.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"
#include "decompiler/discovery/TableJump.h"
#include "foundation/Trace.h"
#include "ircore/BitSet.h"
#include "ircore/ExprNodeKind.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "processors/CallingConvention.h"
#include "processors/Instruction.h"
#include "processors/Processor.h"
#include "processors/ShortLivedCode.h"

namespace {

// Prefix of the variables that name import slots.
// Consecutive words that decode to no instruction after which a path is
// taken to have run out of code: compiled code holds a few such words at
// most (a trap the compiler spelled as data), data read as code holds
// runs of them.
const int kInvalidRun = 4;

const char kImportPrefix[] = "__imp__";
const size_t kImportPrefixLength = sizeof kImportPrefix - 1;

// Section flags under which a table address counts as mapped data.
const uint32_t kTableSectionFlags = kSectRead | kSectWrite | kSectExecute;

// Code-map byte of an instruction: its length in the low five bits.
uint8_t CodeMapLength(int length) { return static_cast<uint8_t>(length & kCodeMapLengthMask); }

// A branch that does not end a block: a call that returns. A conditional
// call (ARM's BLGE) ends its block: its code skips the call by a jump to
// the next instruction, which starts a block of its own.
bool EndsNoBlock(const WalkBranch *branch)
{
    return branch && (branch->flags & kWalkCall) && !(branch->flags & (kWalkNoReturn | kWalkConditional));
}

// Bytes from `from` up to `to` as a block size (at least 1, at most INT_MAX).
int32_t BlockSize(Address from, Address to)
{
    uint64_t distance = to.Value() - from.Value();
    if (to <= from || distance == 0)
        return 1;
    return distance > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(distance);
}

// The first micro-instruction of the operation, or none; its index in `at`.
const MicroInstruction *FindOp(const InsnCode &code, uint32_t op, int *at = nullptr)
{
    for (int i = 0; i < code.items.Count(); ++i) {
        const MicroInstruction *m = code.items.Items()[i];
        if (m && m->op == op) {
            if (at)
                *at = i;
            return m;
        }
    }
    return nullptr;
}

// The constant slot address of a memory operand of a constant.
bool SlotAddress(const Location *operand, Address &slot)
{
    if (!operand || !(operand->flags & kLocMemory) || operand->kind != kLocConstant)
        return false;
    slot = Address(static_cast<uint64_t>(operand->value));
    return true;
}

// The imported name of the variable stored at the slot ("__imp__" plus
// the name), or none.
const char *ImportedName(const SymbolTable &symbols, Address slot)
{
    const Variable *variable = symbols.FindVariableByLocation(slot);
    if (!variable)
        return nullptr;
    const char *name = variable->NameText();
    if (strncmp(name, kImportPrefix, kImportPrefixLength) != 0)
        return nullptr;
    return name + kImportPrefixLength;
}

// Whether the call goes through the import slot of a function that never
// returns ("__imp__exit").
bool CallsNoReturnImport(const SymbolTable &symbols, const InsnCode &code)
{
    const MicroInstruction *call = FindOp(code, kExprCall);
    Address slot;
    return call && SlotAddress(call->a, slot) && NoReturnCalls::IsNoReturnName(ImportedName(symbols, slot));
}

// Gives the labels and functions of that name the slot as their address,
// unless one of them already has an absolute address; false when no such
// symbol exists.
bool RetargetImport(const SymbolTable &symbols, const char *name, Address slot)
{
    GrowableArray<Symbol *> found;
    if (!symbols.FindSymbols(name, found))
        return false;
    for (Symbol *symbol : found)
        if (symbol->location.kind == kLocAbsolute)
            return true;
    for (Symbol *symbol : found)
        symbol->location = Location(kLocAbsolute, slot);
    return true;
}

} // namespace

CodeWalker::CodeWalker()
    : labelPool_("walker.label", sizeof(WalkLabel)),
      branchPool_("walker.branch", sizeof(WalkBranch)),
      blockPool_("walker.block", sizeof(WalkBlock))
{
}

CodeWalker::~CodeWalker()
{
    // Cross references nobody read are not filled only to be dropped.
    xrefsPending_ = false;
    Reset();
    ClearXRefs();
}

void CodeWalker::SetFile(BinaryFile *file)
{
    if (file_)
        Reset();
    if (file != file_) {
        decoded_.Clear();
        tableMisses_.clear();
        namesNoString_.clear();
        noStringSection_ = nullptr;
        noStringBits_ = nullptr;
        strings_.reset();
    }
    file_ = file;
    lastSection_ = nullptr;
}

void CodeWalker::Reset()
{
    // The cross references stay over a reset: they are those of the
    // branches it drops.
    SettleXRefs();
    if (IsTracing()) {
        char text[160];
        snprintf(text, sizeof text, "Walker pools: labels %" PRIu64 ", branches %" PRIu64 ", blocks %" PRIu64
                                    " bytes\n",
                 labelPool_.TotalBytes(), branchPool_.TotalBytes(), blockPool_.TotalBytes());
        Trace(text);
    }
    for (WalkBranch *branch : madeBranches_)
        branch->~WalkBranch();
    for (WalkBlock *block : madeBlocks_)
        block->~WalkBlock();
    madeBranches_.clear();
    madeBlocks_.clear();
    jumpNotes_.clear();
    deferredTables_.clear();
    branches.Clear();
    labels.Clear();
    blocks.Clear();
    labelPool_.FreeAll();
    branchPool_.FreeAll();
    blockPool_.FreeAll();
    lastSection_ = nullptr;
    blocksBuilt_ = false;
}

// --- Records -------------------------------------------------------------

WalkLabel *CodeWalker::NewLabel(Address address, uint32_t flags)
{
    static_assert(std::is_trivially_destructible<WalkLabel>::value, "labels die with their pool");
    return new (labelPool_) WalkLabel(address, flags);
}

WalkBranch *CodeWalker::NewBranch(Address from, Address next, uint32_t flags)
{
    WalkBranch *branch = new (branchPool_) WalkBranch(from, next, flags);
    madeBranches_.push_back(branch);
    return branch;
}

WalkBlock *CodeWalker::NewBlock(Address start)
{
    WalkBlock *block = new (blockPool_) WalkBlock(start);
    madeBlocks_.push_back(block);
    return block;
}

WalkLabel *CodeWalker::FindLabel(Address address) const
{
    AddrLocation *at = labels.Find(address);
    return at ? static_cast<WalkLabel *>(at->data) : nullptr;
}

WalkBranch *CodeWalker::FindBranch(Address address) const
{
    AddrLocation *at = branches.Find(address);
    return at ? static_cast<WalkBranch *>(at->data) : nullptr;
}

WalkBlock *CodeWalker::FindBlock(Address address) const
{
    AddrLocation *at = blocks.Find(address);
    return at ? static_cast<WalkBlock *>(at->data) : nullptr;
}

const GrowableArray<Address> *CodeWalker::FindXRefs(Address target) const
{
    SettleXRefs();
    AddrLocation *at = xrefs.Find(target);
    return at ? static_cast<const GrowableArray<Address> *>(at->data) : nullptr;
}

bool CodeWalker::IsPendingLabel(Address address) const
{
    const WalkLabel *label = FindLabel(address);
    return label && (label->flags & kWalkLabelPending);
}

bool CodeWalker::InsideDecodedInsn(Address address) const
{
    if (!file_ || !file_->processor)
        return false;
    const Section *section = file_->FindSectionByAddress(address);
    if (!section || !section->HasCodeMap())
        return false;
    int longest = file_->processor->GetMaxInsnLength();
    if (longest > static_cast<int>(kCodeMapLengthMask))
        longest = kCodeMapLengthMask;
    const uint64_t inSection = address.Value() - section->start.Value();
    for (int back = 1; back < longest && static_cast<uint64_t>(back) <= inSection; ++back) {
        const int length = section->CodeMapByteAt(address - static_cast<int64_t>(back)) & kCodeMapLengthMask;
        if (length > back)
            return true;
    }
    return false;
}

bool CodeWalker::OnInsnChain(Address &cursor, Address at) const
{
    const Section *section = file_ ? file_->FindSectionByAddress(cursor) : nullptr;
    if (!section || !section->ContainsAddress(at))
        return true;
    while (cursor < at) {
        const int length = section->CodeMapByteAt(cursor) & kCodeMapLengthMask;
        // An instruction the map does not record (a branch out of every
        // section): nothing is known past it.
        if (length == 0)
            return true;
        cursor += length;
    }
    return cursor == at;
}

void CodeWalker::ClearBlockMarks()
{
    for (WalkBlock *block : madeBlocks_)
        block->visited = 0;
}

uint64_t CodeWalker::PoolBytes() const
{
    return labelPool_.TotalBytes() + branchPool_.TotalBytes() + blockPool_.TotalBytes();
}

// --- Worklist ------------------------------------------------------------

void CodeWalker::Push(Address address)
{
    if (!queued_.insert(address.Value()).second)
        return;
    if (!worklist_.Append(address))
        queued_.erase(address.Value());
}

Address CodeWalker::Pop()
{
    Address address = worklist_.At(worklist_.Count() - 1);
    worklist_.RemoveAt(worklist_.Count() - 1);
    queued_.erase(address.Value());
    return address;
}

WalkLabel *CodeWalker::QueueLabel(Address address, uint32_t kind, bool &changed)
{
    WalkLabel *label = FindLabel(address);
    if (!label && !Aligned(address))
        return nullptr;
    if (label) {
        if (label->flags & kWalkLabelPending)
            Push(address);
        uint32_t flags = kind | (label->flags & ~kWalkLabelPending);
        if (flags != label->flags) {
            label->flags = flags;
            changed = true;
        }
        return label;
    }
    label = NewLabel(address, kind);
    InsertLabel(label);
    changed = true;
    Push(address);
    return label;
}

// --- Reading the file ----------------------------------------------------

bool CodeWalker::ReadFileWord(BinaryFile *file, Address address, int size, uint64_t &value, Section **section)
{
    if (!file || (size != 2 && size != 4 && size != 8))
        return false;
    Section *holder = file->FindSectionByAddress(address);
    if (section)
        *section = holder;
    if (!holder || (holder->flags & kSectZeroFill) || !holder->ContainsAddress(address))
        return false;
    // All of the word within the section's file bytes and within the file.
    uint64_t inSection = address.Value() - holder->start.Value();
    if (inSection + static_cast<uint64_t>(size) > holder->size)
        return false;
    uint64_t offset = holder->fileOffset + inSection;
    if (offset + static_cast<uint64_t>(size) > file->fileSize)
        return false;
    uint32_t saved = file->Tell();
    if (!file->Seek(static_cast<uint32_t>(offset)))
        return false;
    value = size == 8 ? file->ReadU64() : size == 4 ? file->ReadU32() : file->ReadU16();
    file->Seek(saved);
    return true;
}

namespace {

// ImportSlotTarget for an address the section holds (none: no section does).
const char *ImportSlotIn(const BinaryFile &file, const Section *section, Address address)
{
    if (!section || (section->flags & kSectExecute))
        return nullptr;
    return ImportedName(file.symbols, address);
}

} // namespace

const char *CodeWalker::ImportSlotTarget(const BinaryFile &file, Address address)
{
    return ImportSlotIn(file, file.FindSectionByAddress(address), address);
}

bool CodeWalker::Aligned(Address address) const
{
    Processor *cpu = file_ ? file_->processor : nullptr;
    const int alignment = cpu ? cpu->GetInsnAlignment() : 1;
    if (alignment <= 1 || address.Value() % static_cast<uint64_t>(alignment) == 0)
        return true;
    // Code of an instruction set the processor does not decode has its own
    // alignment and marks (Thumb code at an odd address on ARM): it is
    // never decoded, but its procedure is still made and listed.
    return cpu && cpu->UndecodedInsnSet(address);
}

Section *CodeWalker::CodeSectionAt(Address address)
{
    if (!Aligned(address))
        return nullptr;
    Section *section = lastSection_;
    if (!section || !section->ContainsAddress(address)) {
        section = file_->FindSectionByAddress(address);
        if (!section)
            return nullptr;
        lastSection_ = section;
    }
    if (!(section->flags & kSectExecute))
        return nullptr;
    // Code is only decoded from bytes the file holds: a zero-fill section,
    // or a section that claims more bytes than the file has, ends the path
    // where its file bytes end.
    if (section->flags & kSectZeroFill)
        return nullptr;
    uint64_t offset = static_cast<uint64_t>(section->fileOffset) + (address.Value() - section->start.Value());
    if (offset >= file_->fileSize)
        return nullptr;
    return section;
}

// --- The walk ------------------------------------------------------------

bool CodeWalker::Walk(Address start)
{
    if (!file_ || !file_->processor || !Aligned(start))
        return false;
    SettleXRefs();
    bool changed = false;
    BeginWalk(start, changed);
    Drain(changed);
    return changed;
}

void CodeWalker::Drain(bool &changed)
{
    const bool tracing = IsTracing();
    for (;;) {
        while (!worklist_.IsEmpty()) {
            Address cur = Pop();
            if (tracing) {
                char text[64];
                snprintf(text, sizeof text, "Walking to 0x%08" PRIX64 "\n", cur.Value());
                Trace(text);
            }
            WalkPath(cur, changed);
        }
        if (deferredTables_.empty())
            return;
        // The first of them is recognised with nothing queued, so each
        // round settles at least one.
        std::vector<Address> deferred;
        deferred.swap(deferredTables_);
        for (const Address &at : deferred) {
            Section *section = CodeSectionAt(at);
            Instruction insn;
            if (section && DecodeAt(at, section, insn))
                WalkIndirect(insn, insn.flags, section, changed);
        }
    }
}

bool CodeWalker::Resume()
{
    if (!file_ || !file_->processor)
        return false;
    SettleXRefs();
    // The indirect branches first (WalkIndirect below adds none).
    std::vector<WalkBranch *> indirect;
    for (AddrLocation *at = branches.First(); at; at = branches.Next(at)) {
        WalkBranch *branch = static_cast<WalkBranch *>(at->data);
        if (branch && (branch->flags & kWalkIndirect))
            indirect.push_back(branch);
    }
    bool changed = false;
    for (WalkBranch *branch : indirect) {
        Section *section = CodeSectionAt(branch->from);
        Instruction insn;
        if (!section || !DecodeAt(branch->from, section, insn))
            continue;
        // A walk from scratch gives the branch the targets of the records
        // at its address in their order.
        if (file_->symbols.indirectJumps.Find(branch->from))
            branch->targets.Clear();
        WalkIndirect(insn, insn.flags, section, changed);
    }
    Drain(changed);
    return changed;
}

void CodeWalker::BeginWalk(Address start, bool &changed)
{
    WalkLabel *label = FindLabel(start);
    if (label) {
        if (label->flags & kWalkLabelPending) {
            label->flags &= ~kWalkLabelPending;
            changed = true;
        }
    } else {
        label = NewLabel(start, kWalkLabelCode);
        InsertLabel(label);
        changed = true;
    }
    for (AddrLocation *at = file_->symbols.FindSymbolAt(start); at; at = at->chain) {
        const Symbol *symbol = static_cast<const Symbol *>(at->data);
        if (!symbol)
            continue;
        bool entry = symbol->kind == kSymFunction || symbol->kind == kSymProc ||
                     (symbol->kind == kSymLabel && (static_cast<const Label *>(symbol)->flags & Label::kEntry));
        if (entry && !(label->flags & kWalkLabelEntry)) {
            label->flags |= kWalkLabelEntry;
            changed = true;
        }
    }
    Push(start);
}

bool CodeWalker::DecodeAt(Address address, Section *section, Instruction &insn, bool keep)
{
    Processor &cpu = *file_->processor;
    int fetch = cpu.GetMaxInsnLength();
    if (fetch < 1)
        fetch = 1;
    if (fetch > Instruction::kByteCount)
        fetch = Instruction::kByteCount;
    insn.address = address;
    insn.mode = cpu.pointerSize == 8 ? 64 : 32;
    if (decodedBy_ != &cpu) {
        decoded_.Clear();
        tableMisses_.clear();
        namesNoString_.clear();
        noStringSection_ = nullptr;
        noStringBits_ = nullptr;
        decodedBy_ = &cpu;
    }
    if (!file_->Seek(section->FileOffsetOf(address)))
        return false;
    file_->Read(insn.bytes, static_cast<uint32_t>(fetch));
    // Only an address the code map shows decoded can have been kept.
    if (section->CodeMapByteAt(address) != 0) {
        if (const DecodedTable::Entry *d = decoded_.Find(section, address)) {
            insn.flags = d->flags;
            insn.gotOffset = d->gotOffset;
            insn.length = d->length;
            insn.target = d->target;
            return true;
        }
    }
    cpu.DecodeFlow(insn);
    NoteNumbers(insn, section, fetch);
    // A length of 0 still moves on by one byte.
    insn.length = static_cast<uint16_t>(insn.length ? insn.length : 1);
    if (keep || insn.flags) {
        if (DecodedTable::Entry *d = decoded_.Add(section, address)) {
            d->flags = insn.flags;
            d->gotOffset = insn.gotOffset;
            d->length = insn.length;
            d->target = insn.target;
        }
    }
    return true;
}

void CodeWalker::NoteNumbers(const Instruction &insn, const Section *section, int fetched)
{
    uint64_t numbers[32];
    int count = 0;
    if (file_->processor->FlowNumbers(insn, numbers, 32, count) <= 0)
        return;
    // Only bytes the file holds for the section were read.
    if (section->fileOffset >= file_->fileSize || insn.address < section->start)
        return;
    const uint64_t held = std::min<uint64_t>(section->size, file_->fileSize - section->fileOffset);
    const uint64_t offset = insn.address.Value() - section->start.Value();
    if (offset >= held || held - offset < static_cast<uint64_t>(fetched))
        return;
    if (!strings_)
        strings_ = std::make_unique<StringStarts>(*file_, kNamedStringAbove);
    for (int i = 0; i < count; ++i)
        if (strings_->At(numbers[i]))
            return;
    if (section != noStringSection_) {
        noStringBits_ = &namesNoString_[section];
        noStringSection_ = section;
    }
    std::vector<uint64_t> &bits = *noStringBits_;
    if (bits.empty())
        bits.assign(static_cast<size_t>((held + 63) / 64), 0);
    bits[offset / 64] |= uint64_t(1) << (offset % 64);
}

int CodeWalker::LengthNamingNoString(const Section *section, Address address) const
{
    auto found = namesNoString_.find(section);
    if (found == namesNoString_.end() || address < section->start)
        return 0;
    const uint64_t offset = address.Value() - section->start.Value();
    const std::vector<uint64_t> &bits = found->second;
    if (offset / 64 >= bits.size() || !(bits[offset / 64] & (uint64_t(1) << (offset % 64))))
        return 0;
    return section->CodeMapByteAt(address) & kCodeMapLengthMask;
}

void CodeWalker::WalkPath(Address cur, bool &changed)
{
    // Code in an instruction set the processor does not decode (Thumb on
    // ARM) is not walked; its label stays, so that a procedure there is
    // made and listed all the same.
    if (file_->processor->UndecodedInsnSet(cur))
        return;
    for (;;) {
        Section *section = CodeSectionAt(cur);
        if (!section)
            return;
        uint8_t mapped = section->CodeMapByteAt(cur);
        if (mapped != 0 && !(mapped & kCodeMapMark)) {
            int length = mapped & kCodeMapLengthMask;
            cur += length ? length : 1;
            continue;
        }
        Instruction insn;
        if (!DecodeAt(cur, section, insn))
            return;
        if (insn.invalid && StartsInvalidRun(insn, section))
            return;
        const Address next = cur + insn.length;
        if (insn.flags & kInsnReturn) {
            WalkReturn(insn, section, changed);
            return;
        }
        if (!(insn.flags & (kInsnJump | kInsnCall))) {
            section->SetCodeMapByteAt(cur, CodeMapLength(insn.length));
            cur = next;
            continue;
        }
        if (!WalkTransfer(insn, section, changed))
            return;
        cur = next;
    }
}

bool CodeWalker::StartsInvalidRun(const Instruction &insn, Section *section)
{
    Address at = insn.address + insn.length;
    for (int seen = 1; seen < kInvalidRun; ++seen) {
        if (CodeSectionAt(at) != section)
            return false;
        Instruction next;
        if (!DecodeAt(at, section, next) || !next.invalid)
            return false;
        at += next.length;
    }
    return true;
}

void CodeWalker::WalkReturn(const Instruction &insn, Section *section, bool &changed)
{
    const Address cur = insn.address;
    const Address next = cur + insn.length;
    section->SetCodeMapByteAt(cur, CodeMapLength(insn.length) | kCodeMapMark);
    if (FindBranch(cur))
        return;
    if (WalkBranch *branch = NewBranch(cur, next, kWalkReturn))
        branches.Insert(cur, branch);
    changed = true;
    if (!FindLabel(next)) {
        InsertLabel(NewLabel(next, kWalkLabelPending));
        changed = true;
    }
}

bool CodeWalker::WalkTransfer(Instruction &insn, Section *section, bool &changed)
{
    Processor &cpu = *file_->processor;
    const Address cur = insn.address;
    const Address next = cur + insn.length;
    uint32_t flags = insn.flags;
    const bool isCall = (flags & kInsnCall) != 0;
    bool gotCall = false;
    if ((flags & kInsnGotCall) && cpu.pic && file_->gotFlag) {
        gotCall = true;
        Address slot = file_->gpValue + static_cast<int64_t>(insn.gotOffset);
        uint64_t word = 0;
        const ELFFile *elf = dynamic_cast<const ELFFile *>(file_);
        if (ReadFileWord(file_, slot, 4, word) || (elf && elf->ObjectGotWord(slot.Value(), word))) {
            insn.target = Address(word);
            if (word != 0)
                flags |= kInsnDirect;
        }
    }

    // A stub of one of the file's own exports: the transfer goes to the
    // export itself.
    Address exported;
    if ((flags & kInsnDirect) && !gotCall && file_->symbols.OwnExportOfStub(insn.target, exported))
        insn.target = exported;

    bool known = false; // the branch was recorded before
    // A target inside the branch itself is no code: the displacement of an
    // object file's call before relocation (0xFFFFFFFC) points there. It
    // is left as a target outside every section is.
    const bool intoItself = insn.target > cur && insn.target < next;
    // The section of a direct target, asked once for both uses below.
    const Section *targetSection =
        (flags & kInsnDirect) && !gotCall ? file_->FindSectionByAddress(insn.target) : nullptr;
    const char *imported = targetSection ? ImportSlotIn(*file_, targetSection, insn.target) : nullptr;
    if (imported) {
        // Through the import slot: an indirect transfer whose imported
        // symbols get the slot as their address.
        if (!FindBranch(cur)) {
            if (WalkBranch *branch =
                    NewBranch(cur, next, (isCall ? kWalkCall : kWalkJump) | (flags & kInsnConditional) | kWalkIndirect)) {
                // A call of an import that never returns ("exit") ends the path.
                if (isCall && NoReturnCalls::IsNoReturnName(imported))
                    branch->flags |= kWalkNoReturn;
                branches.Insert(cur, branch);
            }
            changed = true;
        }
        section->SetCodeMapByteAt(cur, CodeMapLength(insn.length) | kCodeMapMark | kCodeMapIndirect);
        RetargetImport(file_->symbols, imported, insn.target);
    } else if ((flags & kInsnDirect) && !intoItself && (gotCall || targetSection)) {
        known = WalkDirect(insn, flags, section, changed);
    } else if (flags & kInsnDirect) {
        // A target outside every section: only a branch label.
        SymbolTable &symbols = file_->symbols;
        if (!symbols.branchLabels.Find(cur)) {
            symbols.AddBranchLabel(cur);
            changed = true;
        }
        return true;
    } else {
        WalkIndirect(insn, flags, section, changed);
    }

    if (isCall) {
        const WalkBranch *branch = FindBranch(cur);
        if (branch && (branch->flags & kWalkNoReturn)) {
            // A call that never returns ends the path as a return does.
            if (!FindLabel(next)) {
                InsertLabel(NewLabel(next, kWalkLabelPending));
                changed = true;
            }
            return false;
        }
        return !known;
    }
    const bool conditional = (flags & kInsnConditional) != 0;
    if (!FindLabel(next)) {
        InsertLabel(NewLabel(next, conditional ? kWalkLabelCode : kWalkLabelPending));
        changed = true;
    }
    return conditional && !known;
}

bool CodeWalker::WalkDirect(const Instruction &insn, uint32_t flags, Section *section, bool &changed)
{
    const Address cur = insn.address;
    const uint32_t kind = (flags & kInsnCall) ? kWalkCall : kWalkJump;
    bool known = false;
    WalkBranch *branch = FindBranch(cur);
    if (branch) {
        known = true;
    } else {
        branch = NewBranch(cur, cur + insn.length, kind | (flags & kInsnConditional));
        if (branch)
            branches.Insert(cur, branch);
        changed = true;
    }
    if (branch) {
        branch->target = insn.target;
        branch->flags |= kWalkTargetKnown;
    }
    WalkLabel *label = QueueLabel(insn.target, kind, changed);
    if (!known && kind == kWalkJump)
        NoteJump(cur, label);
    section->SetCodeMapByteAt(cur, CodeMapLength(insn.length) | kCodeMapMark);
    return known;
}

void CodeWalker::WalkIndirect(const Instruction &insn, uint32_t flags, Section *section, bool &changed)
{
    Processor &cpu = *file_->processor;
    SymbolTable &symbols = file_->symbols;
    const Address cur = insn.address;
    const bool isCall = (flags & kInsnCall) != 0;
    const uint32_t kind = isCall ? kWalkCall : kWalkJump;
    WalkBranch *branch = FindBranch(cur);
    if (!branch) {
        branch = NewBranch(cur, cur + insn.length, kind | (flags & kInsnConditional) | kWalkIndirect);
        if (branch)
            branches.Insert(cur, branch);
        changed = true;
    }
    // The code map marks the instruction before the table recognition
    // looks back over the instructions that lead to it.
    section->SetCodeMapByteAt(cur, CodeMapLength(insn.length) | kCodeMapMark | kCodeMapIndirect);
    if (AddrLocation *records = symbols.indirectJumps.Find(cur)) {
        // Every record at the address gives its targets.
        std::unordered_set<uint64_t> present;
        if (branch)
            for (Address target : branch->targets)
                present.insert(target.Value());
        for (AddrLocation *at = records; at; at = at->chain) {
            const IndirectJump *jump = static_cast<const IndirectJump *>(at->data);
            if (!jump)
                continue;
            for (Address target : jump->targets) {
                WalkLabel *label = QueueLabel(target, kind, changed);
                if (branch && present.insert(target.Value()).second && branch->targets.Append(target)) {
                    changed = true;
                    if (!isCall)
                        NoteJump(cur, label);
                }
            }
        }
        if (branch)
            branch->flags |= kWalkTargetKnown;
    } else if (isCall) {
        ShortLivedCode micro("disasm.micro.indir1", "disasm.micro.loc1");
        micro.Translate(cpu, insn);
        MarkImportCall(micro.code);
        if (branch && CallsNoReturnImport(symbols, micro.code))
            branch->flags |= kWalkNoReturn;
    } else {
        ShortLivedCode micro("disasm.micro.indir", "disasm.loc.indir");
        micro.Translate(cpu, insn);
        if (MarkImportJump(micro.code, cur) || MarkTableJump(insn, section))
            changed = true;
    }
}

// --- Imports and jump tables ---------------------------------------------

void CodeWalker::MarkImportCall(const InsnCode &code)
{
    if (!file_)
        return;
    const MicroInstruction *call = FindOp(code, kExprCall);
    Address slot;
    if (!call || !SlotAddress(call->a, slot))
        return;
    if (const char *name = ImportedName(file_->symbols, slot))
        RetargetImport(file_->symbols, name, slot);
}

bool CodeWalker::MarkImportJump(const InsnCode &code, Address jump)
{
    if (!file_)
        return false;
    SymbolTable &symbols = file_->symbols;
    int at = 0;
    const MicroInstruction *go = FindOp(code, kExprGoto, &at);
    if (!go || !go->a || !(go->a->flags & kLocMemory))
        return false;

    Address slot;
    if (SlotAddress(go->a, slot)) {
        const char *name = ImportedName(symbols, slot);
        if (!name)
            return false;
        if (RetargetImport(symbols, name, slot))
            return false;
        // An import thunk: the label names it.
        symbols.AddLabel(jump, name);
        return true;
    }

    return false;
}

bool CodeWalker::InsnBefore(Address cur, const Section *section, Address &previous) const
{
    Processor &cpu = *file_->processor;
    const int minLength = cpu.GetMinInsnLength() > 0 ? cpu.GetMinInsnLength() : 1;
    int maxLength = cpu.GetMaxInsnLength();
    // A branch decoded with its delay slot spans two instructions.
    if (maxLength < 2 * minLength)
        maxLength = 2 * minLength;
    if (maxLength > static_cast<int>(kCodeMapLengthMask))
        maxLength = kCodeMapLengthMask;
    for (int length = minLength; length <= maxLength; ++length) {
        if (cur.Value() < section->start.Value() + static_cast<uint64_t>(length))
            return false;
        const Address at = cur - length;
        if ((section->CodeMapByteAt(at) & kCodeMapLengthMask) == length) {
            previous = at;
            return true;
        }
    }
    return false;
}

void CodeWalker::NoteJump(Address from, WalkLabel *to)
{
    // The notes are numbered by 32 bits: past that, they are counted still
    // but no longer kept.
    if (to && jumpNotes_.size() < UINT32_MAX) {
        jumpNotes_.push_back(JumpNote{from, to->lastJump});
        to->lastJump = static_cast<uint32_t>(jumpNotes_.size());
    }
    ++jumpsAdded_;
}

bool CodeWalker::RegisterValueBefore(int root, Address at, int64_t &value)
{
    Processor &cpu = *file_->processor;
    // Whether a call keeps the register: only when the file's convention
    // names the registers calls change and this is none of them.
    bool callsKeep = false;
    if (CallingConvention *cc = cpu.GetDefaultCallingConvention(file_)) {
        BitSet changed(static_cast<uint32_t>(std::max(cpu.GetRegisterCount(), 0)));
        cc->GetChangedRegisters(changed);
        bool any = false;
        for (uint32_t i = 0; i < changed.nbits && !any; ++i)
            any = changed.Test(i);
        callsKeep = any && root >= 0 && static_cast<uint32_t>(root) < changed.nbits &&
                    !changed.Test(static_cast<uint32_t>(root));
    }
    // Places before an instruction still to look back from, and the
    // instructions looked at.
    std::vector<Address> places{at};
    std::unordered_set<uint64_t> placed{at.Value()};
    std::unordered_set<uint64_t> looked;
    int budget = kBaseWalk;
    bool found = false;
    std::vector<Address> jumps; // the jumps to a place
    // One instruction that leads to a place: false ends the walk.
    auto lookAt = [&](Address from) {
        if (!looked.insert(from.Value()).second)
            return true;
        if (--budget < 0)
            return false;
        Section *section = CodeSectionAt(from);
        Instruction insn;
        if (!section || !DecodeAt(from, section, insn, true))
            return false;
        int64_t set = 0;
        const int effect = RegisterEffect(cpu, *file_, insn, root, set);
        if (effect < 0 || (effect > 0 && found && set != value))
            return false;
        if (effect > 0) {
            found = true;
            value = set;
            return true;
        }
        if ((insn.flags & kInsnCall) && !callsKeep)
            return false;
        if (placed.insert(from.Value()).second)
            places.push_back(from);
        return true;
    };
    while (!places.empty()) {
        const Address place = places.back();
        places.pop_back();
        const WalkLabel *label = FindLabel(place);
        if (label && (label->flags & kWalkLabelEntry))
            return false;
        Section *section = CodeSectionAt(place);
        if (!section)
            return false;
        bool reached = false;
        Address previous;
        if (InsnBefore(place, section, previous)) {
            // The instruction before goes on to this one unless it is a
            // return, a jump that always goes elsewhere or a call that
            // never returns.
            const WalkBranch *branch = FindBranch(previous);
            const bool fallsThrough =
                !branch || (branch->flags & kWalkConditional) ||
                ((branch->flags & kWalkCall) && !(branch->flags & (kWalkNoReturn | kWalkReturn)));
            if (fallsThrough) {
                reached = true;
                if (!lookAt(previous))
                    return false;
            }
        }
        if (label && label->lastJump) {
            // The jumps here, in the order they were walked.
            // More of them than the budget allows ends the walk.
            const size_t most = static_cast<size_t>(std::max(budget, 0));
            jumps.clear();
            for (uint32_t note = label->lastJump; note; note = jumpNotes_[note - 1].earlier) {
                if (jumps.size() == most)
                    return false;
                jumps.push_back(jumpNotes_[note - 1].from);
            }
            for (auto from = jumps.rbegin(); from != jumps.rend(); ++from) {
                reached = true;
                if (!lookAt(*from))
                    return false;
            }
        }
        if (!reached)
            return false;
    }
    return found;
}

void CodeWalker::WindowStarts(const Instruction &jump, Section *section, std::vector<Address> &starts)
{
    starts.clear();
    starts.reserve(kTableWindow);
    Address cur = jump.address;
    while (starts.size() < kTableWindow) {
        Address previous;
        if (!InsnBefore(cur, section, previous))
            break;
        // A return ends the code that can lead here.
        const WalkBranch *branch = FindBranch(previous);
        if (branch && (branch->flags & kWalkReturn))
            break;
        starts.push_back(previous);
        cur = previous;
    }
}

void CodeWalker::CollectWindow(const Instruction &jump, Section *section, const std::vector<Address> &starts,
                               std::vector<Instruction> &window)
{
    // Each instruction is decoded in its place in the window, nearest the
    // jump first, and the run turned round once it is complete: one array
    // of the window's length, no copy of every record at each growth.
    window.clear();
    window.reserve(starts.size() + 1);
    for (const Address &at : starts) {
        Instruction &insn = window.emplace_back();
        if (!DecodeAt(at, section, insn, true) || insn.length == 0) {
            window.pop_back();
            break;
        }
    }
    std::reverse(window.begin(), window.end());
    window.push_back(jump);
}

bool CodeWalker::MarkTableJump(const Instruction &jump, Section *section)
{
    SymbolTable &symbols = file_->symbols;
    if (symbols.indirectJumps.Find(jump.address))
        return false;
    std::vector<Address> starts;
    WindowStarts(jump, section, starts);
    // Every address counts: another chain back from the jump to the same
    // first instruction decodes to another window.
    uint64_t chain = 1469598103934665603ull;
    for (const Address &at : starts)
        chain = (chain ^ at.Value()) * 1099511628211ull;
    const std::pair<uint64_t, size_t> mapped(chain, starts.size());
    auto missed = tableMisses_.find(jump.address.Value());
    // A miss that asked for a base register is looked at again once more
    // jumps are known.
    const bool same = missed != tableMisses_.end() &&
                      (missed->second.jumpsSeen == 0 || missed->second.jumpsSeen == jumpsAdded_);
    // The addresses of a window that gave none: nothing to decode again.
    if (same && missed->second.mapped == mapped)
        return false;
    std::vector<Instruction> window;
    CollectWindow(jump, section, starts, window);
    const std::pair<uint64_t, size_t> looked(window.front().address.Value(), window.size());
    if (same && missed->second.looked == looked) {
        missed->second.mapped = mapped;
        return false;
    }
    TableJumpMatch match;
    bool asked = false;
    auto valueBefore = [this, &asked](int root, Address before, int64_t &value) {
        asked = true;
        return RegisterValueBefore(root, before, value);
    };
    if (!RecogniseTableJump(*file_->processor, *file_, window, match, valueBefore)) {
        // jumpsAdded_ is 0 only before any jump was walked: nothing to ask
        // again then either.
        tableMisses_[jump.address.Value()] = TableMiss{looked, mapped, asked ? jumpsAdded_ : 0};
        return false;
    }
    if (match.baseBefore && !worklist_.IsEmpty()) {
        deferredTables_.push_back(jump.address);
        return false;
    }
    IndirectJump *record = symbols.indirectJumps.AddJump(jump.address, match.table);
    record->mode = match.mode;
    record->rangeCount = match.count;
    Label *data = new Label(match.table);
    data->flags = Label::kData;
    data->addresses.Append(jump.address);
    symbols.AddSymbolAt(match.table, data);
    return true;
}

// --- Procedures and blocks -----------------------------------------------

bool CodeWalker::CreateProcs()
{
    if (!file_)
        return false;
    ProcList *procs = ProcList::ForFile(file_->symbols);
    bool entered = false;
    for (AddrLocation *at = labels.First(); at; at = labels.Next(at)) {
        const WalkLabel *label = static_cast<const WalkLabel *>(at->data);
        if (!label || !(label->flags & kWalkLabelEntry) || procs->FindByAddress(label->address) ||
            !Aligned(label->address))
            continue;
        if (IsTracing()) {
            String address;
            label->address.ToString(address);
            String text("Adding proc at ");
            text.Append(address.Text());
            text.Append("\n");
            Trace(text.Text());
        }
        Proc *proc = procs->AddProc(label->address);
        if (proc && proc->BindSymbol(file_, label->address))
            entered = true;
    }
    return entered;
}

void CodeWalker::BuildProcBlocks()
{
    SettleXRefs();
    blocksBuilt_ = true;
    // Calls of procedures that never return end their blocks.
    if (file_)
        NoReturnCalls(*this, *file_).Mark();
    MarkTailJumps();
    for (AddrLocation *at = labels.First(); at; at = labels.Next(at)) {
        const WalkLabel *label = static_cast<const WalkLabel *>(at->data);
        if (!label || !(label->flags & kWalkLabelEntry))
            continue;
        BuildBlockGraph(label->address);
        MarkReachableBlocks(FindBlock(label->address));
    }
    if (!file_)
        return;
    ProcList *procs = file_->symbols.Procs();
    if (!procs)
        return;
    for (int i = procs->Count() - 1; i >= 0; --i) {
        Proc *proc = procs->At(i);
        proc->entryWalkerBlock = FindBlock(proc->Entry());
        proc->exitWalkerBlock = NewBlock(Address(kExitBlockAddress));
    }
}

void CodeWalker::MarkTailJumps()
{
    for (AddrLocation *at = branches.First(); at; at = branches.Next(at)) {
        WalkBranch *branch = static_cast<WalkBranch *>(at->data);
        if (!branch || (branch->flags & (kWalkCall | kWalkReturn | kWalkIndirect)) || !(branch->flags & kWalkJump) ||
            !(branch->flags & kWalkTargetKnown))
            continue;
        const WalkLabel *target = FindLabel(branch->target);
        if (!target || !(target->flags & kWalkLabelEntry) || IsColdPart(branch->target))
            continue;
        branch->flags |= kWalkTailJump;
        if ((branch->flags & kWalkConditional) && !branch->tailStub) {
            // The taken side calls the target and returns: a block of no
            // code of its own stands for that call.
            if (WalkBlock *stub = NewBlock(branch->target)) {
                stub->size = 0;
                stub->tailStub = 1;
                stub->end = branch;
                branch->tailStub = stub;
            }
        }
    }
}

bool CodeWalker::IsColdPart(Address address) const
{
    if (!file_)
        return false;
    // GCC moves the unlikely paths of a function into "NAME.cold" (or
    // "NAME.cold.N"), a function symbol of its own that jumps back into
    // the function: a jump there stays inside the function.
    for (AddrLocation *at = file_->symbols.FindSymbolAt(address); at; at = at->chain) {
        const Symbol *symbol = static_cast<const Symbol *>(at->data);
        const char *name = symbol ? symbol->NameText() : nullptr;
        const char *cold = name ? std::strstr(name, ".cold") : nullptr;
        if (cold && (cold[5] == '\0' || cold[5] == '.'))
            return true;
    }
    return false;
}

void CodeWalker::BuildBlockGraph(Address entry)
{
    // The stack and the set of split addresses are kept between entries
    // (emptied, not freed): a file has tens of thousands of entries.
    std::vector<Address> &stack = splitStack_;
    AddressMarks &split = splitDone_;
    stack.assign(1, entry);
    split.Clear();
    bool madeAny = false;
    // Code the walk did not decode gets no block: its procedure has none.
    const Processor *cpu = file_ ? file_->processor : nullptr;
    if (cpu && cpu->UndecodedInsnSet(entry))
        return;
    while (!stack.empty()) {
        Address a = stack.back();
        stack.pop_back();
        if (cpu && cpu->UndecodedInsnSet(a))
            continue;
        // The first branch that is not a call (other than a call that never
        // returns) at or after the block start; kept while the following
        // blocks start at or before it.
        const WalkBranch *branch = nullptr;
        bool searched = false;
        while (split.Insert(a.Value())) {
            if (!searched || (branch && branch->from < a)) {
                AddrLocation *branchAt = branches.Find(a);
                if (!branchAt)
                    branchAt = branches.FindNext(a);
                while (branchAt && EndsNoBlock(static_cast<const WalkBranch *>(branchAt->data)))
                    branchAt = branches.Next(branchAt);
                branch = branchAt ? static_cast<const WalkBranch *>(branchAt->data) : nullptr;
                searched = true;
            }
            AddrLocation *labelAt = labels.FindNext(a);
            // A label inside one of the block's instructions (a jump into
            // the middle of an instruction) does not cut it: its code is
            // a block of its own when something reaches it.
            Address chain = a;
            while (labelAt && (!branch || labelAt->address < branch->next) && !OnInsnChain(chain, labelAt->address))
                labelAt = labels.Next(labelAt);
            if (labelAt && (!branch || labelAt->address < branch->next)) {
                WalkBlock *block = FindBlock(a);
                if (!block && (block = NewBlock(a)) != nullptr)
                    InsertBlock(block);
                if (block) {
                    block->size = BlockSize(a, labelAt->address);
                    madeAny = true;
                }
                a = labelAt->address; // the fall-through block
                continue;
            }
            if (!branch)
                break;
            WalkBlock *block = FindBlock(a);
            if (!block && (block = NewBlock(a)) != nullptr)
                InsertBlock(block);
            if (block) {
                block->size = BlockSize(a, branch->next);
                block->end = const_cast<WalkBranch *>(branch);
                madeAny = true;
            }
            if (branch->flags & kWalkCall) {
                // A call that never returns: nothing follows in this procedure.
            } else if (branch->flags & kWalkIndirect) {
                for (Address target : branch->targets)
                    stack.push_back(target);
            } else if (branch->flags & kWalkTargetKnown) {
                stack.push_back(branch->target);
            }
            if ((branch->flags & kWalkConditional) && !(branch->flags & kWalkReturn))
                stack.push_back(branch->next);
            break;
        }
    }
    if (!madeAny && !FindBlock(entry)) {
        if (WalkBlock *block = NewBlock(entry))
            InsertBlock(block);
    }
}

void CodeWalker::LinkSuccessors(WalkBlock *block, std::vector<WalkBlock *> &stack)
{
    // Most blocks have one or two successors; a jump table may have many.
    WalkBlock *few[4];
    std::vector<WalkBlock *> many;
    size_t count = 0;
    auto add = [&](WalkBlock *candidate) {
        if (count < 4 && many.empty()) {
            few[count++] = candidate;
            return;
        }
        if (many.empty())
            many.assign(few, few + count);
        many.push_back(candidate);
        ++count;
    };
    const WalkBranch *end = block->end;
    bool fallThrough = true;
    if (end) {
        fallThrough = false;
        if (end->flags & (kWalkReturn | kWalkNoReturn)) {
            // no successor
        } else if (end->flags & kWalkIndirect) {
            for (Address target : end->targets)
                add(FindBlock(target));
        } else if ((end->flags & kWalkTargetKnown) && !(end->flags & kWalkCall)) {
            add(FindBlock(end->target));
        }
        if (!(end->flags & (kWalkReturn | kWalkNoReturn)) && (end->flags & kWalkConditional))
            fallThrough = true;
    }
    if (fallThrough)
        add(FindBlock(block->start + block->size));
    WalkBlock *const *candidates = many.empty() ? few : many.data();

    // Each successor once (a jump table may list one target many times over
    // and point at the fall-through block too). A jump table's list takes
    // its room at once rather than doubling into it.
    block->successors.Reserve(static_cast<int>(count));
    std::unordered_set<const WalkBlock *> linked;
    for (size_t i = 0; i < count; ++i) {
        WalkBlock *next = candidates[i];
        if (!next)
            continue;
        // A short list is searched; a long one (a jump table) is hashed.
        if (count <= 8) {
            bool seen = false;
            for (size_t j = 0; j < i && !seen; ++j)
                seen = candidates[j] == next;
            if (seen)
                continue;
        } else if (!linked.insert(next).second) {
            continue;
        }
        block->successors.Append(next);
        next->predecessors.Append(block);
        if (!next->visited)
            stack.push_back(next);
    }
}

void CodeWalker::MarkReachableBlocks(WalkBlock *block)
{
    if (!block)
        return;
    std::vector<WalkBlock *> stack{block};
    while (!stack.empty()) {
        WalkBlock *at = stack.back();
        stack.pop_back();
        if (at->visited)
            continue;
        at->visited = 1;
        LinkSuccessors(at, stack);
    }
}

// --- Cross references ----------------------------------------------------

void CodeWalker::ClearXRefs()
{
    for (AddrLocation *at = xrefs.First(); at; at = xrefs.Next(at))
        delete static_cast<GrowableArray<Address> *>(at->data);
    xrefs.Clear();
}

void CodeWalker::ComputeXRefs()
{
    ClearXRefs();
    xrefsPending_ = true;
}

void CodeWalker::SettleXRefs() const
{
    if (!xrefsPending_)
        return;
    xrefsPending_ = false;
    // Filling the table once is no change a reader can see: the answers
    // are those ComputeXRefs would have given had it filled it at once.
    PagedAddrTable &xrefs = const_cast<CodeWalker *>(this)->xrefs;
    // Branches come in ascending address order, so a source address already
    // in a target's list can only be its last entry.
    auto add = [&xrefs](Address target, Address from) {
        GrowableArray<Address> *list = nullptr;
        if (AddrLocation *at = xrefs.Find(target)) {
            list = static_cast<GrowableArray<Address> *>(at->data);
        } else {
            list = new GrowableArray<Address>;
            xrefs.Insert(target, list);
        }
        if (list->IsEmpty() || list->At(list->Count() - 1) != from)
            list->Append(from);
    };
    for (AddrLocation *at = branches.First(); at; at = branches.Next(at)) {
        const WalkBranch *branch = static_cast<const WalkBranch *>(at->data);
        if (!branch)
            continue;
        if (branch->flags & kWalkIndirect) {
            for (int i = branch->targets.Count() - 1; i >= 0; --i)
                add(branch->targets.Items()[i], branch->from);
        } else if (branch->flags & kWalkTargetKnown) {
            // Returns have no target: they refer to nothing.
            add(branch->target, branch->from);
        }
    }
}
