// The writer end to end: naming, replacing, and failures that leave nothing
// behind and an earlier output as it was.
#include "support/golden.h"
#include "support/tool_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

TGSHIFT_GOLDEN_SUITE(OutputGolden, "output/cases");

// Builds count identical cues with CRLF line ends, as the tool writes them, so a run with no delay
// should give back the input byte for byte. Each cue is 46 bytes plus the digits of its number, so
// 200 cues come to 9692 bytes.
QByteArray manyCues(int count)
{
    QByteArray text;
    for (int i = 1; i <= count; ++i)
        text += QByteArray::number(i) + "\r\n00:00:01,000 --> 00:00:02,000\r\nSome text\r\n\r\n";
    return text;
}

// An output from a previous run; the failure and signal tests check that it is still there
// afterwards, byte for byte.
const QByteArray kEarlierOutput = "an earlier output\r\n";

// The standard error the tool prints up to and including the line that names its output, for a run
// with speed 1 and delay 0; callers append what follows.
QByteArray messagesUpToWriting(const char *name, const char *output)
{
    return QByteArray("Checking input,..\nInput: ") + name + "\nloading " + name + " into memory,..\n"
            + "-> finished loading " + name + " into memory,..\nSpeed: 1\nDelay: 0\nwriting file to " + output
            + "\n";
}

// The failure, and the system's reason for it on the next line.
QByteArray failedWrite(const char *reason)
{
    // The reason line is the system's text for the errno; for example, ENOSPC gives "No space left
    // on device".
    return messagesUpToWriting("big.srt", "big_adjusted.srt") + "Failed to saveTextTo big_adjusted.srt\n" + reason
            + "\n";
}

const QByteArray kFinished = messagesUpToWriting("big.srt", "big_adjusted.srt") + "finished!\n";

// Gives the path in the file-name encoding that the POSIX calls here (chmod, stat, lstat, link,
// readlink) take.
QByteArray localPath(const QString &path)
{
    return QFile::encodeName(path);
}

// Inserts "_adjusted" before the last dot, which is the name the tool gives its output, so
// dvd/movie.IDX becomes dvd/movie_adjusted.IDX. The name must contain a dot. This byte form builds
// expected messages, and the QString form builds paths.
QByteArray adjustedName(const QByteArray &name)
{
    return name.first(name.lastIndexOf('.')) + "_adjusted" + name.sliced(name.lastIndexOf('.'));
}

QString adjustedName(const QString &name)
{
    return name.first(name.lastIndexOf(u'.')) + QStringLiteral("_adjusted") + name.sliced(name.lastIndexOf(u'.'));
}

// A file-size limit (a full disk) and the signal it raises: the write
// fails, nothing is left behind, and the earlier output is kept.
TEST(OutputFailures, FileSizeLimitKeepsTheEarlierOutput)
{
    QTemporaryDir dir;
    const QByteArray input = manyCues(200); // well above the 1 KiB limit
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("big.srt")), input));
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("big_adjusted.srt")), kEarlierOutput));
    ToolOptions options;
    // Sets a limit of one block on the size of files the tool writes. The tool ignores SIGXFSZ, so
    // the oversized write fails with EFBIG ("File too large") instead of the signal ending the
    // process, and run.signal being 0 checks that.
    options.fileSizeLimitBlocks = 1;
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("big.srt")}, dir.path(), options);
    EXPECT_EQ(run.signal, 0);
    // 255 is the status that every failing run in this file is expected to end with.
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.standardError, failedWrite("File too large"));
    // Only the two files made above remain, so whatever the writer created for the new output is
    // gone.
    EXPECT_EQ(filesBelow(dir.path()), (QStringList{QStringLiteral("big.srt"), QStringLiteral("big_adjusted.srt")}));
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("big.srt"))), input);
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("big_adjusted.srt"))), kEarlierOutput);
}

