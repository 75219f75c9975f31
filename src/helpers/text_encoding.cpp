/*
 * Turns a file's bytes into text whose line ends are all line feeds, and back into the same bytes.
 * decodeInput() picks the encoding from a byte-order mark and the size, then either decodes UTF-32
 * or UTF-16 and normalizes line ends, or widens 8-bit bytes in one pass that drops carriage
 * returns while counting line ends. Only when the counts show lone carriage returns prevail does
 * it widen again with widenOldMacLineEnds(). appendEncoded() writes text in the recorded encoding,
 * each line feed as CR LF.
 */
#include "helpers/text_encoding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

QByteArrayView byteOrderMark(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::EightBit:
        break;
    case TextEncoding::EightBitWithUtf8Mark:
        return "\xEF\xBB\xBF";
    case TextEncoding::Utf16LittleEndian:
        return "\xFF\xFE";
    case TextEncoding::Utf16BigEndian:
        return "\xFE\xFF";
    case TextEncoding::Utf32LittleEndian:
        // Length given: built from the literal alone, the view would stop at the first zero byte.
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

namespace {

TextEncoding detectEncoding(QByteArrayView head, qint64 size, bool utf32Allowed)
{
    // UTF-32 is tried first because its little-endian mark FF FE 00 00 starts with the UTF-16 one.
    // A 10-byte file starting FF FE 00 00 fails here, as (10 - 4) % 4 is 2, and reads as UTF-16
    // little endian since 10 is even.
    if (utf32Allowed && (size - 4) % 4 == 0) {
        for (const TextEncoding utf32 : {TextEncoding::Utf32LittleEndian, TextEncoding::Utf32BigEndian}) {
            if (head.startsWith(byteOrderMark(utf32)))
                return utf32;
        }
    }
    for (const TextEncoding utf16 : {TextEncoding::Utf16LittleEndian, TextEncoding::Utf16BigEndian}) {
        if (size % 2 == 0 && head.startsWith(byteOrderMark(utf16)))
            return utf16;
    }
    if (head.startsWith(byteOrderMark(TextEncoding::EightBitWithUtf8Mark)))
        return TextEncoding::EightBitWithUtf8Mark;
    return TextEncoding::EightBit;
}

// UTF-16 code units, carriage returns kept.
QString decodeUtf16(QByteArrayView bytes, bool littleEndian)
{
    // Every code unit is copied as it is, an unpaired surrogate too, so that appendEncoded()
    // writes back the same bytes.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const end = p + bytes.size();
    // The loop stops only at end exactly, so bytes must be of even length; detectEncoding() takes
    // UTF-16 only for an even file size, and the mark is two bytes.
    for (; p != end; p += 2)
        *out++ = littleEndian ? char16_t(p[0] | p[1] << 8) : char16_t(p[0] << 8 | p[1]);
    return text;
}

// UTF-32 units as characters, carriage returns kept; false when a unit is no
// Unicode scalar value (it could not be written back as it was).
bool decodeUtf32(QByteArrayView bytes, bool littleEndian, QString *text)
{
    text->reserve(bytes.size() / 4);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const end = p + bytes.size();
    // Steps four bytes to end exactly: the size test in detectEncoding() keeps the length after
    // the mark a multiple of four.
    for (; p != end; p += 4) {
        const char32_t unit = littleEndian
                ? char32_t(p[0]) | char32_t(p[1]) << 8 | char32_t(p[2]) << 16 | char32_t(p[3]) << 24
                : char32_t(p[3]) | char32_t(p[2]) << 8 | char32_t(p[1]) << 16 | char32_t(p[0]) << 24;
        // Surrogate code points are refused as well: decoded, two in a row would be joined by
        // appendUtf32() into one code point and written back as a different unit.
        if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF))
            return false;
        // A code point above U+FFFF becomes a surrogate pair: U+1F600 gives D83D then DE00.
        if (QChar::requiresSurrogates(unit)) {
            text->append(QChar(QChar::highSurrogate(unit)));
            text->append(QChar(QChar::lowSurrogate(unit)));
        } else {
            text->append(QChar(char16_t(unit)));
        }
    }
    return true;
}

