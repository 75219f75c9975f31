// tgsync with a film as the reference, end to end on the generated films
// (tests/media/make_films.sh, and make_voiced_films.sh for natural voices,
// rooms and soundtracks): subtitles moved and rescaled come back with at
// least 95 % of their starts within 150 ms of where they belong and a
// median error of at most 50 ms, from every container and voice; an
// unrelated subtitle, or a singer's film, is refused; each broken film
// gives its one line.
#include "srt_cues.h"
#include "support/tool_run.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>

namespace {

QString film(const char *name)
{
    return QStringLiteral(TGSHIFT_FILMS_DIR "/") + QLatin1StringView(name);
}

// The films that sound like films (tests/media/make_voiced_films.sh).
QString voicedFilm(const char *name)
{
    return QStringLiteral(TGSHIFT_VOICED_FILMS_DIR "/") + QLatin1StringView(name);
}

// Voices, languages and mixes the detector was not tuned on
// (tests/media/make_unheard_films.sh).
QString unheardFilm(const char *name)
{
    return QStringLiteral(TGSHIFT_UNHEARD_FILMS_DIR "/") + QLatin1StringView(name);
}

// A case: the input is the film's subtitle mapped so that tgsync must find
// t -> speed * t + delay to bring it back; every third cue dropped (those
// whose index leaves `dropped` over 3) and the cues moved by up to jitterMs
// when asked. The film and its subtitle are
// the espeak-ng ones, or with a subtitle named, a voiced film and its own
// (an unheard one's when unheard).
struct Case
{
    const char *name;
    const char *film;
    double speed;
    double delay;
    bool dropThird = false;
    double jitterMs = 0;
    const char *audioLine = "Audio: stream 1 (eng, ac3) of 1 audio stream";
    QStringList extra = {};
    const char *voicedSubtitle = nullptr;
    bool unheard = false;
    std::size_t dropped = 2;
};

const Case kCases[] = {
    {"delay_plus_2_5s", "a.mkv", 1, 2.5},
    {"delay_minus_83s", "a.mkv", 1, -83},
    {"pal_to_film_plus_10s", "a.mkv", 25 / 23.976, 10},
    {"film_to_pal_minus_30s", "a.mkv", 23.976 / 25, -30},
    {"drift_1_0007_plus_1s", "a.mkv", 1.0007, 1},
    {"third_dropped_jittered", "a.mkv", 1, -4.2, true, 100},
    {"mp4_aac", "a.mp4", 1, 7.3, false, 0, "Audio: stream 1 (und, aac) of 1 audio stream"},
    {"mkv_dialogue_default", "two.mkv", 1, -12.5, false, 0, "Audio: stream 2 (fre, aac) of 2 audio streams"},
    {"mkv_dialogue_chosen", "two.mkv", 1, 3, false, 0, "Audio: stream 2 (fre, aac) of 2 audio streams",
     {QStringLiteral("--audio-stream"), QStringLiteral("2")}},
    {"opus_audio_only", "a.opus", 25 / 23.976, -2, false, 0, "Audio: stream 0 (no language tag, opus) of 1 audio stream"},
    // Time 0 where the first stream starts, at 1000 s.
    {"mkv_from_1000_s", "offset.mkv", 1, 2.5},
    {"mp4_from_1000_s", "offset.mp4", 1, -3, false, 0, "Audio: stream 1 (und, aac) of 1 audio stream"},
    // Whole, though the audio ends before what the file states.
    {"adts_estimated_duration", "a.aac", 1, 3.3, false, 0, "Audio: stream 0 (no language tag, aac) of 1 audio stream"},
    {"mp3_estimated_duration", "a.mp3", 1, -5, false, 0, "Audio: stream 0 (no language tag, mp3) of 1 audio stream"},
    {"video_past_the_audio", "long-video.mkv", 1, 4, false, 0, "Audio: stream 1 (no language tag, ac3) of 1 audio stream"},
    {"subtitle_past_the_audio", "late-subtitle.mkv", 1, -6, false, 0,
     "Audio: stream 0 (no language tag, ac3) of 1 audio stream"},
};

// Natural voices, rooms and soundtracks: recorded readers, digits and
// commands; festival's and flite's voices; espeak-ng's varied; dry, a room,
// a hall; a score, traffic, rain, a crowd, songs, a minute of action.
const Case kVoicedCases[] = {
    {"readers_5_1_centre", "human.mkv", 1, 2.5, false, 0, "Audio: stream 1 (no language tag, ac3) of 1 audio stream",
     {}, "human.srt"},
    {"readers_5_1_third_dropped_drift", "human.mkv", 1.0009, -3, true, 100,
     "Audio: stream 1 (no language tag, ac3) of 1 audio stream", {}, "human.srt"},
    {"readers_stereo_aac", "human.mp4", 25 / 23.976, -10, false, 0, "Audio: stream 1 (und, aac) of 1 audio stream", {},
     "human.srt"},
    {"readers_hall_traffic", "hall.mka", 1, -7, false, 0, "Audio: stream 0 (no language tag, ac3) of 1 audio stream",
     {}, "hall.srt"},
    {"kal_room_rain_mp3", "kal.mp3", 23.976 / 25, 4, false, 0,
     "Audio: stream 0 (no language tag, mp3) of 1 audio stream", {}, "kal.srt"},
    {"slt_hall_crowd_opus", "slt.opus", 1, -12, false, 0, "Audio: stream 0 (no language tag, opus) of 1 audio stream",
     {}, "slt.srt"},
    {"flite_room_songs_aac", "flite.mp4", 1.0007, -1, false, 0, "Audio: stream 1 (und, aac) of 1 audio stream", {},
     "flite.srt"},
    {"espeak_hall_action", "espeak.mkv", 1, -30, false, 0, "Audio: stream 1 (no language tag, ac3) of 1 audio stream",
     {}, "espeak.srt"},
};

// Other languages (Italian, Czech, Finnish; espeak-ng's German, French,
// Spanish, Polish, Portuguese, Russian, Hindi), stereo mixes with the score
// in both channels 7 to 9 dB under the dialogue, clips of two to three
// minutes and 18 to 40 cues (readers, flite, espeak-ng), a dub, degraded
// subtitles: a third of the cues dropped, starts moved up to 120 ms.
const Case kUnheardCases[] = {
    {"italian_stereo_delay", "italian.mp4", 1, 2.5, false, 0, "Audio: stream 1 (und, aac) of 1 audio stream", {},
     "italian.srt", true},
    {"italian_stereo_film_to_pal", "italian.mp4", 23.976 / 25, -4, false, 0,
     "Audio: stream 1 (und, aac) of 1 audio stream", {}, "italian.srt", true},
    {"italian_stereo_degraded", "italian.mp4", 25 / 23.976, 6, true, 120, "Audio: stream 1 (und, aac) of 1 audio stream",
     {}, "italian.srt", true},
    {"finnish_hall_traffic_opus", "nordic.opus", 1, -8, false, 0,
     "Audio: stream 0 (no language tag, opus) of 1 audio stream", {}, "nordic.srt", true},
    {"finnish_degraded", "nordic.opus", 1.0008, 3, true, 120, "Audio: stream 0 (no language tag, opus) of 1 audio stream",
     {}, "nordic.srt", true},
    {"languages_5_1_pal_to_film", "world.mkv", 25 / 23.976, -15, false, 0,
     "Audio: stream 1 (no language tag, ac3) of 1 audio stream", {}, "world.srt", true},
    {"languages_5_1_degraded", "world.mkv", 1, -12, true, 120, "Audio: stream 1 (no language tag, ac3) of 1 audio stream",
     {}, "world.srt", true},
    {"short_clip_delay", "short.mp4", 1, 2.5, false, 0, "Audio: stream 1 (und, aac) of 1 audio stream", {}, "short.srt",
     true},
    {"short_clip_third_dropped", "short.mp4", 23.976 / 25, -3, true, 0, "Audio: stream 1 (und, aac) of 1 audio stream",
     {}, "short.srt", true},
    // Short clips whose degraded subtitles match too few cues for the bar
    // alone (11 of 12 and 14 of 17 at a chance of 20 % to 22 %, some
    // 10^-6.6): their starts lie close to the onsets, their cues over the
    // speech.
    {"short_clip_degraded_pal_to_film", "short.mp4", 25 / 23.976, 6, true, 120,
     "Audio: stream 1 (und, aac) of 1 audio stream", {}, "short.srt", true, 0},
    {"short_clip_degraded_delay", "short.mp4", 1, -4, true, 120, "Audio: stream 1 (und, aac) of 1 audio stream", {},
     "short.srt", true, 1},
    {"readers_clip_degraded_film_to_pal", "clip-readers.mka", 23.976 / 25, -3, true, 120,
     "Audio: stream 0 (no language tag, ac3) of 1 audio stream", {}, "clip-readers.srt", true},
    {"languages_clip_degraded", "clip-es.mp4", 1, -4, true, 120, "Audio: stream 1 (und, aac) of 1 audio stream", {},
     "clip-es.srt", true, 1},
    {"flite_clip_degraded", "clip-flite.opus", 1, -4, true, 120,
     "Audio: stream 0 (no language tag, opus) of 1 audio stream", {}, "clip-flite.srt", true, 1},
    // A dub: the readers' film with espeak-ng's Spanish dub of its lines as
    // a second stream, each line's speech up to 120 ms from the original's;
    // the subtitle degraded, against the default stream or the dub's.
    {"dub_original_degraded_delay", "dubbed.mkv", 1, -4, true, 120, "Audio: stream 1 (eng, ac3) of 2 audio streams",
     {}, "dubbed.srt", true, 1},
    {"dub_original_degraded_pal_to_film", "dubbed.mkv", 25 / 23.976, 6, true, 120,
     "Audio: stream 1 (eng, ac3) of 2 audio streams", {}, "dubbed.srt", true, 0},
    {"dub_spanish_degraded_delay", "dubbed.mkv", 1, -4, true, 120, "Audio: stream 2 (spa, ac3) of 2 audio streams",
     {QStringLiteral("--stream"), QStringLiteral("2")}, "dubbed-es.srt", true, 1},
    {"dub_spanish_degraded_film_to_pal", "dubbed.mkv", 23.976 / 25, -3, true, 120,
     "Audio: stream 2 (spa, ac3) of 2 audio streams", {QStringLiteral("--stream"), QStringLiteral("2")},
     "dubbed-es.srt", true, 1},
    // Alike short clips in near silence, a cue at each: the delay found is
    // the right one, not one a clip or a word away.
    {"alike_clips_delay", "clips.mka", 1, -0.72, false, 0, "Audio: stream 0 (no language tag, flac) of 1 audio stream",
     {}, "clips.srt", true},
    {"alike_clips_degraded", "clips.mka", 1, 4.4, true, 120, "Audio: stream 0 (no language tag, flac) of 1 audio stream",
     {}, "clips.srt", true},
};

// The median, over the cues, of how far the speech begins after each (the
// stretch of NAME.truth, beside NAME.srt, that begins nearest its start).
double medianOffsetToSpeech(const std::vector<Cue> &cues, const QString &subtitle)
{
    QString truthPath = subtitle;
    truthPath.replace(QRegularExpression(QStringLiteral("\\.srt$")), QStringLiteral(".truth"));
    std::vector<double> onsets;
    for (const QByteArray &line : readFileBytes(truthPath).split('\n')) {
        if (!line.isEmpty())
            onsets.push_back(line.split(' ').front().toDouble());
    }
    std::vector<double> offsets;
    for (const Cue &cue : cues) {
        const auto nearest = std::min_element(onsets.begin(), onsets.end(), [&](double a, double b) {
            return std::fabs(a - cue.start) < std::fabs(b - cue.start);
        });
        if (nearest != onsets.end())
            offsets.push_back(*nearest - cue.start);
    }
    if (offsets.empty())
        return 0;
    std::sort(offsets.begin(), offsets.end());
    return offsets[offsets.size() / 2];
}

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class FilmSync : public ::testing::TestWithParam<Case>
{
};

TEST_P(FilmSync, CueStartsComeBackToTheSpeech)
{
    const Case &c = GetParam();
    const auto at = [&](const char *name) {
        return c.unheard ? unheardFilm(name) : c.voicedSubtitle ? voicedFilm(name) : film(name);
    };
    const QString reference = at(c.film);
    const std::vector<Cue> truth = readSrt(readFileBytes(at(c.voicedSubtitle ? c.voicedSubtitle : "a.srt")));
    ASSERT_GE(truth.size(), c.unheard ? 18u : c.voicedSubtitle ? 30u : 40u);
    std::vector<Cue> belong; // where the input's cues belong
    std::vector<Cue> wrong;
    std::vector<Cue> kept; // the input's cues as the subtitle has them
    for (std::size_t i = 0; i < truth.size(); ++i) {
        if (c.dropThird && i % 3 == c.dropped)
            continue;
        kept.push_back(truth[i]);
        // A fixed scatter of -jitter to +jitter.
        const double jitter = c.jitterMs / 1000 * std::sin(double(i) * 2.39996);
        const Cue right{truth[i].start + jitter, truth[i].end + jitter};
        belong.push_back(right);
        wrong.push_back({(right.start - c.delay) / c.speed, (right.end - c.delay) / c.speed});
    }
    QTemporaryDir dir;
    const QByteArray wrongBytes = writeSrt(wrong);
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("wrong.srt")), wrongBytes));
    QStringList arguments = {QStringLiteral("--reference"), reference, QStringLiteral("--input"),
                             QStringLiteral("wrong.srt")};
    arguments += c.extra;
    const ToolRun run = runTool(arguments, dir.path(), tgsyncOptions());
    ASSERT_EQ(run.status, 0) << run.standardError.constData();
    const QList<QByteArray> lines = run.standardError.split('\n');
    EXPECT_TRUE(lines.contains(QByteArray(c.audioLine))) << run.standardError.constData();
    EXPECT_TRUE(run.standardError.contains("\nSpeech: ")) << run.standardError.constData();
    EXPECT_FALSE(run.standardError.contains('\r')) << "a progress line while not on a terminal";
    const QRegularExpression options(QStringLiteral("^--speed \\d+\\.\\d{10} --delay -?\\d+\\.\\d{3}\\n$"));
    EXPECT_TRUE(options.match(QString::fromLatin1(run.standardOutput)).hasMatch()) << run.standardOutput.constData();

    const QByteArray synced = readFileBytes(dir.filePath(QStringLiteral("wrong_adjusted.srt")));
    const std::vector<Cue> found = readSrt(synced);
    ASSERT_EQ(found.size(), belong.size());
    // An unheard film's speech lies where its generator drew it about the
    // cues (up to 150 ms either side, one line in six 400 ms): what a delay
    // can bring back is the kept cues' median offset to it, from NAME.truth.
    const double speechOffset = c.unheard ? medianOffsetToSpeech(kept, at(c.voicedSubtitle)) : 0;
    std::vector<double> errors;
    for (std::size_t i = 0; i < found.size(); ++i)
        errors.push_back(std::fabs(found[i].start - belong[i].start - speechOffset) * 1000);
    std::sort(errors.begin(), errors.end());
    const double median = errors[errors.size() / 2];
    const double p95 = errors[std::size_t(std::ceil(0.95 * double(errors.size()))) - 1];
    std::cout << "[ accuracy ] " << c.name << ": median " << median << " ms, 95th percentile " << p95
              << " ms, worst " << errors.back() << " ms over " << errors.size() << " cues" << std::endl;
    EXPECT_LE(p95, 150);
    EXPECT_LE(median, 50);

    // The options printed give tgshift the same bytes; the input is untouched.
    QStringList again = {QStringLiteral("--input"), QStringLiteral("wrong.srt")};
    again += QString::fromLatin1(run.standardOutput).trimmed().split(u' ');
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("wrong_adjusted.srt"))));
    ASSERT_EQ(runTool(again, dir.path()).status, 0);
    EXPECT_TRUE(readFileBytes(dir.filePath(QStringLiteral("wrong_adjusted.srt"))) == synced);
    EXPECT_TRUE(readFileBytes(dir.filePath(QStringLiteral("wrong.srt"))) == wrongBytes);
}

