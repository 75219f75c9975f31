#include "input/text_encoding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

QByteArrayView byteOrderMark(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::EightBit:
    case TextEncoding::Utf16LittleEndianWithoutMark:
    case TextEncoding::Utf16BigEndianWithoutMark:
        break;
    case TextEncoding::EightBitWithUtf8Mark:
        return "\xEF\xBB\xBF";
    case TextEncoding::Utf16LittleEndian:
        return "\xFF\xFE";
    case TextEncoding::Utf16BigEndian:
        return "\xFE\xFF";
    case TextEncoding::Utf32LittleEndian:
        return QByteArrayView("\xFF\xFE\0\0", 4);
    case TextEncoding::Utf32BigEndian:
        return QByteArrayView("\0\0\xFE\xFF", 4);
    }
    return QByteArrayView();
}

bool isUnicodeEncoding(TextEncoding encoding)
{
    return encoding != TextEncoding::EightBit && encoding != TextEncoding::EightBitWithUtf8Mark;
}

int unitSize(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::EightBit:
    case TextEncoding::EightBitWithUtf8Mark:
        break;
    case TextEncoding::Utf16LittleEndian:
    case TextEncoding::Utf16BigEndian:
    case TextEncoding::Utf16LittleEndianWithoutMark:
    case TextEncoding::Utf16BigEndianWithoutMark:
        return 2;
    case TextEncoding::Utf32LittleEndian:
    case TextEncoding::Utf32BigEndian:
        return 4;
    }
    return 1;
}

namespace {

bool isLittleEndian(TextEncoding encoding)
{
    return encoding == TextEncoding::Utf16LittleEndian || encoding == TextEncoding::Utf16LittleEndianWithoutMark
            || encoding == TextEncoding::Utf32LittleEndian;
}

// UTF-16 without a mark. Most units of any subtitle text are ASCII (times,
// numbers, markup, blanks, line ends), so their zero high bytes stand at
// every other position; 8-bit and UTF-8 text holds hardly a zero byte.
// At least a quarter of the units must have one: a Cyrillic or Chinese text
// still has its times and blanks in ASCII.
constexpr qsizetype kUtf16ZeroHighShare = 4;
// Zero high bytes must outnumber zero low bytes (U+4E00, U+AC00 and the
// like) by this much, so that runs of zero bytes (a padded 8-bit file, UTF-32
// without a mark) are not taken for UTF-16.
constexpr qsizetype kUtf16ZeroHighOverLow = 4;

// Whether head reads as UTF-16 without a mark, with the high byte of each
// unit at offset high (1 little-endian, 0 big-endian): see the shares above,
// and a line end among the units (a text of lines).
bool looksLikeUtf16(QByteArrayView head, int high)
{
    const qsizetype units = head.size() / 2;
    qsizetype zeroHigh = 0;
    qsizetype zeroLow = 0;
    bool lineEnd = false;
    for (qsizetype i = 0; i < units; ++i) {
        const char highByte = head[2 * i + high];
        const char lowByte = head[2 * i + 1 - high];
        zeroHigh += highByte == 0;
        zeroLow += lowByte == 0;
        lineEnd |= highByte == 0 && (lowByte == '\n' || lowByte == '\r');
    }
    return lineEnd && zeroHigh * kUtf16ZeroHighShare >= units && zeroLow * kUtf16ZeroHighOverLow <= zeroHigh;
}

// UTF-16 code units, carriage returns kept.
QString decodeUtf16(QByteArrayView bytes, bool littleEndian)
{
    QString text(bytes.size() / 2, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const end = p + text.size() * 2;
    for (; p != end; p += 2)
        *out++ = littleEndian ? char16_t(p[0] | p[1] << 8) : char16_t(p[0] << 8 | p[1]);
    return text;
}

// UTF-32 units as characters, carriage returns kept; false, with the byte
// offset of the unit in *badUnitAt, when a unit is no Unicode scalar value
// (the text cannot hold it).
bool decodeUtf32(QByteArrayView bytes, bool littleEndian, QString *text, qsizetype *badUnitAt)
{
    text->reserve(bytes.size() / 4);
    const unsigned char *const begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const end = begin + bytes.size() / 4 * 4;
    for (const unsigned char *p = begin; p != end; p += 4) {
        const char32_t unit = littleEndian
                ? char32_t(p[0]) | char32_t(p[1]) << 8 | char32_t(p[2]) << 16 | char32_t(p[3]) << 24
                : char32_t(p[3]) | char32_t(p[2]) << 8 | char32_t(p[1]) << 16 | char32_t(p[0]) << 24;
        if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF)) {
            *badUnitAt = p - begin;
            return false;
        }
        if (QChar::requiresSurrogates(unit)) {
            text->append(QChar(QChar::highSurrogate(unit)));
            text->append(QChar(QChar::lowSurrogate(unit)));
        } else {
            text->append(QChar(char16_t(unit)));
        }
    }
    return true;
}

