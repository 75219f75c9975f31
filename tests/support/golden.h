#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// A golden end-to-end case is a folder holding:
//   tool      optional: "tgsync" to run that command instead of tgshift
//   args      the arguments, one a line
//   env       optional NAME=VALUE lines for the environment
//   stdin     optional: the bytes given as standard input (else /dev/null)
//   files/    the folder the tool runs in, inputs included
//   expected/ every file the run must add to that folder, byte for byte
//   stderr    the exact standard-error bytes
//   stdout    optional: the exact standard-output bytes (else there must be none)
//   status    the exit status, as a shell shows it
// The run must leave every other file of files/ unchanged and add nothing else;
// a file in both folders is an earlier output that the run replaces.
//
// A case may be a table of runs that differ only in their data. Its rows
// are the subfolders of its rows/ folder, each holding its own files/ and
// expected/ (beside those of the case, which every row shares) and any of
// the files above that differ for it. Without rows/, a case whose args
// hold @ROW@ has a row for each row of the routing table, named by its
// extension, so that a new format is covered by adding its row. In args,
// env, stderr, stdout and the names below files/ and expected/, @ROW@
// stands for the row's name.
struct GoldenCase
{
    QString folder; // the case folder
    QString row;    // the row of a table; empty for a single case
};

void PrintTo(const GoldenCase &goldenCase, std::ostream *out);

void checkGoldenCase(const GoldenCase &goldenCase);

// The cases below root: the folders in name order, a table's rows in theirs.
QList<GoldenCase> goldenCases(const QString &root);

// A test name made of the case folder's name and the row's.
std::string caseTestName(const GoldenCase &goldenCase);

// A parametrised suite that runs every golden case below TGSHIFT_TESTS_DIR/folder.
// Suite names a class, which parentheses would not leave one.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TGSHIFT_GOLDEN_SUITE(Suite, folder)                                                        \
    class Suite : public ::testing::TestWithParam<GoldenCase>                                      \
    {                                                                                              \
    };                                                                                             \
    TEST_P(Suite, RunMatchesExpectedBytes)                                                         \
    {                                                                                              \
        checkGoldenCase(GetParam());                                                               \
    }                                                                                              \
    INSTANTIATE_TEST_SUITE_P(Cases, Suite,                                                         \
                             ::testing::ValuesIn(goldenCases(QStringLiteral(TGSHIFT_TESTS_DIR "/" folder))), \
                             [](const auto &info) { return caseTestName(info.param); })
// NOLINTEND(bugprone-macro-parentheses)
