// LabelTable: records by label number, gotos removed in constant time.
#include "ir/LabelTable.h"

#include <new>

#include "foundation/ReportError.h"
#include "ir/Statement.h"

LabelRecord *LabelTable::Get(int number)
{
    if (number < 0)
        return nullptr;
    try {
        // operator[] makes a default record when the number is missing, and growing the map can
        // throw bad_alloc, which is reported here and answered with none.
        LabelRecord &record = records_[number];
        // A newly made record starts at number -1, so it gets its number here; writing it again on
        // an existing record changes nothing.
        record.number = number;
        return &record;
    } catch (const std::bad_alloc &) {
        ReportError("out of memory");
        return nullptr;
    }
}

LabelRecord *LabelTable::Find(int number)
{
    auto found = records_.find(number);
    return found == records_.end() ? nullptr : &found->second;
}

void LabelTable::AddLabel(Statement *label)
{
    // A negative label number or a failed allocation gives no record, and the label is then not
    // noted.
    if (LabelRecord *record = Get(Statement::LabelOf(label)))
        record->label = label;
}

void LabelTable::AddGoto(Statement *go)
{
    AddReference(Statement::LabelOf(go), go);
}

void LabelTable::AddReference(int number, Statement *from)
{
    LabelRecord *record = Get(number);
    if (!record)
        return;
    try {
        // A set, so noting the same statement twice keeps one entry and GotoCount counts distinct
        // statements.
        record->gotos.insert(from);
    } catch (const std::bad_alloc &) {
        ReportError("out of memory");
    }
}

void LabelTable::RemoveGoto(Statement *go)
{
    RemoveReference(Statement::LabelOf(go), go);
}

void LabelTable::RemoveReference(int number, Statement *from)
{
    // Find rather than Get, so removing from a number never seen makes no record.
    if (LabelRecord *record = Find(number))
        record->gotos.erase(from);
}

int LabelTable::GotoCount(int number)
{
    LabelRecord *record = Find(number);
    return record ? static_cast<int>(record->gotos.size()) : 0;
}

LabelTable &CurrentLabelTable()
{
    static LabelTable table;
    return table;
}
