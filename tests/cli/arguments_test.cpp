// The generic command-line parser on tables of its own: the usage made
// from a table, and the closest option to a mistyped one.
#include "cli/arguments.h"

#include <gtest/gtest.h>

namespace {

void printNothing() {}

const CommandLineRules &shortTable()
{
    static const CommandLineRules kRules{
            "tool",
            {{"--input", 'i', ValueKind::Path, "FILE", true, true, "in"},
             {"--speed", 's', ValueKind::Speed, "FACTOR", false, false, "speed"},
             {"--quiet", 'q', ValueKind::Flag, "", false, false, "quiet"}},
            false,
            printNothing,
            nullptr,
            nullptr};
    return kRules;
}

TEST(ArgumentsUsage, ComesFromTheTable)
{
    EXPECT_EQ(usageText(shortTable()).toStdString(), "tool --input FILE [--input FILE ...] [--speed FACTOR] [--quiet]\n");
}

TEST(ArgumentsUsage, WrapsUnderTheFirstOption)
{
    std::vector<Option> options;
    static const char *const kNames[] = {"--alpha", "--bravo", "--charlie", "--delta", "--echo", "--foxtrot",
                                         "--golf", "--hotel", "--india"};
    for (const char *name : kNames)
        options.push_back({name, 0, ValueKind::Path, "FILE", false, false, ""});
    const CommandLineRules rules{"tool", options, false, printNothing, nullptr, nullptr};
    const QString usage = usageText(rules);
    EXPECT_EQ(usage.toStdString(),
              "tool [--alpha FILE] [--bravo FILE] [--charlie FILE] [--delta FILE] [--echo FILE]\n"
              "     [--foxtrot FILE] [--golf FILE] [--hotel FILE] [--india FILE]\n");
    for (const QString &line : usage.split(u'\n'))
        EXPECT_LE(line.size(), 80);
}

TEST(ArgumentsClosest, TypoOrStartOfAName)
{
    const struct
    {
        const char16_t *typed;
        const char *meant; // empty for none
    } cases[] = {
            {u"--inptu", "--input"},  // swapped
            {u"--sped", "--speed"},   // one left out
            {u"--spede", "--speed"},
            {u"--qu", ""},            // too short a start
            {u"--quie", "--quiet"},   // a start of five
            {u"--output", ""},        // three edits from any
            {u"-x", ""},              // a short name is no typo of a long one
            {u"--inputs", "--input"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(closestOption(shortTable(), QStringView(c.typed)).toStdString(), c.meant)
                << QString::fromUtf16(c.typed).toStdString();
}

} // namespace
