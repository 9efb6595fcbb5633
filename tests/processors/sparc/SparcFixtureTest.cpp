// The .text of real SPARC programs and a sweep of pseudo-random words
// (tests/fixtures/sparc, built by regenerate.sh) decoded word by word and
// compared with the committed `objdump -d -m sparc` listing of the same bytes.
//
// Our decoder writes a plain form (no synthetic aliases, no annul suffix,
// decimal immediates, the floating-point transfers with integer register
// names); objdump writes the assembler's aliases. Both texts are first brought
// to one layout (Canonical) and then our text is rewritten by the alias table
// kAliases below into objdump's spelling; a few rows that need the word itself
// are applied in code (RewriteByWord). The rows, in order:
//
//   ours                                  objdump
//   "... ! RDY" (state register tags)     tag dropped
//   "X + %g0"                              "X"
//   "rett [X]", "flush [X]"               "rett X", "flush X"
//   "jmpl %i7 + 8, %g0"                    "ret"
//   "jmpl %o7 + 8, %g0"                    "retl"
//   "jmpl X, %g0"                          "jmp X"
//   "jmpl X, %o7"                          "call X"
//   "restore %g0, %g0, %g0"                "restore"
//   "op N, R" (rs1 %g0 not written)        "op %g0, N, R" (not for jmpl), then:
//   "or %g0, %g0, R" / "or %g0, 0, R"      "clr R"
//   "or %g0, X, R"                         "mov X, R"
//   "or R1, 0, R2"                         "mov R1, R2"
//   "subcc X, Y, %g0"                      "cmp X, Y"
//   "andcc X, Y, %g0"                      "btst X, Y"
//   "orcc %g0, R, %g0"                     "tst R"
//   "add R, 1, R", "sub R, 1, R"          "inc R", "dec R"
//   "xnor R, %g0, R" / "xnor R1, %g0, R2"  "not R" / "not R1, R2"
//   "sub %g0, R1, R2"                      "neg R1, R2"
//   "st %g0, [A]", "stb ...", "sth ..."    "clr [A]", "clrb [A]", "clrh [A]"
//   "wr R, %g0, S" / "wr R, 0, S"          "wr R, S"
//   "wr %g0, X, S"                         "wr X, S"
//   "ba T", "fba T", "cba T"               "b T", "fb T", "cb T"
//   "[%g0 + N]", "[%g0 - N]"               "[N]", "[-N]"
//   by word: "rd R, S ! RDASR"             "rd %asrN, S" (N = rs1)
//   by word: "wr A, B, R ! WRASR"          "wr A, B, %asrN" (N = rd)
//   by word: "[A + B]N" of an op3 without alternate space
//                                          "[A + B]" (objdump ignores those bits)
//   by word: branch with the annul bit     ",a" after the mnemonic
//   by word: V9's branch with prediction, the prediction bit clear
//                                          ",pn" after the mnemonic (and ",a")
//   "stx %g0, [A]"                         "clrx [A]"
//   by word: "!UNIMP"                      "unimp N" (N = the 22-bit field)
//   "fpop1" / "fpop2" (an opf we do not name)
//                                          any FPop1 / FPop2 mnemonic with its operands
//   "cpop1" / "cpop2"                      the same mnemonic with any operands
//
// On objdump's side only the layout changes: comments after "!" and symbol
// annotations "<...>" are dropped, an alternate space written "#ASI_N" or
// "(n)" behind the address becomes the number right after "]", and the bare
// hexadecimal target of a branch on %icc, %xcc or %fccN gets its "0x".
#include <gtest/gtest.h>

// GCC 12 warns about its own std::function inside <regex> at -O1.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "processors/sparc/SparcDecodeInstr.h"
#include "processors/sparc/SparcRegisterTable.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t Be32(const std::vector<uint8_t>& b, size_t off)
{
    return (uint32_t)b[off] << 24 | (uint32_t)b[off + 1] << 16 | (uint32_t)b[off + 2] << 8 | b[off + 3];
}

uint16_t Be16(const std::vector<uint8_t>& b, size_t off)
{
    return (uint16_t)(b[off] << 8 | b[off + 1]);
}

