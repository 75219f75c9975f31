#pragma once

#include "helpers/white_space.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtGlobal>

// How a file's bytes became text, so that the text can be turned back into
// the same bytes, byte-order mark included.
enum class TextEncoding {
    EightBit,             // one character per byte, same code
    EightBitWithUtf8Mark, // as EightBit, after a UTF-8 byte-order mark
    Utf16LittleEndian,    // after the mark FF FE
    Utf16BigEndian,       // after the mark FE FF
    Utf16LittleEndianWithoutMark, // told by its zero bytes (see encodingOf())
    Utf16BigEndianWithoutMark,
    Utf32LittleEndian,    // after the mark FF FE 00 00
    Utf32BigEndian,       // after the mark 00 00 FE FF
};

// The byte-order mark a file of that encoding starts with (empty for none).
QByteArrayView byteOrderMark(TextEncoding encoding);

// True when the text holds Unicode characters rather than one character per
// byte of an unknown 8-bit encoding.
bool isUnicodeEncoding(TextEncoding encoding);

// White space as a text in this encoding has it: Unicode white space for
// UTF-16 and UTF-32 text, ASCII white space for 8-bit text (whose encoding
// is unknown: a byte A0 may be half of a UTF-8 letter).
inline WhiteSpace whiteSpaceFor(TextEncoding encoding)
{
    return isUnicodeEncoding(encoding) ? WhiteSpace::Unicode : WhiteSpace::Ascii;
}

// The bytes of one code unit: 1, 2 or 4.
int unitSize(TextEncoding encoding);

// The bytes encodingOf() looks at: the first few KB, some dozens of cues
// after any header, and few enough to read before the rest.
constexpr qsizetype kEncodingHeadBytes = 4096;

// How a file is read, from its first kEncodingHeadBytes bytes (all of them
// when it is shorter). A byte-order mark decides; without one, the zero
// bytes tell UTF-16 from 8-bit text.
TextEncoding encodingOf(QByteArrayView head);

// Widens bytes to characters of the same code, with every line end made one
// line feed: a run of carriage returns right before a line feed goes with
// it, and every other carriage return is a line end of its own. Returns the
// end of what it wrote. Called piece after piece, *pendingReturns carries
// the carriage returns at the end of a piece, which the next one decides;
// finishLineEnds() writes those left after the last piece. out must have
// room for count + *pendingReturns characters.
char16_t *widenLineEnds(char16_t *out, const char *bytes, qsizetype count, qsizetype *pendingReturns);

// The line ends of the carriage returns left pending after the last piece.
char16_t *finishLineEnds(char16_t *out, qsizetype pendingReturns);

// Tells whether every line end of a file is CR LF, from its units (bytes,
// or UTF-16 units) given piece after piece: then the text it decodes to,
// written back unchanged, gives the file's own bytes.
class LineEndTally
{
public:
    template <typename Unit>
    void add(const Unit *units, qsizetype count)
    {
        if (count == 0)
            return;
        // Plain counts, without a branch, so that the loops vectorise.
        m_pairs += m_afterReturn && units[0] == Unit('\n');
        for (qsizetype i = 0; i < count; ++i) {
            m_returns += units[i] == Unit('\r');
            m_feeds += units[i] == Unit('\n');
        }
        for (qsizetype i = 1; i < count; ++i)
            m_pairs += units[i] == Unit('\n') && units[i - 1] == Unit('\r');
        m_afterReturn = units[count - 1] == Unit('\r');
    }
    bool allCrLf() const { return m_returns == m_pairs && m_feeds == m_pairs; }

private:
    qsizetype m_returns = 0;
    qsizetype m_feeds = 0;
    qsizetype m_pairs = 0;
    bool m_afterReturn = false;
};

// The text of a file's bytes and what it takes to write them back.
struct DecodedText
{
    QString text;
    TextEncoding encoding = TextEncoding::EightBit;
    // The bytes after the last whole unit of a UTF-16 or UTF-32 file (an
    // odd byte at its end), written back as they were.
    QByteArray trailingBytes;
    // Every line end of the file was CR LF, as the text is written: the text
    // written back unchanged is the file's bytes again.
    bool crLfThroughout = false;
};

// Decodes a whole file's bytes. After a UTF-16 or UTF-32 mark (or UTF-16
// told by its zero bytes) the whole units are decoded as such; otherwise
// each byte becomes the character of the same code, after setting aside a
// UTF-8 mark. Line ends become line feeds, as widenLineEnds() makes them.
// False, with an empty text and the byte offset of the unit in *badUnitAt
// (when given), when a UTF-32 unit is no character: the text could not hold
// it, and the file could not be written back as it was.
bool decodeInput(QByteArrayView bytes, DecodedText *decoded, qsizetype *badUnitAt = nullptr);

// Appends the bytes that stand for text in the given encoding, every line
// feed written as CR LF. No mark is written. A surrogate pair is one
// character: it must not be cut between two calls.
void appendEncoded(QByteArray &out, QStringView text, TextEncoding encoding);
