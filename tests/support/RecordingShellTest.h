// RecordingShellTest: the common fixture of the tests that run commands
// through the workspace against the recording host.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "shell/Project.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"
#include "tests/support/RecordingApp.h"

class RecordingShellTest : public ::testing::Test {
protected:
    // A new recording host as gApp, the workspace initialised for it, an
    // empty project and no active file.
    void SetUp() override
    {
        static char program[] = "test";
        static char *argv[] = {program, nullptr};
        app_ = new RecordingApp;
        gApp = app_;
        gWorkspace.Init(1, argv);
        gWorkspace.project->Clear();
        gWorkspace.activeFile = nullptr;
    }

    // Leaves no active file, an empty project and no registered view,
    // drops the host and removes the temporary directory, if one was made.
    void TearDown() override
    {
        gWorkspace.activeFile = nullptr;
        gWorkspace.project->Clear();
        if (gWorkspace.views)
            gWorkspace.views->RemoveAll();
        gApp = nullptr;
        delete app_;
        app_ = nullptr;
        if (!tempDir_.empty()) {
            const std::string command = "rm -rf '" + tempDir_ + "'";
            EXPECT_EQ(std::system(command.c_str()), 0);
            tempDir_.clear();
        }
    }

    // Registers the console view "cmd:CommandView", as a graphical host
    // does at start-up.
    void AddCommandView() { gWorkspace.RegisterView(app_->MakeView("cmd", "cmd:CommandView", "cmd:CommandView")); }

    // Makes the test's temporary directory, "/tmp/" `prefix` and six
    // random characters; empty (and the test failed) when it cannot.
    std::string MakeTempDir(const char *prefix)
    {
        std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
        if (!mkdtemp(&pattern[0])) {
            ADD_FAILURE() << "cannot make " << pattern;
            return "";
        }
        tempDir_ = pattern;
        return tempDir_;
    }

    RecordingApp *app_ = nullptr;

private:
    std::string tempDir_;
};
