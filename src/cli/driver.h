#pragma once

// The whole run of the tool on its command line; returns the exit status,
// 0 when the file was retimed and stored, -1 otherwise.
int runTgshift(int argc, const char *const *argv);