INSTANTIATE_TEST_SUITE_P(Films, FilmSync, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(VoicedFilms, FilmSync, ::testing::ValuesIn(kVoicedCases),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(UnheardFilms, FilmSync, ::testing::ValuesIn(kUnheardCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Runs tgsync against a film with the given subtitle as the input,
// in.srt, and returns the run; the folder holds only that input afterwards
// when the run fails.
ToolRun syncBytesTo(const QString &reference, const QByteArray &bytes, const QStringList &extra = {},
                    const ToolOptions &options = tgsyncOptions())
{
    QTemporaryDir dir;
    writeFileBytes(dir.filePath(QStringLiteral("in.srt")), bytes);
    QStringList arguments = {QStringLiteral("--reference"), reference, QStringLiteral("--input"), QStringLiteral("in.srt")};
    arguments += extra;
    ToolRun run = runTool(arguments, dir.path(), options);
    if (run.status != 0) {
        EXPECT_EQ(filesBelow(dir.path()), QStringList{QStringLiteral("in.srt")});
        EXPECT_TRUE(readFileBytes(dir.filePath(QStringLiteral("in.srt"))) == bytes);
        EXPECT_EQ(run.standardOutput, QByteArray());
    }
    return run;
}

// The same with a copy of one of the films' own subtitles.
ToolRun syncTo(const QString &reference, const QStringList &extra = {}, const ToolOptions &options = tgsyncOptions(),
               const char *input = "a.srt")
{
    return syncBytesTo(reference, readFileBytes(film(input)), extra, options);
}

QByteArray lastLine(const ToolRun &run)
{
    return run.standardError.trimmed().split('\n').last();
}

// A subtitle of another film, and the right film's commentary track, are
// refused as no match.
TEST(FilmRefusals, UnrelatedSpeechIsNoMatch)
{
    ToolRun run = syncTo(film("a.mkv"), {}, tgsyncOptions(), "b.srt");
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(lastLine(run).startsWith("Can't sync 'in.srt' to '" + film("a.mkv").toLocal8Bit()
                                         + "': the best match is not clearly better than chance"))
            << run.standardError.constData();
    run = syncTo(film("two.mkv"), {QStringLiteral("--audio-stream"), QStringLiteral("1")});
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(run.standardError.contains("\nAudio: stream 1 (eng, aac) of 2 audio streams\n"))
            << run.standardError.constData();
    EXPECT_TRUE(lastLine(run).startsWith("Can't sync 'in.srt'")) << run.standardError.constData();
}

// Where the default audio stream does not speak the input's lines (music
// and effects, or a commentary), the film's other audio streams are tried
// in turn; the one that does is used, and a line says so. Each stream is
// named as it is read.
TEST(FilmStreams, TheStreamThatSpeaksIsUsed)
{
    const struct
    {
        const char *film;
        const char *subtitle;
        const char *read;   // the streams' lines, in the order they are read
        const char *synced; // the line that names the stream used
    } cases[] = {
        {"dub.mka", "a.srt", "Audio: stream 0 (eng, flac) of 2 audio streams|Audio: stream 1 (fre, flac) of 2 audio streams",
         "Synced to audio stream 1 (fre, flac): stream 0 (eng, flac) gives no clear match"},
        {"two.mkv", "b.srt", "Audio: stream 2 (fre, aac) of 2 audio streams|Audio: stream 1 (eng, aac) of 2 audio streams",
         "Synced to audio stream 1 (eng, aac): stream 2 (fre, aac) gives no clear match"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.film);
        const std::vector<Cue> truth = readSrt(readFileBytes(film(c.subtitle)));
        std::vector<Cue> late;
        for (const Cue &cue : truth)
            late.push_back({cue.start + 6.4, cue.end + 6.4});
        QTemporaryDir dir;
        const QByteArray input = writeSrt(late);
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("in.srt")), input));
        const ToolRun run = runTool({QStringLiteral("--reference"), film(c.film), QStringLiteral("--input"),
                                     QStringLiteral("in.srt")},
                                    dir.path(), tgsyncOptions());
        ASSERT_EQ(run.status, 0) << run.standardError.constData();
        // Every line, the figures of the speech found and of the match aside.
        const QStringList read = QString::fromLatin1(c.read).split(u'|');
        const QString figures = QStringLiteral("\\d+(\\.\\d+)?");
        const QString streamLines = QStringLiteral("Speech: %1% of 240\\.0 s of audio, in %1 stretches\n"
                                                   "Cues: %1 in the reference, %2 in the input\n")
                                            .arg(figures)
                                            .arg(truth.size());
        const QRegularExpression lines(
                QStringLiteral("^Input: in\\.srt\nloading in\\.srt into memory,\\.\\.\n"
                               "-> finished loading in\\.srt into memory,\\.\\.\nReference: ")
                + QRegularExpression::escape(film(c.film)) + u'\n' + QRegularExpression::escape(read[0]) + u'\n'
                + streamLines + QRegularExpression::escape(read[1]) + u'\n' + streamLines
                + QRegularExpression::escape(QLatin1StringView(c.synced))
                + QStringLiteral("\nMatch: \\d+ of %1 cues start within 0\\.3 s of a reference cue \\(%2%; chance: "
                                 "%2%\\); %2% of their time overlaps the reference\nSpeed: %2\nDelay: -?%2\n"
                                 "writing file to in_adjusted\\.srt\nfinished!\n$")
                          .arg(truth.size())
                          .arg(figures));
        EXPECT_TRUE(lines.match(QString::fromLatin1(run.standardError)).hasMatch()) << run.standardError.constData();
        const std::vector<Cue> found = readSrt(readFileBytes(dir.filePath(QStringLiteral("in_adjusted.srt"))));
        ASSERT_EQ(found.size(), truth.size());
        double worst = 0;
        for (std::size_t i = 0; i < found.size(); ++i)
            worst = std::max(worst, std::fabs(found[i].start - truth[i].start));
        EXPECT_LE(worst, 0.15);
        // The options printed give tgshift the same bytes; the input is untouched.
        QStringList again = {QStringLiteral("--input"), QStringLiteral("in.srt"), QStringLiteral("-o"),
                             QStringLiteral("again.srt")};
        again += QString::fromLatin1(run.standardOutput).trimmed().split(u' ');
        ASSERT_EQ(runTool(again, dir.path()).status, 0);
        EXPECT_TRUE(readFileBytes(dir.filePath(QStringLiteral("again.srt")))
                    == readFileBytes(dir.filePath(QStringLiteral("in_adjusted.srt"))));
        EXPECT_TRUE(readFileBytes(dir.filePath(QStringLiteral("in.srt"))) == input);
    }
}

// With several inputs, each further stream is decoded once, when an input
// first needs it, and serves the inputs after it.
TEST(FilmStreams, EachStreamIsReadOnce)
{
    QTemporaryDir dir;
    const QByteArray subtitle = readFileBytes(film("a.srt"));
    for (const char *name : {"one.srt", "two.srt"})
        ASSERT_TRUE(writeFileBytes(dir.filePath(QLatin1StringView(name)), subtitle));
    const ToolRun run = runTool({QStringLiteral("--reference"), film("dub.mka"), QStringLiteral("--input"),
                                 QStringLiteral("one.srt"), QStringLiteral("--input"), QStringLiteral("two.srt")},
                                dir.path(), tgsyncOptions());
    ASSERT_EQ(run.status, 0) << run.standardError.constData();
    EXPECT_EQ(run.standardError.count("Audio: stream 1 (fre, flac) of 2 audio streams\n"), 1)
            << run.standardError.constData();
    for (const char *name : {"one.srt", "two.srt"}) {
        EXPECT_TRUE(run.standardError.contains(
                QByteArray(name) + ": Synced to audio stream 1 (fre, flac): stream 0 (eng, flac) gives no clear match\n"))
                << run.standardError.constData();
    }
    const QByteArray one = readFileBytes(dir.filePath(QStringLiteral("one_adjusted.srt")));
    EXPECT_FALSE(one.isEmpty());
    EXPECT_EQ(one, readFileBytes(dir.filePath(QStringLiteral("two_adjusted.srt"))));
}

// No stream of the film speaks the input's lines: refused with one line
// that gives each stream's reason (one without speech says so). A stream
// asked for is the only one read, and so is the default one for an input
// of too few cues to match any.
TEST(FilmStreams, NoStreamThatSpeaksIsRefused)
{
    ToolRun run = syncTo(film("dub.mka"), {}, tgsyncOptions(), "b.srt");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(lastLine(run), "Can't sync 'in.srt' to '" + film("dub.mka").toLocal8Bit()
                                     + "': none of its 2 audio streams gives a clear match (stream 0 (eng, flac): the "
                                       "audio has no speech; stream 1 (fre, flac): the best match is not clearly better "
                                       "than chance)")
            << run.standardError.constData();
    run = syncTo(film("dub.mka"), {QStringLiteral("--stream"), QStringLiteral("0")});
    EXPECT_EQ(run.status, 255);
    EXPECT_FALSE(run.standardError.contains("Audio: stream 1")) << run.standardError.constData();
    EXPECT_EQ(lastLine(run), "Can't sync 'in.srt' to '" + film("dub.mka").toLocal8Bit() + "': the audio has no speech")
            << run.standardError.constData();
    std::vector<Cue> few = readSrt(readFileBytes(film("a.srt")));
    few.resize(5);
    run = syncBytesTo(film("dub.mka"), writeSrt(few));
    EXPECT_EQ(run.status, 255);
    EXPECT_FALSE(run.standardError.contains("Audio: stream 1")) << run.standardError.constData();
    EXPECT_TRUE(lastLine(run).endsWith("': the audio has no speech"))
            << run.standardError.constData();
}

// Of a film's many audio streams, only the first few after the default
// one are tried, and the refusal names those (a film of 100 streams took
// 68 s and a line of 13 KB to name them all).
TEST(FilmStreams, FewOtherStreamsAreTried)
{
    const ToolRun run = syncTo(film("many-audio.mka"), {}, tgsyncOptions(), "b.srt");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.standardError.count("\nAudio: stream "), 4) << run.standardError.constData();
    EXPECT_TRUE(lastLine(run).startsWith("Can't sync 'in.srt' to '" + film("many-audio.mka").toLocal8Bit()
                                         + "': none of its 6 audio streams gives a clear match (stream 0 "))
            << run.standardError.constData();
    EXPECT_TRUE(lastLine(run).endsWith("; stream 3 (no language tag, opus): too few cues; 2 more not tried)"))
            << run.standardError.constData();
}

