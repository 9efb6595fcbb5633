// FileLogView: the trace log, a view that writes every text it is given
// straight to its file.
#pragma once

#include <cstdio>

#include "shell/BaseView.h"

// A view titled with the path of its file. Each text is written to the file
// at once, unbuffered, so the file is complete even after an abrupt end.
// When the file cannot be created the log swallows all text.
class FileLogView : public BaseView {
public:
    // Creates (or empties) the file at `path`.
    explicit FileLogView(const char *path);
    // Closes the file.
    ~FileLogView() override;

    // Both add the text at the end of the file; Assign does not truncate.
    FileLogView &Assign(const char *text) override;
    FileLogView &Append(const char *text) override;
    // The trace log does not tell the workspace of its end.
    void SetWorkspace(Workspace *workspace) override;

    bool IsOpen() const { return file_ != nullptr; }

private:
    FILE *file_ = nullptr; // open for writing, or none
};
