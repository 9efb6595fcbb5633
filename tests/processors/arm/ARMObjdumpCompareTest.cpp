// Compares the decoder with objdump ("-D -b binary -m arm") on a sweep of
// instruction words and on the .text of small ARM programs. The listings are
// committed beside the fixtures (tests/fixtures/arm/regenerate.sh), so no
// objdump is needed here.
//
// Both texts are brought to one form before comparing. The decoder's own text
// forms and objdump's differ in these documented ways:
//
// | decoder                           | objdump                            | common form              |
// |-----------------------------------|------------------------------------|--------------------------|
// | MOVEQS (condition, then suffix)   | movseq (suffix, then condition)    | movseq                   |
// | ADFEQDZ, LDFEQE (FPA)             | adfeqdz, ldfeqe                    | unchanged, lower case    |
// | TEQP (compare writing pc)         | teq                                | teq                      |
// | STMFD/LDMFD/...EA/ED/FA on sp     | push, pop, stmdb, ldm              | stmdb sp!, ldmia sp!     |
// | LDMIA, STMIA                      | ldm, stm                           | ldmia, stmia             |
// | {r0-r3} (runs of registers)       | {r0, r1, r2, r3}                   | {r0,r1,r2,r3}            |
// | r10, r11                          | sl, fp                             | r10, r11                 |
// | MOV r0,r1,LSL #3                  | lsl r0, r1, #3 (also lsr/asr/ror/rrx) | mov r0,r1,lsl #3      |
// | #&FF, #1<<9, #-&FFF               | #255, #512, #-4095                 | decimal                  |
// | MSR CPSR_flg,#&F0000000           | msr CPSR_f, #-268435456            | unsigned decimal         |
// | MSR CPSR,r0 / CPSR_flg            | CPSR_fc / CPSR_f                   | cpsr_fc / cpsr_f         |
// | [r0,#0]                           | [r0]                               | [r0]                     |
// | [r0],#0 (no sign for 0)           | [r0], #-0                          | [r0],#0                  |
// | LDR r0,&00001010 (pc relative)    | ldr r0, [pc, #8] @ 0x1010          | 0x1010                   |
// | B &00001004                       | b 0x1004                           | 0x1004                   |
// | ADR r0,&00001010                  | add r0, pc, #8 (or #imm, rotation) | add r0,pc,#8             |
// | SWI &11                           | svc 0x00000011                     | svc 0x00000011           |
// | MNFS f0,#1, ADFS f0,f0,#10        | mnfs f0, #1.0, adfs f0, f0, #10.0  | #1, #10                  |
// | SFMFD f4,4,[sp]!                  | sfm f4, 4, [sp, #-48]!             | sfm f4,4,[sp,#-48]!      |
// | Undefined instruction             | <UNDEFINED> instruction, or an     | undefined                |
// |                                   | instruction of a later architecture |                         |
// |                                   | (bx, blx, bkpt, ...)               |                          |
#include "processors/arm/ARMDisassembler.h"
#include "processors/arm/ARMDecoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line of an objdump listing.
struct ListingLine {
    uint32_t address = 0;
    uint32_t word = 0;
    std::string text;     // mnemonic and operands
    std::string comment;  // after "@ "
};

std::vector<ListingLine> ReadListing(const std::string& name)
{
    std::vector<ListingLine> lines;
    std::ifstream in(std::string(ZAV_FIXTURES_DIR) + "/arm/" + name);
    std::string line;
    while (std::getline(in, line)) {
        ListingLine l;
        unsigned long addr = 0, word = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "%lx:\t%lx %n", &addr, &word, &used) < 2)
            continue;
        l.address = static_cast<uint32_t>(addr);
        l.word = static_cast<uint32_t>(word);
        std::string rest = line.substr(used);
        size_t at = rest.find('@');
        if (at != std::string::npos) {
            l.comment = rest.substr(at + 1);
            rest = rest.substr(0, at);
        }
        l.text = rest;
        lines.push_back(l);
    }
    return lines;
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to)
{
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}

bool IsCond(const std::string& c)
{
    static const char* kConds[] = {"eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc",
                                   "hi", "ls", "ge", "lt", "gt", "le", "al", "nv"};
    for (const char* k : kConds)
        if (c == k) return true;
    return false;
}

std::string Hex(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%x", v);
    return b;
}

// Mnemonic and operand text split at the first blank or tab.
void Split(const std::string& text, std::string& mnem, std::string& ops)
{
    std::string t = Trim(text);
    size_t sp = t.find_first_of(" \t");
    mnem = sp == std::string::npos ? t : t.substr(0, sp);
    ops = sp == std::string::npos ? "" : Trim(t.substr(sp));
}

