#include "helpers/file_name.h"

qsizetype extensionDotOf(QStringView path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > path.lastIndexOf(u'/') ? dot : -1;
}

QStringView extensionOf(QStringView path)
{
    const qsizetype dot = extensionDotOf(path);
    return path.sliced(dot >= 0 ? dot + 1 : path.lastIndexOf(u'/') + 1);
}

namespace {

// The unpaired surrogates that stand for bytes 80 to FF.
constexpr char16_t kEscapedByte = 0xDC00;
constexpr char16_t kFirstEscape = kEscapedByte + 0x80;
constexpr char16_t kLastEscape = kEscapedByte + 0xFF;

// What a byte begins: the length of its UTF-8 sequence (0 for none) and the
// range of the byte after it, which rules out overlong forms, surrogates
// and code points past U+10FFFF.
struct Lead
{
    qsizetype length;
    unsigned low;
    unsigned high;
};

Lead leadOf(unsigned byte)
{
    if (byte >= 0xC2 && byte <= 0xDF)
        return {2, 0x80, 0xBF};
    if (byte >= 0xE0 && byte <= 0xEF)
        return {3, byte == 0xE0 ? 0xA0U : 0x80U, byte == 0xED ? 0x9FU : 0xBFU};
    if (byte >= 0xF0 && byte <= 0xF4)
        return {4, byte == 0xF0 ? 0x90U : 0x80U, byte == 0xF4 ? 0x8FU : 0xBFU};
    return {0, 0, 0};
}

// The length of the well-formed UTF-8 sequence at the start of bytes, and
// its code point in *codePoint; 0 when there is none (an overlong form, a
// surrogate, a code point past U+10FFFF, a sequence cut short).
qsizetype sequenceAt(QByteArrayView bytes, char32_t *codePoint)
{
    const auto byte = [&](qsizetype i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0U; };
    const unsigned first = byte(0);
    if (first < 0x80) {
        *codePoint = first;
        return 1;
    }
    const Lead lead = leadOf(first);
    char32_t value = first & (0x7FU >> lead.length);
    for (qsizetype i = 1; i < lead.length; ++i) {
        const unsigned next = byte(i);
        if (next < (i == 1 ? lead.low : 0x80) || next > (i == 1 ? lead.high : 0xBF))
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    *codePoint = value;
    return lead.length;
}

void appendUtf8(QByteArray &bytes, char32_t codePoint)
{
    if (codePoint < 0x80) {
        bytes.append(char(codePoint));
    } else if (codePoint < 0x800) {
        bytes.append(char(0xC0 | (codePoint >> 6)));
        bytes.append(char(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        bytes.append(char(0xE0 | (codePoint >> 12)));
        bytes.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
        bytes.append(char(0x80 | (codePoint & 0x3F)));
    } else {
        bytes.append(char(0xF0 | (codePoint >> 18)));
        bytes.append(char(0x80 | ((codePoint >> 12) & 0x3F)));
        bytes.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
        bytes.append(char(0x80 | (codePoint & 0x3F)));
    }
}

// Calls unit(codePoint, escapedByte) for each character of the name in
// turn: escapedByte is the byte an escape stands for, or -1.
template <typename Unit>
void forEachCharacter(QStringView name, Unit unit)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            unit(QChar::surrogateToUcs4(c, name[i + 1].unicode()), -1);
            ++i;
        } else if (c >= kFirstEscape && c <= kLastEscape) {
            unit(char32_t(0), int(c - kEscapedByte));
        } else {
            unit(QChar::isSurrogate(c) ? char32_t(QChar::ReplacementCharacter) : char32_t(c), -1);
        }
    }
}

} // namespace

QString decodedName(QByteArrayView bytes)
{
    QString name;
    name.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t codePoint = 0;
        const qsizetype length = sequenceAt(bytes.sliced(at), &codePoint);
        if (length == 0) {
            name.append(QChar(char16_t(kEscapedByte + static_cast<unsigned char>(bytes[at]))));
            ++at;
            continue;
        }
        name.append(QChar::fromUcs4(codePoint));
        at += length;
    }
    return name;
}

QByteArray encodedName(QStringView name)
{
    QByteArray bytes;
    bytes.reserve(name.size() * 3);
    forEachCharacter(name, [&](char32_t codePoint, int escapedByte) {
        if (escapedByte >= 0)
            bytes.append(char(escapedByte));
        else
            appendUtf8(bytes, codePoint);
    });
    return bytes;
}

QByteArray shownBytes(QStringView line)
{
    QByteArray bytes;
    bytes.reserve(line.size() * 3);
    forEachCharacter(line, [&](char32_t codePoint, int escapedByte) {
        if (escapedByte >= 0) {
            bytes.append(char(escapedByte));
        } else if (codePoint == u'\n') {
            bytes.append("\\n");
        } else if (codePoint == u'\r') {
            bytes.append("\\r");
        } else if ((codePoint < 0x20 && codePoint != u'\t') || codePoint == 0x7F) {
            static const char kDigits[] = "0123456789abcdef";
            bytes.append("\\x");
            bytes.append(kDigits[codePoint >> 4]);
            bytes.append(kDigits[codePoint & 0xF]);
        } else {
            appendUtf8(bytes, codePoint);
        }
    });
    return bytes;
}
