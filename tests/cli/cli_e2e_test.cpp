// The command line end to end: the real binary in a temporary folder.
#include "support/golden.h"
#include "support/tool_run.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

TGSHIFT_GOLDEN_SUITE(CliGolden, "cli/cases");

// One cue from 1 s to 2 s with CRLF line ends and no blank line after it. Every expected timing
// line below is worked out from these bytes, so changing them changes every expectation.
const QByteArray kSubRip = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n";

// The messages for an input that exists but cannot be opened for reading: the check line, the
// echoed input name, then the refusal. Each ends in a newline and is compared byte for byte.
QByteArray couldNotOpen(const char *path)
{
    return QByteArray("Checking input,..\nInput: ") + path + "\nCouldn't open '" + path
            + "' in read only mode!\n";
}

// Inputs that exist but are no regular file are refused without blocking.
TEST(CliSpecialInputs, FifoIsRefusedWithoutBlocking)
{
    QTemporaryDir dir;
    // A FIFO with no writer: a blocking open for reading would wait for a writer. So the run
    // returning at all, with status 255 and the usual refusal, is part of what is checked.
    ASSERT_EQ(mkfifo(dir.filePath(QStringLiteral("pipe.srt")).toLocal8Bit().constData(), 0600), 0);
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("pipe.srt")}, dir.path());
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.standardError, couldNotOpen("pipe.srt"));
    // Only the FIFO remains, so no output file was created for it.
    EXPECT_EQ(filesBelow(dir.path()), QStringList{QStringLiteral("pipe.srt")});
}

TEST(CliSpecialInputs, BrokenLinkIsNoFile)
{
    QTemporaryDir dir;
    // QFile::link takes the target first. link.srt points at gone.srt, which is never created, so
    // the link dangles.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone.srt")), dir.filePath(QStringLiteral("link.srt"))));
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("link.srt")}, dir.path());
    EXPECT_EQ(run.status, 255);
    // A dangling link gets the missing-name message, with no "Input:" line, unlike the link loop
    // below.
    EXPECT_EQ(run.standardError, QByteArray("Checking input,..\nThere's no file named 'link.srt' !\n"));
}

// A loop of links is not "no file": the system's reason is given.
TEST(CliSpecialInputs, LinkLoopSaysWhy)
{
    QTemporaryDir dir;
    // The targets are relative, so they resolve inside the folder. loop1.srt and loop2.srt point
    // at each other, so opening either fails with the system's ELOOP error, whose text the message
    // carries.
    ASSERT_TRUE(QFile::link(QStringLiteral("loop2.srt"), dir.filePath(QStringLiteral("loop1.srt"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("loop1.srt"), dir.filePath(QStringLiteral("loop2.srt"))));
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("loop1.srt")}, dir.path());
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.standardError,
              QByteArray("Checking input,..\nCouldn't open 'loop1.srt': Too many levels of symbolic links\n"));
    // Both links remain and nothing else is written.
    EXPECT_EQ(filesBelow(dir.path()).size(), 2);
}

TEST(CliSpecialInputs, LinkToAFileIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("real.srt")), kSubRip));
    // A relative link to a real file. The output name comes from the link's name,
    // link_adjusted.srt, not the target's, and the target keeps its bytes.
    ASSERT_TRUE(QFile::link(QStringLiteral("real.srt"), dir.filePath(QStringLiteral("link.srt"))));
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("link.srt")}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("link_adjusted.srt"))), kSubRip);
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("real.srt"))), kSubRip);
}

// Run as an ordinary user: as root a file without read permission can be read.
TEST(CliSpecialInputs, UnreadableFileIsRefused)
{
    // An empty reason means the run can be made as an ordinary user; any other reason skips the
    // test.
    const QString why = whyNoUnprivilegedRun();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("secret.srt"));
    ASSERT_TRUE(writeFileBytes(path, kSubRip));
    // Mode 0 takes every permission from the file. The folder is opened to everyone so the
    // unprivileged user can reach the entry and fails only on reading it.
    ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0), 0);
    ASSERT_EQ(chmod(dir.path().toLocal8Bit().constData(), 0777), 0);
    ToolOptions options;
    options.asUnprivilegedUser = true;
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("secret.srt")}, dir.path(), options);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.standardError, couldNotOpen("secret.srt"));
    // Read permission is given back so the content check below can read the file. The return value
    // of this chmod is not checked.
    chmod(path.toLocal8Bit().constData(), 0600);
    EXPECT_EQ(readFileBytes(path), kSubRip);
    EXPECT_EQ(filesBelow(dir.path()), QStringList{QStringLiteral("secret.srt")});
}

