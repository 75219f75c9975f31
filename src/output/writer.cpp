#include "output/writer.h"

#include "helpers/console.h"
#include "helpers/file_descriptor.h"
#include "input/text_encoding.h"

#include <QFile>
#include <QObject>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The text is written out in pieces of this size, so that the whole output
// is never held as bytes beside the text.
constexpr qsizetype kChunkCharacters = 1 << 19;

// The temporary file a signal must not leave behind: its name is prepared
// before the file exists, so that the handler only has to unlink it.
char g_temporaryName[4096];
volatile sig_atomic_t g_temporaryExists = 0;

// Every signal whose default action ends the process (signal(7)): it could
// end the run while the temporary file is there. (SIGKILL cannot be caught.)
const int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP,   SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM,   SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
};

// The signals above and the real-time signals, whose default action ends
// the process too.
sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kEndingSignals)
        sigaddset(&set, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        sigaddset(&set, s);
    return set;
}

extern "C" void removeTemporaryAndDie(int signalNumber)
{
    if (g_temporaryExists)
        unlink(g_temporaryName);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// Blocks the signals above while the temporary file comes or goes, so that
// the handler always sees a name that is the tool's own file.
class SignalsHeld
{
public:
    SignalsHeld()
    {
        const sigset_t set = endingSignals();
        sigprocmask(SIG_BLOCK, &set, &m_saved);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &m_saved, nullptr); }
    Q_DISABLE_COPY_MOVE(SignalsHeld)

private:
    sigset_t m_saved;
};

// A new file beside the output, under a short name of its own, that takes
// the output's name by one rename() or is removed: when it is destroyed
// uncommitted (a failure, or memory running out) and on a signal. There is
// one at a time: g_temporaryExists says whether it is there.
class TemporaryFile
{
public:
    TemporaryFile() = default;
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (g_temporaryExists) {
            SignalsHeld held;
            unlink(g_temporaryName);
            g_temporaryExists = 0;
        }
    }
    Q_DISABLE_COPY_MOVE(TemporaryFile)

    // Creates it in the folder of outputPath with the given permission bits
    // (the umask applies).
    bool create(const QByteArray &outputPath, mode_t mode)
    {
        const qsizetype slash = outputPath.lastIndexOf('/');
        const QByteArray folder = outputPath.first(slash + 1);
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 32; ++attempt) {
            QByteArray name = folder + ".tgshift-";
            for (int i = 0; i < 8; ++i)
                name += kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))];
            if (std::size_t(name.size()) >= sizeof g_temporaryName)
                return failed(ENAMETOOLONG);
            SignalsHeld held;
            m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            const int error = errno;
            if (m_fd >= 0) {
                std::memcpy(g_temporaryName, name.constData(), std::size_t(name.size()) + 1);
                arm();
                return true;
            }
            if (error != EEXIST)
                return failed(error); // not a name clash: the folder refuses new files
        }
        return failed(EEXIST);
    }

    // Writes every byte, or returns false.
    bool write(const char *data, qsizetype size)
    {
        return writeAll(m_fd, data, std::size_t(size)) || failed(errno);
    }

    // Closes the file and gives it the output's name: one rename(), which
    // replaces whatever has that name (a link there is replaced, never
    // followed) and never copies.
    bool commit(const QByteArray &outputPath)
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            return failed(errno);
        SignalsHeld held;
        if (::rename(g_temporaryName, outputPath.constData()) != 0)
            return failed(errno);
        g_temporaryExists = 0;
        return true;
    }

    // The errno of the call that failed, taken at once, before cleaning up
    // can change it.
    int error() const { return m_error; }

private:
    bool failed(int error)
    {
        m_error = error;
        return false;
    }

    static void arm()
    {
        g_temporaryExists = 1;
        const sigset_t set = endingSignals();
        for (int s = 1; s < NSIG; ++s) {
            if (sigismember(&set, s) != 1)
                continue;
            struct sigaction action = {};
            action.sa_handler = removeTemporaryAndDie;
            sigemptyset(&action.sa_mask);
            struct sigaction previous = {};
            // Only a signal at its default action: one ignored (as nohup
            // leaves SIGHUP, as the tool leaves SIGPIPE and SIGXFSZ) stays
            // ignored, and a handler of another (a sanitizer's) stays.
            if (sigaction(s, nullptr, &previous) == 0 && !(previous.sa_flags & SA_SIGINFO)
                && previous.sa_handler == SIG_DFL)
                sigaction(s, &action, nullptr);
        }
    }
    int m_fd = -1;
    int m_error = 0;
};

