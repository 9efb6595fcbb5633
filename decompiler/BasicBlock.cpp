// BasicBlock: construction, release of sets and lists, and the block dumps.
#include "decompiler/BasicBlock.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "ir/InsnCode.h"
#include "decompiler/WalkRecords.h"
#include "foundation/String.h"
#include "foundation/TStream.h"
#include "ir/BitSet.h"

BasicBlock::BasicBlock(WalkBlock *walkerBlock) : walkerBlock(walkerBlock) {}

BasicBlock::~BasicBlock()
{
    FreeSets();
    loops.Clear();
    predecessors.Clear();
    successors.Clear();
    statements.Clear();
    code.DeleteAll();
}

void BasicBlock::FreeSets()
{
    useRegs = nullptr;
    defRegs = nullptr;
    liveIn = nullptr;
    liveOut = nullptr;
    delete dominatorSet;
    dominatorSet = nullptr;
    delete postDominatorSet;
    postDominatorSet = nullptr;
    delete frontierSet;
    frontierSet = nullptr;
    visited = 0;
    dominatorList.Clear();
    postDominatorList.Clear();
    domChildren.Clear();
    postDomChildren.Clear();
    frontier.Clear();
}

bool BasicBlock::AppendOnce(GrowableArray<BasicBlock *> &list, BasicBlock *block)
{
    for (int i = list.Count() - 1; i >= 0; --i)
        if (list.Items()[i] == block)
            return false;
    return list.Append(block);
}

void BasicBlock::Dump(TStream &out) const
{
    out.Printf("///////// Block %d ///////////  DFO: %3d", number, dfoNumber);
    if (walkerBlock) {
        String address;
        walkerBlock->start.ToString(address);
        out << " Addr: " << address.Text();
    }
    out << "\n";
    if (predecessors.IsEmpty() && successors.IsEmpty() && statements.IsEmpty()) {
        out << "// Dead block (no preds, no succs, no stmts)\n";
        return;
    }
    PrintList(out, "// Preds: ", predecessors);
    PrintList(out, "// Succs: ", successors);
    out.Printf("// Input Stack Offset:%-5d     Output Stack Offset: %-5d\n", stackIn, stackOut);
    const struct {
        const BitSet *set;
        const char *title;
    } sets[] = {
        {useRegs, "// Register used: "},
        {defRegs, "// Register defined: "},
        {liveIn, "// Input registers: "},
        {liveOut, "// Output registers: "},
    };
    for (const auto &entry : sets) {
        if (!entry.set)
            continue;
        BitSet::Print(entry.set, entry.title, out);
        out << "\n";
    }
}

void BasicBlock::PrintList(TStream &out, const char *title, const GrowableArray<BasicBlock *> &blocks)
{
    const std::string heading = title ? title : "";
    // The line so far; on continuation lines the title's width counts too.
    std::string line = heading;
    size_t counted = 0; // characters of the line that count towards the limit
    for (int i = 0; i < blocks.Count(); ++i) {
        char item[16];
        const BasicBlock *block = blocks.Items()[i];
        std::snprintf(item, sizeof item, "L%-3d ", block ? block->number : 0);
        line += item;
        counted += std::strlen(item);
        if (counted >= 240 && i + 1 < blocks.Count()) {
            line += "\n";
            out << line.c_str();
            line = "//";
            line.append(heading.size() > 2 ? heading.size() - 2 : 0, ' ');
            counted = line.size();
        }
    }
    line += "\n";
    out << line.c_str();
}
