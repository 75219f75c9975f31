// The command line end to end: the real binary in a temporary folder.
#include "support/golden.h"
#include "support/tool_run.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TGSHIFT_GOLDEN_SUITE(CliGolden, "cli/cases");

const QByteArray kSubRip = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n";

QByteArray couldNotOpen(const char *path)
{
    return QByteArray("Checking input,..\nInput: ") + path + "\nCouldn't open '" + path
            + "' in read only mode!\nFile is empty,.. nothing to do,..\n";
}

// Inputs that exist but are no regular file are refused without blocking.
TEST(CliSpecialInputs, FifoIsRefusedWithoutBlocking)
{
    QTemporaryDir dir;
    ASSERT_EQ(mkfifo(dir.filePath(QStringLiteral("pipe.srt")).toLocal8Bit().constData(), 0600), 0);
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("pipe.srt")}, dir.path());
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.standardError, couldNotOpen("pipe.srt"));
    EXPECT_EQ(filesBelow(dir.path()), QStringList{QStringLiteral("pipe.srt")});
}

TEST(CliSpecialInputs, BrokenLinkIsNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone.srt")), dir.filePath(QStringLiteral("link.srt"))));
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("link.srt")}, dir.path());
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.standardError, QByteArray("Checking input,..\nThere's no file named 'link.srt' !\n"));
}

TEST(CliSpecialInputs, LinkToAFileIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("real.srt")), kSubRip));
    ASSERT_TRUE(QFile::link(QStringLiteral("real.srt"), dir.filePath(QStringLiteral("link.srt"))));
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("link.srt")}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("link_adjusted.srt"))), kSubRip);
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("real.srt"))), kSubRip);
}

// Run as an ordinary user: as root a file without read permission can be read.
TEST(CliSpecialInputs, UnreadableFileIsRefused)
{
    const QString why = whyNoUnprivilegedRun();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("secret.srt"));
    ASSERT_TRUE(writeFileBytes(path, kSubRip));
    ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0), 0);
    ASSERT_EQ(chmod(dir.path().toLocal8Bit().constData(), 0777), 0);
    ToolOptions options;
    options.asUnprivilegedUser = true;
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("secret.srt")}, dir.path(), options);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.standardError, couldNotOpen("secret.srt"));
    chmod(path.toLocal8Bit().constData(), 0600);
    EXPECT_EQ(readFileBytes(path), kSubRip);
    EXPECT_EQ(filesBelow(dir.path()), QStringList{QStringLiteral("secret.srt")});
}

// A read error part way through is a failure, not the end of the file.
TEST(CliReading, ReadErrorIsAFailure)
{
    QByteArray eightBit;
    while (eightBit.size() < 3'600'000)
        eightBit += "1\r\n00:00:01,000 --> 00:00:02,000\r\nSome text\r\n\r\n";
    QByteArray utf16("\xFF\xFE");
    for (const char c : eightBit.first(2'400'000))
        utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    for (const QByteArray &input : {eightBit, utf16}) {
        QTemporaryDir dir;
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("x.srt")), input));
        ToolOptions options;
        options.withFaultShim = true;
        options.environment = QStringList{QStringLiteral("TGSHIFT_SHIM_FAIL_READ_AFTER=2000000")};
        const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("x.srt")}, dir.path(), options);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.standardError, QByteArray("Checking input,..\nInput: x.srt\nloading x.srt into memory,..\n"
                                                "Couldn't read 'x.srt': Input/output error\n"));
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
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("x.srt")), QByteArray(200'000'000, 'x')));
    ToolOptions options;
    options.addressSpaceLimitBytes = 300'000'000;
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("x.srt")}, dir.path(), options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.standardError, QByteArray("Checking input,..\nInput: x.srt\nloading x.srt into memory,..\n"
                                            "Not enough memory to retime 'x.srt'\n"));
    EXPECT_EQ(filesBelow(dir.path()), QStringList{QStringLiteral("x.srt")});
}

} // namespace
