// tgsync against films long enough for parts (tests/media/make_drift_films.sh,
// ten minutes and four), the four-minute voiced films and short clips: ad
// breaks against the film come out in parts, with exit status 3, on short
// films of every kind of voice too, and beside a scene the film or the
// subtitle lacks; a delay alone, or a frame-rate ratio, comes out with no
// drift beside it; cues that start at the speech come back to it.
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

// A scene of the film: from this time of the film on, so many seconds.
struct Scene
{
    double at = 0;
    double seconds = 0;
};

// A case: the film's own subtitle made wrong by steps of the delay from
// some of its times on (an ad break in the film is a step later) after a
// speed, which tgsync must take away again. A scene may be missing: its
// cues dropped from the subtitle (`uncued`), or the film cut where the
// subtitle goes on (`cut`: the subtitle holds that long a scene of cues
// there, another film's, and all its later cues come that much later).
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
    Scene uncued = {};
    Scene cut = {};
    const char *cutCues = nullptr; // the subtitle whose cues from its minute on stand for the cut scene's
};

const char *const kLong = TGSHIFT_DRIFT_FILMS_DIR;
const char *const kShort = TGSHIFT_VOICED_FILMS_DIR;
const char *const kClips = TGSHIFT_UNHEARD_FILMS_DIR;

const Case kCases[] = {
    {"readers_one_break", kLong, "readers.mp4", "readers.srt", 1, 5, {{300, 3}}, 3, 2},
    {"readers_two_breaks", kLong, "readers.mp4", "readers.srt", 1, 5, {{200, 2.5}, {400, 3.5}}, 3, 3},
    {"kal_one_break", kLong, "kal.mp3", "kal.srt", 1, 5, {{300, 3}}, 3, 2},
    {"kal_two_breaks", kLong, "kal.mp3", "kal.srt", 1, 5, {{200, 2.5}, {400, 3.5}}, 3, 3},
    {"readers_four_minutes_one_break", kShort, "human.mkv", "human.srt", 1, 5, {{120, 3}}, 3, 2},
    // Four minutes, one break: other voices and languages, stereo with the
    // score in both channels, 5.1.
    {"festival_voices_stereo_one_break", kLong, "voices.mp4", "voices.srt", 1, 5, {{120, 3}}, 3, 2},
    {"espeak_languages_surround_one_break", kLong, "tongues.mkv", "tongues.srt", 1, 5, {{150, 4}}, 3, 2},
    {"readers_hall_four_minutes_one_break", kShort, "hall.mka", "hall.srt", 1, 5, {{120, 3}}, 3, 2},
    {"kal_four_minutes_one_break", kShort, "kal.mp3", "kal.srt", 1, 5, {{120, 3}}, 3, 2},
    {"flite_four_minutes_one_break", kShort, "flite.mp4", "flite.srt", 1, 5, {{120, 3}}, 3, 2},
    {"espeak_four_minutes_one_break", kShort, "espeak.mkv", "espeak.srt", 1, 5, {{120, 3}}, 3, 2},
    // An ad break and a missing scene: each a part of its own.
    {"readers_break_and_cut_scene", kLong, "readers.mp4", "readers.srt", 1, 5, {{300, 3}}, 3, 3, {}, {150, 40},
     "kal.srt"},
    {"kal_break_and_cut_scene", kLong, "kal.mp3", "kal.srt", 1, 5, {{300, 3}}, 3, 3, {}, {400, 30}, "readers.srt"},
    {"kal_break_and_uncued_scene", kLong, "kal.mp3", "kal.srt", 1, 5, {{300, 3}}, 3, 2, {100, 60}},
    {"readers_delay", kLong, "readers.mp4", "readers.srt", 1, -3.2, {}, 0, 0},
    {"kal_pal_to_film", kLong, "kal.mp3", "kal.srt", 25 * 1001 / 24000.0, 2, {}, 0, 0},
    {"readers_four_minutes_delay", kShort, "human.mkv", "human.srt", 1, 2.5, {}, 0, 0},
    {"kal_four_minutes_delay", kShort, "kal.mp3", "kal.srt", 1, 2.5, {}, 0, 0},
    {"flite_four_minutes_delay", kShort, "flite.mp4", "flite.srt", 1, 2.5, {}, 0, 0},
    {"festival_voices_stereo_delay", kLong, "voices.mp4", "voices.srt", 1, 2.5, {}, 0, 0},
    {"espeak_languages_surround_delay", kLong, "tongues.mkv", "tongues.srt", 1, -4, {}, 0, 0},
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
    const auto within = [](const Scene &scene, double t) { return t >= scene.at && t < scene.at + scene.seconds; };
    // The input's cues, each with where it belongs (NaN for the cut scene's).
    std::vector<std::pair<Cue, double>> made;
    for (const Cue &cue : truth) {
        if (within(c.uncued, cue.start))
            continue;
        double delay = c.delay;
        for (const auto &step : c.steps)
            delay += cue.start >= step.first ? step.second : 0;
        if (c.cut.seconds > 0 && cue.start >= c.cut.at)
            delay -= c.cut.seconds;
        made.push_back({{(cue.start - delay) / c.speed, (cue.end - delay) / c.speed}, cue.start});
    }
    if (c.cutCues) {
        double delay = c.delay;
        for (const auto &step : c.steps)
            delay += c.cut.at >= step.first ? step.second : 0;
        for (const Cue &cue : readSrt(readFileBytes(filmPath(c.folder, c.cutCues)))) {
            const double at = cue.start - 60;
            if (at >= 0 && at < c.cut.seconds - 1)
                made.push_back({{c.cut.at + at - delay, c.cut.at + cue.end - 60 - delay}, std::nan("")});
        }
    }
    std::sort(made.begin(), made.end(), [](const auto &a, const auto &b) { return a.first.start < b.first.start; });
    std::vector<Cue> wrong;
    wrong.reserve(made.size());
    for (const auto &m : made)
        wrong.push_back(m.first);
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
    ASSERT_EQ(found.size(), made.size());
    std::vector<double> errors;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!std::isnan(made[i].second))
            errors.push_back(std::fabs(found[i].start - made[i].second) * 1000);
    }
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
// 15 ms in the median, real recordings and synthetic voices alike, short
// clips of the recordings (18 and 25 cues) too.
TEST(FilmOnsets, CuesAtTheSpeechComeBackWithin15Ms)
{
    const struct
    {
        const char *folder;
        const char *film;
        const char *name;
    } cases[] = {
        {kShort, "human.mkv", "human"}, {kShort, "human.mp4", "human"}, {kLong, "readers.mp4", "readers"},
        {kShort, "espeak.mkv", "espeak"}, {kLong, "kal.mp3", "kal"}, {kClips, "short.mp4", "short"},
        {kClips, "clip-readers.mka", "clip-readers"},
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
        ASSERT_GE(belong.size(), 18u);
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
