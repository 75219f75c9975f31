// libFuzzer target: tgsync's reading and search on arbitrary files. The
// first byte picks the formats of the two files, the second where the data
// splits into reference and input; readCueSpans reads both and alignCues
// aligns them, which must end with a finite mapping and sane counts.
#include "formats/cue_spans.h"
#include "formats/formats.h"
#include "sync/alignment.h"

#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::vector<SubtitleFormat> &formats = subtitleFormats();
    const SubtitleFormat &referenceFormat = formats[data[0] % formats.size()];
    const SubtitleFormat &inputFormat = formats[(data[0] / formats.size()) % formats.size()];
    const std::size_t split = 2 + (size - 2) * data[1] / 255;
    const auto text = [](const std::uint8_t *from, std::size_t count) {
        return QString::fromLatin1(reinterpret_cast<const char *>(from), qsizetype(count));
    };
    const CueTimes reference = readCueSpans(referenceFormat, text(data + 2, split - 2), WhiteSpace::Ascii);
    const CueTimes input = readCueSpans(inputFormat, text(data + split, size - split), WhiteSpace::Ascii);
    const Alignment a = alignCues(reference.spans, input.spans);
    const char *why = nullptr;
    const bool convincing = isConvincing(a, int(reference.spans.size()), &why);
    const bool sane = a.matchedCues >= 0 && a.matchedCues <= a.comparedCues && a.comparedCues <= a.inputCues
                      && (a.matchedCues == 0 || !a.parts.empty());
    if (!sane || (convincing && !(std::isfinite(a.speed) && a.speed > 0 && std::isfinite(a.delaySeconds)))) {
        std::fprintf(stderr, "alignment broken: speed %g delay %g matched %d of %d (%d)\n", a.speed, a.delaySeconds,
                     a.matchedCues, a.comparedCues, a.inputCues);
        std::abort();
    }
    return 0;
}
