// The rewriters on single lines and small texts, without files.
#include "formats/formats.h"
#include "formats/text_editor.h"
#include "input/text_encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace {

struct RewriteCase
{
    const char *format; // the extension of its row in the routing table
    double speed;
    double delayMs;
    const char *input;
    const char *output;
};

// SubStation lines are rewritten as lines of the [Events] section, the only
// one whose lines move.
std::string rewrite(const char *extension, double speed, double delayMs, const QString &input,
                    TextEncoding encoding = TextEncoding::EightBit)
{
    const SubtitleFormat *format = formatWithExtension(QString::fromLatin1(extension));
    if (!format)
        return "no format " + std::string(extension);
    const TimeMapping mapping{speed, delayMs};
    const bool subStation = format->rewrite == formatWithExtension(u"ass")->rewrite;
    const QString events = QStringLiteral("[Events]\n");
    const QString text = format->rewrite(subStation ? events + input : input, {mapping, whiteSpaceFor(encoding)}).text;
    return (subStation && text.startsWith(events) ? text.sliced(events.size()) : text).toStdString();
}

std::string rewrite(const char *extension, double speed, double delayMs, const char *input)
{
    return rewrite(extension, speed, delayMs, QString::fromLatin1(input));
}

TEST(Rewriters, LinesOfEachFormat)
{
    const RewriteCase cases[] = {
        {"srt", 1, 1500, "00:00:12,480 --> 00:00:14,000", "00:00:13,980 --> 00:00:15,500"},
        {"srt", 0.5, 0, "00:00:12,480 --> 00:00:14,000", "00:00:06,240 --> 00:00:07,000"},
        {"srt", 1, 0, "00:00:12.480 --> 00:00:14.000", "00:00:12,480 --> 00:00:14,000"},
        {"srt", 1, 0, "00:00:01,000  -->  00:00:02,000", "00:00:01,000 --> 00:00:02,000"},
        {"srt", 1, 0, "\t 0:00:01,000 --> 0:00:02,000 \t", "00:00:01,000 --> 00:00:02,000"},
        {"srt", 1, 0, "00:00:01,000 --> 00:00:02,000\tX1:1", "00:00:01,000 --> 00:00:02,000\tX1:1"},
        {"srt", 1, 0, "a --> b --> c", "a --> b --> c"},
        {"srt", 1, 0, " --> ", " --> "},
        {"srt", 1, 0, "00:00:01,000 --> --> ", "00:00:01,000 --> --> "}, // two arrows
        // the arrow with blanks, tabs or nothing around it
        {"srt", 1, 1000, "00:00:01,000-->00:00:02,000", "00:00:02,000 --> 00:00:03,000"},
        {"srt", 1, 1000, "00:00:01,000\t-->\t00:00:02,000", "00:00:02,000 --> 00:00:03,000"},
        {"srt", 1, 1000, "00:00:01,000 -->00:00:02,000 X1:40", "00:00:02,000 --> 00:00:03,000 X1:40"},
        {"srt", 1, 1000, "00:00:01,000--> 00:00:02,000\tX1:40", "00:00:02,000 --> 00:00:03,000\tX1:40"},
        {"srt", 1, 1000, "0:00:01.5-->0:00:02,25", "00:00:02,500 --> 00:00:03,250"},
        {"srt", 1, 1000, "00:00:01,000--->00:00:02,000", "00:00:01,000--->00:00:02,000"},
        {"srt", 1, 1000, "00:00:01,000 --> 00:00:02,000 -->", "00:00:01,000 --> 00:00:02,000 -->"},
        // one side a time: retimed where the arrow stands between blanks
        {"srt", 1, 1000, "00:00:01,000 --> soon", "00:00:02,000 --> soon"},
        {"srt", 1, 1000, "00:00:01,000-->soon", "00:00:01,000-->soon"},
        {"srt", 1, 1000, "look-->00:00:01,000", "look-->00:00:01,000"},
        {"srt", 1, 1000, "look-->there", "look-->there"},
        {"srt", 1, 1000, "<!-- 00:00:01,000 -->", "<!-- 00:00:01,000 -->"},
        // hours past 23 and of any number of digits, and half milliseconds
        {"srt", 1, 1000, "24:30:00,000 --> 100:00:00,000", "24:30:01,000 --> 100:00:01,000"},
        {"srt", 1, 0.5, "00:00:01,000 --> 00:00:02,000", "00:00:01,001 --> 00:00:02,001"},
        {"srt", 1, 234.5, "00:00:01,000 --> 00:00:02,000", "00:00:01,235 --> 00:00:02,235"},
        {"ass", 1, 234.5, "Dialogue: 0,0:00:01.00,24:00:02.00,x", "Dialogue: 0,0:00:01.24,24:00:02.24,x"},
        {"idx", 1, 0.5, "timestamp: 24:00:01:000, filepos: 0", "timestamp: 24:00:01:001, filepos: 0"},
        {"idx", 0.5, 0, "delay: 00:00:00:001\ntimestamp: 00:00:00:001", "# delay: 00:00:00:001\ntimestamp: 00:00:00:002"},
        {"ttxt", 1, 0.5, "<TextSample sampleTime=\"25:00:01.000\"/>", "<TextSample sampleTime=\"25:00:01.001\"/>"},
        {"srt", 1, 0, "00:00:01,000 -->", "00:00:01,000 -->"},
        {"srt", 1, 1000, "\n\n00:00:01,000 --> x\n\n", "\n\n00:00:02,000 --> x\n\n"},
        {"ass", 1, 1500, "Dialogue: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,Hello, world",
         "Dialogue: 0,0:00:03.00,0:00:05.50,Default,,0,0,0,,Hello, world"},
        {"ass", 2, 0, "Dialogue: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,Hi",
         "Dialogue: 0,0:00:03.00,0:00:08.00,Default,,0,0,0,,Hi"},
        {"ass", 1, 250, "Dialogue: 0, 0:00:01.50, 0:00:04.00,Default,,0,0,0,,Hi",
         "Dialogue: 0,0:00:01.75,0:00:04.25,Default,,0,0,0,,Hi"},
        {"ass", 1, 1500, "Comment: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,note",
         "Comment: 0,0:00:03.00,0:00:05.50,Default,,0,0,0,,note"},
        {"ass", 1, 0, "Dialogue: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,Hi",
         "Dialogue: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,Hi"},
        // the old start text stands inside the old end text
        {"ass", 1, 1000, "Dialogue: 0,0:00:01.00,10:00:01.00,D,,0,0,0,,x",
         "Dialogue: 0,0:00:02.00,10:00:02.00,D,,0,0,0,,x"},
        {"ass", 1, 1000, "Dialogue:0,0:00:01.00,0:00:02.00", "Dialogue:0,0:00:02.00,0:00:03.00"},
        {"ass", 1, 1000, "Dialogue: 0,0:00:01.00,0:00:02.00   ", "Dialogue: 0,0:00:02.00,0:00:03.00   "},
        {"ass", 1, 1000, "Dialogue: 0,,", "Dialogue: 0,,"},
        {"ass", 1, 1000, "Dialogue:", "Dialogue:"},
        {"ass", 1, 5.1, "Dialogue: 0,0:00:01.50,0:00:01.50,x", "Dialogue: 0,0:00:01.51,0:00:01.51,x"},
        // milliseconds first (1.5049 s is 1505 ms), then centiseconds half up
        {"ass", 1, 4.9, "Dialogue: 0,0:00:01.50,0:00:01.50,x", "Dialogue: 0,0:00:01.51,0:00:01.51,x"},
        {"ass", 1, 5, "Dialogue: 0,0:00:01.00,0:00:02.00,x", "Dialogue: 0,0:00:01.01,0:00:02.01,x"},
        {"ass", 1, 15, "Dialogue: 0,0:00:01.00,0:00:02.00,x", "Dialogue: 0,0:00:01.02,0:00:02.02,x"},
        {"ass", 1, 4.4, "Dialogue: 0,0:00:01.00,0:00:02.00,x", "Dialogue: 0,0:00:01.00,0:00:02.00,x"},
        // the Format line of [Events] says where the start and end stand
        {"ass", 1, 1000, "[Events]\nFormat: Start, End, Text\nDialogue: 0:00:01.00,0:00:02.00,a, 0:00:01.00",
         "[Events]\nFormat: Start, End, Text\nDialogue: 0:00:02.00,0:00:03.00,a, 0:00:01.00"},
        {"ass", 1, 1000, "[events]\nFormat: Layer, Style, E N D ,start,Text\nDialogue: 0,D,0:00:02.00,0:00:01.00,x",
         "[events]\nFormat: Layer, Style, E N D ,start,Text\nDialogue: 0,D,0:00:03.00,0:00:02.00,x"},
        {"ass", 1, 1000, "[V4+ Styles]\nFormat: Name, Start\n[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,x",
         "[V4+ Styles]\nFormat: Name, Start\n[Events]\nDialogue: 0,0:00:02.00,0:00:03.00,x"},
        {"ass", 1, 1000, "[Events]\nFormat: Layer, Text, Start\nDialogue: 0,a,b,0:00:01.00",
         "[Events]\nFormat: Layer, Text, Start\nDialogue: 0,a,b,0:00:01.00"},
        // only event lines of the [Events] section move, its header known as libass knows it
        {"ass", 1, 1000, "[Script Info]\nComment: 0,0:00:01.00,0:00:02.00,x\nDialogue: 0,0:00:01.00,0:00:02.00,x",
         "[Script Info]\nComment: 0,0:00:01.00,0:00:02.00,x\nDialogue: 0,0:00:01.00,0:00:02.00,x"},
        {"ass", 1, 1000, "[V4+ Styles]\nComment: 0,0:00:01.00,0:00:02.00,x\n[Fonts]\nDialogue: 0,0:00:01.00,0:00:02.00,x",
         "[V4+ Styles]\nComment: 0,0:00:01.00,0:00:02.00,x\n[Fonts]\nDialogue: 0,0:00:01.00,0:00:02.00,x"},
        {"ssa", 1, 1000, "[V4 Styles]\nDialogue: Marked=0,0:00:01.00,0:00:02.00,x\n\t[eVENTS] ; cues\nComment: 0,0:00:01.00,0:00:02.00,x",
         "[V4 Styles]\nDialogue: Marked=0,0:00:01.00,0:00:02.00,x\n\t[eVENTS] ; cues\nComment: 0,0:00:02.00,0:00:03.00,x"},
        {"ass", 1, 1000, "[Aegisub Extradata]\nComment: 0,0:00:01.00,0:00:02.00,x", // a header of no known section
         "[Aegisub Extradata]\nComment: 0,0:00:02.00,0:00:03.00,x"},
        {"ass", 1, 1000, "[Script Info]\n[Aegisub Project Garbage]\nComment: 0,0:00:01.00,0:00:02.00,x",
         "[Script Info]\n[Aegisub Project Garbage]\nComment: 0,0:00:01.00,0:00:02.00,x"},
        {"ass", 1, 1000, "[Script Info]\nFormat: Start, End\n[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,x",
         "[Script Info]\nFormat: Start, End\n[Events]\nDialogue: 0,0:00:02.00,0:00:03.00,x"},
        {"ssa", 1, 1000, "Dialogue: Marked=0,0:00:01.00,0:00:02.00,Default,,0000,0000,0000,,Hi",
         "Dialogue: Marked=0,0:00:02.00,0:00:03.00,Default,,0000,0000,0000,,Hi"},
        {"idx", 1, 1000, "time offset: 00:00:02:000\ntimestamp: 00:00:01:234, filepos: 000000000\n"
                       "delay: 00:00:05:000\n# time offset: 00:00:09:000",
         "# time offset: 00:00:02:000\ntimestamp: 00:00:04:234, filepos: 000000000\n"
         "delay: 00:00:05:000\n# time offset: 00:00:09:000"},
        {"idx", 1, 1000, "timestamp: 00:00:01:234, filepos: 000000000", "timestamp: 00:00:02:234, filepos: 000000000"},
        {"idx", 2, 0, "timestamp: 00:00:01:234, filepos: 000000000", "timestamp: 00:00:02:468, filepos: 000000000"},
        {"idx", 1, 0, "timestamp: 00:00:01:234\ndelay: 00:00:01:000\ndelay: 00:00:01:000\ntimestamp: 00:00:01:234",
         "timestamp: 00:00:01:234\n# delay: 00:00:01:000\ndelay: 00:00:01:000\ntimestamp: 00:00:02:234"},
        {"idx", 1, 0, "  delay: 00:00:01:000", "#   delay: 00:00:01:000"},
        {"idx", 1, 0, "delay: soon:ish\ntimestamp: 00:00:01:234", "# delay: soon:ish\ntimestamp: 00:00:01:234"},
        {"idx", 1, 0, "timestamp:", "timestamp:"},
        {"ttxt", 1, 1500, "<TextSample sampleTime=\"00:00:12.480\">x</TextSample>",
         "<TextSample sampleTime=\"00:00:13.980\">x</TextSample>"},
        {"ttxt", 0.5, 0, "<TextSample sampleTime=\"00:00:12.480\"/>", "<TextSample sampleTime=\"00:00:06.240\"/>"},
        {"ttxt", 1, -500, "<TextSample sampleTime=\"00:00:12.480\"/>", "<TextSample sampleTime=\"00:00:11.980\"/>"},
        {"ttxt", 1, -12480, "<TextSample sampleTime=\"00:00:12.480\"/>", "<TextSample sampleTime=\"00:00:00.000\"/>"},
        {"ttxt", 1, 1000, "<TextSample\tsampleTime=\"00:00:01.000\"/>", "<TextSample\tsampleTime=\"00:00:02.000\"/>"},
        {"ttxt", 1, 1000, "<TextSample/>", "<TextSample/>"},
        {"ttxt", 1, 1000, "<TextSample", "<TextSample"},
        {"ttxt", 1, 1000, "<TextSample x=\"00:00:01.000", "<TextSample x=\"00:00:01.000"},
        {"ttxt", 1, 1000, "<textsample sampleTime=\"00:00:01.000\"/>", "<textsample sampleTime=\"00:00:01.000\"/>"},
        // WebVTT: only the time texts change; hours are kept or left out as they were
        {"vtt", 1, 1500, "WEBVTT\n\n00:01.000 --> 00:02.500 align:start position:10%\nHi",
         "WEBVTT\n\n00:02.500 --> 00:04.000 align:start position:10%\nHi"},
        {"vtt", 1, 0, "WEBVTT\n\n0:00:01.000 \t-->\t00:02.000  line:0\nHi", "WEBVTT\n\n0:00:01.000 \t-->\t00:02.000  line:0\nHi"},
        {"vtt", 1, 3600000, "00:01.000 --> 00:02.000", "01:00:01.000 --> 01:00:02.000"},
        {"vtt", 1, -3600000, "001:00:01.000 --> 12345:00:00.000", "000:00:01.000 --> 12344:00:00.000"},
        {"vtt", 1, -5000, "00:01.000 --> 01:00:02.000", "00:00.000 --> 00:59:57.000"},
        {"vtt", 1, 1000, "60:00.000 --> 00:02.000\n00:60.000 --> 00:02.000\n00:01.0000 --> 00:02.000",
         "60:00.000 --> 00:02.000\n00:60.000 --> 00:02.000\n00:01.0000 --> 00:02.000"},
        // what browsers reject is read as ffmpeg reads it and written in valid shape
        {"vtt", 1, 1000, "0:01.000 --> 00:02.000\n00:01.00 --> 00:02.000", "00:02.000 --> 00:03.000\n00:02.000 --> 00:03.000"},
        {"vtt", 1, 1000, "0:0:0.210 --> 0:0:1.130", "0:00:01.210 --> 0:00:02.130"},
        {"vtt", 1, 1000, "00:0.120 --> 00:1.5 line:0", "00:01.120 --> 00:02.500 line:0"},
        {"vtt", 1, 1000, "00:0.120-->1:2:3.4", "00:01.120-->1:02:04.400"},
        {"vtt", 1, 0, "0:0:0.210 --> 0:0:1.130\n<0:0:0.5>x", "0:0:0.210 --> 0:0:1.130\n<0:0:0.5>x"},
        {"vtt", 1, 0.4, "00:0.120 --> 00:1.5", "00:0.120 --> 00:1.5"}, // the same milliseconds: left as it stood
        // one time of the line moves: both are written in valid shape
        {"vtt", 1, -2500, "0:0:0.0 --> 0:0:0.570", "0:00:00.000 --> 0:00:00.000"},
        {"vtt", 2, 0, "00:0.0 --> 00:1.5\n00:00.000 --> 00:01.000", "00:00.000 --> 00:03.000\n00:00.000 --> 00:02.000"},
        {"vtt", 1, 1000, "0:0:0.210 --> 0:0:1.130\n<0:0:0.5>x", "0:00:01.210 --> 0:00:02.130\n<0:0:0.5>x"},
        {"vtt", 1, 1000, "00:01.000 --> 00:02.000\n<00:1.500>x", "00:02.000 --> 00:03.000\n<00:1.500>x"},
        // an end time followed at once by the settings or another character
        {"vtt", 1, 1000, "00:01.000 --> 00:04.000align:start", "00:02.000 --> 00:05.000align:start"},
        {"vtt", 1, 1000, "00:01.000-->00:04.000", "00:02.000-->00:05.000"},
        {"vtt", 1, 1000, "00:01.000 --> 00:04.000:", "00:02.000 --> 00:04.000:"}, // a colon: no time
        {"vtt", 1, 1000, "00:01.000 --> 00:18.60:08:53.375", "00:02.000 --> 00:18.60:08:53.375"},
        {"vtt", 1, 1000, "00:01.000 --> 00:04.0001", "00:02.000 --> 00:04.0001"},
        {"vtt", 1, 1000, "00:01.000 --> 00:04.000.5", "00:02.000 --> 00:05.000.5"},
        // hours of any number of digits, within the written range
        {"vtt", 1, 1000, "1234567890:00:01.000 --> 1234567890:00:02.000\n<1234567890:00:01.500>a",
         "1234567890:00:02.000 --> 1234567890:00:03.000\n<1234567890:00:02.500>a"},
        {"vtt", 1, 1000, "000000000000000000000000001:00:00.000 --> 00:01.000",
         "000000000000000000000000001:00:01.000 --> 00:02.000"},
        {"vtt", 1, 1000, "2501999792:59:00.000 --> 2501999792:59:00.001",
         "2501999792:59:00.000 --> 2501999792:59:00.001"},
        {"vtt", 1, 234.5, "00:01.000 --> 00:02.000", "00:01.235 --> 00:02.235"},
        {"vtt", 1, 1000, "00:01.000 --> 00:02,000", "00:02.000 --> 00:02,000"},
        {"vtt", 1, 1000, "1\n00:01.000 --> 00:02.000\n<v A><00:01.500>one <00:01.800>two</v>\n\nNOTE <00:01.000>",
         "1\n00:02.000 --> 00:03.000\n<v A><00:02.500>one <00:02.800>two</v>\n\nNOTE <00:01.000>"},
        {"vtt", 1, 1000, "00:01.000 --> 00:02.000\ntext\n00:03.000 --> 00:04.000\nmore",
         "00:02.000 --> 00:03.000\ntext\n00:04.000 --> 00:05.000\nmore"},
        {"vtt", 1, 1000, "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:900000,LOCAL:00:00:00.000\n\nSTYLE\n::cue { color: red }\n\n"
                         "REGION\nid:r1 width:40%\n\nNOTE 00:01.000 --> nothing\n",
         "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:900000,LOCAL:00:00:00.000\n\nSTYLE\n::cue { color: red }\n\n"
         "REGION\nid:r1 width:40%\n\nNOTE 00:01.000 --> nothing\n"},
        // SBV: two times and a comma; each keeps its hour digits, or grows
        {"sbv", 1, 1500, "0:00:01.000,0:00:04.000", "0:00:02.500,0:00:05.500"},
        {"sbv", 2, 0, "0:00:01.250,0:00:04.000", "0:00:02.500,0:00:08.000"},
        {"sbv", 1, 1000, "00:00:01.000,00:59:59.500", "00:00:02.000,01:00:00.500"},
        {"sbv", 1, 3600000, "9:00:00.000,0:59:59.999", "10:00:00.000,1:59:59.999"},
        {"sbv", 1, 0.5, "0:00:01.000,0:00:02.000", "0:00:01.001,0:00:02.001"},
        {"sbv", 1, -5000, "0:00:01.000,0:00:06.000", "0:00:00.000,0:00:01.000"},
        {"sbv", 1, 1000, "0:00:01.5,0:00:02.25", "0:00:02.500,0:00:03.250"},
        {"sbv", 1, 1000, " 0:00:01.000 ,\t0:00:02.000 ", " 0:00:02.000 ,\t0:00:03.000 "},
        {"sbv", 1, 1000, "0:00:13.f89,0:00:15.489", "0:00:13.f89,0:00:15.489"}, // one side broken: no timing line
        {"sbv", 1, 1000, "0:00:01.000,0:00:02.000,", "0:00:01.000,0:00:02.000,"},
        {"sbv", 1, 1000, "At 0:00:01.000, then 0:00:02.000", "At 0:00:01.000, then 0:00:02.000"},
        {"sbv", 1, 1000, "0:00:01.000,0:00:02.000\n>> ALICE: Hi,[br]0:00:01.000\n\n0:00:03.000,0:00:04.000",
         "0:00:02.000,0:00:03.000\n>> ALICE: Hi,[br]0:00:01.000\n\n0:00:04.000,0:00:05.000"},
        // LRC: the stamps that begin a line, each in its own shape, and the word stamps after them
        {"lrc", 1, 1500, "[00:12.00]Line 1", "[00:13.50]Line 1"},
        {"lrc", 1, 1500, "[00:12.345]Line 1", "[00:13.845]Line 1"},
        {"lrc", 1, 0.5, "[00:01.000][00:02.00][00:03.0][00:04]x", "[00:01.001][00:02.00][00:03.0][00:04]x"},
        {"lrc", 1, 5, "[00:01.000][00:02.00][00:03.0][00:04]x", "[00:01.005][00:02.01][00:03.0][00:04]x"},
        {"lrc", 1, 500, "[00:01.000][00:02.00][00:03.0][00:04]x", "[00:01.500][00:02.50][00:03.5][00:05]x"},
        {"lrc", 2, 0, "[00:01.67][01:17.87]Lately", "[00:03.34][02:35.74]Lately"},
        {"lrc", 1, 3600000, "[59:00.00]a\n[1:02:03.45]b\n[0:59:00.00]c", "[119:00.00]a\n[2:02:03.45]b\n[1:59:00.00]c"},
        {"lrc", 1, 1000, "[-00:06.84]a\n[-00:00.50]b", "[00:00.00]a\n[00:00.50]b"},
        {"lrc", 1, 1000, " [00:01.00] [00:02.00] text", " [00:02.00] [00:03.00] text"},
        {"lrc", 1, 1000, "[00:01.00]<00:01.00>word <00:01.50>word<00:02.00>", "[00:02.00]<00:02.00>word <00:02.50>word<00:03.00>"},
        {"lrc", 1, 1000, "[ar:Artist]\n[offset:+500]\n[length:03:20]\n[00:60.00]x\n[0:01.00]y\n[00:1.00]z",
         "[ar:Artist]\n[offset:+500]\n[length:03:20]\n[00:60.00]x\n[0:02.00]y\n[00:1.00]z"},
        {"lrc", 1, 1000, "[00:01.00][ar:x][00:02.00]y", "[00:02.00][ar:x][00:02.00]y"}, // a tag ends the stamps
        {"lrc", 1, 1000, "text [00:01.00] <00:02.00>\n<00:03.00>x", "text [00:01.00] <00:02.00>\n<00:03.00>x"},
        {"lrc", 1, 1000, "[00:01.0000]x\n[00:01.00", "[00:01.0000]x\n[00:01.00"},
        {"lrc", 1, 1000, "[00:01.00]a <-00:01.00> <00:01.00", "[00:02.00]a <-00:01.00> <00:01.00"},
        // SAMI: the milliseconds of Start and End in each SYNC tag, in any case, quoted or not
        {"smi", 1, 1500, "<SYNC Start=1000><P Class=KRCC>a", "<SYNC Start=2500><P Class=KRCC>a"},
        {"sami", 2, 0.5, "<sync start=\"9209\"><p>a</p></sync>", "<sync start=\"18419\"><p>a</p></sync>"},
        {"smi", 1, 1000, "<Sync\tEnd = '3000' START=1000>", "<Sync\tEnd = '4000' START=2000>"},
        {"smi", 1, -5000, "<SYNC Start=1000 End=9000>", "<SYNC Start=0 End=4000>"},
        {"smi", 1, 1000, "<SYNC Start=99999999999>", "<SYNC Start=100000000999>"},
        {"smi", 1, 1000, "<SYNC Start=-100><SYNC Start=x><SYNC DataStart=5><SYNCHRO Start=5>",
         "<SYNC Start=-100><SYNC Start=x><SYNC DataStart=5><SYNCHRO Start=5>"},
        {"smi", 1, 1000, "<!-- <SYNC Start=1000> -->\n<STYLE>\n<!-- P { } -->\n<SYNC Start=1000>\n</style><SYNC Start=1000>",
         "<!-- <SYNC Start=1000> -->\n<STYLE>\n<!-- P { } -->\n<SYNC Start=1000>\n</style><SYNC Start=2000>"},
        {"smi", 1, 1000, "<P>Start=1000</P><SYNC Start=1000>Start=1000", "<P>Start=1000</P><SYNC Start=2000>Start=1000"},
        // TTML: begin, end and dur of any element, each kept in its form, unit and precision, in either quotes
        {"ttml", 1, 1000, "<p begin=\"00:00:01.5\" end='00:00:02.250'>a</p>", "<p begin=\"00:00:02.5\" end='00:00:03.250'>a</p>"},
        {"ttml", 1, 1000, "<p begin=\"1.5s\" end=\"1500ms\"/><p begin='1h' end='100:00:00.1'/>",
         "<p begin=\"2.5s\" end=\"2500ms\"/><p begin='1h' end='100:00:01.1'/>"},
        {"dfxp", 2, 0, "<p begin=\"2m\" end=\"1.25h\" dur=\"3\"/>", "<p begin=\"4m\" end=\"2.50h\" dur=\"6\"/>"},
        {"ttml", 1, 50, "<p begin=\"1.5s\" end=\"0.25s\"/>", "<p begin=\"1.6s\" end=\"0.30s\"/>"},
        {"ttml", 1, -5000, "<p begin=\"1s\" end=\"00:00:06:12\"/>", "<p begin=\"0s\" end=\"00:00:01:12\"/>"},
        // frames and ticks count at the root's rates, under any prefix bound to the parameter namespace
        {"ttml", 1, 1000,
         "<tt xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\" ttp:frameRate=\"25\" ttp:tickRate=\"10\">"
         "<p begin=\"12f\" end=\"40t\" dur=\"00:00:01:12\"/></tt>",
         "<tt xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\" ttp:frameRate=\"25\" ttp:tickRate=\"10\">"
         "<p begin=\"37f\" end=\"50t\" dur=\"00:00:01:12\"/></tt>"},
        {"ttml", 1, 1001,
         "<tt xmlns:p=\"http://www.w3.org/2006/10/ttaf1#parameter\" p:frameRate=\"30\" p:frameRateMultiplier=\"1000 1001\">"
         "<p begin=\"30f\" end=\"00:00:01:00\"/></tt>",
         "<tt xmlns:p=\"http://www.w3.org/2006/10/ttaf1#parameter\" p:frameRate=\"30\" p:frameRateMultiplier=\"1000 1001\">"
         "<p begin=\"60f\" end=\"00:00:02:00\"/></tt>"},
        {"ttml", 1, 1001,
         "<tt ttp:timeBase=\"smpte\" ttp:frameRate=\"30\" ttp:frameRateMultiplier=\"1000 1001\" ttp:subFrameRate=\"2\">"
         "<p begin=\"00:00:01:00\" end=\"00:00:00:29.1\"/></tt>",
         "<tt ttp:timeBase=\"smpte\" ttp:frameRate=\"30\" ttp:frameRateMultiplier=\"1000 1001\" ttp:subFrameRate=\"2\">"
         "<p begin=\"00:00:02:00\" end=\"00:00:01:29.1\"/></tt>"},
        // a child counts from its parent's begin: a delay moves only the parent, the speed scales both
        {"ttml", 1, 5000, "<div begin=\"10s\"><p begin=\"1s\" end=\"2s\"/></div>", "<div begin=\"15s\"><p begin=\"1s\" end=\"2s\"/></div>"},
        {"ttml", 2, 5000, "<div begin=\"10s\"><p begin=\"1s\" end=\"2s\"/></div>", "<div begin=\"25s\"><p begin=\"2s\" end=\"4s\"/></div>"},
        // in a seq each child counts from the end of the one before; a dur from a begin that cannot move takes the delay
        {"ttml", 1, 1000, "<div timeContainer=\"seq\"><p dur=\"2s\"/><p begin=\"1s\" dur=\"1s\"/></div>",
         "<div timeContainer=\"seq\"><p dur=\"3s\"/><p begin=\"1s\" dur=\"1s\"/></div>"},
        // plain seconds and m:ss nested as Apple's lyrics write them, every time from the start
        {"ttml", 1, 1000,
         "<body dur=\"1:00.000\"><div begin=\"10.000\" end=\"20.000\"><p begin=\"10.000\" end=\"12.000\">"
         "<span begin=\"11.5\" end=\"12\">a</span></p></div></body>",
         "<body dur=\"1:01.000\"><div begin=\"11.000\" end=\"21.000\"><p begin=\"11.000\" end=\"13.000\">"
         "<span begin=\"12.5\" end=\"13\">a</span></p></div></body>"},
        // no readable time, another attribute or no attribute at all: left alone
        {"ttml", 1, 1000,
         "<p begin=\"1.5x\" end=\"\" dur=\"indefinite\"/><p begin=\"-1s\" end=\"00:60:00\" dur=\"1 s\"/>"
         "<p tt:begin=\"1s\" xbegin=\"1s\" begin = \"1s\">begin=\"1s\"</p><!-- <p begin=\"1s\"/> --><![CDATA[<p begin=\"1s\"/>]]>",
         "<p begin=\"1.5x\" end=\"\" dur=\"indefinite\"/><p begin=\"-1s\" end=\"00:60:00\" dur=\"1 s\"/>"
         "<p tt:begin=\"1s\" xbegin=\"1s\" begin = \"2s\">begin=\"1s\"</p><!-- <p begin=\"1s\"/> --><![CDATA[<p begin=\"1s\"/>]]>"},
        {"ttml", 1, 1000, "<p begin=\"1s\" end=\"2s\"", "<p begin=\"1s\" end=\"2s\""},
    };
    for (const RewriteCase &c : cases)
        EXPECT_EQ(rewrite(c.format, c.speed, c.delayMs, c.input), c.output) << c.input;
}

