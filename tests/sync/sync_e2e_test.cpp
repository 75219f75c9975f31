// tgsync end to end on real films: a film shifted and rescaled by tgshift
// comes back to within 2 ms of itself; against a degraded reference (a third
// of the cues dropped, neighbours merged, every time jittered by up to
// 150 ms, another format) to within 100 ms; unrelated files are refused.
#include "properties/rewrite_properties.h"
#include "support/golden.h"
#include "support/tool_run.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TGSHIFT_GOLDEN_SUITE(SyncGolden, "sync/cases");

// Films of the corpus with many cues, and how the tests may shift them.
const char *const kFilms[] = {
    "srt/pysrt-latin1-crlf-french-feature.srt",
    "vtt/webvttpy-netflix-spanish-whitespace-lines-120k.vtt",
};

QString corpusPath(const char *file)
{
    return QStringLiteral(TGSHIFT_CORPUS_DIR "/") + QLatin1StringView(file);
}

QString adjustedName(const QString &name)
{
    const QFileInfo info(name);
    return info.completeBaseName() + QStringLiteral("_adjusted.") + info.suffix();
}

// Every clock time of the file's lines with an arrow, in order, in ms.
std::vector<double> cueTimes(const QByteArray &bytes)
{
    std::vector<double> times;
    for (const QString &line : QString::fromLatin1(bytes).split(u'\n')) {
        if (!line.contains(QStringLiteral("-->")))
            continue;
        const std::vector<TimeToken> tokens = timeTokens(line);
        for (std::size_t i = 0; i < tokens.size() && i < 2; ++i)
            times.push_back(std::round(tokens[i].seconds * 1000));
    }
    return times;
}

// The largest distance between the starts of two files' cues, in ms, or
// infinity when their numbers of cues differ.
double worstStartError(const QByteArray &expected, const QByteArray &synced)
{
    const std::vector<double> want = cueTimes(expected);
    const std::vector<double> got = cueTimes(synced);
    if (got.size() != want.size())
        return std::numeric_limits<double>::infinity();
    double worst = 0;
    for (std::size_t i = 0; i < got.size(); i += 2)
        worst = std::max(worst, std::fabs(got[i] - want[i]));
    return worst;
}

// A reference as another release might time the film: every third cue
// dropped, some neighbours merged, every time moved by up to 150 ms, as
// SubRip.
QByteArray degradedReference(const std::vector<double> &times, quint32 seed)
{
    QRandomGenerator random(seed);
    const auto clock = [](double ms) {
        const qint64 t = qMax<qint64>(0, qint64(ms));
        return QString::asprintf("%02lld:%02lld:%02lld,%03lld", t / 3600000, t / 60000 % 60, t / 1000 % 60, t % 1000)
                .toLatin1();
    };
    QByteArray out;
    int number = 0;
    for (std::size_t cue = 0; cue + 1 < times.size() / 2 + 1; ++cue) {
        if (cue % 3 == 2)
            continue;
        double start = times[2 * cue];
        double end = times[2 * cue + 1];
        if (cue % 7 == 0 && (cue + 1) % 3 != 2 && 2 * cue + 3 < times.size()) {
            end = times[2 * cue + 3];
            ++cue;
        }
        start += random.bounded(301) - 150;
        end += random.bounded(301) - 150;
        out += QByteArray::number(++number) + "\n" + clock(start) + " --> " + clock(end) + "\nline\n\n";
    }
    return out;
}

struct Drift
{
    const char *speed;
    const char *delay;
};

const Drift kDrifts[] = {
    {"25/23.976", "83000"}, {"23.976/25", "-45000"}, {"1.0007", "600000"},
    {"1", "-600000"},       {"30/29.97", "-1234"},   {"0.9995", "-00:07:30,000"},
};