// A soundtrack looped (the same 40 s six times, the cues with it) fits a
// loop off as well as where it belongs: refused, naming both delays.
TEST(FilmRefusals, ALoopedSoundtrackFitsTwoDelays)
{
    std::vector<Cue> loop;
    for (int k = 0; k < 6; ++k) {
        for (const Cue &cue : readSrt(readFileBytes(film("a.srt")))) {
            if (cue.end <= 40)
                loop.push_back({cue.start + 40 * k + 7, cue.end + 40 * k + 7});
        }
    }
    const ToolRun run = syncBytesTo(film("loop.mka"), writeSrt(loop));
    EXPECT_EQ(run.status, 255);
    static const QRegularExpression refusal(
            QStringLiteral("^Can't sync 'in.srt' to '[^']*/loop.mka': two delays far apart fit equally well, "
                           "(-?\\d+\\.\\d{3}) ms and (-?\\d+\\.\\d{3}) ms \\(100\\.0% of the input's cues start "
                           "where a reference cue starts; chance would give \\d+\\.\\d%\\)$"));
    const QRegularExpressionMatch m = refusal.match(QString::fromLatin1(lastLine(run)));
    ASSERT_TRUE(m.hasMatch()) << run.standardError.constData();
    // Each a whole number of loops from where the cues belong, and apart.
    const double first = m.captured(1).toDouble() / 1000 + 7, second = m.captured(2).toDouble() / 1000 + 7;
    EXPECT_NEAR(first / 40, std::round(first / 40), 0.005) << first;
    EXPECT_NEAR(second / 40, std::round(second / 40), 0.005) << second;
    EXPECT_NE(std::round(first / 40), std::round(second / 40));
}

