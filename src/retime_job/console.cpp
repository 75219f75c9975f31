/*
 * Writes report lines to standard error, each ended and flushed by std::endl, with QString text in
 * the local encoding.
 */
#include "retime_job/console.h"

#include <QString>

#include <iostream>

void reportLine(QStringView line)
{
    const QByteArray bytes = line.toLocal8Bit();
    std::cerr.write(bytes.constData(), bytes.size());
    std::cerr << std::endl;
}

void reportLine(const char *asciiLine)
{
    std::cerr << asciiLine << std::endl;
}
