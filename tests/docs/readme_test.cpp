// The README's recipes and facts, checked against what they describe: its
// command lines are run as written, its figures are counted again.
#include "support/tool_run.h"
#include "sync/alignment.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QString sourceFile(const char *name)
{
    return QStringLiteral(TGSHIFT_TESTS_DIR "/../") + QLatin1StringView(name);
}

QString readText(const char *name)
{
    return QString::fromUtf8(readFileBytes(sourceFile(name)));
}

// The lines of text that contain every one of the words, trimmed.
QStringList linesWith(const QString &text, const QStringList &words)
{
    QStringList found;
    for (const QString &line : text.split(u'\n')) {
        if (std::all_of(words.begin(), words.end(), [&](const QString &w) { return line.contains(w); }))
            found.append(line.trimmed());
    }
    return found;
}

// A man page's line as a shell reads it: the font request and the escapes
// of roff taken away.
QString fromRoff(QString line)
{
    if (line.startsWith(QStringLiteral(".B ")))
        line.remove(0, 3);
    return line.replace(QStringLiteral("\\-"), QStringLiteral("-"))
            .replace(QStringLiteral("\\(aq"), QStringLiteral("'"))
            .replace(QStringLiteral("\\(dq"), QStringLiteral("\""));
}

// Runs a command line with bash in the folder, with the commands of the
// build under test first in the PATH.
ToolRun runShell(const QString &line, const QString &dir)
{
    const char *const otherBuild = std::getenv("TGSHIFT_TEST_BINARY");
    const QString tgshift = QString::fromLocal8Bit(otherBuild ? otherBuild : TGSHIFT_BINARY);
    ToolOptions options;
    options.binary = QStringLiteral("/bin/bash");
    options.environment = {QStringLiteral("PATH=") + tgshift.left(tgshift.lastIndexOf(u'/'))
                           + QStringLiteral(":/usr/bin:/bin")};
    return runTool({QStringLiteral("-c"), line}, dir, options);
}

// tgsync's options given on to tgshift for another track: tgshift runs only
// when tgsync found them, so a refusal never writes an uncorrected copy over
// a correct earlier output. The README, the man pages and --help show the
// same line.
TEST(ReadmeRecipes, SyncOptionsGoOnOnlyWhenFound)
{
    const QStringList words = {QStringLiteral("tgsync --reference good.srt --input wrong.srt"),
                               QStringLiteral("tgshift --input other.srt")};
    const QStringList inReadme = linesWith(readText("README.md"), words);
    ASSERT_EQ(inReadme.size(), 1) << inReadme.join(u'\n').toStdString();
    const QString recipe = inReadme.first();
    for (const char *page : {"doc/tgsync.1", "doc/tgshift.1"}) {
        const QStringList lines = linesWith(readText(page).replace(QStringLiteral("\\-"), QStringLiteral("-")), words);
        EXPECT_EQ(lines.size(), 1) << page;
        if (!lines.isEmpty()) {
            EXPECT_EQ(fromRoff(lines.first()).toStdString(), recipe.toStdString()) << page;
        }
    }
    QTemporaryDir dir;
    ToolOptions help;
    help.binary = QStringLiteral(TGSYNC_BINARY);
    const ToolRun helpRun = runTool({QStringLiteral("--help")}, dir.path(), help);
    EXPECT_EQ(linesWith(QString::fromUtf8(helpRun.standardOutput), words), QStringList{recipe});

    const QByteArray film = readFileBytes(sourceFile("examples/sample.srt"));
    const QByteArray earlier = "a correct earlier output\r\n";
    const QString in = dir.path();
    // A drifting copy of the film, made by tgshift itself.
    ASSERT_TRUE(writeFileBytes(in + QStringLiteral("/good.srt"), film));
    ASSERT_EQ(runShell(QStringLiteral("tgshift --input good.srt --speed 25/23.976 --delay 2500"), in).status, 0);
    ASSERT_TRUE(QFile::rename(in + QStringLiteral("/good_adjusted.srt"), in + QStringLiteral("/drifting.srt")));

    // Refused: too few cues.
    ASSERT_TRUE(writeFileBytes(in + QStringLiteral("/wrong.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHi\n"));
    ASSERT_TRUE(writeFileBytes(in + QStringLiteral("/other.srt"), readFileBytes(in + QStringLiteral("/drifting.srt"))));
    ASSERT_TRUE(writeFileBytes(in + QStringLiteral("/other_adjusted.srt"), earlier));
    const ToolRun refused = runShell(recipe, in);
    EXPECT_NE(refused.status, 0);
    EXPECT_TRUE(readFileBytes(in + QStringLiteral("/other_adjusted.srt")) == earlier)
            << "an uncorrected copy replaced the earlier output";

    // Found: other.srt gets the correction wrong.srt got.
    ASSERT_TRUE(writeFileBytes(in + QStringLiteral("/wrong.srt"), readFileBytes(in + QStringLiteral("/drifting.srt"))));
    const ToolRun found = runShell(recipe, in);
    EXPECT_EQ(found.status, 0) << found.standardError.constData();
    const QByteArray corrected = readFileBytes(in + QStringLiteral("/wrong_adjusted.srt"));
    EXPECT_FALSE(corrected.isEmpty());
    EXPECT_EQ(readFileBytes(in + QStringLiteral("/other_adjusted.srt")), corrected);
}

// The batch recipe, run twice, retimes each file once: the outputs of the
// first run are not retimed again.
TEST(ReadmeRecipes, BatchLeavesEarlierOutputsAlone)
{
    const QStringList inReadme = linesWith(readText("README.md"), {QStringLiteral("find subs")});
    ASSERT_EQ(inReadme.size(), 1);
    const QString recipe = inReadme.first();
    const QStringList inManPage = linesWith(readText("doc/tgshift.1"), {QStringLiteral("find subs")});
    ASSERT_EQ(inManPage.size(), 1);
    EXPECT_EQ(fromRoff(inManPage.first()).toStdString(), recipe.toStdString());

    QTemporaryDir dir;
    const QByteArray cue = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n";
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("subs/a.srt")), cue));
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("subs/season 1/b.srt")), cue));
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(runShell(recipe, dir.path()).status, 0);
    EXPECT_EQ(filesBelow(dir.path()),
              (QStringList{QStringLiteral("subs/a.srt"), QStringLiteral("subs/a_adjusted.srt"),
                           QStringLiteral("subs/season 1/b.srt"), QStringLiteral("subs/season 1/b_adjusted.srt")}));
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("subs/a_adjusted.srt"))),
              "1\r\n00:00:02,500 --> 00:00:03,500\r\nHi\r\n");
}

