// Real subtitle files written by other programs, retimed by the real binary:
// every line that carries no time must come out unchanged, and every time
// must move by exactly the mapping.
#include "support/tool_run.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double kSpeed = 1.04271;
const double kDelayMs = 1500;

// Clock times as the four formats write them.
const QRegularExpression kTime(QStringLiteral("(?<![\\d:])(\\d{1,2}):(\\d\\d):(\\d\\d)(?:[.,:](\\d{1,3}))?(?!\\d)"));

double tokenSeconds(const QRegularExpressionMatch &m)
{
    double seconds = m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
    const QString fraction = m.captured(4);
    if (!fraction.isEmpty())
        seconds += fraction.toInt() / std::pow(10.0, double(fraction.size()));
    return seconds;
}

struct Format
{
    QString extension;
    QRegularExpression clearlyTimed; // a line the tool must retime
    double precision;                // of the written times, in seconds
};

Format formatOf(const QString &extension)
{
    if (extension == u"srt")
        return {extension, QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d,\\d\\d\\d --> \\d\\d:\\d\\d:\\d\\d,\\d\\d\\d")), 0.0005};
    if (extension == u"idx")
        return {extension, QRegularExpression(QStringLiteral("^timestamp: \\d\\d:\\d\\d:\\d\\d:\\d\\d\\d,")), 0.0005};
    if (extension == u"ttxt")
        return {extension, QRegularExpression(QStringLiteral("^\\s*<TextSample [^\"]*\"\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\"")), 0.0005};
    return {QStringLiteral("ass"), QRegularExpression(QStringLiteral("^Dialogue: *\\d+, *\\d:\\d\\d:\\d\\d\\.\\d\\d,")), 0.005};
}

QString skeleton(QString line, const Format &format)
{
    line.replace(kTime, QStringLiteral("T"));
    if (format.extension == u"srt")
        line = line.trimmed().replace(QRegularExpression(QStringLiteral(" +--> +")), QStringLiteral(" --> "));
    return line;
}

// The text of a file as the tool reads it: UTF-16 after its mark, else one
// character per byte after a UTF-8 mark, if any.
QString decoded(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool little = bytes.startsWith("\xFF\xFE");
        QString text;
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
            const char16_t high = char16_t(static_cast<unsigned char>(bytes[little ? i + 1 : i]));
            const char16_t low = char16_t(static_cast<unsigned char>(bytes[little ? i : i + 1]));
            text += QChar(char16_t(high << 8 | low));
        }
        return text;
    }
    return QString::fromLatin1(bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes);
}

void checkCorpusFile(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower() == u"ssa" ? QStringLiteral("ass")
                                                                           : QFileInfo(path).suffix().toLower();
    const Format format = formatOf(extension);
    QTemporaryDir dir;
    const QString name = QStringLiteral("in.") + extension;
    const QByteArray input = readFileBytes(path);
    ASSERT_TRUE(writeFileBytes(dir.filePath(name), input));
    const ToolRun run = runTool({QStringLiteral("--input"), name, QStringLiteral("--speed"),
                                 QString::number(kSpeed), QStringLiteral("--delay"), QString::number(kDelayMs)},
                                dir.path());
    ASSERT_EQ(run.status, 0) << run.standardError.constData();
    EXPECT_EQ(readFileBytes(dir.filePath(name)), input);
    const QByteArray outputBytes = readFileBytes(dir.filePath(QStringLiteral("in_adjusted.") + extension));

    for (const char *mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        EXPECT_TRUE(!input.startsWith(mark) || outputBytes.startsWith(mark)) << "the byte-order mark is lost";
    }
    const QString inText = decoded(input).remove(u'\r');
    const QString outText = decoded(outputBytes);
    EXPECT_EQ(outText.count(u'\n'), outText.count(QStringLiteral("\r\n"))) << "bare line feed in the output";
    const QStringList inLines = inText.split(u'\n');
    const QStringList outLines = QString(outText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    ASSERT_EQ(inLines.size(), outLines.size());
    for (qsizetype i = 0; i < inLines.size(); ++i) {
        const QString &before = inLines[i];
        const QString &after = outLines[i];
        const QString trimmed = before.trimmed();
        if (extension == u"idx" && (trimmed.startsWith(u"time offset:") || trimmed.startsWith(u"delay:"))
            && after == QStringLiteral("# ") + before)
            continue; // the folded offset line
        if (before == after) {
            EXPECT_FALSE(format.clearlyTimed.match(before).hasMatch()) << "not retimed: " << before.toStdString();
            continue;
        }
        EXPECT_EQ(skeleton(before, format), skeleton(after, format))
                << "line " << i + 1 << " changed beyond its times:\n  " << before.toStdString() << "\n  "
                << after.toStdString();
        QRegularExpressionMatchIterator old = kTime.globalMatch(before);
        QRegularExpressionMatchIterator now = kTime.globalMatch(after);
        while (old.hasNext() && now.hasNext()) {
            const double from = tokenSeconds(old.next());
            const double to = tokenSeconds(now.next());
            if (from == to)
                continue; // a time the tool could not read, kept as it stood
            const double mapped = std::max(0.0, (from * 1000 * kSpeed + kDelayMs) / 1000);
            EXPECT_NEAR(to, mapped, format.precision + 1e-9) << "line " << i + 1 << ": " << after.toStdString();
        }
    }
}

TEST(Corpus, EveryFileRetimedExactly)
{
    const QDir corpus(QStringLiteral(TGSHIFT_CORPUS_DIR));
    if (!corpus.exists())
        GTEST_SKIP() << "no corpus folder at " << TGSHIFT_CORPUS_DIR << ": nothing to check";
    int checked = 0;
    for (const QString &kind : {QStringLiteral("srt"), QStringLiteral("ass"), QStringLiteral("ssa"),
                                QStringLiteral("idx"), QStringLiteral("ttxt")}) {
        const QDir folder(corpus.filePath(kind));
        for (const QString &file : folder.entryList(QDir::Files, QDir::Name)) {
            const QString path = folder.filePath(file);
            SCOPED_TRACE(path.toStdString());
            checkCorpusFile(path);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

} // namespace
