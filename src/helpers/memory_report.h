#pragma once

#include <QByteArray>

// The one line said when memory runs out, for what the run is doing: made
// while there is memory to make it, written without allocating. Paths are
// as shownBytes() shows them.

// "Not enough memory to retime 'PATH'", from here on.
void setPathForMemoryReport(const QByteArray &shownPath);
// "Not enough memory to sync 'INPUT' to 'REFERENCE'", while tgsync aligns
// an input with its reference, until the path is set again.
void setSyncForMemoryReport(const QByteArray &shownInput, const QByteArray &shownReference);

// "Not enough memory to read the film 'PATH'" while a film is read; the
// line before is said again once it is read.
class FilmMemoryReport
{
public:
    explicit FilmMemoryReport(const QByteArray &shownPath);
    ~FilmMemoryReport();
    FilmMemoryReport(const FilmMemoryReport &) = delete;
    FilmMemoryReport &operator=(const FilmMemoryReport &) = delete;

private:
    QByteArray m_before;
};

// Writes the line on the standard error stream.
void reportOutOfMemory();
