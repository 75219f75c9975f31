/*
 * Runs the tool in a forked child for the tests and reports what it did. runTool builds the
 * command line and a small fixed environment, then forks. In the child, startTool sends the
 * streams to files in a temporary folder, applies the umask and resource limits, and execs. The
 * parent waits through waitForTool, which may send a signal, then reads back the exit or signal
 * and both captured streams. The file helpers open paths by their encodedName bytes, filesBelow
 * lists a tree as sorted relative paths, and describeDifference shows the first differing lines
 * for failure messages.
 */
#include "support/tool_run.h"

#include "helpers/file_name.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The environment is built from two fixed entries rather than the test's own, plus any sanitizer
// settings. Each extra entry replaces one of the same name: "LC_ALL=de_DE.UTF-8" removes
// "LC_ALL=C.UTF-8" and is appended at the end.
std::vector<QByteArray> buildEnvironment(const QStringList &extra)
{
    QStringList entries = {QStringLiteral("LC_ALL=C.UTF-8"), QStringLiteral("PATH=/usr/bin:/bin")};
    // A sanitizer build of the tool keeps the settings the tests run with.
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char *value = std::getenv(name))
            entries.append(QString::fromLatin1(name) + u'=' + QString::fromLocal8Bit(value));
    }
    for (const QString &entry : extra) {
        // The name keeps its '=', so "PATH=" removes a PATH entry but leaves one such as "PATHX=".
        const QString name = entry.section(u'=', 0, 0) + u'=';
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const QString &e) { return e.startsWith(name); }),
                      entries.end());
        entries.append(entry);
    }
    std::vector<QByteArray> env;
    for (const QString &entry : entries)
        env.push_back(entry.toLocal8Bit());
    return env;
}

// Backslash is doubled, so a literal "\x41" in the data stays apart from an escaped byte. A line's
// own '\n' is below 0x20 and prints as \x0A.
std::string escapeLine(const QByteArray &line)
{
    std::string out;
    for (const char ch : line) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

// Each piece keeps its '\n', so "a\nb" gives "a\n" and "b", and a missing final newline shows up
// as a differing last line. Empty input gives no lines.
QList<QByteArray> splitKeepingEnds(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        lines.append(bytes.mid(start, end - start));
        start = end;
    }
    return lines;
}

} // namespace