// Runs tgsync and checks its output against the original film's times.
void syncAndCheck(const QString &dir, const QString &reference, const QString &wrong,
                  const std::vector<double> &original, const std::vector<double> &wrongTimes, double toleranceMs)
{
    const ToolRun run = runTool({QStringLiteral("--reference"), reference, QStringLiteral("--input"), wrong}, dir, tgsyncOptions());
    ASSERT_EQ(run.status, 0) << run.standardError.constData();
    EXPECT_TRUE(run.standardError.endsWith("finished!\n"));
    const QRegularExpression options(QStringLiteral("^--speed \\d+\\.\\d{10} --delay -?\\d+\\.\\d{3}\\n$"));
    EXPECT_TRUE(options.match(QString::fromLatin1(run.standardOutput)).hasMatch()) << run.standardOutput.constData();
    const QByteArray synced = readFileBytes(dir + u'/' + adjustedName(wrong));
    const std::vector<double> times = cueTimes(synced);
    ASSERT_EQ(times.size(), original.size());
    double worst = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (wrongTimes[i] == 0)
            continue; // moved before the start of the film: nothing can bring it back
        worst = std::max(worst, std::fabs(times[i] - original[i]));
    }
    EXPECT_LE(worst, toleranceMs);

    // The options printed give tgshift the same output, byte for byte.
    QStringList again = {QStringLiteral("--input"), wrong};
    again += QString::fromLatin1(run.standardOutput).trimmed().split(u' ');
    QFile::remove(dir + u'/' + adjustedName(wrong));
    ASSERT_EQ(runTool(again, dir).status, 0);
    EXPECT_TRUE(readFileBytes(dir + u'/' + adjustedName(wrong)) == synced);
}

class SyncFilm : public ::testing::TestWithParam<const char *>
{
};

TEST_P(SyncFilm, ShiftedAndRescaledFilmComesBack)
{
    if (!QFileInfo::exists(corpusPath(GetParam())))
        GTEST_SKIP() << "no corpus file " << corpusPath(GetParam()).toStdString();
    const QByteArray film = readFileBytes(corpusPath(GetParam()));
    const std::vector<double> original = cueTimes(film);
    const QString extension = QFileInfo(QLatin1StringView(GetParam())).suffix();
    quint32 seed = 1;
    for (const Drift &drift : kDrifts) {
        SCOPED_TRACE(std::string(drift.speed) + " " + drift.delay);
        QTemporaryDir dir;
        const QString good = QStringLiteral("good.") + extension;
        ASSERT_TRUE(writeFileBytes(dir.filePath(good), film));
        ASSERT_EQ(runTool({QStringLiteral("--input"), good, QStringLiteral("--speed"), QLatin1StringView(drift.speed),
                           QStringLiteral("--delay"), QLatin1StringView(drift.delay)},
                          dir.path())
                          .status,
                  0);
        const QString wrong = QStringLiteral("wrong.") + extension;
        ASSERT_TRUE(QFile::rename(dir.filePath(adjustedName(good)), dir.filePath(wrong)));
        const QByteArray wrongBytes = readFileBytes(dir.filePath(wrong));
        const std::vector<double> wrongTimes = cueTimes(wrongBytes);

        syncAndCheck(dir.path(), good, wrong, original, wrongTimes, 2);
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("degraded.srt")), degradedReference(original, seed++)));
        syncAndCheck(dir.path(), QStringLiteral("degraded.srt"), wrong, original, wrongTimes, 100);
        EXPECT_EQ(readFileBytes(dir.filePath(wrong)), wrongBytes);
        EXPECT_EQ(readFileBytes(dir.filePath(good)), film);
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, SyncFilm, ::testing::ValuesIn(kFilms), [](const auto &info) {
    return QFileInfo(QLatin1StringView(info.param)).completeBaseName().replace(u'-', u'_').toStdString();
});

