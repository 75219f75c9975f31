// Makes a film's soundtrack that sounds like a film, with its correctly
// timed subtitle and where its speech truly is: lines spoken by one kind of
// voice, in a room, over a soundtrack. Everything follows from the seed and
// from Debian's packages (espeak-ng; festival with its kal and slt voices;
// flite; the real recordings of pocketsphinx-testdata; sox).
//
//   make_voiced_film SEED SECONDS VOICE ROOM TRACK OUT [LINES]
//
// VOICE  espeak  espeak-ng's voices and variants, pitch and speed varied
//        kal     festival's kal_diphone
//        slt     festival's cmu_us_slt_arctic_hts
//        flite   flite's voices (kal16, awb, rms, slt)
//        human   the recordings of readers, digits and commands, with
//                pitch- and tempo-shifted copies
//        singer  no line: a singing voice over music all along
//        festival:V,W,...  festival's voices V, W, ... in turn (their
//                function names without "voice_", say lp_diphone)
//        espeak:L,M,...    espeak-ng's languages L, M, ... in turn, one
//                voice of each, pitch and speed varied
// ROOM   dry, room or hall (sox's reverb on the dialogue)
// TRACK  score   a score under the dialogue, background noise
//        babble  a crowd's overlapped voices
//        rain    rain: flat noise and drops
//        traffic rumble, passing cars and horns
//        song    a singing voice over music between the lines
//        action  a minute of loud action without dialogue, shots and doors
//        quiet   near silence: a faint hiss 45 dB under the dialogue
// LINES  subtitled  (the default) lines of 2 to 8 words, their speech up to
//                   kUsualJitterMs (one in six kWideJitterMs) from the cue
//        clipped    clips of one to three words, each cue at its speech's
//                   start: a film of alike short clips
//        dubbed:V   as subtitled, and a dub of every line by VOICE V (any of
//                   the above), its speech up to kDubJitterMs from the
//                   line's own, each line as long as the longer of the two
//
// Writes OUT.wav (mono, 16 kHz), OUT.dialogue.wav and OUT.track.wav (the
// two apart, for a film whose dialogue has a channel of its own), OUT.srt
// and OUT.truth: one line "START END" in seconds for each stretch of
// speech, where the dry voice is within kTruthBelowDb of its level, its
// pauses under kPauseSeconds bridged. A dub adds OUT.dub.wav (the dub's
// dialogue over the same track), OUT.dub.dialogue.wav and OUT.dub.truth.
#include "film_words.h"
#include "wav_bytes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRate = 16000;
constexpr double kSpeechRms = 0.1;        // -20 dB of full scale
constexpr double kLevelSpreadDb = 6;      // each line this much louder or quieter
constexpr double kQuietLineDb = -15;      // now and then a line said under the breath
constexpr double kUsualJitterMs = 150;    // speech starts this far either side of its cue
constexpr double kWideJitterMs = 400;     // and for one line in six, this far
constexpr double kDubJitterMs = 120;      // a dub's line starts this far either side of the original's
constexpr double kOpeningSeconds = 8;     // the track alone before the first line
constexpr double kActionSeconds = 60;     // the action scene without dialogue
constexpr double kTrimBelowDb = 20;       // a line begins and ends this far below its loudest 10 ms
constexpr double kTruthBelowDb = 25;      // quieter than this below the line's level is a pause
constexpr double kPauseSeconds = 0.25;    // as the detector bridges them
constexpr double kPi = 3.14159265358979323846;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "make_voiced_film: %s\n", what);
    std::exit(1);
}

double dbToGain(double db)
{
    return std::pow(10.0, db / 20);
}

QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(qPrintable(program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError())));
    return process.readAllStandardOutput();
}