// A film whose only voice is a singer's, over music, is no match for the
// subtitle of any film; nothing is written.
TEST(FilmRefusals, ASingerIsNoMatch)
{
    for (const char *subtitle : {"human.srt", "kal.srt", "slt.srt", "flite.srt", "espeak.srt"}) {
        SCOPED_TRACE(subtitle);
        QTemporaryDir dir;
        const QByteArray bytes = readFileBytes(voicedFilm(subtitle));
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("in.srt")), bytes));
        const ToolRun run = runTool({QStringLiteral("--reference"), voicedFilm("singer.mka"), QStringLiteral("--input"),
                                     QStringLiteral("in.srt")},
                                    dir.path(), tgsyncOptions());
        EXPECT_EQ(run.status, 255);
        EXPECT_TRUE(lastLine(run).startsWith("Can't sync 'in.srt' to '" + voicedFilm("singer.mka").toLocal8Bit() + "': "))
                << run.standardError.constData();
        EXPECT_EQ(run.standardOutput, QByteArray());
        EXPECT_EQ(filesBelow(dir.path()), QStringList{QStringLiteral("in.srt")});
        EXPECT_TRUE(readFileBytes(dir.filePath(QStringLiteral("in.srt"))) == bytes);
    }
}

// Against the films of unheard voices, whose right subtitles pass a lower
// bar than a subtitle reference's: another film's subtitle, whole or its
// first 20 cues, the film's own score and effects without the voices, the
// singer, and the film's own cues in a shuffled order, are all refused.
TEST(FilmRefusals, UnheardFilmsRefuseWhatIsNotTheirs)
{
    const auto cuesOf = [](const QString &path, std::size_t most, bool shuffle) {
        std::vector<Cue> cues = readSrt(readFileBytes(path));
        cues.resize(std::min(cues.size(), most));
        if (shuffle) {
            // The same gaps and lengths in another fixed order.
            std::vector<double> gaps;
            for (std::size_t i = 0; i + 1 < cues.size(); ++i)
                gaps.push_back(cues[i + 1].start - cues[i].start);
            std::vector<Cue> out;
            double t = cues.front().start;
            for (std::size_t i = 0; i < cues.size(); ++i) {
                out.push_back({t, t + cues[i].end - cues[i].start});
                if (i < gaps.size())
                    t += gaps[(i * 7 + 3) % gaps.size()];
            }
            cues = out;
        }
        return writeSrt(cues);
    };
    const struct
    {
        QString film;
        QString subtitle;
        std::size_t cues;
        bool shuffled;
    } cases[] = {
        {unheardFilm("italian.mp4"), unheardFilm("nordic.srt"), 1000, false},
        {unheardFilm("italian.mp4"), unheardFilm("world.srt"), 20, false},
        {unheardFilm("nordic.opus"), unheardFilm("short.srt"), 1000, false},
        {unheardFilm("world.mkv"), voicedFilm("human.srt"), 1000, false},
        {unheardFilm("short.mp4"), unheardFilm("italian.srt"), 20, false},
        {unheardFilm("score.mka"), unheardFilm("italian.srt"), 1000, false},
        {voicedFilm("singer.mka"), unheardFilm("world.srt"), 1000, false},
        {unheardFilm("world.mkv"), unheardFilm("world.srt"), 1000, true},
        {unheardFilm("nordic.opus"), unheardFilm("nordic.srt"), 1000, true},
        {unheardFilm("clips.mka"), unheardFilm("clips.srt"), 1000, true},
        {unheardFilm("clip-readers.mka"), unheardFilm("short.srt"), 1000, false},
        {unheardFilm("short.mp4"), unheardFilm("clip-readers.srt"), 20, false},
        {unheardFilm("clip-es.mp4"), unheardFilm("clip-flite.srt"), 1000, false},
        {unheardFilm("clip-es.mp4"), unheardFilm("clip-es.srt"), 1000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.film + u' ' + c.subtitle));
        const ToolRun run = syncBytesTo(c.film, cuesOf(c.subtitle, c.cues, c.shuffled));
        EXPECT_EQ(run.status, 255);
        EXPECT_TRUE(lastLine(run).startsWith("Can't sync 'in.srt' to '" + c.film.toLocal8Bit() + "': "))
                << run.standardError.constData();
    }
}

