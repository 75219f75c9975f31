// The edit distance that finds the option a mistyped one meant.
#include "cli/edit_distance.h"

#include <gtest/gtest.h>

namespace {

struct EditCase
{
    const char16_t *a;
    const char16_t *b;
    int edits;
};

TEST(EditDistance, CountsEachKindOfEdit)
{
    const EditCase cases[] = {
            {u"", u"", 0},
            {u"", u"--plot", 6},                  // all inserted
            {u"--plot", u"", 6},                  // all deleted
            {u"--plot", u"--plot", 0},
            {u"--plt", u"--plot", 1},             // an insertion
            {u"--ploot", u"--plot", 1},           // a deletion
            {u"--plut", u"--plot", 1},            // a substitution
            {u"--plto", u"--plot", 1},            // two neighbours swapped: one edit, not two
            {u"--ouput", u"--output", 1},
            {u"--strem", u"--stream", 1},
            {u"--qiet", u"--quiet", 1},
            {u"--refrence", u"--reference", 1},
            {u"--rfeerence", u"--reference", 1},
            {u"--PLOT", u"--plot", 4},            // letter case counts
            {u"--speed", u"--delay", 5},
            {u"ab", u"ba", 1},
            {u"abc", u"ca", 3},                   // a swapped pair is not edited again
            {u"kitten", u"sitting", 3},
    };
    for (const EditCase &c : cases) {
        EXPECT_EQ(editDistance(QStringView(c.a), QStringView(c.b)), c.edits)
                << QString::fromUtf16(c.a).toStdString() << " to " << QString::fromUtf16(c.b).toStdString();
        EXPECT_EQ(editDistance(QStringView(c.b), QStringView(c.a)), c.edits) << "the other way";
    }
}

} // namespace
