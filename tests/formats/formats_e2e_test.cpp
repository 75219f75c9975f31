// Each format end to end: fixture in, expected file and messages out.
#include "support/golden.h"

#include <gtest/gtest.h>

namespace {

class FormatGolden : public ::testing::TestWithParam<QString>
{
};

TEST_P(FormatGolden, RunMatchesExpectedBytes)
{
    checkGoldenCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatGolden,
                         ::testing::ValuesIn(goldenCases(QStringLiteral(TGSHIFT_TESTS_DIR "/formats/cases"))),
                         [](const auto &info) { return caseTestName(info.param); });

} // namespace
