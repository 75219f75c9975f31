#pragma once

#include <QStringList>

#include <initializer_list>

// The command line as the options are looked up in: the program's name and
// its arguments, decoded as Qt decodes file names (UTF-8 on Linux, so that
// a path names the same file and is shown as typed), with every GNU
// spelling "--name=value" taken as the two arguments "--name" "value",
// unless it is the value right after an option name.
QStringList commandArguments(int argc, const char *const *argv, std::initializer_list<const char *> options);

// Refuses the first argument that begins with "-", is none of the options
// and is not the value right after one of them (a value may look like an
// option: "--input --speed", "--delay -1500"), with the line "Unknown option
// 'ARGUMENT': the options are --a, --b and --c". False after that line;
// arguments not beginning with "-" pass, as do options given twice.
bool refuseUnknownOptions(const QStringList &arguments, std::initializer_list<const char *> options);