// A full disk, as the fault shim makes every write of a file fail: the
// reason is the failing write's.
TEST(OutputFailures, FullDiskIsNamed)
{
    QTemporaryDir dir;
    // A few cues are enough here, because no size limit is involved and the shim fails the write
    // itself.
    const QByteArray input = manyCues(3);
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("big.srt")), input));
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("big_adjusted.srt")), kEarlierOutput));
    ToolOptions options;
    options.withFaultShim = true;
    // The shim reads from the environment the errno to inject, and ENOSPC is passed as its number.
    options.environment = QStringList{QStringLiteral("TGSHIFT_SHIM_WRITE_ERRNO=%1").arg(ENOSPC)};
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("big.srt")}, dir.path(), options);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.standardError, failedWrite("No space left on device"));
    EXPECT_EQ(filesBelow(dir.path()), (QStringList{QStringLiteral("big.srt"), QStringLiteral("big_adjusted.srt")}));
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("big_adjusted.srt"))), kEarlierOutput);
}

// Cases that need an ordinary user: as root nothing refuses the tool.
struct UnprivilegedCase
{
    // Shown by SCOPED_TRACE, so that a failure names its case.
    const char *name;
    // Prepares the folder (owned by root) before the run.
    std::function<void(const QString &dir)> setUp;
    // The exact standard error expected of the run.
    QByteArray standardError;
    // After the run: what must hold of the folder.
    std::function<void(const QString &dir)> check;
};

TEST(OutputFailures, RefusedToAnOrdinaryUser)
{
    // An empty reason means that a run as an ordinary user is possible here.
    const QString why = whyNoUnprivilegedRun();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    // Root makes the folder and files and the tool runs as another user, so the test process
    // itself must be root.
    if (geteuid() != 0)
        GTEST_SKIP() << "not root: the files of another user cannot be made";
    const QByteArray input = manyCues(2);
    // Each case gives the ordinary user a folder it may read but not freely change. Every case
    // expects status 255 and an unchanged input.
    const UnprivilegedCase cases[] = {
        {"folder without write permission",
         [](const QString &dir) { chmod(localPath(dir).constData(), 0755); }, failedWrite("Permission denied"),
         [&](const QString &dir) {
             // Mode 0755 lets the other user read and enter the folder but not create files in it,
             // so no new file may appear.
             EXPECT_EQ(filesBelow(dir), QStringList{QStringLiteral("big.srt")});
         }},
        {"another user's output in a sticky folder",
         [](const QString &dir) {
             // This is a world-writable sticky folder: the tool can create files, but it cannot
             // remove root's big_adjusted.srt or rename over it, and that file must keep its
             // bytes.
             chmod(localPath(dir).constData(), 01777);
             writeFileBytes(dir + QStringLiteral("/big_adjusted.srt"), kEarlierOutput);
         },
         failedWrite("Operation not permitted"),
         [&](const QString &dir) {
             EXPECT_EQ(filesBelow(dir), (QStringList{QStringLiteral("big.srt"), QStringLiteral("big_adjusted.srt")}));
             EXPECT_EQ(readFileBytes(dir + QStringLiteral("/big_adjusted.srt")), kEarlierOutput);
         }},
        // A link to nothing yet: following it would create the file it names.
        {"another user's link in a sticky folder",
         [&](const QString &dir) {
             chmod(localPath(dir).constData(), 01777);
             // Root's link named big_adjusted.srt points to planted.txt, which does not exist. The
             // tool may neither replace the link nor create planted.txt through it.
             QFile::link(QStringLiteral("planted.txt"), dir + QStringLiteral("/big_adjusted.srt"));
         },
         failedWrite("Operation not permitted"),
         [&](const QString &dir) {
             // The link is still there and nothing was created at its target.
             EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/big_adjusted.srt")).isSymLink());
             EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/planted.txt")));
             EXPECT_EQ(filesBelow(dir), (QStringList{QStringLiteral("big.srt"), QStringLiteral("big_adjusted.srt")}));
         }},
    };
    for (const UnprivilegedCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("big.srt")), input));
        // Lets the other user read the input, whatever mode writeFileBytes gave it.
        chmod(localPath(dir.filePath(QStringLiteral("big.srt"))).constData(), 0644);
        c.setUp(dir.path());
        ToolOptions options;
        options.asUnprivilegedUser = true;
        const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("big.srt")}, dir.path(), options);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.standardError, c.standardError);
        EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("big.srt"))), input);
        c.check(dir.path());
    }
}

