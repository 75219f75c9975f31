/*
 * Decodes a film's audio stream at the voice rate straight into a voice detector, then turns the
 * detector's frames into speech marks, the marks into spans at the film's times, and counts the
 * share of speech. Decoding must end before the detector finishes, since finishing collects every
 * frame measured.
 */
#include "media/film_speech.h"

#include "voice/speech_frames.h"
#include "voice/voice_detector.h"

bool hearFilmSpeech(const QString &path, int audioStream, const ReadProgress &progress, FilmSpeech *speech,
                    QString *error)
{
    VoiceDetector detector;
    // Fails before any audio is decoded, so no decoding is wasted on a detector that cannot
    // measure.
    if (!detector.isReady()) {
        *error = QLatin1StringView("Can't find speech in '") + path
                 + QLatin1StringView("': the voice activity detector does not start");
        return false;
    }
    // Each block the decoder hands over goes to the detector in order, on this thread.
    const auto hear = [&](const std::int16_t *samples, std::size_t count) { detector.feed(samples, count); };
    if (!decodeAudio(path, audioStream, kVoiceRate, hear, progress, &speech->decoded, error))
        return false;
    const std::vector<VoiceFrame> &frames = detector.finish(); // throws again what measuring threw
    const std::vector<bool> marked = speechFrames(frames, kVoiceFrameSeconds);
    speech->spans = speechSpans(marked, frames, kVoiceFrameSeconds);
    detector.restoreTimes(&speech->spans, kVoiceFrameSeconds);
    speech->speechShare = speechShare(marked, detector.leftOutFrames());
    return true;
}
