// The loader on real files: line ends across the edges of what it reads at
// a time, encodings told from the first bytes, and what it refuses.
#include "input/loader.h"

#include "support/line_ends_by_hand.h"
#include "support/tool_run.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

LoadStatus loadBytes(const QByteArray &bytes, DecodedText *loaded)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.srt"));
    EXPECT_TRUE(writeFileBytes(path, bytes));
    return loadText(path, loaded);
}

// The loader reads the first few KB, then a megabyte at a time: carriage
// returns before, on and after each edge.
TEST(Loader, LineEndsAcrossWhatIsReadAtATime)
{
    QByteArray filler(kEncodingHeadBytes + (1 << 20) + 100, 'a');
    for (qsizetype i = 50; i < filler.size(); i += 50)
        filler[i] = '\n';
    for (const qsizetype edge : {kEncodingHeadBytes, kEncodingHeadBytes + (1 << 20)}) {
        for (const char *mark : {"\r\n", "\r\r\n", "\r", "\r\r", "\r\r\r"}) {
            for (qsizetype at = edge - 3; at <= edge + 1; ++at) {
                QByteArray bytes = filler;
                bytes.replace(at, qsizetype(qstrlen(mark)), mark);
                DecodedText loaded;
                ASSERT_EQ(loadBytes(bytes, &loaded), LoadStatus::Loaded);
                EXPECT_EQ(loaded.encoding, TextEncoding::EightBit);
                ASSERT_TRUE(loaded.text == widenedByHand(bytes))
                        << "mark " << QByteArray(mark).toHex().constData() << " at " << at;
            }
        }
    }
    DecodedText loaded;
    ASSERT_EQ(loadBytes(QByteArray(kEncodingHeadBytes + 10, '\r'), &loaded), LoadStatus::Loaded);
    EXPECT_EQ(loaded.text, QString(kEncodingHeadBytes + 10, u'\n'));
}

// Whether every line end was CR LF, the one thing that tells whether the
// text written back unchanged is the file's bytes: a CR LF cut by the edge
// of a read still counts as one, and line ends that balance each other's
// counts ("\r\r\n" and "\n") do not pass for CR LF.
TEST(Loader, CrLfThroughoutAcrossReads)
{
    QByteArray filler(kEncodingHeadBytes + (1 << 20) + 100, 'a');
    for (qsizetype i = 50; i < filler.size(); i += 50)
        filler.replace(i, 2, "\r\n");
    const struct
    {
        const char *name;
        std::function<QByteArray()> bytes;
        bool crLfThroughout;
    } cases[] = {
            {"CR LF only", [&] { return filler; }, true},
            {"CR LF across the head's edge", [&] { return QByteArray(filler).replace(kEncodingHeadBytes - 1, 2, "\r\n"); },
             true},
            {"CR LF across a piece's edge",
             [&] { return QByteArray(filler).replace(kEncodingHeadBytes + (1 << 20) - 1, 2, "\r\n"); }, true},
            {"one line feed alone", [&] { return QByteArray(filler).replace(100, 2, "\na"); }, false},
            {"one carriage return alone", [&] { return QByteArray(filler).replace(100, 2, "\ra"); }, false},
            {"a return at the end", [&] { return filler + '\r'; }, false},
            {"counts that balance", [&] { return QByteArray(filler).replace(100, 2, "\r\r\n").replace(151, 2, "\n"); },
             false},
            {"no line end", [] { return QByteArray("a"); }, true},
            {"UTF-16 with CR LF", [] { return QByteArray("\xFF\xFEh\0\r\0\n\0", 8); }, true},
            {"UTF-16 with a line feed", [] { return QByteArray("\xFF\xFEh\0\n\0", 6); }, false},
    };
    for (const auto &c : cases) {
        DecodedText loaded;
        ASSERT_EQ(loadBytes(c.bytes(), &loaded), LoadStatus::Loaded) << c.name;
        EXPECT_EQ(loaded.crLfThroughout, c.crLfThroughout) << c.name;
    }
}

TEST(Loader, EncodingsTrailingBytesAndRefusals)
{
    // UTF-16 without a mark beyond the first few KB, and an odd byte after it
    QByteArray utf16;
    for (int i = 0; i < 1000; ++i)
        utf16 += QByteArray("0\x00" "0\x00:\x00" "\x16\x04\r\x00\n\x00", 12);
    DecodedText loaded;
    ASSERT_EQ(loadBytes(utf16 + '\n', &loaded), LoadStatus::Loaded);
    EXPECT_EQ(loaded.encoding, TextEncoding::Utf16LittleEndianWithoutMark);
    EXPECT_EQ(loaded.text, QStringLiteral(u"00:\u0416\n").repeated(1000));
    EXPECT_EQ(loaded.trailingBytes, QByteArray("\n"));

    // a UTF-32 unit that is no character, far into the file
    QByteArray utf32("\xFF\xFE\0\0", 4);
    for (int i = 0; i < 3000; ++i)
        utf32 += QByteArray("a\0\0\0\n\0\0\0", 8);
    const qsizetype at = utf32.size();
    utf32 += QByteArray("\x00\xDC\0\0" "a\0\0\0", 8);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.srt"));
    ASSERT_TRUE(writeFileBytes(path, utf32));
    TextLoader bad(path);
    ASSERT_EQ(bad.open(), LoadStatus::Loaded);
    loaded.text = QStringLiteral("old");
    EXPECT_EQ(bad.read(&loaded), LoadStatus::NotUtf32);
    EXPECT_EQ(bad.badUnitAt(), at);
    EXPECT_TRUE(loaded.text.isEmpty());

    // no regular file
    EXPECT_EQ(TextLoader(dir.path()).open(), LoadStatus::CannotOpen);
    EXPECT_EQ(TextLoader(dir.filePath(QStringLiteral("none.srt"))).open(), LoadStatus::CannotOpen);
}

} // namespace
