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
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        reportLine(QLatin1StringView("Couldn't open '") + path
                   + QLatin1StringView("' in read only mode!"));
        return QString();
    }
    reportLine(QLatin1StringView("loading ") + path + QLatin1StringView(" into memory,.."));
    // Only a file that may be UTF-16 is read whole before decoding.
    const QByteArray head = file.read(3);
    QString text;
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        text = decodeInput(head + file.readAll(), encoding);
    } else if (head == "\xEF\xBB\xBF") {
        *encoding = TextEncoding::EightBitWithUtf8Mark;
        text = readEightBit(file, QByteArrayView());
    } else {
        *encoding = TextEncoding::EightBit;
        text = readEightBit(file, head);
    }
    reportLine(QLatin1StringView("-> finished loading ") + path
               + QLatin1StringView(" into memory,.."));
    return text;
}