// Numbers of the decoder ("#&FF", "#1<<9", "&0000100C") to the common form.
std::string OurNumbers(const std::string& ops)
{
    std::string out;
    for (size_t i = 0; i < ops.size();) {
        if (ops.compare(i, 3, "1<<") == 0) {
            size_t j = i + 3;
            unsigned n = 0;
            while (j < ops.size() && std::isdigit(static_cast<unsigned char>(ops[j]))) n = n * 10 + (ops[j++] - '0');
            out += std::to_string(1ull << n);
            i = j;
        } else if (ops[i] == '&') {
            size_t j = i + 1;
            while (j < ops.size() && std::isxdigit(static_cast<unsigned char>(ops[j]))) ++j;
            uint32_t v = static_cast<uint32_t>(std::stoul(ops.substr(i + 1, j - i - 1), nullptr, 16));
            const bool number = i > 0 && (ops[i - 1] == '#' || ops[i - 1] == '-');
            out += number ? std::to_string(v) : Hex(v);
            i = j;
        } else {
            out += ops[i++];
        }
    }
    return out;
}

// Expands "{r0-r3,lr}" into every register name.
std::string ExpandRanges(const std::string& ops)
{
    static const char* kNames[] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8",
                                   "r9", "r10", "r11", "ip", "sp", "lr", "pc"};
    size_t open = ops.find('{'), close = ops.find('}');
    if (open == std::string::npos || close == std::string::npos)
        return ops;
    std::string list = ops.substr(open + 1, close - open - 1), out;
    std::stringstream ss(list);
    std::string item;
    auto index = [](const std::string& n) {
        for (int i = 0; i < 16; ++i) if (n == kNames[i]) return i;
        return -1;
    };
    while (std::getline(ss, item, ',')) {
        size_t dash = item.find('-');
        int a = index(dash == std::string::npos ? item : item.substr(0, dash));
        int b = dash == std::string::npos ? a : index(item.substr(dash + 1));
        for (int i = a; i <= b && i >= 0; ++i)
            out += (out.empty() ? "" : ",") + std::string(kNames[i]);
    }
    return ops.substr(0, open + 1) + out + ops.substr(close);
}

const char* const kFpaNames[] = {
    "ADF", "MUF", "SUF", "RSF", "DVF", "RDF", "POW", "RPW", "RMF", "FML", "FDV", "FRD", "POL",
    "MVF", "MNF", "ABS", "RND", "SQT", "LOG", "LGN", "EXP", "SIN", "COS", "TAN", "ASN", "ACS",
    "ATN", "URD", "NRM", "FLT", "FIX", "WFS", "RFS", "WFC", "RFC", "CMFE", "CNFE", "CMF", "CNF",
    "LDF", "STF", "LFM", "SFM"};
const char* const kOtherNames[] = {
    "UMULL", "UMLAL", "SMULL", "SMLAL", "MUL", "MLA", "SWP", "CLZ", "MRS", "MSR", "LDR", "STR", "LDM",
    "STM", "ADR", "SWI", "AND", "EOR", "SUB", "RSB", "ADD", "ADC", "SBC", "RSC", "TST", "TEQ",
    "CMP", "CMN", "ORR", "MOV", "BIC", "MVN", "BL", "B", "LDC", "STC", "CDP", "MRC", "MCR"};

