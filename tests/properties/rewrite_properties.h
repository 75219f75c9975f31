#pragma once

#include "helpers/white_space.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SubtitleFormat;

// Properties every rewrite must keep, checked on an input made from raw
// bytes: the first byte picks a speed and a delay, the rest is the file.
//   - the number of lines is kept;
//   - a line without a clock time comes out identical, and a line with
//     one changes in nothing but its times and white space (or, in an
//     index file, becomes a comment);
//   - every time that changed reads back as the mapped time, to the
//     precision it is written with;
//   - a second pass at speed 1 and delay 0 changes no line the first wrote.
// Clock times are found by their shape alone, whatever the format, so the
// checks hold for every row of the routing table.
// Returns a description of the first property broken, or an empty string.
std::string checkRewriteProperties(const SubtitleFormat &format, const std::uint8_t *data, std::size_t size);

// The name of a row of the routing table for its fuzz target and saved
// inputs: its extension, and where several rows share one, each after the
// first EXTENSION-FORMAT (sub-subviewer, txt-mpl2).
std::string rowName(const SubtitleFormat &format);

// Properties of reading and writing one time: a time read lies within the
// written range, and writing it in every layout reads back to it; any double is
// written in the clock shape without overflowing the buffer.
std::string checkTimestampProperties(const std::uint8_t *data, std::size_t size);

// A clock time found in a line by its shape alone: digits, one to three more
// groups of digits after colons, and an optional fraction after "." or ","
// (a fourth group is the fraction, as in a VobSub index); a "-" between a
// bracket and the time makes it negative. The number of a Start= or End=
// attribute is a time in milliseconds (SAMI's).
struct TimeToken
{
    qsizetype from;
    qsizetype length;
    double seconds;
    int fractionDigits;
};

// Whether a comma before digits starts a fraction (SubRip reads 00:00:01,5)
// or ends the time (a SubStation field separator, an index time's end).
enum class CommaFraction { OneToThreeDigits, ThreeDigits, Never };

std::vector<TimeToken> timeTokens(QStringView line, CommaFraction comma = CommaFraction::OneToThreeDigits);

// The line with its times replaced by "T" and its white space removed: what
// retiming must not change.
QString lineSkeleton(QStringView line, const std::vector<TimeToken> &tokens, WhiteSpace blank);

// Checks one line that a rewrite changed: it had a time, nothing but its
// times and white space changed, and (when checkTimes) every time that
// changed is the mapped one to the precision it is written with. Returns
// the problem, or an empty string.
std::string checkRetimedLine(double speed, double delayMs, bool checkTimes, QStringView before,
                             QStringView after, WhiteSpace blank);

// The same for a line that begins with two numbers in brackets, MicroDVD's
// {start}{end} in frames at framesPerSecond or MPL2's [start][end] in
// deciseconds (framesPerSecond 0): only the two numbers changed, each the
// mapped one rounded half up (to whole milliseconds first for
// deciseconds), never negative.
std::string checkNumberPairLine(double speed, double delayMs, QStringView before, QStringView after,
                                double framesPerSecond);

// The same for a SubViewer line: a timing line of two clock times or one
// time in brackets, a "-" before a time making it negative.
std::string checkSubViewerLine(double speed, double delayMs, QStringView before, QStringView after);
