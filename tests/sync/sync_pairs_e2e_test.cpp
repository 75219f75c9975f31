// tgsync end to end on pairs made from a real film, as releases differ: a
// TV release whose delay steps at each ad break, against the film's own
// timing; a subtitle timed apart (its own cue segmentation, its own times)
// with the same steps; the first 20 minutes of such a subtitle against the
// whole film; translations (their own segmentation and times) moved by one
// delay, split in the middle, and as a TV release with a recap and steps.
// Each must bring its starts back where they belong; the start of one film
// against another must still be refused.
#include "properties/rewrite_properties.h"
#include "support/tool_run.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The corpus's two films: a feature of an hour and a half and an episode of
// 52 minutes, each with its cues of a release timed right.
const char *const kFilms[] = {
    "srt/pysrt-latin1-crlf-french-feature.srt",
    "vtt/webvttpy-netflix-spanish-whitespace-lines-120k.vtt",
};

QString corpusPath(const char *file)
{
    return QStringLiteral(TGSHIFT_CORPUS_DIR "/") + QLatin1StringView(file);
}

struct Cue
{
    double start; // ms
    double end;
};

// The cues of a file, sorted by start, in ms.
std::vector<Cue> cuesOf(const QByteArray &bytes)
{
    std::vector<Cue> cues;
    for (const QString &line : QString::fromLatin1(bytes).split(u'\n')) {
        if (!line.contains(QStringLiteral("-->")))
            continue;
        const std::vector<TimeToken> tokens = timeTokens(line);
        if (tokens.size() >= 2)
            cues.push_back({std::round(tokens[0].seconds * 1000), std::round(tokens[1].seconds * 1000)});
    }
    std::stable_sort(cues.begin(), cues.end(), [](const Cue &a, const Cue &b) { return a.start < b.start; });
    return cues;
}

QByteArray srtOf(const std::vector<Cue> &cues, const QByteArray &text = "line")
{
    const auto clock = [](double ms) {
        const qint64 t = qMax<qint64>(0, qint64(std::llround(ms)));
        return QString::asprintf("%02lld:%02lld:%02lld,%03lld", t / 3600000, t / 60000 % 60, t / 1000 % 60, t % 1000)
                .toLatin1();
    };
    QByteArray out;
    for (std::size_t i = 0; i < cues.size(); ++i)
        out += QByteArray::number(qulonglong(i + 1)) + "\n" + clock(cues[i].start) + " --> " + clock(cues[i].end)
               + "\n" + text + "\n\n";
    return out;
}

double uniform(QRandomGenerator &random, double from, double to)
{
    return from + (to - from) * random.generateDouble();
}

double eitherSign(QRandomGenerator &random, double from, double to)
{
    return (random.bounded(2) == 0 ? -1 : 1) * uniform(random, from, to);
}

// The same film's text with a segmentation of its own, as another
// subtitler would time it: cues dropped, neighbours merged, long cues
// split, every time moved by 100 to 250 ms either way. Harder, a fansub:
// more of each, a quarter of the times moved by 300 to 700 ms, and each cue
// shown for a length of its own, up to the next.
std::vector<Cue> timedApart(const std::vector<Cue> &film, QRandomGenerator &random, bool harder)
{
    const double drop = harder ? 0.15 : 0.08, merge = harder ? 0.40 : 0.20, split = harder ? 0.55 : 0.32;
    const double longest = harder ? 1200 : 2000; // ms: longer cues may be split
    std::vector<Cue> own;
    for (std::size_t i = 0; i < film.size(); ++i) {
        Cue cue = film[i];
        const double r = random.generateDouble();
        if (r < drop)
            continue;
        if (r < merge && i + 1 < film.size() && film[i + 1].start - cue.end < 1500) {
            cue.end = film[++i].end;
            own.push_back(cue);
        } else if (r >= merge && r < split && cue.end - cue.start > longest) {
            const double middle = cue.start + (cue.end - cue.start) * uniform(random, 0.4, 0.6);
            own.push_back({cue.start, middle});
            own.push_back({middle + 80, cue.end});
        } else {
            own.push_back(cue);
        }
    }
    const auto jitter = [&] {
        return harder && random.bounded(4) == 0 ? eitherSign(random, 300, 700) : eitherSign(random, 100, 250);
    };
    for (Cue &cue : own) {
        cue.start += jitter();
        cue.end = std::max(cue.start + 300, cue.end + jitter());
    }
    std::stable_sort(own.begin(), own.end(), [](const Cue &a, const Cue &b) { return a.start < b.start; });
    if (harder) {
        for (std::size_t i = 0; i < own.size(); ++i) {
            const double next = i + 1 < own.size() ? own[i + 1].start - 80 : INFINITY;
            own[i].end = std::max(own[i].start + 500, std::min(next, own[i].start + uniform(random, 1000, 6000)));
        }
    }
    return own;
}