namespace {

// The command line: the tool (through setpriv when run as an ordinary
// user) and its arguments.
std::vector<QByteArray> commandLine(const QStringList &arguments, const ToolOptions &options)
{
    std::vector<QByteArray> argBytes;
    // Five covers the four setpriv words plus the binary.
    argBytes.reserve(std::size_t(arguments.size()) + 5);
    // Switching to user nobody happens only when the tests run as root. Otherwise the option has
    // no effect.
    if (options.asUnprivilegedUser && geteuid() == 0) {
        for (const char *a : {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"})
            argBytes.emplace_back(a);
    }
    // TGSHIFT_TEST_BINARY runs the end-to-end tests against another build:
    // its tgshift, and the tgsync beside it.
    const char *const otherBuild = std::getenv("TGSHIFT_TEST_BINARY");
    QByteArray binary = options.binary.isEmpty() ? QByteArray(TGSHIFT_BINARY) : options.binary.toLocal8Bit();
    // Only this build's exact tgsync path counts as tgsync. A copy elsewhere, such as the film
    // test's lonely one, is run as given even under TGSHIFT_TEST_BINARY.
    const bool sync = options.binary == QStringLiteral(TGSYNC_BINARY);
    if (otherBuild && (options.binary.isEmpty() || sync)) {
        binary = QByteArray(otherBuild);
        if (sync)
            binary = binary.left(binary.lastIndexOf('/') + 1) + "tgsync";
    }
    argBytes.push_back(binary);
    for (const QString &argument : arguments)
        argBytes.push_back(encodedName(argument));
    return argBytes;
}

// The entries' data, ended by a null pointer, as execve() takes them.
std::vector<char *> pointersTo(std::vector<QByteArray> &entries)
{
    std::vector<char *> pointers;
    pointers.reserve(entries.size() + 1);
    for (QByteArray &entry : entries)
        pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the child: the streams, folder, umask and limits the options ask
// for, then the tool; exits 127 when a step fails.
[[noreturn]] void startTool(char *const *argv, char *const *envp, const QByteArray &dir, const QByteArray &errPath,
                            const QByteArray &outPath, const QByteArray &inPath, const ToolOptions &options,
                            int brokenPipeEnd)
{
    // Both capture files are opened before chdir, so their paths do not depend on the work folder.
    // Any failing step exits 127 before the tool runs.
    const int err = open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int out = open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (err < 0 || out < 0 || chdir(dir.constData()) != 0)
        _exit(127);
    const int in = open(inPath.constData(), O_RDONLY);
    if (in < 0)
        _exit(127);
    // The inherited umask may have narrowed the creation mode, so fchmod sets 0666 regardless of
    // it.
    fchmod(err, 0666);
    fchmod(out, 0666);
    dup2(in, 0);
    dup2(out, 1);
    // /dev/full replaces the capture file as standard output, so each write to it fails with
    // ENOSPC.
    if (options.standardOutputFull) {
        const int full = open("/dev/full", O_WRONLY);
        if (full < 0)
            _exit(127);
        dup2(full, 1);
    }
    switch (options.standardError) {
    case ErrorStream::Captured:
        dup2(err, 2);
        break;
    // Standard error is left as inherited here and closed only after the descriptor loop below.
    case ErrorStream::Closed:
        break;
    case ErrorStream::BrokenPipe:
        // The pipe's read end is already closed in the parent, so a write to standard error meets
        // a pipe with no reader.
        dup2(brokenPipeEnd, 2);
        break;
    }
    // Closes the originals of the opened files and the pipe end once they have been duplicated, so
    // the tool starts with descriptors 0 to 2 only (up to 63).
    for (int fd = 3; fd < 64; ++fd)
        close(fd);
    if (options.standardError == ErrorStream::Closed)
        close(2);
    if (options.standardOutputClosed)
        close(1);
    // Ignored signal dispositions survive execve, so both are reset. A write to the broken pipe,
    // or past the file size limit, then ends the tool by that signal.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    umask(mode_t(options.umask));
    // A core dump of a signalled run would be a file left in the folder.
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (options.fileSizeLimitBlocks >= 0) {
        // ulimit -f counts blocks of 1024 bytes
        struct rlimit limit;
        // For example, 10 blocks allow 10240 bytes per file, and the soft and hard limits are both
        // set so the tool cannot raise them.
        limit.rlim_cur = limit.rlim_max = rlim_t(options.fileSizeLimitBlocks) * 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.addressSpaceLimitBytes >= 0) {
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = rlim_t(options.addressSpaceLimitBytes);
        setrlimit(RLIMIT_AS, &limit);
    }
    if (options.processLimit >= 0) {
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = rlim_t(options.processLimit);
        setrlimit(RLIMIT_NPROC, &limit);
    }
    // execve does no PATH search, so argv[0] must be a path to the binary or to setpriv.
    execve(argv[0], argv, envp);
    _exit(127);
}

// Waits for the tool to end, sending it the options' signal once they say
// so or its time is up; returns its wait status.
int waitForTool(pid_t pid, const ToolOptions &options)
{
    int wstatus = 0;
    // With no signal to send and no time limit, a plain blocking wait is enough. It is retried
    // whenever waitpid returns -1.
    if (!options.signalWhen && options.timeLimitMs < 0) {
        while (waitpid(pid, &wstatus, 0) < 0) {
        }
        return wstatus;
    }
    QElapsedTimer clock;
    clock.start();
    bool sent = false;
    // Polls every 10 ms and sends the signal at most once, then keeps waiting until the child has
    // actually ended.
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        const bool timeUp = options.timeLimitMs >= 0 && clock.elapsed() > options.timeLimitMs;
        if (!sent && (timeUp || (options.signalWhen && options.signalWhen()))) {
            // A signalToSend of 0 means SIGKILL.
            kill(pid, options.signalToSend != 0 ? options.signalToSend : SIGKILL);
            sent = true;
        }
        usleep(10000);
    }
    return wstatus;
}

} // namespace

ToolRun runTool(const QStringList &arguments, const QString &workDir, const ToolOptions &options)
{
    // The capture folder and both stream files are removed when runTool returns, after their bytes
    // have been read.
    QTemporaryDir capture;
    const QByteArray errPath = (capture.path() + QStringLiteral("/stderr")).toLocal8Bit();
    const QByteArray outPath = (capture.path() + QStringLiteral("/stdout")).toLocal8Bit();
    const QByteArray dir = workDir.toLocal8Bit(); // nothing is allocated after fork()
    const QByteArray inPath = options.standardInputFile.isEmpty() ? QByteArray("/dev/null")
                                                                  : options.standardInputFile.toLocal8Bit();

    std::vector<QByteArray> argBytes = commandLine(arguments, options);
    const std::vector<char *> argv = pointersTo(argBytes);
    QStringList extra = options.environment;
    // The shim's entries are prepended, so an LD_PRELOAD or ASAN_OPTIONS in options.environment,
    // handled later by buildEnvironment, replaces them.
    if (options.withFaultShim) {
        extra.prepend(QStringLiteral("LD_PRELOAD=" TGSHIFT_FAULT_SHIM));
        // A sanitizer build must let the shim come first.
        const char *asan = std::getenv("ASAN_OPTIONS");
        // The flag is appended to whatever ASAN_OPTIONS the tests run with. An unset one gives
        // ":verify_asan_link_order=0".
        extra.prepend(QStringLiteral("ASAN_OPTIONS=") + QString::fromLocal8Bit(asan ? asan : "")
                      + QStringLiteral(":verify_asan_link_order=0"));
    }
    std::vector<QByteArray> envBytes = buildEnvironment(extra);
    const std::vector<char *> envp = pointersTo(envBytes);

    int brokenPipe[2] = {-1, -1};
    // The read end is closed at once, so the pipe has no reader.
    if (options.standardError == ErrorStream::BrokenPipe && pipe(brokenPipe) == 0)
        close(brokenPipe[0]);
    const pid_t pid = fork();
    if (pid == 0)
        startTool(argv.data(), envp.data(), dir, errPath, outPath, inPath, options, brokenPipe[1]);
    // The parent drops its write end, leaving the child's descriptor 2 as the only one.
    if (brokenPipe[1] >= 0)
        close(brokenPipe[1]);
    const int wstatus = waitForTool(pid, options);
    ToolRun run;
    // A wait status that is neither an exit nor a signal leaves both fields at ToolRun's defaults.
    if (WIFEXITED(wstatus))
        run.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        run.signal = WTERMSIG(wstatus);
    run.standardError = readFileBytes(QString::fromLocal8Bit(errPath));
    run.standardOutput = readFileBytes(QString::fromLocal8Bit(outPath));
    return run;
}

// Returns an empty string when unprivileged runs can go ahead. Otherwise it returns the reason. As
// root, it checks that user nobody can execute TGSHIFT_BINARY by running test -x through setpriv,
// with the binary passed as the shell's $0.
QString whyNoUnprivilegedRun()
{
    if (geteuid() != 0)
        return QString();
    if (access("/usr/bin/setpriv", X_OK) != 0)
        return QStringLiteral("no /usr/bin/setpriv to run the tool as an unprivileged user");
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c",
              "test -x \"$0\"", TGSHIFT_BINARY, static_cast<char *>(nullptr));
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0)
        return QStringLiteral("the user nobody cannot reach " TGSHIFT_BINARY);
    return QString();
}

