// Writes large, deterministic subtitle files in five formats:
//   generate_inputs FOLDER CUES
// gives FOLDER/big.srt, big.ass, big.idx, big.ttxt and big.vtt with CUES cues each,
// and, up to 200,000 cues, hostile SubRip files of a similar scale:
// line.srt (one line of CUES * 250 bytes), lf.srt (CUES * 5 line feeds),
// empty.srt (CUES * 5 cues without text) and random.srt (CUES * 90 random
// bytes), and a pair for tgsync: sync-reference.srt, CUES cues timed like a
// film's dialogue, and sync-input.vtt, the same cues as a 25 fps release
// shown at 23.976 fps would time them, 83 s late; sync-drift-reference.srt
// and sync-drift-input.srt, the same cues 3 s later and at t / 1.001 (found
// at speed 1.001 and delay 3 s), and sync-jittered-input.srt, the drift's
// input with every time moved by up to 100 ms either way;
// sync-translated-input.srt, a translation of the reference (its own
// segmentation, its starts up to 450 ms away), 2.5 s late; and,
// up to 200,000 cues, sync-piled-reference.srt and sync-piled-input.srt,
// CUES cues all starting at one instant, 3 s apart.
//   generate_inputs FOLDER CUES sync
// writes the tgsync pairs alone.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char *const kLines[] = {
    "The tide comes in twice a day, they say.",
    "Then set your watch by it,",
    "not by the clock on the pier.",
    "Où est le phare ? — Là-bas, derrière les rochers.",
    "I never said that. I said: maybe.",
    "- Who's there?\n- Only the wind.",
};

// Times stay below 24 hours: a wrapped index keeps every time readable.
long long startMs(long long cue)
{
    return (cue * 430) % 86000000;
}

std::string clock(long long ms, char separator, bool subStation)
{
    char buf[32];
    const long long h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, f = ms % 1000;
    if (subStation)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld.%02lld", h, m, s, f / 10);
    else
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld%c%03lld", h, m, s, separator, f);
    return buf;
}

// Picks one or two text lines for a cue, the same for every run.
std::string textOf(long long cue, const char *lineEnd)
{
    std::string text = kLines[cue % 6];
    const std::string end = lineEnd;
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += end.size())
        text.replace(at, 1, end);
    if (cue % 3 == 0)
        text += std::string(lineEnd) + kLines[(cue / 3) % 6 == 5 ? 0 : (cue / 3) % 6];
    return text;
}

