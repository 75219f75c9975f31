#include "output/writer.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

TEST(AdjustedPath, InsertedBeforeTheLastDot)
{
    const char *cases[][2] = {
        {"movie.srt", "movie_adjusted.srt"},
        {"movie.SRT", "movie_adjusted.SRT"},
        {"movie.en.srt", "movie.en_adjusted.srt"},
        {"C:\\my.subs\\movie.srt", "C:\\my.subs\\movie_adjusted.srt"},
        {"movie_adjusted.srt", "movie_adjusted_adjusted.srt"},
        {"srt", "srt_adjusted"},
        {"dir/TTXT", "dir/TTXT_adjusted"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(adjustedPath(QString::fromLatin1(c[0])).toStdString(), c[1]);
}

struct EncodeCase
{
    const char16_t *text;
    TextEncoding encoding;
    QByteArray bytes;
};

TEST(AppendEncoded, SameBytesBackWithCrLf)
{
    const EncodeCase cases[] = {
        {u"a\nb\nc", TextEncoding::EightBit, QByteArray("a\r\nb\r\nc")},
        {u"a\n", TextEncoding::EightBit, QByteArray("a\r\n")},
        {u"\u00E9\u00C3\u0080\u009F\u00FF", TextEncoding::EightBit, QByteArray("\xE9\xC3\x80\x9F\xFF")},
        {u"\u20AC", TextEncoding::EightBit, QByteArray("?")},
        {u"\u00E9\n", TextEncoding::EightBitWithUtf8Mark, QByteArray("\xE9\r\n")},
        {u"a\u0416\n", TextEncoding::Utf16LittleEndian, QByteArray("a\0\x16\x04\r\0\n\0", 8)},
        {u"a\u0416\n", TextEncoding::Utf16BigEndian, QByteArray("\0a\x04\x16\0\r\0\n", 8)},
    };
    for (const EncodeCase &c : cases) {
        QByteArray out("x");
        appendEncoded(out, QString::fromUtf16(c.text), c.encoding);
        EXPECT_EQ(out, QByteArray("x") + c.bytes);
    }
}

// Long texts take the vectorised paths; each must agree with a plain loop.
TEST(AppendEncoded, LongTextsMatchCharacterByCharacterEncoding)
{
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QChar(char16_t(i % 7 == 0 ? u'\n' : (i * 37) % 0x100));
    for (const char16_t odd : {u'\u0100', u'\u20AC', u'\uFFFF'}) {
        for (const qsizetype at : {qsizetype(0), qsizetype(5), qsizetype(1000), text.size() - 1}) {
            QString withOdd = text;
            withOdd[at] = QChar(odd);
            QByteArray expected;
            for (const QChar c : withOdd) {
                if (c == u'\n')
                    expected += '\r';
                expected += c.unicode() < 0x100 ? char(c.unicode()) : '?';
            }
            QByteArray out;
            appendEncoded(out, withOdd, TextEncoding::EightBit);
            EXPECT_EQ(out, expected) << "odd character at " << at;
        }
    }
    QByteArray plain;
    appendEncoded(plain, text, TextEncoding::EightBit);
    EXPECT_EQ(plain.size(), text.size() + text.count(u'\n'));
}

TEST(SaveTextTo, EmptyTextTouchesNothing)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("a.srt"));
    RetimeJob job(input, QString(), 0, 1);
    std::ostringstream captured;
    std::streambuf *old = std::cerr.rdbuf(captured.rdbuf());
    const bool stored = job.saveTextTo();
    std::cerr.rdbuf(old);
    EXPECT_FALSE(stored);
    EXPECT_EQ(captured.str(), "Failed: saveTextTo " + dir.filePath(QStringLiteral("a_adjusted.srt")).toStdString()
                      + " called with empty text\n");
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

} // namespace
