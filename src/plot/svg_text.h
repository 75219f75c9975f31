#pragma once

#include <QByteArray>
#include <QStringView>

// A coordinate as an SVG attribute takes it: at most one decimal, no
// trailing ".0", never "-0". Enough for a picture a screen shows, and short
// when it holds thousands of dots.
QByteArray svgNumber(double value);

// Text as XML character data or an attribute value, UTF-8: markup
// characters escaped, unpaired surrogates (the bytes of a name that are not
// UTF-8) as U+FFFD, and the other characters XML cannot hold (control
// characters but tab, U+FFFE and U+FFFF) left out.
QByteArray xmlEscaped(QStringView text);