// A sound file as samples at kRate, through sox (without dither, so that
// it is the same every time), with sox's effects after it.
std::vector<double> load(const QString &path, const QStringList &effects = {})
{
    QStringList arguments = {QStringLiteral("-D"), path, QStringLiteral("-t"), QStringLiteral("raw"),
                             QStringLiteral("-r"), QString::number(kRate), QStringLiteral("-c"), QStringLiteral("1"),
                             QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed"),
                             QStringLiteral("-")};
    arguments += effects;
    const QByteArray raw = run(QStringLiteral("sox"), arguments);
    std::vector<double> samples;
    for (qsizetype i = 0; i + 1 < raw.size(); i += 2)
        samples.push_back(double(std::int16_t(quint8(raw[i]) | (quint8(raw[i + 1]) << 8))) / 32768);
    return samples;
}

void save(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail("cannot write");
}

// The RMS of each 10 ms of samples.
std::vector<double> frameLevels(const std::vector<double> &samples)
{
    const std::size_t frame = kRate / 100;
    std::vector<double> levels;
    for (std::size_t at = 0; at + frame <= samples.size(); at += frame) {
        double energy = 0;
        for (std::size_t i = at; i < at + frame; ++i)
            energy += samples[i] * samples[i];
        levels.push_back(std::sqrt(energy / double(frame)));
    }
    return levels;
}

// A clip trimmed to where its voice is heard (its first and last 10 ms
// within kTrimBelowDb of its loudest, as a subtitler hears a line begin,
// not a breath or the recording's hiss) and brought to kSpeechRms over its
// voiced frames, so that every voice speaks at dialogue level.
std::vector<double> normalized(std::vector<double> samples)
{
    std::vector<double> levels = frameLevels(samples);
    const double loudest = levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
    std::size_t first = 0, last = levels.size();
    while (first < last && levels[first] < loudest * dbToGain(-kTrimBelowDb))
        ++first;
    while (last > first && levels[last - 1] < loudest * dbToGain(-kTrimBelowDb))
        --last;
    const std::size_t frame = kRate / 100;
    samples = std::vector<double>(samples.begin() + std::ptrdiff_t(first * frame),
                                  samples.begin() + std::ptrdiff_t(last * frame));
    levels = std::vector<double>(levels.begin() + std::ptrdiff_t(first), levels.begin() + std::ptrdiff_t(last));
    double energy = 0;
    int voiced = 0;
    for (double l : levels) {
        if (l > loudest * dbToGain(-kTruthBelowDb)) {
            energy += l * l;
            ++voiced;
        }
    }
    const double gain = voiced > 0 ? kSpeechRms / std::sqrt(energy / voiced) : 0;
    for (double &s : samples)
        s *= gain;
    return samples;
}

QString words(QRandomGenerator &random, int least, int most)
{
    QStringList out;
    const int count = least + int(random.bounded(most - least + 1));
    for (int i = 0; i < count; ++i)
        out.append(QString::fromLatin1(kWords[random.bounded(int(std::size(kWords)))]));
    return out.join(u' ');
}