// Both by the name's own bytes (encodedName()), so that a name that is not
// UTF-8 works too.
QByteArray readFileBytes(const QString &path)
{
    // The raw descriptor goes to QFile, which closes it. A file that cannot be opened reads as
    // empty, just like an empty file.
    const int fd = ::open(encodedName(path).constData(), O_RDONLY | O_CLOEXEC);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return QByteArray();
    }
    return file.readAll();
}

bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = encodedName(path);
    // Creates each parent folder in turn, starting after a leading slash, and ignores the results.
    // "/t/a/b.srt" tries "/t" and then "/t/a".
    for (qsizetype slash = name.indexOf('/', 1); slash > 0; slash = name.indexOf('/', slash + 1))
        ::mkdir(name.first(slash).constData(), 0777);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // One write call only. A short write counts as a failure, as does a failing close.
    const bool written = ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

QStringList filesBelow(const QString &root)
{
    QStringList files;
    // Hidden and system entries are listed too, so dotfiles count. Folders themselves are not
    // listed, so an empty folder leaves no trace.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

std::string describeDifference(const QByteArray &expected, const QByteArray &actual)
{
    if (expected == actual)
        return std::string();
    const QList<QByteArray> want = splitKeepingEnds(expected);
    const QList<QByteArray> got = splitKeepingEnds(actual);
    qsizetype first = 0;
    // first is the 0-based index of the first differing line. When one text is a prefix of the
    // other, it is the shorter text's line count.
    while (first < want.size() && first < got.size() && want[first] == got[first])
        ++first;
    std::string out = "first difference at line " + std::to_string(first + 1) + " ("
            + std::to_string(expected.size()) + " bytes expected, " + std::to_string(actual.size())
            + " written)\n";
    // Shows up to two equal lines before the difference and up to four lines from it. For first =
    // 5, that is indices 3 to 8, limited by the longer text.
    const qsizetype from = qMax<qsizetype>(0, first - 2);
    for (qsizetype i = from; i < qMax(want.size(), got.size()) && i < first + 4; ++i) {
        const bool same = i < want.size() && i < got.size() && want[i] == got[i];
        // Equal lines are indented by four spaces. At a differing index the expected line is
        // marked "-" and the written line "+", and either is omitted when its text has ended.
        if (same) {
            out += "    " + escapeLine(want[i]) + "\n";
            continue;
        }
        if (i < want.size())
            out += "  - " + escapeLine(want[i]) + "\n";
        if (i < got.size())
            out += "  + " + escapeLine(got[i]) + "\n";
    }
    return out;
}

// The same defaults as ToolOptions, except that the binary is this build's tgsync, which
// commandLine may still redirect to another build's.
ToolOptions tgsyncOptions()
{
    ToolOptions options;
    options.binary = QStringLiteral(TGSYNC_BINARY);
    return options;
}