// Where the demo leaves the commands, and the folder to install from.
TEST(ReadmeFacts, DemoFolderIsTheOneNamed)
{
    const QRegularExpressionMatch folder
            = QRegularExpression(QStringLiteral("cmake -S \\. -B (\\S+)")).match(readText("scripts/demo.sh"));
    ASSERT_TRUE(folder.hasMatch());
    const QString build = folder.captured(1);
    // The commands lie in the build folder's src/, as in this build.
    EXPECT_TRUE(QStringLiteral(TGSHIFT_BINARY).endsWith(QStringLiteral("/src/tgshift")));
    EXPECT_TRUE(QStringLiteral(TGSYNC_BINARY).endsWith(QStringLiteral("/src/tgsync")));
    const QString readme = readText("README.md");
    for (const QString &named : {build + QStringLiteral("/src/tgshift"), build + QStringLiteral("/src/tgsync"),
                                 QStringLiteral("cmake --install ") + build,
                                 QStringLiteral("(cd ") + build + QStringLiteral(" && cpack)")})
        EXPECT_TRUE(readme.contains(named)) << named.toStdString();
}

// The packages a build by hand needs: those the scripts install for the
// release build and its tests (the fuzz targets' clang and CI's clang-tidy
// aside).
TEST(ReadmeFacts, ByHandPackagesAreTheScripts)
{
    const QRegularExpressionMatch listed
            = QRegularExpression(QStringLiteral("\\(Debian:\\s*`([^`]+)`")).match(readText("README.md"));
    ASSERT_TRUE(listed.hasMatch());
    const QStringList byHand = listed.captured(1).split(u' ', Qt::SkipEmptyParts);
    for (const char *script : {"scripts/demo.sh", "scripts/test.sh"}) {
        const QRegularExpressionMatch line
                = QRegularExpression(QStringLiteral("scripts/install-deps.sh ([^\\n]+)")).match(readText(script));
        ASSERT_TRUE(line.hasMatch()) << script;
        for (const QString &package : line.captured(1).split(u' ', Qt::SkipEmptyParts)) {
            if (package == u"clang" || package == u"clang-tidy" || package.startsWith(QStringLiteral("libclang-rt")))
                continue;
            EXPECT_TRUE(byHand.contains(package)) << package.toStdString() << " of " << script;
        }
    }
}

// The number of speeds tgsync tries, wherever the README gives it.
TEST(ReadmeFacts, SpeedCountIsTheSearchList)
{
    const QString readme = readText("README.md");
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("(\\d+) speeds")).globalMatch(readme);
    int mentions = 0;
    for (; it.hasNext(); ++mentions)
        EXPECT_EQ(it.next().captured(1).toInt(), int(frameRateRatios().size()));
    EXPECT_GT(mentions, 0);
}

} // namespace