// Each text spoken by the voice, as clips at kRate.
std::vector<std::vector<double>> speakAll(const QByteArray &voice, const QStringList &texts, QRandomGenerator &random,
                                          const QDir &work)
{
    std::vector<std::vector<double>> clips;
    if (voice == "kal" || voice == "slt" || voice.startsWith("festival:")) {
        // One festival for all the lines: it takes seconds to start.
        const QList<QByteArray> voices = voice == "kal"   ? QList<QByteArray>{"kal_diphone"}
                                         : voice == "slt" ? QList<QByteArray>{"cmu_us_slt_arctic_hts"}
                                                          : voice.mid(9).split(',');
        QByteArray script;
        for (int i = 0; i < texts.size(); ++i)
            script += "(voice_" + voices[i % voices.size()] + ")\n(utt.save.wave (utt.synth (Utterance Text \""
                      + texts[i].toLatin1() + "\")) \"" + work.filePath(QStringLiteral("%1.wav").arg(i)).toLocal8Bit()
                      + "\" 'riff)\n";
        save(work.filePath(QStringLiteral("lines.scm")), script);
        run(QStringLiteral("festival"), {QStringLiteral("-b"), work.filePath(QStringLiteral("lines.scm"))});
        for (int i = 0; i < texts.size(); ++i)
            clips.push_back(normalized(load(work.filePath(QStringLiteral("%1.wav").arg(i)))));
        return clips;
    }
    if (voice == "human") {
        const QString data = QStringLiteral("/usr/share/pocketsphinx/test/data/");
        QStringList recordings;
        for (const char *name : {"librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
                                 "librivox/sense_and_sensibility_01_austen_64kb-0880.wav",
                                 "librivox/sense_and_sensibility_01_austen_64kb-0890.wav",
                                 "librivox/sense_and_sensibility_01_austen_64kb-0920.wav",
                                 "librivox/sense_and_sensibility_01_austen_64kb-0930.wav", "cards/001.wav",
                                 "cards/002.wav", "cards/003.wav", "cards/004.wav", "cards/005.wav"})
            recordings.append(data + QLatin1StringView(name));
        // The raw ones are 16 kHz 16-bit mono without a header.
        QStringList raw;
        for (const char *name : {"goforward.raw", "numbers.raw", "something.raw", "tidigits/dhd.2934z.raw"})
            raw.append(data + QLatin1StringView(name));
        for (int i = 0; i < texts.size(); ++i) {
            const int pick = i % int(recordings.size() + raw.size());
            // The first round as recorded, then copies a few semitones up
            // or down and a little faster or slower.
            QStringList effects;
            if (i >= recordings.size() + raw.size())
                effects = {QStringLiteral("pitch"), QString::number(int(random.bounded(801)) - 400),
                           QStringLiteral("tempo"), QString::number(0.85 + random.bounded(0.35), 'f', 3)};
            if (pick < recordings.size()) {
                clips.push_back(normalized(load(recordings[pick], effects)));
            } else {
                const QString path = raw[pick - int(recordings.size())];
                QStringList arguments = {QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
                                         QStringLiteral("16000"), QStringLiteral("-b"), QStringLiteral("16"),
                                         QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-c"),
                                         QStringLiteral("1")};
                const QString wav = work.filePath(QStringLiteral("raw%1.wav").arg(i));
                run(QStringLiteral("sox"), arguments + QStringList{path, wav});
                clips.push_back(normalized(load(wav, effects)));
            }
        }
        return clips;
    }
    static const char *const kFliteVoices[] = {"kal16", "awb", "rms", "slt"};
    static const char *const kEspeakVoices[] = {"en", "en+f3", "en-us+m4", "en+f2", "en-gb-x-rp+m2", "en+klatt"};
    static const char *const kEspeakVariants[] = {"", "+f3", "+m4", "+f2", "+m2"};
    const QList<QByteArray> languages = voice.startsWith("espeak:") ? voice.mid(7).split(',') : QList<QByteArray>{};
    for (int i = 0; i < texts.size(); ++i) {
        const QString wav = work.filePath(QStringLiteral("%1.wav").arg(i));
        if (voice == "flite") {
            run(QStringLiteral("flite"), {QStringLiteral("-voice"), QLatin1StringView(kFliteVoices[i % 4]),
                                          QStringLiteral("-t"), texts[i], QStringLiteral("-o"), wav});
        } else {
            const QString name = languages.isEmpty()
                                         ? QLatin1StringView(kEspeakVoices[i % 6])
                                         : QString::fromLatin1(languages[i % languages.size()]
                                                               + kEspeakVariants[i / languages.size() % 5]);
            run(QStringLiteral("espeak-ng"),
                {QStringLiteral("-v"), name, QStringLiteral("-p"),
                 QString::number(20 + int(random.bounded(60))), QStringLiteral("-s"),
                 QString::number(140 + int(random.bounded(60))), QStringLiteral("-w"), wav, texts[i]});
        }
        clips.push_back(normalized(load(wav)));
    }
    return clips;
}

void add(std::vector<double> &mix, const std::vector<double> &sound, double at, double gain)
{
    const std::size_t from = std::size_t(std::max(0.0, at) * kRate);
    for (std::size_t i = 0; i < sound.size() && from + i < mix.size(); ++i)
        mix[from + i] += gain * sound[i];
}

