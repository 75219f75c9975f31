/*
 * Holds the command-line tables of tgshift and tgsync, each built once on its first call and
 * handed out by reference for the rest of the run. A table lists every option with its name,
 * letter, value kind, placeholder, two flags and help text, followed by the command's usage
 * printer. Only tgsync's table pairs a predicate with an option name, so that a subtitle path
 * written without -i counts as --input there. tgshift prints fixed usage lines, while tgsync
 * derives its usage from its own table.
 */
#include "cli/option_tables.h"

#include "formats/formats.h"
#include "helpers/console.h"

namespace {

// tgshift's usage lines, as its users' scripts have always seen them.
void printTgshiftUsage()
{
    // These lines are fixed text, not usageText of the table, so changes to the table's options do
    // not alter them.
    reportLine("Welcome to 'Tempograft'!!");
    reportLine(" written by Orvane");
    reportLine("tgshift --input \"Path to subtitle file\" --speed factor --delay delayMs");
}

void printTgsyncUsage()
{
    // Empty lines are skipped, and each remaining line goes out separately through reportLine.
    for (const QString &line : usageText(tgsyncRules()).split(u'\n', Qt::SkipEmptyParts))
        reportLine(line);
}

// A word that names a subtitle file: the subtitle to correct, written
// without -i as alass and ffsubsync take it.
bool isSubtitleName(const QString &argument)
{
    // True exactly when formatForPath finds a format for the word, so a bare file name with a
    // known subtitle extension qualifies.
    return formatForPath(argument) != nullptr;
}

} // namespace

const CommandLineRules &tgshiftRules()
{
    // As a function-local static, the table is built on first use and kept for the whole process,
    // so the returned reference stays valid; C++ makes that first initialization thread-safe.
    static const CommandLineRules kRules{
            "tgshift",
            {{"--input", 'i', ValueKind::Path, "FILE", true, false, "the subtitle file (required); - for standard input"},
             {"--speed", 's', ValueKind::Speed, "FACTOR", false, false,
              "a factor above 0 (default 1), or a ratio such as 25/23.976"},
             {"--delay", 'd', ValueKind::Delay, "DELAY", false, false,
              "milliseconds (default 0), seconds such as 2.5s, or a clock time such as -00:00:01,500"},
             {"--output", 'o', ValueKind::Path, "FILE", false, false,
              "where to write (default NAME_adjusted.EXT beside the input); - for standard output"},
             {"--format", 'f', ValueKind::Format, "FORMAT", false, false,
              "the format of standard input, by its extension (srt, ass, ...)"},
             {"--fps", 0, ValueKind::FrameRate, "RATE", false, false,
              "the frame rate of a MicroDVD file that gives none, such as 23.976 or 24000/1001"},
             {"--quiet", 'q', ValueKind::Flag, "", false, false, "report only errors"},
             {"--with-filename", 0, ValueKind::Flag, "", false, false,
              "begin each line on standard error with the input's name, for runs side by side"}},
            true,
            printTgshiftUsage,
            nullptr,
            nullptr};
    return kRules;
}

const CommandLineRules &tgsyncRules()
{
    // --input is the only entry in either table whose two flags are both true, in line with its
    // help text saying it may be given again. The last two fields pair isSubtitleName with
    // --input, the option that a bare subtitle name stands for.
    static const CommandLineRules kRules{
            "tgsync",
            {{"--reference", 'r', ValueKind::Path, "FILE", true, false,
              "a correctly timed subtitle of the same film, or the film itself"},
             {"--input", 'i', ValueKind::Path, "FILE", true, true,
              "the subtitle file to correct (required); give it again for more files; - for standard input"},
             {"--output", 'o', ValueKind::Path, "FILE", false, false,
              "where to write (default NAME_adjusted.EXT beside the input); - for standard output"},
             {"--in-place", 0, ValueKind::Flag, "", false, false,
              "write each input over itself, keeping its name, mode and owner (several inputs too)"},
             {"--format", 'f', ValueKind::Format, "FORMAT", false, false,
              "the format of standard input, by its extension (srt, ass, ...)"},
             {"--stream", 0, ValueKind::StreamNumber, "N", false, false,
              "the film's stream to sync to: an audio stream, or a text subtitle stream"},
             {"--audio-stream", 0, ValueKind::StreamNumber, "N", false, false,
              "the film's audio stream to listen to (default: the one it marks as default)"},
             {"--plot", 0, ValueKind::Path, "FILE", false, false,
              "draw the sync as an SVG picture into FILE, for a refused run too; - for standard output"},
             {"--fps", 0, ValueKind::FrameRate, "RATE", false, false,
              "the frame rate of a MicroDVD file that gives none (default with a film: its video's)"},
             {"--quiet", 'q', ValueKind::Flag, "", false, false, "report only errors"},
             {"--progress", 0, ValueKind::Flag, "", false, false,
              "report the film's reading as a line every 5 s, for a log (a terminal gets a line redrawn in place)"}},
            false,
            printTgsyncUsage,
            isSubtitleName,
            "--input"};
    return kRules;
}
