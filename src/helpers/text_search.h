#pragma once

#include <QStringView>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Character searches for the per-line hot paths: the Qt 6.4 QStringView
// overloads for a single character go through the general substring search.

// Index of the first c in text at or after from, or -1.
inline qsizetype indexOfChar(QStringView text, char16_t c, qsizetype from = 0)
{
    const char16_t *const begin = text.utf16();
    const char16_t *p = begin + from;
    const char16_t *const end = begin + text.size();
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(short(c));
    for (; end - p >= 8; p += 8) {
        const int mask = _mm_movemask_epi8(
                _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), wanted));
        if (mask)
            return p - begin + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    for (; p < end; ++p) {
        if (*p == c)
            return p - begin;
    }
    return -1;
}

// Index of the last c in text before position before, or -1.
inline qsizetype lastIndexOfChar(QStringView text, char16_t c, qsizetype before)
{
    const char16_t *const begin = text.utf16();
    const char16_t *p = begin + before;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(short(c));
    for (; p - begin >= 8; p -= 8) {
        const int mask = _mm_movemask_epi8(
                _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p - 8)), wanted));
        if (mask)
            return p - 8 - begin + (31 - __builtin_clz(unsigned(mask))) / 2;
    }
#endif
    while (p > begin) {
        if (*--p == c)
            return p - begin;
    }
    return -1;
}

// Index of the first needle in text at or after from, or -1: a vectorised
// search for its first character, then a comparison.
inline qsizetype indexOfText(QStringView text, QStringView needle, qsizetype from = 0)
{
    if (needle.isEmpty())
        return from <= text.size() ? from : -1;
    const char16_t first = needle.utf16()[0];
    const qsizetype last = text.size() - needle.size();
    for (qsizetype at = indexOfChar(text, first, from); at >= 0 && at <= last; at = indexOfChar(text, first, at + 1)) {
        if (text.sliced(at, needle.size()) == needle)
            return at;
    }
    return -1;
}