// The score, background noise at its loudest, music and bursts of noise,
// each alone, pass as speech nowhere near wholesale.
TEST(FilmSpeech, SoundsButSpeechAreNotSpeech)
{
    for (const char *sound : {"score.mka", "noise.mka", "music.mka", "bursts.mka"}) {
        SCOPED_TRACE(sound);
        const ToolRun run = syncTo(film(sound));
        EXPECT_EQ(run.status, 255);
        static const QRegularExpression share(QStringLiteral("\\nSpeech: (\\d+\\.\\d)% of 60\\.0 s of audio"));
        const QRegularExpressionMatch m = share.match(QString::fromLatin1(run.standardError));
        ASSERT_TRUE(m.hasMatch()) << run.standardError.constData();
        EXPECT_LE(m.captured(1).toDouble(), 2.0);
    }
}

// Audio at 1 Hz, in one packet or many, is read to its end: the last 16
// seconds the resampler holds come out, each sample in its place.
TEST(FilmSpeech, AudioAtOneHertzIsReadToItsEnd)
{
    for (const char *name : {"one-hertz.mkv", "one-hertz-one-packet.mkv"}) {
        SCOPED_TRACE(name);
        const ToolRun run = syncTo(film(name));
        EXPECT_TRUE(run.standardError.contains("\nSpeech: 0.0% of 240.0 s of audio, in 0 stretches\n"))
                << run.standardError.constData();
        EXPECT_TRUE(lastLine(run).startsWith("Can't sync 'in.srt'")) << run.standardError.constData();
    }
}

// A jump of 100000 s in the timestamps is silence that costs no time for
// its length (it cost 200 s): the speech on either side is all found (one
// stretch more than a.mkv's 53: what follows the jump is judged by a
// detector of its own, as it was when the silence was all kept).
TEST(FilmSpeech, TimestampJumpIsCheapSilence)
{
    ToolOptions options = tgsyncOptions();
#ifndef TGSHIFT_SANITIZED
    options.addressSpaceLimitBytes = 1LL << 30;
#endif
    options.timeLimitMs = 60000;
    const ToolRun run = syncTo(film("jump.mka"), {}, options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_TRUE(run.standardError.contains("\nSpeech: 0.1% of 100240.0 s of audio, in 54 stretches\n"))
            << run.standardError.constData();
}

// Nor memory: a jump of 10^7 s at 2:00 (far-jump.mka) took 4 KB a second
// of it, 40 GB, and ran out under any limit; in 1 GB, the subtitle timed to
// the jump comes back to the speech on both sides of it.
TEST(FilmSpeech, TimestampJumpCostsNoMemory)
{
    constexpr double kJumpAt = 120, kJump = 1e7, kDelay = 2.5;
    std::vector<Cue> belong = readSrt(readFileBytes(film("a.srt")));
    std::vector<Cue> wrong;
    for (Cue &cue : belong) {
        const double shift = cue.start >= kJumpAt ? kJump : 0;
        cue = {cue.start + shift, cue.end + shift};
        wrong.push_back({cue.start - kDelay, cue.end - kDelay});
    }
    ToolOptions options = tgsyncOptions();
#ifndef TGSHIFT_SANITIZED
    options.addressSpaceLimitBytes = 1LL << 30;
#endif
    QTemporaryDir dir;
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("in.srt")), writeSrt(wrong)));
    const ToolRun run = runTool({QStringLiteral("--reference"), film("far-jump.mka"), QStringLiteral("--input"),
                                 QStringLiteral("in.srt")},
                                dir.path(), options);
    ASSERT_EQ(run.status, 0) << run.standardError.constData();
    EXPECT_TRUE(run.standardError.contains("\nSpeech: 0.0% of 10000240.0 s of audio, in 54 stretches\n"))
            << run.standardError.constData();
    const std::vector<Cue> found = readSrt(readFileBytes(dir.filePath(QStringLiteral("in_adjusted.srt"))));
    ASSERT_EQ(found.size(), belong.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_NEAR(found[i].start, belong[i].start, 0.15) << "cue " << i + 1;
}

