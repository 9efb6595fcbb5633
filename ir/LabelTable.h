// LabelTable: the labels of the statement list being simplified and the
// gotos that target each of them, indexed by label number.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

class Statement;

// One label: its statement (none until seen, or once dropped) and the
// gotos that still target it.
struct LabelRecord {
    int32_t number = -1;
    Statement *label = nullptr;
    std::unordered_set<Statement *> gotos;
};

// Records are found by label number in constant time and a goto leaves its
// record in constant time, so rebuilding and simplifying stay linear in the
// number of labels and gotos. Growing reports "out of memory" and skips
// the operation.
class LabelTable {
public:
    // Forgets every record (and the room of the records, so that a small
    // table after a large one does not clear the large one's buckets).
    void Clear() { std::unordered_map<int32_t, LabelRecord>().swap(records_); }
    // The record of `number`, made when missing; none for a negative
    // number or after "out of memory".
    LabelRecord *Get(int number);
    // The record of `number`, or none.
    LabelRecord *Find(int number);
    // Notes a label statement / a goto statement (its number from its tree).
    void AddLabel(Statement *label);
    void AddGoto(Statement *go);
    // Notes that `from` (a statement other than a goto: an expression
    // statement holding a conditional goto, a goto list) targets `number`.
    void AddReference(int number, Statement *from);
    // Takes the goto out of its record.
    void RemoveGoto(Statement *go);
    // Takes `from` out of the record of `number`.
    void RemoveReference(int number, Statement *from);
    // Gotos that still target `number`.
    int GotoCount(int number);
    int Count() const { return static_cast<int>(records_.size()); }

private:
    std::unordered_map<int32_t, LabelRecord> records_;
};

// The table of the simplification that runs now (freed at program exit).
LabelTable &CurrentLabelTable();
