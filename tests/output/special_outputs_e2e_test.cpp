// Outputs that are no new regular file: devices and FIFOs written into, a
// closed standard output, the input replaced in place (its mode, owner and
// links), and the picture file under another name. Devices are made in the
// test's own folder, or on a tmpfs in a private mount namespace: the
// machine's /dev is never touched.
#include "support/tool_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const QByteArray kInput = "1\n00:00:01,000 --> 00:00:02,000\nHi\n";
const QByteArray kRetimed = "1\r\n00:00:02,000 --> 00:00:03,000\r\nHi\r\n";

QByteArray localPath(const QString &path)
{
    return QFile::encodeName(path);
}

QStringList words(const char *line)
{
    return QString::fromLatin1(line).split(u' ');
}

struct stat statusOf(const QString &path)
{
    struct stat status = {};
    lstat(localPath(path).constData(), &status);
    return status;
}

// The folder of a case, open to the user nobody, with the input a.srt and
// the pair of tgsync's golden case beside it.
void prepareFolder(const QTemporaryDir &dir)
{
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("a.srt")), kInput));
    for (const char *name : {"sample.srt", "en.srt"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(TGSHIFT_TESTS_DIR "/sync/cases/output-path/files/") + QLatin1StringView(name),
                                dir.filePath(QLatin1StringView(name))));
    for (const char *name : {"a.srt", "sample.srt", "en.srt"})
        chmod(localPath(dir.filePath(QLatin1StringView(name))).constData(), 0644);
    chmod(localPath(dir.path()).constData(), 0755);
}

// A node as the output: /dev/null's and /dev/full's devices, and a FIFO
// with a reader, made in the folder. Each is written into and stays what it
// was; a full device fails as a full disk does. As root, and as an
// ordinary user.
TEST(SpecialOutputs, DevicesAndFifosAreWrittenInto)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "not root: the devices cannot be made";
    struct Case
    {
        const char *name;
        mode_t kind;
        dev_t device;
        const char *arguments; // the node is "node", the plot's "picture"
        bool sync;
        int status;
        QByteArray standardError;
    };
    const Case cases[] = {
            {"null device", S_IFCHR, makedev(1, 3), "-q -i a.srt -d 1000 -o node", false, 0, {}},
            {"full device", S_IFCHR, makedev(1, 7), "-q -i a.srt -d 1000 -o node", false, 255,
             "Failed to saveTextTo node\nNo space left on device\n"},
            {"fifo", S_IFIFO, 0, "-q -i a.srt -d 1000 -o node", false, 0, {}},
            {"tgsync's output and picture", S_IFCHR, makedev(1, 3), "-q -r sample.srt -i en.srt -o node --plot picture",
             true, 0, {}},
    };
    const QString why = whyNoUnprivilegedRun();
    for (const bool unprivileged : {false, true}) {
        if (unprivileged && !why.isEmpty())
            continue;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (unprivileged ? ", as nobody" : ", as root"));
            QTemporaryDir dir;
            prepareFolder(dir);
            for (const char *name : {"node", "picture"}) {
                const QByteArray path = localPath(dir.filePath(QLatin1StringView(name)));
                ASSERT_EQ(mknod(path.constData(), c.kind | 0666, c.device), 0);
                chmod(path.constData(), 0666);
            }
            // The test holds the FIFO open at both ends: the tool's open does
            // not wait, and what it writes stays in the pipe to be read.
            const int fifo = c.kind == S_IFIFO
                    ? open(localPath(dir.filePath(QStringLiteral("node"))).constData(), O_RDWR | O_NONBLOCK)
                    : -1;
            ToolOptions options = c.sync ? tgsyncOptions() : ToolOptions();
            options.asUnprivilegedUser = unprivileged;
            const ToolRun run = runTool(words(c.arguments), dir.path(), options);
            EXPECT_EQ(run.status, c.status);
            EXPECT_EQ(run.standardError, c.standardError);
            for (const char *name : {"node", "picture"})
                EXPECT_EQ(statusOf(dir.filePath(QLatin1StringView(name))).st_mode & S_IFMT, c.kind) << name;
            if (fifo >= 0) {
                QByteArray got(4096, '\0');
                const ssize_t n = read(fifo, got.data(), std::size_t(got.size()));
                got.truncate(qMax<ssize_t>(n, 0));
                EXPECT_EQ(got, kRetimed);
                close(fifo);
            }
            // Nothing left beside them: no temporary file, no picture link.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                      (QStringList{QStringLiteral("a.srt"), QStringLiteral("en.srt"), QStringLiteral("node"),
                                   QStringLiteral("picture"), QStringLiteral("sample.srt")}));
        }
    }
}

