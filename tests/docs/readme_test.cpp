// The documents' recipes and facts, checked against what they describe: the
// README's command lines are run as written, the figures of the README and
// doc/ are counted again.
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

// Runs a command line with bash (or a script file with the shell named) in
// the folder, with the commands of the build under test first in the PATH
// and the environment given.
ToolRun runShell(const QString &line, const QString &dir, const QStringList &environment = {},
                 const char *shell = "/bin/bash")
{
    const char *const otherBuild = std::getenv("TGSHIFT_TEST_BINARY");
    const QString tgshift = QString::fromLocal8Bit(otherBuild ? otherBuild : TGSHIFT_BINARY);
    ToolOptions options;
    options.binary = QLatin1StringView(shell);
    options.environment = QStringList{QStringLiteral("PATH=") + tgshift.left(tgshift.lastIndexOf(u'/'))
                                      + QStringLiteral(":/usr/bin:/bin")}
            + environment;
    return runTool(line.startsWith(u'/') ? QStringList{line} : QStringList{QStringLiteral("-c"), line}, dir, options);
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

// The fixtures of a sync in place: a reference, two inputs that sync and
// what each becomes, and one of too few cues.
struct InPlaceFixture
{
    QString files = QStringLiteral(TGSHIFT_TESTS_DIR "/sync/cases/in-place/files/");
    QString expected = QStringLiteral(TGSHIFT_TESTS_DIR "/sync/cases/in-place/expected/");
    QByteArray tooFew = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n";
};

// Bazarr's post-processing line, its variables filled in as Bazarr fills
// them: a subtitle that syncs is written over itself with nothing on
// standard error; one that does not stays, with its one reason.
TEST(ReadmeRecipes, BazarrPostProcessingIsSilentUnlessRefused)
{
    const QStringList inReadme = linesWith(readText("README.md"), {QStringLiteral("{{episode}}")});
    ASSERT_EQ(inReadme.size(), 1) << inReadme.join(u'\n').toStdString();
    const InPlaceFixture fixture;
    QTemporaryDir dir;
    const QString episode = dir.filePath(QStringLiteral("Show S01E01.en.srt")); // a stand-in for the film
    const QString subtitle = dir.filePath(QStringLiteral("Show S01E01.fr.srt"));
    ASSERT_TRUE(writeFileBytes(episode, readFileBytes(fixture.files + QStringLiteral("sample.srt"))));
    const QString line = QString(inReadme.first())
                                 .replace(QStringLiteral("{{episode}}"), episode)
                                 .replace(QStringLiteral("{{subtitles}}"), subtitle);

    ASSERT_TRUE(writeFileBytes(subtitle, readFileBytes(fixture.files + QStringLiteral("fr.srt"))));
    const ToolRun synced = runShell(line, dir.path());
    EXPECT_EQ(synced.status, 0);
    EXPECT_EQ(synced.standardError, QByteArray());
    EXPECT_EQ(readFileBytes(subtitle), readFileBytes(fixture.expected + QStringLiteral("fr.srt")));

    ASSERT_TRUE(writeFileBytes(subtitle, fixture.tooFew));
    const ToolRun refused = runShell(line, dir.path());
    EXPECT_EQ(refused.status, 255);
    EXPECT_TRUE(refused.standardError.startsWith(
            QStringLiteral("Can't sync '%1' to '%2': too few cues (").arg(subtitle, episode).toUtf8()))
            << refused.standardError.constData();
    EXPECT_EQ(refused.standardError.count('\n'), 1);
    EXPECT_EQ(readFileBytes(subtitle), fixture.tooFew);
    EXPECT_EQ(filesBelow(dir.path()).size(), 2);
}

// The README's Sonarr and Radarr script, run by sh as each of them runs it:
// the subtitles named after the file imported are written over themselves,
// others are left alone, and the Test event, which names no file, succeeds.
TEST(ReadmeRecipes, SonarrAndRadarrScriptSyncsTheImportsSubtitles)
{
    const QStringList readme = readText("README.md").split(u'\n');
    const qsizetype first = readme.indexOf(QStringLiteral("    #!/bin/sh"));
    ASSERT_GE(first, 0);
    QString script;
    for (qsizetype i = first; i < readme.size() && readme[i].startsWith(QStringLiteral("    ")); ++i)
        script += readme[i].mid(4) + u'\n';
    ASSERT_TRUE(script.contains(QStringLiteral("tgsync"))) << script.toStdString();
    const InPlaceFixture fixture;
    const struct
    {
        const char *name;
        const char *variable; // the imported file's path, or none for the Test event
        bool synced;
    } events[] = {
        {"Sonarr's import", "sonarr_episodefile_path", true},
        {"Radarr's import", "radarr_moviefile_path", true},
        {"the Test event", nullptr, false},
    };
    for (const auto &event : events) {
        SCOPED_TRACE(event.name);
        QTemporaryDir dir;
        const QString scriptPath = dir.filePath(QStringLiteral("tgsync-import.sh"));
        ASSERT_TRUE(writeFileBytes(scriptPath, script.toUtf8()));
        // A correctly timed subtitle stands in for the film.
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("Show S01E01.srt")),
                                   readFileBytes(fixture.files + QStringLiteral("sample.srt"))));
        for (const char *name : {"en.srt", "fr.srt"})
            ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("Show S01E01.") + QLatin1StringView(name)),
                                       readFileBytes(fixture.files + QLatin1StringView(name))));
        const QByteArray other = readFileBytes(fixture.files + QStringLiteral("fr.srt"));
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("Show S01E02.fr.srt")), other));
        QStringList environment = {event.variable ? QStringLiteral("sonarr_eventtype=Download")
                                                  : QStringLiteral("sonarr_eventtype=Test")};
        if (event.variable)
            environment.append(QLatin1StringView(event.variable) + QStringLiteral("=")
                               + dir.filePath(QStringLiteral("Show S01E01.srt")));
        const ToolRun run = runShell(scriptPath, dir.path(), environment, "/bin/sh");
        EXPECT_EQ(run.status, 0) << run.standardError.constData();
        EXPECT_EQ(run.standardError, QByteArray());
        for (const char *name : {"en.srt", "fr.srt"}) {
            const QByteArray now = readFileBytes(dir.filePath(QStringLiteral("Show S01E01.") + QLatin1StringView(name)));
            EXPECT_EQ(now, readFileBytes((event.synced ? fixture.expected : fixture.files) + QLatin1StringView(name)))
                    << name;
        }
        EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("Show S01E02.fr.srt"))), other);
        EXPECT_EQ(filesBelow(dir.path()).size(), 5);
    }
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

