#include "cli/input.h"

#include "cli/process.h"
#include "formats/formats.h"
#include "helpers/console.h"
#include "helpers/memory.h"
#include "helpers/white_space.h"

#include <QFile>
#include <QFileInfo>

void cleanPath(QString &path)
{
    path = trimmedView(path).toString();
    if (path.startsWith(u'"'))
        path.remove(0, 1);
    if (path.endsWith(u'"'))
        path.chop(1);
}

QString fileExtension(QString path)
{
    if (path.isEmpty())
        return QString();
    cleanPath(path);
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot >= 0)
        path.remove(0, dot + 1);
    return path.toLower();
}

bool hasSupportedExtension(QString path)
{
    const QString extension = fileExtension(path);
    if (formatWithExtension(extension))
        return true;
    reportLine(QLatin1StringView("Unknown/Unsupported extension .") + extension
               + QLatin1StringView(" for '") + path + QLatin1StringView("' !"));
    return false;
}

bool inputFileExists(QString path)
{
    if (QFile::exists(path))
        return true;
    reportLine(QLatin1StringView("There's no file named '") + path + QLatin1StringView("' !"));
    return false;
}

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

QString loadText(const QString &path, TextEncoding *encoding, LoadStatus *status)
{
    QFile file(path);
    // Only a regular file is read: a folder cannot be, and a fifo or a
    // device would block or never end.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        reportLine(QLatin1StringView("Couldn't open '") + path
                   + QLatin1StringView("' in read only mode!"));
        *status = LoadStatus::CannotOpen;
        return QString();
    }
    reportLine(QLatin1StringView("loading ") + path + QLatin1StringView(" into memory,.."));
    QByteArray head(4, Qt::Uninitialized);
    const qint64 got = file.read(head.data(), head.size());
    head.resize(qMax<qint64>(got, 0));
    *encoding = encodingOf(head, file.size());
    QString text;
    bool read = got >= 0;
    if (read && !isUnicodeEncoding(*encoding)) {
        LineEndCount counts;
        const QByteArrayView afterMark = QByteArrayView(head).sliced(byteOrderMark(*encoding).size());
        read = readEightBit(file, afterMark, &text, &counts);
        // Lone carriage returns may outnumber the line feeds (an old Mac
        // file): count them exactly, and then read the file again with each
        // of them as a line end.
        if (read && counts.mayHaveOldMacLineEnds()) {
            qsizetype pairs = 0;
            read = file.seek(byteOrderMark(*encoding).size()) && countPairs(file, &pairs);
            if (read && hasOldMacLineEnds(counts, pairs))
                read = file.seek(byteOrderMark(*encoding).size()) && readOldMac(file, counts.units, &text);
        }
    } else if (read) {
        // UTF-16 and UTF-32 files are read whole before decoding.
        read = readRest(file, &head);
        text = decodeInput(head, encoding);
    }
    if (!read) {
        reportLine(QLatin1StringView("Couldn't read '") + path + QLatin1StringView("': ")
                   + file.errorString());
        *status = LoadStatus::ReadFailed;
        return QString();
    }
    reportLine(QLatin1StringView("-> finished loading ") + path
               + QLatin1StringView(" into memory,.."));
    *status = LoadStatus::Loaded;
    return text;
}

bool cleanCheckAndLoad(QString &path, QLatin1StringView label, QString *text, TextEncoding *encoding)
{
    cleanPath(path);
    setPathForMemoryReport(path.toLocal8Bit());
    if (!hasSupportedExtension(path) || !inputFileExists(path))
        return false;
    reportLine(label + path);
    LoadStatus status = LoadStatus::Loaded;
    *text = loadText(path, encoding, &status);
    if (status == LoadStatus::ReadFailed)
        return false;
    if (text->isEmpty()) {
        reportLine("File is empty,.. nothing to do,..");
        return false;
    }
    return true;
}