TEST(Rewriters, IndexOffsetMovesTheTimesBelowIt)
{
    const TimeMapping mapping{1, 250};
    const RewriteResult result = formatWithExtension(u"idx")->rewrite(
            QStringLiteral("timestamp: 00:00:01:000\ndelay: 00:00:01:500\ntimestamp: 00:00:01:000\n"), {mapping});
    EXPECT_DOUBLE_EQ(result.fileOffsetMs, 1500);
    EXPECT_DOUBLE_EQ(mapping.delayMs, 250);
    EXPECT_EQ(result.text, QStringLiteral("timestamp: 00:00:01:250\n# delay: 00:00:01:500\ntimestamp: 00:00:02:750\n"));
}

TEST(Rewriters, TextWithoutTimesIsSharedNotCopied)
{
    const TimeMapping mapping{1, 1000};
    const QString before = QStringLiteral("no times here\n");
    const RewriteResult result = formatWithExtension(u"srt")->rewrite(before, {mapping});
    EXPECT_EQ(result.timesMoved, 0);
    EXPECT_EQ(result.text.constData(), before.constData());
}

// In 8-bit text a byte A0 may be half of a UTF-8 letter ("à" is C3 A0), so
// only ASCII white space is trimmed; UTF-16 text trims Unicode white space.
TEST(Rewriters, WhiteSpaceDependsOnTheEncoding)
{
    const QString voila = QString::fromLatin1("00:00:01,000 --> 00:00:02,000 voil\xC3\xA0");
    EXPECT_EQ(rewrite("srt", 1, 0, voila), voila.toStdString());
    const QString caption = QString::fromLatin1("voil\xC3\xA0 --> 00:00:05,000");
    EXPECT_EQ(rewrite("srt", 1, 0, caption), caption.toStdString());
    EXPECT_EQ(rewrite("srt", 1, 0, QString::fromLatin1("00:00:01,000\xA0--> 00:00:02,000")),
              QString::fromLatin1("00:00:01,000\xA0--> 00:00:02,000").toStdString());
    EXPECT_EQ(rewrite("srt", 1, 0, QStringLiteral(u"\u00A000:00:01,000 --> 00:00:02,000\u00A0"),
                      TextEncoding::Utf16LittleEndian),
              "00:00:01,000 --> 00:00:02,000");
    EXPECT_EQ(rewrite("ass", 1, 1000, QString::fromLatin1("Dialogue: 0,\xA0" "0:00:01.00,0:00:02.00,x")),
              QString::fromLatin1("Dialogue: 0,\xA0" "0:00:01.00,0:00:03.00,x").toStdString());
}

