#include "helpers/file_kind.h"

#include "helpers/file_name.h"

#include <sys/stat.h>

bool isWrittenInto(const QString &path)
{
    struct stat status = {};
    return ::stat(encodedName(path).constData(), &status) == 0
            && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode));
}
