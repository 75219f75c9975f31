#pragma once

// The whole run of tgsync on its command line; returns the exit status, 0
// when the input was synced and stored, -1 otherwise.
int runTgsync(int argc, const char *const *argv);