// A link at the output path is replaced; the file it points to is not written.
TEST(OutputLinks, LinkAtOutputPathIsReplaced)
{
    QTemporaryDir dir;
    const QByteArray input = manyCues(1);
    const QByteArray target = "not to be written\n";
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("big.srt")), input));
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("target.txt")), target));
    // The relative link resolves to target.txt in the same folder, so writing through it would
    // change the bytes of target.txt, which the last check compares.
    ASSERT_TRUE(QFile::link(QStringLiteral("target.txt"), dir.filePath(QStringLiteral("big_adjusted.srt"))));
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("big.srt")}, dir.path());
    EXPECT_EQ(run.status, 0);
    const QFileInfo output(dir.filePath(QStringLiteral("big_adjusted.srt")));
    EXPECT_FALSE(output.isSymLink());
    EXPECT_EQ(readFileBytes(output.filePath()), input);
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("target.txt"))), target);
}

// The output path may be a link to the input itself: it is replaced, and
// the input stays intact.
TEST(OutputLinks, LinkFromOutputToInputLeavesInputIntact)
{
    QTemporaryDir dir;
    // A single cue with CRLF ends and no blank line after it; delay 1000 moves both times on by
    // one second and keeps the rest as it is.
    const QByteArray input = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n";
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("a.srt")), input));
    ASSERT_TRUE(QFile::link(QStringLiteral("a.srt"), dir.filePath(QStringLiteral("a_adjusted.srt"))));
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("a.srt"),
                                 QStringLiteral("--delay"), QStringLiteral("1000")},
                                dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("a.srt"))), input);
    EXPECT_FALSE(QFileInfo(dir.filePath(QStringLiteral("a_adjusted.srt"))).isSymLink());
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("a_adjusted.srt"))),
              QByteArray("1\r\n00:00:02,000 --> 00:00:03,000\r\nHi\r\n"));
}

// An input that is a link to its own output name, or the same file under
// another name, would lose its only copy: the run is refused.
TEST(OutputLinks, InputThatIsItsOwnOutputIsRefused)
{
    const QByteArray input = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n";
    for (const bool hardLink : {false, true}) {
        QTemporaryDir dir;
        // The data lives only under movie_adjusted.srt. movie.srt names it, and the output name
        // the tool derives for movie.srt is movie_adjusted.srt itself.
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("movie_adjusted.srt")), input));
        const QByteArray from = localPath(dir.filePath(QStringLiteral("movie_adjusted.srt")));
        const QByteArray to = localPath(dir.filePath(QStringLiteral("movie.srt")));
        // The first pass makes movie.srt a relative symbolic link, and the second makes it a
        // second hard link to the same inode.
        ASSERT_EQ(hardLink ? link(from.constData(), to.constData()) : symlink("movie_adjusted.srt", to.constData()), 0);
        const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("movie.srt"), QStringLiteral("--delay"),
                                     QStringLiteral("1000")},
                                    dir.path());
        EXPECT_EQ(run.status, 255);
        // The refusal comes after loading and after the speed and delay lines, before any "writing
        // file to" line.
        EXPECT_EQ(run.standardError,
                  QByteArray("Checking input,..\nInput: movie.srt\nloading movie.srt into memory,..\n"
                             "-> finished loading movie.srt into memory,..\nSpeed: 1\nDelay: 1000\n"
                             "Won't write 'movie_adjusted.srt': it is the input file itself!\n"));
        EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("movie_adjusted.srt"))), input);
        EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("movie.srt"))).isSymLink(), !hardLink);
        // No temporary file or other entry is left beside the two names.
        EXPECT_EQ(filesBelow(dir.path()), (QStringList{QStringLiteral("movie.srt"), QStringLiteral("movie_adjusted.srt")}));
    }
}

// An output name that fits the 255-byte limit of a file name must not fail
// for the name of its temporary file.
TEST(OutputNames, LongestNamesThatFit)
{
    QTemporaryDir dir;
    // The input name is 238 + 4 bytes. Adding "_adjusted" gives 238 + 13 = 251, four bytes under
    // the 255-byte limit, so any temporary name more than four bytes longer than the output name
    // would fail.
    const QString name = QString(238, u'n') + QStringLiteral(".srt"); // 242 bytes; the output has 251
    const QByteArray input = manyCues(1);
    ASSERT_TRUE(writeFileBytes(dir.filePath(name), input));
    const ToolRun run = runTool({QStringLiteral("--input"), name}, dir.path());
    EXPECT_EQ(run.status, 0) << run.standardError.constData();
    EXPECT_EQ(readFileBytes(dir.filePath(QString(238, u'n') + QStringLiteral("_adjusted.srt"))), input);
    // Only the input and the output exist, so no temporary file stays behind.
    EXPECT_EQ(filesBelow(dir.path()).size(), 2);
}

