#include "input/loader.h"

#include "helpers/memory.h"

#include <QFileInfo>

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

// Widens the rest of the file into *text from position used on, with
// widen(out, bytes, count) writing at most count characters; the text grows
// if the file does while being read. On success the text ends where the
// last piece did.
template <typename Widen>
bool streamInto(QFile &file, QString *text, qsizetype used, Widen widen)
{
    char16_t *begin = reinterpret_cast<char16_t *>(text->data());
    char16_t *out = begin + used;
    const bool read = forEachPiece(file, [&](const char *piece, qsizetype count) {
        const qsizetype at = out - begin;
        if (at + count > text->size()) {
            text->resize(qMax(2 * text->size(), at + count));
            begin = reinterpret_cast<char16_t *>(text->data());
            out = begin + at;
        }
        out = widen(out, piece, count);
    });
    if (read)
        text->truncate(out - begin);
    return read;
}

// Decodes the rest of an 8-bit file straight into the text, so that the
// file's bytes are never held whole beside the text; *counts tells the line
// ends seen.
bool readEightBit(QFile &file, QByteArrayView head, QString *text, LineEndCount *counts)
{
    *text = QString(head.size() + qMax<qint64>(0, file.size() - file.pos()), Qt::Uninitialized);
    prepareLargeBuffer(text->data(), std::size_t(text->size()) * sizeof(QChar));
    char16_t *const begin = reinterpret_cast<char16_t *>(text->data());
    const qsizetype used = widenDroppingCarriageReturns(begin, head.data(), head.size(), counts) - begin;
    return streamInto(file, text, used, [&](char16_t *out, const char *bytes, qsizetype count) {
        return widenDroppingCarriageReturns(out, bytes, count, counts);
    });
}

// Counts the carriage returns before a line feed from where the file stands.
bool countPairs(QFile &file, qsizetype *pairs)
{
    bool endsInReturn = false;
    return forEachPiece(file, [&](const char *piece, qsizetype count) {
        *pairs += countReturnsBeforeFeeds(piece, count, &endsInReturn);
    });
}

// Reads an 8-bit file again from where the file stands, with old Mac line
// ends, into text's own buffer: each byte gives at most one character, so
// the bytes the first reading saw fit in it.
bool readOldMac(QFile &file, qsizetype bytes, QString *text)
{
    text->resize(bytes);
    bool pending = false;
    if (!streamInto(file, text, 0, [&](char16_t *out, const char *piece, qsizetype count) {
            return widenOldMacLineEnds(out, piece, count, &pending);
        }))
        return false;
    if (pending)
        text->append(u'\n'); // the final carriage return
    return true;
}

} // namespace

LoadStatus TextLoader::open()
{
    // Only a regular file is read: a folder cannot be, and a fifo or a
    // device would block or never end.
    if (!QFileInfo(m_file.fileName()).isFile() || !m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return LoadStatus::CannotOpen;
    return LoadStatus::Loaded;
}

LoadStatus TextLoader::read(LoadedText *loaded)
{
    QFile &file = m_file;
    QByteArray head(4, Qt::Uninitialized);
    const qint64 got = file.read(head.data(), head.size());
    head.resize(qMax<qint64>(got, 0));
    loaded->encoding = encodingOf(head, file.size());
    QString &text = loaded->text;
    text.clear();
    bool read = got >= 0;
    if (read && !isUnicodeEncoding(loaded->encoding)) {
        LineEndCount counts;
        const qsizetype markSize = byteOrderMark(loaded->encoding).size();
        read = readEightBit(file, QByteArrayView(head).sliced(markSize), &text, &counts);
        // Lone carriage returns may outnumber the line feeds (an old Mac
        // file): count them exactly, and then read the file again with each
        // of them as a line end.
        if (read && counts.mayHaveOldMacLineEnds()) {
            qsizetype pairs = 0;
            read = file.seek(markSize) && countPairs(file, &pairs);
            if (read && hasOldMacLineEnds(counts, pairs))
                read = file.seek(markSize) && readOldMac(file, counts.units, &text);
        }
    } else if (read) {
        // UTF-16 and UTF-32 files are read whole before decoding.
        read = readRest(file, &head);
        text = decodeInput(head, &loaded->encoding);
    }
    if (!read) {
        text.clear();
        return LoadStatus::ReadFailed;
    }
    return LoadStatus::Loaded;
}

LoadStatus loadText(const QString &path, LoadedText *loaded)
{
    TextLoader loader(path);
    const LoadStatus opened = loader.open();
    return opened == LoadStatus::Loaded ? loader.read(loaded) : opened;
}