// A singing voice: sung vowels (a pulse train at the note's pitch with
// vibrato, through a vowel's formants) with a consonant's noise before
// each, notes of 0.3 to 0.9 s at about dialogue level.
void addSinging(std::vector<double> &mix, double from, double to, QRandomGenerator &random)
{
    static const double kNotes[] = {196, 220, 246.9, 261.6, 293.7, 329.6, 349.2, 392};
    static const double kVowels[][3] = {{730, 1090, 2440}, {570, 840, 2410}, {270, 2290, 3010}, {660, 1720, 2410}};
    double t = from;
    while (t < to - 1) {
        const double length = 0.3 + random.bounded(0.6);
        const double f0 = kNotes[random.bounded(8)];
        const double *formants = kVowels[random.bounded(4)];
        const std::size_t a = std::size_t(t * kRate), b = std::min(mix.size(), std::size_t((t + length) * kRate));
        double phase = 0;
        double state[3][2] = {};
        for (std::size_t i = a; i < b; ++i) {
            const double x = double(i - a) / kRate;
            const double f = f0 * (1 + 0.012 * std::sin(2 * kPi * 5.5 * x));
            phase += f / kRate;
            double source = 0;
            if (phase >= 1) {
                phase -= 1;
                source = 1;
            }
            if (x < 0.05)
                source += 0.3 * (2 * random.generateDouble() - 1); // a consonant
            double out = 0;
            for (int k = 0; k < 3; ++k) {
                // A two-pole resonator at the formant.
                const double r = std::exp(-kPi * 90 / kRate), w = 2 * kPi * formants[k] / kRate;
                const double y = source + 2 * r * std::cos(w) * state[k][0] - r * r * state[k][1];
                state[k][1] = state[k][0];
                state[k][0] = y;
                out += y / (k + 1);
            }
            const double envelope = std::min(1.0, x / 0.04) * std::min(1.0, (length - x) / 0.05);
            mix[i] += 0.05 * envelope * out;
        }
        t += length + (random.bounded(4) == 0 ? 0.15 : 0.02);
    }
}

// Chords of a score, held for four seconds each, and a tune of plucked notes.
void addScore(std::vector<double> &mix, double from, double to, double level)
{
    static const double kChords[][3] = {{110, 138.6, 165}, {98, 123.5, 146.8}, {130.8, 164.8, 196}, {87.3, 110, 130.8}};
    for (std::size_t i = std::size_t(from * kRate); i < std::min(mix.size(), std::size_t(to * kRate)); ++i) {
        const double x = double(i) / kRate;
        const double *chord = kChords[int(x / 4) % 4];
        mix[i] += level / std::sqrt(1.5)
                  * (std::sin(2 * kPi * chord[0] * x) + std::sin(2 * kPi * chord[1] * x) + std::sin(2 * kPi * chord[2] * x));
    }
}

void addTune(std::vector<double> &mix, double from, double to, double level, QRandomGenerator &random)
{
    static const double kScale[] = {220, 247.5, 277.2, 330, 370, 440, 495, 554.4, 660};
    for (double t = from; t < to - 0.2;) {
        const double length = 0.15 + random.bounded(0.4);
        const double f = kScale[random.bounded(9)];
        const std::size_t a = std::size_t(t * kRate), b = std::min(mix.size(), std::size_t((t + length) * kRate));
        for (std::size_t i = a; i < b; ++i) {
            const double x = double(i - a) / kRate;
            const double w = 2 * kPi * f * x;
            mix[i] += level * std::min(1.0, x / 0.01) * std::exp(-3 * x)
                      * (std::sin(w) + 0.5 * std::sin(2 * w) + 0.25 * std::sin(3 * w));
        }
        t += length;
    }
}

