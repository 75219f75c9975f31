// Large and hostile inputs through the real binary: none may crash, hang or
// lose a byte the tool cannot read. (Their speed is measured by bench/run.sh.)
#include "formats/formats.h"
#include "support/tool_run.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the tool on input under the given name and returns its output,
// after checking the run succeeded and left the input as it was.
QByteArray retime(const QString &name, const QByteArray &input, const QStringList &options = {})
{
    QTemporaryDir dir;
    EXPECT_TRUE(writeFileBytes(dir.filePath(name), input));
    const ToolRun run = runTool(QStringList{QStringLiteral("--input"), name} + options, dir.path());
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0) << run.standardError.right(500).constData();
    EXPECT_TRUE(run.standardError.endsWith("finished!\n")) << run.standardError.right(500).constData();
    EXPECT_TRUE(readFileBytes(dir.filePath(name)) == input) << "the input changed";
    const qsizetype dot = name.lastIndexOf(u'.');
    return readFileBytes(dir.filePath(name.left(dot) + QStringLiteral("_adjusted") + name.mid(dot)));
}

// A first line that makes a text one of the row's format, where its
// extension's files are told by their text; empty for the other rows. It
// reads the same at speed 1 and delay 0.
QByteArray toldBy(const SubtitleFormat &format)
{
    if (!format.firstTimedLine)
        return {};
    const struct
    {
        const char *name;
        const char *line;
    } lines[] = {{"MicroDVD", "{1}{1}25\n"}, {"SubViewer", "00:00:01.00,00:00:02.00\n"}, {"MPL2", "[10][20]a\n"},
                 {"LRC lyrics", "[00:01.00]a\n"}};
    for (const auto &l : lines) {
        if (format.name == QLatin1StringView(l.name))
            return l.line;
    }
    ADD_FAILURE() << "no first line for " << format.name.data();
    return {};
}

QByteArray withCrLf(QByteArray text)
{
    return text.replace('\r', QByteArray()).replace("\n", "\r\n");
}

// The lines of a file as the tool splits them: at line feeds (with the
// carriage returns right before them) and at every other carriage return.
QList<QByteArray> linesOf(const QByteArray &bytes)
{
    QByteArray lines;
    for (qsizetype i = 0; i < bytes.size();) {
        qsizetype next = i;
        while (next < bytes.size() && bytes[next] == '\r')
            ++next;
        if (next == i)
            lines += bytes[i++];
        else if (next == bytes.size() || bytes[next] != '\n')
            lines += QByteArray(next - i, '\n');
        i = qMax(i, next);
    }
    return lines.split('\n');
}

TEST(HostileInputs, OneMillionEmptyCues)
{
    QByteArray input;
    QByteArray expected;
    input.reserve(40'000'000);
    expected.reserve(42'000'000);
    for (int i = 1; i <= 1'000'000; ++i) {
        const QByteArray number = QByteArray::number(i);
        input += number + "\n00:00:01,000 --> 00:00:02,000\n\n";
        expected += number + "\r\n00:00:02,500 --> 00:00:03,500\r\n\r\n";
    }
    EXPECT_TRUE(retime(QStringLiteral("cues.srt"), input, {QStringLiteral("--delay"), QStringLiteral("1500")})
                == expected);
}

TEST(HostileInputs, FiftyMegabyteSingleLine)
{
    QByteArray input(50 * 1024 * 1024, 'x');
    for (qsizetype at = 1000; at + 5 < input.size(); at += 1'000'000)
        input.replace(at, 5, " --> ");
    EXPECT_TRUE(retime(QStringLiteral("line.srt"), input) == input);
}

// One long line full of what every format looks for, after a cue timing
// line: no rewriter may take quadratic time over it (the test would time
// out), and none finds a time in it.
TEST(HostileInputs, LongLineOfEveryFormatsMarks)
{
    QByteArray line;
    while (line.size() < 4'000'000)
        line += "<x> --> 00:01.000 <<Dialogue:,\"timestamp: 0:00:01,<TextSample \"x>>-->,Format: Start,[";
    const QByteArray input = "WEBVTT\n\n00:01.000 --> 00:02.000\n" + line + "\n" + QByteArray(2'500'000, '<') + ">\n"
            + QByteArray("x>").repeated(1'250'000) + "\n";
    for (const SubtitleFormat &format : subtitleFormats()) {
        if (!format.holds) {
            const QByteArray told = toldBy(format) + input;
            EXPECT_TRUE(retime(QStringLiteral("marks.") + format.extension, told) == withCrLf(told)) << format.name.data();
        }
    }
}

TEST(HostileInputs, OnlyLineFeeds)
{
    const QByteArray input(1'000'000, '\n');
    for (const SubtitleFormat &format : subtitleFormats()) {
        if (!format.holds) {
            const QByteArray told = toldBy(format) + input;
            EXPECT_TRUE(retime(QStringLiteral("lf.") + format.extension, told) == withCrLf(told)) << format.name.data();
        }
    }
}

// Random bytes: the number of lines stays, and every line without a colon
// (no time can stand on it) comes out exactly as it went in.
TEST(HostileInputs, RandomBinaryData)
{
    QRandomGenerator random(4242);
    for (const SubtitleFormat &format : subtitleFormats()) {
        if (format.holds)
            continue;
        const QString name = QStringLiteral("r.") + format.extension;
        QByteArray input(1 << 20, Qt::Uninitialized);
        for (char &c : input)
            c = char(random.bounded(256));
        input[0] = 'x'; // no byte-order mark
        const QByteArray told = toldBy(format);
        input.prepend(told);
        const QList<QByteArray> before = linesOf(input);
        const QList<QByteArray> after = retime(name, input, {QStringLiteral("--delay"), QStringLiteral("-250")})
                                                .replace("\r\n", "\n")
                                                .split('\n');
        ASSERT_EQ(before.size(), after.size()) << name.toStdString();
        for (qsizetype i = told.isEmpty() ? 0 : 1; i < before.size(); ++i) {
            EXPECT_TRUE(before[i].contains(':') || before[i] == after[i]) << name.toStdString() << " line " << i + 1;
        }
    }
}

// Each rewriter runs above under an extension that takes any text; a row
// told by its content takes only texts of its own, and refuses the rest
// after reading them.
TEST(HostileInputs, RowsToldByContentRefuseOtherTexts)
{
    for (const SubtitleFormat &format : subtitleFormats()) {
        if (!format.holds)
            continue;
        QTemporaryDir dir;
        const QString name = QStringLiteral("lf.") + format.extension;
        ASSERT_TRUE(writeFileBytes(dir.filePath(name), QByteArray(1'000'000, '\n')));
        const ToolRun run = runTool({QStringLiteral("--input"), name}, dir.path());
        EXPECT_EQ(run.status, 255) << format.name.data();
        EXPECT_TRUE(run.standardError.endsWith("nothing else ending in ." + QByteArray(format.extension.data()) + " is read\n"))
                << run.standardError.right(300).constData();
        EXPECT_EQ(filesBelow(dir.path()), QStringList{name});
    }
}

} // namespace
