#pragma once

#include "cli/arguments.h"

// The tables of the project's two commands.
const CommandLineRules &tgshiftRules();
const CommandLineRules &tgsyncRules();