// The .text section of a big-endian ELF32 file: address and bytes.
struct TextSection {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

bool FindText(const std::vector<uint8_t>& f, TextSection& text)
{
    if (f.size() < 52 || f[0] != 0x7F || f[1] != 'E' || f[4] != 1 || f[5] != 2)
        return false;
    uint64_t shoff = Be32(f, 32);
    uint64_t shentsize = Be16(f, 46), shnum = Be16(f, 48), shstrndx = Be16(f, 50);
    if (shentsize < 40 || shstrndx >= shnum || shoff + shnum * shentsize > f.size())
        return false;
    auto sh = [&](uint64_t i) { return shoff + i * shentsize; };
    uint64_t strOff = Be32(f, sh(shstrndx) + 16), strSize = Be32(f, sh(shstrndx) + 20);
    if (strOff + strSize > f.size())
        return false;
    for (uint64_t i = 0; i < shnum; i++) {
        uint64_t name = Be32(f, sh(i));
        if (name + 6 > strSize || std::string((const char*)&f[strOff + name]) != ".text")
            continue;
        uint64_t off = Be32(f, sh(i) + 16), size = Be32(f, sh(i) + 20);
        if (off + size > f.size())
            return false;
        text.address = Be32(f, sh(i) + 12);
        text.bytes.assign(f.begin() + off, f.begin() + off + size);
        return true;
    }
    return false;
}

// One line of the objdump listing.
struct ListingLine {
    uint32_t address;
    uint32_t word;
    std::string text;
};

std::vector<ListingLine> ReadListing(const std::string& path)
{
    std::vector<ListingLine> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        unsigned a, b0, b1, b2, b3;
        int used = 0;
        if (sscanf(line.c_str(), " %x:\t%x %x %x %x %n", &a, &b0, &b1, &b2, &b3, &used) != 5)
            continue;
        size_t tab = line.find('\t', line.find(':') + 2);
        lines.push_back({a, b0 << 24 | b1 << 16 | b2 << 8 | b3, tab == std::string::npos ? "" : line.substr(tab + 1)});
    }
    return lines;
}

// Layout shared by both texts: blanks collapsed, no blanks inside brackets,
// numbers in decimal, "+ -n" as "- n".
std::string Canonical(const std::string& in)
{
    std::string s;
    for (char c : in) {
        if (c == '\t')
            c = ' ';
        if (c == ' ' && (s.empty() || s.back() == ' '))
            continue;
        s += c;
    }
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    s = std::regex_replace(s, std::regex("\\[ "), "[");
    s = std::regex_replace(s, std::regex(" \\]"), "]");

    std::string out;
    for (size_t i = 0; i < s.size();) {
        bool boundary = i == 0 || !(isalnum((unsigned char)s[i - 1]) || s[i - 1] == '%' || s[i - 1] == '_');
        size_t j = i;
        bool negative = false;
        if (boundary && s[j] == '-' && j + 1 < s.size() && isdigit((unsigned char)s[j + 1])) {
            negative = true;
            j++;
        }
        if (!boundary || !isdigit((unsigned char)s[j])) {
            out += s[i++];
            continue;
        }
        unsigned long long v;
        size_t end = j;
        if (s.compare(j, 2, "0x") == 0) {
            end = j + 2;
            while (end < s.size() && isxdigit((unsigned char)s[end]))
                end++;
            v = std::stoull(s.substr(j + 2, end - j - 2), nullptr, 16);
        } else {
            while (end < s.size() && isdigit((unsigned char)s[end]))
                end++;
            v = std::stoull(s.substr(j, end - j));
        }
        out += (negative ? "-" : "") + std::to_string(v);
        i = end;
    }
    return std::regex_replace(out, std::regex("\\+ -"), "- ");
}

// objdump's text in the canonical layout.
std::string CleanObjdump(std::string s)
{
    size_t bang = s.find('!');
    if (bang != std::string::npos)
        s.erase(bang);
    s = std::regex_replace(s, std::regex(" <[^>]*>"), "");
    s = std::regex_replace(s, std::regex("\\] *#ASI_N"), "]4");
    s = std::regex_replace(s, std::regex("\\] *\\(([0-9]+)\\)"), "]$1");
    s = std::regex_replace(s, std::regex("(%[xi]cc|%fcc[0-3]), *([0-9a-f]+) *$"), "$1, 0x$2");
    return Canonical(s);
}

struct Alias {
    const char* pattern;
    const char* replacement;
};