// A read error part way through is a failure, not the end of the file.
TEST(CliReading, ReadErrorIsAFailure)
{
    QByteArray eightBit;
    // About 3.6 MB of repeated cues, well past the 2,000,000 given in the environment below, so
    // the failure falls in the middle of the input rather than at its end.
    while (eightBit.size() < 3'600'000)
        eightBit += "1\r\n00:00:01,000 --> 00:00:02,000\r\nSome text\r\n\r\n";
    // The UTF-16 little-endian copy: a byte-order mark, then each of the first 2,400,000 bytes
    // followed by a zero byte. That is 4,800,002 bytes in all, so reading UTF-16 input is covered
    // too.
    QByteArray utf16("\xFF\xFE");
    for (const char c : eightBit.first(2'400'000))
        utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    for (const QByteArray &input : {eightBit, utf16}) {
        QTemporaryDir dir;
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("x.srt")), input));
        ToolOptions options;
        // The run goes through the fault shim, set up by the environment variable below. The
        // expected messages show the read failing with an input/output error after loading has
        // begun.
        options.withFaultShim = true;
        options.environment = QStringList{QStringLiteral("TGSHIFT_SHIM_FAIL_READ_AFTER=2000000")};
        const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("x.srt")}, dir.path(), options);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.standardError, QByteArray("Checking input,..\nInput: x.srt\nloading x.srt into memory,..\n"
                                                "Couldn't read 'x.srt': Input/output error\n"));
        // Nothing is written after the failed read, for either encoding.
        EXPECT_EQ(filesBelow(dir.path()), QStringList{QStringLiteral("x.srt")});
    }
}

// Running out of memory is reported in one line; nothing is left behind.
TEST(CliReading, OutOfMemoryIsReported)
{
#if defined(TGSHIFT_SANITIZED)
    GTEST_SKIP() << "a sanitizer build cannot run under an address-space limit";
#endif
    QTemporaryDir dir;
    // 200,000,000 bytes of one letter under a 300,000,000-byte address-space limit. The raw file
    // fits, but held as 16-bit characters it would need about 400,000,000 bytes, so an allocation
    // fails.
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("x.srt")), QByteArray(200'000'000, 'x')));
    ToolOptions options;
    options.addressSpaceLimitBytes = 300'000'000;
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("x.srt")}, dir.path(), options);
    // Signal 0 means the process exited by itself with status 255 rather than being killed.
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.standardError, QByteArray("Checking input,..\nInput: x.srt\nloading x.srt into memory,..\n"
                                            "Not enough memory to retime 'x.srt'\n"));
    EXPECT_EQ(filesBelow(dir.path()), QStringList{QStringLiteral("x.srt")});
}

// What users type: each command line with a.srt (one cue at 1 s to 2 s) in
// the folder, the exact messages, the status, and the output's timing line
// (empty: nothing is written).
struct TypedCase
{
    QStringList arguments;
    QByteArray standardError;
    int status;
    // The expected second line of a_adjusted.srt without its CRLF. checkTypedCases wraps it in
    // kSubRip's cue number and text.
    QByteArray timingLine;
};

// The lines printed up to the end of loading a.srt. They are the common start of every successful
// run and of failures found while reading option values.
const QByteArray kLoaded = "Checking input,..\nInput: a.srt\nloading a.srt into memory,..\n"
                           "-> finished loading a.srt into memory,..\n";

// Everything a successful run on a.srt prints, with speed and delay echoed as the tool shows them.
// For example, --delay -1e3 is echoed as retimed("1", "-1000").
QByteArray retimed(const char *speed, const char *delay)
{
    return kLoaded + "Speed: " + speed + "\nDelay: " + delay + "\nwriting file to a_adjusted.srt\nfinished!\n";
}

// The refusal of an unknown option: the list of all options on one line, then a suggestion line
// only when meant is given.
QByteArray unknownOption(const char *name, const char *meant = nullptr)
{
    return QByteArray("Checking input,..\nUnknown option '") + name
            + "': the options are --input, --speed, --delay, --output, --format, --fps, --quiet and --with-filename\n"
            + (meant ? QByteArray("Did you mean ") + meant + "?\n" : QByteArray());
}

const QByteArray kUsage = "Welcome to 'Tempograft'!!\n written by Orvane\n"
                          "tgshift --input \"Path to subtitle file\" --speed factor --delay delayMs\n";