// The output gets the input's permission bits, less the umask, as cp does.
TEST(OutputNames, PermissionsFollowTheInput)
{
    const struct
    {
        mode_t input;
        int umask;
        mode_t output;
    } cases[] = {{0600, 022, 0600}, {0640, 0, 0640}, {0755, 077, 0700}, {0444, 022, 0444}, {0666, 022, 0644}};
    for (const auto &c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("a.srt")), manyCues(1)));
        chmod(localPath(dir.filePath(QStringLiteral("a.srt"))).constData(), c.input);
        ToolOptions options;
        options.umask = c.umask;
        const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("a.srt")}, dir.path(), options);
        ASSERT_EQ(run.status, 0);
        struct stat status;
        ASSERT_EQ(stat(localPath(dir.filePath(QStringLiteral("a_adjusted.srt"))).constData(), &status), 0);
        // The mask 07777 keeps the permission, set-ID and sticky bits and drops the file-type bits
        // of st_mode.
        EXPECT_EQ(status.st_mode & 07777, c.output) << std::oct << "input " << c.input << ", umask " << c.umask;
    }
}

// Every signal whose default action ends the process (signal(7)), but
// SIGKILL, which cannot be caught, and SIGPIPE and SIGXFSZ, which the tool
// ignores (a failed write says what went wrong).
std::vector<int> signalsThatEndTheRun()
{
    // Real-time signals are taken from both ends of their range; SIGSTKFLT and SIGPWR are Linux
    // signals.
    std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                                SIGXCPU, SIGVTALRM, SIGPROF,   SIGIO,   SIGPWR,  SIGILL,  SIGTRAP, SIGABRT,
                                SIGSYS,  SIGRTMIN,  SIGRTMIN + 1, SIGRTMAX - 1, SIGRTMAX};
#if !defined(TGSHIFT_SANITIZED)
    // The sanitizers keep these for their own reports.
    for (const int s : {SIGBUS, SIGFPE, SIGSEGV})
        signals.push_back(s);
#endif
    return signals;
}

// A signal while the output is being written ends the run as the signal
// does, but not before the temporary file is gone; an earlier output stays.
TEST(OutputSignals, InterruptedWriteLeavesNoTemporaryFile)
{
    for (const int signalNumber : signalsThatEndTheRun()) {
        SCOPED_TRACE(strsignal(signalNumber));
        QTemporaryDir dir;
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("big.srt")), manyCues(50000)));
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("big_adjusted.srt")), kEarlierOutput));
        ToolOptions options;
        options.withFaultShim = true;
        // The shim holds back the tool's writes, so the run is still writing when the signal
        // comes.
        options.environment = QStringList{QStringLiteral("TGSHIFT_SHIM_STALL_WRITES=1")};
        options.signalToSend = signalNumber;
        const QString path = dir.path();
        // The signal is tied to the moment when three entries exist: the input, the earlier output
        // and the temporary file.
        options.signalWhen = [&] { return filesBelow(path).size() == 3; }; // the temporary file is there
        options.timeLimitMs = 20000; // the stalled write never came
        const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("big.srt")}, dir.path(), options);
        // run.signal is the signal that ended the tool; a match means the tool still died by it
        // after cleaning up, rather than exiting with a status.
        EXPECT_EQ(run.signal, signalNumber);
        EXPECT_EQ(filesBelow(dir.path()), (QStringList{QStringLiteral("big.srt"), QStringLiteral("big_adjusted.srt")}))
                << "signal " << signalNumber;
        EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("big_adjusted.srt"))), kEarlierOutput);
    }
}

// The VobSub picture file: movie_adjusted.idx is useless without
// movie_adjusted.sub beside it.
const QByteArray kIndex = "# VobSub index file, v7\ntimestamp: 00:00:01:000, filepos: 000000000\n";
// This is kIndex after delay 1000: the timestamp moves from 00:00:01:000 to 00:00:02:000, filepos
// is kept, and lines end in CRLF.
const QByteArray kIndexAdjusted = "# VobSub index file, v7\r\ntimestamp: 00:00:02:000, filepos: 000000000\r\n";
// The length is given because the bytes begin with zeros, where a C string would stop.
const QByteArray kPictures = QByteArray("\x00\x00\x01\xBA pictures", 13);

