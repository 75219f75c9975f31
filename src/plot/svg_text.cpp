// The text of an SVG document: numbers and escaped text.
#include "plot/svg_text.h"

#include <QString>

#include <cmath>

QByteArray svgNumber(double value)
{
    if (!std::isfinite(value))
        return QByteArrayLiteral("0");
    // Rounding to tenths first makes -0.04 give -0, which equals 0 and prints "0"; 2.96 gives 30,
    // then "3.0", then "3".
    const double tenths = std::round(value * 10);
    if (tenths == 0)
        return QByteArrayLiteral("0");
    QByteArray text = QByteArray::number(tenths / 10, 'f', 1);
    if (text.endsWith(".0"))
        text.chop(2);
    return text;
}

QByteArray xmlEscaped(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid pair is copied as both units, and i skips past the low one.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            kept += c;
            kept += text[++i];
            continue;
        }
        // A byte of a name that is not UTF-8 (decodedName()) shows as a
        // decoder shows it.
        if (c.isSurrogate()) {
            kept += QChar(QChar::ReplacementCharacter);
            continue;
        }
        // Newline and carriage return are below 0x20 too, so they are dropped like other controls.
        if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            continue;
        switch (c.unicode()) {
        case u'&':
            kept += u"&amp;";
            break;
        case u'<':
            kept += u"&lt;";
            break;
        case u'>':
            kept += u"&gt;";
            break;
        case u'"':
            kept += u"&quot;";
            break;
        case u'\'':
            kept += u"&apos;";
            break;
        default:
            kept += c;
        }
    }
    // The surrogates left are all paired, so the UTF-8 conversion encodes every character kept.
    return kept.toUtf8();
}