// Writes the line ends of count carriage returns not followed by a line feed.
template <typename Char>
Char *lineFeeds(Char *out, qsizetype count)
{
    for (; count > 0; --count)
        *out++ = Char('\n');
    return out;
}

// The line-end rule of widenLineEnds(), one unit at a time, from in to end
// into out (which may be in itself).
template <typename Char, typename Unit>
Char *applyLineEnds(Char *out, const Unit *in, const Unit *end, qsizetype *pendingReturns)
{
    qsizetype pending = *pendingReturns;
    for (; in != end; ++in) {
        const Unit c = *in;
        if (c == Unit('\r')) {
            ++pending;
            continue;
        }
        if (pending != 0) {
            if (c != Unit('\n'))
                out = lineFeeds(out, pending);
            pending = 0;
        }
        *out++ = Char(c);
    }
    *pendingReturns = pending;
    return out;
}

// Makes every line end of a decoded text a line feed, by the rule of
// widenLineEnds(), in place.
void normalizeLineEnds(QString &text)
{
    if (!QStringView(text).contains(u'\r'))
        return;
    char16_t *const data = reinterpret_cast<char16_t *>(text.data());
    qsizetype pending = 0;
    char16_t *end = applyLineEnds(data, data, data + text.size(), &pending);
    end = lineFeeds(end, pending);
    text.truncate(end - data);
}

} // namespace

TextEncoding encodingOf(QByteArrayView head)
{
    for (const TextEncoding marked : {TextEncoding::Utf32LittleEndian, TextEncoding::Utf32BigEndian,
                                      TextEncoding::Utf16LittleEndian, TextEncoding::Utf16BigEndian,
                                      TextEncoding::EightBitWithUtf8Mark}) {
        if (head.startsWith(byteOrderMark(marked)))
            return marked;
    }
    head = head.first(qMin(head.size(), kEncodingHeadBytes));
    if (looksLikeUtf16(head, 1))
        return TextEncoding::Utf16LittleEndianWithoutMark;
    if (looksLikeUtf16(head, 0))
        return TextEncoding::Utf16BigEndianWithoutMark;
    return TextEncoding::EightBit;
}