// Channels that FFmpeg gives no names (25 of them, one more than its
// largest layout) are mixed alike: the speech is found in them, as in a
// film of one channel (they "cannot be converted").
TEST(FilmSpeech, ChannelsWithoutNamesAreMixed)
{
    const ToolRun run = syncTo(film("channels-25.mka"));
    ASSERT_EQ(run.status, 0) << run.standardError.constData();
    EXPECT_TRUE(run.standardError.contains("\nAudio: stream 0 (no language tag, opus) of 1 audio stream\n"))
            << run.standardError.constData();
    static const QRegularExpression options(QStringLiteral("^--speed (\\S+) --delay (\\S+)\n$"));
    const QRegularExpressionMatch m = options.match(QString::fromLatin1(run.standardOutput));
    ASSERT_TRUE(m.hasMatch()) << run.standardOutput.constData();
    EXPECT_NEAR(m.captured(1).toDouble(), 1, 0.001);
    EXPECT_NEAR(m.captured(2).toDouble(), 0, 150);
}

// Each broken film, or wrong stream number, gives its one line: exit
// status 255, nothing on standard output, nothing written.
TEST(FilmRefusals, BrokenFilmsGiveOneLine)
{
    const struct
    {
        const char *film;
        QStringList extra;
        QByteArray line;
    } cases[] = {
        {"video-only.mkv", {}, "No audio stream in '" + film("video-only.mkv").toLocal8Bit() + "'!"},
        {"empty-audio.mkv", {}, "Can't decode the audio of '" + film("empty-audio.mkv").toLocal8Bit()
                                        + "': the stream holds no audio"},
        {"truncated.mkv", {}, "Can't read '" + film("truncated.mkv").toLocal8Bit()
                                      + "' past 1:36 of its 4:00: the file is cut short"},
        {"not-a-film.mkv", {}, "Can't open '" + film("not-a-film.mkv").toLocal8Bit()
                                       + "' as a film: Invalid data found when processing input"},
        {"two.mkv", {QStringLiteral("--audio-stream"), QStringLiteral("0")},
         "No audio stream 0 in '" + film("two.mkv").toLocal8Bit() + "' (its audio streams: 1, 2)"},
        {"two.mkv", {QStringLiteral("--audio-stream"), QStringLiteral("x")}, "Bad stream number 'x' for --audio-stream!"},
        // --stream takes a text subtitle stream too: those are named, and
        // are what a film without audio has to give.
        {"subtitled.mkv", {QStringLiteral("--stream"), QStringLiteral("3")},
         "No stream 3 in '" + film("subtitled.mkv").toLocal8Bit()
                 + "' (its audio streams: 1; its text subtitle streams: 2)"},
        {"video-only.mkv", {QStringLiteral("--stream"), QStringLiteral("3")},
         "No stream 3 in '" + film("video-only.mkv").toLocal8Bit() + "' (it has no audio or text subtitle stream)"},
        {"subtitles-only.mkv", {}, "No audio stream in '" + film("subtitles-only.mkv").toLocal8Bit()
                                           + "': --stream 0 syncs to its text subtitles"},
        {"nothing-here.mkv", {}, "There's no file named '" + film("nothing-here.mkv").toLocal8Bit() + "' !"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.film);
        const ToolRun run = syncTo(film(c.film), c.extra);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(lastLine(run), c.line) << run.standardError.constData();
    }
}

// A few damaged packets are skipped and counted, and the film still
// serves; with most of them damaged, the audio does not decode.
TEST(FilmRefusals, DamagedPacketsSkippedUnlessMost)
{
    ToolRun run = syncTo(film("damaged.mka"));
    EXPECT_EQ(run.status, 0) << run.standardError.constData();
    static const QRegularExpression skipped(
            QStringLiteral("\\nSkipped ([1-9]\\d*) of (\\d+) audio packets that do not decode\\n"));
    const QRegularExpressionMatch m = skipped.match(QString::fromLatin1(run.standardError));
    ASSERT_TRUE(m.hasMatch()) << run.standardError.constData();
    EXPECT_LE(m.captured(1).toDouble(), 0.05 * m.captured(2).toDouble());
    run = syncTo(film("broken.mka"));
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(lastLine(run).startsWith("Can't decode the audio of '" + film("broken.mka").toLocal8Bit() + "': "))
            << run.standardError.constData();
    EXPECT_TRUE(lastLine(run).endsWith(" packets do not decode")) << run.standardError.constData();
}

// On a terminal the decoding shows a progress line, redrawn in place and
// cleared before the next line.
TEST(FilmProgress, ShownOnATerminalOnly)
{
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        GTEST_SKIP() << "no script(1) to give tgsync a terminal";
    QTemporaryDir dir;
    writeFileBytes(dir.filePath(QStringLiteral("in.srt")), readFileBytes(film("a.srt")));
    ToolOptions options;
    options.binary = QStandardPaths::findExecutable(QStringLiteral("script"));
    const QString command = QStringLiteral("'" TGSYNC_BINARY "' --reference '") + film("a.mkv")
                            + QStringLiteral("' --input in.srt");
    const ToolRun run = runTool({QStringLiteral("-qec"), command, QStringLiteral("/dev/null")}, dir.path(), options);
    ASSERT_EQ(run.status, 0) << run.standardOutput.constData() << run.standardError.constData();
    const QByteArray &terminal = run.standardOutput;
    EXPECT_TRUE(terminal.contains("\rReading the audio: ")) << terminal.constData();
    EXPECT_TRUE(terminal.contains("\r\033[KAudio: stream 1 (eng, ac3) of 1 audio stream")) << terminal.constData();
}

// A read error part way through the film.
TEST(FilmRefusals, ReadErrorPartWay)
{
    ToolOptions options = tgsyncOptions();
    options.withFaultShim = true;
    options.environment = {QStringLiteral("TGSHIFT_SHIM_FAIL_READ_AFTER=1500000")};
    const ToolRun run = syncTo(film("a.mkv"), {}, options);
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(lastLine(run).startsWith("Can't read '" + film("a.mkv").toLocal8Bit() + "' past 1:"))
            << run.standardError.constData();
    EXPECT_TRUE(lastLine(run).endsWith(": Input/output error")) << run.standardError.constData();
}

