/*
 * Checks the input helpers without running the tool. It covers how a path argument is stripped of
 * blanks and quotes, which extension it has and whether that is supported, whether a path exists,
 * and how a file's bytes become text with the encoding detected. ReportCapture redirects std::cerr
 * for as long as it lives, so the messages those helpers print can be compared exactly. Each
 * capture is made just before the calls it observes and ends with its case, so one case's messages
 * never reach another's check.
 */
#include "cli/input.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string_view>

namespace {

// Captures what the code under test reports on the standard error stream.
class ReportCapture
{
public:
    // m_buffer is declared before m_old, so it is already constructed when its buffer is handed to
    // std::cerr here. The previous buffer is kept so it can be put back.
    ReportCapture() : m_old(std::cerr.rdbuf(m_buffer.rdbuf())) {}
    // Putting the old buffer back keeps std::cerr from pointing at m_buffer's buffer once the
    // capture is destroyed.
    ~ReportCapture() { std::cerr.rdbuf(m_old); }
    std::string text() const { return m_buffer.str(); }

private:
    std::ostringstream m_buffer;
    std::streambuf *m_old;
};

struct PathCase
{
    const char *argument;
    const char *cleaned;
    const char *extension; // of the cleaned path
    bool supported;
};

TEST(InputPath, CleaningAndExtensions)
{
    // Cleaning drops blanks outside the quotes and one pair of quotes, keeping whatever is inside.
    // The extension is what follows the last dot, lowercased, even across a backslash. A name with
    // no dot is its own extension, so README gives readme and a bare srt is supported.
    const PathCase cases[] = {
        {"  \"C:\\subs\\a.srt\"  ", "C:\\subs\\a.srt", "srt", true},
        {"\"  a.srt\"", "  a.srt", "srt", true},
        {"\"\"a.srt\"\"", "\"a.srt\"", "srt", true},
        {"\"a.srt \"", "a.srt ", "srt", true},
        {"A.SRT", "A.SRT", "srt", true},
        {"a.Srt", "a.Srt", "srt", true},
        {"x.TTXT", "x.TTXT", "ttxt", true},
        {"x.ttx", "x.ttx", "ttx", false},
        {"a.srt.txt", "a.srt.txt", "txt", false},
        {"README", "README", "readme", false},
        {"a.", "a.", "", false},
        {"", "", "", false},
        {"\"", "", "", false},
        {"srt", "srt", "srt", true},
        {"IDX", "IDX", "idx", true},
        {"C:\\old.files\\notes", "C:\\old.files\\notes", "files\\notes", false},
        {"\xC2\x85" "a.srt", "\xC2\x85" "a.srt", "srt", true}, // U+0085 is kept
    };
    for (const PathCase &c : cases) {
        QString path = QString::fromUtf8(c.argument);
        cleanPath(path);
        EXPECT_EQ(path.toStdString(), c.cleaned) << c.argument;
        EXPECT_EQ(fileExtension(path).toStdString(), c.extension) << c.argument;
        ReportCapture capture;
        EXPECT_EQ(hasSupportedExtension(path), c.supported) << c.argument;
        // A supported path prints nothing, and every unsupported one prints a message.
        EXPECT_EQ(capture.text().empty(), c.supported) << c.argument;
    }
}

TEST(InputPath, UnsupportedExtensionMessage)
{
    ReportCapture capture;
    EXPECT_FALSE(hasSupportedExtension(QStringLiteral("Notes.TXT")));
    EXPECT_EQ(capture.text(), "Unknown/Unsupported extension .txt for 'Notes.TXT' !\n");
}

TEST(InputPath, ExistenceCountsAnyEntry)
{
    QTemporaryDir dir;
    ReportCapture capture;
    // A folder counts as an existing input; only the missing name is reported.
    EXPECT_TRUE(inputFileExists(dir.path()));
    EXPECT_FALSE(inputFileExists(QStringLiteral("no such.srt")));
    EXPECT_EQ(capture.text(), "There's no file named 'no such.srt' !\n");
}

struct DecodeCase
{
    QByteArray bytes;
    std::u16string_view text;
    TextEncoding encoding;
};

TEST(DecodeInput, EncodingsAndCarriageReturns)
{
    using E = TextEncoding;
    using namespace std::literals;
    // Eight-bit input maps each byte to the character with the same number, so two UTF-8 bytes
    // give two characters. Every carriage return is dropped, paired or not. A UTF-8 mark is
    // removed but the rest is still read byte by byte. A UTF-16 mark followed by an odd number of
    // bytes falls back to eight-bit and keeps the mark's bytes as characters.
    const DecodeCase cases[] = {
        {QByteArray("a\r\nb\r\n"), u"a\nb\n"sv, E::EightBit},
        {QByteArray("a\rb\rc"), u"abc"sv, E::EightBit},
        {QByteArray("\xC3\xA9"), u"\u00C3\u00A9"sv, E::EightBit},
        {QByteArray("\x80\x9F\xFF"), u"\u0080\u009F\u00FF"sv, E::EightBit},
        {QByteArray("A\0B", 3), u"A\u0000B"sv, E::EightBit},
        {QByteArray("\r\r"), u""sv, E::EightBit},
        {QByteArray("\xEF\xBB\xBF" "x\r\n"), u"x\n"sv, E::EightBitWithUtf8Mark},
        {QByteArray("\xEF\xBB\xBF"), u""sv, E::EightBitWithUtf8Mark},
        {QByteArray("\xEF\xBB" "x"), u"\u00EF\u00BBx"sv, E::EightBit},
        {QByteArray("\xFF\xFE" "a\0\r\0\n\0\x16\x04", 10), u"a\n\u0416"sv, E::Utf16LittleEndian},
        {QByteArray("\xFE\xFF\0a\0\r\0\n\x04\x16", 10), u"a\n\u0416"sv, E::Utf16BigEndian},
        {QByteArray("\xFF\xFE\x00\xD8", 4), u"\xD800"sv, E::Utf16LittleEndian}, // a lone surrogate survives
        {QByteArray("\xFF\xFE"), u""sv, E::Utf16LittleEndian},
        {QByteArray("\xFF\xFE" "a"), u"\u00FF\u00FEa"sv, E::EightBit}, // not whole units
    };
    for (const DecodeCase &c : cases) {
        // The variable starts at an encoding other than the expected one, so the check below
        // proves decodeInput set it.
        TextEncoding encoding = E::Utf16BigEndian;
        if (c.encoding == E::Utf16BigEndian)
            encoding = E::EightBit;
        EXPECT_EQ(decodeInput(c.bytes, &encoding), QString::fromUtf16(c.text.data(), qsizetype(c.text.size())))
                << c.bytes.toHex().constData();
        EXPECT_EQ(encoding, c.encoding) << c.bytes.toHex().constData();
    }
}

// Long inputs take the vectorised path; it must drop exactly the carriage
// returns and keep every other byte.
TEST(DecodeInput, LongInputsDropExactlyTheCarriageReturns)
{
    QByteArray bytes;
    // 5000 bytes in which every eleventh is a carriage return. Any other position whose value
    // would also be a carriage return gets x instead, so the only carriage returns are at
    // multiples of eleven.
    for (int i = 0; i < 5000; ++i)
        bytes += char(i % 11 == 0 ? '\r' : (i * 53) % 0x100 == '\r' ? 'x' : (i * 53) % 0x100);
    bytes[0] = 'a'; // no byte-order mark
    QString expected;
    for (const char c : bytes) {
        if (c != '\r')
            expected += QChar(char16_t(static_cast<unsigned char>(c)));
    }
    TextEncoding encoding;
    EXPECT_EQ(decodeInput(bytes, &encoding), expected);
}

} // namespace
