#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// What an option takes, and so how its value is read and what its refusal says.
enum class ValueKind {
    Path,         // taken as it is; the command cleans and checks it
    Speed,        // readSpeed()
    Delay,        // readDelay()
    FrameRate,    // readSpeed(): frames a second, a number or a ratio above 0
    StreamNumber, // a stream of the film, 0 or more
    Format,       // the extension of a row of the routing table
    Flag,         // no value: given or not
};

// One option of a command's table.
struct Option
{
    const char *name;      // "--speed"
    char shortName;        // 's' for "-s", or 0
    ValueKind kind;
    const char *valueName; // what the usage and the help call its value ("FACTOR"); empty for a flag
    bool required;
    bool repeatable;       // each occurrence counts (tgsync's inputs); otherwise the first does
    const char *help;      // the --help line: what its value is and does
};

// A command's options and the rules of its command line.
struct CommandLineRules
{
    const char *program;         // "tgsync", as the usage names it
    std::vector<Option> options; // in the order the usage, the help and the refusal of an unknown one list them
    // How an option is looked up: with true, as the first argument equal to
    // its name, even where that argument is the value after another option
    // (tgshift's lookup, which its users have always had); with false, only
    // where it stands as an option.
    bool looksUpByName;
    void (*printUsage)(); // the usage lines, on the standard error stream
    // Whether an argument that follows no option is most likely the file
    // the bare-word option takes, written without its name; nullptr when
    // the command has none.
    bool (*isBareFile)(const QString &argument);
    const char *bareFileOption; // that option ("--input")
};

// The usage of a command from its table: the program, then each option
// with its value ("--input FILE", "[--speed FACTOR]", a repeatable one
// once more as "[--input FILE ...]"), wrapped at 80 columns under the
// first option. Each line ends in a line feed.
QString usageText(const CommandLineRules &rules);

// The --help lines of a command's options, one an option.
QString optionHelp(const CommandLineRules &rules);

// A command line, looked up by its command's rules. Its arguments are the
// program's name and its arguments, decoded by decodedName() (UTF-8, and
// any other bytes kept, so that a path names the same file), with
// every GNU spelling "--name=value" taken as the two arguments "--name"
// "value", and every short name ("-i") as its long one, unless it is the
// value right after an option name. The first occurrence of an option
// counts, but for a repeatable one.
class CommandLine
{
public:
    CommandLine(const CommandLineRules &rules, int argc, const char *const *argv);

    // Whether the number of arguments is one tgshift's rule allows: two for
    // each required option and up to two for each other one, whichever
    // options are given (an argument not beginning with "-" is ignored), a
    // flag counting one when given. When not, the usage and "Wrong length:
    // N" (N counting the program) are reported.
    bool checkCount() const;

    // Whether every argument is an option of the table or the value right
    // after one. When not, the first that is not is reported, then the
    // usage: an option with nothing after it ("No value given after
    // '--plot'!"), one of no such name (as refuseUnknownOptions() reports
    // it), or a stray argument ("Stray argument 'x': it follows no option
    // that takes a value"; for the bare-word option's file, "Stray argument
    // 'drama.srt': give it as -i drama.srt").
    bool checkShape() const;

    // Whether the option is given (a flag), or given with a value after it.
    bool has(const char *name) const;

    // The value of a required option into *value; false after the report
    // when it is missing ("No '--input' specified!", the usage) or has no
    // value (with noValueReported, "No value given after '--input'!" and the
    // usage; otherwise as missing).
    bool requiredValue(const char *name, QString *value, bool noValueReported = true) const;

    // The value of an optional option into *value when it is given; false
    // after "No value given after '--output'!" and the usage when nothing
    // follows it.
    bool optionalValue(const char *name, QString *value) const;

    // Every value of a repeatable option, in order.
    QStringList values(const char *name) const;

    // Reads the value of an optional number option into *value when it is
    // given; false after the report when it is the last argument or its
    // value cannot be used ("Can't use speed '1,04': give …").
    bool readNumber(const char *name, double *value) const;

    // Reads the stream number of an optional option into *stream when it
    // is given; false after "Bad stream number 'X' for --audio-stream!".
    bool readStream(const char *name, int *stream) const;

    // Refuses the first argument that begins with "-", is none of the
    // options and is not the value right after one of them (a value may
    // look like an option: "--input --speed", "--delay -1500"), with the
    // line "Unknown option 'ARGUMENT': the options are --a, --b and --c",
    // and "Did you mean --b?" when it is close to one. False after that;
    // arguments not beginning with "-" pass, as do options given twice.
    bool refuseUnknownOptions() const;

private:
    const Option *optionNamed(const QString &argument) const;
    qsizetype valueIndex(const char *name) const; // -1 when absent, size() when nothing follows
    bool isUnknownOption(qsizetype at) const;
    void reportUnknownOption(qsizetype at) const;
    void reportNoValue(const char *name) const;
    void reportMissing(const char *name) const;

    const CommandLineRules &m_rules;
    QStringList m_arguments;
    std::vector<bool> m_isValue; // for each argument, whether it is the value right after an option
};

// The option a mistyped one most likely meant: the option name within two
// edits of it ("--inpt", "--refrence"), or of which it is the start
// ("--ref"); empty when none is that close.
QString closestOption(const CommandLineRules &rules, QStringView argument);