// Makes every line end of a decoded text a line feed, by the rule the
// 8-bit reading follows (see hasOldMacLineEnds()).
void normalizeLineEnds(QString &text)
{
    LineEndCount counts;
    qsizetype returnsBeforeFeeds = 0;
    counts.units = text.size();
    const char16_t *const data = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i < counts.units; ++i) {
        if (data[i] == u'\n') {
            ++counts.lineFeeds;
        } else if (data[i] == u'\r') {
            ++counts.carriageReturns;
            // A carriage return right before a line feed belongs to a CR LF pair; only the others
            // can be lone.
            returnsBeforeFeeds += i + 1 < counts.units && data[i + 1] == u'\n';
        }
    }
    if (counts.carriageReturns == 0)
        return;
    // With "a\rb\rc\n" (2 returns, 1 feed, none paired) the returns become line feeds; with
    // "a\rb\r\nc" (2 returns, 1 feed, 1 paired) 2 - 1 is not above 1, so both returns are dropped.
    const bool oldMac = hasOldMacLineEnds(counts, returnsBeforeFeeds);
    char16_t *const out = reinterpret_cast<char16_t *>(text.data());
    qsizetype n = 0;
    for (qsizetype i = 0; i < counts.units; ++i) {
        const char16_t c = out[i];
        if (c != u'\r')
            out[n++] = c;
        else if (oldMac && (i + 1 == counts.units || out[i + 1] != u'\n'))
            out[n++] = u'\n';
    }
    text.truncate(n);
}

} // namespace

TextEncoding encodingOf(QByteArrayView head, qint64 size)
{
    return detectEncoding(head, size, true);
}

char16_t *widenDroppingCarriageReturns(char16_t *out, const char *bytes, qsizetype count,
                                       LineEndCount *counts)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *const end = p + count;
    qsizetype returns = 0;
    qsizetype lineFeeds = 0;
    counts->units += count;
#if defined(__SSE2__)
    // Sixteen bytes at a time. No branch per byte: every byte is stored, and
    // a carriage return is then overwritten by the next one. Line ends are
    // counted in byte lanes, summed before a lane can overflow.
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    __m128i returnLanes = zero;
    __m128i feedLanes = zero;
    int blocks = 0;
    const auto sumLanes = [&](__m128i &lanes) {
        // Each byte lane gains one per match, since a match compares as -1 and is subtracted;
        // _mm_sad_epu8 adds each half's eight lanes into a 64-bit sum, and the two halves' sums
        // are then added.
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        lanes = zero;
        return qsizetype(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
    };
    while (end - p >= 16) {
        // Summed as the 255th block begins, before adding to it, so a lane never counts more than
        // 255 matches, the most a byte holds.
        if (++blocks == 255) {
            returns += sumLanes(returnLanes);
            lineFeeds += sumLanes(feedLanes);
            blocks = 0;
        }
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i isReturn = _mm_cmpeq_epi8(v, carriageReturn);
        const __m128i isFeed = _mm_cmpeq_epi8(v, lineFeed);
        returnLanes = _mm_sub_epi8(returnLanes, isReturn);
        feedLanes = _mm_sub_epi8(feedLanes, isFeed);
        const unsigned mask = unsigned(_mm_movemask_epi8(isReturn));
        if (mask == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(v, zero));
            out += 16;
            p += 16;
            continue;
        }
        // Only when 32 bytes remain: the load from p + k + 1 then stays within the input, and the
        // stores up to out + k + 15 within the room, out never being ahead of its byte.
        if ((mask & (mask - 1)) == 0 && end - p >= 32) {
            // One carriage return, at k, as before every line feed of a
            // CR LF file: the bytes before it, then the sixteen after it
            // (the ones beyond this block are written again by the next).
            const int k = __builtin_ctz(mask);
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k + 1));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), _mm_unpacklo_epi8(after, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k + 8), _mm_unpackhi_epi8(after, zero));
            // Fifteen: the block's sixteen bytes less its one carriage return.
            out += 15;
            p += 16;
            continue;
        }
        // Several carriage returns: each byte is stored but out passes only bytes that are not
        // one, so the next byte overwrites it.
        for (const unsigned char *const blockEnd = p + 16; p != blockEnd; ++p) {
            *out = *p;
            out += *p != '\r';
        }
    }
    returns += sumLanes(returnLanes);
    lineFeeds += sumLanes(feedLanes);
