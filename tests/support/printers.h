#pragma once
// How GoogleTest shows Qt values in test names and failure messages. Every
// test source gets this header first (the build force-includes it), so that
// each instantiation of GoogleTest's printers sees the same overloads.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <ostream>

inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"';
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            *out << "\\n";
        } else if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            *out << char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            *out << buf;
        }
    }
    *out << '"';
}

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << list.join(QStringLiteral(", ")).toStdString();
}
