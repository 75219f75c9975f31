// Names through a QString and back: every byte sequence survives, valid
// UTF-8 reads as its characters, and no two names meet.
#include "helpers/file_name.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The unpaired surrogate that stands for a byte that is not UTF-8.
char16_t escaped(unsigned byte)
{
    // Shifts the byte into the low-surrogate block, so 0xE9 becomes 0xDCE9 and the bytes 0x80 to
    // 0xFF span 0xDC80 to 0xDCFF.
    return char16_t(0xDC00 + byte);
}

// Appends each unit as its own QChar with no check, so a test can write an unpaired surrogate that
// a u"" literal cannot hold.
QString units(std::initializer_list<char16_t> list)
{
    QString text;
    for (const char16_t unit : list)
        text.append(QChar(unit));
    return text;
}

// Builds the array one byte at a time, so a 0 byte is kept where a char* literal would end; values
// are meant to be 0 to 255.
QByteArray bytesOf(std::initializer_list<unsigned> list)
{
    QByteArray bytes;
    for (const unsigned byte : list)
        bytes.append(char(byte));
    return bytes;
}

// A high surrogate directly followed by a low one is a pair and is skipped whole; any other
// surrogate counts, so {0xD83C, 0xDFAC} gives false while {0xD800} or {0xDC7F} gives true.
bool hasUnpairedSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

// Valid UTF-8 must read as its characters; in each invalid sequence every byte is escaped on its
// own, and encoding must give back exactly the original bytes.
TEST(FileNames, BytesSurviveTheRoundTrip)
{
    // The what label is passed to SCOPED_TRACE so a failure names its case; decoded is built with
    // units() wherever escapes are expected.
    const struct
    {
        const char *what;
        QByteArray bytes;
        QString decoded;
    } cases[] = {
        {"ASCII", "a.srt", QStringLiteral("a.srt")},
        {"two bytes", "\xc3\xa9", QStringLiteral(u"\u00e9")},
        {"three bytes", "\xe2\x82\xac", QStringLiteral(u"\u20ac")},
        {"four bytes", "\xf0\x9f\x8e\xac", QStringLiteral(u"\U0001F3AC")},
        {"the last code point", "\xf4\x8f\xbf\xbf", QStringLiteral(u"\U0010FFFF")},
        {"U+FFFD itself", "\xef\xbf\xbd", QStringLiteral(u"\uFFFD")},
        {"the first three-byte and four-byte forms", "\xe0\xa0\x80\xf0\x90\x80\x80",
         QStringLiteral(u"\u0800\U00010000")},
        {"the last code point before the surrogates", "\xed\x9f\xbf", QStringLiteral(u"\uD7FF")},
        {"overlong slash in two bytes", "\xc0\xaf", units({escaped(0xc0), escaped(0xaf)})},
        {"overlong in two bytes, C1", "\xc1\xbf", units({escaped(0xc1), escaped(0xbf)})},
        {"overlong slash in three bytes", "\xe0\x80\xaf", units({escaped(0xe0), escaped(0x80), escaped(0xaf)})},
        {"overlong slash in four bytes", "\xf0\x80\x80\xaf",
         units({escaped(0xf0), escaped(0x80), escaped(0x80), escaped(0xaf)})},
        {"a high surrogate in UTF-8", "\xed\xa0\x80", units({escaped(0xed), escaped(0xa0), escaped(0x80)})},
        {"a low surrogate in UTF-8", "\xed\xbf\xbf", units({escaped(0xed), escaped(0xbf), escaped(0xbf)})},
        {"a surrogate pair in UTF-8", "\xed\xa0\xbd\xed\xb8\x80",
         units({escaped(0xed), escaped(0xa0), escaped(0xbd), escaped(0xed), escaped(0xb8), escaped(0x80)})},
        {"past U+10FFFF", "\xf4\x90\x80\x80", units({escaped(0xf4), escaped(0x90), escaped(0x80), escaped(0x80)})},
        {"a lead byte F5", "\xf5\x80", units({escaped(0xf5), escaped(0x80)})},
        {"cut short at the end", "a\xe2\x82", units({u'a', escaped(0xe2), escaped(0x82)})},
        {"cut short by ASCII", "\xf0\x9f\x8e.", units({escaped(0xf0), escaped(0x9f), escaped(0x8e), u'.'})},
        {"cut short by another lead", "\xc3\xc3\xa9", units({escaped(0xc3), 0x00e9})},
        {"a lone continuation byte", "\x80\x41", units({escaped(0x80), u'A'})},
        {"Latin-1", "caf\xe9.srt", units({u'c', u'a', u'f', escaped(0xe9), u'.', u's', u'r', u't'})},
    };
    // The same check runs for every case: for example C3 C3 A9 gives the first C3 escaped alone,
    // then é read from the second lead.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString decoded = decodedName(c.bytes);
        EXPECT_EQ(decoded, c.decoded);
        // Encoding must be the exact inverse of decoding, escapes included.
        EXPECT_EQ(encodedName(decoded), c.bytes);
    }
}

