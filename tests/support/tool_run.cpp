#include "support/tool_run.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<QByteArray> buildEnvironment(const QStringList &extra)
{
    QStringList entries = {QStringLiteral("LC_ALL=C.UTF-8"), QStringLiteral("PATH=/usr/bin:/bin")};
    // A sanitizer build of the tool keeps the settings the tests run with.
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char *value = std::getenv(name))
            entries.append(QString::fromLatin1(name) + u'=' + QString::fromLocal8Bit(value));
    }
    for (const QString &entry : extra) {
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

ToolRun runTool(const QStringList &arguments, const QString &workDir, const ToolOptions &options)
{
    QTemporaryDir capture;
    const QByteArray errPath = (capture.path() + QStringLiteral("/stderr")).toLocal8Bit();
    const QByteArray outPath = (capture.path() + QStringLiteral("/stdout")).toLocal8Bit();
    const QByteArray dir = workDir.toLocal8Bit();

    std::vector<QByteArray> argBytes;
    argBytes.push_back(QByteArray(TGSHIFT_BINARY));
    for (const QString &argument : arguments)
        argBytes.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes = buildEnvironment(options.environment);
    std::vector<char *> envp;
    for (QByteArray &e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    ToolRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int out = open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (err < 0 || out < 0 || in < 0 || chdir(dir.constData()) != 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (options.fileSizeLimitBlocks >= 0) {
            signal(SIGXFSZ, SIG_IGN);
            // ulimit -f counts blocks of 1024 bytes
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = rlim_t(options.fileSizeLimitBlocks) * 1024;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
    }
    if (WIFEXITED(wstatus))
        run.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        run.signal = WTERMSIG(wstatus);
    run.standardError = readFileBytes(QString::fromLocal8Bit(errPath));
    run.standardOutput = readFileBytes(QString::fromLocal8Bit(outPath));
    return run;
}

QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

QStringList filesBelow(const QString &root)
{
    QStringList files;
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
    while (first < want.size() && first < got.size() && want[first] == got[first])
        ++first;
    std::string out = "first difference at line " + std::to_string(first + 1) + " ("
            + std::to_string(expected.size()) + " bytes expected, " + std::to_string(actual.size())
            + " written)\n";
    const qsizetype from = qMax<qsizetype>(0, first - 2);
    for (qsizetype i = from; i < qMax(want.size(), got.size()) && i < first + 4; ++i) {
        const bool same = i < want.size() && i < got.size() && want[i] == got[i];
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
