/*
 * Checks the character searches against reference loops over every start position, and the
 * white-space helpers against a fixed set of characters the tool trims or keeps.
 */
#include "helpers/text_search.h"
#include "helpers/white_space.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

// Every start position in texts of every length around the vector width,
// against a plain loop.
TEST(TextSearch, AgreesWithAPlainLoop)
{
    for (int length = 0; length <= 40; ++length) {
        // A mark of -1 leaves the text with no line feed, so both searches must give -1 for every
        // start.
        for (int mark = -1; mark < length; mark += 3) {
            QString text(length, u'a');
            if (mark >= 0)
                text[mark] = u'\n';
            if (length > 20)
                text[length - 2] = u'\n';
            for (int from = 0; from <= length; ++from) {
                qsizetype forward = -1;
                for (int i = from; i < length && forward < 0; ++i)
                    forward = text[i] == u'\n' ? i : -1;
                qsizetype backward = -1;
                // The backward reference starts at from - 1, so lastIndexOfChar looks only before
                // from, and from = 0 always gives -1.
                for (int i = from - 1; i >= 0 && backward < 0; --i)
                    backward = text[i] == u'\n' ? i : -1;
                EXPECT_EQ(indexOfChar(text, u'\n', from), forward) << length << " " << mark << " " << from;
                EXPECT_EQ(lastIndexOfChar(text, u'\n', from), backward) << length << " " << mark << " " << from;
            }
        }
    }
}

TEST(WhiteSpace, TrimsWhatTheToolCallsWhiteSpace)
{
    EXPECT_EQ(trimmedView(u"\t\n\v\f\r \u00A0\u2000\u3000x y\u2028\u2029 "), u"x y");
    // U+0085 and U+FEFF are expected to stay, unlike the spaces trimmed above.
    EXPECT_EQ(trimmedView(u"\u0085x\uFEFF"), u"\u0085x\uFEFF");
    EXPECT_EQ(trimmedView(u"   "), u"");
    EXPECT_EQ(indexOfWhiteSpace(u"ab\u00A0c"), 2);
    EXPECT_EQ(indexOfWhiteSpace(u"abc"), -1);
}

} // namespace
