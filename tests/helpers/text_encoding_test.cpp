// Bytes to text and back: encodings, byte-order marks, line ends, and the
// vectorised paths against plain loops at every buffer edge.
#include "helpers/text_encoding.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// Input bytes, the text decodeInput should return, and the encoding it should report.
struct DecodeCase
{
    QByteArray bytes;
    std::u16string_view text;
    TextEncoding encoding;
};

TEST(DecodeInput, EncodingsAndLineEnds)
{
    using E = TextEncoding;
    using namespace std::literals;
    // With lone CRs, "a\rb\rc" has two CRs and no LFs, so each CR becomes LF; "a\rb\nc\n" has one
    // CR against two LFs, so the CR is dropped. FF FE 00 00 means UTF-32 only when the rest is
    // whole characters; otherwise it is read as UTF-16 LE with a leading NUL, and the last case,
    // at 7 bytes, falls back to eight-bit.
    const DecodeCase cases[] = {
        {QByteArray("a\r\nb\r\n"), u"a\nb\n"sv, E::EightBit},
        {QByteArray("\xC3\xA9"), u"\u00C3\u00A9"sv, E::EightBit},
        {QByteArray("\x80\x9F\xFF"), u"\u0080\u009F\u00FF"sv, E::EightBit},
        {QByteArray("A\0B", 3), u"A\u0000B"sv, E::EightBit},
        // lone carriage returns: line ends only where they outnumber the line feeds
        {QByteArray("a\rb\rc"), u"a\nb\nc"sv, E::EightBit},
        {QByteArray("a\rb\r\nc\rd"), u"a\nb\nc\nd"sv, E::EightBit},
        {QByteArray("a\rb\nc\n"), u"ab\nc\n"sv, E::EightBit},
        {QByteArray("a\rb\nc"), u"ab\nc"sv, E::EightBit},
        {QByteArray("\r\r"), u""sv, E::EightBit},
        {QByteArray("\xEF\xBB\xBF" "x\r\n"), u"x\n"sv, E::EightBitWithUtf8Mark},
        {QByteArray("\xEF\xBB\xBF" "x\ry\r"), u"x\ny\n"sv, E::EightBitWithUtf8Mark},
        {QByteArray("\xEF\xBB\xBF"), u""sv, E::EightBitWithUtf8Mark},
        {QByteArray("\xEF\xBB" "x"), u"\u00EF\u00BBx"sv, E::EightBit},
        {QByteArray("\xFF\xFE" "a\0\r\0\n\0\x16\x04", 10), u"a\n\u0416"sv, E::Utf16LittleEndian},
        {QByteArray("\xFE\xFF\0a\0\r\0\n\x04\x16", 10), u"a\n\u0416"sv, E::Utf16BigEndian},
        {QByteArray("\xFE\xFF\0a\0\r\0b", 8), u"a\nb"sv, E::Utf16BigEndian},
        {QByteArray("\xFF\xFE\x00\xD8", 4), u"\xD800"sv, E::Utf16LittleEndian}, // a lone surrogate survives
        {QByteArray("\xFF\xFE"), u""sv, E::Utf16LittleEndian},
        {QByteArray("\xFF\xFE" "a"), u"\u00FF\u00FEa"sv, E::EightBit}, // not whole units
        // UTF-32, after its own marks
        {QByteArray("\xFF\xFE\0\0" "a\0\0\0\r\0\0\0\n\0\0\0\x00\xF6\x01\0", 20), u"a\n\U0001F600"sv,
         E::Utf32LittleEndian},
        {QByteArray("\0\0\xFE\xFF" "\0\0\0a\0\0\0\r\0\0\0\n\0\0\x04\x16", 20), u"a\n\u0416"sv, E::Utf32BigEndian},
        {QByteArray("\xFF\xFE\0\0", 4), u""sv, E::Utf32LittleEndian},
        // not UTF-32: units that are no characters, or not whole
        {QByteArray("\xFF\xFE\0\0" "\0\xD8\0\0", 8), u"\x0000\xD800\x0000"sv, E::Utf16LittleEndian},
        {QByteArray("\xFF\xFE\0\0" "\0\0\x11\0", 8), u"\u0000\u0000\u0011"sv, E::Utf16LittleEndian},
        {QByteArray("\xFF\xFE\0\0" "a\0", 6), u"\u0000a"sv, E::Utf16LittleEndian},
        {QByteArray("\0\0\xFE\xFF" "\0\0\0", 7), u"\u0000\u0000\u00FE\u00FF\u0000\u0000\u0000"sv, E::EightBit},
    };
    for (const DecodeCase &c : cases) {
        // The encoding is seeded with a value other than the expected one, so the test fails if
        // decodeInput does not write it.
        TextEncoding encoding = c.encoding == E::Utf16BigEndian ? E::EightBit : E::Utf16BigEndian;
        // The explicit size keeps embedded NULs in the expected text.
        EXPECT_EQ(decodeInput(c.bytes, &encoding), QString::fromUtf16(c.text.data(), qsizetype(c.text.size())))
                << c.bytes.toHex().constData();
        EXPECT_EQ(encoding, c.encoding) << c.bytes.toHex().constData();
    }
}

