// The four text transforms on single lines and small texts, without files.
#include "retime_job/retime_job.h"

#include <gtest/gtest.h>

namespace {

enum Format { Srt, Ass, Idx, Ttxt };

struct RewriteCase
{
    Format format;
    double speed;
    double delayMs;
    const char *input;
    const char *output;
};

std::string rewrite(Format format, double speed, double delayMs, const char *input)
{
    RetimeJob job(QString(), QString::fromLatin1(input), delayMs, speed);
    switch (format) {
    case Srt:
        job.rewriteSrtText();
        break;
    case Ass:
        job.rewriteAssText();
        break;
    case Idx:
        job.rewriteIdxText();
        break;
    case Ttxt:
        job.rewriteTtxtText();
        break;
    }
    return job.text.toStdString();
}

TEST(Rewriters, LinesOfEachFormat)
{
    const RewriteCase cases[] = {
        {Srt, 1, 1500, "00:00:12,480 --> 00:00:14,000", "00:00:13,980 --> 00:00:15,500"},
        {Srt, 0.5, 0, "00:00:12,480 --> 00:00:14,000", "00:00:06,240 --> 00:00:07,000"},
        {Srt, 1, 0, "00:00:12.480 --> 00:00:14.000", "00:00:12,480 --> 00:00:14,000"},
        {Srt, 1, 0, "00:00:01,000  -->  00:00:02,000", "00:00:01,000 --> 00:00:02,000"},
        {Srt, 1, 0, "\t 0:00:01,000 --> 0:00:02,000 \t", "00:00:01,000 --> 00:00:02,000"},
        {Srt, 1, 0, "00:00:01,000 --> 00:00:02,000\tX1:1", "00:00:01,000 --> 00:00:02,000\tX1:1"},
        {Srt, 1, 0, "a --> b --> c", "a --> b --> c"},
        {Srt, 1, 0, " --> ", " --> "},
        {Srt, 1, 0, "00:00:01,000 --> --> ", "00:00:01,000 --> -->"},
        {Srt, 1, 0, "00:00:01,000 -->", "00:00:01,000 -->"},
        {Srt, 1, 1000, "\n\n00:00:01,000 --> x\n\n", "\n\n00:00:02,000 --> x\n\n"},
        {Ass, 1, 1500, "Dialogue: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,Hello, world",
         "Dialogue: 0,0:00:03.00,0:00:05.50,Default,,0,0,0,,Hello, world"},
        {Ass, 2, 0, "Dialogue: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,Hi",
         "Dialogue: 0,0:00:03.00,0:00:08.00,Default,,0,0,0,,Hi"},
        {Ass, 1, 250, "Dialogue: 0, 0:00:01.50, 0:00:04.00,Default,,0,0,0,,Hi",
         "Dialogue: 0,0:00:01.75,0:00:04.25,Default,,0,0,0,,Hi"},
        {Ass, 1, 1500, "Comment: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,note",
         "Comment: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,note"},
        {Ass, 1, 0, "Dialogue: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,Hi",
         "Dialogue: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,Hi"},
        // the old start text stands inside the old end text
        {Ass, 1, 1000, "Dialogue: 0,0:00:01.00,10:00:01.00,D,,0,0,0,,x",
         "Dialogue: 0,0:00:02.00,10:00:02.00,D,,0,0,0,,x"},
        {Ass, 1, 1000, "Dialogue:0,0:00:01.00,0:00:02.00", "Dialogue:0,0:00:02.00,0:00:03.00"},
        {Ass, 1, 1000, "Dialogue: 0,0:00:01.00,0:00:02.00   ", "Dialogue: 0,0:00:02.00,0:00:03.00   "},
        {Ass, 1, 1000, "Dialogue: 0,,", "Dialogue: 0,,"},
        {Ass, 1, 1000, "Dialogue:", "Dialogue:"},
        {Ass, 1, 5.1, "Dialogue: 0,0:00:01.50,0:00:01.50,x", "Dialogue: 0,0:00:01.51,0:00:01.51,x"},
        {Ass, 1, 4.9, "Dialogue: 0,0:00:01.50,0:00:01.50,x", "Dialogue: 0,0:00:01.50,0:00:01.50,x"},
        {Idx, 1, 1000, "time offset: 00:00:02:000\ntimestamp: 00:00:01:234, filepos: 000000000\n"
                       "delay: 00:00:05:000\n# time offset: 00:00:09:000",
         "# time offset: 00:00:02:000\ntimestamp: 00:00:04:234, filepos: 000000000\n"
         "delay: 00:00:05:000\n# time offset: 00:00:09:000"},
        {Idx, 1, 1000, "timestamp: 00:00:01:234, filepos: 000000000", "timestamp: 00:00:02:234, filepos: 000000000"},
        {Idx, 2, 0, "timestamp: 00:00:01:234, filepos: 000000000", "timestamp: 00:00:02:468, filepos: 000000000"},
        {Idx, 1, 0, "timestamp: 00:00:01:234\ndelay: 00:00:01:000\ndelay: 00:00:01:000\ntimestamp: 00:00:01:234",
         "timestamp: 00:00:01:234\n# delay: 00:00:01:000\ndelay: 00:00:01:000\ntimestamp: 00:00:02:234"},
        {Idx, 1, 0, "  delay: 00:00:01:000", "#   delay: 00:00:01:000"},
        {Idx, 1, 0, "delay: soon:ish\ntimestamp: 00:00:01:234", "# delay: soon:ish\ntimestamp: 00:00:01:234"},
        {Idx, 1, 0, "timestamp:", "timestamp:"},
        {Ttxt, 1, 1500, "<TextSample sampleTime=\"00:00:12.480\">x</TextSample>",
         "<TextSample sampleTime=\"00:00:13.980\">x</TextSample>"},
        {Ttxt, 0.5, 0, "<TextSample sampleTime=\"00:00:12.480\"/>", "<TextSample sampleTime=\"00:00:06.240\"/>"},
        {Ttxt, 1, -500, "<TextSample sampleTime=\"00:00:12.480\"/>", "<TextSample sampleTime=\"00:00:11.980\"/>"},
        {Ttxt, 1, -12480, "<TextSample sampleTime=\"00:00:12.480\"/>", "<TextSample sampleTime=\"00:00:00.000\"/>"},
        {Ttxt, 1, 1000, "<TextSample\tsampleTime=\"00:00:01.000\"/>", "<TextSample\tsampleTime=\"00:00:02.000\"/>"},
        {Ttxt, 1, 1000, "<TextSample/>", "<TextSample/>"},
        {Ttxt, 1, 1000, "<TextSample", "<TextSample"},
        {Ttxt, 1, 1000, "<TextSample x=\"00:00:01.000", "<TextSample x=\"00:00:01.000"},
        {Ttxt, 1, 1000, "<textsample sampleTime=\"00:00:01.000\"/>", "<textsample sampleTime=\"00:00:01.000\"/>"},
    };
    for (const RewriteCase &c : cases)
        EXPECT_EQ(rewrite(c.format, c.speed, c.delayMs, c.input), c.output) << c.input;
}

TEST(Rewriters, IndexOffsetRaisesTheJobsDelay)
{
    RetimeJob job(QString(), QStringLiteral("delay: 00:00:01:500\n"), 250, 1);
    job.rewriteIdxText();
    EXPECT_DOUBLE_EQ(job.delayMs, 1750);
}

TEST(Rewriters, TextWithoutTimesIsSharedNotCopied)
{
    RetimeJob job(QString(), QStringLiteral("no times here\n"), 1000, 1);
    const QString before = job.text;
    job.rewriteSrtText();
    EXPECT_EQ(job.text.constData(), before.constData());
}

} // namespace
