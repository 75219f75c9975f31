#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What one run of the real tgshift binary left behind.
struct ToolRun
{
    int status = -1;      // exit status as a shell shows it (0 to 255), -1 if it did not exit
    int signal = 0;       // the signal that ended it, if any
    QByteArray standardError;
    QByteArray standardOutput;
};

struct ToolOptions
{
    QStringList environment;   // NAME=VALUE entries added to, or replacing, the defaults
    long fileSizeLimitBlocks = -1; // as `ulimit -f`, with SIGXFSZ ignored; -1 for none
};

// Runs tgshift with the given arguments in the folder workDir, with a small
// fixed environment (LC_ALL=C.UTF-8 unless the options say otherwise).
ToolRun runTool(const QStringList &arguments, const QString &workDir,
                const ToolOptions &options = {});

QByteArray readFileBytes(const QString &path);
bool writeFileBytes(const QString &path, const QByteArray &bytes);

// All files below root, as paths relative to it, sorted.
QStringList filesBelow(const QString &root);

// A side-by-side account of where two byte strings differ, lines escaped, for
// failure messages; empty when they are equal.
std::string describeDifference(const QByteArray &expected, const QByteArray &actual);