// The decoder's text in the common form.
std::string OurCanonical(uint32_t word, const std::string& text)
{
    if (text == "Undefined instruction")
        return "undefined";
    std::string mnem, ops;
    Split(text, mnem, ops);
    // Base name, then an optional condition, then the suffix letters.
    std::string base, cond, suffix;
    bool fpa = false;
    for (int pass = 0; pass < 2 && base.empty(); ++pass) {
        for (const char* n : pass == 0 ? std::vector<const char*>(std::begin(kFpaNames), std::end(kFpaNames))
                                       : std::vector<const char*>(std::begin(kOtherNames), std::end(kOtherNames))) {
            std::string rest = mnem.substr(0, std::string(n).size()) == n ? mnem.substr(std::string(n).size()) : "?";
            if (rest == "?")
                continue;
            // B with condition LE / LS / LT is not BL.
            std::string c = rest.size() >= 2 && IsCond(Lower(rest.substr(0, 2))) ? rest.substr(0, 2) : "";
            std::string s = rest.substr(c.size());
            if ((std::string(n) == "B" || std::string(n) == "BL") && !s.empty())
                continue;
            base = n;
            cond = c;
            suffix = s;
            fpa = pass == 0;
            break;
        }
    }
    base = Lower(base);
    cond = Lower(cond);
    suffix = Lower(suffix);
    ops = ExpandRanges(ops);
    if (base == "ldm" || base == "stm") {
        static const char* kModes[] = {"da", "ia", "db", "ib"};
        suffix = kModes[(word >> 23) & 3];
    }
    if (base == "tst" || base == "teq" || base == "cmp" || base == "cmn")
        suffix.clear();
    if (base == "adr") {
        base = ((word >> 21) & 15) == 4 ? "add" : "sub";
        // The immediate as the same instruction on r0 writes it.
        std::string plain = arm_disassemble(word & ~0x000F0000u, 0, kARMProcessorOptions);
        ops = ops.substr(0, ops.find(',')) + ",pc" + plain.substr(plain.find(",r0") + 3);
    }
    if (base == "swi") {
        base = "svc";
        char b[16];
        std::snprintf(b, sizeof b, "0x%08x", word & 0xFFFFFF);
        ops = b;
    }
    if ((base == "sfm" || base == "lfm") && !suffix.empty()) {
        uint32_t count = ((word >> 21) & 2) | ((word >> 15) & 1);
        const int bytes = 12 * (count ? count : 4);
        const bool up = (word >> 23) & 1;
        std::string off = std::string("#") + (up ? "" : "-") + std::to_string(bytes);
        ReplaceAll(ops, "[sp]!", (word >> 24) & 1 ? "[sp," + off + "]!" : "[sp]," + off);
        suffix.clear();
    }
    if (base == "msr") {
        ReplaceAll(ops, "CPSR_flg", "cpsr_f");
        ReplaceAll(ops, "SPSR_flg", "spsr_f");
        if (ops.compare(0, 5, "CPSR,") == 0 || ops.compare(0, 5, "SPSR,") == 0)
            ops.insert(4, "_fc");
    }
    ops = Lower(OurNumbers(ops));
    ReplaceAll(ops, ",#0]", "]");
    mnem = fpa ? base + cond + suffix : base + suffix + cond;
    return ops.empty() ? mnem : mnem + " " + ops;
}

// Mnemonics of later architectures that the decoder calls undefined.
bool IsLaterArchitecture(const std::string& mnem)
{
    static const char* kLater[] = {"bx", "blx", "bkpt", "qadd", "qsub", "qdadd", "qdsub",
                                   "smlab", "smlat", "smlaw", "smulb", "smult", "smulw", "smlalbb",
                                   "smlalbt", "smlaltb", "smlaltt", "ldrex", "strex", "pld", "mrrc", "mcrr", "cdp2",
                                   "ldc2", "stc2", "mcr2", "mrc2", "udf", "movw", "movt"};
    for (const char* k : kLater)
        if (mnem.compare(0, std::string(k).size(), k) == 0) return true;
    return false;
}

// objdump's text in the common form.
std::string ObjdumpCanonical(const ListingLine& l)
{
    std::string text = Trim(l.text), comment = Trim(l.comment);
    if (comment.find("<UNDEFINED>") != std::string::npos || text.empty())
        return "undefined";
    if (!comment.empty() && comment[0] == '(')
        text = comment.substr(1, comment.rfind(')') - 1);  // "nop @ (mov r0, r0)"
    std::string mnem, ops;
    Split(text, mnem, ops);
    if (IsLaterArchitecture(mnem))
        return "undefined";
    ReplaceAll(ops, ", ", ",");
    ops = Lower(ops);
    // Register names and FPA constants.
    for (auto& [from, to] : std::vector<std::pair<std::string, std::string>>{{"sl", "r10"}, {"fp", "r11"}}) {
        std::string out;
        for (size_t i = 0; i < ops.size();) {
            const bool start = i == 0 || !std::isalnum(static_cast<unsigned char>(ops[i - 1]));
            const size_t e = i + from.size();
            if (start && ops.compare(i, from.size(), from) == 0 &&
                (e >= ops.size() || !std::isalnum(static_cast<unsigned char>(ops[e])))) {
                out += to;
                i = e;
            } else {
                out += ops[i++];
            }
        }
        ops = out;
    }
    ReplaceAll(ops, ".0", "");
    ReplaceAll(ops, "#-0]", "#0]");
    if (ops.size() >= 3 && ops.compare(ops.size() - 3, 3, "#-0") == 0)
        ops.replace(ops.size() - 3, 3, "#0");
    // A pc-relative transfer: objdump computes the address in its comment.
    size_t pc = ops.find("[pc");
    if (pc != std::string::npos && ops.back() == ']' && comment.compare(0, 2, "0x") == 0)
        ops = ops.substr(0, pc) + Lower(comment.substr(0, comment.find_first_of(" \t")));
    // Signed immediates outside an address are unsigned 32-bit values.
    size_t neg = ops.find("#-");
    if (neg != std::string::npos && ops.find('[') == std::string::npos) {
        long long v = std::stoll(ops.substr(neg + 1));
        ops = ops.substr(0, neg + 1) + std::to_string(static_cast<uint32_t>(v));
    }
    // Hexadecimal operands of branches (already 0x...) stay; strip leading zeros.
    if (ops.compare(0, 2, "0x") == 0 && mnem[0] == 'b')
        ops = Hex(static_cast<uint32_t>(std::stoul(ops, nullptr, 16)));
    // Aliases.
    auto cut = [&](const char* base) {
        std::string b(base);
        return mnem.compare(0, b.size(), b) == 0 ? mnem.substr(b.size()) : std::string("?");
    };
    std::string rest;
    if ((rest = cut("push")) != "?") { mnem = "stmdb" + rest; ops = "sp!," + ops; }
    else if ((rest = cut("pop")) != "?") { mnem = "ldmia" + rest; ops = "sp!," + ops; }
    else if ((rest = cut("ldm")) != "?" && (rest.empty() || IsCond(rest))) mnem = "ldmia" + rest;
    else if ((rest = cut("stm")) != "?" && (rest.empty() || IsCond(rest))) mnem = "stmia" + rest;
    else {
        for (const char* sh : {"lsl", "lsr", "asr", "ror", "rrx"}) {
            if ((rest = cut(sh)) == "?")
                continue;
            std::string rd = ops.substr(0, ops.find(',')), tail = ops.substr(ops.find(',') + 1);
            std::string rm = tail.substr(0, tail.find(',')), amount = tail.find(',') == std::string::npos ? "" : tail.substr(tail.find(',') + 1);
            mnem = "mov" + rest;
            ops = rd + "," + rm + "," + sh + (amount.empty() ? "" : " " + amount);
            break;
        }
    }
    return ops.empty() ? mnem : mnem + " " + ops;
}

