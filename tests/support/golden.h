#pragma once

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// A golden end-to-end case is a folder holding:
//   tool      optional: "tgsync" to run that command instead of tgshift
//   args      the arguments, one a line
//   env       optional NAME=VALUE lines for the environment
//   files/    the folder the tool runs in, inputs included
//   expected/ every file the run must add to that folder, byte for byte
//   stderr    the exact standard-error bytes
//   stdout    optional: the exact standard-output bytes (else there must be none)
//   status    the exit status, as a shell shows it
// The run must leave every other file of files/ unchanged and add nothing else;
// a file in both folders is an earlier output that the run replaces.
void checkGoldenCase(const QString &caseDir);

// The case folders below root, sorted, as paths.
QStringList goldenCases(const QString &root);

// A test name made of the case folder's name.
std::string caseTestName(const QString &caseDir);

// A parametrised suite that runs every golden case below TGSHIFT_TESTS_DIR/folder.
#define TGSHIFT_GOLDEN_SUITE(Suite, folder)                                                        \
    class Suite : public ::testing::TestWithParam<QString>                                         \
    {                                                                                              \
    };                                                                                             \
    TEST_P(Suite, RunMatchesExpectedBytes)                                                         \
    {                                                                                              \
        checkGoldenCase(GetParam());                                                               \
    }                                                                                              \
    INSTANTIATE_TEST_SUITE_P(Cases, Suite,                                                         \
                             ::testing::ValuesIn(goldenCases(QStringLiteral(TGSHIFT_TESTS_DIR "/" folder))), \
                             [](const auto &info) { return caseTestName(info.param); })
