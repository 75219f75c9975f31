#include "cli/input.h"

#include "retime_job/console.h"
#include "retime_job/white_space.h"

#include "retime_job/memory.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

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
    static const QLatin1StringView kSupported[] = {
        QLatin1StringView("srt"), QLatin1StringView("ass"),
        QLatin1StringView("idx"), QLatin1StringView("ttxt")};
    const QString extension = fileExtension(path);
    for (const QLatin1StringView supported : kSupported) {
        if (extension == supported)
            return true;
    }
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

// UTF-16 code units after the mark, carriage returns dropped.
QString decodeUtf16(QByteArrayView bytes, bool littleEndian)
{
    QString text(bytes.size() / 2, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    char16_t *const begin = out;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const end = p + bytes.size();
    for (; p != end; p += 2) {
        const char16_t unit = littleEndian ? char16_t(p[0] | p[1] << 8) : char16_t(p[0] << 8 | p[1]);
        if (unit != u'\r')
            *out++ = unit;
    }
    text.truncate(out - begin);
    return text;
}

// One character per byte, carriage returns dropped.
QString decodeEightBit(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    prepareLargeBuffer(text.data(), std::size_t(bytes.size()) * sizeof(QChar));
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    char16_t *const begin = out;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const end = p + bytes.size();
    // Copy the runs between carriage returns in a loop the compiler widens
    // many bytes at a time.
    while (p != end) {
        const void *found = std::memchr(p, '\r', std::size_t(end - p));
        const unsigned char *const runEnd = found ? static_cast<const unsigned char *>(found) : end;
        const std::size_t run = std::size_t(runEnd - p);
        for (std::size_t i = 0; i < run; ++i)
            out[i] = p[i];
        out += run;
        p = found ? runEnd + 1 : end;
    }
    text.truncate(out - begin);
    return text;
}

// The whole content of an open file; a null array after a read error.
QByteArray readWhole(QFile &file)
{
    const qint64 size = file.size();
    QByteArray bytes(size, Qt::Uninitialized);
    prepareLargeBuffer(bytes.data(), std::size_t(size));
    qint64 filled = 0;
    while (filled < size) {
        const qint64 got = file.read(bytes.data() + filled, size - filled);
        if (got <= 0)
            break; // the file shrank while being read, or a read error
        filled += got;
    }
    bytes.truncate(filled);
    // A file that grew meanwhile, or one whose size the system does not
    // know in advance, is read to its end.
    bytes += file.readAll();
    return bytes;
}

} // namespace

QString decodeInput(QByteArrayView bytes, TextEncoding *encoding)
{
    // A UTF-16 file is taken as such only when its units are whole, so that
    // it can be written back byte for byte; any other file is 8-bit.
    const bool wholeUnits = bytes.size() % 2 == 0;
    if (wholeUnits && bytes.startsWith("\xFF\xFE")) {
        *encoding = TextEncoding::Utf16LittleEndian;
        return decodeUtf16(bytes.sliced(2), true);
    }
    if (wholeUnits && bytes.startsWith("\xFE\xFF")) {
        *encoding = TextEncoding::Utf16BigEndian;
        return decodeUtf16(bytes.sliced(2), false);
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        *encoding = TextEncoding::EightBitWithUtf8Mark;
        return decodeEightBit(bytes.sliced(3));
    }
    *encoding = TextEncoding::EightBit;
    return decodeEightBit(bytes);
}

QString loadText(const QString &path, TextEncoding *encoding)
{
    TextEncoding ignored;
    if (!encoding)
        encoding = &ignored;
    QFile file(path);
    // Only a regular file is read: a folder cannot be, and a fifo or a
    // device would block or never end.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        reportLine(QLatin1StringView("Couldn't open '") + path
                   + QLatin1StringView("' in read only mode!"));
        return QString();
    }
    reportLine(QLatin1StringView("loading ") + path + QLatin1StringView(" into memory,.."));
    const QString text = decodeInput(readWhole(file), encoding);
    reportLine(QLatin1StringView("-> finished loading ") + path
               + QLatin1StringView(" into memory,.."));
    return text;
}
