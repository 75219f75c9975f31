#include "helpers/console.h"

#include "helpers/file_name.h"

#include <iostream>

namespace {
bool g_quiet = false;
bool g_progressLines = false;
QByteArray g_prefix;
} // namespace

// Reports are best effort: a closed or broken standard error must not stop
// the job, and one failed line must not silence the next.
void reportLine(QStringView line)
{
    const QByteArray bytes = shownBytes(line);
    std::cerr.clear();
    std::cerr.write(g_prefix.constData(), g_prefix.size());
    std::cerr.write(bytes.constData(), bytes.size());
    std::cerr << std::endl;
}

void reportLine(const char *asciiLine)
{
    std::cerr.clear();
    std::cerr.write(g_prefix.constData(), g_prefix.size());
    std::cerr << asciiLine << std::endl;
}

void reportProgress(QStringView line)
{
    if (!g_quiet)
        reportLine(line);
}

void reportProgress(const char *asciiLine)
{
    if (!g_quiet)
        reportLine(asciiLine);
}

void setQuiet(bool quiet)
{
    g_quiet = quiet;
}

bool isQuiet()
{
    return g_quiet;
}

void setProgressLines(bool lines)
{
    g_progressLines = lines;
}

bool progressLines()
{
    return g_progressLines;
}

void setReportPrefix(const QString &prefix)
{
    g_prefix = shownBytes(prefix);
}