// A translation's text, with the override tags of a fansub's ASS.
const QByteArray kTagged = "{\\an8}{\\i1}riga{\\i0}";

// A translation, as a fansubber segments and times it anew: long cues
// split, some neighbours merged, a few dropped (5 to 10 % more cues in
// all), each start moved by up to 150 ms or, half of them, by 150 to 450 ms,
// the ends its own. A fansub moves farShare of them so far.
std::vector<Cue> translated(const std::vector<Cue> &film, QRandomGenerator &random, double farShare = 0.5)
{
    constexpr double kMore = 0.1, kDrop = 0.06, kMerge = 0.10; // of the cues
    constexpr double kLongest = 1500;                          // ms: longer cues may be split
    double splittable = 0, mergeable = 0;
    for (std::size_t i = 0; i < film.size(); ++i) {
        splittable += film[i].end - film[i].start > kLongest;
        mergeable += i + 1 < film.size() && film[i + 1].start - film[i].end < 1000;
    }
    const double split = std::min(1.0, (kMore + kDrop + kMerge * mergeable / double(film.size())) * double(film.size())
                                               / std::max(1.0, splittable));
    std::vector<Cue> own;
    for (std::size_t i = 0; i < film.size(); ++i) {
        Cue cue = film[i];
        if (random.generateDouble() < kDrop)
            continue;
        if (random.generateDouble() < kMerge && i + 1 < film.size() && film[i + 1].start - cue.end < 1000) {
            cue.end = film[++i].end;
            own.push_back(cue);
        } else if (cue.end - cue.start > kLongest && random.generateDouble() < split) {
            const double middle = cue.start + (cue.end - cue.start) * uniform(random, 0.35, 0.65);
            own.push_back({cue.start, middle});
            own.push_back({middle + 40, cue.end});
        } else {
            own.push_back(cue);
        }
    }
    for (Cue &cue : own) {
        cue.start += random.generateDouble() < farShare ? eitherSign(random, 150, 450) : eitherSign(random, 0, 150);
        cue.end = std::max(cue.start + 500, cue.end + eitherSign(random, 0, 400));
    }
    std::stable_sort(own.begin(), own.end(), [](const Cue &a, const Cue &b) { return a.start < b.start; });
    return own;
}

// A delay of -20 s to 20 s that steps by 0.5 to 1.2 s, either way, at four
// to six points spread over the film (the ad breaks of a TV release).
struct AdBreaks
{
    double delay;
    std::vector<double> at, step; // ms

    double delayAt(double ms) const
    {
        double d = delay;
        for (std::size_t k = 0; k < at.size(); ++k)
            d += ms >= at[k] ? step[k] : 0;
        return d;
    }
};

AdBreaks adBreaks(const std::vector<Cue> &film, QRandomGenerator &random)
{
    AdBreaks breaks;
    const double first = film.front().start, last = film.back().start;
    const int count = 4 + int(random.bounded(3));
    for (int k = 0; k < count; ++k)
        breaks.at.push_back(first + (last - first) * (k + uniform(random, 0.3, 0.7)) / count);
    breaks.delay = uniform(random, -20000, 20000);
    for (int k = 0; k < count; ++k)
        breaks.step.push_back(eitherSign(random, 500, 1200));
    return breaks;
}

