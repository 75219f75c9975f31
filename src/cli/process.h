#pragma once

// Makes the process safe to run in any state it is started in: standard
// input, output and error are open (on /dev/null where they were closed, so
// that no file the tool opens can take their place; standard output
// read-only, so that writing there fails as on a closed stream), a broken pipe on a
// stream is an error of that write rather than the end of the run, and a
// write past the file-size limit fails instead of killing the process.
void prepareProcess();

// One of the project's commands.
struct Command
{
    const char *name;                            // as --version shows it
    void (*printHelp)();                         // the --help text, to standard output
    int (*run)(int argc, const char *const *argv); // the run; its exit status
};

// Runs a command on the prepared process. "--help" or "--version" as the
// only argument print the help or "NAME VERSION" to standard output (exit
// 0); any other call is the command's run, whose exit status it returns, or
// -1 after the line of helpers/memory_report.h when memory runs out
// (whatever was being built, a temporary output file included, is released
// on the way).
int runCommand(const Command &command, int argc, const char *const *argv);
