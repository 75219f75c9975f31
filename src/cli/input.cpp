#include "cli/input.h"

#include "retime_job/console.h"
#include "retime_job/memory.h"
#include "retime_job/white_space.h"

#include <QFile>
#include <QFileInfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Widens bytes to characters of the same code, dropping carriage returns;
// returns the end of what it wrote. No branch per byte: every byte is
// stored, and a carriage return is then overwritten by the next one.
char16_t *widenDroppingCarriageReturns(char16_t *out, const char *bytes, qsizetype count)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *const end = p + count;
#if defined(__SSE2__)
    // Sixteen bytes at a time while they hold no carriage return.
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, carriageReturn));
        if (mask == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(v, zero));
            out += 16;
            p += 16;
            continue;
        }
        if ((mask & (mask - 1)) == 0 && end - p >= 32) {
            // One carriage return, at k, as before every line feed of a
            // CR LF file: the bytes before it, then the sixteen after it
            // (the ones beyond this block are written again by the next).
            const int k = __builtin_ctz(unsigned(mask));
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k + 1));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), _mm_unpacklo_epi8(after, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k + 8), _mm_unpackhi_epi8(after, zero));
            out += 15;
            p += 16;
            continue;
        }
        for (const unsigned char *const blockEnd = p + 16; p != blockEnd; ++p) {
            *out = *p;
            out += *p != '\r';
        }
    }
#endif
    for (; p != end; ++p) {
        *out = *p;
        out += *p != '\r';
    }
    return out;
}

QString decodeEightBit(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(text.data());
    text.truncate(widenDroppingCarriageReturns(begin, bytes.data(), bytes.size()) - begin);
    return text;
}

// Decodes the rest of an 8-bit file straight into the text, a piece at a
// time, so that the file's bytes are never held whole beside the text.
QString readEightBit(QFile &file, QByteArrayView head)
{
    QString text(head.size() + qMax<qint64>(0, file.size() - file.pos()), Qt::Uninitialized);
    prepareLargeBuffer(text.data(), std::size_t(text.size()) * sizeof(QChar));
    char16_t *begin = reinterpret_cast<char16_t *>(text.data());
    char16_t *out = widenDroppingCarriageReturns(begin, head.data(), head.size());
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(piece.data(), piece.size());
        if (got <= 0)
            break;
        const qsizetype used = out - begin;
        if (used + got > text.size()) {
            // The file grew while being read.
            text.resize(qMax(2 * text.size(), used + qsizetype(got)));
            begin = reinterpret_cast<char16_t *>(text.data());
            out = begin + used;
        }
        out = widenDroppingCarriageReturns(out, piece.constData(), got);
    }
    text.truncate(out - begin);
    return text;
}

} // namespace

TextEncoding encodingOf(QByteArrayView head, qint64 size)
{
    // A UTF-16 file is taken as such only when its units are whole, so that
    // it can be written back byte for byte; any other file is 8-bit.
    for (const TextEncoding utf16 : {TextEncoding::Utf16LittleEndian, TextEncoding::Utf16BigEndian}) {
        if (size % 2 == 0 && head.startsWith(byteOrderMark(utf16)))
            return utf16;
    }
    if (head.startsWith(byteOrderMark(TextEncoding::EightBitWithUtf8Mark)))
        return TextEncoding::EightBitWithUtf8Mark;
    return TextEncoding::EightBit;
}

QString decodeInput(QByteArrayView bytes, TextEncoding *encoding)
{
    *encoding = encodingOf(bytes, bytes.size());
    bytes = bytes.sliced(byteOrderMark(*encoding).size());
    switch (*encoding) {
    case TextEncoding::Utf16LittleEndian:
        return decodeUtf16(bytes, true);
    case TextEncoding::Utf16BigEndian:
        return decodeUtf16(bytes, false);
    default:
        return decodeEightBit(bytes);
    }
}

QString loadText(const QString &path, TextEncoding *encoding)
{
    QFile file(path);
    // Only a regular file is read: a folder cannot be, and a fifo or a
    // device would block or never end.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        reportLine(QLatin1StringView("Couldn't open '") + path
                   + QLatin1StringView("' in read only mode!"));
        return QString();
    }
    reportLine(QLatin1StringView("loading ") + path + QLatin1StringView(" into memory,.."));
    const QByteArray head = file.read(3);
    *encoding = encodingOf(head, file.size());
    QString text;
    // Only a UTF-16 file is read whole before decoding.
    if (*encoding == TextEncoding::Utf16LittleEndian || *encoding == TextEncoding::Utf16BigEndian)
        text = decodeInput(head + file.readAll(), encoding);
    else
        text = readEightBit(file, QByteArrayView(head).sliced(byteOrderMark(*encoding).size()));
    reportLine(QLatin1StringView("-> finished loading ") + path
               + QLatin1StringView(" into memory,.."));
    return text;
}