char16_t *widenLineEnds(char16_t *out, const char *bytes, qsizetype count, qsizetype *pendingReturns)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *const end = p + count;
#if defined(__SSE2__)
    // Sixteen bytes at a time, with the sixteen after the first byte beside
    // them to see what follows each carriage return. No branch per byte:
    // every byte is stored (a carriage return as a line feed), and one that
    // goes with the line feed after it is then overwritten by the next.
    // Runs of carriage returns take the plain loop.
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 32) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i isReturn = _mm_cmpeq_epi8(v, carriageReturn);
        const unsigned returns = unsigned(_mm_movemask_epi8(isReturn));
        if (returns == 0 && *pendingReturns == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(v, zero));
            out += 16;
            p += 16;
            continue;
        }
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
        const unsigned returnNext = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(next, carriageReturn)));
        if (*pendingReturns != 0 || (returns & returnNext) != 0) {
            out = applyLineEnds(out, p, p + 16, pendingReturns);
            p += 16;
            continue;
        }
        const unsigned dropped = returns & unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(next, lineFeed)));
        const __m128i ended = _mm_or_si128(_mm_andnot_si128(isReturn, v), _mm_and_si128(isReturn, lineFeed));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(ended, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(ended, zero));
        // Each carriage return that goes with its line feed: the sixteen
        // bytes from the line feed on go over it (the ones beyond this
        // block are written again by the next).
        int removed = 0;
        for (unsigned rest = dropped; rest != 0; rest &= rest - 1) {
            const int k = __builtin_ctz(rest);
            ++removed;
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k + 1));
            const __m128i afterReturn = _mm_cmpeq_epi8(after, carriageReturn);
            const __m128i afterEnded = _mm_or_si128(_mm_andnot_si128(afterReturn, after),
                                                    _mm_and_si128(afterReturn, lineFeed));
            char16_t *const to = out + k + 1 - removed;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_unpacklo_epi8(afterEnded, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 8), _mm_unpackhi_epi8(afterEnded, zero));
        }
        out += 16 - removed;
        p += 16;
    }
#endif
    return applyLineEnds(out, p, end, pendingReturns);
}

char16_t *finishLineEnds(char16_t *out, qsizetype pendingReturns)
{
    return lineFeeds(out, pendingReturns);
}

bool decodeInput(QByteArrayView bytes, DecodedText *decoded, qsizetype *badUnitAt)
{
    const TextEncoding encoding = encodingOf(bytes);
    decoded->encoding = encoding;
    QString &text = decoded->text;
    text.clear();
    const QByteArrayView rest = bytes.sliced(byteOrderMark(encoding).size());
    const qsizetype whole = rest.size() / unitSize(encoding) * unitSize(encoding);
    decoded->trailingBytes = rest.sliced(whole).toByteArray();
    decoded->crLfThroughout = false;
    switch (encoding) {
    case TextEncoding::Utf32LittleEndian:
    case TextEncoding::Utf32BigEndian: {
        qsizetype at = 0;
        if (!decodeUtf32(rest, isLittleEndian(encoding), &text, &at)) {
            text.clear();
            if (badUnitAt)
                *badUnitAt = byteOrderMark(encoding).size() + at;
            return false;
        }
        break;
    }
    case TextEncoding::Utf16LittleEndian:
    case TextEncoding::Utf16BigEndian:
    case TextEncoding::Utf16LittleEndianWithoutMark:
    case TextEncoding::Utf16BigEndianWithoutMark:
        text = decodeUtf16(rest, isLittleEndian(encoding));
        break;
    case TextEncoding::EightBit:
    case TextEncoding::EightBitWithUtf8Mark: {
        text.resize(rest.size());
        char16_t *const begin = reinterpret_cast<char16_t *>(text.data());
        LineEndTally tally;
        tally.add(rest.data(), rest.size());
        decoded->crLfThroughout = tally.allCrLf();
        qsizetype pending = 0;
        char16_t *end = widenLineEnds(begin, rest.data(), rest.size(), &pending);
        end = finishLineEnds(end, pending);
        text.truncate(end - begin);
        return true;
    }
    }
    LineEndTally tally;
    tally.add(text.utf16(), text.size());
    decoded->crLfThroughout = tally.allCrLf();
    normalizeLineEnds(text);
    return true;
}