// Unrelated files, too few cues and a file without times: one line, no
// output, nothing on standard output, exit status 255.
TEST(SyncRefusals, NoClearMatchIsRefused)
{
    if (!QDir(QStringLiteral(TGSHIFT_CORPUS_DIR)).exists())
        GTEST_SKIP() << "no corpus folder at " << TGSHIFT_CORPUS_DIR;
    const struct
    {
        const char *reference;
        const char *input;
        const char *reason;
    } cases[] = {
        {kFilms[0], kFilms[1], "the best match is not clearly better than chance"},
        {kFilms[1], kFilms[0], "the best match is not clearly better than chance"},
        {kFilms[0], "vtt/videojs-descriptions-crlf-license-header.vtt", "the best match is not clearly better than chance"},
        {"vtt/nodewebvtt-acid-karaoke-legacy-settings-90k.vtt", kFilms[0], "the best match is not clearly better than chance"},
        {"vtt/gpac-counter-tabs-timestamp-like-text-66k.vtt", kFilms[0], "the best match is not clearly better than chance"},
        {kFilms[1], "vtt/nodewebvtt-acid-karaoke-legacy-settings-90k.vtt", "the best match is not clearly better than chance"},
        {kFilms[0], "srt/capability-tester-crlf-bom-coords.srt", "the best match is not clearly better than chance"},
        {kFilms[0], "ass/libass-minimal-bom.ass", "too few cues"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.reference) + " " + c.input);
        QTemporaryDir dir;
        const QString reference = QStringLiteral("ref.") + QFileInfo(QLatin1StringView(c.reference)).suffix();
        const QString input = QStringLiteral("in.") + QFileInfo(QLatin1StringView(c.input)).suffix();
        ASSERT_TRUE(writeFileBytes(dir.filePath(reference), readFileBytes(corpusPath(c.reference))));
        ASSERT_TRUE(writeFileBytes(dir.filePath(input), readFileBytes(corpusPath(c.input))));
        const ToolRun run =
                runTool({QStringLiteral("--input"), input, QStringLiteral("--reference"), reference}, dir.path(), tgsyncOptions());
        EXPECT_EQ(run.status, 255);
        const QList<QByteArray> lines = run.standardError.trimmed().split('\n');
        EXPECT_TRUE(lines.last().startsWith("Can't sync '" + input.toLatin1() + "' to '" + reference.toLatin1()
                                            + "': " + c.reason))
                << lines.last().constData();
        EXPECT_EQ(run.standardOutput, QByteArray());
        EXPECT_EQ(filesBelow(dir.path()).size(), 2);
    }
}

QString syncCase(const char *name)
{
    return QStringLiteral(TGSHIFT_TESTS_DIR "/sync/cases/") + QLatin1StringView(name);
}

// A standard output that takes nothing (a full disk) is an error found
// before the file is written: exit status 255, one line, no file.
TEST(SyncFaults, FullStandardOutputIsAnErrorBeforeTheFileIsWritten)
{
    QTemporaryDir dir;
    const QString files = syncCase("drifting-release-in-another-format") + QStringLiteral("/files/");
    for (const char *name : {"sample.srt", "sample-drift.vtt"})
        ASSERT_TRUE(writeFileBytes(dir.filePath(QLatin1StringView(name)), readFileBytes(files + QLatin1StringView(name))));
    ToolOptions options = tgsyncOptions();
    options.standardOutputFull = true;
    const ToolRun run = runTool({QStringLiteral("--reference"), QStringLiteral("sample.srt"), QStringLiteral("--input"),
                                 QStringLiteral("sample-drift.vtt")},
                                dir.path(), options);
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(run.standardError.endsWith("Can't write the options to standard output: No space left on device\n"))
            << run.standardError.constData();
    EXPECT_EQ(filesBelow(dir.path()).size(), 2);
}

// With several inputs each line follows its file: a standard output that
// takes nothing fails every input once its file is written, and the files
// stay.
TEST(SyncFaults, FullStandardOutputFailsEachOfSeveralInputsAfterItsFile)
{
    QTemporaryDir dir;
    const QString files = syncCase("several-inputs-one-refused") + QStringLiteral("/files/");
    for (const char *name : {"sample.srt", "en.srt", "fr.srt"})
        ASSERT_TRUE(writeFileBytes(dir.filePath(QLatin1StringView(name)), readFileBytes(files + QLatin1StringView(name))));
    ToolOptions options = tgsyncOptions();
    options.standardOutputFull = true;
    const ToolRun run = runTool({QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("sample.srt"),
                                 QStringLiteral("-i"), QStringLiteral("en.srt"), QStringLiteral("-i"),
                                 QStringLiteral("fr.srt")},
                                dir.path(), options);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.standardError.count("Can't write the options to standard output: No space left on device\n"), 2)
            << run.standardError.constData();
    EXPECT_TRUE(run.standardError.endsWith("fr.srt: Can't write the options to standard output: No space left on "
                                           "device\n"))
            << run.standardError.constData();
    EXPECT_EQ(filesBelow(dir.path()).join(u' '),
              QStringLiteral("en.srt en_adjusted.srt fr.srt fr_adjusted.srt sample.srt"));
}

