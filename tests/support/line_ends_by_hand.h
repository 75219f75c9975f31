#pragma once

#include <QByteArray>
#include <QString>

// 8-bit bytes widened with their line ends read by hand, as the loader must
// read them: a run of carriage returns before a line feed goes with it,
// every other carriage return is a line feed.
inline QString widenedByHand(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') {
            text += QChar(char16_t(static_cast<unsigned char>(bytes[i])));
            continue;
        }
        qsizetype next = i;
        while (next < bytes.size() && bytes[next] == '\r')
            ++next;
        if (next == bytes.size() || bytes[next] != '\n')
            text += QString(next - i, u'\n');
        i = next - 1;
    }
    return text;
}
