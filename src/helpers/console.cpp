#include "helpers/console.h"

#include <QString>

#include <iostream>

// Reports are best effort: a closed or broken standard error must not stop
// the job, and one failed line must not silence the next.
void reportLine(QStringView line)
{
    const QByteArray bytes = line.toLocal8Bit();
    std::cerr.clear();
    std::cerr.write(bytes.constData(), bytes.size());
    std::cerr << std::endl;
}

void reportLine(const char *asciiLine)
{
    std::cerr.clear();
    std::cerr << asciiLine << std::endl;
}