// In place, each input keeps its mode and, as root, its owner, as tgshift's
// output over its input does: a media server's folder stays as it was.
TEST(SyncInPlace, EachInputKeepsItsModeAndOwner)
{
    QTemporaryDir dir;
    const QString files = syncCase("in-place") + QStringLiteral("/files/");
    const QString expected = syncCase("in-place") + QStringLiteral("/expected/");
    for (const char *name : {"sample.srt", "en.srt", "fr.srt"})
        ASSERT_TRUE(writeFileBytes(dir.filePath(QLatin1StringView(name)), readFileBytes(files + QLatin1StringView(name))));
    const bool root = geteuid() == 0;
    const struct
    {
        const char *name;
        mode_t mode;
    } inputs[] = {{"en.srt", 0640}, {"fr.srt", 0604}};
    for (const auto &input : inputs) {
        const QByteArray path = QFile::encodeName(dir.filePath(QLatin1StringView(input.name)));
        ASSERT_EQ(chmod(path.constData(), input.mode), 0);
        if (root) {
            ASSERT_EQ(chown(path.constData(), 65534, 65534), 0);
        }
    }
    const ToolRun run = runTool({QStringLiteral("-q"), QStringLiteral("--in-place"), QStringLiteral("-r"),
                                 QStringLiteral("sample.srt"), QStringLiteral("-i"), QStringLiteral("en.srt"),
                                 QStringLiteral("-i"), QStringLiteral("fr.srt")},
                                dir.path(), tgsyncOptions());
    EXPECT_EQ(run.status, 0) << run.standardError.constData();
    EXPECT_EQ(run.standardError, QByteArray());
    for (const auto &input : inputs) {
        SCOPED_TRACE(input.name);
        struct stat status = {};
        ASSERT_EQ(stat(QFile::encodeName(dir.filePath(QLatin1StringView(input.name))).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, input.mode);
        if (root) {
            EXPECT_EQ(status.st_uid, 65534U);
            EXPECT_EQ(status.st_gid, 65534U);
        }
        EXPECT_EQ(readFileBytes(dir.filePath(QLatin1StringView(input.name))),
                  readFileBytes(expected + QLatin1StringView(input.name)));
    }
    EXPECT_EQ(filesBelow(dir.path()).join(u' '), QStringLiteral("en.srt fr.srt sample.srt"));
}

// With several inputs, an options line goes out only for an input whose
// file was written: here the second output is too large for the limit.
TEST(SyncFaults, SeveralInputsGetALineOnlyForTheFilesWritten)
{
    QTemporaryDir dir;
    const QString files = syncCase("several-inputs-one-refused") + QStringLiteral("/files/");
    for (const char *name : {"sample.srt", "en.srt"})
        ASSERT_TRUE(writeFileBytes(dir.filePath(QLatin1StringView(name)), readFileBytes(files + QLatin1StringView(name))));
    const QByteArray longCue = "\n\n99\n00:59:00,000 --> 00:59:01,000\n" + QByteArray(8000, 'x') + "\n";
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("fr.srt")), readFileBytes(files + QStringLiteral("en.srt")) + longCue));
    ToolOptions options = tgsyncOptions();
    options.fileSizeLimitBlocks = 4; // en_adjusted.srt fits, fr_adjusted.srt does not
    const ToolRun run = runTool({QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("sample.srt"),
                                 QStringLiteral("-i"), QStringLiteral("fr.srt"), QStringLiteral("-i"),
                                 QStringLiteral("en.srt")},
                                dir.path(), options);
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(run.standardError.contains("fr.srt: Failed to saveTextTo fr_adjusted.srt\nfr.srt: File too large\n"))
            << run.standardError.constData();
    EXPECT_TRUE(run.standardOutput.startsWith("en.srt: --speed ")) << run.standardOutput.constData();
    EXPECT_EQ(run.standardOutput.count('\n'), 1) << run.standardOutput.constData();
    EXPECT_EQ(filesBelow(dir.path()).join(u' '), QStringLiteral("en.srt en_adjusted.srt fr.srt sample.srt"));
}