#define R "(%[a-z]+[0-9]*)"
// clang-format off
const Alias kAliases[] = {
    {" ! [A-Z]+$", ""},
    {" \\+ %g0", ""},
    {"^(rett|flush) \\[(.*)\\]$", "$1 $2"},
    {"^jmpl %i7 \\+ 8, %g0$", "ret"},
    {"^jmpl %o7 \\+ 8, %g0$", "retl"},
    {"^jmpl (.*), %g0$", "jmp $1"},
    {"^jmpl (.*), %o7$", "call $1"},
    {"^restore %g0, %g0, %g0$", "restore"},
    {"^((?!jmpl)[a-z]+) (-?[0-9]+), " R "$", "$1 %g0, $2, $3"},
    {"^or %g0, %g0, " R "$", "clr $1"},
    {"^or %g0, 0, " R "$", "clr $1"},
    {"^or %g0, (.*), " R "$", "mov $1, $2"},
    {"^or " R ", 0, " R "$", "mov $1, $2"},
    {"^subcc (.*), (.*), %g0$", "cmp $1, $2"},
    {"^andcc (.*), (.*), %g0$", "btst $1, $2"},
    {"^orcc %g0, " R ", %g0$", "tst $1"},
    {"^add " R ", 1, \\1$", "inc $1"},
    {"^sub " R ", 1, \\1$", "dec $1"},
    {"^xnor " R ", %g0, \\1$", "not $1"},
    {"^xnor " R ", %g0, " R "$", "not $1, $2"},
    {"^sub %g0, " R ", " R "$", "neg $1, $2"},
    {"^st %g0, (\\[.*)$", "clr $1"},
    {"^stb %g0, (\\[.*)$", "clrb $1"},
    {"^sth %g0, (\\[.*)$", "clrh $1"},
    {"^stx %g0, (\\[.*)$", "clrx $1"},
    {"^wr " R ", (%g0|0), (%[a-z0-9]+)$", "wr $1, $3"},
    {"^wr %g0, (.*), (%[a-z0-9]+)$", "wr $1, $2"},
    {"^ba ", "b "},
    {"^fba ", "fb "},
    {"^cba ", "cb "},
    {"\\[%g0 \\+ ([0-9]+)\\]", "[$1]"},
    {"\\[%g0 - ([0-9]+)\\]", "[-$1]"},
};
// clang-format on
#undef R

const std::set<std::string> kFpop1 = {
    "fitos", "fitod", "fitoq", "fstoi", "fdtoi", "fqtoi", "fstod", "fstoq", "fdtos", "fdtoq", "fqtos",
    "fqtod", "fmovs", "fnegs", "fabss", "fsqrts", "fsqrtd", "fsqrtq", "fadds", "faddd", "faddq", "fsubs",
    "fsubd", "fsubq", "fmuls", "fmuld", "fmulq", "fdivs", "fdivd", "fdivq", "fsmuld", "fdmulq"};
const std::set<std::string> kFpop2 = {"fcmps", "fcmpd", "fcmpq", "fcmpes", "fcmped", "fcmpeq"};

// Rows that need the instruction word.
std::string RewriteByWord(std::string s, uint32_t word)
{
    unsigned op = word >> 30, op2 = (word >> 22) & 7;
    if (s == "!UNIMP")
        return "unimp " + std::to_string(word & 0x3FFFFF);
    if (op == 0 && (op2 == 2 || op2 == 6 || op2 == 7) && (word >> 29 & 1)) {
        size_t blank = s.find(' ');
        return s.substr(0, blank) + ",a" + s.substr(blank);
    }
    // V9's BPcc, BPr and FBPfcc: the annul bit, then the prediction bit
    // (19) clear.
    if (op == 0 && (op2 == 1 || op2 == 3 || op2 == 5)) {
        size_t blank = s.find(' ');
        std::string suffix = (word >> 29 & 1) ? ",a" : "";
        if (!(word >> 19 & 1))
            suffix += ",pn";
        return s.substr(0, blank) + suffix + s.substr(blank);
    }
    return s;
}

// Our text in objdump's spelling.
std::string ToObjdumpSpelling(const std::string& ours, uint32_t word)
{
    static const std::vector<std::regex> patterns = [] {
        std::vector<std::regex> v;
        for (const Alias& a : kAliases)
            v.emplace_back(a.pattern);
        return v;
    }();
    std::string s = Canonical(ours);
    unsigned op = word >> 30, op3 = (word >> 19) & 0x3F, rs1 = (word >> 14) & 31, rd = (word >> 25) & 31;
    if (op == 2 && op3 == 0x28 && s.find(" ! RDASR") != std::string::npos)
        s = "rd %asr" + std::to_string(rs1) + s.substr(s.find(','));
    if (op == 2 && op3 == 0x30 && s.find(" ! WRASR") != std::string::npos)
        s = s.substr(0, s.rfind(',')) + ", %asr" + std::to_string(rd);
    if (op == 3 && (op3 & 0x10) == 0 && !(word & 0x2000))
        s = std::regex_replace(s, std::regex("\\][0-9]+"), "]");
    for (size_t i = 0; i < patterns.size(); i++)
        s = std::regex_replace(s, patterns[i], kAliases[i].replacement);
    return RewriteByWord(s, word);
}

