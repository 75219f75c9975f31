#include "output/writer.h"

#include "retime_job/console.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QRandomGenerator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The text is written out in pieces of this size, so that the whole output
// is never held as bytes beside the text.
constexpr qsizetype kChunkCharacters = 1 << 19;

// Writes every byte or reports false. The file must be unbuffered: a
// buffered QFileDevice can lose the error of a short write (a full disk, a
// file-size limit) and report a truncated file as written.
bool writeText(QFile &file, QStringView text, TextEncoding encoding)
{
    qint64 written = 0;
    QByteArray bytes;
    bytes.reserve(2 * (2 * kChunkCharacters + 4));
    bytes.append(byteOrderMark(encoding));
    for (qsizetype from = 0; from < text.size(); from += kChunkCharacters) {
        appendEncoded(bytes, text.sliced(from, qMin(kChunkCharacters, text.size() - from)),
                      encoding);
        if (file.write(bytes) != bytes.size())
            return false;
        written += bytes.size();
        bytes.clear();
    }
    return file.size() == written;
}

// Creates a new, empty file beside path under a name no other file has,
// with the permissions a new file gets (the umask applies).
bool openTemporaryBeside(QFile &file, const QString &path)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 32; ++attempt) {
        QString name = path + QLatin1StringView(".tmp-");
        for (int i = 0; i < 8; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))]);
        file.setFileName(name);
        const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered, everyone))
            return true;
        const QFileInfo clash(name);
        if (!clash.exists() && !clash.isSymLink())
            return false; // not a name clash: the folder refuses new files
    }
    return false;
}

void reportFailure(const QString &outputPath)
{
    reportLine(QObject::tr("Failed to saveTextTo %1").arg(outputPath));
}

} // namespace

QString adjustedPath(const QString &inputPath)
{
    static const QLatin1StringView kMark("_adjusted");
    const qsizetype dot = inputPath.lastIndexOf(u'.');
    if (dot < 0)
        return inputPath + kMark;
    QString path = inputPath;
    path.insert(dot, kMark);
    return path;
}

void appendEncoded(QByteArray &out, QStringView text, TextEncoding encoding)
{
    const qsizetype start = out.size();
    const bool wide = encoding == TextEncoding::Utf16LittleEndian
            || encoding == TextEncoding::Utf16BigEndian;
    const qsizetype unit = wide ? 2 : 1;
    out.resize(start + 2 * unit * text.size());
    char *p = out.data() + start;
    const char16_t *c = text.utf16();
    const char16_t *const end = c + text.size();
    // Without a branch per character: a carriage return is stored in front
    // of every character and kept only before a line feed.
    if (!wide) {
        char16_t high = 0;
#if defined(__SSE2__)
        // Eight characters at a time while they hold no line feed.
        const __m128i lineFeed = _mm_set1_epi16('\n');
        const __m128i highByte = _mm_set1_epi16(short(0xff00));
        __m128i highBits = _mm_setzero_si128();
        while (end - c >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c));
            highBits = _mm_or_si128(highBits, _mm_and_si128(v, highByte));
            const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, lineFeed));
            if (mask == 0) {
                _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packus_epi16(v, v));
                p += 8;
                c += 8;
                continue;
            }
            const int low = __builtin_ctz(unsigned(mask)); // two bits a character
            if (mask == 3 << low && end - c >= 16) {
                // One line feed, at k: the characters before it, a carriage
                // return, then the eight from the line feed on (the ones
                // beyond this block are written again by the next).
                const int k = low / 2;
                const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + k));
                _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packus_epi16(v, v));
                p[k] = '\r';
                _mm_storel_epi64(reinterpret_cast<__m128i *>(p + k + 1), _mm_packus_epi16(from, from));
                p += 9;
                c += 8;
                continue;
            }
            for (const char16_t *const blockEnd = c + 8; c != blockEnd; ++c) {
                *p = '\r';
                p += *c == u'\n';
                *p++ = char(*c);
            }
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(highBits, _mm_setzero_si128())) != 0xffff)
            high = 1;
#endif
        for (; c != end; ++c) {
            *p = '\r';
            p += *c == u'\n';
            *p++ = char(*c); // each character stands for the byte of the same code
            high |= *c & 0xff00;
        }
        if (high) {
            // Only a character the input cannot have contained: write "?".
            out.resize(start);
            for (const QChar ch : text) {
                if (ch == u'\n')
                    out.append('\r');
                out.append(ch.unicode() < 0x100 ? char(ch.unicode()) : '?');
            }
            return;
        }
    } else {
        const int low = encoding == TextEncoding::Utf16LittleEndian ? 0 : 1;
        for (; c != end; ++c) {
            p[low] = '\r';
            p[1 - low] = 0;
            p += *c == u'\n' ? 2 : 0;
            p[low] = char(*c & 0xff);
            p[1 - low] = char(*c >> 8);
            p += 2;
        }
    }
    out.resize(p - out.constData());
}

bool RetimeJob::saveTextTo()
{
    const QString outputPath = adjustedPath(inputPath);
    if (text.isEmpty()) {
        reportLine(QObject::tr("Failed: saveTextTo %1 called with empty text").arg(outputPath));
        return false;
    }
    // An earlier output goes first; a symbolic link there is removed, never
    // followed, so the file it points to is not written.
    QFile::remove(outputPath);
    reportLine(QLatin1StringView("writing file to ") + outputPath);

    // The output appears under its name only once every byte is written:
    // it is written to a temporary file beside it, which is then renamed.
    // (Like cp, the tool does not wait for the disk to confirm the bytes.)
    QFile file;
    if (!openTemporaryBeside(file, outputPath)) {
        reportFailure(outputPath);
        return false;
    }
    const bool written = writeText(file, text, encoding);
    file.close();
    if (!written || file.error() != QFileDevice::NoError || !file.rename(outputPath)) {
        file.remove();
        reportFailure(outputPath);
        return false;
    }
    reportLine("finished!");
    return true;
}