// The expected standard error of a successful run with delay 1000 on input; the picture file's
// line, which may be empty, comes just before "finished!".
QByteArray indexRun(const QString &input, const QByteArray &pictureLine)
{
    const QByteArray name = input.toLocal8Bit();
    const QByteArray output = adjustedName(name);
    return "Checking input,..\nInput: " + name + "\nloading " + name + " into memory,..\n-> finished loading " + name
            + " into memory,..\nSpeed: 1\nDelay: 1000\nwriting file to " + output + "\n" + pictureLine
            + "finished!\n";
}

// Uses lstat, so a symbolic link counts as a file of its own; two names are the same file only
// when they are hard links, with the same inode on the same device.
bool sameFile(const QString &a, const QString &b)
{
    struct stat first;
    struct stat second;
    return lstat(localPath(a).constData(), &first) == 0 && lstat(localPath(b).constData(), &second) == 0
            && first.st_ino == second.st_ino && first.st_dev == second.st_dev;
}

QString linkTarget(const QString &path)
{
    // readlink does not end the text with a zero, so the returned size bounds it, and one byte of
    // the buffer is kept spare. An error, such as the path not being a link, gives an empty
    // string.
    char target[256] = {};
    const ssize_t size = readlink(localPath(path).constData(), target, sizeof target - 1);
    return size < 0 ? QString() : QString::fromLocal8Bit(target, size);
}

// One run of the tool on a VobSub index, with the picture files around it and what must hold
// afterwards.
struct PictureCase
{
    const char *name;
    QString input;
    QStringList pictures; // picture files beside the input, each kPictures but for its name
    QStringList environment;
    QByteArray pictureLine;
    std::function<void(const QString &dir)> setUp; // before the run, when set
    std::function<void(const QString &dir)> check; // of the folder after the run
};

