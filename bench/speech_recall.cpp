// How well the film reader hears speech: reads a film as tgsync does and
// compares its speech frames and stretches with where the speech truly is
// (a truth file of "START END" lines in seconds, as make_voiced_film writes).
//   speech_recall FILM TRUTH
// Prints one line: the frames' recall and precision, the share of the
// stretches found that hold no true speech, and the median and spread of
// the onsets found against the true ones (found minus true, in ms, over the
// true onsets with a found onset within 0.3 s), and the share of the frames
// WebRTC's detector finds voice in and the share left as speech by the gates
// after it (with an empty TRUTH, only these tell anything).
#include "media/audio_decoder.h"
#include "voice/speech_frames.h"
#include "voice/voice_detector.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kNearestOnsetSeconds = 0.3;
// Onsets found this near their true ones are no other line's: their mean is the bias.
constexpr double kNearOnsetMs = 60;

std::vector<CueSpan> readTruth(const QString &path)
{
    QFile file(path);
    std::vector<CueSpan> spans;
    if (!file.open(QIODevice::ReadOnly))
        return spans;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2)
            spans.push_back({fields[0].toDouble(), fields[1].toDouble(), true});
    }
    return spans;
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(share * double(values.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: speech_recall FILM TRUTH\n");
        return 2;
    }
    VoiceDetector detector;
    DecodedAudio decoded;
    QString error;
    if (!detector.isReady()
        || !decodeAudio(QString::fromLocal8Bit(argv[1]), -1, kVoiceRate,
                        [&](const std::int16_t *samples, std::size_t count) { detector.feed(samples, count); },
                        [](double) {}, &decoded, &error)) {
        std::fprintf(stderr, "speech_recall: %s\n", qPrintable(error));
        return 1;
    }
    const std::vector<VoiceFrame> &frames = detector.finish();
    const std::vector<bool> speech = speechFrames(frames, kVoiceFrameSeconds);
    const std::vector<CueSpan> found = speechSpans(speech, frames, kVoiceFrameSeconds);
    const std::vector<CueSpan> truth = readTruth(QString::fromLocal8Bit(argv[2]));
    std::vector<bool> isTrue(speech.size(), false);
    for (const CueSpan &span : truth) {
        for (auto i = std::size_t(std::lround(span.start * 100)); i < std::size_t(std::lround(span.end * 100)) && i < isTrue.size(); ++i)
            isTrue[i] = true;
    }
    double hits = 0, trues = 0, marked = 0, voiced = 0;
    for (std::size_t i = 0; i < speech.size(); ++i) {
        hits += speech[i] && isTrue[i];
        trues += isTrue[i];
        marked += speech[i];
        voiced += frames[i].voice;
    }
    int falseStretches = 0;
    for (const CueSpan &span : found) {
        bool holds = false;
        for (const CueSpan &t : truth)
            holds = holds || (t.start < span.end && span.start < t.end);
        falseStretches += !holds;
    }
    std::vector<double> lags;
    for (const CueSpan &t : truth) {
        double best = 1e9;
        for (const CueSpan &span : found) {
            if (std::fabs(span.start - t.start) < std::fabs(best))
                best = span.start - t.start;
        }
        if (std::fabs(best) <= kNearestOnsetSeconds)
            lags.push_back(best * 1000);
    }
    // The onsets are found in whole frames, so the median moves by a frame
    // at a time; the mean of those near their true onsets tells a bias of
    // a few milliseconds.
    double nearSum = 0;
    int near = 0;
    for (const double lag : lags) {
        if (std::fabs(lag) <= kNearOnsetMs) {
            nearSum += lag;
            ++near;
        }
    }
    std::printf("recall %5.1f%%  precision %5.1f%%  false stretches %3d of %3zu  onsets %3zu of %3zu: median %+4.0f ms, "
                "quartiles %+4.0f %+4.0f ms, mean within %.0f ms %+5.1f ms; voice %.1f%%, speech %.1f%% of the frames\n",
                trues > 0 ? 100 * hits / trues : 0.0, marked > 0 ? 100 * hits / marked : 0.0, falseStretches,
                found.size(), lags.size(), truth.size(), percentile(lags, 0.5), percentile(lags, 0.25),
                percentile(lags, 0.75), kNearOnsetMs, near > 0 ? nearSum / near : 0.0,
                speech.empty() ? 0.0 : 100 * voiced / double(speech.size()),
                speech.empty() ? 0.0 : 100 * marked / double(speech.size()));
    return 0;
}
