#include "reference/reference.h"

#include "formats/formats.h"
#include "input/input_checks.h"
#include "reference/cue_spans.h"
#include "reference/film_reference.h"

bool isFilmPath(const QString &path)
{
    return !formatForPath(path);
}

bool loadReference(const QString &path, int stream, std::vector<CueSpan> *spans)
{
    if (isFilmPath(path))
        return inputFileExists(path) && loadFilmReference(path, stream, spans);
    LoadedInput reference;
    if (!checkAndLoad(path, QLatin1StringView("Reference: "), &reference))
        return false;
    *spans = readCueSpans(*reference.format, reference.loaded.text, reference.loaded.encoding).spans;
    return true;
}
