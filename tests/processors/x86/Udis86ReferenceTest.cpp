// The udis86-style adapter against the reference lines of udis86 1.6's text
// (tests/fixtures/x86-text): every line's bytes must give its expected text and length.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "processors/x86/Udis86.h"

namespace {

// One reference line: the columns the adapter is checked against.
struct RefLine
{
    // Set to -1 by LoadReference for a line that could not be parsed; CheckFile asserts on it.
    int mode = 0;
    uint64_t pc = 0;
    std::string expect;
    unsigned expectLen = 0;
    std::vector<uint8_t> input;
    std::string note;
    size_t lineNo = 0;
};

// Keeps empty columns and always yields at least one column. For example, "a\t\tb" gives {"a", "",
// "b"}, and "" gives {""}.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> cols;
    size_t start = 0;
    for (;;)
    {
        size_t tab = line.find('\t', start);
        if (tab == std::string::npos)
        {
            cols.push_back(line.substr(start));
            return cols;
        }
        cols.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

// Appends to out without clearing it. An odd-length string is rejected, but a non-hex pair makes
// std::stoul throw, which fails the test as an uncaught exception.
bool ParseHexBytes(const std::string& hex, std::vector<uint8_t>& out)
{
    if (hex.size() % 2)
        return false;
    for (size_t i = 0; i < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return true;
}

// Returns an empty list when the file is absent; CheckFile's minimum-line assertion then reports
// it.
std::vector<RefLine> LoadReference(const char* name)
{
    std::vector<RefLine> lines;
    std::string path = std::string(ZAV_FIXTURES_DIR) + "/x86-text/" + name;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return lines;
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        text.append(buf, n);
    std::fclose(f);

    size_t pos = 0, lineNo = 0;
    while (pos < text.size())
    {
        size_t end = text.find('\n', pos);
        // A final line with no trailing newline is still parsed.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Counts every physical line, including blanks and comments, so failure messages point at
        // the real line in the file.
        ++lineNo;
        if (line.empty() || line[0] == '#')
            continue;
        // mode pc bytes len text source expect expect_len note input
        std::vector<std::string> cols = SplitTabs(line);
        RefLine r;
        r.lineNo = lineNo;
        // Of the ten columns only mode, pc, expect, expect_len, note and input (indexes 0, 1, 6,
        // 7, 8 and 9) are used; columns 2 to 5 are ignored.
        if (cols.size() != 10 || !ParseHexBytes(cols[9], r.input))
        {
            r.mode = -1;  // reported as a broken line
            lines.push_back(r);
            continue;
        }
        // These conversions throw on a non-numeric column instead of marking the line broken.
        r.mode = std::stoi(cols[0]);
        r.pc = std::stoull(cols[1], nullptr, 16);
        r.expect = cols[6];
        r.expectLen = unsigned(std::stoul(cols[7]));
        r.note = cols[8];
        lines.push_back(std::move(r));
    }
    return lines;
}

// Decodes every line as the x86 processor does and counts the disagreements,
// printing the first few.
void CheckFile(const char* name, size_t minLines)
{
    std::vector<RefLine> lines = LoadReference(name);
    ASSERT_GE(lines.size(), minLines) << name;
    ud_t u;
    ud_init(&u);
    size_t bad = 0;
    for (const RefLine& r : lines)
    {
        // ASSERT stops the whole file at the first broken line, so a damaged fixture cannot pass
        // partly checked.
        ASSERT_NE(r.mode, -1) << name << ":" << r.lineNo << ": malformed line";
        ud_set_mode(&u, uint8_t(r.mode));
        ud_set_pc(&u, r.pc);
        ud_set_syntax(&u, UD_SYN_INTEL);
        // The buffer is exactly the line's bytes, so a decode that needs more bytes than the line
        // has must fail rather than read past them.
        ud_set_input_buffer(&u, r.input.data(), r.input.size());
        unsigned len = ud_disassemble(&u);
        std::string text = ud_insn_asm(&u);
        if (len != r.expectLen || text != r.expect)
        {
            // Only the first 20 disagreements are printed, but bad keeps counting, and the final
            // check reports the total.
            if (++bad <= 20)
                ADD_FAILURE() << name << ":" << r.lineNo << " mode " << r.mode << " [" << r.note << "]\n"
                              << "  expected \"" << r.expect << "\" (" << r.expectLen << ")\n"
                              << "  got      \"" << text << "\" (" << len << ")";
        }
    }
    EXPECT_EQ(bad, 0u) << name << ": lines that disagree";
}

TEST(Udis86Reference, Mode32LinesAgree)
{
    CheckFile("x86-32.tsv", 21000);
}

TEST(Udis86Reference, Mode64LinesAgree)
{
    CheckFile("x86-64.tsv", 30000);
}

}  // namespace
