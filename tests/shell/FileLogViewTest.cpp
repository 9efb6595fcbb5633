// Tests of the trace log file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "shell/FileLogView.h"

namespace {

// Checks that a FileLogView empties an existing file when it opens and writes each Assign, Append
// and character straight to disk in call order, so a separate read sees the text before the view
// closes. It also checks that a view whose file cannot be created drops its text without failing.
// ReadAll answers an empty string when the file cannot be opened.
std::string ReadAll(const std::string &path)
{
    std::string text;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;)
            text += static_cast<char>(c);
        std::fclose(f);
    }
    return text;
}

TEST(FileLogViewTest, WritesEveryTextAtOnceInOrder)
{
    // The process id in the name keeps test runs that overlap from sharing one file.
    std::string path = "/tmp/zav-filelog-" + std::to_string(getpid()) + ".txt";
    {
        FILE *old = std::fopen(path.c_str(), "wb");
        std::fputs("old content", old);
        std::fclose(old);
    }
    {
        FileLogView log(path.c_str());
        EXPECT_TRUE(log.IsOpen());
        EXPECT_STREQ(log.GetName().Text(), path.c_str());
        EXPECT_EQ(ReadAll(path), ""); // the old file is emptied
        log.Assign("one ");
        log.Append("two ");
        log << '3';
        static_cast<TStream &>(log) = "4"; // Assign adds at the end too
        EXPECT_EQ(ReadAll(path), "one two 34"); // unbuffered: there before closing
    }
    EXPECT_EQ(ReadAll(path), "one two 34");
    std::remove(path.c_str());
}

TEST(FileLogViewTest, UncreatableFileSwallowsText)
{
    FileLogView log("/nonexistent-dir/zav/trace.txt");
    EXPECT_FALSE(log.IsOpen());
    log.Append("lost");
    log << 'x';
}

} // namespace