TEST(OutputPictures, PictureFileLinkedBesideTheIndex)
{
    // Builds a check that the two names, relative to the folder, are one file.
    const auto hardLink = [](const char *from, const char *to) {
        return [=](const QString &dir) {
            EXPECT_TRUE(sameFile(dir + u'/' + QLatin1StringView(from), dir + u'/' + QLatin1StringView(to)));
        };
    };
    // Builds a check that nothing exists under the name.
    const auto none = [](const char *name) {
        return [=](const QString &dir) { EXPECT_FALSE(QFileInfo::exists(dir + u'/' + QLatin1StringView(name))); };
    };
    // Injected through the shim, these make hard or symbolic linking fail with EPERM.
    const QString linkFails = QStringLiteral("TGSHIFT_SHIM_LINK_ERRNO=%1").arg(EPERM);
    const QString symlinkFails = QStringLiteral("TGSHIFT_SHIM_SYMLINK_ERRNO=%1").arg(EPERM);
    // The link's name follows the picture file that is found: with only movie.sub beside movie.IDX
    // the link is movie_adjusted.sub, and when both cases exist the one matching the case of the
    // index's extension is chosen.
    const PictureCase cases[] = {
        {"beside the index", QStringLiteral("movie.idx"), {QStringLiteral("movie.sub")}, {},
         "Linked movie_adjusted.sub to movie.sub (a hard link)\n", {}, hardLink("movie.sub", "movie_adjusted.sub")},
        {"upper case", QStringLiteral("movie.IDX"), {QStringLiteral("movie.SUB")}, {},
         "Linked movie_adjusted.SUB to movie.SUB (a hard link)\n", {}, hardLink("movie.SUB", "movie_adjusted.SUB")},
        {"lower case beside an upper-case index", QStringLiteral("movie.IDX"), {QStringLiteral("movie.sub")}, {},
         "Linked movie_adjusted.sub to movie.sub (a hard link)\n", {}, hardLink("movie.sub", "movie_adjusted.sub")},
        {"upper case beside a lower-case index", QStringLiteral("movie.idx"), {QStringLiteral("movie.SUB")}, {},
         "Linked movie_adjusted.SUB to movie.SUB (a hard link)\n", {}, hardLink("movie.SUB", "movie_adjusted.SUB")},
        {"both cases: the index's own first", QStringLiteral("movie.IDX"),
         {QStringLiteral("movie.sub"), QStringLiteral("movie.SUB")}, {},
         "Linked movie_adjusted.SUB to movie.SUB (a hard link)\n", {},
         [=](const QString &dir) {
             // movie_adjusted.SUB is linked, and no lower-case twin is made.
             hardLink("movie.SUB", "movie_adjusted.SUB")(dir);
             none("movie_adjusted.sub")(dir);
         }},
        {"in a folder", QStringLiteral("dvd/movie.idx"), {QStringLiteral("dvd/movie.sub")}, {},
         "Linked dvd/movie_adjusted.sub to dvd/movie.sub (a hard link)\n", {},
         hardLink("dvd/movie.sub", "dvd/movie_adjusted.sub")},
        {"no hard link: a symbolic link by the file's name", QStringLiteral("dvd/movie.idx"),
         {QStringLiteral("dvd/movie.sub")}, {linkFails},
         "Linked dvd/movie_adjusted.sub to dvd/movie.sub (a symbolic link)\n", {},
         [](const QString &dir) {
             // The target is relative to dvd, and reading through it reaches dvd/movie.sub, whose
             // bytes end with that name.
             EXPECT_EQ(linkTarget(dir + QStringLiteral("/dvd/movie_adjusted.sub")), QStringLiteral("movie.sub"));
             EXPECT_EQ(readFileBytes(dir + QStringLiteral("/dvd/movie_adjusted.sub")), kPictures + "dvd/movie.sub");
         }},
        {"no link at all", QStringLiteral("movie.idx"), {QStringLiteral("movie.sub")}, {linkFails, symlinkFails},
         "Couldn't link movie_adjusted.sub to movie.sub: Operation not permitted; players need a copy of it under "
         "that name\n",
         {}, none("movie_adjusted.sub")},
        {"an earlier file of that name", QStringLiteral("movie.idx"), {QStringLiteral("movie.sub")}, {},
         "Kept the existing movie_adjusted.sub: it is not movie.sub\n",
         [](const QString &dir) { writeFileBytes(dir + QStringLiteral("/movie_adjusted.sub"), kEarlierOutput); },
         [](const QString &dir) {
             // A file not linked to movie.sub is left with its own bytes.
             EXPECT_EQ(readFileBytes(dir + QStringLiteral("/movie_adjusted.sub")), kEarlierOutput);
         }},
        {"a link to nothing of that name", QStringLiteral("movie.idx"), {QStringLiteral("movie.sub")}, {},
         "Kept the existing movie_adjusted.sub: it is not movie.sub\n",
         [](const QString &dir) { QFile::link(QStringLiteral("gone"), dir + QStringLiteral("/movie_adjusted.sub")); },
         [](const QString &dir) {
             // The dangling link is kept as it was.
             EXPECT_EQ(linkTarget(dir + QStringLiteral("/movie_adjusted.sub")), QStringLiteral("gone"));
         }},
        {"linked by an earlier run", QStringLiteral("movie.idx"), {QStringLiteral("movie.sub")}, {},
         "Kept movie_adjusted.sub: it already is movie.sub\n",
         [](const QString &dir) {
             // Made before the run, so the tool finds movie_adjusted.sub already sharing the inode
             // of movie.sub.
             link(localPath(dir + QStringLiteral("/movie.sub")).constData(),
                  localPath(dir + QStringLiteral("/movie_adjusted.sub")).constData());
         },
         hardLink("movie.sub", "movie_adjusted.sub")},
        {"no picture file", QStringLiteral("movie.idx"), {QStringLiteral("other.sub")}, {}, "", {},
         none("movie_adjusted.sub")},
        {"a folder of that name", QStringLiteral("movie.idx"), {}, {}, "",
         [](const QString &dir) { QDir(dir).mkdir(QStringLiteral("movie.sub")); }, none("movie_adjusted.sub")},
    };
    for (const PictureCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(writeFileBytes(dir.filePath(c.input), kIndex));
        for (const QString &picture : c.pictures)
            ASSERT_TRUE(writeFileBytes(dir.filePath(picture), kPictures + picture.toLatin1()));
        if (c.setUp)
            c.setUp(dir.path());
        ToolOptions options;
        // The shim is loaded only for cases that inject link errors.
        options.withFaultShim = !c.environment.isEmpty();
        options.environment = c.environment;
        const ToolRun run = runTool({QStringLiteral("--input"), c.input, QStringLiteral("--delay"), QStringLiteral("1000")},
                                    dir.path(), options);
        // Linking is extra: every case succeeds, even when no link could be made.
        EXPECT_EQ(run.status, 0);
        const QByteArray expected = indexRun(c.input, c.pictureLine);
        EXPECT_TRUE(run.standardError == expected) << describeDifference(expected, run.standardError);
        // The index output is the same in every case, and the input and each picture file keep
        // their bytes.
        EXPECT_EQ(readFileBytes(dir.filePath(adjustedName(c.input))), kIndexAdjusted);
        EXPECT_EQ(readFileBytes(dir.filePath(c.input)), kIndex);
        for (const QString &picture : c.pictures)
            EXPECT_EQ(readFileBytes(dir.filePath(picture)), kPictures + picture.toLatin1());
        c.check(dir.path());
    }
}

