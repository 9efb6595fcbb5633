// StatementList: the indentation of the statement printer.
#include "ir/StatementList.h"

#include <cstring>

#include "foundation/TStream.h"

namespace {

// 4 blanks for each of the kMaxIndent levels.
const char kBlanks[] =
    "                                                                "
    "                                                                "
    "                                                                "
    "                                                            ";
// The string holds 64+64+64+60 = 252 blanks, which is 4 × 63, one group of four for each level.
static_assert(sizeof kBlanks - 1 == 4 * StatementList::kMaxIndent, "one row of blanks per level");

// Returns a pointer into the tail of kBlanks, so the text from it to the end is exactly 4 × level
// blanks. Level 2 gives kBlanks+244, which is 8 blanks; out-of-range levels are clamped first.
const char *IndentText(int level)
{
    if (level < 0)
        level = 0;
    if (level > StatementList::kMaxIndent)
        level = StatementList::kMaxIndent;
    return kBlanks + sizeof kBlanks - 1 - 4 * level;
}

} // namespace

void StatementList::PrintIndent(TStream &out, int level)
{
    out.Append(IndentText(level));
}

void StatementList::PrintIndent(std::string &out, int level)
{
    const char *text = IndentText(level);
    // The length is taken as the distance to the end of kBlanks rather than by strlen.
    out.append(text, static_cast<size_t>(kBlanks + sizeof kBlanks - 1 - text));
}