// Runs tgsync on the input (each cue's time moved by its delay, and the
// cues of `extra`, in the input's time, that belong nowhere in the film: a
// recap) against the film; the share of the input's starts that come back
// within 300 ms of where they belong (extra's left out), and the run. Cues
// moved before 0 are left out.
struct PairRun
{
    ToolRun run;
    double share = 0;
    QByteArray input, inputAfter;
    qsizetype files = 0; // in the run's folder after it
};

template <typename DelayAt>
PairRun syncPair(const QByteArray &reference, const std::vector<Cue> &own, DelayAt delayAt,
                 const std::vector<Cue> &extra = {}, const QByteArray &text = "line")
{
    struct Placed
    {
        Cue cue;         // in the input's time
        double belongs;  // the start it belongs at, ms; NaN for an extra cue
    };
    std::vector<Placed> placed;
    for (const Cue &cue : own) {
        const double delay = delayAt(cue.start);
        if (cue.start + delay >= 0)
            placed.push_back({{cue.start + delay, cue.end + delay}, cue.start});
    }
    for (const Cue &cue : extra)
        placed.push_back({cue, std::nan("")});
    std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) { return a.cue.start < b.cue.start; });
    std::vector<Cue> input;
    input.reserve(placed.size());
    for (const Placed &p : placed)
        input.push_back(p.cue);
    PairRun pair;
    QTemporaryDir dir;
    pair.input = srtOf(input, text);
    EXPECT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("ref.srt")), reference));
    EXPECT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("in.srt")), pair.input));
    pair.run = runTool({QStringLiteral("--reference"), QStringLiteral("ref.srt"), QStringLiteral("--input"),
                        QStringLiteral("in.srt")},
                       dir.path(), tgsyncOptions());
    pair.inputAfter = readFileBytes(dir.filePath(QStringLiteral("in.srt")));
    pair.files = filesBelow(dir.path()).size();
    // tgshift keeps the input's order of cues: the n-th written is the n-th placed.
    std::vector<double> written;
    for (const QString &line :
         QString::fromLatin1(readFileBytes(dir.filePath(QStringLiteral("in_adjusted.srt")))).split(u'\n')) {
        const std::vector<TimeToken> tokens = timeTokens(line);
        if (line.contains(QStringLiteral("-->")) && !tokens.empty())
            written.push_back(std::round(tokens[0].seconds * 1000));
    }
    if (written.size() != placed.size())
        return pair;
    int right = 0, counted = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (std::isnan(placed[i].belongs))
            continue;
        ++counted;
        right += std::fabs(written[i] - placed[i].belongs) <= 300;
    }
    pair.share = double(right) / double(counted);
    return pair;
}

class SyncPairs : public ::testing::TestWithParam<int>
{
protected:
    const char *film() const { return kFilms[GetParam()]; }
    const char *otherFilm() const { return kFilms[1 - GetParam()]; }
};

// Ad breaks, in the same track and in a track timed apart: written in
// parts (exit status 3, nothing on standard output), with at least 98 % and
// 85 % of the starts back within 300 ms, on each of six seeds.
TEST_P(SyncPairs, AdBreaksOfATvReleaseComeBackPartByPart)
{
    if (!QFileInfo::exists(corpusPath(film())))
        GTEST_SKIP() << "no corpus file " << corpusPath(film()).toStdString();
    const QByteArray reference = readFileBytes(corpusPath(film()));
    const std::vector<Cue> cues = cuesOf(reference);
    for (quint32 seed = 1; seed <= 6; ++seed) {
        for (const bool apart : {false, true}) {
            SCOPED_TRACE(std::string(apart ? "timed apart" : "same track") + ", seed " + std::to_string(seed));
            QRandomGenerator random(seed);
            const AdBreaks breaks = adBreaks(cues, random);
            const std::vector<Cue> own = apart ? timedApart(cues, random, false) : cues;
            const PairRun pair = syncPair(reference, own, [&](double ms) { return breaks.delayAt(ms); });
            EXPECT_EQ(pair.run.status, 3) << pair.run.standardError.right(600).constData();
            EXPECT_EQ(pair.run.standardOutput, QByteArray());
            EXPECT_TRUE(pair.run.standardError.endsWith("finished!\n"));
            EXPECT_GE(pair.share, apart ? 0.85 : 0.98) << pair.run.standardError.right(900).constData();
            EXPECT_TRUE(pair.inputAfter == pair.input);
        }
    }
}

