// Times tgsync's search alone, without starting a process or reading files:
//   sync_search RUNS REFERENCE INPUT
// prints the median milliseconds of RUNS searches and what they found.
#include "formats/cue_spans.h"
#include "formats/formats.h"
#include "input/loader.h"
#include "sync/alignment.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Loads a subtitle file and reads its cue spans, in the order the reader gives them; if the file
// cannot be loaded or its path matches no known format, the program exits with status 2.
std::vector<CueSpan> spansOf(const char *path)
{
    const QString name = QString::fromLocal8Bit(path);
    DecodedText loaded;
    const SubtitleFormat *format = formatForPath(name);
    if (loadText(name, &loaded) != LoadStatus::Loaded || !format)
        std::exit(2);
    return readCueSpans(*format, loaded.text, whiteSpaceFor(loaded.encoding)).spans;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: sync_search RUNS REFERENCE INPUT\n");
        return 2;
    }
    // At least one run, even when RUNS is zero or not a number, so that ms is never empty and the
    // median read below always exists.
    const int runs = std::max(1, std::atoi(argv[1]));
    const std::vector<CueSpan> reference = spansOf(argv[2]);
    const std::vector<CueSpan> input = spansOf(argv[3]);
    std::vector<double> ms;
    Alignment found;
    // Each run repeats the same search, and found keeps the last run's result.
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        found = alignCues(reference, input);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // Sorting gives the median at index size / 2; with 4 runs that is index 2, the upper of the
    // two middle times.
    std::sort(ms.begin(), ms.end());
    // Prints the median ms, both cue counts, the speed, the delay in ms and the matched cues.
    std::printf("%.3f %zu %zu %.10f %.3f %d\n", ms[ms.size() / 2], reference.size(), input.size(), found.speed,
                found.delaySeconds * 1000, found.matchedCues);
    return 0;
}
