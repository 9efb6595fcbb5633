// Brings our PowerPC decoder text and the text of
// `powerpc-linux-gnu-objdump -d -m powerpc:common -M raw` to one canonical
// form, so that the two can be compared instruction by instruction.
//
// Where our text differs from objdump's raw text (the table the comparison
// rests on):
//
//   ours                         objdump -M raw              canonical
//   0x14, -0x20, 9 (num/simm)    20, -32, 9                  decimal
//   fr3, crf0                    f3, cr0                     f3, cr0
//   li rD,v / lis rD,0xffff0000  addi rD,0,v / addis rD,0,-1 addi / addis, imm >> 16
//   addis/oris/xoris/andis. hi   the 16-bit field            the 16-bit field
//   mr rA,rS                     or rA,rS,rS                 or rA,rS,rS
//   or/xor rA,rB,rS              or/xor rA,rS,rB             rA,rS,rB
//   nop                          ori r0,r0,0                 ori r0,r0,0
//   cmpi r3,0 / cmp cr7,1,r3,r4  cmpi cr0,0,r3,0             crN and L always written
//   cmpli ...,-1                 cmpli ...,65535             the 16-bit field
//   mfspr r0,lr / mtspr ctr,r0   mfspr r0,8 / mtspr 9,r0     SPR number
//   mtcr rS                      mtcrf 255,rS                mtcrf 255,rS
//   tweq / twa / twi names       tw 4 / tw 31 / twi TO       TO number
//   crbit cr0:gt, cr7:so         gt, 4*cr7+so                cr0:gt, cr7:so
//   fress                        fres                        fres
//   lswi/stswi NB 0              32                          32
//   lwzx r3,r0,r4, dcbf r0,r4    lwzx r3,0,r4, dcbf 0,r4,0   rA 0 written as 0
//   sc, sync, mfcr rD, mtmsr rS  sc 0, sync 0,0, mfcr rD,-1  zero extra operands
//   tlbie rB, slbia, lwarx ...   tlbie rB,r0,0,0,0, slbia 0  hint operands dropped
//   mtfsfi cr2,6                 mtfsfi 2,6,0                cr2,6
//   b, bdnz, bc eq, blr , bctr   bc BO,BI,target; bclr ...   our branch form
//                                bcctr BO,BI,0
//   trailing blank (fadd, blr)   none                        none
//   branch target 0x64           64 <sym+0x..>, 0x64         0x64
//   ?, ?is. r4,r3,0x4ac0000, b?c .long 0x7c6404ac            ?
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace ppcform {

inline std::string Trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Mnemonic and trimmed operands of one line.
struct Parts {
    std::string mnemonic;
    std::vector<std::string> ops;
};

inline Parts Split(const std::string &line)
{
    Parts p;
    std::string t = Trim(line);
    size_t sp = t.find_first_of(" \t");
    p.mnemonic = t.substr(0, sp);
    if (sp == std::string::npos)
        return p;
    std::string rest = Trim(t.substr(sp));
    size_t start = 0;
    while (!rest.empty()) {
        size_t c = rest.find(',', start);
        p.ops.push_back(Trim(rest.substr(start, c - start)));
        if (c == std::string::npos)
            break;
        start = c + 1;
    }
    return p;
}

inline std::string Join(const Parts &p)
{
    std::string s = p.mnemonic;
    for (size_t i = 0; i < p.ops.size(); ++i)
        s += (i ? "," : " ") + p.ops[i];
    return s;
}

// Parses a whole number: optional "-", then "0x" hex or decimal.
inline bool ParseNum(const std::string &s, int64_t *value)
{
    if (s.empty())
        return false;
    size_t i = 0;
    bool neg = false;
    if (s[0] == '-') {
        neg = true;
        i = 1;
    }
    int base = 10;
    if (s.compare(i, 2, "0x") == 0) {
        base = 16;
        i += 2;
    }
    if (i >= s.size())
        return false;
    char *end = nullptr;
    long long v = strtoll(s.c_str() + i, &end, base);
    if (*end)
        return false;
    *value = neg ? -v : v;
    return true;
}

inline std::string Hex(uint64_t v)
{
    char b[32];
    snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
    return b;
}

// Operand canonical form: registers f/cr, numbers decimal, memory dec(reg).
inline std::string CanonOperand(const std::string &op)
{
    if (op.compare(0, 2, "fr") == 0 && op.size() > 2 && isdigit((unsigned char)op[2]))
        return "f" + op.substr(2);
    if (op.compare(0, 3, "crf") == 0)
        return "cr" + op.substr(3);
    size_t paren = op.find('(');
    if (paren != std::string::npos && paren > 0) {
        int64_t v;
        if (ParseNum(op.substr(0, paren), &v))
            return std::to_string(v) + op.substr(paren);
        return op;
    }
    int64_t v;
    if (ParseNum(op, &v))
        return std::to_string(v);
    return op;
}

inline int TrapNumber(const std::string &name)
{
    static const char *const kNames[32] = {
        nullptr, "lgt", "llt", nullptr, "eq", "lge", "lle", nullptr,
        "gt", nullptr, nullptr, nullptr, "ge", nullptr, nullptr, nullptr,
        "lt", nullptr, nullptr, nullptr, "le", nullptr, nullptr, nullptr,
        "ne", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "a"};
    for (int i = 0; i < 32; ++i)
        if (kNames[i] && name == kNames[i])
            return i;
    return -1;
}

inline int SprNumber(const std::string &name)
{
    static const struct { int n; const char *s; } kSpr[] = {
        {0, "mq"}, {1, "xer"}, {4, "rtcu"}, {5, "rtcl"}, {6, "decu"}, {8, "lr"},
        {9, "ctr"}, {18, "dsisr"}, {19, "dar"}, {22, "decs"}, {25, "sdr1"},
        {26, "srr0"}, {27, "srr1"}, {272, "sprg0"}, {273, "sprg1"}, {274, "sprg2"},
        {275, "sprg3"}, {282, "ear"}, {283, "pvr"}, {528, "ibat0u"}, {529, "ibat0l"},
        {530, "ibat1u"}, {531, "ibat1l"}, {532, "ibat2u"}, {533, "ibat2l"},
        {534, "ibat3u"}, {535, "ibat3l"}, {1008, "hid0"}, {1009, "hid1"},
        {1010, "iabr"}, {1013, "dabr"}, {1023, "pir"}};
    for (const auto &r : kSpr)
        if (name == r.s)
            return r.n;
    return -1;
}

inline bool IsOneOf(const std::string &s, std::initializer_list<const char *> list)
{
    for (const char *x : list)
        if (s == x)
            return true;
    return false;
}

// Our mnemonic without a record suffix.
inline std::string Stem(const std::string &m)
{
    return (!m.empty() && m.back() == '.') ? m.substr(0, m.size() - 1) : m;
}

// Canonical form of our decoder's text.
inline std::string CanonOurs(const std::string &text)
{
    if (text.find('?') != std::string::npos)
        return "?";
    Parts p = Split(text);
    std::string &m = p.mnemonic;
    std::vector<std::string> &o = p.ops;
    const std::string stem = Stem(m);
    auto field16 = [](const std::string &op, bool isSigned) {
        int64_t v = 0;
        ParseNum(op, &v);
        uint32_t f = static_cast<uint32_t>(v) & 0xffff;
        if (isSigned && (f & 0x8000))
            return std::to_string(static_cast<int32_t>(f) - 0x10000);
        return std::to_string(f);
    };
    auto hiField = [](const std::string &op, bool isSigned) {
        int64_t v = 0;
        ParseNum(op, &v);
        uint32_t f = (static_cast<uint32_t>(v) >> 16) & 0xffff;
        if (isSigned && (f & 0x8000))
            return std::to_string(static_cast<int32_t>(f) - 0x10000);
        return std::to_string(f);
    };
    if (m == "li" && o.size() == 2) {
        m = "addi";
        o.insert(o.begin() + 1, "0");
    } else if (m == "lis" && o.size() == 2) {
        m = "addis";
        o.insert(o.begin() + 1, "0");
        o[2] = hiField(o[2], true);
    } else if (m == "addis" && o.size() == 3) {
        o[2] = hiField(o[2], true);
    } else if (IsOneOf(m, {"oris", "xoris", "andis."}) && o.size() == 3) {
        o[2] = hiField(o[2], false);
    } else if (stem == "mr" && o.size() == 2) {
        m = m == "mr" ? "or" : "or.";
        o.push_back(o[1]);
    } else if ((stem == "or" || stem == "xor") && o.size() == 3) {
        std::swap(o[1], o[2]);
    } else if (m == "nop") {
        p = Split("ori r0,r0,0");
    } else if (IsOneOf(m, {"cmpi", "cmpli", "cmp", "cmpl"}) && !o.empty()) {
        if (o[0].compare(0, 2, "cr") != 0)
            o.insert(o.begin(), "cr0");
        if (o.size() == 3)
            o.insert(o.begin() + 1, "0");
        if (m == "cmpli" && o.size() == 4)
            o[3] = field16(o[3], false);
    } else if (m == "mfspr" && o.size() == 2 && SprNumber(o[1]) >= 0) {
        o[1] = std::to_string(SprNumber(o[1]));
    } else if (m == "mtspr" && o.size() == 2 && SprNumber(o[0]) >= 0) {
        o[0] = std::to_string(SprNumber(o[0]));
    } else if (m == "mtcr" && o.size() == 1) {
        m = "mtcrf";
        o.insert(o.begin(), "255");
    } else if ((m.compare(0, 2, "tw") == 0 || m.compare(0, 2, "td") == 0) && o.size() == 2) {
        bool imm = m.size() > 2 && m.back() == 'i';
        std::string name = m.substr(2, m.size() - 2 - (imm ? 1 : 0));
        int to = TrapNumber(name);
        if (to >= 0) {
            o.insert(o.begin(), std::to_string(to));
            m = m.substr(0, 2) + (imm ? "i" : "");
        }
    } else if (m.compare(0, 2, "cr") == 0 && o.size() == 3) {
        for (std::string &op : o) {
            // cr0:gt -> gt; crN:gt -> 4*crN+gt
            size_t colon = op.find(':');
            if (colon == std::string::npos)
                continue;
            std::string field = op.substr(0, colon), bit = op.substr(colon + 1);
            op = field == "cr0" ? bit : "4*" + field + "+" + bit;
        }
    } else if (stem == "fress") {
        m = "fres" + m.substr(5);
    } else if (IsOneOf(m, {"lswi", "stswi"}) && o.size() == 3 && o[2] == "0") {
        o[2] = "32";
    } else if (IsOneOf(m, {"lwzx", "lwzux", "lbzx", "lbzux", "lhzx", "lhzux", "lhax", "lhaux",
                           "lwax", "lwaux", "stwx", "stwux", "stbx", "stbux", "sthx", "sthux"}) &&
               o.size() == 3 && o[1] == "r0") {
        o[1] = "0";
    } else if (IsOneOf(m, {"dcbf", "dcbst"}) && o.size() == 2 && o[0] == "r0") {
        o[0] = "0";
    }
    for (std::string &op : o)
        op = CanonOperand(op);
    // Branch targets: canonical hexadecimal.
    if (m[0] == 'b' && !o.empty() && m.find("lr") == std::string::npos &&
        m.find("ctr") == std::string::npos) {
        int64_t v;
        if (ParseNum(o.back(), &v))
            o.back() = Hex(static_cast<uint32_t>(v));
    }
    return Join(p);
}

// Our branch text composed from objdump's raw BO,BI operands.
inline std::string ComposeBranch(unsigned bo, unsigned bi, bool link, bool absolute,
                                 const char *reg, const std::string &target)
{
    static const char *const kTrue[4] = {"lt", "gt", "eq", "so"};
    static const char *const kFalse[4] = {"ge", "le", "ne", "ns"};
    std::string s = "b";
    if (!(bo & 4))
        s += (bo & 2) ? "dz" : "dnz";
    else if (bo & 2)
        s += "?";
    const bool tested = !(bo & 16);
    if (tested)
        s += "c";
    if (link)
        s += "l";
    if (absolute)
        s += "a";
    s += reg;
    std::vector<std::string> ops;
    if (tested) {
        std::string cond = (bo & 8) ? kTrue[bi % 4] : kFalse[bi % 4];
        if (bi / 4)
            ops.push_back("cr" + std::to_string(bi / 4));
        ops.push_back(cond);
    }
    if (!target.empty())
        ops.push_back(target);
    for (size_t i = 0; i < ops.size(); ++i)
        s += (i ? "," : " ") + ops[i];
    return s;
}

// objdump's raw BI: "lt", "4*cr7+so", or a number.
inline int ParseBI(const std::string &s)
{
    static const char *const kBits[4] = {"lt", "gt", "eq", "so"};
    int field = 0;
    std::string bit = s;
    if (s.compare(0, 4, "4*cr") == 0) {
        size_t plus = s.find('+');
        if (plus == std::string::npos)
            return -1;
        field = atoi(s.c_str() + 4);
        bit = s.substr(plus + 1);
    }
    for (int i = 0; i < 4; ++i)
        if (bit == kBits[i])
            return field * 4 + i;
    int64_t v;
    return ParseNum(s, &v) ? static_cast<int>(v) : -1;
}

// Canonical form of one objdump -M raw instruction text (after the bytes).
inline std::string CanonObjdump(const std::string &text)
{
    std::string t = text;
    if (t.compare(0, 5, ".long") == 0)
        return "?";
    size_t lt = t.find(" <");
    if (lt != std::string::npos)
        t = t.substr(0, lt);
    Parts p = Split(t);
    std::string &m = p.mnemonic;
    std::vector<std::string> &o = p.ops;
    auto target = [](const std::string &s) {
        std::string h = s.compare(0, 2, "0x") == 0 ? s.substr(2) : s;
        return Hex(static_cast<uint32_t>(strtoull(h.c_str(), nullptr, 16)));
    };
    if (IsOneOf(m, {"b", "bl", "ba", "bla"}) && o.size() == 1) {
        o[0] = target(o[0]);
        return Join(p);
    }
    if (IsOneOf(m, {"bc", "bcl", "bca", "bcla"}) && o.size() == 3) {
        int bi = ParseBI(o[1]);
        bool link = m == "bcl" || m == "bcla", abs = m == "bca" || m == "bcla";
        return ComposeBranch(atoi(o[0].c_str()), bi, link, abs, "", target(o[2]));
    }
    if (IsOneOf(m, {"bclr", "bclrl", "bcctr", "bcctrl"}) && o.size() == 3 && o[2] == "0") {
        int bi = ParseBI(o[1]);
        bool link = m.back() == 'l';
        return ComposeBranch(atoi(o[0].c_str()), bi, link, false,
                             m.compare(0, 4, "bclr") == 0 ? "lr" : "ctr", "");
    }
    if ((m == "sc" && o.size() == 1 && o[0] == "0") ||
        (m == "sync" && o.size() == 2 && o[0] == "0" && o[1] == "0"))
        o.clear();
    else if ((m == "mfcr" && o.size() == 2 && o[1] == "-1") ||
             (m == "mtmsr" && o.size() == 2 && o[1] == "0"))
        o.pop_back();
    else if (m == "tlbie" && o.size() == 5 && o[1] == "r0" && o[2] == "0" && o[3] == "0" && o[4] == "0")
        o.resize(1);
    else if (IsOneOf(m, {"dcbf", "dcbt", "dcbtst", "lwarx", "ldarx"}) && o.size() == (m[0] == 'd' ? 3u : 4u) &&
             o.back() == "0")
        o.pop_back();
    else if (m == "slbia" && o.size() == 1 && o[0] == "0")
        o.clear();
    else if (Stem(m) == "mtfsfi" && o.size() == 3 && o[2] == "0")
        p.ops = {"cr" + o[0], o[1]};
    for (std::string &op : o)
        op = CanonOperand(op);
    return Join(p);
}

}  // namespace ppcform