void checkTypedCases(const std::vector<TypedCase> &cases)
{
    for (const TypedCase &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // Each case gets a fresh folder holding only a.srt, so a file written by one case cannot
        // satisfy the next.
        QTemporaryDir dir;
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("a.srt")), kSubRip));
        const ToolRun run = runTool(c.arguments, dir.path());
        EXPECT_EQ(run.status, c.status);
        // describeDifference is used instead of EXPECT_EQ's output so that a mismatch shows where
        // the multi-line texts part.
        EXPECT_TRUE(run.standardError == c.standardError)
                << describeDifference(c.standardError, run.standardError);
        // An empty timing line marks a refused run, after which the folder must still hold only
        // a.srt.
        if (c.timingLine.isEmpty()) {
            EXPECT_EQ(filesBelow(dir.path()), QStringList{QStringLiteral("a.srt")});
        } else {
            EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("a_adjusted.srt"))),
                      "1\r\n" + c.timingLine + "\r\nHi\r\n");
        }
        // Every case, refused or not, leaves the input's bytes as they were.
        EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("a.srt"))), kSubRip);
    }
}

// An argument that begins with "-", is no option and is not the value right
// after one is refused before anything is read; the argument count and a
// missing --input come first.
TEST(CliTyped, MistypedOptionsAreRefused)
{
    // Splitting on single spaces makes each word one argument, so these lines cannot hold an
    // argument that contains a space.
    const auto args = [](const char *line) { return QString::fromLatin1(line).split(u' '); };
    // Order matters here: a missing --input and the argument count are checked before unknown
    // options. So --sped 2 alone reports the missing input, and --input a.srt --sped, three typed
    // arguments, reports length 4. --delay -1500 takes -1500 as its value, moving 1 s to 2 s to
    // -0.5 s to 0.5 s, which is clamped at zero to 0 s to 0.5 s.
    checkTypedCases({
            {args("--sped 2 --input a.srt"), unknownOption("--sped", "--speed"), 255, {}},
            {args("--input a.srt --out b.srt"), unknownOption("--out", "--output"), 255, {}},
            {args("--dry-run yes --input a.srt"), unknownOption("--dry-run"), 255, {}},
            {args("--input a.srt -v x"), unknownOption("-v"), 255, {}},
            {args("--input a.srt x -"), unknownOption("-"), 255, {}},
            {args("--input a.srt x -1500"), unknownOption("-1500"), 255, {}},
            {args("--input a.srt --help x"), unknownOption("--help"), 255, {}},
            {args("--input a.srt --Speed 2 --delay 5"), unknownOption("--Speed", "--speed"), 255, {}},
            // The first is named.
            {args("--input a.srt --a 1 --b 2"), unknownOption("--a"), 255, {}},
            // Checked first, as before.
            {args("--Input a.srt"), "Checking input,..\nNo '--input' specified!\nDid you mean --input?\n" + kUsage,
             255, {}},
            {args("--inpt a.srt"), "Checking input,..\nNo '--input' specified!\nDid you mean --input?\n" + kUsage,
             255, {}},
            {args("--sped 2"), "Checking input,..\nNo '--input' specified!\n" + kUsage, 255, {}},
            {args("--input a.srt --sped"), "Checking input,..\n" + kUsage + "Wrong length: 4\n", 255, {}},
            {args("--speed 2 --sped --input"), "Checking input,..\nNo value given after '--input'!\n" + kUsage,
             255, {}},
            // Values that look like options are still values.
            {args("--delay -1500 --input a.srt"), retimed("1", "-1500"), 0, "00:00:00,000 --> 00:00:00,500"},
            {args("--input a.srt --delay -1e3"), retimed("1", "-1000"), 0, "00:00:00,000 --> 00:00:01,000"},
            {args("--input a.srt --speed --delay 5 x"),
             kLoaded
                     + "Can't use speed '--delay': give a number above 0, such as 1.04271, or a ratio such as "
                       "25/23.976\n",
             255, {}},
            // Other arguments are ignored, as before.
            {args("--input a.srt x y"), retimed("1", "0"), 0, "00:00:01,000 --> 00:00:02,000"},
    });
}

