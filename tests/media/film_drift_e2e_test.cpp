// tgsync against films long enough for parts (tests/media/make_drift_films.sh,
// ten minutes each) and the four-minute voiced films: ad breaks against the
// film come out in parts, with exit status 3; a delay alone, or a
// frame-rate ratio, comes out with no drift beside it; cues that start at
// the speech come back to it.
#include "srt_cues.h"
#include "support/tool_run.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace {

QString filmPath(const char *folder, const char *name)
{
    return QLatin1StringView(folder) + u'/' + QLatin1StringView(name);
}

// A case: the film's own subtitle made wrong by steps of the delay from
// some of its times on (an ad break in the film is a step later) after a
// speed, which tgsync must take away again.
struct Case
{
    const char *name;
    const char *folder;
    const char *film;
    const char *subtitle;
    double speed;
    double delay;
    std::vector<std::pair<double, double>> steps; // (from this time of the film on, this much later)
    int status;
    int parts; // 0: one delay, printed
};

const char *const kLong = TGSHIFT_DRIFT_FILMS_DIR;
const char *const kShort = TGSHIFT_VOICED_FILMS_DIR;

const Case kCases[] = {
    {"readers_one_break", kLong, "readers.mp4", "readers.srt", 1, 5, {{300, 3}}, 3, 2},
    {"readers_two_breaks", kLong, "readers.mp4", "readers.srt", 1, 5, {{200, 2.5}, {400, 3.5}}, 3, 3},
    {"kal_one_break", kLong, "kal.mp3", "kal.srt", 1, 5, {{300, 3}}, 3, 2},
    {"kal_two_breaks", kLong, "kal.mp3", "kal.srt", 1, 5, {{200, 2.5}, {400, 3.5}}, 3, 3},
    {"readers_four_minutes_one_break", kShort, "human.mkv", "human.srt", 1, 5, {{120, 3}}, 3, 2},
    {"readers_delay", kLong, "readers.mp4", "readers.srt", 1, -3.2, {}, 0, 0},
    {"kal_pal_to_film", kLong, "kal.mp3", "kal.srt", 25 * 1001 / 24000.0, 2, {}, 0, 0},
    {"readers_four_minutes_delay", kShort, "human.mkv", "human.srt", 1, 2.5, {}, 0, 0},
    {"kal_four_minutes_delay", kShort, "kal.mp3", "kal.srt", 1, 2.5, {}, 0, 0},
    {"flite_four_minutes_delay", kShort, "flite.mp4", "flite.srt", 1, 2.5, {}, 0, 0},
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class FilmDrift : public ::testing::TestWithParam<Case>
{
};

TEST_P(FilmDrift, StepsComeOutInPartsAndNoDriftThatIsNotThere)
{
    const Case &c = GetParam();
    const std::vector<Cue> truth = readSrt(readFileBytes(filmPath(c.folder, c.subtitle)));
    ASSERT_GE(truth.size(), 30u);
    std::vector<Cue> wrong;
    for (const Cue &cue : truth) {
        double delay = c.delay;
        for (const auto &step : c.steps)
            delay += cue.start >= step.first ? step.second : 0;
        wrong.push_back({(cue.start - delay) / c.speed, (cue.end - delay) / c.speed});
    }
    QTemporaryDir dir;
    const QByteArray wrongBytes = writeSrt(wrong);
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("in.srt")), wrongBytes));
    const ToolRun run = runTool({QStringLiteral("--reference"), filmPath(c.folder, c.film), QStringLiteral("--input"),
                                 QStringLiteral("in.srt")},
                                dir.path(), tgsyncOptions());
    ASSERT_EQ(run.status, c.status) << run.standardError.constData();
    if (c.parts > 0) {
        EXPECT_EQ(run.standardOutput, QByteArray());
        EXPECT_TRUE(run.standardError.contains(QStringLiteral("\nParts: %1, each with its own delay\n").arg(c.parts).toLatin1()))
                << run.standardError.constData();
        EXPECT_TRUE(run.standardError.contains("\nSpeed: 1\n")) << run.standardError.constData();
    } else {
        // The speed is the ratio itself, to the last digit printed.
        const QByteArray speed = "--speed " + QByteArray::number(c.speed, 'f', 10) + " --delay ";
        EXPECT_TRUE(run.standardOutput.startsWith(speed)) << run.standardOutput.constData();
    }
    const std::vector<Cue> found = readSrt(readFileBytes(dir.filePath(QStringLiteral("in_adjusted.srt"))));
    ASSERT_EQ(found.size(), truth.size());
    std::vector<double> errors;
    for (std::size_t i = 0; i < found.size(); ++i)
        errors.push_back(std::fabs(found[i].start - truth[i].start) * 1000);
    std::sort(errors.begin(), errors.end());
    const double median = errors[errors.size() / 2];
    const double p95 = errors[std::size_t(std::ceil(0.95 * double(errors.size()))) - 1];
    std::cout << "[ accuracy ] " << c.name << ": median " << median << " ms, 95th percentile " << p95 << " ms over "
              << errors.size() << " cues" << std::endl;
    EXPECT_LE(p95, 150);
    EXPECT_LE(median, 80);
    EXPECT_TRUE(readFileBytes(dir.filePath(QStringLiteral("in.srt"))) == wrongBytes);
}