// The whole cues the rewriters report, in the file's order, with their
// times as moved (- for a cue the format gives no end), and the count of
// every time moved: this is how tgsync reads a file's cues.
TEST(Rewriters, ReportWholeCues)
{
    const struct
    {
        const char *format;
        const char *text;
        const char *cues;
        int timesMoved;
    } cases[] = {
        {"srt", "1\n00:00:01,000 --> 00:00:02,000\nx\n\n2\n00:00:03,000 --> junk\ny\n", "1-2 3--", 3},
        {"srt", "junk --> 00:00:02,000\n", "", 1},
        {"ass", "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,x\nDialogue: 0,0:00:03.00,,x\n", "1-2 3--", 3},
        {"ass", "[Events]\nFormat: Text, End, Start\nDialogue: a,0:00:02.00,0:00:01.00\n", "1-2", 2},
        // before the first section header a line is no event
        {"ass", "Dialogue: 0,0:00:01.00,0:00:02.00,x\nComment: 0,0:00:01.00,0:00:02.00,x\n[Events]\n"
                "Dialogue: 0,0:00:03.00,0:00:04.00,x\n",
         "3-4", 2},
        // a Comment line is retimed but never shown: no cue
        {"ass", "[Events]\nComment: 0,0:00:01.00,0:00:02.00,x\nDialogue: 0,0:00:03.00,0:00:04.00,x\nComment: 0,0:00:05.00,,x\n",
         "3-4", 5},
        {"idx", "timestamp: 00:00:01:000, filepos: 0\ntimestamp: 00:00:02:000, filepos: 0\n", "1-- 2--", 2},
        {"ttxt",
         "<TextSample sampleTime=\"00:00:01.000\">a</TextSample>\n"
         "<TextSample sampleTime=\"00:00:02.000\">b</TextSample>\n"
         "<TextSample sampleTime=\"00:00:03.000\"></TextSample>\n"
         "<TextSample sampleTime=\"00:00:04.000\" text=\"\"/>\n"
         "<TextSample sampleTime=\"00:00:05.000\" text=\"c\"></TextSample>\n",
         "1-2 2-3 5--", 5},
        {"ttxt", "<TextSample sampleTime=\"00:00:01.000\" xml:space=\"preserve\">\non two lines</TextSample>\n", "1--",
         1},
        {"vtt", "00:01.000 --> 00:02.000\n<00:01.500>a\n\n00:03.000 --> x\n", "1-2 3--", 4},
        // arrows without blanks, hours past 23, glued settings, times only ffmpeg reads
        {"srt", "00:00:01,000-->00:00:02,000\n\n24:00:00,000\t-->\t24:00:01,500\n", "1-2 86400-86401.5", 4},
        {"vtt", "00:01.000 --> 00:04.000align:start\n\n0:0:5.5 --> 0:0:6.250\n", "1-4 5.5-6.25", 4},
        {"sbv", "0:00:01.000,0:00:02.000\nx\n\n0:00:03.000,junk\n\n0:00:05.000,0:00:04.000\n", "1-2 5-4", 4},
        // an LRC line is a cue at each of its stamps; a stamp without a lyric only clears
        {"lrc", "[ti:x]\n[00:01.00][00:05.00]a <00:01.50>b\n[00:02.00]\n[00:03.00] \n", "1-- 5--", 5},
        // a SAMI cue runs to its End or the next SYNC; one that shows only &nbsp; clears
        {"smi",
         "<SYNC Start=1000><P Class=ENCC>a<P Class=FRCC>b\n<SYNC Start=2000><P>&nbsp;</P></SYNC>\n"
         "<SYNC Start=3000 End=4500><P><br></P>\n<SYNC Start=5000><P>c</P>\n</BODY>",
         "1-2 5--", 5},
        // a TTML cue is a p placed by a time: its own, an ancestor's or a predecessor's in a seq; with no
        // end of its own or its parent's it shows until something else does
        {"ttml",
         "<tt><body><div begin=\"1s\"><p begin=\"1s\" end=\"2s\">a</p><p begin=\"3s\">b</p></div>"
         "<div><p end=\"7s\">c</p></div><p>untimed</p>"
         "<div timeContainer=\"seq\" begin=\"10s\" end=\"12.5s\"><p dur=\"2s\">d</p><p dur=\"1s\">e</p></div></body></tt>",
         "2-3 4-- 0-7 10-12 12-12.5", 9},
    };
    for (const auto &c : cases) {
        const TimeMapping unmoved;
        const QString text = QString::fromLatin1(c.text);
        const RewriteResult result = formatWithExtension(QString::fromLatin1(c.format))->rewrite(text, {unmoved, WhiteSpace::Ascii, true});
        QString cues;
        for (const Cue &cue : result.cues) {
            if (!cues.isEmpty())
                cues += u' ';
            cues += QString::number(cue.start) + u'-' + (std::isnan(cue.end) ? QStringLiteral("-") : QString::number(cue.end));
        }
        EXPECT_EQ(cues.toStdString(), c.cues) << c.format << ": " << c.text;
        EXPECT_EQ(result.timesMoved, c.timesMoved) << c.format << ": " << c.text;
        EXPECT_TRUE(formatWithExtension(QString::fromLatin1(c.format))->rewrite(text, {unmoved}).cues.empty());
    }
}