// The names /dev/stdout and /dev/null themselves, in a private mount
// namespace whose /dev is a tmpfs of the test's: standard output on a pipe,
// or on a file (after > or >>, at its place), gets the text through the
// link, and both names stay what they were.
TEST(SpecialOutputs, DevStdoutAndDevNullInAPrivateNamespace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "not root: no mount namespace of the test's own";
    if (std::system("unshare -m --propagation private true 2>/dev/null") != 0)
        GTEST_SKIP() << "unshare -m is not allowed here";
    QTemporaryDir dir;
    prepareFolder(dir);
    const char *const otherBuild = std::getenv("TGSHIFT_TEST_BINARY");
    const QString tool = otherBuild ? QString::fromLocal8Bit(otherBuild) : QStringLiteral(TGSHIFT_BINARY);
    // The tool's status and the kinds of both names after its runs go to
    // files of the folder; the pipe's reader, cat, to standard output.
    const QString script = QStringLiteral(
            "mount -t tmpfs tmpfs /dev && ln -s /proc/self/fd/1 /dev/stdout && mknod -m 666 /dev/null c 1 3 || exit 99\n"
            "{ \"$0\" -q -i a.srt -d 1000 -o /dev/stdout; echo $? >status; } | cat\n"
            "\"$0\" -q -i a.srt -d 1000 -o /dev/null; echo $? >>status\n"
            "\"$0\" -q -i a.srt -d 1000 -o /dev/stdout >file.srt; echo $? >>status\n"
            "echo earlier >appended.srt; \"$0\" -q -i a.srt -d 1000 -o /dev/stdout >>appended.srt; echo $? >>status\n"
            "{ test -L /dev/stdout && test -c /dev/null && echo kept || echo replaced; ls -A /dev; } >>status\n");
    ToolOptions options;
    options.binary = QStringLiteral("/usr/bin/unshare");
    const ToolRun run = runTool({QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                 QStringLiteral("/bin/sh"), QStringLiteral("-c"), script, tool},
                                dir.path(), options);
    ASSERT_EQ(run.status, 0) << run.standardError.constData();
    EXPECT_EQ(run.standardError, QByteArray());
    EXPECT_EQ(run.standardOutput, kRetimed);
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("status"))), "0\n0\n0\n0\nkept\nnull\nstdout\n");
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("file.srt"))), kRetimed);
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("appended.srt"))), "earlier\n" + kRetimed);
}