bool writeText(TemporaryFile &file, QStringView text, TextEncoding encoding, QByteArrayView trailingBytes)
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
        if (!file.write(bytes.constData(), bytes.size()))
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

bool isSameFile(const QString &path, const QString &outputPath, struct stat *pathStatus)
{
    struct stat status = {};
    struct stat &of = pathStatus ? *pathStatus : status;
    if (::stat(QFile::encodeName(path).constData(), &of) != 0) {
        of.st_mode = 0666; // as a new file would get
        return false;
    }
    struct stat outputStatus = {};
    return ::lstat(QFile::encodeName(outputPath).constData(), &outputStatus) == 0
            && of.st_dev == outputStatus.st_dev && of.st_ino == outputStatus.st_ino;
}

namespace {

// The companion's extension in the letter case of the input's extension:
// "SUB" beside "IDX".
QString inLetterCaseOf(QStringView extension, QLatin1StringView companion)
{
    QString cased = companion;
    for (qsizetype i = 0; i < cased.size() && i < extension.size(); ++i)
        cased[i] = extension[i].isUpper() ? cased[i].toUpper() : cased[i].toLower();
    return cased;
}

bool isRegularFile(const QString &path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

void linkCompanionFile(const QString &inputPath, QLatin1StringView extension, QLatin1StringView companion)
{
    if (inputPath.size() <= extension.size() || inputPath.at(inputPath.size() - extension.size() - 1) != u'.')
        return;
    const QString base = inputPath.chopped(extension.size());
    const QStringView typed = QStringView(inputPath).last(extension.size());
    QString from;
    for (const QString &candidate : {inLetterCaseOf(typed, companion), companion.toString().toLower(),
                                     companion.toString().toUpper()}) {
        if (isRegularFile(base + candidate)) {
            from = base + candidate;
            break;
        }
    }
    if (from.isEmpty())
        return;
    const QString to = adjustedPath(from);
    const QByteArray fromName = QFile::encodeName(from);
    const QByteArray toName = QFile::encodeName(to);
    struct stat existing = {};
    if (::lstat(toName.constData(), &existing) == 0) {
        reportLine(isSameFile(from, to) || isSameFile(to, from)
                           ? QLatin1StringView("Kept ") + to + QLatin1StringView(": it already is ") + from
                           : QLatin1StringView("Kept the existing ") + to + QLatin1StringView(": it is not ")
                                   + from);
        return;
    }
    if (::link(fromName.constData(), toName.constData()) == 0) {
        reportLine(QLatin1StringView("Linked ") + to + QLatin1StringView(" to ") + from
                   + QLatin1StringView(" (a hard link)"));
        return;
    }
    // Both lie in one folder: the link names the file alone, and so still
    // works when the folder moves.
    const QByteArray target = fromName.sliced(fromName.lastIndexOf('/') + 1);
    if (::symlink(target.constData(), toName.constData()) == 0) {
        reportLine(QLatin1StringView("Linked ") + to + QLatin1StringView(" to ") + from
                   + QLatin1StringView(" (a symbolic link)"));
        return;
    }
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    reportLine(QLatin1StringView("Couldn't link ") + to + QLatin1StringView(" to ") + from + QLatin1StringView(": ")
               + reason + QLatin1StringView("; players need a copy of it under that name"));
}

bool saveTextTo(const RetimeJob &job)
{
    const QString outputPath = adjustedPath(job.inputPath);
    if (job.text.isEmpty()) {
        reportLine(QObject::tr("Failed: saveTextTo %1 called with empty text").arg(outputPath));
        return false;
    }
    // A link at the output name to the input is harmless (it is replaced),
    // but an input that is a link to its own output name would lose its
    // only copy.
    struct stat inputStatus = {};
    if (isSameFile(job.inputPath, outputPath, &inputStatus)) {
        reportLine(QLatin1StringView("Won't write '") + outputPath
                   + QLatin1StringView("': it is the input file itself!"));
        return false;
    }
    reportLine(QLatin1StringView("writing file to ") + outputPath);

    // The output appears under its name only once every byte is written; an
    // earlier output stays until then. (Like cp, the tool does not wait for
    // the disk to confirm the bytes.)
    const QByteArray output = QFile::encodeName(outputPath);
    TemporaryFile file;
    if (!file.create(output, mode_t(inputStatus.st_mode & 0777))
        || !writeText(file, job.text, job.encoding, job.trailingBytes) || !file.commit(output)) {
        reportFailure(outputPath, file.error());
        return false;
    }
    return true;
}
