#include "output/writer.h"

#include "helpers/console.h"
#include "helpers/file_descriptor.h"
#include "helpers/file_kind.h"
#include "helpers/file_name.h"
#include "output/output_names.h"
#include "output/temporary_file.h"

#include <QObject>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The text is written out in pieces of this size, so that the whole output
// is never held as bytes beside the text.
constexpr qsizetype kChunkCharacters = 1 << 19;

// Hands the text's bytes to write(data, size) piece after piece; false as
// soon as write() fails.
template <typename Write>
bool writeText(Write write, QStringView text, TextEncoding encoding, QByteArrayView trailingBytes)
{
    QByteArray bytes;
    bytes.reserve(4 * (2 * kChunkCharacters + 4));
    bytes.append(byteOrderMark(encoding));
    for (qsizetype from = 0; from < text.size();) {
        qsizetype count = qMin(kChunkCharacters, text.size() - from);
        // A surrogate pair is one character (one UTF-32 unit): never cut.
        if (from + count < text.size() && text[from + count - 1].isHighSurrogate()
            && text[from + count].isLowSurrogate())
            ++count;
        appendEncoded(bytes, text.sliced(from, count), encoding);
        from += count;
        if (from == text.size())
            bytes.append(trailingBytes);
        if (!write(bytes.constData(), bytes.size()))
            return false;
        bytes.clear();
    }
    return true;
}

// The failure and, on a line of its own, the system's reason.
void reportFailure(const QString &outputPath, int error)
{
    reportLine(QObject::tr("Failed to saveTextTo %1").arg(outputPath));
    reportLine(QString::fromLocal8Bit(std::strerror(error)));
}

bool writeToStandardOutput(const DecodedText &text)
{
    reportProgress("writing to standard output");
    const auto write = [](const char *data, qsizetype size) { return writeAll(1, data, std::size_t(size)); };
    if (writeText(write, text.text, text.encoding, text.trailingBytes))
        return true;
    const int error = errno;
    reportLine("Failed to write to standard output");
    reportLine(QString::fromLocal8Bit(std::strerror(error)));
    return false;
}

// A character device or a FIFO, written straight into: opened as it is,
// neither created nor truncated, so that /dev/null stays a device and a
// pipe's reader gets the bytes; standard output's own file through a copy
// of its descriptor, at its place (after ">>" too). error() is the errno of
// the call that failed.
class NodeWriter
{
public:
    explicit NodeWriter(const QString &path)
        : m_fd(isStandardOutputFile(path)
                       ? fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3)
                       : ::open(encodedName(path).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC)),
          m_error(m_fd < 0 ? errno : 0)
    {
    }
    ~NodeWriter()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Q_DISABLE_COPY_MOVE(NodeWriter)

    bool write(const char *data, qsizetype size)
    {
        return m_fd >= 0 && (writeAll(m_fd, data, std::size_t(size)) || failed(errno));
    }
    bool close()
    {
        const int fd = std::exchange(m_fd, -1);
        return fd >= 0 && (::close(fd) == 0 || failed(errno));
    }
    int error() const { return m_error; }

private:
    bool failed(int error)
    {
        m_error = error;
        return false;
    }

    int m_fd;
    int m_error;
};

} // namespace

bool saveTextTo(const DecodedText &text, const QString &inputPath, const QString &outputPath, bool replacesInput)
{
    if (text.text.isEmpty()) {
        reportLine(QObject::tr("Failed: saveTextTo %1 called with empty text").arg(outputPath));
        return false;
    }
    if (isStandardStream(outputPath))
        return writeToStandardOutput(text);
    // A link at the output name to the input is harmless (it is replaced),
    // but an input that is a link to its own output name would lose its
    // only copy, unless the user named the input as the output.
    struct stat inputStatus = {};
    if (isSameFile(inputPath, outputPath, &inputStatus) && !replacesInput) {
        reportLine(QLatin1StringView("Won't write '") + outputPath
                   + QLatin1StringView("': it is the input file itself!"));
        return false;
    }
    reportProgress(QLatin1StringView("writing file to ") + outputPath);
    const QByteArray output = encodedName(outputPath);
    if (isWrittenInto(outputPath)) {
        NodeWriter node(outputPath);
        const auto write = [&](const char *data, qsizetype size) { return node.write(data, size); };
        if (!writeText(write, text.text, text.encoding, text.trailingBytes) || !node.close()) {
            reportFailure(outputPath, node.error());
            return false;
        }
        return true;
    }

    // The output appears under its name only once every byte is written; an
    // earlier output stays until then. (Like cp, the tool does not wait for
    // the disk to confirm the bytes.) A file written in the input's place
    // (its name, or a link to it) takes its owner and mode, as sed -i gives
    // them; once written, since a write by an ordinary user clears a
    // set-user-ID bit.
    struct stat outputStatus = {};
    const bool inPlace = ::stat(output.constData(), &outputStatus) == 0 && S_ISREG(inputStatus.st_mode)
            && outputStatus.st_dev == inputStatus.st_dev && outputStatus.st_ino == inputStatus.st_ino;
    TemporaryFile file;
    const auto write = [&](const char *data, qsizetype size) { return file.write(data, size); };
    if (!file.create(output, mode_t(inputStatus.st_mode & 0777))
        || !writeText(write, text.text, text.encoding, text.trailingBytes)
        || (inPlace && !file.takeOwnerAndMode(inputStatus)) || !file.commit(output)) {
        reportFailure(outputPath, file.error());
        return false;
    }
    return true;
}

bool saveBytesTo(const QByteArray &bytes, const QString &path)
{
    const QByteArray name = encodedName(path);
    if (isWrittenInto(path)) {
        NodeWriter node(path);
        if (node.write(bytes.constData(), bytes.size()) && node.close())
            return true;
        reportLine(QLatin1StringView("Failed to write ") + path);
        reportLine(QString::fromLocal8Bit(std::strerror(node.error())));
        return false;
    }
    TemporaryFile file;
    if (!file.create(name, 0666) || !file.write(bytes.constData(), bytes.size()) || !file.commit(name)) {
        reportLine(QLatin1StringView("Failed to write ") + path);
        reportLine(QString::fromLocal8Bit(std::strerror(file.error())));
        return false;
    }
    return true;
}
