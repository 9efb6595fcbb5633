// Fingerprints of a procedure's inference inputs and facts (a hash of
// the fields, in a fixed order).
#include "decompiler/InferenceFingerprint.h"

#include <cstring>
#include <vector>

#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "decompiler/Proc.h"
#include "decompiler/discovery/WalkRecords.h"
#include "ir/NodeSet.h"
#include "ircore/BitSet.h"
#include "ircore/Location.h"

namespace {

// A 64-bit word at a time: each word is folded in by a rotate, an xor and
// a multiplication, and the value is mixed once more when it is read.
class Hash {
public:
    // Folds in one word: the state is rotated, xored with the word and multiplied, so each word's
    // effect depends on every word folded in before it.
    Hash &Add(uint64_t value)
    {
        // The two shifts together rotate the state left by 23 bits, so no state bit is lost before
        // the xor.
        state_ = ((state_ << 23) | (state_ >> 41)) ^ value;
        state_ *= 0x9E3779B97F4A7C15ull;
        return *this;
    }
    // Hashes the pointer's numeric value and not what it points to, so objects are told apart only
    // by address, and null adds 0.
    Hash &Add(const void *pointer) { return Add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer))); }
    Hash &Add(const char *text)
    {
        const size_t length = text ? std::strlen(text) : 0;
        // The length goes in first, so "ab" then "c" folds differently from "a" then "bc"; a null
        // text and an empty one both add only 0.
        Add(static_cast<uint64_t>(length));
        for (size_t i = 0; i < length; i += 8) {
            uint64_t word = 0;
            // The last word takes only the bytes left, the rest staying zero: a 10-character text
            // folds words of 8 and then 2 bytes.
            std::memcpy(&word, text + i, length - i < 8 ? length - i : 8);
            Add(word);
        }
        return *this;
    }
    uint64_t Value() const
    {
        uint64_t h = state_;
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        h ^= h >> 31;
        // A fully mixed value of 0 is answered as 1, so a fingerprint is never 0.
        return h ? h : 1;
    }

private:
    uint64_t state_ = 0xCBF29CE484222325ull;
};

void AddLocation(Hash &hash, const Location *location)
{
    if (!location) {
        // A missing location adds this single word in place of its six fields.
        hash.Add(uint64_t{0xFFFF});
        return;
    }
    hash.Add(uint64_t{location->kind}).Add(uint64_t{location->reg}).Add(uint64_t{location->size});
    hash.Add(uint64_t{location->flags}).Add(static_cast<uint64_t>(location->value));
    hash.Add(location->address.Value()).Add(location->name.Text());
}

void AddVariables(Hash &hash, const GrowableArray<Variable *> &variables)
{
    // The count goes first so that lists of different lengths fold differently; a null entry adds
    // 0 and nothing else.
    hash.Add(static_cast<uint64_t>(variables.Count()));
    for (const Variable *variable : variables) {
        if (!variable) {
            hash.Add(uint64_t{0});
            continue;
        }
        hash.Add(variable->NameText());
        hash.Add(static_cast<uint64_t>(variable->locations.Count()));
        for (const VarLocation *place : variable->locations)
            AddLocation(hash, place ? place->location : nullptr);
    }
}

void AddSet(Hash &hash, const BitSet *set)
{
    if (!set) {
        hash.Add(uint64_t{0xFFFFFFFF});
        return;
    }
    // The bit count goes in before the words, so two sets whose words are equal but whose sizes
    // differ fold differently.
    hash.Add(uint64_t{set->nbits});
    for (uint32_t w = 0; w < set->nwords; ++w)
        hash.Add(uint64_t{set->words[w]});
}

void AddBranch(Hash &hash, const WalkBranch *branch)
{
    if (!branch) {
        hash.Add(uint64_t{0});
        return;
    }
    hash.Add(branch->from.Value()).Add(branch->next.Value()).Add(branch->target.Value());
    hash.Add(uint64_t{branch->flags}).Add(static_cast<uint64_t>(branch->targets.Count()));
    for (const Address &target : branch->targets)
        hash.Add(target.Value());
}

} // namespace

uint64_t FingerprintInferenceInputs(const Proc &proc, uint64_t run)
{
    Hash hash;
    hash.Add(run).Add(proc.Entry().Value()).Add(proc.file);
    hash.Add(proc.function).Add(proc.convention);
    hash.Add(proc.function ? static_cast<const void *>(proc.function->convention) : nullptr);
    hash.Add(uint64_t{proc.flags & (kProcIndirectCalls | kProcIndirectJumps)});
    // The procedure's own facts enter as one word, so a change to them changes the inputs too.
    hash.Add(FingerprintInferredFacts(proc));
    // The walker blocks from the entry, depth first in successor order.
    std::vector<const WalkBlock *> stack;
    NodeSet seen;
    if (proc.entryWalkerBlock)
        stack.push_back(proc.entryWalkerBlock);
    while (!stack.empty()) {
        const WalkBlock *block = stack.back();
        stack.pop_back();
        // A block reached again by another edge is hashed only once, which also ends the walk on
        // loops.
        if (!seen.Insert(block))
            continue;
        hash.Add(block->start.Value()).Add(static_cast<uint64_t>(block->size));
        AddBranch(hash, block->end);
        hash.Add(static_cast<uint64_t>(block->successors.Count()));
        // Successors are pushed last to first, so the first is popped and hashed first; every
        // edge's target start is hashed even when that block was already seen.
        for (int i = block->successors.Count() - 1; i >= 0; --i) {
            const WalkBlock *next = block->successors.Items()[i];
            hash.Add(next ? next->start.Value() : 0);
            if (next)
                stack.push_back(next);
        }
    }
    hash.Add(static_cast<uint64_t>(proc.callees.Count()));
    // A callee adds its address and, when present, its entry and current facts, so new facts for a
    // callee change this procedure's inputs.
    for (const Proc *callee : proc.callees.items) {
        hash.Add(callee);
        if (callee)
            hash.Add(callee->Entry().Value()).Add(FingerprintInferredFacts(*callee));
    }
    return hash.Value();
}

uint64_t FingerprintInferredFacts(const Proc &proc)
{
    Hash hash;
    AddVariables(hash, proc.Params());
    AddVariables(hash, proc.Locals());
    // Only the low 32 bits of each stack size count, whatever their sign.
    hash.Add(static_cast<uint64_t>(static_cast<uint32_t>(proc.paramStackSize)));
    hash.Add(static_cast<uint64_t>(static_cast<uint32_t>(proc.returnPopBytes)));
    hash.Add(static_cast<uint64_t>(static_cast<uint32_t>(proc.localStackSize)));
    hash.Add(uint64_t{proc.flags}).Add(proc.convention).Add(uint64_t{proc.variadic}).Add(uint64_t{proc.variadicRegisters});
    hash.Add(uint64_t{proc.pairParams}).Add(uint64_t{proc.pairDoubles}).Add(uint64_t{proc.pairResult});
    hash.Add(uint64_t{proc.floatRegParams}).Add(uint64_t{proc.floatStackParams});
    // The five register sets go in a fixed order; swapping two sets changes the value.
    AddSet(hash, proc.changedRegs);
    AddSet(hash, proc.savedRegs);
    AddSet(hash, proc.inputRegs);
    AddSet(hash, proc.outputRegs);
    AddSet(hash, proc.writtenRegs);
    return hash.Value();
}