// Standard output closed at start, where something must be written there:
// the write fails as on the closed stream, and nothing else is written. A
// run that writes only a file is unharmed: no file takes descriptor 1.
TEST(SpecialOutputs, ClosedStandardOutput)
{
    struct Case
    {
        const char *name;
        const char *arguments;
        bool sync;
        int status;
        QByteArray standardError;
        QStringList added; // besides the inputs
    };
    const Case cases[] = {
            {"the subtitle to standard output", "-q -i a.srt -d 1000 -o -", false, 255,
             "Failed to write to standard output\nBad file descriptor\n", {}},
            {"tgsync's options", "-q -r sample.srt -i en.srt -o fixed.srt", true, 255,
             "Can't write the options to standard output: Bad file descriptor\n", {}},
            {"a file only", "-q -i a.srt -d 1000", false, 0, {}, {QStringLiteral("a_adjusted.srt")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        prepareFolder(dir);
        ToolOptions options = c.sync ? tgsyncOptions() : ToolOptions();
        options.standardOutputClosed = true;
        const ToolRun run = runTool(words(c.arguments), dir.path(), options);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.standardError, c.standardError);
        QStringList expected = QStringList{QStringLiteral("a.srt"), QStringLiteral("en.srt"),
                                           QStringLiteral("sample.srt")} + c.added;
        expected.sort();
        EXPECT_EQ(filesBelow(dir.path()), expected);
        if (!c.added.isEmpty()) {
            EXPECT_EQ(readFileBytes(dir.filePath(c.added.front())), kRetimed);
        }
    }
}

// In place, the file keeps its mode (set-ID and sticky bits too) and, as
// root, its owner, as sed -i keeps them; under umask 077 too. An ordinary
// user replacing root's file in a folder open to all becomes its owner, and
// loses the set-ID bits that were root's.
TEST(SpecialOutputs, InPlaceKeepsModeAndOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "not root: files of other users cannot be made";
    struct Case
    {
        const char *name;
        mode_t mode;
        uid_t owner;
        int umask;
        bool unprivileged;
        mode_t modeAfter;
        uid_t ownerAfter;
    };
    const Case cases[] = {
            {"nobody's 664", 0664, 65534, 022, false, 0664, 65534},
            {"set-ID bits", 06775, 65534, 022, false, 06775, 65534},
            {"sticky, under umask 077", 01644, 0, 077, false, 01644, 0},
            {"644 under umask 077", 0644, 0, 077, false, 0644, 0},
            {"nobody's own, as nobody", 04755, 65534, 077, true, 04755, 65534},
            {"root's, as nobody", 06666, 0, 022, true, 0666, 65534},
    };
    const QString why = whyNoUnprivilegedRun();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.unprivileged && !why.isEmpty())
            continue;
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("a.srt"));
        ASSERT_TRUE(writeFileBytes(input, kInput));
        chmod(localPath(dir.path()).constData(), 0777);
        ASSERT_EQ(chown(localPath(input).constData(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(localPath(input).constData(), c.mode), 0);
        ToolOptions options;
        options.umask = c.umask;
        options.asUnprivilegedUser = c.unprivileged;
        const ToolRun run = runTool(words("-q -i a.srt -d 1000 -o a.srt"), dir.path(), options);
        EXPECT_EQ(run.status, 0) << run.standardError.constData();
        EXPECT_EQ(readFileBytes(input), kRetimed);
        const struct stat after = statusOf(input);
        EXPECT_EQ(after.st_mode & 07777, c.modeAfter) << std::oct << (after.st_mode & 07777);
        EXPECT_EQ(after.st_uid, c.ownerAfter);
        EXPECT_EQ(after.st_gid, c.ownerAfter);
    }
}

// In place, the output is a new file: another hard link of the input keeps
// the old text, and a symbolic link named as input and output becomes a
// file of its own, the file it named keeping the old text (as sed -i does).
TEST(SpecialOutputs, InPlaceLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("a.srt")), kInput));
    ASSERT_EQ(link(localPath(dir.filePath(QStringLiteral("a.srt"))).constData(),
                   localPath(dir.filePath(QStringLiteral("hard.srt"))).constData()),
              0);
    ASSERT_TRUE(QFile::link(QStringLiteral("a.srt"), dir.filePath(QStringLiteral("soft.srt"))));
    ASSERT_EQ(runTool(words("-q -i a.srt -d 1000 -o a.srt"), dir.path()).status, 0);
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("a.srt"))), kRetimed);
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("hard.srt"))), kInput);
    ASSERT_EQ(runTool(words("-q -i soft.srt -d 1000 -o soft.srt"), dir.path()).status, 0);
    EXPECT_FALSE(QFileInfo(dir.filePath(QStringLiteral("soft.srt"))).isSymLink());
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("soft.srt"))),
              "1\r\n00:00:03,000 --> 00:00:04,000\r\nHi\r\n");
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("a.srt"))), kRetimed);
}

// The index's picture file under a name that ends in .idx, by a symbolic or
// a hard link, is refused before anything is read.
TEST(SpecialOutputs, PictureFileUnderAnotherName)
{
    const QByteArray index = "# VobSub index file, v7\ntimestamp: 00:00:01:000, filepos: 000000000\n";
    const QByteArray pictures("\0\0\1\272 pictures", 13);
    const std::function<bool(const QString &, const QString &)> links[] = {
            [](const QString &from, const QString &to) { return QFile::link(from, to); },
            [](const QString &from, const QString &to) {
                return link(localPath(from).constData(), localPath(to).constData()) == 0;
            },
    };
    for (const auto &makeLink : links) {
        QTemporaryDir dir;
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("m.idx")), index));
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("m.Sub")), pictures));
        ASSERT_TRUE(makeLink(dir.filePath(QStringLiteral("m.Sub")), dir.filePath(QStringLiteral("pics.idx"))));
        const ToolRun run = runTool(words("-i m.idx -d 1000 -o pics.idx"), dir.path());
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.standardError, "Checking input,..\nWon't write 'pics.idx': it is the picture file of 'm.idx'\n");
        EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("m.Sub"))), pictures);
        EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("m.idx"))), index);
    }
}

} // namespace