// A film with two minutes cut from the middle, against a subtitle of the
// whole film: two parts, exit status 3, nothing on standard output, each
// part written with its own delay.
TEST(FilmParts, CutInTheMiddleIsTwoParts)
{
    const std::vector<Cue> truth = readSrt(readFileBytes(film("a.srt")));
    std::vector<Cue> wrong;
    for (const Cue &cue : truth)
        wrong.push_back(cue.start < 120 ? cue : Cue{cue.start + 120, cue.end + 120});
    QTemporaryDir dir;
    writeFileBytes(dir.filePath(QStringLiteral("in.srt")), writeSrt(wrong));
    const ToolRun run = runTool({QStringLiteral("--reference"), film("a.mkv"), QStringLiteral("--input"),
                                 QStringLiteral("in.srt")},
                                dir.path(), tgsyncOptions());
    ASSERT_EQ(run.status, 3) << run.standardError.constData();
    EXPECT_EQ(run.standardOutput, QByteArray());
    EXPECT_TRUE(run.standardError.contains("\nParts: 2, each with its own delay\n")) << run.standardError.constData();
    const std::vector<Cue> found = readSrt(readFileBytes(dir.filePath(QStringLiteral("in_adjusted.srt"))));
    ASSERT_EQ(found.size(), truth.size());
    std::vector<double> errors;
    for (std::size_t i = 0; i < found.size(); ++i)
        errors.push_back(std::fabs(found[i].start - truth[i].start) * 1000);
    std::sort(errors.begin(), errors.end());
    const double median = errors[errors.size() / 2];
    const double p95 = errors[std::size_t(std::ceil(0.95 * double(errors.size()))) - 1];
    std::cout << "[ accuracy ] cut_in_the_middle: median " << median << " ms, 95th percentile " << p95 << " ms"
              << std::endl;
    EXPECT_LE(p95, 150);
    EXPECT_LE(median, 50);
}

} // namespace

namespace {

// The film's own text subtitles as the reference (--stream N): their times
// are exact where speech detection is not. Without --stream the audio is
// the reference, and a line says which text streams there are.
TEST(FilmSubtitles, TextStreamIsTheReference)
{
    for (const char *name : {"subtitled.mkv", "subtitled.mp4"}) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QByteArray late = readFileBytes(film("a.srt"));
        ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("a.srt")), late));
        ASSERT_EQ(runTool({QStringLiteral("-i"), QStringLiteral("a.srt"), QStringLiteral("-d"), QStringLiteral("2500"),
                           QStringLiteral("-o"), QStringLiteral("late.srt")},
                          dir.path())
                          .status,
                  0);
        const QString codec = QString::fromLatin1(QByteArray(name).endsWith(".mp4") ? "mov_text" : "subrip");
        const ToolRun run = runTool({QStringLiteral("-r"), film(name), QStringLiteral("-i"), QStringLiteral("late.srt"),
                                     QStringLiteral("--stream"), QStringLiteral("2")},
                                    dir.path(), tgsyncOptions());
        EXPECT_EQ(run.status, 0) << run.standardError.constData();
        EXPECT_EQ(run.standardOutput, QByteArray("--speed 1.0000000000 --delay -2500.000\n"));
        EXPECT_TRUE(run.standardError.contains(
                (QStringLiteral("\nReference: ") + film(name) + QStringLiteral("\nSubtitles: stream 2 (eng, ") + codec
                 + QStringLiteral("), 48 cues\n"))
                        .toLocal8Bit()))
                << run.standardError.constData();
        // Back where the film's own subtitles are: the input as it was, in CR LF.
        EXPECT_TRUE(readFileBytes(dir.filePath(QStringLiteral("late_adjusted.srt")))
                    == QByteArray(late).replace("\r\n", "\n").replace("\n", "\r\n"));

        const ToolRun byAudio = runTool({QStringLiteral("-r"), film(name), QStringLiteral("-i"), QStringLiteral("late.srt")},
                                        dir.path(), tgsyncOptions());
        EXPECT_TRUE(byAudio.standardError.contains(
                (QStringLiteral("Text subtitles in the film: stream 2 (eng, ") + codec
                 + QStringLiteral("); --stream 2 syncs to them instead\n"))
                        .toLocal8Bit()))
                << byAudio.standardError.constData();
    }
}

// With --progress, the film's decoding is reported where no terminal is (a
// log): whole lines, no carriage return, from 0 % to 100 %; a quiet run
// prints those alone.
TEST(FilmProgress, LinesForALog)
{
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        QStringList extra = {QStringLiteral("--progress")};
        if (quiet)
            extra.append(QStringLiteral("-q"));
        const ToolRun run = syncTo(film("a.mkv"), extra);
        EXPECT_EQ(run.status, 0) << run.standardError.constData();
        EXPECT_FALSE(run.standardError.contains('\r'));
        static const QRegularExpression line(QStringLiteral("^Reading the audio: (\\d+)% \\(\\d+\\.\\d s\\)$"));
        QStringList progress;
        for (const QString &l : QString::fromUtf8(run.standardError).split(u'\n', Qt::SkipEmptyParts)) {
            if (l.startsWith(QStringLiteral("Reading the audio"))) {
                EXPECT_TRUE(line.match(l).hasMatch()) << l.toStdString();
                progress.append(line.match(l).captured(1));
            } else {
                EXPECT_FALSE(quiet) << l.toStdString();
            }
        }
        ASSERT_GE(progress.size(), 2);
        EXPECT_EQ(progress.front(), QStringLiteral("0"));
        EXPECT_EQ(progress.back(), QStringLiteral("100"));
    }
}

