// Real subtitle files written by other programs, retimed by the real binary
// under their own names: every line that carries no time must come out
// unchanged, and every time must move by exactly the mapping. Every format
// of the routing table is checked on the corpus folder named after its
// extension.
#include "formats/formats.h"
#include "input/text_encoding.h"
#include "properties/rewrite_properties.h"
#include "properties/ttml_timeline.h"
#include "support/tool_run.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const double kSpeed = 1.04271;
const double kDelayMs = 1500;
// The frame rate given to every run, for the MicroDVD files that give none:
// the one ffmpeg and aeidon take for them.
const double kFramesPerSecond = 24000.0 / 1001;

// The corpus folders of formats told by their text rather than by an
// extension, with the name of the format their files hold (a file of
// another format among them, such as a SubViewer-like SBV, is retimed by
// its own extension's) and ffmpeg's name for its reader.
const struct
{
    const char *folder;
    const char *ffmpeg;
} kToldFolders[] = {{"microdvd", "microdvd"}, {"subviewer", "subviewer"}, {"mpl2", "mpl2"}};

// Lines the tool must retime, where a format has such a clear shape.
QRegularExpression clearlyTimed(QStringView extension)
{
    const struct
    {
        const char16_t *extension;
        const char16_t *pattern;
    } patterns[] = {
        {u"srt", u"^\\d\\d:\\d\\d:\\d\\d,\\d\\d\\d --> \\d\\d:\\d\\d:\\d\\d,\\d\\d\\d"},
        {u"idx", u"^timestamp: \\d\\d:\\d\\d:\\d\\d:\\d\\d\\d,"},
        {u"ttxt", u"^\\s*<TextSample [^\"]*\"\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\""},
        {u"ass", u"^Dialogue: *\\d+, *\\d:\\d\\d:\\d\\d\\.\\d\\d,"},
        {u"ssa", u"^Dialogue: *Marked=\\d+, *\\d:\\d\\d:\\d\\d\\.\\d\\d,"},
        {u"vtt", u"^(\\d+:)?\\d\\d:\\d\\d\\.\\d\\d\\d +--> +(\\d+:)?\\d\\d:\\d\\d\\.\\d\\d\\d"},
        {u"sami", u"<[Ss][Yy][Nn][Cc] +[Ss]tart=\"?\\d"},
        {u"lrc", u"^\\[\\d\\d:\\d\\d\\.\\d\\d\\d?\\]"},
        {u"sbv", u"^\\d\\d?:\\d\\d:\\d\\d\\.\\d\\d\\d,\\d\\d?:\\d\\d:\\d\\d\\.\\d\\d\\d\\s*$"},
        // Every cue but the frame-rate one.
        {u"microdvd", u"^\\s*\\{\\s*-?\\d+\\s*\\}\\s*\\{\\s*-?\\d+\\s*\\}(?!\\s*[\\d.]+\\s*$)"},
        {u"mpl2", u"^\\[-?\\d+\\]\\[-?\\d+\\]"},
        {u"subviewer", u"^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d,\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\s*$"},
    };
    for (const auto &p : patterns) {
        if (extension == QStringView(p.extension))
            return QRegularExpression(QString::fromUtf16(p.pattern));
    }
    return QRegularExpression(QStringLiteral("(?!)"));
}

// What ffprobe prints of a file's entries (csv, no section names), or a
// null array when it cannot read the file.
QByteArray ffprobe(const QString &path, const QString &entries)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            entries, QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return QByteArray();
    return probe.readAllStandardOutput();
}

// The packet times, in seconds and sorted, that ffprobe reads from a
// subtitle file; false when it cannot read it.
bool ffprobeTimes(const QString &path, std::vector<double> *times)
{
    const QByteArray printed = ffprobe(path, QStringLiteral("packet=pts_time"));
    if (printed.isNull())
        return false;
    times->clear();
    for (const QByteArray &line : printed.split('\n')) {
        if (!line.trimmed().isEmpty())
            times->push_back(line.trimmed().toDouble());
    }
    std::sort(times->begin(), times->end());
    return true;
}

// ffprobe, which reads LRC, SAMI, MicroDVD, SubViewer and MPL2 as players
// do, finds every cue of the output where the mapping puts the input's: the
// same number of them, each within the precision the format writes (LRC's
// hundredths, half a frame).
void checkReadByFfprobe(const QString &input, const QString &output, double precision = 0.0101)
{
    std::vector<double> before;
    std::vector<double> after;
    ASSERT_TRUE(ffprobeTimes(input, &before)) << "ffprobe cannot read the input";
    ASSERT_TRUE(ffprobeTimes(output, &after)) << "ffprobe cannot read the output";
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(after[i], std::max(0.0, (before[i] * 1000 * kSpeed + kDelayMs) / 1000), precision) << "packet " << i;
}

