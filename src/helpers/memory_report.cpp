/*
 * Keeps the line printed when memory runs out in one global byte array, built ahead by the setter
 * run last. FilmMemoryReport swaps in a film line while it lives and restores the saved one;
 * reportOutOfMemory() only writes the stored bytes to standard error.
 */
#include "helpers/memory_report.h"

#include "helpers/file_descriptor.h"

#include <unistd.h>

namespace {
QByteArray g_memoryReport; // the whole line
} // namespace

void setPathForMemoryReport(const QByteArray &shownPath)
{
    g_memoryReport = "Not enough memory to retime '" + shownPath + "'\n";
}

void setSyncForMemoryReport(const QByteArray &shownInput, const QByteArray &shownReference)
{
    g_memoryReport = "Not enough memory to sync '" + shownInput + "' to '" + shownReference + "'\n";
}

FilmMemoryReport::FilmMemoryReport(const QByteArray &shownPath) : m_before(g_memoryReport)
{
    g_memoryReport = "Not enough memory to read the film '" + shownPath + "'\n";
}

FilmMemoryReport::~FilmMemoryReport()
{
    g_memoryReport = m_before; // shared, not copied: nothing is allocated
}

void reportOutOfMemory()
{
    writeAll(STDERR_FILENO, g_memoryReport.constData(), std::size_t(g_memoryReport.size()));
}
