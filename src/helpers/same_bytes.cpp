/*
 * Compares two files byte for byte, opening each by the bytes encodedName() gives for its name.
 * Unequal sizes end it before any read; otherwise both are read in equal pieces until a piece
 * differs or both end.
 */
#include "helpers/same_bytes.h"

#include "helpers/file_name.h"

#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Opens the file of that name for reading into *file.
bool openByName(QFile *file, const QString &path)
{
    const int fd = ::open(encodedName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // QFile takes over the descriptor and closes it itself; when it refuses, the descriptor is
    // still open and is closed here.
    if (file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

} // namespace

bool haveSameBytes(const QString &path, const QString &otherPath)
{
    QFile file;
    QFile other;
    if (!openByName(&file, path) || !openByName(&other, otherPath) || file.size() != other.size())
        return false;
    // Read in pieces: the files may be large, and differ early.
    constexpr qint64 kPiece = 1 << 20;
    QByteArray a(kPiece, Qt::Uninitialized);
    QByteArray b(kPiece, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(a.data(), kPiece);
        if (read < 0 || other.read(b.data(), kPiece) != read)
            return false;
        if (read == 0)
            return true;
        if (std::memcmp(a.constData(), b.constData(), std::size_t(read)) != 0)
            return false;
    }
}