// A film-like SubRip file of many cues, for the memory limits.
QByteArray manyCues(int cues, double speed, double delay)
{
    QRandomGenerator random(5);
    QByteArray out;
    double t = 30;
    for (int i = 0; i < cues; ++i) {
        const double length = 1 + random.bounded(4.0);
        const auto clock = [](double s) {
            const qint64 ms = qint64(s * 1000);
            return QString::asprintf("%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                                     ms % 1000)
                    .toLatin1();
        };
        out += QByteArray::number(i + 1) + "\n" + clock(t * speed + delay) + " --> "
               + clock((t + length) * speed + delay) + "\nline\n\n";
        t += length + 0.2 + random.bounded(3.0);
    }
    return out;
}

// A film's cues as SubRip, each delayAt(its time) ms late; with zeroLength,
// each cue ends where it starts.
template <typename DelayAt>
QByteArray filmCuesDelayed(int cues, DelayAt delayAt, bool zeroLength = false)
{
    QRandomGenerator random(9);
    const auto clock = [](qint64 ms) {
        return QString::asprintf("%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000)
                .toLatin1();
    };
    QByteArray out;
    qint64 t = 30000;
    for (int i = 0; i < cues; ++i) {
        const qint64 length = 1000 + qint64(random.bounded(4000));
        const qint64 delay = delayAt(t);
        out += QByteArray::number(i + 1) + "\n" + clock(t + delay) + " --> "
               + clock(t + (zeroLength ? 0 : length) + delay) + "\nline\n\n";
        t += length + 200 + qint64(random.bounded(random.bounded(4) == 0 ? 20000 : 3000));
    }
    return out;
}

// The same, delayMs late throughout, with the given cue lines (a number, a
// timing line and its text) after them.
QByteArray filmCues(int cues, qint64 delayMs, const QByteArray &after = QByteArray(), bool zeroLength = false)
{
    return filmCuesDelayed(cues, [&](qint64) { return delayMs; }, zeroLength) + after;
}

// A lone cue far from all others, in either file, sizes nothing and sinks
// nothing: every other cue comes back where it belongs.
TEST(SyncOutliers, ALoneFarOffCueIsLeftOut)
{
    const QByteArray far = "100000000:00:00,000 --> 100000000:00:01,000";
    const QByteArray latest = "2501999792:59:00,000 --> 2501999792:59:00,000";
    const struct
    {
        const char *name;
        QByteArray referenceAfter;
        QByteArray inputAfter;
        QByteArray outputAfter; // the input's lone cue, retimed
    } cases[] = {
        {"far in the input", {}, "1501\n" + far + "\nfar\n\n", "1501\n99999999:59:57,000 --> 99999999:59:58,000\nfar\n\n"},
        {"latest in the input", {}, "1501\n" + latest + "\nfar\n\n",
         "1501\n2501999792:58:57,000 --> 2501999792:58:57,000\nfar\n\n"},
        {"far in the reference", "1501\n" + far + "\nfar\n\n", {}, {}},
        {"latest in the reference", "1501\n" + latest + "\nfar\n\n", {}, {}},
        {"1,000 h in the reference", "1501\n1000:00:00,000 --> 1000:00:02,000\nfar\n\n", {}, {}},
        {"3,000 h in the reference", "1501\n3000:00:00,000 --> 3000:00:02,000\nfar\n\n", {}, {}},
        {"1,000,000 h in both", "1501\n1000000:00:00,000 --> 1000000:00:02,000\nfar\n\n",
         "1501\n1000000:00:00,000 --> 1000000:00:02,000\nfar\n\n",
         "1501\n999999:59:57,000 --> 999999:59:59,000\nfar\n\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QByteArray input = filmCues(1500, 3000, c.inputAfter);
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("ref.srt")), filmCues(1500, 0, c.referenceAfter)));
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("in.srt")), input));
        const ToolRun run = runTool({QStringLiteral("--reference"), QStringLiteral("ref.srt"), QStringLiteral("--input"),
                                     QStringLiteral("in.srt")},
                                    dir.path(), tgsyncOptions());
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 0) << run.standardError.right(300).constData();
        if (run.status != 0)
            continue;
        EXPECT_EQ(run.standardOutput, QByteArray("--speed 1.0000000000 --delay -3000.000\n"));
        // (written with the line ends SubRip is written with)
        EXPECT_TRUE(readFileBytes(dir.filePath(QStringLiteral("in_adjusted.srt")))
                    == filmCues(1500, 0, c.outputAfter).replace("\n", "\r\n"));
        EXPECT_TRUE(readFileBytes(dir.filePath(QStringLiteral("in.srt"))) == input);
    }
}

