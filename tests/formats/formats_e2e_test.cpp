// Each format end to end: fixture in, expected file and messages out.
#include "support/golden.h"

#include <gtest/gtest.h>

namespace {

TGSHIFT_GOLDEN_SUITE(FormatGolden, "formats/cases");

} // namespace
