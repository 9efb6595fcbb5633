// Tests of the text sink interface and the growable String.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/HypertextText.h"
#include "foundation/String.h"

namespace {

// One step of a String's life: an operation and what it leaves behind.
struct GrowthStep {
    const char *op;   // "assign", "append", "shift" (operator<< text), "char"
    const char *text; // the argument (first byte for "char")
    const char *want; // expected text
    // Length and capacity the string must report after this step.
    int length;
    int capacity;
};

// Any op other than the first three is taken as "char" and sends the first byte of the text
// through the character form of operator<<.
void Apply(String &s, const GrowthStep &step)
{
    if (!std::strcmp(step.op, "assign"))
        s.Assign(step.text);
    else if (!std::strcmp(step.op, "append"))
        s.Append(step.text);
    else if (!std::strcmp(step.op, "shift"))
        s << step.text;
    else
        s << step.text[0];
}

struct GrowthCase {
    const char *name;
    std::vector<GrowthStep> steps;
};

// Traced through the table: Assign and a first append to an empty string allocate exactly the
// length, while an append that overflows raises capacity to the new length plus 50, e.g. "abc"
// then "d" gives 4 + 50 = 54, and 55 bytes give 105.
TEST(String, GrowthTable)
{
    const GrowthCase cases[] = {
        {"append to fresh acts as assign", {{"append", "abc", "abc", 3, 3}}},
        {"first append after assign grows by 50",
         {{"assign", "abc", "abc", 3, 3}, {"append", "d", "abcd", 4, 54}}},
        {"appends within the spare room stay in place",
         {{"assign", "abc", "abc", 3, 3},
          {"append", "d", "abcd", 4, 54},
          {"append", "0123456789012345678901234567890123456789", "abcd0123456789012345678901234567890123456789", 44, 54},
          {"append", "0123456789", "abcd01234567890123456789012345678901234567890123456789", 54, 54},
          {"append", "", "abcd01234567890123456789012345678901234567890123456789", 54, 54},
          {"append", "x", "abcd01234567890123456789012345678901234567890123456789x", 55, 105}}},
        {"empty assign keeps a buffer of capacity 0",
         {{"assign", "", "", 0, 0}, {"append", "z", "z", 1, 51}}},
        {"empty append to a full string stays in place",
         {{"assign", "ab", "ab", 2, 2}, {"append", "", "ab", 2, 2}}},
        {"assign replaces with an exact copy",
         {{"assign", "abc", "abc", 3, 3}, {"append", "d", "abcd", 4, 54}, {"assign", "xy", "xy", 2, 2}}},
        {"character form appends one byte",
         {{"assign", "ab", "ab", 2, 2}, {"char", "c", "abc", 3, 53}}},
        {"character form on fresh string", {{"char", "q", "q", 1, 1}}},
        {"null text through operator<< is ignored",
         {{"assign", "ab", "ab", 2, 2}, {"shift", nullptr, "ab", 2, 2}}},
    };
    // Each case starts from a fresh String; SCOPED_TRACE tags any failure with the case name and
    // step index.
    for (const GrowthCase &c : cases) {
        SCOPED_TRACE(c.name);
        String s;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            Apply(s, c.steps[i]);
            EXPECT_STREQ(s.Text(), c.steps[i].want);
            EXPECT_EQ(s.Length(), c.steps[i].length);
            EXPECT_EQ(s.Capacity(), c.steps[i].capacity);
        }
    }
}

TEST(String, FreshStringReadsEmpty)
{
    String s;
    // HasBuffer tells "never allocated" apart from "empty text"; Text still reads "" without a
    // buffer.
    EXPECT_FALSE(s.HasBuffer());
    EXPECT_STREQ(s.Text(), "");
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(s.Capacity(), 0);
    EXPECT_TRUE(s == "");
    // The cast selects the const char * constructor; a null text leaves the string without a
    // buffer, like the default one.
    String fromNull(static_cast<const char *>(nullptr));
    EXPECT_FALSE(fromNull.HasBuffer());
}

// Clear frees the buffer rather than emptying it, so capacity returns to 0.
TEST(String, ClearDropsTheBuffer)
{
    String s("hello");
    s.Clear();
    EXPECT_FALSE(s.HasBuffer());
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(s.Capacity(), 0);
}

// Assign and Append must copy correctly when the source lies in the string's own buffer: "cdef" is
// assigned with capacity 4, the first append grows to 8 + 50 = 58 while still reading the old
// buffer, and the second append fits 16 bytes in place with overlapping source.
TEST(String, AssignAndAppendOfItsOwnText)
{
    String s("abcdef");
    s.Assign(s.Text() + 2); // text inside the buffer being replaced
    EXPECT_STREQ(s.Text(), "cdef");
    s.Append(s.Text()); // grows while reading its own buffer
    EXPECT_STREQ(s.Text(), "cdefcdef");
    s.Append(s.Text()); // in place, source overlaps destination region
    EXPECT_STREQ(s.Text(), "cdefcdefcdefcdef");
    EXPECT_EQ(s.Length(), 16);
}

// Copy construction and copy assignment each get their own buffer; assigning an empty string drops
// the buffer, and a move leaves the source with none.
TEST(String, CopiesOwnTheirBuffers)
{
    String a("one");
    String b(a);
    String c;
    c = a;
    a.Append("two");
    EXPECT_STREQ(b.Text(), "one");
    EXPECT_STREQ(c.Text(), "one");
    EXPECT_NE(b.Buffer(), a.Buffer());
    String empty;
    c = empty;
    EXPECT_FALSE(c.HasBuffer());
    String moved(std::move(a));
    EXPECT_STREQ(moved.Text(), "onetwo");
    EXPECT_FALSE(a.HasBuffer());
}

