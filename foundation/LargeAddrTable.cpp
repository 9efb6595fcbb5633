// The radix-tree address table.
#include "foundation/LargeAddrTable.h"

#include "foundation/RegularFile.h"
#include "foundation/ReportError.h"

namespace {
// Bit positions of the 5-bit groups that select the children of the root
// and of the first, second and third node levels.
const int kLevelShifts[4] = {27, 18, 9, 0};
} // namespace

AddrPageTableEntry::~AddrPageTableEntry()
{
    // Children form a union, so leafLevel decides whether each pointer is deleted as a leaf table
    // or as a node; deleting a null child does nothing.
    for (Child &c : children) {
        if (leafLevel)
            delete c.leaf;
        else
            delete c.node;
        c.node = nullptr;
    }
}

LargeAddrTable::~LargeAddrTable() { Clear(); }

void LargeAddrTable::Clear()
{
    // With address-table debugging on, the contents are appended to the dump file before they are
    // freed.
    if (gDebugAddrTables)
        Dump();
    // Each root is unlinked and then deleted, and the node destructor frees its whole subtree.
    while (AddrPageTableEntry *root = roots_.first) {
        roots_.Remove(root);
        delete root;
    }
    count = 0;
}

PagedAddrTable *LargeAddrTable::Leaf(uint32_t a, bool make)
{
    AddrPageTableEntry *node = roots_.first;
    // Roots are only ever made with key 0, so every 32-bit address goes through the same single
    // tree.
    while (node && node->key != 0)
        node = node->next;
    if (!node) {
        if (!make)
            return nullptr;
        node = new AddrPageTableEntry;
        roots_.Append(node);
    }
    for (int level = 0; level < 4; ++level) {
        const int shift = kLevelShifts[level];
        // Five bits are taken per level, at shifts 27, 18, 9 and 0. 0x12345678 picks children 2,
        // 13, 11 and 24; bits outside these groups do not steer the path, so addresses that differ
        // only there share a leaf.
        const uint16_t i = static_cast<uint16_t>((a >> shift) & 31u);
        AddrPageTableEntry::Child &c = node->children[i];
        // At the fourth level the child is a leaf table; without `make`, a missing leaf yields
        // null.
        if (level == 3) {
            if (!c.leaf && make) {
                c.leaf = new PagedAddrTable;
                if (node->highestUsed < i)
                    node->highestUsed = i;
            }
            return c.leaf;
        }
        if (!c.node) {
            if (!make)
                return nullptr;
            c.node = new AddrPageTableEntry;
            // The key keeps the address bits above this level's group; at shift 18, for instance,
            // the low 18 bits are cleared.
            c.node->key = a & ~((uint32_t(1) << shift) - 1);
            // The node made at level 2 is the one whose children level 3 picks as leaves, so those
            // children are deleted and dumped as tables.
            c.node->leafLevel = level == 2;
            if (node->highestUsed < i)
                node->highestUsed = i;
        }
        node = c.node;
    }
    return nullptr;
}

void LargeAddrTable::Insert(Address address, void *data)
{
    // With `make` set, the path and leaf are always created, so `leaf` is non-null; only the low
    // 32 bits choose it, while the leaf receives the full address.
    PagedAddrTable *leaf = Leaf(static_cast<uint32_t>(address.Value()), true);
    leaf->Insert(address, data);
}

AddrTableSet *LargeAddrTable::FindEntry(Address address) const
{
    if (address.Value() >> 32) {
        ReportError("LargeAddrTable: not implemented for 64-bit addresses.");
        return nullptr;
    }
    // Leaf with `make` false never changes the tree, which is why this const lookup can cast away
    // const.
    PagedAddrTable *leaf =
        const_cast<LargeAddrTable *>(this)->Leaf(static_cast<uint32_t>(address.Value()), false);
    return leaf ? leaf->FindPage(address) : nullptr;
}

namespace {
void DumpNode(const AddrPageTableEntry *node, FILE *f)
{
    for (const AddrPageTableEntry::Child &c : node->children) {
        if (node->leafLevel) {
            if (c.leaf)
                c.leaf->DumpPages(f);
        } else if (c.node) {
            DumpNode(c.node, f);
        }
    }
}
} // namespace

void LargeAddrTable::Dump() const
{
    // The file is opened for appending, so successive dumps build up in the same file.
    FILE *f = OpenRegularFile(kAddrTableDumpPath, "a");
    if (!f)
        return;
    for (const AddrPageTableEntry *root = roots_.first; root; root = root->next)
        DumpNode(root, f);
    std::fclose(f);
}