INSTANTIATE_TEST_SUITE_P(Films, FilmDrift, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Where each cue starts at its speech (the generator's dry voice, NAME.truth:
// the stretch that begins nearest the cue), a delay comes back to within
// 15 ms in the median, real recordings and synthetic voices alike.
TEST(FilmOnsets, CuesAtTheSpeechComeBackWithin15Ms)
{
    const struct
    {
        const char *folder;
        const char *film;
        const char *name;
    } cases[] = {
        {kShort, "human.mkv", "human"}, {kShort, "human.mp4", "human"}, {kLong, "readers.mp4", "readers"},
        {kShort, "espeak.mkv", "espeak"}, {kLong, "kal.mp3", "kal"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.film);
        std::vector<double> onsets;
        for (const QByteArray &line : readFileBytes(filmPath(c.folder, (QByteArray(c.name) + ".truth").constData())).split('\n')) {
            if (!line.isEmpty())
                onsets.push_back(line.split(' ').front().toDouble());
        }
        ASSERT_FALSE(onsets.empty());
        std::vector<Cue> belong, wrong;
        for (const Cue &cue : readSrt(readFileBytes(filmPath(c.folder, (QByteArray(c.name) + ".srt").constData())))) {
            const double onset = *std::min_element(onsets.begin(), onsets.end(), [&](double a, double b) {
                return std::fabs(a - cue.start) < std::fabs(b - cue.start);
            });
            if (std::fabs(onset - cue.start) > 0.45 || (!belong.empty() && onset <= belong.back().start))
                continue;
            belong.push_back({onset, cue.end});
            wrong.push_back({onset - 2.5, cue.end - 2.5});
        }
        ASSERT_GE(belong.size(), 30u);
        QTemporaryDir dir;
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("in.srt")), writeSrt(wrong)));
        const ToolRun run = runTool({QStringLiteral("--reference"), filmPath(c.folder, c.film), QStringLiteral("--input"),
                                     QStringLiteral("in.srt")},
                                    dir.path(), tgsyncOptions());
        ASSERT_EQ(run.status, 0) << run.standardError.constData();
        const std::vector<Cue> found = readSrt(readFileBytes(dir.filePath(QStringLiteral("in_adjusted.srt"))));
        ASSERT_EQ(found.size(), belong.size());
        std::vector<double> errors;
        for (std::size_t i = 0; i < found.size(); ++i)
            errors.push_back(std::fabs(found[i].start - belong[i].start) * 1000);
        std::sort(errors.begin(), errors.end());
        std::cout << "[ accuracy ] cues at the speech, " << c.film << ": median " << errors[errors.size() / 2] << " ms"
                  << std::endl;
        EXPECT_LE(errors[errors.size() / 2], 15);
    }
}

} // namespace
