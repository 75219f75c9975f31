#pragma once

#include "input/text_encoding.h"

#include <QFile>
#include <QString>

enum class LoadStatus {
    Loaded,     // the text may still be empty
    CannotOpen, // not a regular file, or no permission
    ReadFailed, // an error part way through: errorString() says which
    NotUtf32,   // after a UTF-32 mark, a unit that is no character, at badUnitAt()
};

// Loads a file in two steps, so that the caller can report between them:
// open() and then read(). It reports nothing itself.
class TextLoader
{
public:
    explicit TextLoader(const QString &path) : m_path(path) {}
    Q_DISABLE_COPY_MOVE(TextLoader)

    // Opens a regular file for reading: Loaded or CannotOpen.
    LoadStatus open();
    // Opens standard input instead, whatever it is (a pipe too): the
    // user chose to give it.
    LoadStatus openStandardInput();
    // Reads the opened file whole, as decodeInput() decodes it: Loaded,
    // ReadFailed or NotUtf32.
    LoadStatus read(DecodedText *loaded);
    // The system's reason when reading failed.
    QString errorString() const { return m_file.errorString(); }
    // The byte offset of the unit that is no character, after NotUtf32.
    qint64 badUnitAt() const { return m_badUnitAt; }

private:
    QString m_path;
    QFile m_file;
    qint64 m_badUnitAt = -1;
};

// Both steps at once, for callers that report nothing.
LoadStatus loadText(const QString &path, DecodedText *loaded);