// The string is driven only through its TStream base; assigning a char gives an exact one-byte
// buffer, and Printf appends rather than replaces.
TEST(String, ChainingThroughTheSinkInterface)
{
    String s;
    TStream &sink = s;
    sink << "a" << 'b' << "c";
    EXPECT_STREQ(s.Text(), "abc");
    sink = 'z';
    EXPECT_STREQ(s.Text(), "z");
    EXPECT_EQ(s.Capacity(), 1);
    sink = "long text";
    EXPECT_STREQ(s.Text(), "long text");
    sink.Printf("%d-%s", 42, "x");
    EXPECT_STREQ(s.Text(), "long text42-x");
}

// The formatted result is appended whole, 1000 characters plus two brackets giving 1002.
TEST(String, PrintfOfLongText)
{
    String s;
    std::string big(1000, 'q');
    s.Printf("<%s>", big.c_str());
    EXPECT_EQ(s.Length(), 1002);
    EXPECT_EQ(std::string(s.Text()), "<" + big + ">");
}

// Truncate shortens the text but keeps the capacity of 6; a length past the end or a negative one
// changes nothing.
TEST(String, Truncate)
{
    String s("abcdef");
    s.Truncate(3);
    EXPECT_STREQ(s.Text(), "abc");
    EXPECT_EQ(s.Capacity(), 6);
    s.Truncate(10);
    s.Truncate(-1);
    EXPECT_STREQ(s.Text(), "abc");
}

// Records which virtual hook each operator form reached.
class RecordingSink : public TStream {
public:
    // Records "A[text]" for each Assign and "P[text]" for each Append in call order.
    std::string log;
    TStream &Assign(const char *text) override
    {
        log += "A[" + std::string(text) + "]";
        return *this;
    }
    TStream &Append(const char *text) override
    {
        log += "P[" + std::string(text) + "]";
        return *this;
    }
};

// Character forms arrive as one-character texts, and Printf formats first and then calls Append,
// "%03d" of 7 giving "007".
TEST(TStream, OperatorsRouteThroughAssignAndAppend)
{
    RecordingSink sink;
    TStream &s = sink;
    s = "x";
    s << "y";
    s = 'c';
    s << 'd';
    s.Printf("%03d", 7);
    EXPECT_EQ(sink.log, "A[x]P[y]A[c]P[d]P[007]");
}

// The base sink's Assign and Append do nothing but return the sink itself, so every operator can
// still be chained.
TEST(TStream, PlainSinkDiscardsAndReturnsItself)
{
    TStream s;
    EXPECT_EQ(&s.Assign("a"), &s);
    EXPECT_EQ(&s.Append("a"), &s);
    EXPECT_EQ(&(s = "a"), &s);
    EXPECT_EQ(&(s << "a"), &s);
    EXPECT_EQ(&(s = 'a'), &s);
    EXPECT_EQ(&(s << 'a'), &s);
}

} // namespace

// Short texts grow by 50 bytes; a long one by half its length, so that a
// text built by many small appends is copied a bounded number of times.
TEST(String, LongTextsGrowByHalfTheirLength)
{
    // 200 characters plus one make 201; half of 201 is 100, more than 50, so capacity becomes 201
    // + 100 = 301.
    const std::string long200(200, 'a');
    String s;
    s.Assign(long200.c_str());
    s.Append("x");
    EXPECT_EQ(s.Length(), 201);
    EXPECT_EQ(s.Capacity(), 301);
    int grown = 0;
    int capacity = s.Capacity();
    // Growing by half each time from 301 to about 100201 is a factor of roughly 333, which needs
    // about 15 steps of 1.5, under the bound of 20.
    for (int i = 0; i < 100000; ++i) {
        s << "y";
        if (s.Capacity() != capacity) {
            ++grown;
            capacity = s.Capacity();
        }
    }
    EXPECT_EQ(s.Length(), 100201);
    EXPECT_LT(grown, 20);
}

// Names into hypertext: every "@" doubled, a length cutting the name short,
// a NUL before the length ending it; a String takes the same text.
TEST(HypertextName, DoublesEveryAtWithinTheLength)
{
    // A length of npos takes the whole name; a shorter length cuts it, and a NUL before the length
    // ends it.
    struct Case {
        const char *name;
        size_t length;
        const char *text;
    } cases[] = {
        {"plain", std::string::npos, "plain"},
        {"", std::string::npos, ""},
        {"@", std::string::npos, "@@"},
        {"a@b@@c@", std::string::npos, "a@@b@@@@c@@"},
        {"f@4(int)", 3, "f@@4"},
        {"ab", 10, "ab"},
        {"x@y", 0, ""},
    };
    for (const Case &c : cases) {
        std::string out = "<";
        // "f@4(int)" cut to 3 bytes is "f@4", whose "@" is doubled to "f@@4".
        AppendHypertextName(out, c.name, c.length);
        EXPECT_EQ(out, std::string("<") + c.text) << c.name;
        // The String overload is called without a length, so it is compared only on whole-name
        // cases.
        if (c.length == std::string::npos) {
            String text("<");
            AppendHypertextName(text, c.name);
            EXPECT_STREQ(text.Text(), out.c_str());
        }
    }
    std::string out;
    // A null name appends nothing.
    AppendHypertextName(out, nullptr);
    EXPECT_EQ(out, "");
}
