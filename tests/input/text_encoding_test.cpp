// Bytes to text and back: encodings, byte-order marks, line ends, and the
// vectorised paths against plain loops at every buffer edge.
#include "input/text_encoding.h"

#include "support/line_ends_by_hand.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct DecodeCase
{
    QByteArray bytes;
    std::u16string_view text;
    TextEncoding encoding;
    QByteArray trailingBytes = QByteArray();
};

TEST(DecodeInput, EncodingsAndLineEnds)
{
    using E = TextEncoding;
    using namespace std::literals;
    const DecodeCase cases[] = {
        {QByteArray("a\r\nb\r\n"), u"a\nb\n"sv, E::EightBit},
        {QByteArray("\xC3\xA9"), u"\u00C3\u00A9"sv, E::EightBit},
        {QByteArray("\x80\x9F\xFF"), u"\u0080\u009F\u00FF"sv, E::EightBit},
        {QByteArray("A\0B", 3), u"A\u0000B"sv, E::EightBit},
        // CR* LF is one line end, every other carriage return is one
        {QByteArray("a\rb\rc"), u"a\nb\nc"sv, E::EightBit},
        {QByteArray("a\rb\r\nc\rd"), u"a\nb\nc\nd"sv, E::EightBit},
        {QByteArray("a\rb\nc\n"), u"a\nb\nc\n"sv, E::EightBit},
        {QByteArray("a\rb\nc"), u"a\nb\nc"sv, E::EightBit},
        {QByteArray("a\r\r\nb\r\r\r\nc"), u"a\nb\nc"sv, E::EightBit},
        {QByteArray("a\r\rb\n\rc\r"), u"a\n\nb\n\nc\n"sv, E::EightBit},
        {QByteArray("\r\r"), u"\n\n"sv, E::EightBit},
        {QByteArray("\r\r\n"), u"\n"sv, E::EightBit},
        {QByteArray("\n\r"), u"\n\n"sv, E::EightBit},
        {QByteArray("\xEF\xBB\xBF" "x\r\n"), u"x\n"sv, E::EightBitWithUtf8Mark},
        {QByteArray("\xEF\xBB\xBF" "x\ry\r"), u"x\ny\n"sv, E::EightBitWithUtf8Mark},
        {QByteArray("\xEF\xBB\xBF"), u""sv, E::EightBitWithUtf8Mark},
        {QByteArray("\xEF\xBB" "x"), u"\u00EF\u00BBx"sv, E::EightBit},
        {QByteArray("\xFF\xFE" "a\0\r\0\n\0\x16\x04", 10), u"a\n\u0416"sv, E::Utf16LittleEndian},
        {QByteArray("\xFE\xFF\0a\0\r\0\n\x04\x16", 10), u"a\n\u0416"sv, E::Utf16BigEndian},
        {QByteArray("\xFE\xFF\0a\0\r\0b", 8), u"a\nb"sv, E::Utf16BigEndian},
        {QByteArray("\xFE\xFF\0a\0\r\0\r\0\n\0\r\0b", 14), u"a\n\nb"sv, E::Utf16BigEndian},
        {QByteArray("\xFF\xFE\x00\xD8", 4), u"\xD800"sv, E::Utf16LittleEndian}, // a lone surrogate survives
        {QByteArray("\xFF\xFE"), u""sv, E::Utf16LittleEndian},
        // an odd byte after the whole units is kept aside, as it was
        {QByteArray("\xFF\xFE" "a"), u""sv, E::Utf16LittleEndian, QByteArray("a")},
        {QByteArray("\xFF\xFE" "a\0\r\0\n\0\n", 9), u"a\n"sv, E::Utf16LittleEndian, QByteArray("\n")},
        {QByteArray("\xFE\xFF\0a\0\r", 6), u"a\n"sv, E::Utf16BigEndian},
        // without a mark: told by the zero bytes of its ASCII units and its line ends
        {QByteArray("1\0\r\0\n\0\x16\x04", 8), u"1\n\u0416"sv, E::Utf16LittleEndianWithoutMark},
        {QByteArray("\0" "1\0\r\0\n\x04\x16\0", 9), u"1\n\u0416"sv, E::Utf16BigEndianWithoutMark,
         QByteArray("\0", 1)},
        // UTF-32, after its own marks
        {QByteArray("\xFF\xFE\0\0" "a\0\0\0\r\0\0\0\n\0\0\0\x00\xF6\x01\0", 20), u"a\n\U0001F600"sv,
         E::Utf32LittleEndian},
        {QByteArray("\0\0\xFE\xFF" "\0\0\0a\0\0\0\r\0\0\0\n\0\0\x04\x16", 20), u"a\n\u0416"sv, E::Utf32BigEndian},
        {QByteArray("\xFF\xFE\0\0", 4), u""sv, E::Utf32LittleEndian},
        {QByteArray("\xFF\xFE\0\0" "a\0", 6), u""sv, E::Utf32LittleEndian, QByteArray("a\0", 2)},
        {QByteArray("\0\0\xFE\xFF" "\0\0\0", 7), u""sv, E::Utf32BigEndian, QByteArray("\0\0\0", 3)},
        {QByteArray("\0\0\xFE\xFF" "\0\0\0a\0\0\0\r\0\0\0\r\0\0\0\n\0\x01", 22), u"a\n"sv, E::Utf32BigEndian,
         QByteArray("\0\x01", 2)},
    };
    for (const DecodeCase &c : cases) {
        DecodedText decoded;
        decoded.encoding = c.encoding == E::Utf16BigEndian ? E::EightBit : E::Utf16BigEndian;
        decoded.trailingBytes = "old";
        EXPECT_TRUE(decodeInput(c.bytes, &decoded)) << c.bytes.toHex().constData();
        EXPECT_EQ(decoded.text, QString::fromUtf16(c.text.data(), qsizetype(c.text.size())))
                << c.bytes.toHex().constData();
        EXPECT_EQ(decoded.encoding, c.encoding) << c.bytes.toHex().constData();
        EXPECT_EQ(decoded.trailingBytes, c.trailingBytes) << c.bytes.toHex().constData();
    }
}