// True when our text and objdump's name the same instruction.
bool SameInstruction(const std::string& ours, const std::string& objdump, uint32_t word)
{
    std::string theirs = CleanObjdump(objdump);
    std::string mnemonic = theirs.substr(0, theirs.find(' '));
    if (ours == "fpop1")
        return kFpop1.count(mnemonic) != 0;
    if (ours == "fpop2")
        return kFpop2.count(mnemonic) != 0;
    if (ours == "cpop1" || ours == "cpop2")
        return mnemonic == ours;
    return ToObjdumpSpelling(ours, word) == theirs;
}

// Decodes every word of `text` and compares it with the listing `name`.objdump.
void CompareWithListing(const std::string& name, const TextSection& text)
{
    const std::string dir = std::string(ZAV_FIXTURES_DIR) + "/sparc/";
    std::vector<ListingLine> listing = ReadListing(dir + name + ".objdump");
    ASSERT_FALSE(listing.empty()) << name;
    ASSERT_EQ(listing.size() * 4, text.bytes.size()) << name << ": the listing covers all of .text";

    int differences = 0;
    for (const ListingLine& line : listing) {
        ASSERT_GE(line.address, text.address);
        size_t off = line.address - text.address;
        ASSERT_LE(off + 4, text.bytes.size());
        char ours[128];
        ASSERT_EQ(SparcDisassemble(&text.bytes[off], text.bytes.size() - off, line.address, ours, sizeof ours), 4);
        ASSERT_EQ(Be32(text.bytes, off), line.word) << "listing and file disagree at " << std::hex << line.address;
        if (!SameInstruction(ours, line.text, line.word)) {
            differences++;
            ADD_FAILURE() << name << std::hex << " 0x" << line.address << " word 0x" << line.word << ": ours \""
                          << ours << "\" -> \"" << ToObjdumpSpelling(ours, line.word) << "\", objdump \""
                          << CleanObjdump(line.text) << "\"";
        }
    }
    EXPECT_EQ(differences, 0);
}

void CompareProgram(const std::string& name)
{
    TextSection text;
    ASSERT_TRUE(FindText(ReadFile(std::string(ZAV_FIXTURES_DIR) + "/sparc/" + name), text)) << name;
    CompareWithListing(name, text);
}

TEST(SparcFixtures, BasicProgramMatchesObjdump) { CompareProgram("basic"); }
TEST(SparcFixtures, SpecialProgramMatchesObjdump) { CompareProgram("special"); }
// SPARC V8+ 64-bit register forms: ldx, stx, clrx, movcc and a branch on
// %xcc, movr.
TEST(SparcFixtures, WideRegisterProgramMatchesObjdump) { CompareProgram("wide64"); }

// Pseudo-random words of every format (make_sweep.py), raw at address 0.
TEST(SparcFixtures, WordSweepMatchesObjdump)
{
    TextSection sweep;
    sweep.bytes = ReadFile(std::string(ZAV_FIXTURES_DIR) + "/sparc/sweep.bin");
    ASSERT_GE(sweep.bytes.size(), 400u * 4);
    CompareWithListing("sweep", sweep);
}

// The alias table itself, on forms the programs do not contain.
TEST(SparcFixtures, AliasTableRows)
{
    struct {
        const char* ours;
        uint32_t word;
        const char* objdump;
    } const rows[] = {
        {"xnor %o1, %g0, %o1", 0x923A4000, "not %o1"},
        {"sub %o1, 1, %o1", 0x92226001, "dec %o1"},
        {"sub %g0, %o1, %o0", 0x90200009, "neg %o1, %o0"},
        {"orcc %g0, %o1, %g0", 0x80900009, "tst %o1"},
        {"st %g0, [%g1]", 0xC0204000, "clr [ %g1 ]"},
        {"wr %g0, 0, %tbr ! WRTBR", 0x81982000, "wr %g0, %tbr"},
        {"cba 0x00000104", 0x11C00001, "cb 0x104"},
        {"!UNIMP", 0x0000000C, "unimp 0xc"},
        {"ld [%g0], %fsr", 0xC1080000, "ld [ %g0 ], %fsr"},
        {"ldd [%fp - 8], %f10", 0xD51FBFF8, "ldd  [ %fp + -8 ], %f10"},
    };
    for (const auto& r : rows) {
        char text[128];
        sparc_decode_instr(r.word, 0x100, text, sizeof text);
        EXPECT_STREQ(text, r.ours);
        EXPECT_TRUE(SameInstruction(r.ours, r.objdump, r.word)) << r.ours << " -> " << ToObjdumpSpelling(r.ours, r.word);
    }
}

}  // namespace
