#include "output/writer.h"

#include "retime_job/console.h"

#include <QFile>
#include <QObject>
#include <QSaveFile>

namespace {

// The text is written out in pieces of this size, so that the whole output
// is never held as bytes beside the text.
constexpr qsizetype kChunkCharacters = 1 << 16;

// Writes every byte or reports false. The file must be unbuffered: a
// buffered QFileDevice can lose the error of a short write (a full disk, a
// file-size limit) and commit a truncated file.
bool writeText(QSaveFile &file, QStringView text, TextEncoding encoding)
{
    qint64 written = 0;
    QByteArray bytes;
    bytes.reserve(2 * (2 * kChunkCharacters + 4));
    switch (encoding) {
    case TextEncoding::EightBit:
        break;
    case TextEncoding::EightBitWithUtf8Mark:
        bytes.append("\xEF\xBB\xBF");
        break;
    case TextEncoding::Utf16LittleEndian:
        bytes.append("\xFF\xFE");
        break;
    case TextEncoding::Utf16BigEndian:
        bytes.append("\xFE\xFF");
        break;
    }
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
    const char16_t *end = c + text.size();
    if (!wide) {
        // Each character stands for the byte of the same code.
        for (; c != end; ++c) {
            if (*c == u'\n')
                *p++ = '\r';
            *p++ = *c < 0x100 ? char(*c) : '?';
        }
    } else {
        const bool little = encoding == TextEncoding::Utf16LittleEndian;
        for (; c != end; ++c) {
            const char16_t units[2] = {u'\r', *c};
            for (int i = *c == u'\n' ? 0 : 1; i < 2; ++i) {
                const char high = char(units[i] >> 8);
                const char low = char(units[i] & 0xff);
                *p++ = little ? low : high;
                *p++ = little ? high : low;
            }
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

    // The output appears under its name only once every byte is written.
    QSaveFile file(outputPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reportFailure(outputPath);
        return false;
    }
    if (!writeText(file, text, encoding)) {
        file.cancelWriting();
        reportFailure(outputPath);
        return false;
    }
    if (!file.commit()) {
        reportFailure(outputPath);
        return false;
    }
    reportLine("finished!");
    return true;
}
