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
    };
    for (const auto &p : patterns) {
        if (extension == QStringView(p.extension))
            return QRegularExpression(QString::fromUtf16(p.pattern));
    }
    return QRegularExpression(QStringLiteral("(?!)"));
}

// The packet times, in seconds and sorted, that ffprobe reads from a
// subtitle file; false when it cannot read it.
bool ffprobeTimes(const QString &path, std::vector<double> *times)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("packet=pts_time"), QStringLiteral("-of"),
                                            QStringLiteral("csv=p=0"), path});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return false;
    times->clear();
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        if (!line.trimmed().isEmpty())
            times->push_back(line.trimmed().toDouble());
    }
    std::sort(times->begin(), times->end());
    return true;
}

// ffprobe, which reads LRC and SAMI as players do, finds every cue of the
// output where the mapping puts the input's: the same number of them, each
// within the precision the format writes (LRC's hundredths).
void checkReadByFfprobe(const QString &input, const QString &output)
{
    std::vector<double> before;
    std::vector<double> after;
    ASSERT_TRUE(ffprobeTimes(input, &before)) << "ffprobe cannot read the input";
    ASSERT_TRUE(ffprobeTimes(output, &after)) << "ffprobe cannot read the output";
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(after[i], std::max(0.0, (before[i] * 1000 * kSpeed + kDelayMs) / 1000), 0.0101) << "packet " << i;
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

void checkCorpusFile(const QString &path, QStringView extension)
{
    QTemporaryDir dir;
    const QString name = QFileInfo(path).fileName();
    const QByteArray input = readFileBytes(path);
    ASSERT_TRUE(writeFileBytes(dir.filePath(name), input));
    const ToolRun run = runTool({QStringLiteral("--input"), name, QStringLiteral("--speed"),
                                 QString::number(kSpeed), QStringLiteral("--delay"), QString::number(kDelayMs)},
                                dir.path());
    ASSERT_EQ(run.status, 0) << run.standardError.constData();
    EXPECT_EQ(readFileBytes(dir.filePath(name)), input);
    const QString outName = QFileInfo(name).completeBaseName() + QStringLiteral("_adjusted.") + QFileInfo(name).suffix();
    const QByteArray outputBytes = readFileBytes(dir.filePath(outName));
    const QString suffix = QFileInfo(name).suffix().toLower();
    const bool probed = suffix == QStringLiteral("lrc") || suffix == QStringLiteral("smi") || suffix == QStringLiteral("sami");
    if (probed && !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        checkReadByFfprobe(dir.filePath(name), dir.filePath(outName));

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
    const QRegularExpression mustChange = clearlyTimed(extension);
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