// The editor against rebuilding the text by hand: edits that shrink, keep
// and grow the text, in place and after the switch to a second buffer.
TEST(TextEditor, EditsInOrder)
{
    const struct
    {
        const char *text;
        std::vector<std::tuple<int, int, const char *>> edits; // from, length, replacement
        const char *result;
    } cases[] = {
        {"abcdef", {}, "abcdef"},
        {"abcdef", {{0, 0, ""}}, "abcdef"},
        {"abcdef", {{1, 2, "X"}}, "aXdef"},
        {"abcdef", {{1, 2, "XY"}}, "aXYdef"},
        {"abcdef", {{1, 2, "XYZ"}}, "aXYZdef"},
        {"abcdef", {{0, 6, ""}}, ""},
        {"abcdef", {{0, 0, ">"}, {3, 0, "|"}, {6, 0, "<"}}, ">abc|def<"},
        {"abcdef", {{0, 1, ""}, {2, 0, "LONGER"}, {5, 1, ""}}, "bLONGERcde"},
        {"abcdef", {{0, 2, "1"}, {2, 2, "22"}, {4, 2, "333"}}, "122333"},
    };
    for (const auto &c : cases) {
        QString text = QString::fromLatin1(c.text);
        const QString source = text;
        TextEditor editor(text);
        QString expected;
        qsizetype read = 0;
        for (const auto &[from, length, replacement] : c.edits) {
            editor.replace(from, length, QString::fromLatin1(replacement));
            expected += source.mid(read, from - read) + QString::fromLatin1(replacement);
            read = from + length;
        }
        editor.finish();
        expected += source.mid(read);
        EXPECT_EQ(text.toStdString(), c.result) << c.text;
        EXPECT_EQ(expected.toStdString(), c.result) << "the case itself: " << c.text;
    }
}

} // namespace