// The line ends a plain loop sees: drop every carriage return.
QString widenedByHand(const QByteArray &bytes)
{
    // Each byte is zero-extended through unsigned char, so 0xE9 becomes U+00E9 and not a
    // sign-extended unit.
    QString text;
    for (const char c : bytes) {
        if (c != '\r')
            text += QChar(char16_t(static_cast<unsigned char>(c)));
    }
    return text;
}

// Every length around the vector width, with a carriage return or a CR LF
// at every position, into a buffer of exactly the input's size.
TEST(WidenDroppingCarriageReturns, AgreesWithAPlainLoopAtEveryEdge)
{
    // at = -1 gives a run with no mark; lengths up to 40 cross the vector width on both sides.
    for (int length = 0; length <= 40; ++length) {
        for (int at = -1; at < length; ++at) {
            for (const char *mark : {"\r", "\r\n", "\n", "\r\r"}) {
                QByteArray bytes(length, 'a');
                for (int i = 0; i < length; ++i)
                    bytes[i] = char('a' + i % 26);
                if (at >= 0)
                    bytes.replace(at, qMin<int>(int(qstrlen(mark)), length - at), mark);
                bytes.truncate(length);
                // The buffer holds exactly length units with no spare room, so the vector path
                // must not write past the input size.
                std::u16string out(std::size_t(length), u'#');
                LineEndCount counts;
                char16_t *const end = widenDroppingCarriageReturns(out.data(), bytes.constData(), length, &counts);
                // Stops the test on an overrun before the view reads past the buffer.
                ASSERT_LE(end - out.data(), length);
                EXPECT_EQ(QStringView(out.data(), end - out.data()).toString(), widenedByHand(bytes))
                        << "length " << length << ", mark at " << at;
                EXPECT_EQ(counts.carriageReturns, bytes.count('\r'));
                EXPECT_EQ(counts.lineFeeds, bytes.count('\n'));
                bool endsInReturn = false;
                // Counts CR LF pairs; endsInReturn starts false because there is no earlier piece.
                EXPECT_EQ(countReturnsBeforeFeeds(bytes.constData(), length, &endsInReturn), bytes.count("\r\n"));
            }
        }
    }
}

// Piece by piece, split at every place: the same text and the same counts,
// a CR LF across two pieces included; and the old Mac reading of the same
// pieces against a plain loop.
TEST(WidenDroppingCarriageReturns, PiecesCountAsTheWhole)
{
    // Has CR LF, a lone CR, CR CR LF, LF CR, a run longer than a vector, and a trailing CR.
    const QByteArray bytes("ab\r\ncd\re\r\r\nf\n\rghijklmnopqrstuvwxyz0123456789\r\nABCDEFGHIJ\r");
    QString oldMac = QString::fromLatin1(bytes);
    // CR LF must be collapsed before lone CRs are replaced, or every CR LF would become two line
    // feeds.
    oldMac.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // split runs from 0 to size, so either piece can be empty.
    for (qsizetype split = 0; split <= bytes.size(); ++split) {
        std::u16string out(std::size_t(bytes.size()) + 1, u'#');
        LineEndCount counts;
        // The second call continues at end with the same counts, so the totals add up across
        // pieces.
        char16_t *end = widenDroppingCarriageReturns(out.data(), bytes.constData(), split, &counts);
        end = widenDroppingCarriageReturns(end, bytes.constData() + split, bytes.size() - split, &counts);
        EXPECT_EQ(QStringView(out.data(), end - out.data()).toString(), widenedByHand(bytes)) << split;
        EXPECT_EQ(counts.carriageReturns, bytes.count('\r'));
        EXPECT_EQ(counts.lineFeeds, bytes.count('\n'));
        // units counts every input byte, including the CRs left out of the output.
        EXPECT_EQ(counts.units, bytes.size());
        bool endsInReturn = false;
        // endsInReturn carries over from the first piece, so with split = 3 the CR ending "ab\r"
        // and the LF starting the second piece still count as one pair.
        const qsizetype pairs = countReturnsBeforeFeeds(bytes.constData(), split, &endsInReturn)
                + countReturnsBeforeFeeds(bytes.constData() + split, bytes.size() - split, &endsInReturn);
        EXPECT_EQ(pairs, bytes.count("\r\n")) << split;

        // pending holds a CR at the end of a piece whose meaning depends on the next byte; if it
        // is still set after the last piece, the caller writes the LF.
        bool pending = false;
        end = widenOldMacLineEnds(out.data(), bytes.constData(), split, &pending);
        end = widenOldMacLineEnds(end, bytes.constData() + split, bytes.size() - split, &pending);
        if (pending)
            *end++ = u'\n';
        EXPECT_EQ(QStringView(out.data(), end - out.data()).toString(), oldMac) << split;
    }
}

struct EncodeCase
{
    const char16_t *text;
    TextEncoding encoding;
    QByteArray bytes;
};

// The text is appended after an existing "x". Every LF becomes CR LF, characters at or above
// U+0100 become '?' in eight-bit, and no byte-order mark is written, so the UTF-8-marked encoding
// also gives the byte E9 for é.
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
                // A second LF nine places later puts two line ends into the same run.
                if (at >= 0 && at + 9 < length)
                    text[at + 9] = u'\n';
                QByteArray expected;
                for (const QChar c : text) {
                    if (c == u'\n')
                        expected += '\r';
                    // The plain loop: CR before each LF, the low byte for characters below U+0100,
                    // otherwise '?'.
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
