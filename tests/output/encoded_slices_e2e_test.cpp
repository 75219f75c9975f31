// The writer encodes the text in slices: a character beyond the BMP (a
// surrogate pair of the text) must come out whole at every slice edge, in
// UTF-16 and in UTF-32.
#include "support/tool_run.h"

#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The slice of the writer (output/writer.cpp), in UTF-16 units of the text.
constexpr qsizetype kSlice = 1 << 19;
constexpr qsizetype kSlices = 3;

const QString kCue = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n");
const QString kMovedCue = QStringLiteral("1\n00:00:02,000 --> 00:00:03,000\n");
const QString kEmoji = QStringLiteral(u"\U0001F600");

// Pairs all the way from an odd unit on: every edge at a multiple of the
// slice falls inside one.
QString pairsFromAnOddUnit()
{
    QString text = kCue + u'x';
    while (text.size() < kSlices * kSlice + 10)
        text += kEmoji;
    return text + u'\n';
}

// Lines of letters with one pair across each edge, where the writer's
// slices end when each keeps its pair whole (one unit beyond the edge).
QString onePairAcrossEachEdge()
{
    QString text = kCue;
    qsizetype edge = kSlice;
    for (int i = 0; i < kSlices; ++i, edge += kSlice + 1) {
        while (text.size() < edge - 1)
            text += text.size() % 64 == 0 ? u'\n' : u'a';
        text += kEmoji;
    }
    return text + u'\n';
}

QByteArray encoded(QStringView text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    QByteArray bytes = encoder.encode(text);
    EXPECT_FALSE(encoder.hasError());
    return bytes;
}

TEST(EncodedSlices, NoSurrogatePairIsCut)
{
    const struct
    {
        QStringConverter::Encoding encoding;
        const char *name;
    } encodings[] = {
        {QStringConverter::Utf16LE, "UTF-16LE"},
        {QStringConverter::Utf16BE, "UTF-16BE"},
        {QStringConverter::Utf32LE, "UTF-32LE"},
        {QStringConverter::Utf32BE, "UTF-32BE"},
    };
    for (const QString &text : {pairsFromAnOddUnit(), onePairAcrossEachEdge()}) {
        ASSERT_TRUE(text.startsWith(kCue));
        QString expected = kMovedCue + text.mid(kCue.size());
        expected.replace(u'\n', QStringLiteral("\r\n"));
        for (const auto &e : encodings) {
            SCOPED_TRACE(e.name);
            QTemporaryDir dir;
            ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("wide.srt")), encoded(text, e.encoding)));
            const ToolRun run = runTool({QStringLiteral("--input"), QStringLiteral("wide.srt"),
                                         QStringLiteral("--delay"), QStringLiteral("1000")},
                                        dir.path());
            ASSERT_EQ(run.status, 0) << run.standardError.constData();
            const QByteArray output = readFileBytes(dir.filePath(QStringLiteral("wide_adjusted.srt")));
            const QByteArray want = encoded(expected, e.encoding);
            EXPECT_TRUE(output == want) << describeDifference(want, output);
        }
    }
}

} // namespace
