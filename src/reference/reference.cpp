/*
 * Decides whether a reference is a film or a subtitle and reads its cues: a film path goes to the
 * film module after an existence check, while a subtitle is loaded, given a frame rate and parsed
 * into cue spans.
 */
#include "reference/reference.h"

#include "formats/cue_spans.h"
#include "formats/formats.h"
#include "helpers/console.h"
#include "input/input_checks.h"
#include "reference/film_module_loader.h"

bool isFilmPath(const QString &path)
{
    // Any path whose extension matches no subtitle format counts as a film, so an unknown
    // extension is read as a film.
    return !formatForPath(path);
}

QString describedStream(const FilmStream &stream)
{
    return QStringLiteral("stream %1 (%2, %3)")
            .arg(stream.index)
            .arg(stream.language.isEmpty() ? QStringLiteral("no language tag") : stream.language, stream.codec);
}

bool loadReference(const QString &path, int stream, bool audioOnly, double framesPerSecond, ReferenceCues *reference)
{
    if (isFilmPath(path)) {
        if (!inputFileExists(path))
            return false;
        reportProgress(QLatin1StringView("Reference: ") + path);
        return loadFilm(path, stream, audioOnly, reference);
    }
    LoadedInput loaded;
    if (!checkAndLoad(path, QLatin1StringView("Reference: "), &loaded)
        || !settleFrameRate(&loaded, framesPerSecond, FrameRateFrom::Option))
        return false;
    reference->spans = readCueSpans(*loaded.format, loaded.loaded.text, whiteSpaceFor(loaded.loaded.encoding),
                                    loaded.framesPerSecond)
                               .spans;
    return true;
}
