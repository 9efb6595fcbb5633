// Type: alias resolution and the member look-ups by offset and by name,
// with guards against cyclic alias chains and base-class graphs.
#include "binfile/Type.h"

#include <atomic>
#include <cstring>

static std::atomic<uint64_t> gTypeRenames{0};

void TypeName::Renamed() const
{
    if (indexed_)
        gTypeRenames.fetch_add(1, std::memory_order_relaxed);
}

uint64_t TypeRenameCount()
{
    return gTypeRenames.load(std::memory_order_relaxed);
}

namespace {

// How far base classes are followed, and how many types one search visits
// at most (a hostile file can share bases so that the tree of bases grows
// exponentially with depth).
constexpr int kMaxBaseDepth = 64;
constexpr int kMaxBaseVisits = 4096;

// The state of one search through base classes.
struct BaseSearch {
    const Type *path[kMaxBaseDepth]; // the types being searched, outermost first
    int depth = 0;
    int visits = 0;

    // Enters `type`; false at a cycle, too deep or past the visit budget.
    bool Enter(const Type *type)
    {
        if (depth >= kMaxBaseDepth || visits >= kMaxBaseVisits)
            return false;
        for (int i = 0; i < depth; ++i)
            if (path[i] == type)
                return false;
        path[depth++] = type;
        ++visits;
        return true;
    }
    void Leave() { --depth; }
};

enum class MemberMatch { kExact, kCovering };

bool Matches(const Member *member, uint32_t offset, MemberMatch match)
{
    if (match == MemberMatch::kExact || !member->type)
        return member->offset == offset;
    return member->offset <= offset &&
           static_cast<uint64_t>(offset) < static_cast<uint64_t>(member->offset) + member->type->size;
}

Member *FindByOffset(const Type *type, uint32_t offset, bool throughBases, MemberMatch match,
                     BaseSearch &search)
{
    if (!search.Enter(type))
        return nullptr;
    Member *found = nullptr;
    for (Member *member : type->members) {
        if (!member || member->offset > offset)
            break;
        if (Matches(member, offset, match)) {
            found = member;
            break;
        }
    }
    if (!found && throughBases) {
        for (Member *base : type->bases) {
            // A base that starts beyond the offset cannot hold it.
            if (!base || !base->type || base->offset > offset)
                continue;
            const Type *baseType = Type::ResolveAlias(base->type);
            if (!baseType)
                continue;
            found = FindByOffset(baseType, offset - base->offset, true, match, search);
            if (found)
                break;
        }
    }
    search.Leave();
    return found;
}

Member *FindByName(const Type *type, const char *name, bool throughBases, BaseSearch &search)
{
    if (!search.Enter(type))
        return nullptr;
    Member *found = nullptr;
    for (Member *member : type->members) {
        if (member && member->name == name) {
            found = member;
            break;
        }
    }
    if (!found && throughBases) {
        for (Member *base : type->bases) {
            if (!base)
                break;
            if (!base->type)
                continue;
            found = FindByName(base->type, name, true, search);
            if (found)
                break;
        }
    }
    search.Leave();
    return found;
}

} // namespace

const Type *Type::ResolveAlias(const Type *type)
{
    // The slow pointer moves one step for every two of `type`: meeting it
    // again means the chain is a cycle of aliases.
    const Type *slow = type;
    bool moveSlow = false;
    while (type && type->kind == kTypeAlias) {
        type = type->target;
        if (moveSlow)
            slow = slow->target;
        moveSlow = !moveSlow;
        if (type && type == slow)
            return nullptr;
    }
    return type;
}

Type *Type::ResolveAlias(Type *type)
{
    return const_cast<Type *>(ResolveAlias(static_cast<const Type *>(type)));
}

Member *Type::FindMemberAt(uint32_t offset, bool throughBases) const
{
    BaseSearch search;
    return FindByOffset(this, offset, throughBases, MemberMatch::kExact, search);
}

Member *Type::FindMemberCovering(uint32_t offset, bool throughBases) const
{
    BaseSearch search;
    return FindByOffset(this, offset, throughBases, MemberMatch::kCovering, search);
}

Member *Type::FindMemberByName(const char *name, bool throughBases) const
{
    if (!name)
        return nullptr;
    BaseSearch search;
    return FindByName(this, name, throughBases, search);
}

Member *Type::FindMemberAt(const Type *type, uint32_t offset, bool throughBases)
{
    return type ? type->FindMemberAt(offset, throughBases) : nullptr;
}

Member *Type::FindMemberCovering(const Type *type, uint32_t offset, bool throughBases)
{
    return type ? type->FindMemberCovering(offset, throughBases) : nullptr;
}
