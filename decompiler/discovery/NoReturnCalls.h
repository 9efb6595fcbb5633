// NoReturnCalls: finds the procedures that never return to their caller
// (well-known library functions by name, and walked procedures from whose
// entry no return is reachable) and marks the calls of them, so that the
// block graph ends the path at such a call instead of running on into
// whatever follows it.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "decompiler/discovery/AddressMarks.h"
#include "foundation/Address.h"

class BinaryFile;
class CodeWalker;

class NoReturnCalls {
public:
    NoReturnCalls(CodeWalker &walker, const BinaryFile &file) : walker_(walker), file_(file) {}

    // Finds the procedures that never return and gives every direct call
    // of one of them kWalkNoReturn; in an import stub that calls the
    // dynamic linker's resolver (MIPS's lazy-binding stubs: "lw t9, ...;
    // move t7, ra; jalr t9; li t8, N"), that call as well: the resolver
    // goes on to the import itself, never back into the stub.
    void Mark();

    // Whether the name is that of a library function that never returns
    // ("exit", "abort", "__stack_chk_fail", ...), also with the leading
    // underscore of Mach-O and PE names, a version ("exit@GLIBC_2.0"), a
    // "@plt" suffix or a stdcall argument size ("_ExitProcess@4").
    static bool IsNoReturnName(const char *name);

    // The entries found to never return (after Mark).
    const std::unordered_set<uint64_t> &Entries() const { return noReturn_; }

private:
    // Rounds of the search: each finds the callers of the procedures the
    // round before found; deeper chains are left returning.
    static constexpr int kMaxRounds = 16;
    // Bytes from a stub's entry within which its resolver call lies.
    static constexpr uint64_t kMaxStubCallOffset = 32;

    // Whether a symbol at the address names a function that never returns.
    bool NamedNoReturn(Address entry) const;
    // Whether the entry is that of an import stub (which returns as its
    // import does); when its first transfer is a call, that call gets
    // kWalkNoReturn.
    bool EndStubAtResolverCall(Address entry);
    // Whether a return can be reached from the entry through jumps and
    // fall-through, calls of the procedures known so far to never return
    // ending their path. Code that cannot be followed counts as returning.
    // With `passed`, the targets of the calls the walk went past whose
    // answer rests on that list (a direct call of a procedure not in it)
    // are appended there.
    bool MayReturn(Address entry, std::vector<uint64_t> *passed = nullptr) const;
    // Whether the walk decoded an instruction at the address.
    bool Walked(Address address) const;

    CodeWalker &walker_;
    const BinaryFile &file_;
    std::unordered_set<uint64_t> noReturn_; // entry addresses
    // MayReturn's work stack and the addresses it passed, kept between
    // entries.
    mutable std::vector<Address> stack_;
    mutable AddressMarks seen_;
};