// A UTF-32 unit that is no character cannot be held by the text: the file
// is refused, with the offset of the unit.
TEST(DecodeInput, Utf32UnitThatIsNoCharacterIsRefused)
{
    const struct
    {
        QByteArray bytes;
        qsizetype at;
    } cases[] = {
        {QByteArray("\xFF\xFE\0\0" "\0\xD8\0\0", 8), 4},
        {QByteArray("\xFF\xFE\0\0" "a\0\0\0" "\0\0\x11\0", 12), 8},
        {QByteArray("\xFF\xFE\0\0" "a\0\0\0" "\xFF\xDF\0\0" "b", 13), 8},
        {QByteArray("\0\0\xFE\xFF" "\0\0\0a" "\x80\0\0\0", 12), 8},
    };
    for (const auto &c : cases) {
        DecodedText decoded;
        decoded.text = QStringLiteral("old");
        qsizetype at = -1;
        EXPECT_FALSE(decodeInput(c.bytes, &decoded, &at)) << c.bytes.toHex().constData();
        EXPECT_EQ(at, c.at) << c.bytes.toHex().constData();
        EXPECT_TRUE(decoded.text.isEmpty());
    }
}

// The bytes of text in UTF-16, little-endian or not.
QByteArray utf16Bytes(QStringView text, bool littleEndian)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char low = char(c.unicode() & 0xff);
        const char high = char(c.unicode() >> 8);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