// The speeds tgsync searches, as doc/sync.md gives them: the number of
// frame-rate ratios, the reach around each, the span of any drift, and the
// ranges these make once they overlap.
TEST(DocsFacts, SearchedSpeedsAreTheSearch)
{
    // Line breaks and runs of blanks as one blank.
    const QString sync = readText("doc/sync.md").simplified();
    const QRegularExpressionMatch ratios = QRegularExpression(QStringLiteral("(\\d+) ratios, 1 among them")).match(sync);
    ASSERT_TRUE(ratios.hasMatch());
    EXPECT_EQ(ratios.captured(1).toInt(), int(frameRateRatios().size()));

    const QRegularExpressionMatch span = QRegularExpression(
            QStringLiteral("looked for over ([\\d.]+) to ([\\d.]+) and within (\\d+) % of every ratio")).match(sync);
    ASSERT_TRUE(span.hasMatch());
    EXPECT_EQ(span.captured(1).toDouble(), kSlowest);
    EXPECT_EQ(span.captured(2).toDouble(), kFastest);
    EXPECT_EQ(span.captured(3).toDouble(), kSpeedReach * 100);

    // "The ranges overlap into 5: 0.79 to 0.81, …, 1.24 to 1.26."
    const QRegularExpressionMatch listed
            = QRegularExpression(QStringLiteral("ranges overlap into (\\d+):([^.]*(?:\\.\\d[^.]*)*)\\.(?!\\d)")).match(sync);
    ASSERT_TRUE(listed.hasMatch());
    const std::vector<std::pair<double, double>> searched = searchedSpeeds();
    EXPECT_EQ(listed.captured(1).toInt(), int(searched.size()));
    QStringList inText;
    QRegularExpressionMatchIterator pairs
            = QRegularExpression(QStringLiteral("(\\d+\\.\\d+) to (\\d+\\.\\d+)")).globalMatch(listed.captured(2));
    while (pairs.hasNext()) {
        const QRegularExpressionMatch pair = pairs.next();
        inText.append(pair.captured(1) + QStringLiteral(" to ") + pair.captured(2));
    }
    QStringList inCode;
    for (const auto &range : searched)
        inCode.append(QString::number(range.first, 'f', 2) + QStringLiteral(" to ") + QString::number(range.second, 'f', 2));
    EXPECT_EQ(inText.join(QStringLiteral(", ")).toStdString(), inCode.join(QStringLiteral(", ")).toStdString());

    // The earlier search, measured against in bench/README.md, tried one
    // speed for each frame-rate ratio.
    const QRegularExpressionMatch earlier
            = QRegularExpression(QStringLiteral("(\\d+) speeds of the frame-rate ratios")).match(readText("bench/README.md").simplified());
    ASSERT_TRUE(earlier.hasMatch());
    EXPECT_EQ(earlier.captured(1).toInt(), int(frameRateRatios().size()));
}

} // namespace