// Decodes every line of a listing and returns the lines that disagree.
std::vector<std::string> Compare(const std::vector<ListingLine>& lines, const std::vector<uint8_t>* bytes,
                                 ByteOrder order)
{
    std::vector<std::string> bad;
    for (const ListingLine& l : lines) {
        uint32_t word = l.word;
        if (bytes) {
            // Read through the byte-level entry, in the file's byte order.
            ARMDecodedInsn insn;
            EXPECT_LE(size_t(l.address) + 4, bytes->size());
            if (size_t(l.address) + 4 > bytes->size())
                break;
            arm_decode_insn(bytes->data() + l.address, bytes->size() - l.address, l.address, order, insn);
            EXPECT_EQ(insn.word, l.word) << "at " << l.address;
            word = insn.word;
        }
        std::string ours = OurCanonical(word, arm_disassemble(word, l.address, kARMProcessorOptions));
        std::string theirs = ObjdumpCanonical(l);
        if (ours != theirs) {
            char w[16];
            std::snprintf(w, sizeof w, "%08x", word);
            bad.push_back(std::string(w) + ": ours \"" + ours + "\" objdump \"" + theirs + "\" (" +
                          arm_disassemble(word, l.address, kARMProcessorOptions) + ")");
        }
    }
    return bad;
}

std::vector<uint8_t> ReadBytes(const std::string& name)
{
    std::ifstream in(std::string(ZAV_FIXTURES_DIR) + "/arm/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Join(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& x : v) s += x + "\n";
    return s;
}

TEST(ARMObjdumpCompare, Sweep)
{
    auto lines = ReadListing("sweep.objdump");
    ASSERT_EQ(lines.size(), 2000u);
    auto bad = Compare(lines, nullptr, ByteOrder::Little);
    EXPECT_TRUE(bad.empty()) << bad.size() << " differ:\n" << Join(bad);
}

TEST(ARMObjdumpCompare, ProgramText)
{
    struct Fixture { const char* bin; const char* listing; ByteOrder order; };
    const Fixture kFixtures[] = {
        {"prog1.text.bin", "prog1.text.objdump", ByteOrder::Little},
        {"prog2.text.bin", "prog2.text.objdump", ByteOrder::Little},
        {"prog2be.text.bin", "prog2be.text.objdump", ByteOrder::Big},
    };
    for (const Fixture& f : kFixtures) {
        auto bytes = ReadBytes(f.bin);
        auto lines = ReadListing(f.listing);
        ASSERT_FALSE(lines.empty()) << f.listing;
        EXPECT_EQ(lines.size() * 4, bytes.size()) << f.bin;
        auto bad = Compare(lines, &bytes, f.order);
        EXPECT_TRUE(bad.empty()) << f.bin << ": " << bad.size() << " differ:\n" << Join(bad);
    }
}

}  // namespace