// Noise through a one-pole low-pass of the given pole, at an RMS of level.
void addNoise(std::vector<double> &mix, double from, double to, double level, double pole, QRandomGenerator &random)
{
    const double rms = std::sqrt((1 - pole) * (1 - pole) / 3 / (1 - pole * pole));
    double low = 0;
    for (std::size_t i = std::size_t(from * kRate); i < std::min(mix.size(), std::size_t(to * kRate)); ++i) {
        low = pole * low + (1 - pole) * (2 * random.generateDouble() - 1);
        mix[i] += level * low / rms;
    }
}

// A shot or a slammed door: a crack of noise that dies away.
void addBang(std::vector<double> &mix, double at, double level, double decay, QRandomGenerator &random)
{
    const std::size_t a = std::size_t(at * kRate), b = std::min(mix.size(), a + std::size_t(6 * decay * kRate));
    for (std::size_t i = a; i < b; ++i)
        mix[i] += level * std::exp(-double(i - a) / kRate / decay) * (2 * random.generateDouble() - 1);
}

QByteArray clock(double seconds)
{
    const long long ms = std::llround(seconds * 1000);
    return QString::asprintf("%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000)
            .toLatin1();
}

// The truth: frames of the dry voice within kTruthBelowDb of dialogue
// level, pauses bridged; a line "START END" each.
QByteArray truthOf(const std::vector<double> &voice)
{
    const std::vector<double> levels = frameLevels(voice);
    const double least = kSpeechRms * dbToGain(-kTruthBelowDb);
    const std::size_t pause = std::size_t(std::lround(kPauseSeconds * 100));
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (levels[i] < least)
            continue;
        if (!runs.empty() && i - runs.back().second < pause)
            runs.back().second = i + 1;
        else
            runs.push_back({i, i + 1});
    }
    QByteArray truth;
    for (const auto &r : runs)
        truth += QByteArray::number(double(r.first) / 100, 'f', 2) + " " + QByteArray::number(double(r.second) / 100, 'f', 2)
                 + "\n";
    return truth;
}