bool writeFile(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "sync")) {
        std::fprintf(stderr, "usage: generate_inputs FOLDER CUES [sync]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long long cues = std::atoll(argv[2]);
    std::string srt, ass, idx, ttxt, vtt = "WEBVTT\r\n\r\n";
    ass = "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize\r\n"
          "Style: Default,Arial,20\r\n\r\n[Events]\r\n"
          "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";
    idx = "# VobSub index file, v7 (do not modify this line!)\r\nsize: 720x480\r\ntime offset: 0\r\n"
          "id: en, index: 0\r\n";
    ttxt = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<TextStream version=\"1.1\">\r\n"
           "<TextStreamHeader width=\"400\" height=\"60\">\r\n<TextSampleDescription>\r\n"
           "</TextSampleDescription>\r\n</TextStreamHeader>\r\n";
    for (long long cue = 0; cue < cues; ++cue) {
        const long long start = startMs(cue), end = start + 380;
        srt += std::to_string(cue + 1) + "\r\n" + clock(start, ',', false) + " --> " + clock(end, ',', false)
                + "\r\n" + textOf(cue, "\r\n") + "\r\n\r\n";
        ass += "Dialogue: 0," + clock(start, '.', true) + "," + clock(end, '.', true)
                + ",Default,,0,0,0,," + textOf(cue, "\\N") + "\r\n";
        char filepos[16];
        std::snprintf(filepos, sizeof filepos, "%09llX", cue * 2048);
        idx += "timestamp: " + clock(start, ':', false) + ", filepos: " + filepos + "\r\n";
        vtt += std::to_string(cue + 1) + "\r\n" + clock(start, '.', false) + " --> " + clock(end, '.', false)
                + " line:90%\r\n" + textOf(cue, "\r\n") + "\r\n\r\n";
        ttxt += "<TextSample sampleTime=\"" + clock(start, '.', false) + "\" xml:space=\"preserve\">"
                + textOf(cue, " ") + "</TextSample>\r\n";
    }
    ttxt += "</TextStream>\r\n";
    const bool syncOnly = argc == 4;
    bool ok = syncOnly
            || (writeFile(dir + "/big.srt", srt) && writeFile(dir + "/big.ass", ass)
                && writeFile(dir + "/big.idx", idx) && writeFile(dir + "/big.ttxt", ttxt)
                && writeFile(dir + "/big.vtt", vtt));
    if (ok && !syncOnly && cues <= 200000) {
        std::string line(size_t(cues) * 250, 'x');
        for (size_t at = 100; at + 5 < line.size(); at += 100000)
            line.replace(at, 5, " --> ");
        std::string empty;
        for (long long cue = 0; cue < cues * 5; ++cue)
            empty += std::to_string(cue + 1) + "\r\n" + clock(startMs(cue), ',', false) + " --> "
                    + clock(startMs(cue) + 1, ',', false) + "\r\n\r\n";
        std::string random(size_t(cues) * 90, ' ');
        unsigned long long state = 88172645463325252ull;
        for (char &c : random) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            c = char(state & 0xff);
        }
        random[0] = 'x';
        ok = writeFile(dir + "/line.srt", line) && writeFile(dir + "/lf.srt", std::string(size_t(cues) * 5, '\n'))
                && writeFile(dir + "/empty.srt", empty) && writeFile(dir + "/random.srt", random);
    }
    if (ok) {
        std::string reference, input = "WEBVTT\r\n\r\n", drift, jittered;
        unsigned long long state = 2463534242ull;
        unsigned long long jitterState = 88172645463325252ull;
        const auto jitter = [&] {
            jitterState ^= jitterState << 13;
            jitterState ^= jitterState >> 7;
            jitterState ^= jitterState << 17;
            return (long long)(jitterState % 201) - 100;
        };
        const auto next = [&](long long below) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return (long long)(state % (unsigned long long)below);
        };
        long long t = 61000;
        for (long long cue = 0; cue < cues; ++cue) {
            const long long length = 1000 + next(2500);
            const long long gap = 200 + next(next(6) == 0 ? 8000 : 1500); // a day holds 20,000 cues
            const long long late = (t * 25000 + 23976 / 2) / 23976 + 83000;
            const long long lateEnd = ((t + length) * 25000 + 23976 / 2) / 23976 + 83000;
            reference += std::to_string(cue + 1) + "\r\n" + clock(t, ',', false) + " --> "
                    + clock(t + length, ',', false) + "\r\n" + textOf(cue, "\r\n") + "\r\n\r\n";
            input += clock(late, '.', false) + " --> " + clock(lateEnd, '.', false) + "\r\n" + textOf(cue + 1, "\r\n")
                    + "\r\n\r\n";
            const long long slow = (t * 1000 + 1001 / 2) / 1001; // the reference's t + 3 s at speed 1.001 and 3 s
            const long long slowEnd = ((t + length) * 1000 + 1001 / 2) / 1001;
            drift += std::to_string(cue + 1) + "\r\n" + clock(slow, ',', false) + " --> " + clock(slowEnd, ',', false)
                    + "\r\n" + textOf(cue, "\r\n") + "\r\n\r\n";
            const long long jitteredStart = slow + jitter();
            const long long jitteredEnd = std::max(jitteredStart, slowEnd + jitter());
            jittered += std::to_string(cue + 1) + "\r\n" + clock(jitteredStart, ',', false) + " --> "
                    + clock(jitteredEnd, ',', false) + "\r\n" + textOf(cue, "\r\n") + "\r\n\r\n";
            t += length + gap;
        }
        ok = writeFile(dir + "/sync-reference.srt", reference) && writeFile(dir + "/sync-input.vtt", input)
                && writeFile(dir + "/sync-drift-input.srt", drift)
                && writeFile(dir + "/sync-jittered-input.srt", jittered);
        // The drift's reference: the same cues 3 s later.
        std::string later;
        t = 61000;
        state = 2463534242ull;
        for (long long cue = 0; cue < cues; ++cue) {
            const long long length = 1000 + next(2500);
            const long long gap = 200 + next(next(6) == 0 ? 8000 : 1500);
            later += std::to_string(cue + 1) + "\r\n" + clock(t + 3000, ',', false) + " --> "
                    + clock(t + length + 3000, ',', false) + "\r\n" + textOf(cue, "\r\n") + "\r\n\r\n";
            t += length + gap;
        }
        ok = ok && writeFile(dir + "/sync-drift-reference.srt", later);

        // A translation of the reference, 2.5 s late: segmented anew (one
        // cue in twenty dropped, one in ten merged with the next, one long
        // cue in four split), half the starts moved by up to 150 ms, the
        // others by 150 to 450 ms, either way.
        std::string translated;
        t = 61000;
        state = 2463534242ull;
        unsigned long long own = 521288629ull;
        const auto draw = [&](long long below) {
            own ^= own << 13;
            own ^= own >> 7;
            own ^= own << 17;
            return (long long)(own % (unsigned long long)below);
        };
        long long number = 0;
        const auto add = [&](long long start, long long end, long long cue) {
            const long long moved = (draw(2) == 0 ? draw(150) : 150 + draw(300)) * (draw(2) == 0 ? -1 : 1);
            translated += std::to_string(++number) + "\r\n" + clock(start + moved + 2500, ',', false) + " --> "
                    + clock(std::max(start + moved + 500, end + draw(401) - 200) + 2500, ',', false) + "\r\n{\\i1}"
                    + textOf(cue + 2, "\r\n") + "{\\i0}\r\n\r\n";
        };
        long long pendingStart = -1;
        for (long long cue = 0; cue < cues; ++cue) {
            const long long length = 1000 + next(2500);
            const long long gap = 200 + next(next(6) == 0 ? 8000 : 1500);
            const long long r = draw(100);
            if (pendingStart >= 0) {
                add(pendingStart, t + length, cue);
                pendingStart = -1;
            } else if (r < 10 && gap < 1000) {
                pendingStart = t;
            } else if (r < 15) {
            } else if (r < 40 && length > 1500) {
                const long long middle = t + length * (35 + draw(30)) / 100;
                add(t, middle, cue);
                add(middle + 40, t + length, cue);
            } else {
                add(t, t + length, cue);
            }
            t += length + gap;
        }
        ok = ok && writeFile(dir + "/sync-translated-input.srt", translated);
    }
    if (ok && cues <= 200000) {
        std::string reference, input;
        for (long long cue = 0; cue < cues; ++cue) {
            reference += std::to_string(cue + 1) + "\r\n" + clock(100000, ',', false) + " --> "
                    + clock(101000 + cue % 1000, ',', false) + "\r\n" + textOf(cue, "\r\n") + "\r\n\r\n";
            input += std::to_string(cue + 1) + "\r\n" + clock(103000, ',', false) + " --> "
                    + clock(104000 + cue % 1000, ',', false) + "\r\n" + textOf(cue, "\r\n") + "\r\n\r\n";
        }
        ok = writeFile(dir + "/sync-piled-reference.srt", reference) && writeFile(dir + "/sync-piled-input.srt", input);
    }
    if (!ok)
        std::fprintf(stderr, "cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
