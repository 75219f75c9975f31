// Makes the soundtrack of a film for the tests, and its correctly timed
// subtitle: espeak-ng speaks each cue's text where the cue starts (moved by
// up to kOnsetJitterMs either way), fitted into the cue's length, over a
// score, background noise 18 to 32 dB below the speech, music at speech
// level in the stretches without speech and bursts of noise louder than the
// speech. Everything follows from the seed.
//
//   make_film SEED SECONDS OUT.wav OUT.srt [score|noise|music|bursts]
//
// With a last argument, the soundtrack holds that sound alone, all along.
#include "film_words.h"
#include "wav_bytes.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 22050;               // espeak-ng's own
constexpr double kSpeechRms = 0.1;         // -20 dB of full scale
constexpr double kOnsetJitterMs = 150;     // speech starts this far either side of its cue
constexpr double kScoreBelowDb = 15;       // the score under the dialogue
constexpr double kNoiseLeastBelowDb = 18;  // background noise, 18 to 32 dB below the speech
constexpr double kNoiseMostBelowDb = 32;
constexpr double kBurstAboveDb = 6;        // explosions, slammed doors
constexpr double kOpeningSeconds = 12;     // music before the first cue
constexpr double kPi = 3.14159265358979323846;

double dbToGain(double db)
{
    return std::pow(10.0, db / 20);
}

// The samples of espeak-ng speaking text at the given words a minute,
// without the silence around them.
std::vector<double> speak(const QString &text, int wordsPerMinute)
{
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"),
                 {QStringLiteral("-v"), QStringLiteral("en"), QStringLiteral("-s"), QString::number(wordsPerMinute),
                  QStringLiteral("--stdout"), text});
    if (!espeak.waitForFinished(60000) || espeak.exitCode() != 0) {
        std::fprintf(stderr, "espeak-ng failed\n");
        std::exit(1);
    }
    const QByteArray wav = espeak.readAllStandardOutput();
    const qsizetype data = wav.indexOf("data");
    std::vector<double> samples;
    for (qsizetype i = data + 8; i + 1 < wav.size(); i += 2)
        samples.push_back(double(std::int16_t(quint8(wav[i]) | (quint8(wav[i + 1]) << 8))) / 32768);
    double peak = 0;
    for (double s : samples)
        peak = std::max(peak, std::fabs(s));
    std::size_t first = 0, last = samples.size();
    while (first < last && std::fabs(samples[first]) < 0.01 * peak)
        ++first;
    while (last > first && std::fabs(samples[last - 1]) < 0.01 * peak)
        --last;
    std::vector<double> speech(samples.begin() + std::ptrdiff_t(first), samples.begin() + std::ptrdiff_t(last));
    double energy = 0;
    for (double s : speech)
        energy += s * s;
    const double gain = energy > 0 ? kSpeechRms / std::sqrt(energy / double(speech.size())) : 0;
    for (double &s : speech)
        s *= gain;
    return speech;
}

QByteArray clock(double seconds)
{
    const long long ms = std::llround(seconds * 1000);
    return QByteArray::fromStdString(QString::asprintf("%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60,
                                                       ms / 1000 % 60, ms % 1000)
                                             .toStdString());
}

// A tune of short harmonic notes at about the speech's level.
void addMusic(std::vector<double> &mix, double from, double to, QRandomGenerator &random)
{
    static const double kScale[] = {220, 247.5, 277.2, 330, 370, 440, 495, 554.4, 660};
    double t = from;
    while (t < to - 0.2) {
        const double length = 0.15 + random.bounded(0.4);
        const double f = kScale[random.bounded(9)];
        const std::size_t a = std::size_t(t * kRate), b = std::min(mix.size(), std::size_t((t + length) * kRate));
        for (std::size_t i = a; i < b; ++i) {
            const double x = double(i - a) / kRate;
            const double envelope = std::min(1.0, x / 0.01) * std::exp(-3 * x);
            const double w = 2 * kPi * f * x;
            mix[i] += 1.6 * kSpeechRms * envelope * (std::sin(w) + 0.5 * std::sin(2 * w) + 0.25 * std::sin(3 * w));
        }
        t += length;
    }
}