namespace {

// A delay in parts, as tgsync writes a file with a cut: every time of a cue,
// its end and the marks inside its text, takes the delay of the part its
// start falls in, so a cue across the change keeps its length and order.
TEST(Rewriters, CueTakesTheDelayOfItsStart)
{
    const TimeMapping mapping{1, -3000, {{20, -123000}}};
    const struct
    {
        const char *format;
        const char *input;
        const char *output;
    } cases[] = {
        {"srt", "00:00:10,000 --> 00:00:30,000\n\n00:00:25,000 --> 00:02:10,000\n",
         "00:00:07,000 --> 00:00:27,000\n\n00:00:00,000 --> 00:00:07,000\n"},
        {"srt", "junk --> 00:00:30,000\n", "junk --> 00:00:00,000\n"},
        {"ass", "[Events]\nDialogue: 0,0:00:10.00,0:00:30.00,x\n", "[Events]\nDialogue: 0,0:00:07.00,0:00:27.00,x\n"},
        {"ssa", "[Events]\nFormat: Text, End, Start\nDialogue: a,0:00:30.00,0:00:10.00\n",
         "[Events]\nFormat: Text, End, Start\nDialogue: a,0:00:27.00,0:00:07.00\n"},
        {"vtt", "WEBVTT\n\n00:10.000 --> 00:30.000\n<00:25.000>a\n\n02:10.000 --> 02:12.000\n",
         "WEBVTT\n\n00:07.000 --> 00:27.000\n<00:22.000>a\n\n00:07.000 --> 00:09.000\n"},
        {"sbv", "0:00:10.000,0:00:30.000\n\n0:02:10.000,0:02:12.000\n", "0:00:07.000,0:00:27.000\n\n0:00:07.000,0:00:09.000\n"},
        {"lrc", "[00:10.00]a <00:25.00>b\n[02:10.00]c\n", "[00:07.00]a <00:22.00>b\n[00:07.00]c\n"},
        {"smi", "<SYNC Start=10000 End=30000>a\n<SYNC Start=130000>c\n", "<SYNC Start=7000 End=27000>a\n<SYNC Start=7000>c\n"},
        {"ttml", "<p begin=\"10s\" end=\"30s\">a</p>\n<p begin=\"130s\" end=\"132s\">c</p>\n",
         "<p begin=\"7s\" end=\"27s\">a</p>\n<p begin=\"7s\" end=\"9s\">c</p>\n"},
    };
    for (const auto &c : cases) {
        const RewriteResult result = formatWithExtension(QString::fromLatin1(c.format))
                                             ->rewrite(QString::fromLatin1(c.input), {mapping, WhiteSpace::Ascii});
        EXPECT_EQ(result.text.toStdString(), c.output) << c.format << ": " << c.input;
    }
}

} // namespace