// Cues that end where they start match like any others.
TEST(SyncInputs, ZeroLengthCuesMatch)
{
    QTemporaryDir dir;
    const QByteArray input = filmCues(2000, 1500, {}, true);
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("ref.srt")), filmCues(2000, 0, {}, true)));
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("in.srt")), input));
    const ToolRun run = runTool({QStringLiteral("--reference"), QStringLiteral("ref.srt"), QStringLiteral("--input"),
                                 QStringLiteral("in.srt")},
                                dir.path(), tgsyncOptions());
    ASSERT_EQ(run.status, 0) << run.standardError.right(300).constData();
    EXPECT_TRUE(run.standardError.contains("\nMatch: 2000 of 2000 cues start within 0.3 s of a reference cue (100.0%"))
            << run.standardError.constData();
    EXPECT_EQ(run.standardOutput, QByteArray("--speed 1.0000000000 --delay -1500.000\n"));
    EXPECT_TRUE(readFileBytes(dir.filePath(QStringLiteral("in_adjusted.srt")))
                == filmCues(2000, 0, {}, true).replace("\n", "\r\n"));
    EXPECT_TRUE(readFileBytes(dir.filePath(QStringLiteral("in.srt"))) == input);
}

// Small steps of the delay at a few points (ad breaks), at speed 1, are
// parts at speed 1, not a slight drift that leaves every start a little off.
TEST(SyncParts, SmallStepsOfTheDelayAreParts)
{
    const struct
    {
        const char *name;
        qint64 firstDelayMs;
        qint64 stepMs;
        qint64 everyMs;
        int parts;
    } cases[] = {
        {"half a second every 20 minutes", 2000, 500, 20 * 60000, 5},
        {"0.6 s every 30 minutes", 0, 600, 30 * 60000, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // 900 cues: an hour and forty minutes.
        const QByteArray reference = filmCues(900, 0);
        const QByteArray input = filmCuesDelayed(
                900, [&](qint64 t) { return -(c.firstDelayMs + c.stepMs * std::min<qint64>(t / c.everyMs, c.parts - 1)); });
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("ref.srt")), reference));
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("in.srt")), input));
        const ToolRun run = runTool({QStringLiteral("--reference"), QStringLiteral("ref.srt"), QStringLiteral("--input"),
                                     QStringLiteral("in.srt")},
                                    dir.path(), tgsyncOptions());
        EXPECT_EQ(run.status, 3) << run.standardError.right(300).constData();
        EXPECT_TRUE(run.standardError.contains("\nParts: " + QByteArray::number(c.parts) + ", each with its own delay\n"))
                << run.standardError.constData();
        EXPECT_TRUE(run.standardError.contains("\nSpeed: 1\n")) << run.standardError.constData();
        EXPECT_LE(worstStartError(reference, readFileBytes(dir.filePath(QStringLiteral("in_adjusted.srt")))), 50);
    }
}

