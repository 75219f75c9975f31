#include "input/loader.h"

#include "helpers/file_name.h"
#include "helpers/memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Calls piece(bytes, count) for the rest of the file, a megabyte at a time;
// false when reading failed. (QFile::readAll() would take a read error for
// the end of the file.)
template <typename Piece>
bool forEachPiece(QFile &file, Piece piece)
{
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        piece(buffer.constData(), qsizetype(got));
    }
}

// Appends the rest of the file to *bytes.
bool readRest(QFile &file, QByteArray *bytes)
{
    return forEachPiece(file, [&](const char *piece, qsizetype count) { bytes->append(piece, count); });
}

// Fills head with the file's first bytes, up to its size.
bool readHead(QFile &file, QByteArray *head)
{
    qsizetype used = 0;
    while (used < head->size()) {
        const qint64 got = file.read(head->data() + used, head->size() - used);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        used += qsizetype(got);
    }
    head->truncate(used);
    return true;
}

// Decodes an 8-bit file, its head and then the rest of it, straight into
// the text, so that the file's bytes are never held whole beside the text;
// *tally counts its line ends. Each byte gives at most one character; the
// text grows if the file does while being read.
bool readEightBit(QFile &file, QByteArrayView head, QString *text, LineEndTally *tally)
{
    *text = QString(head.size() + qMax<qint64>(0, file.size() - file.pos()), Qt::Uninitialized);
    prepareLargeBuffer(text->data(), std::size_t(text->size()) * sizeof(QChar));
    char16_t *begin = reinterpret_cast<char16_t *>(text->data());
    qsizetype pending = 0;
    tally->add(head.data(), head.size());
    char16_t *out = widenLineEnds(begin, head.data(), head.size(), &pending);
    const bool read = forEachPiece(file, [&](const char *piece, qsizetype count) {
        tally->add(piece, count);
        const qsizetype at = out - begin;
        if (at + pending + count > text->size()) {
            text->resize(qMax(2 * text->size(), at + pending + count));
            begin = reinterpret_cast<char16_t *>(text->data());
            out = begin + at;
        }
        out = widenLineEnds(out, piece, count, &pending);
    });
    if (read)
        text->truncate(finishLineEnds(out, pending) - begin);
    return read;
}

} // namespace

LoadStatus TextLoader::open()
{
    // Only a regular file is read: a folder cannot be, and a fifo or a
    // device would block or never end.
    const QByteArray name = encodedName(m_path);
    struct stat status = {};
    if (::stat(name.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return LoadStatus::CannotOpen;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return LoadStatus::CannotOpen;
    if (!m_file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return LoadStatus::CannotOpen;
    }
    return LoadStatus::Loaded;
}

LoadStatus TextLoader::openStandardInput()
{
    return m_file.open(STDIN_FILENO, QIODevice::ReadOnly | QIODevice::Unbuffered) ? LoadStatus::Loaded
                                                                                   : LoadStatus::CannotOpen;
}

LoadStatus TextLoader::read(DecodedText *loaded)
{
    QFile &file = m_file;
    loaded->text.clear();
    loaded->trailingBytes.clear();
    loaded->crLfThroughout = false;
    QByteArray head(kEncodingHeadBytes, Qt::Uninitialized);
    if (!readHead(file, &head))
        return LoadStatus::ReadFailed;
    loaded->encoding = encodingOf(head);
    if (!isUnicodeEncoding(loaded->encoding)) {
        const qsizetype markSize = byteOrderMark(loaded->encoding).size();
        LineEndTally tally;
        if (!readEightBit(file, QByteArrayView(head).sliced(markSize), &loaded->text, &tally)) {
            loaded->text.clear();
            return LoadStatus::ReadFailed;
        }
        loaded->crLfThroughout = tally.allCrLf();
        return LoadStatus::Loaded;
    }
    // UTF-16 and UTF-32 files are read whole before decoding.
    if (!readRest(file, &head))
        return LoadStatus::ReadFailed;
    qsizetype badUnitAt = 0;
    if (!decodeInput(head, loaded, &badUnitAt)) {
        m_badUnitAt = badUnitAt;
        return LoadStatus::NotUtf32;
    }
    return LoadStatus::Loaded;
}

LoadStatus loadText(const QString &path, DecodedText *loaded)
{
    TextLoader loader(path);
    const LoadStatus opened = loader.open();
    return opened == LoadStatus::Loaded ? loader.read(loaded) : opened;
}
