#pragma once

#include "helpers/text_encoding.h"

#include <QFile>
#include <QString>

enum class LoadStatus {
    Loaded,     // the text may still be empty
    CannotOpen, // not a regular file, or no permission
    ReadFailed, // an error part way through: errorString() says which
};

// A file's whole text, as decodeInput() makes it, and its encoding.
struct LoadedText
{
    QString text;
    TextEncoding encoding = TextEncoding::EightBit;
};

// Loads a file in two steps, so that the caller can report between them:
// open() and then read(). It reports nothing itself.
class TextLoader
{
public:
    explicit TextLoader(const QString &path) : m_file(path) {}
    Q_DISABLE_COPY_MOVE(TextLoader)

    // Opens a regular file for reading: Loaded or CannotOpen.
    LoadStatus open();
    // Reads the opened file whole: Loaded or ReadFailed.
    LoadStatus read(LoadedText *loaded);
    // The system's reason when reading failed.
    QString errorString() const { return m_file.errorString(); }

private:
    QFile m_file;
};

// Both steps at once, for callers that report nothing.
LoadStatus loadText(const QString &path, LoadedText *loaded);