// Steps of either sign, the delay coming back near a level it had before
// (a TV release's ad breaks): a part at each step, every start within
// 50 ms of where it belongs (a level 30 ms from an earlier one may share
// its delay).
TEST(SyncParts, StepsOfEitherSignAreParts)
{
    const struct
    {
        const char *name;
        std::vector<std::pair<qint64, qint64>> steps; // from so many minutes on, so many ms more
    } cases[] = {
        {"six steps", {{10, 720}, {24, -690}, {39, -1010}, {53, 1140}, {74, -640}, {89, 960}}},
        {"four steps", {{10, 1060}, {38, -660}, {60, 690}, {81, -1080}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QByteArray reference = filmCues(900, 0);
        const QByteArray input = filmCuesDelayed(900, [&](qint64 t) {
            qint64 delay = 10400;
            for (const auto &[minutes, ms] : c.steps)
                delay += t >= minutes * 60000 ? ms : 0;
            return -delay;
        });
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("ref.srt")), reference));
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("in.srt")), input));
        const ToolRun run = runTool({QStringLiteral("--reference"), QStringLiteral("ref.srt"), QStringLiteral("--input"),
                                     QStringLiteral("in.srt")},
                                    dir.path(), tgsyncOptions());
        EXPECT_EQ(run.status, 3) << run.standardError.right(600).constData();
        EXPECT_EQ(run.standardOutput, QByteArray());
        EXPECT_LE(worstStartError(reference, readFileBytes(dir.filePath(QStringLiteral("in_adjusted.srt")))), 50)
                << run.standardError.right(600).constData();
        EXPECT_TRUE(readFileBytes(dir.filePath(QStringLiteral("in.srt"))) == input);
    }
}

// Under any limit of the address space, tgsync ends with "Not enough
// memory" or a result, never with a signal (FFTW aborts when its own
// allocation fails); memory gone while the cues are aligned is said to be
// the sync's, not the retiming's.
TEST(SyncFaults, MemoryLimitGivesNotEnoughMemoryNeverAnAbort)
{
#ifdef TGSHIFT_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
    QTemporaryDir dir;
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("ref.srt")), manyCues(20000, 1, 0)));
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("in.srt")), manyCues(20000, 1.001, 42)));
    const QStringList arguments = {QStringLiteral("--reference"), QStringLiteral("ref.srt"), QStringLiteral("--input"),
                                   QStringLiteral("in.srt")};
    const auto runWith = [&](long long limit) {
        ToolOptions options = tgsyncOptions();
        options.addressSpaceLimitBytes = limit;
        QFile::remove(dir.filePath(QStringLiteral("in_adjusted.srt")));
        return runTool(arguments, dir.path(), options);
    };
    // The least limit that works, to within 256 KiB...
    long long low = 8 << 20, high = 1LL << 31;
    ASSERT_EQ(runWith(high).status, 0);
    while (high - low > (256 << 10)) {
        const long long middle = (low + high) / 2;
        (runWith(middle).status == 0 ? high : low) = middle;
    }
    // ...and every limit up to 8 MiB below it, where the search's own
    // buffers and FFTW's are allocated.
    int outOfMemory = 0, aligning = 0;
    for (long long limit = high - (8 << 20); limit < high; limit += 128 << 10) {
        const ToolRun run = runWith(limit);
        SCOPED_TRACE(limit);
        EXPECT_EQ(run.signal, 0) << run.standardError.right(200).constData();
        const bool syncing = run.standardError.endsWith("\nNot enough memory to sync 'in.srt' to 'ref.srt'\n");
        const bool retiming = run.standardError.endsWith("Not enough memory to retime 'in.srt'\n");
        EXPECT_FALSE(retiming && run.standardError.contains("\nCues: ") && !run.standardError.contains("\nMatch: "))
                << run.standardError.right(200).constData();
        aligning += syncing ? 1 : 0;
        if (run.status != 0 && (syncing || retiming))
            ++outOfMemory;
    }
    EXPECT_GT(outOfMemory, 0);
    EXPECT_GT(aligning, 0);
}

} // namespace
