// NoReturnCalls: the procedures that never return, by name and by their
// walked code, and the marking of the calls of them.
#include "decompiler/discovery/NoReturnCalls.h"

#include <cstring>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "decompiler/discovery/CodeWalker.h"

namespace {

// Library functions that never return to their caller.
constexpr const char *kNoReturnNames[] = {
    "exit", "_exit", "_Exit", "abort", "quick_exit", "__assert_fail", "__assert_perror_fail",
    "__assert_rtn", "__assert", "_assert", "__stack_chk_fail", "__stack_chk_fail_local",
    "__chk_fail", "__fortify_fail", "__libc_fatal", "longjmp", "_longjmp", "siglongjmp",
    "__longjmp_chk", "pthread_exit", "thrd_exit", "err", "errx", "verr", "verrx",
    "__cxa_throw", "__cxa_rethrow", "__cxa_bad_cast", "__cxa_bad_typeid",
    "__cxa_throw_bad_array_new_length", "_Unwind_Resume", "_ZSt9terminatev",
    "__gxx_personality_terminate", "ExitProcess", "ExitThread", "FatalExit", "FatalAppExitA",
    "FatalAppExitW", "__report_gsfailure", "_invalid_parameter_noinfo_noreturn",
    "__security_check_cookie_failure", "__fastfail",
};

// Characters of the longest of them.
constexpr size_t LongestName()
{
    size_t longest = 0;
    for (const char *known : kNoReturnNames) {
        size_t length = 0;
        while (known[length])
            ++length;
        if (length > longest)
            longest = length;
    }
    return longest;
}
constexpr size_t kLongestName = LongestName();

// Whether the `length` characters at `name` spell one of the names above.
bool InList(const char *name, size_t length)
{
    for (const char *known : kNoReturnNames)
        if (std::strncmp(name, known, length) == 0 && known[length] == '\0')
            return true;
    return false;
}

} // namespace

bool NoReturnCalls::IsNoReturnName(const char *name)
{
    if (!name || !*name)
        return false;
    // A version or stub suffix: "exit@GLIBC_2.0", "exit@plt", "_ExitProcess@4".
    const char *at = std::strchr(name, '@');
    const size_t length = at ? static_cast<size_t>(at - name) : std::strlen(name);
    // No name in the list is longer: a mangled C++ name is ruled out
    // without comparing.
    if (length > kLongestName + 1)
        return false;
    if (InList(name, length))
        return true;
    // The underscore that Mach-O and 32-bit PE put before C names.
    return length > 1 && name[0] == '_' && InList(name + 1, length - 1);
}

bool NoReturnCalls::NamedNoReturn(Address entry) const
{
    for (AddrLocation *at = file_.symbols.FindSymbolAt(entry); at; at = at->chain) {
        const Symbol *symbol = static_cast<const Symbol *>(at->data);
        if (symbol && symbol->kind != kSymVariable && IsNoReturnName(symbol->NameText()))
            return true;
    }
    return false;
}

bool NoReturnCalls::EndStubAtResolverCall(Address entry)
{
    bool stub = false;
    for (AddrLocation *at = file_.symbols.FindSymbolAt(entry); at && !stub; at = at->chain) {
        const Symbol *symbol = static_cast<const Symbol *>(at->data);
        stub = symbol && symbol->kind == kSymLabel && (static_cast<const Label *>(symbol)->flags & Label::kImportStub);
    }
    if (!stub)
        return false;
    AddrLocation *at = walker_.branches.Find(entry);
    if (!at)
        at = walker_.branches.FindNext(entry);
    WalkBranch *branch = at ? static_cast<WalkBranch *>(at->data) : nullptr;
    if (branch && (branch->flags & kWalkCall) && branch->from.Value() >= entry.Value() &&
        branch->from.Value() - entry.Value() < kMaxStubCallOffset)
        branch->flags |= kWalkNoReturn;
    return true;
}

bool NoReturnCalls::Walked(Address address) const
{
    const Section *section = file_.FindSectionByAddress(address);
    return section && section->ContainsAddress(address) && section->CodeMapByteAt(address) != 0;
}

