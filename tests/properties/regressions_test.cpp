// Every input that ever broke a fuzz target, and a few hand-made ones, must
// keep the properties the fuzz targets check, for every format.
#include "formats/formats.h"
#include "properties/rewrite_properties.h"
#include "support/tool_run.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Gives the same unsigned bytes a fuzz target receives; the pointer lives only as long as the
// QByteArray.
const auto *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const std::uint8_t *>(bytes.constData());
}

// A folder that does not exist lists no entries, so such a target checks nothing.
QStringList savedInputs(const QString &target)
{
    const QDir dir(QStringLiteral(TGSHIFT_TESTS_DIR "/properties/regressions/") + target);
    QStringList paths;
    for (const QString &file : dir.entryList(QDir::Files, QDir::Name))
        paths.append(dir.filePath(file));
    return paths;
}

TEST(FuzzRegressions, SavedInputsKeepTheProperties)
{
    for (const QString &path : savedInputs(QStringLiteral("timestamp"))) {
        const QByteArray bytes = readFileBytes(path);
        // An empty string means every property held; otherwise the first broken one is reported
        // with the file's path.
        EXPECT_EQ(checkTimestampProperties(bytesOf(bytes), std::size_t(bytes.size())), "") << path.toStdString();
    }
    for (const SubtitleFormat &format : subtitleFormats()) {
        // Each format's saved inputs sit in the folder named by rowName.
        for (const QString &path : savedInputs(QString::fromStdString(rowName(format)))) {
            const QByteArray bytes = readFileBytes(path);
            EXPECT_EQ(checkRewriteProperties(format, bytesOf(bytes), std::size_t(bytes.size())), "")
                    << path.toStdString();
        }
    }
}

TEST(FuzzRegressions, HandMadeInputsKeepTheProperties)
{
    // The first byte picks the mapping, as its value modulo the mapping count, and the rest is the
    // text. Explicit lengths keep the NUL bytes of the UTF-16 and UTF-32 inputs.
    const QByteArray inputs[] = {
        QByteArray("\x01" "1\n00:00:01,000 --> 00:00:02,000\nHi\n\n2\n  0:00:03.5  -->  x  \n"),
        QByteArray("\x04" "Dialogue: 0, 0:00:01.50 ,0:00:04:56,D,,0,0,0,,0:00:01.50\nDialogue: 0,,\n"),
        QByteArray("\x01" "[Events]\nFormat: Start, End, Text\nDialogue: 0:00:01.00,0:00:02.00,a, b\n"),
        QByteArray("\x01" "timestamp: 00:00:01:000\ndelay: 00:00:02:000\ntimestamp: 00:00:01:000\ndelay: 00:00:01:000\n"),
        QByteArray("\x06" "<TextSample sampleTime=\"23:59:59.999\">23:59:59.999</TextSample>\n<TextSample x=\"\">\n"),
        QByteArray("\x02" "WEBVTT\n\n00:01.000 --> 00:02.000 align:start\n<00:01.500>a <1:00:00.000>b\n"),
        QByteArray("\x00" "\xFF\xFE" "0\x00:\x00" "0\x00", 8),
        QByteArray("\x03" "\xFF\xFE\x00\x00" "0\x00\x00\x00:\x00\x00\x00", 13),
    };
    for (const QByteArray &input : inputs) {
        // Each input is tried with every format, not only the one it was made for.
        for (const SubtitleFormat &format : subtitleFormats())
            EXPECT_EQ(checkRewriteProperties(format, bytesOf(input), std::size_t(input.size())), "")
                    << format.extension.data() << ": " << input.toHex().constData();
        // Reads the same bytes as a timestamp: at most 64 as Latin-1, and the first eight as a
        // double.
        EXPECT_EQ(checkTimestampProperties(bytesOf(input), std::size_t(input.size())), "");
    }
}

} // namespace