struct Line
{
    double cue;     // where its cue starts
    double speech;  // where its speech starts
    double gain;
    double length;  // of the cue
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr, "make_voiced_film SEED SECONDS VOICE ROOM TRACK OUT [LINES]\n");
        return 2;
    }
    QRandomGenerator random(quint32(std::atoi(argv[1])));
    const double seconds = std::atof(argv[2]);
    const QByteArray voice = argv[3], room = argv[4], track = argv[5];
    const QString out = QString::fromLocal8Bit(argv[6]);
    const QByteArray lineKind = argc == 8 ? QByteArray(argv[7]) : QByteArray("subtitled");
    const bool clipped = lineKind == "clipped";
    const bool dubbed = lineKind.startsWith("dubbed:");
    QTemporaryDir work;
    if (!work.isValid())
        fail("no temporary folder");
    const QDir workDir(work.path());
    const std::size_t samples = std::size_t(seconds * kRate);
    std::vector<double> dialogue(samples, 0.0), truthVoice(samples, 0.0), sound(samples, 0.0);
    std::vector<double> dub(dubbed ? samples : 0, 0.0), dubTruth(dub.size(), 0.0);

    // The lines' texts first, so that festival speaks them all at once.
    QStringList texts;
    if (voice != "singer") {
        for (int i = 0; i < int(seconds / (clipped ? 2 : 3)); ++i)
            texts.append(clipped ? words(random, 1, 3) : words(random, 2, 8));
    }
    const std::vector<std::vector<double>> clips = speakAll(voice, texts, random, workDir);
    const std::vector<std::vector<double>> dubClips =
            dubbed ? speakAll(lineKind.mid(7), texts, random, workDir) : std::vector<std::vector<double>>{};

    // Where the action scene is, if any: a minute in the middle.
    const double actionFrom = track == "action" ? std::floor(seconds / 2 - kActionSeconds / 2) : -1;
    const double actionTo = actionFrom + kActionSeconds;
    std::vector<Line> lines;
    std::vector<std::pair<double, double>> gaps; // stretches without lines
    double t = kOpeningSeconds;
    gaps.push_back({0.5, t - 0.5});
    for (std::size_t i = 0; i < clips.size() && t < seconds - 8; ++i) {
        if (actionFrom >= 0 && t + 6 > actionFrom && t < actionTo) {
            gaps.push_back({t, actionTo});
            t = actionTo + 1;
        }
        const double spread = random.bounded(6) == 0 ? kWideJitterMs : kUsualJitterMs;
        const double jitter = clipped ? 0 : (random.bounded(2 * spread + 1) - spread) / 1000;
        double gain = dbToGain(random.bounded(2 * kLevelSpreadDb) - kLevelSpreadDb);
        if (random.bounded(8) == 0)
            gain = dbToGain(kQuietLineDb);
        double clipSeconds = double(clips[i].size()) / kRate;
        if (dubbed) {
            const double dubAt = t + jitter + (random.bounded(2 * kDubJitterMs + 1) - kDubJitterMs) / 1000;
            add(dub, dubClips[i], dubAt, gain);
            add(dubTruth, dubClips[i], dubAt, 1.0);
            clipSeconds = std::max(clipSeconds, dubAt - t - jitter + double(dubClips[i].size()) / kRate);
        }
        const double length = clipSeconds + std::max(0.0, jitter) + 0.3 + random.bounded(0.6);
        lines.push_back({t, t + jitter, gain, length});
        add(dialogue, clips[i], t + jitter, gain);
        add(truthVoice, clips[i], t + jitter, 1.0); // the truth of every line at the same level
        t += length;
        const double pause = clipped                  ? 0.3 + random.bounded(0.6)
                             : random.bounded(10) == 0 ? 6 + random.bounded(6.0)
                                                       : 0.35 + random.bounded(2.0);
        if (pause > 5)
            gaps.push_back({t + 0.5, t + pause - 0.5});
        t += pause;
    }
    gaps.push_back({t, seconds});

    // The room: sox's reverb on the dialogue, its tail kept.
    const auto inRoom = [&](std::vector<double> &voices) {
        if (room == "dry")
            return;
        save(workDir.filePath(QStringLiteral("dry.wav")), wavBytes(voices, kRate));
        const QStringList reverb = room == "hall" ? QStringList{QStringLiteral("reverb"), QStringLiteral("90"),
                                                                QStringLiteral("40"), QStringLiteral("100"),
                                                                QStringLiteral("100"), QStringLiteral("20")}
                                                  : QStringList{QStringLiteral("reverb"), QStringLiteral("50"),
                                                                QStringLiteral("50"), QStringLiteral("40")};
        std::vector<double> wet = load(workDir.filePath(QStringLiteral("dry.wav")), reverb);
        wet.resize(samples, 0.0);
        voices = wet;
    };
    inRoom(dialogue);
    if (dubbed)
        inRoom(dub);

    // The soundtrack, relative to the dialogue's level.
    const double speech = kSpeechRms;
    if (track == "score") {
        addScore(sound, 0, seconds, speech * dbToGain(-15));
        addNoise(sound, 0, seconds, speech * dbToGain(-25), 0.9, random);
    } else if (track == "babble") {
        // Six voices at once, each a stream of random words.
        std::vector<double> crowd(samples, 0.0);
        for (int v = 0; v < 6; ++v) {
            const std::vector<std::vector<double>> murmur = speakAll(
                    "espeak", {words(random, 40, 50), words(random, 40, 50), words(random, 40, 50)}, random, workDir);
            double at = random.bounded(2.0);
            for (int k = 0; at < seconds; k = (k + 1) % 3) {
                add(crowd, murmur[std::size_t(k)], at, 1.0);
                at += double(murmur[std::size_t(k)].size()) / kRate + 0.2;
            }
        }
        // The crowd as a whole 12 dB below the dialogue.
        double energy = 0;
        for (double s : crowd)
            energy += s * s;
        const double gain = speech * dbToGain(-12) / std::sqrt(energy / double(samples));
        for (std::size_t i = 0; i < samples; ++i)
            sound[i] += gain * crowd[i];
    } else if (track == "rain") {
        addNoise(sound, 0, seconds, speech * dbToGain(-14), 0.3, random);
        for (double d = 0; d < seconds; d += 0.02 + random.bounded(0.1))
            addBang(sound, d, speech * dbToGain(-6) * random.generateDouble(), 0.002, random);
    } else if (track == "traffic") {
        addNoise(sound, 0, seconds, speech * dbToGain(-20), 0.98, random);
        // Cars passing: rumble that swells and fades over four seconds.
        for (double c = 2; c < seconds - 5; c += 5 + random.bounded(10.0)) {
            std::vector<double> car(std::size_t(4 * kRate), 0.0);
            addNoise(car, 0, 4, 1, 0.95, random);
            for (std::size_t i = 0; i < car.size(); ++i)
                car[i] *= speech * dbToGain(-8) * std::sin(kPi * double(i) / double(car.size()));
            add(sound, car, c, 1.0);
        }
    } else if (track == "quiet") {
        addNoise(sound, 0, seconds, speech * dbToGain(-45), 0.5, random);
    } else if (track == "song" || track == "action") {
        addScore(sound, 0, seconds, speech * dbToGain(-18));
        addNoise(sound, 0, seconds, speech * dbToGain(-28), 0.9, random);
    }
    // What fills the stretches without lines: a song, bangs, or the action.
    for (const auto &gap : gaps) {
        if (gap.second - gap.first < 2 || track == "quiet")
            continue;
        if (actionFrom >= 0 && gap.first >= actionFrom - 6 && gap.first < actionTo) {
            addNoise(sound, actionFrom, actionTo, speech * dbToGain(6), 0.97, random);
            addTune(sound, actionFrom, actionTo, speech * dbToGain(4), random);
            for (double b = actionFrom + 0.5; b < actionTo - 1; b += 0.3 + random.bounded(2.0))
                addBang(sound, b, speech * dbToGain(14), random.bounded(3) == 0 ? 0.15 : 0.03, random);
        } else if (track == "song") {
            addTune(sound, gap.first, gap.second, speech * 1.2, random);
            addSinging(sound, gap.first + 0.3, gap.second, random);
        } else {
            addTune(sound, gap.first, gap.second - 1, speech * 1.6, random);
            addBang(sound, gap.second - 0.8, speech * dbToGain(10), 0.08, random); // a door, a shot
        }
    }
    if (voice == "singer") {
        addTune(sound, 1, seconds - 1, speech, random);
        addSinging(sound, 1, seconds - 1, random);
    }

    std::vector<double> mix(samples);
    for (std::size_t i = 0; i < samples; ++i)
        mix[i] = dialogue[i] + sound[i];
    save(out + QStringLiteral(".wav"), wavBytes(mix, kRate));
    save(out + QStringLiteral(".dialogue.wav"), wavBytes(dialogue, kRate));
    save(out + QStringLiteral(".track.wav"), wavBytes(sound, kRate));
    if (dubbed) {
        std::vector<double> dubMix(samples);
        for (std::size_t i = 0; i < samples; ++i)
            dubMix[i] = dub[i] + sound[i];
        save(out + QStringLiteral(".dub.wav"), wavBytes(dubMix, kRate));
        save(out + QStringLiteral(".dub.dialogue.wav"), wavBytes(dub, kRate));
    }

    QByteArray srt;
    for (std::size_t i = 0; i < lines.size(); ++i)
        srt += QByteArray::number(qulonglong(i + 1)) + "\n" + clock(lines[i].cue) + " --> "
               + clock(lines[i].cue + lines[i].length) + "\n" + texts[qsizetype(i)].toLatin1() + "\n\n";
    save(out + QStringLiteral(".srt"), srt);

    save(out + QStringLiteral(".truth"), truthOf(truthVoice));
    if (dubbed)
        save(out + QStringLiteral(".dub.truth"), truthOf(dubTruth));
    return 0;
}
