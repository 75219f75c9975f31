/*
 * Checks how a command-line input path is cleaned, how its extension is read, and whether it is
 * accepted or found. ReportCapture redirects std::cerr for its lifetime, so each test can compare
 * what was reported word for word.
 */
#include "input/input_checks.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string_view>

namespace {

// Captures what the code under test reports on the standard error stream.
class ReportCapture
{
public:
    // m_buffer is declared before m_old, so it exists before its buffer goes to std::cerr; the
    // destructor restores the saved buffer.
    ReportCapture() : m_old(std::cerr.rdbuf(m_buffer.rdbuf())) {}
    ~ReportCapture() { std::cerr.rdbuf(m_old); }
    std::string text() const { return m_buffer.str(); }

private:
    std::ostringstream m_buffer;
    std::streambuf *m_old;
};

struct PathCase
{
    const char *argument;
    const char *cleaned;
    const char *extension; // of the cleaned path
    bool supported;
};

TEST(InputPath, CleaningAndExtensions)
{
    // Each row: argument, path after cleanPath, lowercased extension, accepted or not. Cleaning
    // strips outer spaces, then one pair of quotes, so inner quotes and spaces stay; the extension
    // follows the last dot after the last '/', while a backslash gives "files\\notes".
    const PathCase cases[] = {
        {"  \"C:\\subs\\a.srt\"  ", "C:\\subs\\a.srt", "srt", true},
        {"\"  a.srt\"", "  a.srt", "srt", true},
        {"\"\"a.srt\"\"", "\"a.srt\"", "srt\"", false}, // cleaned once: the quote is the name's
        {"\"a.srt \"", "a.srt ", "srt ", false},
        {"A.SRT", "A.SRT", "srt", true},
        {"a.Srt", "a.Srt", "srt", true},
        {"x.TTXT", "x.TTXT", "ttxt", true},
        {"x.ttx", "x.ttx", "ttx", false},
        {"a.srt.doc", "a.srt.doc", "doc", false},
        {"a.srt.txt", "a.srt.txt", "txt", true}, // told by its text, once it is read
        {"README", "README", "readme", false},
        {"a.", "a.", "", false},
        {"", "", "", false},
        {"\"", "", "", false},
        {"srt", "srt", "srt", true},
        {"IDX", "IDX", "idx", true},
        {"C:\\old.files\\notes", "C:\\old.files\\notes", "files\\notes", false},
        // the extension is the file name's, never a folder's
        {"dir.v2/srt", "dir.v2/srt", "srt", true},
        {"Show Name.S01/episode", "Show Name.S01/episode", "episode", false},
        {"subs/a.srt", "subs/a.srt", "srt", true},
        {"\xC2\x85" "a.srt", "\xC2\x85" "a.srt", "srt", true}, // U+0085 is kept
    };
    for (const PathCase &c : cases) {
        QString path = QString::fromUtf8(c.argument);
        cleanPath(path);
        EXPECT_EQ(path.toStdString(), c.cleaned) << c.argument;
        EXPECT_EQ(fileExtension(path).toStdString(), c.extension) << c.argument;
        // A fresh capture per row: a refused path is reported, and an accepted one leaves the text
        // empty.
        ReportCapture capture;
        EXPECT_EQ(supportedFormat(path) != nullptr, c.supported) << c.argument;
        EXPECT_EQ(capture.text().empty(), c.supported) << c.argument;
    }
}

TEST(InputPath, UnsupportedExtensionMessage)
{
    ReportCapture capture;
    EXPECT_FALSE(supportedFormat(QStringLiteral("Notes.DOC")));
    EXPECT_EQ(capture.text(), "Unknown/Unsupported extension .doc for 'Notes.DOC' !\n");
}

TEST(InputPath, ExistenceCountsAnyEntry)
{
    QTemporaryDir dir;
    ReportCapture capture;
    // A folder counts as an existing entry; only the missing name is reported.
    EXPECT_TRUE(inputFileExists(dir.path()));
    EXPECT_FALSE(inputFileExists(QStringLiteral("no such.srt")));
    EXPECT_EQ(capture.text(), "There's no file named 'no such.srt' !\n");
}

} // namespace
