#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// What one run of a real binary of the project left behind.
struct ToolRun
{
    int status = -1;      // exit status as a shell shows it (0 to 255), -1 if it did not exit
    int signal = 0;       // the signal that ended it, if any
    QByteArray standardError;
    QByteArray standardOutput;
};

enum class ErrorStream {
    Captured,   // read back into ToolRun::standardError
    Closed,     // the tool starts with descriptor 2 closed
    BrokenPipe, // a pipe whose reading end is closed
};

struct ToolOptions
{
    QStringList environment;            // NAME=VALUE entries added to, or replacing, the defaults
    long fileSizeLimitBlocks = -1;      // as `ulimit -f`, SIGXFSZ at its default; -1 for none
    long long addressSpaceLimitBytes = -1; // as `ulimit -v`; -1 for none
    long processLimit = -1;             // as `ulimit -u` (processes and threads of the user); -1 for none
    bool asUnprivilegedUser = false;    // run as user and group 65534 (nobody), through setpriv
    bool withFaultShim = false;         // preload the fault shim (see fault_shim.cpp)
    ErrorStream standardError = ErrorStream::Captured;
    bool standardOutputFull = false;    // standard output on /dev/full: every write fails (ENOSPC)
    bool standardOutputClosed = false;  // the tool starts with descriptor 1 closed (as after >&-)
    int umask = 022;
    // When set, polled every 10 ms while the tool runs; once it says true
    // the tool gets signalToSend.
    std::function<bool()> signalWhen;
    int signalToSend = 0;
    // When set, the tool gets signalToSend (SIGKILL when none is given)
    // once it has run this long: a run left hanging fails its test rather
    // than the whole suite's time. -1 for no limit.
    int timeLimitMs = -1;
    QString binary;                     // the tool to run; tgshift when empty
    QString standardInputFile;          // a file (in workDir, or absolute) as standard input; /dev/null when empty
};

// Options that run tgsync in place of tgshift.
ToolOptions tgsyncOptions();

// Runs the tool with the given arguments in the folder workDir, with a small
// fixed environment (LC_ALL=C.UTF-8 unless the options say otherwise). Each
// argument is passed as encodedName() gives it, so that decodedName() of any
// bytes passes those bytes.
ToolRun runTool(const QStringList &arguments, const QString &workDir,
                const ToolOptions &options = {});

// Why the tool cannot be run as an unprivileged user here, or an empty
// string when it can (as root through setpriv; otherwise the user already is
// one, but cannot make files that belong to another).
QString whyNoUnprivilegedRun();

QByteArray readFileBytes(const QString &path);
bool writeFileBytes(const QString &path, const QByteArray &bytes);

// All files below root, as paths relative to it, sorted.
QStringList filesBelow(const QString &root);

// A side-by-side account of where two byte strings differ, lines escaped, for
// failure messages; empty when they are equal.
std::string describeDifference(const QByteArray &expected, const QByteArray &actual);
