// The film reader is a module of its own, loaded only for a film: tgsync
// without it still syncs subtitles, byte for byte as with it, and refuses a
// film with one line that says why.
#include "support/tool_run.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The tgsync the end-to-end tests run (another build's, when they are run
// against one).
QString tgsyncBinary()
{
    // Without TGSHIFT_TEST_BINARY, the test uses this build's tgsync. With it, the test uses the
    // tgsync in the same folder as the named tgshift: "/x/build/tgshift" gives "/x/build/tgsync".
    const char *const otherBuild = std::getenv("TGSHIFT_TEST_BINARY");
    if (!otherBuild)
        return QStringLiteral(TGSYNC_BINARY);
    const QString tgshift = QString::fromLocal8Bit(otherBuild);
    return tgshift.left(tgshift.lastIndexOf(u'/') + 1) + QStringLiteral("tgsync");
}

// Copies tgsync alone into a fresh bin/ folder and the two example subtitles into work/, so each
// test can run a tgsync with nothing beside it.
class FilmReaderAbsent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("bin")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("work")));
        // Nothing else is put in bin/, so the film module that this copy looks for, relative to
        // its own folder, is absent.
        ASSERT_TRUE(QFile::copy(tgsyncBinary(), lonely()));
        for (const char *name : {"sample.srt", "sample-drift.vtt"}) {
            const QString file = QLatin1StringView(name);
            ASSERT_TRUE(QFile::copy(QStringLiteral(TGSHIFT_TESTS_DIR "/../examples/") + file, work() + u'/' + file));
        }
    }
    QString lonely() const { return dir.path() + QStringLiteral("/bin/tgsync"); }
    QString work() const { return dir.path() + QStringLiteral("/work"); }

    QTemporaryDir dir;
};

TEST_F(FilmReaderAbsent, SubtitlesSyncAsWithIt)
{
    const QStringList arguments = {QStringLiteral("-r"), QStringLiteral("sample.srt"), QStringLiteral("-i"),
                                   QStringLiteral("sample-drift.vtt")};
    ToolOptions options = tgsyncOptions();
    // The build's own tgsync runs first, with its film reader in place, and records the streams
    // and output bytes that the copy must match.
    const ToolRun withReader = runTool(arguments, work(), options);
    ASSERT_EQ(withReader.status, 0) << withReader.standardError.constData();
    const QByteArray expected = readFileBytes(work() + QStringLiteral("/sample-drift_adjusted.vtt"));
    // Removing the output means the second run's file is its own write, not the first run's file
    // left behind.
    ASSERT_TRUE(QFile::remove(work() + QStringLiteral("/sample-drift_adjusted.vtt")));

    // Same arguments and folder, only the binary changes, so any difference comes from the missing
    // module.
    options.binary = lonely();
    const ToolRun without = runTool(arguments, work(), options);
    EXPECT_EQ(without.status, 0);
    EXPECT_EQ(without.standardError, withReader.standardError);
    EXPECT_EQ(without.standardOutput, withReader.standardOutput);
    EXPECT_EQ(readFileBytes(work() + QStringLiteral("/sample-drift_adjusted.vtt")), expected);
}

TEST_F(FilmReaderAbsent, FilmRefusedWithTheReason)
{
    ASSERT_TRUE(writeFileBytes(work() + QStringLiteral("/film.mkv"), QByteArray("not read")));
    ToolOptions options = tgsyncOptions();
    options.binary = lonely();
    const ToolRun run = runTool({QStringLiteral("-r"), QStringLiteral("film.mkv"), QStringLiteral("-i"),
                                 QStringLiteral("sample.srt")},
                                work(), options);
    // The message names the path below the copy's own bin folder, cleaned so that its ".." parts
    // collapse as they do in the loader's message.
    const QString module = QDir::cleanPath(dir.path() + QStringLiteral("/bin/" TGSYNC_FILM_MODULE_FROM_BIN "/tgsync-film.so"));
    // The film is refused only after the input has been loaded, with a single line naming both the
    // film and the loader's reason.
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(QString::fromUtf8(run.standardError),
              QStringLiteral("Input: sample.srt\n"
                             "loading sample.srt into memory,..\n"
                             "-> finished loading sample.srt into memory,..\n"
                             "Reference: film.mkv\n"
                             "Can't read the film 'film.mkv': tgsync's film reader did not load (%1: cannot open "
                             "shared object file: No such file or directory)\n")
                      .arg(module));
    EXPECT_EQ(run.standardOutput, QByteArray());
    // The run leaves the folder as it found it: no adjusted file, only the three inputs that were
    // there.
    EXPECT_EQ(filesBelow(work()),
              (QStringList{QStringLiteral("film.mkv"), QStringLiteral("sample-drift.vtt"), QStringLiteral("sample.srt")}));
}

} // namespace