// Without a mark, UTF-16 is told by its zero bytes in the first few KB; 8-bit
// text, zero bytes and all, is not taken for it.
TEST(EncodingOf, Utf16WithoutMark)
{
    using E = TextEncoding;
    const QString cue = QStringLiteral("1\r\n00:00:01,000 --> 00:00:02,000\r\n");
    const QString russian = cue + QStringLiteral(u"\u0414\u043e\u0431\u0440\u043e\u0435 \u0443\u0442\u0440\u043e,"
                                                 u" \u0434\u0440\u0443\u0437\u044c\u044f \u043c\u043e\u0438!\r\n");
    // Mostly Chinese, U+4E00 (a zero low byte) among it
    QString chinese = cue;
    for (int i = 0; i < 40; ++i)
        chinese += QChar(char16_t(i % 8 == 0 ? 0x4E00 : 0x4E8C + i));
    chinese += QStringLiteral("\r\n");
    const struct
    {
        QByteArray bytes;
        E encoding;
    } cases[] = {
        {utf16Bytes(cue, true), E::Utf16LittleEndianWithoutMark},
        {utf16Bytes(cue, false), E::Utf16BigEndianWithoutMark},
        {utf16Bytes(russian, true), E::Utf16LittleEndianWithoutMark},
        {utf16Bytes(russian, false), E::Utf16BigEndianWithoutMark},
        {utf16Bytes(chinese, true), E::Utf16LittleEndianWithoutMark},
        {utf16Bytes(chinese, false), E::Utf16BigEndianWithoutMark},
        {utf16Bytes(cue, true) + "x", E::Utf16LittleEndianWithoutMark},
        {utf16Bytes(QStringLiteral("a\rb"), true), E::Utf16LittleEndianWithoutMark},
        // no line end among the units: no text of lines
        {utf16Bytes(QStringLiteral("00:00:01,000"), true), E::EightBit},
        {QByteArray("A\0B", 3), E::EightBit},
        // a few zero bytes in 8-bit text
        {QByteArray("1\n00:00:01,000 --> 00:00:02,000\nA\0B\0\n\0\n", 39), E::EightBit},
        // zero bytes at both positions: padding, or UTF-32 without a mark
        {cue.toLatin1() + QByteArray(64, '\0'), E::EightBit},
        {QByteArray("1\0\0\0\n\0\0\0" "2\0\0\0\n\0\0\0", 16), E::EightBit},
        {QByteArray("\0\0\0" "1\0\0\0\n\0\0\0" "2\0\0\0\n", 16), E::EightBit},
        // only the first few KB count
        {QByteArray(kEncodingHeadBytes, 'a') + utf16Bytes(cue, true), E::EightBit},
        {utf16Bytes(QString(kEncodingHeadBytes / 2 - 1, u'a') + u'\n', true) + QByteArray(1000, 'a'),
         E::Utf16LittleEndianWithoutMark},
        // a mark decides
        {QByteArray("\xEF\xBB\xBF") + utf16Bytes(cue, true), E::EightBitWithUtf8Mark},
        {QByteArray("\xFE\xFF") + utf16Bytes(cue, true), E::Utf16BigEndian},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(encodingOf(c.bytes), c.encoding) << c.bytes.left(80).toHex().constData();
        DecodedText decoded;
        ASSERT_TRUE(decodeInput(c.bytes, &decoded));
        EXPECT_EQ(decoded.encoding, c.encoding);
    }
    DecodedText decoded;
    ASSERT_TRUE(decodeInput(utf16Bytes(russian, false), &decoded));
    QString expected = russian;
    EXPECT_EQ(decoded.text, expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// The widened bytes as one piece, out of a buffer of exactly their size.
QString widenedWhole(const QByteArray &bytes)
{
    std::u16string out(std::size_t(bytes.size()), u'#');
    qsizetype pending = 0;
    char16_t *end = widenLineEnds(out.data(), bytes.constData(), bytes.size(), &pending);
    end = finishLineEnds(end, pending);
    EXPECT_LE(end - out.data(), bytes.size());
    return QStringView(out.data(), end - out.data()).toString();
}

// Every length around two vector widths, with line-end bytes at every
// position (and a second CR LF in the same block), into a buffer of exactly
// the input's size; and the same bytes as UTF-16 units.
TEST(WidenLineEnds, AgreesWithAPlainLoopAtEveryEdge)
{
    for (int length = 0; length <= 72; ++length) {
        for (int at = -1; at < length; ++at) {
            for (const char *mark : {"\r", "\r\n", "\n", "\r\r", "\r\r\n", "\r\n\r\n", "\r\r\r"}) {
                for (const int second : {0, 5, 11}) {
                    QByteArray bytes(length, 'a');
                    for (int i = 0; i < length; ++i)
                        bytes[i] = char('a' + i % 26);
                    if (second != 0 && at >= 0 && at + second < length)
                        bytes.replace(at + second, 2, "\r\n");
                    if (at >= 0)
                        bytes.replace(at, qMin<int>(int(qstrlen(mark)), length - at), mark);
                    bytes.truncate(length);
                    const QString expected = widenedByHand(bytes);
                    ASSERT_EQ(widenedWhole(bytes), expected)
                            << "length " << length << ", mark " << QByteArray(mark).toHex().constData() << " at "
                            << at << ", second " << second;
                    if (second != 0)
                        continue;
                    DecodedText decoded;
                    ASSERT_TRUE(decodeInput(QByteArray("\xFF\xFE") + utf16Bytes(QString::fromLatin1(bytes), true),
                                            &decoded));
                    ASSERT_EQ(decoded.text, expected) << "UTF-16, length " << length << ", at " << at;
                }
            }
        }
    }
}

// Piece by piece, split at every pair of places: the same text, carriage
// returns pending across one piece or two included.
TEST(WidenLineEnds, PiecesGiveTheWhole)
{
    const QByteArray bytes("ab\r\ncd\re\r\r\nf\n\rghijklmnopqrstuvwxyz0123456789\r\nAB\r\r\rCDEFGHIJ\r\r");
    const QString expected = widenedByHand(bytes);
    for (qsizetype first = 0; first <= bytes.size(); ++first) {
        for (qsizetype second = first; second <= bytes.size(); ++second) {
            std::u16string out(std::size_t(bytes.size()), u'#');
            qsizetype pending = 0;
            char16_t *end = widenLineEnds(out.data(), bytes.constData(), first, &pending);
            end = widenLineEnds(end, bytes.constData() + first, second - first, &pending);
            end = widenLineEnds(end, bytes.constData() + second, bytes.size() - second, &pending);
            end = finishLineEnds(end, pending);
            ASSERT_EQ(QStringView(out.data(), end - out.data()).toString(), expected) << first << " " << second;
        }
    }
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
        {u"a\u0416\n", TextEncoding::Utf16LittleEndianWithoutMark, QByteArray("a\0\x16\x04\r\0\n\0", 8)},
        {u"a\u0416\n", TextEncoding::Utf16BigEndianWithoutMark, QByteArray("\0a\x04\x16\0\r\0\n", 8)},
        {u"\U0001F600", TextEncoding::Utf16BigEndian, QByteArray("\xD8\x3D\xDE\x00", 4)},
        {u"a\n\U0001F600", TextEncoding::Utf32LittleEndian, QByteArray("a\0\0\0\r\0\0\0\n\0\0\0\x00\xF6\x01\0", 16)},
        {u"a\u0416", TextEncoding::Utf32BigEndian, QByteArray("\0\0\0a\0\0\x04\x16", 8)},
    };
    for (const EncodeCase &c : cases) {
        QByteArray out("x");
        appendEncoded(out, QString::fromUtf16(c.text), c.encoding);
        EXPECT_EQ(out, QByteArray("x") + c.bytes);
    }
}

// Every length around the vector width, with a line feed (or two, or a
// character no byte stands for) at every position, against a plain loop.
TEST(AppendEncoded, AgreesWithAPlainLoopAtEveryEdge)
{
    for (int length = 0; length <= 40; ++length) {
        for (int at = -1; at < length; ++at) {
            for (const char16_t odd : {u'\n', u'\u20AC'}) {
                QString text(length, u'a');
                for (int i = 0; i < length; ++i)
                    text[i] = QChar(char16_t(0x41 + (i * 37) % 0xBE));
                if (at >= 0)
                    text[at] = QChar(odd);
                if (at >= 0 && at + 9 < length)
                    text[at + 9] = u'\n';
                QByteArray expected;
                for (const QChar c : text) {
                    if (c == u'\n')
                        expected += '\r';
                    expected += c.unicode() < 0x100 ? char(c.unicode()) : '?';
                }
                QByteArray out;
                appendEncoded(out, text, TextEncoding::EightBit);
                EXPECT_EQ(out, expected) << "length " << length << ", at " << at;
            }
        }
    }
}

} // namespace