#endif
    for (; p != end; ++p) {
        *out = *p;
        returns += *p == '\r';
        lineFeeds += *p == '\n';
        out += *p != '\r';
    }
    counts->carriageReturns += returns;
    counts->lineFeeds += lineFeeds;
    return out;
}

qsizetype countReturnsBeforeFeeds(const char *bytes, qsizetype count, bool *endsInReturn)
{
    qsizetype pairs = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // endsInReturn says whether the byte before, possibly the last of the previous piece, was
        // a carriage return.
        pairs += *endsInReturn && bytes[i] == '\n';
        *endsInReturn = bytes[i] == '\r';
    }
    return pairs;
}

char16_t *widenOldMacLineEnds(char16_t *out, const char *bytes, qsizetype count, bool *pendingReturn)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *const end = p + count;
#if defined(__SSE2__)
    // Sixteen bytes at a time while they hold no carriage return.
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // A carriage return pending from before the block also needs the byte loop, since the
        // block's first byte decides what it becomes.
        if (*pendingReturn || _mm_movemask_epi8(_mm_cmpeq_epi8(v, carriageReturn)) != 0) {
            for (const unsigned char *const blockEnd = p + 16; p != blockEnd; ++p) {
                // A pending carriage return becomes a line feed unless a line feed follows it,
                // which then stands for both: a\rb and a\r\nb both give a, line feed, b.
                if (*pendingReturn && *p != '\n')
                    *out++ = u'\n';
                *pendingReturn = *p == '\r';
                if (*p != '\r')
                    *out++ = *p;
            }
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(v, zero));
        out += 16;
        p += 16;
    }
#endif
    for (; p != end; ++p) {
        if (*pendingReturn && *p != '\n')
            *out++ = u'\n';
        *pendingReturn = *p == '\r';
        if (*p != '\r')
            *out++ = *p;
    }
    return out;
}

QString decodeInput(QByteArrayView bytes, TextEncoding *encoding)
{
    *encoding = encodingOf(bytes, bytes.size());
    QString text;
    if (*encoding == TextEncoding::Utf32LittleEndian || *encoding == TextEncoding::Utf32BigEndian) {
        if (!decodeUtf32(bytes.sliced(4), *encoding == TextEncoding::Utf32LittleEndian, &text)) {
            text.clear();
            *encoding = detectEncoding(bytes, bytes.size(), false);
        }
    }
    const QByteArrayView rest = bytes.sliced(byteOrderMark(*encoding).size());
    switch (*encoding) {
    case TextEncoding::Utf32LittleEndian:
    case TextEncoding::Utf32BigEndian:
        break;
    case TextEncoding::Utf16LittleEndian:
        text = decodeUtf16(rest, true);
        break;
    case TextEncoding::Utf16BigEndian:
        text = decodeUtf16(rest, false);
        break;
    case TextEncoding::EightBit:
    case TextEncoding::EightBitWithUtf8Mark: {
        // One character per byte is enough room: neither widening writes more characters than
        // bytes, as a carriage return writes nothing itself and at most the one line feed that
        // stands for it.
        text.resize(rest.size());
        char16_t *const begin = reinterpret_cast<char16_t *>(text.data());
        LineEndCount counts;
        char16_t *end = widenDroppingCarriageReturns(begin, rest.data(), rest.size(), &counts);
        bool endsInReturn = false;
        // The cheap test on the counts first; only a text that passes it is scanned again for CR
        // LF pairs, and only an old Mac text is widened again over the first result.
        if (counts.mayHaveOldMacLineEnds()
            && hasOldMacLineEnds(counts, countReturnsBeforeFeeds(rest.data(), rest.size(), &endsInReturn))) {
            bool pending = false;
            end = widenOldMacLineEnds(begin, rest.data(), rest.size(), &pending);
            // The last byte was a carriage return, still owed its line feed.
            if (pending)
                *end++ = u'\n';
        }
        text.truncate(end - begin);
        return text;
    }
    }
    normalizeLineEnds(text);
    return text;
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
    // Room for the worst case: each code unit gives at most eight bytes, a line feed being CR LF;
    // a surrogate pair gives four for two units.
    out.resize(start + 8 * text.size());
    char *p = out.data() + start;
    const char16_t *c = text.utf16();
    const char16_t *const end = c + text.size();
    for (; c != end; ++c) {
        char32_t unit = *c;
        // Only a high surrogate followed by a low one is joined; any other surrogate is written as
        // a unit of its own value.
        if (QChar::isHighSurrogate(unit) && c + 1 != end && QChar::isLowSurrogate(c[1]))
            unit = QChar::surrogateToUcs4(char16_t(unit), *++c);
        if (unit == u'\n')
            p = storeUnit<4>(p, U'\r', littleEndian);
        p = storeUnit<4>(p, unit, littleEndian);
    }
    out.resize(p - out.constData());
}

} // namespace