// A TTML output: well-formed XML, nothing changed but the values of begin,
// end and dur, an unreadable value kept, and every time where the mapping
// puts the input's on the timeline, to half the unit of its last digit. A
// time cannot lie before what it counts from: where the mapping would put
// it there, it lies on it.
void checkTtml(const QString &input, const QString &output)
{
    EXPECT_EQ(ttmlSkeleton(output), ttmlSkeleton(input));
    std::vector<TimedValue> before;
    std::vector<TimedValue> after;
    QString error;
    ASSERT_TRUE(ttmlTimeline(input, &before, &error)) << error.toStdString();
    ASSERT_TRUE(ttmlTimeline(output, &after, &error)) << "the output is no well-formed XML: " << error.toStdString();
    ASSERT_EQ(before.size(), after.size());
    int moved = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const TimedValue &in = before[i];
        const TimedValue &out = after[i];
        SCOPED_TRACE(in.attribute.toStdString() + "=\"" + in.value.toStdString() + "\" => \"" + out.value.toStdString() + '"');
        if (!in.readable) {
            EXPECT_EQ(out.value, in.value);
            continue;
        }
        ASSERT_TRUE(out.readable);
        if (std::isnan(in.atMs) || std::isnan(out.referenceMs))
            continue; // after an element whose end is not known
        const double expected = std::max(in.atMs * kSpeed + kDelayMs, out.referenceMs);
        EXPECT_NEAR(out.atMs, expected, out.halfUnitMs + 1e-6 * expected + 1e-6);
        moved += out.value != in.value;
    }
    EXPECT_GT(moved, 0);
}

// What aeidon reads from a file: its name for the format (empty when it
// reads none), and the starts and the ends, each sorted (in frames for
// MicroDVD, else in seconds).
struct AeidonTimes
{
    QString format;
    std::vector<double> starts;
    std::vector<double> ends;
};

// aeidon's reading of each file, in one run; false when aeidon cannot be run.
bool aeidonTimes(const QStringList &paths, std::vector<AeidonTimes> *read)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral(TGSHIFT_TESTS_DIR "/formats/aeidon_times.py")} + paths);
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return false;
    // A block a file, each ended by an empty line.
    read->clear();
    AeidonTimes times;
    for (const QByteArray &line : python.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> pair = line.split(' ');
        if (line.isEmpty() && read->size() < std::size_t(paths.size())) {
            read->push_back(times);
            times = {};
        } else if (times.format.isEmpty() && pair.size() == 1) {
            times.format = QString::fromLatin1(line);
        } else if (pair.size() == 2) {
            times.starts.push_back(pair[0].toDouble());
            times.ends.push_back(pair[1].toDouble());
        }
    }
    for (AeidonTimes &times : *read) {
        std::sort(times.starts.begin(), times.starts.end());
        std::sort(times.ends.begin(), times.ends.end());
    }
    return true;
}

bool hasAeidon()
{
    static const bool found = [] {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import aeidon")});
        return python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
    }();
    return found;
}

// A time in units (frames at framesPerSecond, or seconds) moved by the
// mapping, never negative.
double mappedUnits(double units, double framesPerSecond)
{
    const double ms = framesPerSecond > 0 ? units * 1000 / framesPerSecond : units * 1000;
    const double moved = std::max(0.0, ms * kSpeed + kDelayMs);
    return framesPerSecond > 0 ? moved * framesPerSecond / 1000 : moved / 1000;
}

// aeidon, which gaupol edits with, reads every subtitle of the output where
// the mapping puts the input's, in the same format: frames to the nearest
// one, times within the precision written.
void checkReadByAeidon(const QString &input, const QString &output, double framesPerSecond, double precision)
{
    std::vector<AeidonTimes> read;
    ASSERT_TRUE(aeidonTimes({input, output}, &read));
    ASSERT_EQ(read.size(), 2u);
    if (read[0].format.isEmpty())
        return; // a file aeidon does not read (blanks inside MicroDVD's braces)
    const QString &formatBefore = read[0].format;
    const std::vector<double> &startsBefore = read[0].starts;
    const std::vector<double> &endsBefore = read[0].ends;
    const std::vector<double> &startsAfter = read[1].starts;
    const std::vector<double> &endsAfter = read[1].ends;
    EXPECT_EQ(formatBefore.toStdString(), read[1].format.toStdString()) << "aeidon cannot read the output as it read the input";
    const bool frames = formatBefore == u"MICRODVD";
    ASSERT_EQ(startsBefore.size(), startsAfter.size());
    ASSERT_EQ(endsBefore.size(), endsAfter.size());
    EXPECT_FALSE(startsBefore.empty());
    // aeidon holds no time past 99:59:59.999 (an advertisement at 100 hours).
    constexpr double kLatestAeidonSeconds = 359999.999;
    for (std::size_t i = 0; i < startsBefore.size(); ++i) {
        if (!frames && (startsAfter[i] >= kLatestAeidonSeconds || endsAfter[i] >= kLatestAeidonSeconds))
            continue;
        EXPECT_NEAR(startsAfter[i], mappedUnits(startsBefore[i], frames ? framesPerSecond : 0), precision) << i;
        EXPECT_NEAR(endsAfter[i], mappedUnits(endsBefore[i], frames ? framesPerSecond : 0), precision) << i;
    }
}