bool NoReturnCalls::MayReturn(Address entry, std::vector<uint64_t> *passed) const
{
    std::vector<Address> &stack = stack_;
    stack.assign(1, entry);
    AddressMarks &seen = seen_;
    seen.Clear();
    while (!stack.empty()) {
        Address a = stack.back();
        stack.pop_back();
        // Straight on from `a` to the first branch that is not an
        // ordinary call.
        while (seen.Insert(a.Value())) {
            if (!Walked(a))
                return true;
            AddrLocation *at = walker_.branches.Find(a);
            if (!at)
                at = walker_.branches.FindNext(a);
            const WalkBranch *branch = at ? static_cast<const WalkBranch *>(at->data) : nullptr;
            if (!branch)
                return true;
            if (branch->flags & kWalkReturn)
                return true;
            if (branch->flags & kWalkCall) {
                const bool ends = (branch->flags & kWalkNoReturn) ||
                                  ((branch->flags & kWalkTargetKnown) && !(branch->flags & kWalkIndirect) &&
                                   noReturn_.count(branch->target.Value()));
                if (ends)
                    break;
                if (passed && (branch->flags & kWalkTargetKnown) && !(branch->flags & kWalkIndirect))
                    passed->push_back(branch->target.Value());
                a = branch->next;
                continue;
            }
            if (branch->flags & kWalkIndirect) {
                // A jump through a register or memory with no known
                // targets may be a tail call: it may return.
                if (!(branch->flags & kWalkTargetKnown) || branch->targets.IsEmpty())
                    return true;
                for (Address target : branch->targets)
                    stack.push_back(target);
            } else if (branch->flags & kWalkTargetKnown) {
                stack.push_back(branch->target);
            }
            if (branch->flags & kWalkConditional)
                stack.push_back(branch->next);
            break;
        }
    }
    return false;
}

void NoReturnCalls::Mark()
{
    noReturn_.clear();
    std::vector<Address> entries;
    for (AddrLocation *at = walker_.labels.First(); at; at = walker_.labels.Next(at)) {
        const WalkLabel *label = static_cast<const WalkLabel *>(at->data);
        if (!label || !(label->flags & kWalkLabelEntry))
            continue;
        if (NamedNoReturn(label->address))
            noReturn_.insert(label->address.Value());
        else if (!EndStubAtResolverCall(label->address))
            entries.push_back(label->address);
    }
    // Each round finds the procedures that end only in calls of those
    // found so far (or in endless loops); the others may return.
    // An entry found to return keeps that answer while none of the calls
    // its walk went past is found never to return: the walk would take
    // the same way again (nothing else it reads changes meanwhile).
    std::vector<std::vector<uint64_t>> passed(entries.size());
    std::vector<uint8_t> returns(entries.size(), 0);
    auto stillReturns = [this](const std::vector<uint64_t> &targets) {
        for (uint64_t target : targets)
            if (noReturn_.count(target))
                return false;
        return true;
    };
    for (int round = 0; round < kMaxRounds; ++round) {
        bool found = false;
        for (size_t i = 0; i < entries.size(); ++i) {
            const Address entry = entries[i];
            if (noReturn_.count(entry.Value()) || (returns[i] && stillReturns(passed[i])))
                continue;
            passed[i].clear();
            returns[i] = MayReturn(entry, &passed[i]) ? 1 : 0;
            if (returns[i])
                continue;
            std::vector<uint64_t>().swap(passed[i]);
            noReturn_.insert(entry.Value());
            found = true;
        }
        if (!found)
            break;
    }
    if (noReturn_.empty())
        return;
    for (AddrLocation *at = walker_.branches.First(); at; at = walker_.branches.Next(at)) {
        WalkBranch *branch = static_cast<WalkBranch *>(at->data);
        if (branch && (branch->flags & kWalkCall) && (branch->flags & kWalkTargetKnown) &&
            !(branch->flags & kWalkIndirect) && noReturn_.count(branch->target.Value()))
            branch->flags |= kWalkNoReturn;
    }
}
