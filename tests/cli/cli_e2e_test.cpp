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

TEST(CliSpecialInputs, UnreadableFileIsRefused)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: a file without read permission can still be read";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("secret.srt"));
    ASSERT_TRUE(writeFileBytes(path, kSubRip));
    ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0), 0);
    const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("secret.srt")}, dir.path());
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.standardError, couldNotOpen("secret.srt"));
    chmod(path.toLocal8Bit().constData(), 0600);
    EXPECT_EQ(readFileBytes(path), kSubRip);
}

} // namespace
