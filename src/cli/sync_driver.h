#pragma once

// The whole run of tgsync on its command line; returns the exit status: 0
// when every input was synced and written with one speed and delay, 3 when
// one was written in parts (each with its own delay), -1 when one was
// refused or could not be written.
int runTgsync(int argc, const char *const *argv);
