/*
 * Checks that adjustedPath adds "_adjusted" before the extension of the file name alone, and that
 * saveTextTo refuses empty text. The refusal is checked three ways: false is returned, one message
 * naming the would-be output path goes to std::cerr, and the directory stays empty.
 */
#include "output/output_names.h"
#include "output/writer.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

TEST(AdjustedPath, InsertedBeforeTheLastDot)
{
    // Only the last dot of the file name counts: "movie.en.srt" keeps ".en", a name without a dot
    // gets the suffix at its end, and an adjusted name is adjusted again.
    const char *cases[][2] = {
        {"movie.srt", "movie_adjusted.srt"},
        {"movie.SRT", "movie_adjusted.SRT"},
        {"movie.en.srt", "movie.en_adjusted.srt"},
        {"C:\\my.subs\\movie.srt", "C:\\my.subs\\movie_adjusted.srt"},
        {"movie_adjusted.srt", "movie_adjusted_adjusted.srt"},
        {"srt", "srt_adjusted"},
        {"dir/TTXT", "dir/TTXT_adjusted"},
        {"dir.v2/srt", "dir.v2/srt_adjusted"}, // a dot in a folder's name is no extension
    };
    for (const auto &c : cases)
        EXPECT_EQ(adjustedPath(QString::fromLatin1(c[0])).toStdString(), c[1]);
}

TEST(SaveTextTo, EmptyTextTouchesNothing)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("a.srt"));
    std::ostringstream captured;
    // std::cerr writes into a string while saveTextTo runs and is restored at once, so its message
    // can be compared exactly.
    std::streambuf *old = std::cerr.rdbuf(captured.rdbuf());
    const bool stored = saveTextTo(DecodedText(), input, adjustedPath(input));
    std::cerr.rdbuf(old);
    EXPECT_FALSE(stored);
    EXPECT_EQ(captured.str(), "Failed: saveTextTo " + dir.filePath(QStringLiteral("a_adjusted.srt")).toStdString()
                      + " called with empty text\n");
    // Neither the input nor the adjusted file was created.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

} // namespace