// No byte from 0x80 to 0xFF is valid UTF-8 alone, so each one becomes a single escaped unit; 0xC3,
// for example, becomes 0xDCC3.
TEST(FileNames, EveryByteAloneComesBack)
{
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        const QByteArray bytes(1, char(byte));
        EXPECT_EQ(decodedName(bytes), units({escaped(byte)})) << byte;
        EXPECT_EQ(encodedName(decodedName(bytes)), bytes) << byte;
    }
}

// Every sequence of two bytes, and of three that begins with a lead of a
// longer form: back as it was, read as Qt reads valid UTF-8, and escaped
// (an unpaired surrogate, which no valid UTF-8 gives) exactly when invalid.
// (A byte-order mark is a character of a name like any other.)
TEST(FileNames, SweepAgreesWithQtOnValidUtf8)
{
    // 65,536 two-byte sequences, plus 21 leads × 256 × 80 = 430,080 three-byte ones.
    std::vector<QByteArray> sequences;
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            sequences.push_back(bytesOf({a, b}));
            // The leads E0 to F4 start three- and four-byte forms, and a third byte from 0x70 to
            // 0xBF takes in both ASCII and every continuation byte, so a sequence is both
            // completed and cut short.
            if (a >= 0xE0 && a <= 0xF4) {
                for (unsigned c = 0x70; c < 0xC0; ++c)
                    sequences.push_back(bytesOf({a, b, c}));
            }
        }
    }
    // Only the first five failures are printed as hex, which keeps the output short across about
    // half a million sequences.
    int failures = 0;
    for (const QByteArray &bytes : sequences) {
        const QString decoded = decodedName(bytes);
        const bool valid = QByteArrayView(bytes).isValidUtf8();
        // Three checks: the round trip, escapes exactly when Qt calls the bytes invalid, and a
        // match with Qt's decoder on valid input; ConvertInitialBom makes Qt keep a leading EF BB
        // BF as U+FEFF instead of dropping it.
        const bool ok = encodedName(decoded) == bytes && hasUnpairedSurrogate(decoded) == !valid
                && (!valid || decoded == QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom)(bytes));
        if (!ok && ++failures <= 5)
            ADD_FAILURE() << bytes.toHex().constData();
    }
    EXPECT_EQ(failures, 0);
}

// Units that stand for no byte encode as EF BF BD (U+FFFD), while a real pair still encodes as
// four bytes of UTF-8.
TEST(FileNames, SurrogatesNoByteStandsFor)
{
    EXPECT_EQ(encodedName(units({0xD800})), QByteArray("\xef\xbf\xbd"));
    // 0xDC7F would be the escape of byte 0x7F, but ASCII is never escaped, so it too becomes
    // U+FFFD.
    EXPECT_EQ(encodedName(units({u'a', 0xDC7F})), QByteArray("a\xef\xbf\xbd"));
    EXPECT_EQ(encodedName(units({0xD83C, 0xDFAC})), QByteArray("\xf0\x9f\x8e\xac"));
}

// Bytes at or above 0x80 pass through raw, line ends and other control bytes turn into backslash
// escapes, a tab stays as it is, and a backslash already in the name is not doubled.
TEST(FileNames, MessagesShowBytesOnOneLine)
{
    const struct
    {
        QString line;
        QByteArray shown;
    } cases[] = {
        {decodedName("Input: o\xff.srt"), "Input: o\xff.srt"},
        {decodedName("a\nb.srt"), "a\\nb.srt"},
        {decodedName("a\r\n"), "a\\r\\n"},
        {decodedName("\x1b[31m\x7f"), "\\x1b[31m\\x7f"},
        {decodedName("tab\there"), "tab\there"},
        {decodedName("\xc3\xa9 \\n"), "\xc3\xa9 \\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shownBytes(c.line), c.shown) << c.shown.constData();
}

} // namespace
