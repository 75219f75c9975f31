#include "helpers/file_kind.h"

#include "helpers/file_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool statusOf(const QString &path, struct stat *status)
{
    return ::stat(encodedName(path).constData(), status) == 0;
}

} // namespace

bool isStandardOutputFile(const QString &path)
{
    // A standard output closed at start is a read-only placeholder: it is
    // no file to write into.
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    struct stat output = {};
    struct stat status = {};
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && fstat(STDOUT_FILENO, &output) == 0
            && statusOf(path, &status) && status.st_dev == output.st_dev && status.st_ino == output.st_ino;
}

bool isWrittenInto(const QString &path)
{
    struct stat status = {};
    return (statusOf(path, &status) && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)))
            || isStandardOutputFile(path);
}