// The README's season recipe, run as written with bash: each video's
// subtitles named after it, in each of the four text formats it takes, are
// written over themselves, brought back to the film; a subtitle of no video
// and other files stay as they were, and nothing is added.
TEST(FilmSeason, TheReadmeRecipeKeepsTheNames)
{
    QStringList recipe;
    for (const QString &line : QString::fromUtf8(readFileBytes(QStringLiteral(TGSHIFT_TESTS_DIR "/../README.md")))
                                       .split(u'\n')) {
        if (line.contains(QStringLiteral("for v in *.mkv")))
            recipe.append(line.trimmed());
    }
    ASSERT_EQ(recipe.size(), 1) << recipe.join(u'\n').toStdString();
    std::vector<Cue> truth = readSrt(readFileBytes(film("a.srt")));
    ASSERT_FALSE(truth.empty());
    std::vector<Cue> late = truth;
    for (Cue &cue : late) {
        cue.start += 2.5;
        cue.end += 2.5;
    }
    const auto clock = [](double seconds, const char *layout, int digits) {
        const long long ms = std::llround(seconds * 1000);
        const long long fraction = digits == 3 ? ms % 1000 : ms % 1000 / 10;
        return QString::asprintf(layout, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, fraction).toLatin1();
    };
    QByteArray vtt = "WEBVTT\n\n";
    QByteArray ass = "[Script Info]\nScriptType: v4.00+\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, "
                     "MarginR, MarginV, Effect, Text\n";
    QByteArray ssa = "[Script Info]\nScriptType: v4.00\n\n[Events]\nFormat: Marked, Start, End, Style, Name, MarginL, "
                     "MarginR, MarginV, Effect, Text\n";
    for (const Cue &cue : late) {
        vtt += clock(cue.start, "%02lld:%02lld:%02lld.%03lld", 3) + " --> " + clock(cue.end, "%02lld:%02lld:%02lld.%03lld", 3)
               + "\nline\n\n";
        const QByteArray times = clock(cue.start, "%lld:%02lld:%02lld.%02lld", 2) + ','
                + clock(cue.end, "%lld:%02lld:%02lld.%02lld", 2);
        ass += "Dialogue: 0," + times + ",Default,,0,0,0,,line\n";
        ssa += "Dialogue: Marked=0," + times + ",Default,,0,0,0,,line\n";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::link(film("a.mkv"), dir.filePath(QStringLiteral("Show S01E01.mkv"))));
    const QList<std::pair<QString, QByteArray>> synced = {
        {QStringLiteral("Show S01E01.en.srt"), writeSrt(late)},
        {QStringLiteral("Show S01E01.fr.ass"), ass},
        {QStringLiteral("Show S01E01.it.ssa"), ssa},
        {QStringLiteral("Show S01E01.de.vtt"), vtt},
    };
    const QList<std::pair<QString, QByteArray>> kept = {
        {QStringLiteral("Show S01E02.en.srt"), writeSrt(late)},
        {QStringLiteral("Show S01E01.nfo"), "<episodedetails/>\n"},
    };
    for (const auto &file : synced + kept)
        ASSERT_TRUE(writeFileBytes(dir.filePath(file.first), file.second));
    const char *const otherBuild = std::getenv("TGSHIFT_TEST_BINARY");
    const QString tgshift = QString::fromLocal8Bit(otherBuild ? otherBuild : TGSHIFT_BINARY);
    ToolOptions options;
    options.binary = QStringLiteral("/bin/bash");
    options.environment = {QStringLiteral("PATH=") + tgshift.left(tgshift.lastIndexOf(u'/'))
                           + QStringLiteral(":/usr/bin:/bin")};
    const ToolRun run = runTool({QStringLiteral("-c"), recipe.first()}, dir.path(), options);
    EXPECT_EQ(run.status, 0) << run.standardError.constData();
    QStringList names = {QStringLiteral("Show S01E01.mkv")};
    for (const auto &file : synced + kept)
        names.append(file.first);
    names.sort();
    EXPECT_EQ(filesBelow(dir.path()), names);
    static const QRegularExpression start(QStringLiteral("(\\d+):(\\d\\d):(\\d\\d)[.,](\\d+)"));
    for (const auto &file : synced) {
        SCOPED_TRACE(file.first.toStdString());
        std::vector<double> starts;
        for (const QString &line : QString::fromLatin1(readFileBytes(dir.filePath(file.first))).split(u'\n')) {
            const QRegularExpressionMatch m = start.match(line);
            if (!m.hasMatch() || !(line.contains(QStringLiteral("-->")) || line.startsWith(QStringLiteral("Dialogue"))))
                continue;
            const QString fraction = m.captured(4);
            starts.push_back(m.captured(1).toInt() * 3600.0 + m.captured(2).toInt() * 60.0 + m.captured(3).toInt()
                             + fraction.toInt() / std::pow(10.0, fraction.size()));
        }
        ASSERT_EQ(starts.size(), truth.size());
        double worst = 0;
        for (std::size_t i = 0; i < truth.size(); ++i)
            worst = std::max(worst, std::fabs(starts[i] - truth[i].start));
        EXPECT_LE(worst, 0.15);
    }
    for (const auto &file : kept)
        EXPECT_EQ(readFileBytes(dir.filePath(file.first)), file.second) << file.first.toStdString();
}

// A MicroDVD subtitle that gives no frame rate counts its frames at the
// film's video's (a.mkv's 25 fps); a film of audio alone has none to give,
// and the refusal names --fps, which then gives it.
TEST(FilmFrames, MicroDvdTakesTheVideosFrameRate)
{
    QTemporaryDir dir;
    QByteArray frames;
    for (const Cue &cue : readSrt(readFileBytes(film("a.srt"))))
        frames += '{' + QByteArray::number(std::llround((cue.start + 2.5) * 25)) + "}{"
                + QByteArray::number(std::llround((cue.end + 2.5) * 25)) + "}A line\n";
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("late.sub")), frames));
    const QStringList late{QStringLiteral("-i"), QStringLiteral("late.sub")};

    const ToolRun run = runTool(QStringList{QStringLiteral("-r"), film("a.mkv")} + late, dir.path(), tgsyncOptions());
    EXPECT_EQ(run.status, 0) << run.standardError.constData();
    EXPECT_TRUE(run.standardError.contains("\nFormat: MicroDVD at 25 fps, from the film's video\n"))
            << run.standardError.constData();
    const QRegularExpressionMatch delay
            = QRegularExpression(QStringLiteral("--delay (-?[\\d.]+)")).match(QString::fromLatin1(run.standardOutput));
    ASSERT_TRUE(delay.hasMatch()) << run.standardOutput.constData();
    EXPECT_NEAR(delay.captured(1).toDouble(), -2500, 100);

    const ToolRun unheard = runTool(QStringList{QStringLiteral("-r"), film("a.opus")} + late, dir.path(), tgsyncOptions());
    EXPECT_EQ(unheard.status, 255);
    EXPECT_TRUE(unheard.standardError.contains(
            "\n'late.sub' is MicroDVD, counted in frames, and gives no frame rate, nor has the film a video stream: "
            "give it with --fps, such as --fps 23.976\n"))
            << unheard.standardError.constData();
    EXPECT_TRUE(unheard.standardOutput.isEmpty());

    const ToolRun given = runTool(QStringList{QStringLiteral("-r"), film("a.opus"), QStringLiteral("--fps"),
                                              QStringLiteral("25")} + late,
                                  dir.path(), tgsyncOptions());
    EXPECT_EQ(given.status, 0) << given.standardError.constData();
    EXPECT_TRUE(given.standardError.contains("\nFormat: MicroDVD at 25 fps, from --fps\n")) << given.standardError.constData();
}

// A stream of subtitle pictures, or of video, is refused with one line
// after the film's "Reference:" line, as every refusal of the film names it
// first, before the film is decoded; nothing is written.
TEST(FilmSubtitles, PicturesAndVideoAreRefused)
{
    const struct
    {
        const char *film;
        const char *stream;
        const char *why;
    } cases[] = {
        {"pictures.mkv", "2",
         "its subtitles (hdmv_pgs_subtitle) are pictures, with no text to time; give a text subtitle stream or an "
         "audio stream"},
        {"subtitled.mkv", "0", "it is no audio or text subtitle stream (mpeg4)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.film);
        const ToolRun run = syncTo(film(c.film), {QStringLiteral("--stream"), QLatin1StringView(c.stream)});
        EXPECT_EQ(run.status, 255);
        const QString refusal = QStringLiteral("Can't sync to stream %1 of '%2': %3")
                                        .arg(QLatin1StringView(c.stream), film(c.film), QLatin1StringView(c.why));
        EXPECT_TRUE(run.standardError.endsWith(
                (QLatin1StringView("\nReference: ") + film(c.film) + u'\n' + refusal + u'\n').toLocal8Bit()))
                << run.standardError.constData();
    }
}

} // namespace