// The first 20 minutes of a fansub (timed apart, harder), 42 s early,
// against the whole film: one speed and delay, the starts back within
// 300 ms; against the other film, refused with nothing written.
TEST_P(SyncPairs, TheStartOfAFansubMatchesTheWholeFilm)
{
    if (!QFileInfo::exists(corpusPath(film())) || !QFileInfo::exists(corpusPath(otherFilm())))
        GTEST_SKIP() << "no corpus files at " << TGSHIFT_CORPUS_DIR;
    const QByteArray reference = readFileBytes(corpusPath(film()));
    const std::vector<Cue> cues = cuesOf(reference);
    const QByteArray other = srtOf(cuesOf(readFileBytes(corpusPath(otherFilm()))));
    const QRegularExpression options(QStringLiteral("^--speed \\d+\\.\\d{10} --delay -?\\d+\\.\\d{3}\\n$"));
    for (quint32 seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        QRandomGenerator random(seed);
        std::vector<Cue> start = timedApart(cues, random, true);
        start.erase(std::find_if(start.begin(), start.end(),
                                 [&](const Cue &c) { return c.start >= cues.front().start + 20 * 60000; }),
                    start.end());
        const PairRun pair = syncPair(reference, start, [](double) { return -42000; });
        EXPECT_EQ(pair.run.status, 0) << pair.run.standardError.right(600).constData();
        EXPECT_TRUE(options.match(QString::fromLatin1(pair.run.standardOutput)).hasMatch())
                << pair.run.standardOutput.constData();
        EXPECT_GE(pair.share, 0.98) << pair.run.standardError.right(600).constData();
        EXPECT_TRUE(pair.inputAfter == pair.input);

        const PairRun unrelated = syncPair(other, start, [](double) { return -42000; });
        EXPECT_EQ(unrelated.run.status, 255);
        EXPECT_TRUE(unrelated.run.standardError.trimmed().split('\n').last().startsWith(
                "Can't sync 'in.srt' to 'ref.srt': the best match is not clearly better than chance ("))
                << unrelated.run.standardError.right(300).constData();
        EXPECT_EQ(unrelated.run.standardOutput, QByteArray());
        EXPECT_EQ(unrelated.files, 2);
        EXPECT_TRUE(unrelated.inputAfter == unrelated.input);
    }
}

// A fansub in a translation (its own segmentation, most starts 150 to
// 450 ms from the original's, ASS override tags in the text), 120 s later
// from its middle cue on: written in two parts, the starts back within
// 300 ms, on each of six seeds.
TEST_P(SyncPairs, ATranslationSplitInTheMiddleComesOutInTwoParts)
{
    if (!QFileInfo::exists(corpusPath(film())))
        GTEST_SKIP() << "no corpus file " << corpusPath(film()).toStdString();
    const QByteArray reference = readFileBytes(corpusPath(film()));
    const std::vector<Cue> cues = cuesOf(reference);
    for (quint32 seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        QRandomGenerator random(seed);
        const std::vector<Cue> own = translated(cues, random, 0.65);
        const double middle = own[own.size() / 2].start;
        const PairRun pair = syncPair(reference, own, [&](double ms) { return ms >= middle ? 120000 : 0; }, {}, kTagged);
        EXPECT_EQ(pair.run.status, 3) << pair.run.standardError.right(600).constData();
        EXPECT_TRUE(pair.run.standardError.contains("\nParts: 2, each with its own delay\n"))
                << pair.run.standardError.right(600).constData();
        EXPECT_EQ(pair.run.standardOutput, QByteArray());
        EXPECT_GE(pair.share, 0.95) << pair.run.standardError.right(600).constData();
        EXPECT_TRUE(pair.inputAfter == pair.input);
    }
}

