#include "helpers/same_bytes.h"

#include <QFile>

#include <cstring>

bool haveSameBytes(const QString &path, const QString &otherPath)
{
    QFile file(path);
    QFile other(otherPath);
    if (!file.open(QIODevice::ReadOnly) || !other.open(QIODevice::ReadOnly) || file.size() != other.size())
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
