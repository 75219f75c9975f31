// The writer end to end: naming, replacing, and failures that leave nothing behind.
#include "support/golden.h"
#include "support/tool_run.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TGSHIFT_GOLDEN_SUITE(OutputGolden, "output/cases");

QByteArray manyCues(int count)
{
    QByteArray text;
    for (int i = 1; i <= count; ++i)
        text += QByteArray::number(i) + "\r\n00:00:01,000 --> 00:00:02,000\r\nSome text\r\n\r\n";
    return text;
}

const QByteArray kFailedWrite = "Checking input,..\nInput: big.srt\nloading big.srt into memory,..\n"
                                "-> finished loading big.srt into memory,..\nSpeed: 1\nDelay: 0\n"
                                "writing file to big_adjusted.srt\nFailed to saveTextTo big_adjusted.srt\n";

TEST(OutputFailures, FullDiskIsReportedAndLeavesNoFile)
{
    QTemporaryDir dir;
    const QByteArray input = manyCues(200); // well above the 1 KiB limit
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("big.srt")), input));
    ToolOptions options;
    options.fileSizeLimitBlocks = 1;
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("big.srt")}, dir.path(), options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.standardError, kFailedWrite);
    EXPECT_EQ(filesBelow(dir.path()), QStringList{QStringLiteral("big.srt")});
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("big.srt"))), input);
}

TEST(OutputFailures, FolderWithoutWritePermission)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: a folder without write permission cannot refuse the writer";
    QTemporaryDir dir;
    const QByteArray input = manyCues(2);
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("big.srt")), input));
    ASSERT_EQ(chmod(dir.path().toLocal8Bit().constData(), 0555), 0);
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("big.srt")}, dir.path());
    chmod(dir.path().toLocal8Bit().constData(), 0755);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.standardError, kFailedWrite);
    EXPECT_EQ(filesBelow(dir.path()), QStringList{QStringLiteral("big.srt")});
}

// A link at the output path is replaced; the file it points to is not written.
TEST(OutputLinks, LinkAtOutputPathIsReplaced)
{
    QTemporaryDir dir;
    const QByteArray input = manyCues(1);
    const QByteArray target = "not to be written\n";
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("big.srt")), input));
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("target.txt")), target));
    ASSERT_TRUE(QFile::link(QStringLiteral("target.txt"), dir.filePath(QStringLiteral("big_adjusted.srt"))));
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("big.srt")}, dir.path());
    EXPECT_EQ(run.status, 0);
    const QFileInfo output(dir.filePath(QStringLiteral("big_adjusted.srt")));
    EXPECT_FALSE(output.isSymLink());
    EXPECT_EQ(readFileBytes(output.filePath()), input);
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("target.txt"))), target);
}

// The output path may be a link to the input itself: the input stays intact.
TEST(OutputLinks, LinkFromOutputToInputLeavesInputIntact)
{
    QTemporaryDir dir;
    const QByteArray input = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n";
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("a.srt")), input));
    ASSERT_TRUE(QFile::link(QStringLiteral("a.srt"), dir.filePath(QStringLiteral("a_adjusted.srt"))));
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("a.srt"),
                                 QStringLiteral("--delay"), QStringLiteral("1000")},
                                dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("a.srt"))), input);
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("a_adjusted.srt"))),
              QByteArray("1\r\n00:00:02,000 --> 00:00:03,000\r\nHi\r\n"));
}

} // namespace
