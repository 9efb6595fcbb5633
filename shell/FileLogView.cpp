// The trace log file.
#include "shell/FileLogView.h"

#include <cstring>

#include "foundation/RegularFile.h"

FileLogView::FileLogView(const char *path) : BaseView(path)
{
    // A null or empty path opens no file, which leaves file_ null so that Append writes nothing.
    if (path && *path) {
        file_ = OpenRegularFile(path, "wb");
        if (file_)
            std::setvbuf(file_, nullptr, _IONBF, 0);
    }
}

FileLogView::~FileLogView()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

FileLogView &FileLogView::Assign(const char *text) { return Append(text); }

FileLogView &FileLogView::Append(const char *text)
{
    // A null text is skipped, and strlen fixes the length, so only the bytes before the first NUL
    // reach the file.
    if (file_ && text)
        std::fwrite(text, 1, std::strlen(text), file_);
    return *this;
}

void FileLogView::SetWorkspace(Workspace *) {}