void appendEncoded(QByteArray &out, QStringView text, TextEncoding encoding)
{
    if (encoding == TextEncoding::Utf32LittleEndian || encoding == TextEncoding::Utf32BigEndian) {
        appendUtf32(out, text, encoding == TextEncoding::Utf32LittleEndian);
        return;
    }
    const qsizetype start = out.size();
    const bool wide = encoding == TextEncoding::Utf16LittleEndian
            || encoding == TextEncoding::Utf16BigEndian;
    const qsizetype unit = wide ? 2 : 1;
    out.resize(start + 2 * unit * text.size());
    char *p = out.data() + start;
    const char16_t *c = text.utf16();
    const char16_t *const end = c + text.size();
    // Without a branch per character: a carriage return is stored in front
    // of every character and kept only before a line feed.
    if (!wide) {
        // Becomes nonzero when a character above 0xFF is seen, sending the text to the "?" path
        // below.
        char16_t high = 0;
#if defined(__SSE2__)
        // Eight characters at a time while they hold no line feed.
        const __m128i lineFeed = _mm_set1_epi16('\n');
        const __m128i highByte = _mm_set1_epi16(short(0xff00));
        __m128i highBits = _mm_setzero_si128();
        while (end - c >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c));
            // Collects the high byte of every character: a packed store cannot hold such a
            // character, so the whole text is redone below when any is set.
            highBits = _mm_or_si128(highBits, _mm_and_si128(v, highByte));
            const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, lineFeed));
            if (mask == 0) {
                _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packus_epi16(v, v));
                p += 8;
                c += 8;
                continue;
            }
            const int low = __builtin_ctz(unsigned(mask)); // two bits a character
            // A single line feed sets just the two bits at low. Sixteen characters must remain so
            // that the load of eight from c + k stays within the text.
            if (mask == 3 << low && end - c >= 16) {
                // One line feed, at k: the characters before it, a carriage
                // return, then the eight from the line feed on (the ones
                // beyond this block are written again by the next).
                const int k = low / 2;
                const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + k));
                _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packus_epi16(v, v));
                // Overwrites the line feed's byte from the first store; the second store starts
                // with the line feed after it.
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
            high = 1;
#endif
        for (; c != end; ++c) {
            *p = '\r';
            p += *c == u'\n';
            *p++ = char(*c); // each character stands for the byte of the same code
            high |= *c & 0xff00;
        }
        if (high) {
            // Only a character the input cannot have contained: write "?".
            out.resize(start);
            for (const QChar ch : text) {
                if (ch == u'\n')
                    out.append('\r');
                out.append(ch.unicode() < 0x100 ? char(ch.unicode()) : '?');
            }
            return;
        }
    } else {
        const bool littleEndian = encoding == TextEncoding::Utf16LittleEndian;
        for (; c != end; ++c) {
            if (*c == u'\n')
                p = storeUnit<2>(p, U'\r', littleEndian);
            p = storeUnit<2>(p, *c, littleEndian);
        }
    }
    out.resize(p - out.constData());
}