// A TV release's translation against the web release: its own
// segmentation, a recap of 11 cues the web release lacks, and the delay
// stepping by 0.6 to 1 s at five ad breaks. Written in parts with at
// least 85 % of the starts back within 300 ms (the recap's left out), on
// each of six seeds; the same text timed alike, with at least 98 %.
TEST_P(SyncPairs, ATvReleaseWithARecapAndStepsComesBackPartByPart)
{
    if (!QFileInfo::exists(corpusPath(film())))
        GTEST_SKIP() << "no corpus file " << corpusPath(film()).toStdString();
    const QByteArray reference = readFileBytes(corpusPath(film()));
    const std::vector<Cue> cues = cuesOf(reference);
    std::vector<Cue> recap;
    recap.reserve(11);
    for (int k = 0; k < 11; ++k)
        recap.push_back({1000.0 + 2100 * k, 2800.0 + 2100 * k});
    // The web release's times less the TV release's, in six stretches.
    // The web release's times less the TV release's, from the teaser on
    // and after each of five ad breaks (the first a few minutes in).
    const double levels[] = {24400, 23600, 23000, 22400, 21400, 20700};
    const double breaks[] = {0.06, 0.28, 0.5, 0.7, 0.88};
    const double first = cues.front().start, length = cues.back().start - first;
    const auto tv = [&](double ms) {
        return levels[std::count_if(std::begin(breaks), std::end(breaks),
                                    [&](double at) { return ms >= first + at * length; })];
    };
    for (quint32 seed = 1; seed <= 6; ++seed) {
        for (const bool translation : {true, false}) {
            SCOPED_TRACE(std::string(translation ? "translation" : "same text") + ", seed " + std::to_string(seed));
            QRandomGenerator random(seed);
            std::vector<Cue> own = cues;
            if (translation) {
                own = translated(cues, random);
            } else {
                for (Cue &cue : own)
                    cue.start += eitherSign(random, 0, 40); // the frames each release rounds to
            }
            const PairRun pair = syncPair(reference, own, tv, recap, kTagged);
            EXPECT_EQ(pair.run.status, 3) << pair.run.standardError.right(600).constData();
            EXPECT_EQ(pair.run.standardOutput, QByteArray());
            EXPECT_GE(pair.share, translation ? 0.85 : 0.98) << pair.run.standardError.right(900).constData();
            EXPECT_TRUE(pair.inputAfter == pair.input);
        }
    }
}

// A translation moved by one delay: one speed and delay on standard
// output, every start back within 300 ms.
TEST_P(SyncPairs, ATranslationMovedByOneDelayComesBackWhole)
{
    if (!QFileInfo::exists(corpusPath(film())))
        GTEST_SKIP() << "no corpus file " << corpusPath(film()).toStdString();
    const QByteArray reference = readFileBytes(corpusPath(film()));
    const std::vector<Cue> cues = cuesOf(reference);
    const QRegularExpression options(QStringLiteral("^--speed \\d+\\.\\d{10} --delay -?\\d+\\.\\d{3}\\n$"));
    for (quint32 seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        QRandomGenerator random(seed);
        const PairRun pair = syncPair(reference, translated(cues, random), [](double) { return 2500; }, {}, kTagged);
        EXPECT_EQ(pair.run.status, 0) << pair.run.standardError.right(600).constData();
        EXPECT_TRUE(options.match(QString::fromLatin1(pair.run.standardOutput)).hasMatch())
                << pair.run.standardOutput.constData();
        EXPECT_GE(pair.share, 0.99) << pair.run.standardError.right(600).constData();
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, SyncPairs, ::testing::Values(0, 1), [](const auto &info) {
    return QFileInfo(QLatin1StringView(kFilms[info.param])).completeBaseName().replace(u'-', u'_').toStdString();
});

} // namespace