namespace {

// One code unit (UTF-16) or code point (UTF-32) in the given byte order.
template <int Width>
char *storeUnit(char *p, char32_t unit, bool littleEndian)
{
    for (int i = 0; i < Width; ++i)
        p[littleEndian ? i : Width - 1 - i] = char((unit >> (8 * i)) & 0xff);
    return p + Width;
}

void appendUtf32(QByteArray &out, QStringView text, bool littleEndian)
{
    const qsizetype start = out.size();
    out.resize(start + 8 * text.size());
    char *p = out.data() + start;
    const char16_t *c = text.utf16();
    const char16_t *const end = c + text.size();
    for (; c != end; ++c) {
        char32_t unit = *c;
        if (QChar::isHighSurrogate(unit) && c + 1 != end && QChar::isLowSurrogate(c[1]))
            unit = QChar::surrogateToUcs4(char16_t(unit), *++c);
        if (unit == u'\n')
            p = storeUnit<4>(p, U'\r', littleEndian);
        p = storeUnit<4>(p, unit, littleEndian);
    }
    out.resize(p - out.constData());
}

#if defined(__SSE2__)
// Writes the 8-bit bytes of c up to end, eight characters at a time while
// they hold at most one line feed, and returns where it stopped (fewer than
// eight characters before end); *p moves on past what it wrote. *high
// gets the high bytes of every character seen, which the input cannot
// have held.
const char16_t *storeEightBitBlocks(const char16_t *c, const char16_t *const end, char **out, char16_t *high)
{
    char *p = *out;
    const __m128i lineFeed = _mm_set1_epi16('\n');
    const __m128i highByte = _mm_set1_epi16(short(0xff00));
    __m128i highBits = _mm_setzero_si128();
    while (end - c >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c));
        highBits = _mm_or_si128(highBits, _mm_and_si128(v, highByte));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, lineFeed));
        if (mask == 0) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packus_epi16(v, v));
            p += 8;
            c += 8;
            continue;
        }
        const int low = __builtin_ctz(unsigned(mask)); // two bits a character
        if (mask == 3 << low && end - c >= 16) {
            // One line feed, at k: the characters before it, a carriage
            // return, then the eight from the line feed on (the ones beyond
            // this block are written again by the next).
            const int k = low / 2;
            const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + k));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packus_epi16(v, v));
            p[k] = '\r';
            _mm_storel_epi64(reinterpret_cast<__m128i *>(p + k + 1), _mm_packus_epi16(from, from));
            p += 9;
            c += 8;
            continue;
        }
        for (const char16_t *const blockEnd = c + 8; c != blockEnd; ++c) {
            *p = '\r';
            p += *c == u'\n';
            *p++ = char(*c);
        }
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(highBits, _mm_setzero_si128())) != 0xffff)
        *high = 1;
    *out = p;
    return c;
}
#endif

// Each character stands for the byte of the same code; a line feed gets a
// carriage return before it.
void appendEightBit(QByteArray &out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + 2 * text.size());
    char *p = out.data() + start;
    const char16_t *c = text.utf16();
    const char16_t *const end = c + text.size();
    char16_t high = 0;
#if defined(__SSE2__)
    c = storeEightBitBlocks(c, end, &p, &high);
#endif
    // Without a branch per character: a carriage return is stored in front
    // of every character and kept only before a line feed.
    for (; c != end; ++c) {
        *p = '\r';
        p += *c == u'\n';
        *p++ = char(*c);
        high |= *c & 0xff00;
    }
    if (!high) {
        out.resize(p - out.constData());
        return;
    }
    // Only a character the input cannot have contained: write "?".
    out.resize(start);
    for (const QChar ch : text) {
        if (ch == u'\n')
            out.append('\r');
        out.append(ch.unicode() < 0x100 ? char(ch.unicode()) : '?');
    }
}

void appendUtf16(QByteArray &out, QStringView text, bool littleEndian)
{
    const qsizetype start = out.size();
    out.resize(start + 4 * text.size());
    char *p = out.data() + start;
    for (const QChar unit : text) {
        if (unit == u'\n')
            p = storeUnit<2>(p, U'\r', littleEndian);
        p = storeUnit<2>(p, unit.unicode(), littleEndian);
    }
    out.resize(p - out.constData());
}

} // namespace

void appendEncoded(QByteArray &out, QStringView text, TextEncoding encoding)
{
    switch (unitSize(encoding)) {
    case 4:
        appendUtf32(out, text, isLittleEndian(encoding));
        return;
    case 2:
        appendUtf16(out, text, isLittleEndian(encoding));
        return;
    default:
        appendEightBit(out, text);
        return;
    }
}
