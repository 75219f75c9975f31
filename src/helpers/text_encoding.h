#pragma once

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
    Utf32LittleEndian,    // after the mark FF FE 00 00
    Utf32BigEndian,       // after the mark 00 00 FE FF
};

// The byte-order mark a file of that encoding starts with (empty for none).
QByteArrayView byteOrderMark(TextEncoding encoding);

// True when the text holds Unicode characters rather than one character per
// byte of an unknown 8-bit encoding.
bool isUnicodeEncoding(TextEncoding encoding);

// How a file is read, from its first bytes (at least four where the file has
// them) and its size. A UTF-16 or UTF-32 mark counts only when the units
// after it are whole, so that the file can be written back byte for byte;
// UTF-32 must still be confirmed by decodeInput(), which checks every unit.
TextEncoding encodingOf(QByteArrayView head, qint64 size);

// The line-end bytes seen while widening a text, piece by piece, to tell old
// Mac line ends (lone carriage returns) from the rest.
struct LineEndCount
{
    qsizetype units = 0; // bytes (8-bit text) or code units seen
    qsizetype carriageReturns = 0;
    qsizetype lineFeeds = 0;

    // Whether lone carriage returns may outnumber the line feeds: only then
    // must the carriage returns before a line feed be counted.
    bool mayHaveOldMacLineEnds() const { return carriageReturns > lineFeeds && carriageReturns < units; }
};

// Widens bytes to characters of the same code, dropping carriage returns,
// and counts the line-end bytes; returns the end of what it wrote. out must
// have room for count characters. Called piece after piece with the same
// counts, it counts the whole text.
char16_t *widenDroppingCarriageReturns(char16_t *out, const char *bytes, qsizetype count,
                                       LineEndCount *counts);

// Counts the carriage returns right before a line feed, piece after piece:
// endsInReturn carries a carriage return at the end of one piece to the next.
qsizetype countReturnsBeforeFeeds(const char *bytes, qsizetype count, bool *endsInReturn);

// Whether a text with these counts has old Mac line ends: lone carriage
// returns outnumber the line feeds, and it holds more than carriage returns.
inline bool hasOldMacLineEnds(const LineEndCount &counts, qsizetype returnsBeforeFeeds)
{
    return counts.mayHaveOldMacLineEnds() && counts.carriageReturns - returnsBeforeFeeds > counts.lineFeeds;
}

// Widens bytes as a text with old Mac line ends: each lone carriage return
// becomes a line feed, one before a line feed is dropped. pendingReturn
// carries a carriage return at the end of one piece to the next (and must
// be flushed with a line feed after the last piece when still set).
char16_t *widenOldMacLineEnds(char16_t *out, const char *bytes, qsizetype count, bool *pendingReturn);

// The text of a whole file's bytes and how to write it back. After a UTF-16
// or UTF-32 mark the bytes are decoded as such; otherwise each byte becomes
// the character of the same code, after setting aside a UTF-8 mark. Line
// ends become line feeds: every carriage return is dropped, unless lone
// carriage returns outnumber the line feeds (an old Mac file), in which case
// each of them is a line end.
QString decodeInput(QByteArrayView bytes, TextEncoding *encoding);

// Appends the bytes that stand for text in the given encoding, every line
// feed written as CR LF. No mark is written.
void appendEncoded(QByteArray &out, QStringView text, TextEncoding encoding);