// No index written, no pictures linked.
TEST(OutputPictures, NothingLinkedWhenTheIndexFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("movie.idx")), kIndex));
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("movie.sub")), kPictures));
    // A folder at the index's output name makes the tool refuse to write the index, before any
    // picture link.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("movie_adjusted.idx")));
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("movie.idx")}, dir.path());
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(run.standardError.endsWith("Won't write 'movie_adjusted.idx': it is a folder\n"))
            << run.standardError.constData();
    // No movie_adjusted.sub appears, because picture linking only follows a written index.
    EXPECT_EQ(filesBelow(dir.path()), (QStringList{QStringLiteral("movie.idx"), QStringLiteral("movie.sub")}));
}

// The hard link an ordinary user may not make (fs.protected_hardlinks: the
// picture file is root's): a symbolic link takes its place.
TEST(OutputPictures, SymbolicLinkWhereTheSystemRefusesAHardLink)
{
    const QString why = whyNoUnprivilegedRun();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    if (geteuid() != 0)
        GTEST_SKIP() << "not root: a file of another user cannot be made";
    // This sysctl reads 1 when the kernel refuses hard links to files that the linking user
    // neither owns nor may both read and write.
    if (readFileBytes(QStringLiteral("/proc/sys/fs/protected_hardlinks")).trimmed() != "1")
        GTEST_SKIP() << "fs.protected_hardlinks is off: the system allows the hard link";
    QTemporaryDir dir;
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("movie.idx")), kIndex));
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("movie.sub")), kPictures));
    // Root owns both files at 0644, so the other user can read movie.sub but not write it, and the
    // hard link is refused. The 0777 folder still lets that user create the output and the
    // symbolic link.
    chmod(localPath(dir.filePath(QStringLiteral("movie.idx"))).constData(), 0644);
    chmod(localPath(dir.filePath(QStringLiteral("movie.sub"))).constData(), 0644);
    chmod(localPath(dir.path()).constData(), 0777);
    ToolOptions options;
    options.asUnprivilegedUser = true;
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("movie.idx"), QStringLiteral("--delay"),
                                 QStringLiteral("1000")},
                                dir.path(), options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardError,
              indexRun(QStringLiteral("movie.idx"), "Linked movie_adjusted.sub to movie.sub (a symbolic link)\n"));
    // The symbolic link holds the bare name movie.sub, since it sits in the same folder.
    EXPECT_EQ(linkTarget(dir.filePath(QStringLiteral("movie_adjusted.sub"))), QStringLiteral("movie.sub"));
}

// Messages are best effort: a closed or broken standard error does not stop
// the job, and nothing meant for it lands in the output.
TEST(OutputSignals, ClosedOrBrokenStandardErrorStillWrites)
{
    for (const ErrorStream stream : {ErrorStream::Closed, ErrorStream::BrokenPipe}) {
        QTemporaryDir dir;
        const QByteArray input = manyCues(3);
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("big.srt")), input));
        ToolOptions options;
        options.standardError = stream;
        const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("big.srt")}, dir.path(), options);
        // Signal 0 shows that writing to the broken pipe does not end the tool, which ignores
        // SIGPIPE.
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 0);
        // An output equal to the input shows that no message text went into it.
        EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("big_adjusted.srt"))), input);
        // No other file, such as a temporary one, stays behind.
        EXPECT_EQ(filesBelow(dir.path()).size(), 2);
    }
}

} // namespace
