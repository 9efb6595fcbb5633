// OpenRegularFile: every mode refuses a FIFO, a device and a directory at
// once; regular files are read, emptied or appended to as the mode says.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/RegularFile.h"

namespace {

// Each test gets a fresh temporary directory holding a FIFO, a subdirectory, a regular file "file"
// containing "old\n" and a symbolic link "link" to that file, and TearDown deletes the whole tree
// afterwards.
class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array
        // rather than a literal; on success the array holds the new directory's path.
        char pattern[] = "/tmp/zavregularXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
        ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
        Write("file", "old\n");
        // The link target is the absolute path from Path, so the link resolves no matter what the
        // working directory is.
        ASSERT_EQ(symlink(Path("file").c_str(), Path("link").c_str()), 0);
    }
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0); }
    std::string Path(const char *name) const { return dir_ + "/" + name; }
    void Write(const char *name, const std::string &text) { std::ofstream(Path(name), std::ios::binary) << text; }
    std::string Read(const char *name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string dir_;
};

TEST_F(RegularFileTest, SpecialFilesAreRefusedInEveryMode)
{
    for (const char *mode : {"r", "rb", "w", "wb", "a", "ab"}) {
        for (const std::string &path : {Path("fifo"), Path("dir"), std::string("/dev/null")}) {
            // The result starts as Opened, so the NotRegular check below proves the call overwrote
            // it.
            FileOpenResult result = FileOpenResult::Opened;
            FILE *file = OpenRegularFile(path.c_str(), mode, &result);
            EXPECT_EQ(file, nullptr) << mode << " " << path;
            // If a handle comes back despite the failed expectation, it is closed so the remaining
            // iterations run on a clean state.
            if (file)
                std::fclose(file);
            EXPECT_EQ(result, FileOpenResult::NotRegular) << mode << " " << path;
        }
    }
    EXPECT_TRUE(IsSpecialFile(Path("fifo").c_str()));
    EXPECT_TRUE(IsSpecialFile("/dev/null"));
    EXPECT_FALSE(IsSpecialFile(Path("file").c_str()));
    // IsSpecialFile reports false both for an ordinary file and for a path that does not exist.
    EXPECT_FALSE(IsSpecialFile(Path("absent").c_str()));
    EXPECT_FALSE(IsSpecialFile(nullptr));
}

TEST_F(RegularFileTest, RegularFilesFollowTheMode)
{
    // Starting from NotRegular makes the Opened check below confirm that the call wrote the
    // result.
    FileOpenResult result = FileOpenResult::NotRegular;
    FILE *file = OpenRegularFile(Path("file").c_str(), "r", &result);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(result, FileOpenResult::Opened);
    char buffer[8] = {};
    // The file holds the 4 bytes "old\n", so asking for 8 and getting 4 shows the read starts at
    // the beginning and nothing was truncated.
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, file), 4u);
    std::fclose(file);

    // The result pointer can be left out.
    file = OpenRegularFile(Path("file").c_str(), "a");
    ASSERT_NE(file, nullptr);
    std::fputs("more\n", file);
    std::fclose(file);
    EXPECT_EQ(Read("file"), "old\nmore\n");

    // "wb" empties the file, so both the old line and the appended one are gone after writing
    // "new\n".
    file = OpenRegularFile(Path("file").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("new\n", file);
    std::fclose(file);
    EXPECT_EQ(Read("file"), "new\n");

    // Writing makes a missing file; reading one fails.
    EXPECT_EQ(OpenRegularFile(Path("absent").c_str(), "r", &result), nullptr);
    EXPECT_EQ(result, FileOpenResult::Missing);
    file = OpenRegularFile(Path("made").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(Read("made"), "");
    // A null path and an empty path both fail; the empty one reports Missing.
    EXPECT_EQ(OpenRegularFile(nullptr, "r", &result), nullptr);
    EXPECT_EQ(OpenRegularFile("", "w", &result), nullptr);
    EXPECT_EQ(result, FileOpenResult::Missing);

    // A symbolic link is followed unless the caller says not to.
    file = OpenRegularFile(Path("link").c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // The fourth argument refuses to follow the link; the following read shows the refused "w"
    // open did not empty the target.
    EXPECT_EQ(OpenRegularFile(Path("link").c_str(), "w", &result, false), nullptr);
    EXPECT_EQ(Read("file"), "new\n");
}

} // namespace
