// Opening only regular files, without ever waiting in the open.
#include "foundation/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

FILE *Refuse(FileOpenResult *result, FileOpenResult why)
{
    if (result)
        *result = why;
    return nullptr;
}

} // namespace

bool IsSpecialFile(const char *path)
{
    struct stat info;
    return path && *path && ::stat(path, &info) == 0 && !S_ISREG(info.st_mode);
}

FILE *OpenRegularFile(const char *path, const char *mode, FileOpenResult *result, bool followLinks)
{
    if (!path || !*path || !mode)
        return Refuse(result, FileOpenResult::Missing);
    // Special files are not even opened: opening some of them has effects
    // of its own (a tape rewinds, a terminal becomes the controlling one).
    if (IsSpecialFile(path))
        return Refuse(result, FileOpenResult::NotRegular);

    int flags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (!followLinks)
        flags |= O_NOFOLLOW;
    const char *fdMode;
    bool empty = false;
    switch (mode[0]) {
    case 'r':
        flags |= O_RDONLY;
        fdMode = "rb";
        break;
    case 'w':
        flags |= O_WRONLY | O_CREAT;
        fdMode = "wb";
        empty = true;
        break;
    case 'a':
        flags |= O_WRONLY | O_CREAT | O_APPEND;
        fdMode = "ab";
        break;
    default:
        return Refuse(result, FileOpenResult::Missing);
    }
    // Without waiting: a FIFO put in place after the check above opens at
    // once (or fails with ENXIO when written without a reader).
    int fd;
    do {
        fd = ::open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Refuse(result, errno == ENXIO ? FileOpenResult::NotRegular : FileOpenResult::Missing);
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Refuse(result, FileOpenResult::NotRegular);
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 || (empty && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return Refuse(result, FileOpenResult::Missing);
    }
    FILE *file = ::fdopen(fd, fdMode);
    if (!file) {
        ::close(fd);
        return Refuse(result, FileOpenResult::Missing);
    }
    if (result)
        *result = FileOpenResult::Opened;
    return file;
}
