// LineTable: sorting, look-ups by address and line, and reading a line of
// the source file.
#include "binfile/LineTable.h"

#include <algorithm>
#include <cstdio>

#include "binfile/Module.h"
#include "foundation/RegularFile.h"
#include "foundation/TStream.h"

int LineTable::Add(LineInfo *info)
{
    all.Append(info);
    return all.Count();
}

void LineTable::AddLine(SourceFile *file, Address address, int32_t line)
{
    LineInfo *info = new LineInfo(file, address, line);
    if (!all.Append(info))
        delete info;
}

// Sort runs once per table in the system; a second run only takes in the
// records added since, so no record is held twice.
void LineTable::Sort()
{
    if (sortedCount_ == all.Count())
        return;
    for (int i = sortedCount_; i < all.Count(); ++i) {
        byAddress.Append(all[i]);
        byLine.Append(all[i]);
    }
    sortedCount_ = all.Count();
    std::sort(byAddress.begin(), byAddress.end(),
              [](const LineInfo *a, const LineInfo *b) { return a->address < b->address; });
    std::sort(byLine.begin(), byLine.end(),
              [](const LineInfo *a, const LineInfo *b) { return a->line < b->line; });
    const int n = byAddress.Count();
    for (int i = 0; i + 1 < n; ++i) {
        uint64_t gap = byAddress[i + 1]->address.Value() - byAddress[i]->address.Value();
        byAddress.Items()[i]->span = gap > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(gap);
    }
    if (n > 0)
        byAddress.Items()[n - 1]->span = 0;
}

// The records are in address order, so the first record that may hold the
// address is found by bisection: the last record starting at or below it,
// walked back over records of the same address (a record of span 0 holds
// nothing, so only the records at that one start can hold it).
bool LineTable::FindByAddress(Address address, GrowableArray<LineInfo *> &out) const
{
    const LineInfo *const *begin = byAddress.begin();
    const LineInfo *const *end = byAddress.end();
    auto it = std::upper_bound(begin, end, address,
                               [](Address a, const LineInfo *r) { return a < r->address; });
    if (it == begin)
        return false;
    Address at = (*(it - 1))->address;
    auto first = std::lower_bound(begin, it, at,
                                  [](const LineInfo *r, Address a) { return r->address < a; });
    // The first record of that start which holds the address, then the
    // records following it while they hold it.
    while (first != it && !(*first)->Contains(address))
        ++first;
    if (first == it)
        return false;
    for (auto p = first; p != end && (*p)->Contains(address); ++p)
        out.Append(const_cast<LineInfo *>(*p));
    return true;
}

bool LineTable::FindByLine(const SourceFile *file, int32_t line, GrowableArray<LineInfo *> &out) const
{
    int i = 0;
    const int n = byLine.Count();
    while (i < n && !(byLine[i]->file == file && byLine[i]->line >= line))
        ++i;
    if (i == n)
        return false;
    for (; i < n && byLine[i]->file == file && byLine[i]->line == line; ++i)
        out.Append(byLine[i]);
    return true;
}

void ReadSourceLine(LineInfo &info, TStream &out)
{
    const char *path = info.file ? info.file->path.Text() : "";
    FILE *f = OpenRegularFile(path, "r");
    if (!f) {
        out.Printf("Cannot open %s", path);
        return;
    }
    if (info.cachedOffset == -1) {
        info.cachedOffset = 0;
        for (int32_t l = 1; l < info.line; ++l) {
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
            long pos = std::ftell(f);
            info.cachedOffset = pos < 0 || pos > INT32_MAX ? info.cachedOffset : static_cast<int32_t>(pos);
            if (c == EOF)
                break;
        }
    }
    std::fseek(f, info.cachedOffset, SEEK_SET);
    char text[257];
    int n = 0;
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n')
        if (n < 256)
            text[n++] = static_cast<char>(c);
    text[n] = 0;
    out.Append(text);
    std::fclose(f);
}
