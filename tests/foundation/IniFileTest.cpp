// Settings files: line reading, sections (repeated ones too), key lookup by
// prefix, the push stack, and the writer's exact lines.
#include "foundation/IniFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// A temporary file that is removed again when the test ends.
class TempFile {
public:
    explicit TempFile(const std::string &content = "")
    {
        char name[] = "/tmp/zav-ini-XXXXXX";
        int fd = mkstemp(name);
        path_ = name;
        if (fd >= 0) {
            if (!content.empty() && write(fd, content.data(), content.size()) < 0)
                path_.clear();
            close(fd);
        }
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const char *Path() const { return path_.c_str(); }

    std::string Content() const
    {
        std::string s;
        FILE *f = std::fopen(path_.c_str(), "rb");
        if (!f)
            return s;
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        std::fclose(f);
        return s;
    }

private:
    std::string path_;
};

} // namespace

TEST(IniFile, LinesAndLineEnds)
{
    std::string longLine(600, 'x');
    std::string exact(511, 'y');
    TempFile file("a\nb\r\nc\r\n\n" + longLine + "\n" + exact + "\nlast\r");
    IniFile ini;
    ASSERT_TRUE(ini.Read(file.Path()));
    const char *expect[] = {"a", "b", "c", "", longLine.c_str(), exact.c_str(), "last"};
    ASSERT_EQ(ini.LineCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(ini.Line(i)->Text(), expect[i]) << i;

    // A second read adds to the lines held.
    ASSERT_TRUE(ini.Read(file.Path()));
    EXPECT_EQ(ini.LineCount(), 14);
}

TEST(IniFile, MissingFile)
{
    IniFile ini;
    EXPECT_FALSE(ini.Read("/nonexistent/zav/settings.ini"));
    EXPECT_EQ(ini.LineCount(), 0);
    EXPECT_FALSE(ini.FindSection("info"));
    EXPECT_EQ(ini.RangeBegin(), -1);
}

TEST(IniFile, SectionsAndKeys)
{
    TempFile file("top=1\n"
                  "[info]\n"
                  "level=3\n"
                  "level 5\n"
                  "level = 7\n"
                  "trace\t=\t/tmp/t.log  \n"
                  "empty=\n"
                  "bare\n"
                  "pane10 = 10\n"
                  "neg = -42\n"
                  "big = 99999999999\n"
                  "junk = abc\n"
                  "[other]\n"
                  "only = 1\n"
                  "[dup]\n"
                  "[dup]\n"
                  "k = 2\n"
                  "[info]\n"
                  "late = 1\n");
    IniFile ini;
    ASSERT_TRUE(ini.Read(file.Path()));

    String s("unchanged");
    int32_t v = -1;
    // Nothing selected yet: even an existing key gives false.
    EXPECT_FALSE(ini.GetInt("top", v));
    EXPECT_FALSE(ini.GetString("level", s));
    EXPECT_STREQ(s.Text(), "unchanged");

    ASSERT_TRUE(ini.FindSection("info"));
    EXPECT_EQ(ini.RangeBegin(), 2);
    EXPECT_EQ(ini.RangeEnd(), 12);

    struct IntCase {
        const char *key;
        bool found;
        int32_t value;
    } ints[] = {
        {"level", true, 3},       // first line that begins with the key
        {"pane1", true, 0},       // matches the longer key; its value is "0 = 10"
        {"neg", true, -42},
        {"big", true, INT32_MAX},
        {"junk", true, 0},
        {"empty", true, 0},
        {"only", false, -1},      // in another section
        {"late", false, -1},      // in a later repeat of the section
        {"Level", false, -1},     // case-sensitive
    };
    for (const IntCase &c : ints) {
        int32_t out = -1;
        EXPECT_EQ(ini.GetInt(c.key, out), c.found) << c.key;
        EXPECT_EQ(out, c.value) << c.key;
    }

    struct StringCase {
        const char *key;
        const char *value;
    } strings[] = {
        {"trace", "/tmp/t.log  "}, // blanks and tabs around "=" skipped, trailing kept
        {"empty", ""},
        {"bare", ""},
        {"level", "3"},
        {"pane1", "0 = 10"},
    };
    for (const StringCase &c : strings) {
        String out;
        EXPECT_TRUE(ini.GetString(c.key, out)) << c.key;
        EXPECT_STREQ(out.Text(), c.value) << c.key;
    }

    // The same section line twice: the range restarts after the second.
    ASSERT_TRUE(ini.FindSection("dup"));
    EXPECT_EQ(ini.RangeBegin(), 16);
    EXPECT_TRUE(ini.GetInt("k", v));
    EXPECT_EQ(v, 2);

    // An absent section deselects.
    EXPECT_FALSE(ini.FindSection("none"));
    EXPECT_EQ(ini.RangeBegin(), -1);
    EXPECT_EQ(ini.RangeEnd(), -1);
    EXPECT_FALSE(ini.GetInt("k", v));
}

TEST(IniFile, PushAndPop)
{
    TempFile file("[a]\nx = 1\n[b]\nx = 2\n");
    IniFile ini;
    ASSERT_TRUE(ini.Read(file.Path()));
    ASSERT_TRUE(ini.FindSection("a"));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(ini.PushSection(i % 2 ? "a" : "b"));
    EXPECT_EQ(ini.Depth(), 10);
    for (int i = 0; i < 10; ++i)
        ini.PopSection();
    int32_t x = 0;
    EXPECT_TRUE(ini.GetInt("x", x));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(ini.Depth(), 0);

    // A failed push deselects and keeps the depth.
    ASSERT_TRUE(ini.PushSection("b"));
    EXPECT_FALSE(ini.PushSection("missing"));
    EXPECT_EQ(ini.Depth(), 1);
    EXPECT_EQ(ini.RangeBegin(), -1);
    ini.PopSection();
    EXPECT_TRUE(ini.GetInt("x", x));
    EXPECT_EQ(x, 1);

    // At most 40 saved ranges.
    for (int i = 0; i < IniFile::kMaxDepth; ++i)
        ASSERT_TRUE(ini.PushSection("b"));
    EXPECT_FALSE(ini.PushSection("a"));
    EXPECT_EQ(ini.Depth(), IniFile::kMaxDepth);
    EXPECT_TRUE(ini.GetInt("x", x));
    EXPECT_EQ(x, 2);
}

TEST(IniFile, Writing)
{
    TempFile file;
    IniFile ini;
    ini.WriteSection("ignored"); // no write file: nothing happens
    ASSERT_TRUE(ini.OpenWrite(file.Path()));
    ini.WriteSection("info");
    ini.WriteInt("level", 9);
    ini.WriteString("trace", String("/tmp/trace.log"));
    ini.WriteString("none", String());
    ini.WriteInt("x", -8);
    ini.CloseWrite();
    ini.WriteInt("after", 1);
    EXPECT_EQ(file.Content(), "[info]\nlevel = 9\ntrace = /tmp/trace.log\nnone = \nx = -8\n");

    // What was written reads back.
    IniFile back;
    ASSERT_TRUE(back.Read(file.Path()));
    ASSERT_TRUE(back.FindSection("info"));
    int32_t v = 0;
    EXPECT_TRUE(back.GetInt("x", v));
    EXPECT_EQ(v, -8);

    EXPECT_FALSE(ini.OpenWrite("/nonexistent/zav/out.ini"));
    ini.WriteSection("info");
}