// The rate of a MicroDVD text: its first cue's when that is a frame-rate
// cue, else the one the runs give.
double frameRateOf(const QString &text)
{
    const QRegularExpression cue(QStringLiteral("^\\s*\\{\\s*-?\\d+\\s*\\}\\s*\\{[^\n]*$"),
                                 QRegularExpression::MultilineOption);
    const QRegularExpressionMatch first = cue.match(text);
    const QRegularExpressionMatch rate = QRegularExpression(QStringLiteral("^\\s*\\{\\s*([01])\\s*\\}\\s*\\{\\s*([01])\\s*\\}\\s*([\\d.]+)\\s*$"))
                                                 .match(first.captured(0));
    if (rate.hasMatch() && rate.captured(1) == rate.captured(2) && rate.captured(3).toDouble() > 0)
        return rate.captured(3).toDouble();
    return kFramesPerSecond;
}

// Retimes a file of the corpus and checks it; shape is the name of its
// folder: its extension, or the format that its text tells.
void checkCorpusFile(const QString &path, QStringView shape, const char *ffmpegName = nullptr)
{
    QTemporaryDir dir;
    const QString name = QFileInfo(path).fileName();
    const QByteArray input = readFileBytes(path);
    ASSERT_TRUE(writeFileBytes(dir.filePath(name), input));
    const ToolRun run = runTool({QStringLiteral("--input"), name, QStringLiteral("--speed"), QString::number(kSpeed),
                                 QStringLiteral("--delay"), QString::number(kDelayMs), QStringLiteral("--fps"),
                                 QStringLiteral("24000/1001")},
                                dir.path());
    ASSERT_EQ(run.status, 0) << run.standardError.constData();
    EXPECT_EQ(readFileBytes(dir.filePath(name)), input);
    const QString outName = QFileInfo(name).completeBaseName() + QStringLiteral("_adjusted.") + QFileInfo(name).suffix();
    const QByteArray outputBytes = readFileBytes(dir.filePath(outName));
    const QString suffix = QFileInfo(name).suffix().toLower();
    const bool probed = suffix == QStringLiteral("lrc") || suffix == QStringLiteral("smi") || suffix == QStringLiteral("sami");
    const bool haveFfprobe = !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
    if (probed && haveFfprobe)
        checkReadByFfprobe(dir.filePath(name), dir.filePath(outName));
    const bool frames = shape == u"microdvd";
    const double framesPerSecond = frames ? frameRateOf(QString::fromLatin1(input)) : 0;
    // ffprobe reads a SubViewer time's sign as nothing: the negative ones
    // gaupol writes are left to aeidon. Files ffmpeg does not read as their
    // format (a header before the cues, blanks inside the braces) too.
    const bool signedSubViewer = shape == u"subviewer" && input.contains("\n-0");
    if (ffmpegName && haveFfprobe && !signedSubViewer
        && ffprobe(dir.filePath(name), QStringLiteral("format=format_name")).trimmed() == ffmpegName)
        checkReadByFfprobe(dir.filePath(name), dir.filePath(outName),
                           frames ? 0.5 / framesPerSecond + 0.001 : shape == u"mpl2" ? 0.0506 : 0.0056);
    if (ffmpegName && suffix != u"sbv") {
        if (hasAeidon())
            checkReadByAeidon(dir.filePath(name), dir.filePath(outName), framesPerSecond,
                              frames ? 0.5 + 1e-6 : shape == u"mpl2" ? 0.0506 : 0.00551);
        else
            ADD_FAILURE() << "no aeidon to read " << name.toStdString() << " back (Debian's python3-aeidon)";
    }

    DecodedText in;
    DecodedText out;
    ASSERT_TRUE(decodeInput(input, &in));
    ASSERT_TRUE(decodeInput(outputBytes, &out));
    const QString &inText = in.text;
    const QString &outText = out.text;
    const TextEncoding inEncoding = in.encoding;
    EXPECT_EQ(inEncoding, out.encoding) << "the encoding or its byte-order mark changed";
    EXPECT_EQ(in.trailingBytes, out.trailingBytes);
    EXPECT_TRUE(outputBytes.startsWith(byteOrderMark(inEncoding).toByteArray()));
    if (formatForPath(name)->name == QLatin1StringView("TTML")) {
        // Line ends aside (CR LF throughout, as every output has them).
        checkTtml(QString(inText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                  QString(outText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        EXPECT_EQ(inText.count(u'\n'), outText.count(u'\n'));
        return;
    }
    const QStringList inLines = inText.split(u'\n');
    const QStringList outLines = outText.split(u'\n');
    ASSERT_EQ(inLines.size(), outLines.size());
    const QRegularExpression mustChange = clearlyTimed(shape);
    const bool numberPairs = frames || shape == u"mpl2";
    // An index file's own offset line moves every time below it.
    bool offsetFolded = false;
    for (qsizetype i = 0; i < inLines.size(); ++i) {
        const QString &before = inLines[i];
        const QString &after = outLines[i];
        if (after == QStringLiteral("# ") + before) {
            offsetFolded = true;
            continue;
        }
        if (before == after) {
            EXPECT_FALSE(mustChange.match(before).hasMatch()) << "not retimed: " << before.toStdString();
            continue;
        }
        const WhiteSpace blank = isUnicodeEncoding(inEncoding) ? WhiteSpace::Unicode : WhiteSpace::Ascii;
        if (numberPairs) {
            EXPECT_EQ(checkNumberPairLine(kSpeed, kDelayMs, before, after, framesPerSecond), "") << "line " << i + 1;
            continue;
        }
        if (shape == u"subviewer" && suffix != u"sbv") {
            EXPECT_EQ(checkSubViewerLine(kSpeed, kDelayMs, before, after), "") << "line " << i + 1;
            continue;
        }
        EXPECT_EQ(checkRetimedLine(kSpeed, kDelayMs, !offsetFolded, before, after, blank), "") << "line " << i + 1;
    }
}

TEST(Corpus, EveryFileRetimedExactly)
{
    const QDir corpus(QStringLiteral(TGSHIFT_CORPUS_DIR));
    if (!corpus.exists())
        GTEST_SKIP() << "no corpus folder at " << TGSHIFT_CORPUS_DIR << ": nothing to check";
    int checked = 0;
    for (const SubtitleFormat &format : subtitleFormats()) {
        const QDir folder(corpus.filePath(format.extension));
        for (const QString &file : folder.entryList(QDir::Files, QDir::Name)) {
            if (!formatForPath(file))
                continue; // a format told by its content, not its extension (LRC in a .txt)
            const QString path = folder.filePath(file);
            SCOPED_TRACE(path.toStdString());
            checkCorpusFile(path, QString(format.extension));
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// The formats told by their text, in the folders named after them; their
// outputs re-read by ffprobe and aeidon too.
TEST(Corpus, FormatsToldByTheirTextRetimedExactly)
{
    const QDir corpus(QStringLiteral(TGSHIFT_CORPUS_DIR));
    if (!corpus.exists())
        GTEST_SKIP() << "no corpus folder at " << TGSHIFT_CORPUS_DIR << ": nothing to check";
    int checked = 0;
    for (const auto &told : kToldFolders) {
        const QDir folder(corpus.filePath(QString::fromLatin1(told.folder)));
        for (const QString &file : folder.entryList(QDir::Files, QDir::Name)) {
            const QString path = folder.filePath(file);
            SCOPED_TRACE(path.toStdString());
            checkCorpusFile(path, QString::fromLatin1(told.folder), told.ffmpeg);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// At speed 1 and delay 0 every WebVTT file comes out as it went in, line
// ends aside: valid times keep their shape, and the times only ffmpeg reads
// do not move.
TEST(Corpus, WebVttUnchangedAtSpeedOne)
{
    const QDir folder(QStringLiteral(TGSHIFT_CORPUS_DIR "/vtt"));
    if (!folder.exists())
        GTEST_SKIP() << "no corpus folder at " << TGSHIFT_CORPUS_DIR << ": nothing to check";
    const auto lines = [](const QByteArray &bytes) {
        DecodedText decoded;
        decodeInput(bytes, &decoded);
        QString text = decoded.text;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        return text;
    };
    int checked = 0;
    for (const QString &name : folder.entryList({QStringLiteral("*.vtt")}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir dir;
        const QByteArray input = readFileBytes(folder.filePath(name));
        ASSERT_TRUE(writeFileBytes(dir.filePath(name), input));
        const ToolRun run = runTool({QStringLiteral("--input"), name}, dir.path());
        ASSERT_EQ(run.status, 0) << run.standardError.constData();
        const QString outName = QFileInfo(name).completeBaseName() + QStringLiteral("_adjusted.vtt");
        EXPECT_EQ(lines(readFileBytes(dir.filePath(outName))), lines(input));
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

} // namespace
