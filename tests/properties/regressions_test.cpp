// Every input that ever broke a fuzz target, and a few hand-made ones, must
// keep the properties the fuzz targets check.
#include "properties/rewrite_properties.h"
#include "support/tool_run.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

struct Target
{
    const char *name;
    RewriteFormat format;
    bool isTimestamp;
};

const Target kTargets[] = {
    {"srt", RewriteFormat::SubRip, false},       {"ass", RewriteFormat::SubStation, false},
    {"idx", RewriteFormat::Index, false},        {"ttxt", RewriteFormat::TimedText, false},
    {"timestamp", RewriteFormat::SubRip, true},
};

std::string check(const Target &target, const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    return target.isTimestamp ? checkTimestampProperties(data, std::size_t(bytes.size()))
                              : checkRewriteProperties(target.format, data, std::size_t(bytes.size()));
}

TEST(FuzzRegressions, SavedInputsKeepTheProperties)
{
    for (const Target &target : kTargets) {
        const QDir dir(QStringLiteral(TGSHIFT_TESTS_DIR "/properties/regressions/") + QLatin1StringView(target.name));
        for (const QString &file : dir.entryList(QDir::Files, QDir::Name))
            EXPECT_EQ(check(target, readFileBytes(dir.filePath(file))), "") << target.name << "/" << file.toStdString();
    }
}

TEST(FuzzRegressions, HandMadeInputsKeepTheProperties)
{
    const QByteArray inputs[] = {
        QByteArray("\x01" "1\n00:00:01,000 --> 00:00:02,000\nHi\n\n2\n  0:00:03.5  -->  x  \n"),
        QByteArray("\x04" "Dialogue: 0, 0:00:01.50 ,0:00:04:56,D,,0,0,0,,0:00:01.50\nDialogue: 0,,\n"),
        QByteArray("\x01" "timestamp: 00:00:01:000\ndelay: 00:00:02:000\ntimestamp: 00:00:01:000\ndelay: 00:00:01:000\n"),
        QByteArray("\x06" "<TextSample sampleTime=\"23:59:59.999\">23:59:59.999</TextSample>\n<TextSample x=\"\">\n"),
        QByteArray("\x00" "\xFF\xFE" "0\x00:\x00" "0\x00", 8),
    };
    for (const QByteArray &input : inputs) {
        for (const Target &target : kTargets)
            EXPECT_EQ(check(target, input), "") << target.name << ": " << input.toHex().constData();
    }
}

} // namespace
