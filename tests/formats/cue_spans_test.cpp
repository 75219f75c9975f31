// The cue spans tgsync reads from each format, as its rewriter reports them.
#include "formats/formats.h"
#include "formats/cue_spans.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The spans as "start-end" in seconds, a made-up end marked with "?".
std::string spansOf(const char *extension, const char *text, double *offsetMs = nullptr)
{
    const SubtitleFormat *format = formatWithExtension(QString::fromLatin1(extension));
    if (!format)
        return std::string("no format ") + extension;
    const CueTimes times = readCueSpans(*format, QString::fromLatin1(text), WhiteSpace::Ascii);
    if (offsetMs)
        *offsetMs = times.offsetMs;
    QString shown;
    for (const CueSpan &span : times.spans) {
        if (!shown.isEmpty())
            shown += u' ';
        shown += QString::number(span.start) + u'-' + QString::number(span.end) + (span.hasEnd ? QString() : QStringLiteral("?"));
    }
    return shown.toStdString();
}

TEST(ReadCueSpans, EveryFormat)
{
    const struct
    {
        const char *format;
        const char *text;
        const char *spans;
        double offsetMs;
    } cases[] = {
        {"srt", "1\n00:00:01,000 --> 00:00:02,000\na\n\n2\n00:00:10,000 --> 00:00:12,500\nb\n", "1-2 10-12.5", 0},
        // An end before the start shows nothing: the span is empty, not reversed.
        {"srt", "00:00:05,000 --> 00:00:04,000\n", "5-5", 0},
        // Only the start readable: shown until the next cue, at most 5 s.
        {"srt", "00:00:01,000 --> soon\n\n00:00:03,000 --> later\n\n00:00:20,000 --> 00:00:21,000\n",
         "1-3? 3-8? 20-21", 0},
        // Cues in any order come out sorted by their starts.
        {"srt", "00:00:10,000 --> 00:00:11,000\n\n00:00:01,000 --> 00:00:02,000\n", "1-2 10-11", 0},
        {"ass", "[Events]\nFormat: Layer, Start, End, Text\nDialogue: 0,0:00:01.00,0:00:02.00,a\n", "1-2", 0},
        // The end may stand before the start: the span still runs start to end.
        {"ass",
         "[Events]\nFormat: Layer, End, Start, Text\n"
         "Dialogue: 0,0:00:02.00,0:00:01.00,a\nDialogue: 0,0:00:12.00,0:00:10.00,b\n"
         "Dialogue: 0,0:00:22.00,0:00:20.00,c\n",
         "1-2 10-12 20-22", 0},
        {"ssa", "[Events]\nDialogue: Marked=0,0:00:01.00,0:00:02.00,Default,,0,0,0,,a\n", "1-2", 0},
        // The index gives starts only; its own offset moves the times below it.
        {"idx",
         "timestamp: 00:00:01:000, filepos: 000000000\ndelay: 00:00:10:000\n"
         "timestamp: 00:00:01:000, filepos: 000000800\ntimestamp: 00:00:30:000, filepos: 000001000\n",
         "1-6? 11-16? 40-45?", 10000},
        {"idx", "time offset: 0\ntimestamp: 00:00:01:000, filepos: 000000000\n", "1-6?", 0},
        // Timed text: each sample shows until the next; an empty one clears the
        // screen and is no cue; the last sample has no end of its own.
        {"ttxt",
         "<TextSample sampleTime=\"00:00:00.000\" text=\"\"></TextSample>\n"
         "<TextSample sampleTime=\"00:00:01.000\" text=\"a\"></TextSample>\n"
         "<TextSample sampleTime=\"00:00:02.000\" text=\"\"></TextSample>\n"
         "<TextSample sampleTime=\"00:00:03.000\" xml:space=\"preserve\">b</TextSample>\n"
         "<TextSample sampleTime=\"00:00:04.000\" xml:space=\"preserve\">c</TextSample>\n"
         "<TextSample sampleTime=\"00:00:06.000\" xml:space=\"preserve\"></TextSample>\n"
         "<TextSample sampleTime=\"00:00:07.000\"/>\n"
         "<TextSample sampleTime=\"00:00:08.000\">d</TextSample>\n",
         "1-2 3-4 4-6 8-13?", 0},
        {"vtt", "WEBVTT\n\n00:01.000 --> 00:02.000\n<00:01.500>a\n\n00:00:03.000 --> 00:00:04.000 align:start\nb\n",
         "1-2 3-4", 0},
        {"srt", "no cues here\n", "", 0},
    };
    for (const auto &c : cases) {
        double offsetMs = -1;
        EXPECT_EQ(spansOf(c.format, c.text, &offsetMs), c.spans) << c.format << ":\n" << c.text;
        EXPECT_EQ(offsetMs, c.offsetMs) << c.format << ":\n" << c.text;
    }
}

} // namespace