void addBurst(std::vector<double> &mix, double from, double length, QRandomGenerator &random)
{
    // The filtered noise below has an RMS of 0.2425 before scaling.
    const double level = kSpeechRms * dbToGain(kBurstAboveDb) / 0.2425;
    const std::size_t a = std::size_t(from * kRate), b = std::min(mix.size(), std::size_t((from + length) * kRate));
    double low = 0;
    for (std::size_t i = a; i < b; ++i) {
        low = 0.7 * low + 0.3 * (2 * random.generateDouble() - 1);
        const double x = double(i - a) / double(b - a);
        mix[i] += level * low * (1.5 - x);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "make_film SEED SECONDS OUT.wav OUT.srt [score|noise|music|bursts]\n");
        return 2;
    }
    const QByteArray only = argc == 6 ? QByteArray(argv[5]) : QByteArray();
    QRandomGenerator random(quint32(std::atoi(argv[1])));
    const double seconds = std::atof(argv[2]);
    std::vector<double> mix(std::size_t(seconds * kRate), 0.0);

    QByteArray srt;
    int number = 0;
    addMusic(mix, 0.5, kOpeningSeconds - 1, random);
    addBurst(mix, kOpeningSeconds - 0.9, 0.6, random);
    double t = kOpeningSeconds;
    while (t < seconds - 8) {
        // A cue: its text, its length, and speech fitted into it.
        QStringList words;
        const int count = 3 + int(random.bounded(10));
        for (int i = 0; i < count; ++i)
            words.append(QString::fromLatin1(kWords[random.bounded(int(std::size(kWords)))]));
        const QString text = words.join(u' ');
        double length = 1.2 + random.bounded(3.3);
        const double jitter = (random.bounded(2 * kOnsetJitterMs + 1) - kOnsetJitterMs) / 1000;
        int speed = 165;
        std::vector<double> speech = speak(text, speed);
        const double room = length - 0.3 - std::max(0.0, jitter);
        if (double(speech.size()) / kRate > room) {
            speed = std::min(450, int(std::ceil(speed * double(speech.size()) / kRate / room)));
            speech = speak(text, speed);
            length = std::max(length, double(speech.size()) / kRate + 0.3 + std::max(0.0, jitter));
        }
        const std::size_t at = std::size_t((t + jitter) * kRate);
        for (std::size_t i = 0; i < speech.size() && at + i < mix.size(); ++i)
            mix[at + i] += speech[i];
        srt += QByteArray::number(++number) + "\n" + clock(t) + " --> " + clock(t + length) + "\n"
               + text.toLatin1() + "\n\n";
        t += length;
        if (random.bounded(8) == 0) {
            // A stretch without speech: music, then a bang.
            const double gap = 6 + random.bounded(6.0);
            addMusic(mix, t + 0.6, t + gap - 1.5, random);
            addBurst(mix, t + gap - 1.2, 0.3 + random.bounded(0.5), random);
            t += gap;
        } else {
            t += 0.35 + random.bounded(2.2);
        }
    }

    // The score: a soft chord that changes every four seconds.
    static const double kChords[][3] = {{110, 138.6, 165}, {98, 123.5, 146.8}, {130.8, 164.8, 196}, {87.3, 110, 130.8}};
    const double scoreLevel = kSpeechRms * dbToGain(-kScoreBelowDb) / std::sqrt(1.5);
    // Background noise, its level drifting between 18 and 32 dB below the speech.
    double low = 0;
    for (std::size_t i = 0; i < mix.size(); ++i) {
        const double x = double(i) / kRate;
        const double *chord = kChords[int(x / 4) % 4];
        mix[i] += scoreLevel * (std::sin(2 * kPi * chord[0] * x) + std::sin(2 * kPi * chord[1] * x)
                                + std::sin(2 * kPi * chord[2] * x));
        const double belowDb = kNoiseLeastBelowDb
                               + (kNoiseMostBelowDb - kNoiseLeastBelowDb) * (0.5 + 0.5 * std::sin(2 * kPi * x / 97));
        low = 0.9 * low + 0.1 * (2 * random.generateDouble() - 1);
        mix[i] += kSpeechRms * dbToGain(-belowDb) * low / 0.132; // the filtered noise's RMS is 0.132
    }

    if (!only.isEmpty()) {
        // One sound without the speech, for as long: what must not pass as speech.
        std::vector<double> part(mix.size(), 0.0);
        double rumble = 0;
        for (std::size_t i = 0; i < part.size(); ++i) {
            const double x = double(i) / kRate;
            const double *chord = kChords[int(x / 4) % 4];
            if (only == "score")
                part[i] = scoreLevel * (std::sin(2 * kPi * chord[0] * x) + std::sin(2 * kPi * chord[1] * x)
                                        + std::sin(2 * kPi * chord[2] * x));
            rumble = 0.9 * rumble + 0.1 * (2 * random.generateDouble() - 1);
            if (only == "noise")
                part[i] = kSpeechRms * dbToGain(-kNoiseLeastBelowDb) * rumble / 0.132;
        }
        if (only == "music")
            addMusic(part, 1, seconds - 1, random);
        if (only == "bursts") {
            for (double b = 1; b < seconds - 2; b += 3)
                addBurst(part, b, 0.3 + random.bounded(0.5), random);
        }
        mix = part;
    }

    const QByteArray wav = wavBytes(mix, kRate);
    QFile wavFile(QString::fromLocal8Bit(argv[3]));
    QFile srtFile(QString::fromLocal8Bit(argv[4]));
    if (!wavFile.open(QIODevice::WriteOnly) || wavFile.write(wav) != wav.size() || !srtFile.open(QIODevice::WriteOnly)
        || srtFile.write(srt) != srt.size())
        return 1;
    return 0;
}