// --name=value is --name value, before the argument count is checked; the
// value right after an option name is left whole.
TEST(CliTyped, GnuSpellings)
{
    const auto args = [](const char *line) { return QString::fromLatin1(line).split(u' '); };
    // --name=value is split before the count, so --input=a.srt --speed=2 --delay=3 x becomes seven
    // arguments, reported as length 8. Times are multiplied by the speed and then shifted by the
    // delay: speed 2 and delay -500 turn 1 s to 2 s into 1.5 s to 3.5 s. The first of two --speed
    // values is kept. --=2, with an empty name, stays one unknown argument.
    checkTypedCases({
            {args("--input=a.srt --delay=1500"), retimed("1", "1500"), 0, "00:00:02,500 --> 00:00:03,500"},
            {args("--input=a.srt"), retimed("1", "0"), 0, "00:00:01,000 --> 00:00:02,000"},
            {args("--speed=2 --input a.srt --delay=-500"), retimed("2", "-500"), 0, "00:00:01,500 --> 00:00:03,500"},
            {args("--delay=00:00:01,000 --input=a.srt"), retimed("1", "1000"), 0, "00:00:02,000 --> 00:00:03,000"},
            {args("--input=a.srt --speed=2 --speed=3"), retimed("2", "0"), 0, "00:00:02,000 --> 00:00:04,000"},
            {args("--input=a.srt --speed=2 --delay=3 x"), "Checking input,..\n" + kUsage + "Wrong length: 8\n", 255,
             {}},
            {args("--input=a.srt --delay"), "Checking input,..\n" + kUsage + "Wrong length: 4\n", 255, {}},
            {args("--input=a.srt --sped=2"), unknownOption("--sped", "--speed"), 255, {}},
            {args("--input=a.srt --=2 x"), unknownOption("--=2"), 255, {}},
            {args("--input --speed=2"),
             "Checking input,..\nUnknown/Unsupported extension .--speed=2 for '--speed=2' !\n", 255, {}},
    });
}

// Delays in seconds or milliseconds with their unit, echoed in milliseconds.
TEST(CliTyped, DelaysWithUnits)
{
    const auto args = [](const char *line) { return QString::fromLatin1(line).split(u' '); };
    // 2.5s is 2500 ms, so 1 s to 2 s becomes 3.5 s to 4.5 s. With --delay=90s --speed 2, the cue
    // goes to 2 + 90 = 92 s and 4 + 90 = 94 s. An unknown unit such as sec is refused after
    // loading and after the speed line, and nothing is written.
    checkTypedCases({
            {args("--input a.srt --delay 2.5s"), retimed("1", "2500"), 0, "00:00:03,500 --> 00:00:04,500"},
            {args("--input a.srt --delay -1.2s"), retimed("1", "-1200"), 0, "00:00:00,000 --> 00:00:00,800"},
            {args("--input a.srt --delay 1500ms"), retimed("1", "1500"), 0, "00:00:02,500 --> 00:00:03,500"},
            {args("--input a.srt --delay=90s --speed 2"), retimed("2", "90000"), 0, "00:01:32,000 --> 00:01:34,000"},
            {args("--input a.srt --delay 2.5sec"),
             kLoaded + "Speed: 1\n"
                     + "Can't use delay '2.5sec': give a number of milliseconds, such as -1500, of seconds, such as "
                       "1.5s, or a clock time such as 00:00:01,500\n",
             255, {}},
    });
}

} // namespace

namespace {

// An output that names the input replaces it by one rename, as sed -i
// does: the input keeps its mode, and no other file is left behind.
TEST(CliOutput, ReplacingTheInputKeepsItsMode)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("a.srt"));
    ASSERT_TRUE(writeFileBytes(input, kSubRip));
    ASSERT_EQ(chmod(input.toLocal8Bit().constData(), 0640), 0);
    // -i, -d and -o are the short names. ./a.srt is another spelling of the input's own path, so
    // the output takes the input's place.
    const ToolRun run = runTool({QStringLiteral("-i"), QStringLiteral("a.srt"), QStringLiteral("-d"),
                                 QStringLiteral("1000"), QStringLiteral("-o"), QStringLiteral("./a.srt")},
                                dir.path());
    EXPECT_EQ(run.status, 0) << run.standardError.constData();
    // The 1000 ms delay moved the one cue from 1 s to 2 s to 2 s to 3 s.
    EXPECT_EQ(readFileBytes(input), "1\r\n00:00:02,000 --> 00:00:03,000\r\nHi\r\n");
    struct stat status = {};
    ASSERT_EQ(stat(input.toLocal8Bit().constData(), &status), 0);
    // Only the permission bits are compared; the mask drops st_mode's file-type bits.
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(filesBelow(dir.path()), QStringList{QStringLiteral("a.srt")});
}

} // namespace
