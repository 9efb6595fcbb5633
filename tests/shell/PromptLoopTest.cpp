// Tests of the console prompt loop and its line reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/String.h"
#include "shell/AppMain.h"
#include "shell/BaseView.h"
#include "shell/QuarnApp.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"

namespace {

// Writes the text into an anonymous temporary file and rewinds it, so reads start at its first
// byte; the caller closes the file.
FILE *InputOf(const std::string &text)
{
    FILE *in = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), in);
    std::rewind(in);
    return in;
}

std::string RunLoop(const std::string &input)
{
    // Static arrays give Init a writable, null-terminated argument list that outlives this call.
    static char program[] = "test";
    static char *argv[] = {program, nullptr};
    QuarnApp quiet;
    quiet.engineViews = true;
    gApp = &quiet;
    gWorkspace.Init(1, argv);
    FILE *in = InputOf(input);
    FILE *out = std::tmpfile();
    EXPECT_EQ(RunPromptLoop(in, out), 0);
    std::string text;
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(in);
    std::fclose(out);
    // The quiet object's one registered view is kept by nobody else.
    while (gWorkspace.views->Count() > 0)
        delete gWorkspace.views->At(0);
    gApp = nullptr;
    return text;
}

TEST(PromptLoop, RunsLinesUntilQuit)
{
    // The blank line runs as an empty command, and "quit\r\n" loses its whole ending and stops the
    // loop, so "never" is not read.
    EXPECT_EQ(RunLoop("help\nbogus\n\nquit\r\nnever\n"),
              "ZAV> \nZAV> bogus: command not found.\n\nZAV> : command not found.\n\nZAV> ");
    // A blank before the word: not "quit"; end of input ends the loop.
    EXPECT_EQ(RunLoop(" quit"), "ZAV> quit: command not found.\n\nZAV> ");
    // A lone \r at the end of input counts as the line's ending, so this line is "quit".
    EXPECT_EQ(RunLoop("quit\r"), "ZAV> ");
}

TEST(PromptLoop, LongLinesArriveWhole)
{
    std::string word(3000, 'w');
    EXPECT_EQ(RunLoop(word + "\nquit\n"), "ZAV> " + word + ": command not found.\n\nZAV> ");
}

TEST(ReadCommandLineTest, RemovesOneLineEnding)
{
    // Only one ending comes off each line: "b\r\r\n" keeps one \r, the \r inside "c\rd" stays, and
    // the last line "e" needs no ending.
    FILE *in = InputOf("a\r\nb\r\r\nc\rd\n\ne");
    String line;
    const char *want[] = {"a", "b\r", "c\rd", "", "e"};
    for (const char *w : want) {
        ASSERT_TRUE(ReadCommandLine(in, line));
        EXPECT_STREQ(line.Text(), w);
    }
    EXPECT_FALSE(ReadCommandLine(in, line));
    std::fclose(in);
}

} // namespace
