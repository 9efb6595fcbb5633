// Tests of typed values, number parsing and the program-argument helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ParseNumber.h"
#include "foundation/ProgramArguments.h"
#include "foundation/TypedValue.h"

namespace {

struct ParseCase {
    const char *text;
    int base;
    int64_t want;
    // Offset from the start of text where end is left, even when no digits were read.
    int stop; // offset where reading stops
};

// Traced through the table: blanks and tabs are skipped, then an optional '-', then a lower-case
// "0x" switches to hex whatever the base. Base 16 reads hex without the prefix and any other base
// reads decimal. "  0x1f0 word" in base 10 gives 0x1f0 = 496 and stops on the space at offset 7.
// When no digits follow, end still moves past the blanks, sign and prefix. Overflow wraps modulo
// 2^64, so 2^64 + 1 reads as 1.
TEST(ParseNumber, FormsTable)
{
    const ParseCase cases[] = {
        {"  0x1f0 word", 10, 496, 7},
        {"1f0", 16, 496, 3},
        {"1f0", 10, 1, 1},
        {"-10", 16, -16, 3},
        {"-0x10", 10, -16, 5},
        {"", 10, 0, 0},
        {"", 16, 0, 0},
        {"\t 42,", 10, 42, 4},
        {"ABCdef", 16, 0xabcdef, 6},
        {"0X10", 16, 0, 1},        // upper-case X is no prefix
        {"0X10", 10, 0, 1},
        {"+5", 10, 0, 0},          // no plus sign
        {"  -", 10, 0, 3},         // no digits: after blanks and sign
        {"0x", 10, 0, 2},          // no digits: after the prefix
        {" -0xzz", 16, 0, 4},
        {"077", 10, 77, 3},        // no octal
        {"12g", 16, 0x12, 2},
        {"ffffffffffffffff", 16, -1, 16},
        {"10000000000000000", 16, 0, 17},           // wraps in 64 bits
        {"-9223372036854775808", 10, INT64_MIN, 20},
        {"18446744073709551617", 10, 1, 20},        // wraps in 64 bits
        {"12", 8, 12, 2},          // any base other than 16 is decimal
    };
    for (const ParseCase &c : cases) {
        const char *end = nullptr;
        EXPECT_EQ(ParseNumber(c.text, &end, c.base), c.want) << '"' << c.text << "\" base " << c.base;
        EXPECT_EQ(end - c.text, c.stop) << '"' << c.text << "\" base " << c.base;
    }
}

TEST(ParseNumber, EndIsOptional)
{
    // The end pointer may be null or left out, and a char * text gets a char * end back.
    EXPECT_EQ(ParseNumber("0x20", nullptr, 10), 32);
    EXPECT_EQ(ParseNumber("20", 16), 32);
    char text[] = "7 rest";
    char *end = nullptr;
    EXPECT_EQ(ParseNumber(text, &end, 10), 7);
    EXPECT_EQ(end, text + 1);
}

TEST(TypedValue, StartsAsIntegerZero)
{
    TypedValue v;
    EXPECT_EQ(v.GetKind(), TypedValue::kInteger);
    EXPECT_EQ(v.Integer(), 0);
    EXPECT_EQ(v.Real(), 0.0);
    EXPECT_TRUE(v.AddressValue().IsZero());
    EXPECT_FALSE(v.Text().HasBuffer());
}

TEST(TypedValue, ToStringByKind)
{
    // out starts as "old" to show ToString replaces the text rather than appending.
    String out("old");
    TypedValue v;
    v.SetInteger(-5);
    v.ToString(out);
    EXPECT_STREQ(out.Text(), "-5");
    // An address that fits in 32 bits prints as 8 hex digits, and a wider one as 16.
    v.SetAddress(Address(0));
    v.ToString(out);
    EXPECT_STREQ(out.Text(), "0x00000000");
    v.SetAddress(Address(0x123456789ull));
    v.ToString(out);
    EXPECT_STREQ(out.Text(), "0x0000000123456789");
    v.SetReal(1.5);
    v.ToString(out);
    EXPECT_STREQ(out.Text(), "1.500000e+00");
    // With no text, ToString leaves out without a buffer, dropping the previous real's text.
    v.SetKind(TypedValue::kText); // a text value without a text
    v.ToString(out);
    EXPECT_FALSE(out.HasBuffer());
    v.SetText("hi");
    v.ToString(out);
    EXPECT_STREQ(out.Text(), "hi");
}

struct ConvertCase {
    int64_t value;
    int bits;
    int64_t want;
};

// The integer keeps only its low bits, with no sign extension: 300 in 8 bits is 300 - 256 = 44, -1
// in 1 bit is 1, -1 in 63 bits is INT64_MAX, widths of 64 or more leave the value unchanged, and
// width 0 gives 0.
TEST(TypedValue, ConvertIntegerWidthTable)
{
    const ConvertCase cases[] = {
        {300, 8, 44},
        {0x1234567890LL, 32, 0x34567890},
        {-1, 64, -1},
        {-1, 100, -1},
        {-1, 63, INT64_MAX},
        {-1, 1, 1},
        {255, 0, 0},
    };
    for (const ConvertCase &c : cases) {
        TypedValue v;
        v.SetInteger(c.value);
        v.Convert(TypedValue::kInteger, c.bits);
        EXPECT_EQ(v.Integer(), c.want) << c.value << " width " << c.bits;
        EXPECT_EQ(v.GetKind(), TypedValue::kInteger);
    }
}

// Converting a number fills the target field but keeps the kind; only a text source takes on the
// new kind. -1 is read as unsigned, so its real value is 2^64.
TEST(TypedValue, ConvertBetweenKinds)
{
    TypedValue v;
    v.SetInteger(-1);
    v.Convert(TypedValue::kReal, 64);
    EXPECT_EQ(v.GetKind(), TypedValue::kInteger); // the kind stays
    EXPECT_EQ(v.Real(), 18446744073709551616.0);  // taken as unsigned
    v.Convert(TypedValue::kText, 64);
    EXPECT_STREQ(v.Text().Text(), "-1");

    TypedValue r;
    r.SetReal(-3.75);
    r.Convert(TypedValue::kInteger, 8);
    EXPECT_EQ(r.GetKind(), TypedValue::kReal);
    // -3.75 truncates toward zero to -3, and -3 in 8 bits is 256 - 3 = 253 = 0xFD.
    EXPECT_EQ(r.Integer(), 0xFD); // -3 in 8 bits
    r.Convert(TypedValue::kText, 0);
    EXPECT_STREQ(r.Text().Text(), "-3.750000e+00");

    // Reals beyond the integer range do not trap.
    const double huge[] = {1e300, -1e300, 1e19, 0.0 / 0.0};
    // These cases only have to finish without trapping; their results go unchecked except for
    // 1e19, which is above INT64_MAX but fits in 64 unsigned bits.
    for (double h : huge) {
        TypedValue x;
        x.SetReal(h);
        x.Convert(TypedValue::kInteger, 64);
    }
    TypedValue big;
    big.SetReal(1e19);
    big.Convert(TypedValue::kInteger, 64);
    EXPECT_EQ(static_cast<uint64_t>(big.Integer()), 10000000000000000000ull);

    // "0x1ff" is parsed as 511 and cut to 8 bits, giving 0xff.
    TypedValue t;
    t.SetText("0x1ff");
    t.Convert(TypedValue::kInteger, 8);
    EXPECT_EQ(t.GetKind(), TypedValue::kInteger);
    EXPECT_EQ(t.Integer(), 0xff);
    t.SetText("2.5");
    t.Convert(TypedValue::kReal, 0);
    EXPECT_EQ(t.GetKind(), TypedValue::kReal);
    EXPECT_EQ(t.Real(), 2.5);

    // 0x1000 has no bits in the low 8, so Integer reads 0 while the kind stays address.
    TypedValue a;
    a.SetAddress(Address(0x1000));
    a.Convert(TypedValue::kInteger, 8);
    EXPECT_EQ(a.GetKind(), TypedValue::kAddress);
    EXPECT_EQ(a.Integer(), 0);
}

// Parse of an integer reads a leading 0 as octal, unlike ParseNumber, so "017" gives 15; text with
// no number gives 0.
TEST(TypedValue, ParseByKind)
{
    struct {
        int32_t kind;
        const char *text;
        int64_t integer;
    } cases[] = {
        {TypedValue::kInteger, "42", 42},
        {TypedValue::kInteger, "-0x10", -16},
        {TypedValue::kInteger, "017", 15}, // leading 0: octal
        {TypedValue::kInteger, "junk", 0},
    };
    for (const auto &c : cases) {
        TypedValue v;
        v.SetKind(c.kind);
        v.Parse(String(c.text));
        EXPECT_EQ(v.Integer(), c.integer) << c.text;
    }
    TypedValue a;
    a.SetAddress(Address(1));
    a.Parse(String("0x401000"));
    EXPECT_EQ(a.AddressValue().Value(), 0x401000u);
    TypedValue r;
    r.SetKind(TypedValue::kReal);
    r.Parse(String("6.25"));
    EXPECT_EQ(r.Real(), 6.25);
    TypedValue t;
    t.SetKind(TypedValue::kText);
    // A String without a buffer is parsed as "", and the resulting text value does get an
    // allocated empty buffer.
    t.Parse(String()); // no buffer reads as ""
    EXPECT_TRUE(t.Text().HasBuffer());
    EXPECT_STREQ(t.Text().Text(), "");
}

// Assignment copies the kind, integer and attribute, but the text only when the source kind is
// text; otherwise the target keeps its own text "mine". A copied text gets its own buffer, and an
// empty text source drops the target's buffer.
TEST(TypedValue, AssignmentCopiesTheTextOnlyForTexts)
{
    TypedValue src;
    src.SetText("abc");
    src.SetAttribute(7);
    src.SetInteger(9); // kind integer again, text kept
    TypedValue dst;
    dst.SetText("mine");
    dst = src;
    EXPECT_EQ(dst.GetKind(), TypedValue::kInteger);
    EXPECT_EQ(dst.Integer(), 9);
    EXPECT_EQ(dst.Attribute(), 7u);
    EXPECT_STREQ(dst.Text().Text(), "mine");

    src.SetText("xyz");
    dst = src;
    EXPECT_STREQ(dst.Text().Text(), "xyz");
    EXPECT_NE(dst.Text().Buffer(), src.Text().Buffer());

    TypedValue empty;
    empty.SetKind(TypedValue::kText);
    dst = empty;
    EXPECT_FALSE(dst.Text().HasBuffer());

    TypedValue copy(src);
    EXPECT_STREQ(copy.Text().Text(), "xyz");
}

// Keeps a vector of arguments alive for SetProgramArguments.
class Arguments {
public:
    // The strings are moved in before any pointer is taken, and strings_ is never resized
    // afterwards, so each &s[0] stays valid for as long as the arguments are installed.
    explicit Arguments(std::vector<std::string> args) : strings_(std::move(args))
    {
        for (std::string &s : strings_)
            pointers_.push_back(&s[0]);
        SetProgramArguments(static_cast<int>(pointers_.size()), pointers_.data());
    }
    // Installs an empty argument list again, so later code sees a count of 0.
    ~Arguments() { SetProgramArguments(0, nullptr); }

private:
    std::vector<std::string> strings_;
    std::vector<char *> pointers_;
};

TEST(ProgramArguments, OptionHelpers)
{
    // The first entry stands for the program, so "-q" at index 0 is never matched as an option.
    Arguments args({"-q", "-x", "-n", "0x20", "-m", "017", "-n", "5", "-last"});
    EXPECT_EQ(ProgramArgumentCount(), 9);
    EXPECT_FALSE(HasProgramOption("-q")); // index 0 is the program
    EXPECT_TRUE(HasProgramOption("-x"));
    EXPECT_FALSE(HasProgramOption("-X"));
    EXPECT_FALSE(HasProgramOption("-"));

    std::string seen;
    int seenIndex = -1;
    // The callback receives the argument that follows the first match, together with that
    // argument's index: "0x20" at 3, not the later "5".
    EXPECT_TRUE(FindProgramOption("-n", [&](const char *value, int index) {
        seen = value;
        seenIndex = index;
    }));
    EXPECT_EQ(seen, "0x20"); // the first occurrence
    EXPECT_EQ(seenIndex, 3);
    // An option that is the last argument has no value, so the call fails without calling the
    // callback.
    EXPECT_FALSE(FindProgramOption("-last", [](const char *, int) { FAIL(); }));
    EXPECT_FALSE(FindProgramOption("-absent", [](const char *, int) { FAIL(); }));

    // Values are read the same way as TypedValue integers, "0x20" as 32 and octal "017" as 15; on
    // failure the output is left untouched.
    int32_t value = -7;
    EXPECT_TRUE(GetProgramOptionInt("-n", &value));
    EXPECT_EQ(value, 32);
    EXPECT_TRUE(GetProgramOptionInt("-m", &value));
    EXPECT_EQ(value, 15);
    value = -7;
    EXPECT_FALSE(GetProgramOptionInt("-last", &value));
    EXPECT_FALSE(GetProgramOptionInt("-absent", &value));
    EXPECT_EQ(value, -7);
}

struct RecordingHandler : ProgramOptionHandler {
    std::string value;
    int index = -1;
    void Value(const char *argument, int at) override
    {
        value = argument;
        index = at;
    }
};

TEST(ProgramArguments, HandlerObjectAndNoArguments)
{
    {
        Arguments args({"prog", "-o", "out.c"});
        RecordingHandler handler;
        EXPECT_TRUE(FindProgramOption("-o", handler));
        EXPECT_EQ(handler.value, "out.c");
        EXPECT_EQ(handler.index, 2);
        EXPECT_STREQ(ProgramArgument(1), "-o");
        // An index past the last argument gives null.
        EXPECT_EQ(ProgramArgument(3), nullptr);
    }
    // The inner Arguments has been destroyed by now, so no arguments remain.
    RecordingHandler handler;
    EXPECT_FALSE(HasProgramOption("-o"));
    EXPECT_FALSE(FindProgramOption("-o", handler));
    EXPECT_EQ(ProgramArgumentCount(), 0);
}

} // namespace
