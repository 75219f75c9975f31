// The picture of a sync: where its dots, line and band lie, and that a real
// renderer draws it.
#include "helpers/file_name.h"
#include "plot/svg_text.h"
#include "plot/sync_picture.h"
#include "support/tool_run.h"
#include "timing/timestamp.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Reference cues every 10 s from 10 s to 200 s, two seconds long.
std::vector<CueSpan> everyTenSeconds()
{
    std::vector<CueSpan> cues;
    for (int t = 10; t <= 200; t += 10)
        cues.push_back({double(t), double(t) + 2, true});
    return cues;
}

// At speed 2, delay 2 up to 40 s of the input and -10 from there.
SyncPicture twoParts(const std::vector<double> &starts)
{
    SyncPicture picture;
    picture.speed = 2;
    picture.parts = {{0, 0, 2, 0, 0}, {0, 40, -10, 0, 0}};
    picture.reference = everyTenSeconds();
    for (const double s : starts)
        picture.input.push_back({s, s + 1, true});
    return picture;
}

const char *kindName(DotKind kind)
{
    return kind == DotKind::Matched ? "matched" : kind == DotKind::Unmatched ? "unmatched" : "out of span";
}

TEST(SyncGeometry, EachCueAtTheDelayOfItsNearestReferenceStart)
{
    const struct
    {
        double start;
        const char *kind;
        double delay;
        bool clamped;
    } cases[] = {
        {4, "matched", 2, false},        // 2 * 4 + 2 = 10, a reference start
        {14.1, "matched", 1.8, false},   // 30.2 is 0.2 from 30
        {11, "unmatched", -2, false},    // 24 is nearest 20
        {2, "out of span", 6, false},    // 6 lies before the first start
        {40, "matched", -10, false},     // the second part's from its first start on
        {45, "matched", -10, false},     // under the first part's delay it would be unmatched
        {60.14, "matched", -10.28, false},
        {60.16, "unmatched", -10.32, false},
        {101.3, "unmatched", -12.6, false},
        {110, "out of span", -15, true}, // 210 lies past the last end; -20 lies below the range
    };
    std::vector<double> starts;
    for (const auto &c : cases)
        starts.push_back(c.start);
    std::vector<double> shuffled(starts.rbegin(), starts.rend());
    const SyncGeometry geometry = syncGeometry(twoParts(shuffled));
    EXPECT_DOUBLE_EQ(geometry.lowestDelay, -10 - kDelayReachSeconds);
    EXPECT_DOUBLE_EQ(geometry.highestDelay, 2 + kDelayReachSeconds);
    ASSERT_EQ(geometry.dots.size(), std::size(cases));
    std::vector<std::size_t> order(std::size(cases));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return cases[a].start < cases[b].start; });
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto &c = cases[order[i]];
        const PictureDot &dot = geometry.dots[i];
        EXPECT_EQ(dot.seconds, c.start);
        EXPECT_STREQ(kindName(dot.kind), c.kind) << "cue at " << c.start;
        EXPECT_NEAR(dot.delaySeconds, c.delay, 1e-9) << "cue at " << c.start;
        EXPECT_EQ(dot.clamped, c.clamped) << "cue at " << c.start;
    }
}

TEST(SyncGeometry, DelayLineStepsAndReferenceBandFollowTheParts)
{
    const SyncGeometry geometry = syncGeometry(twoParts({2, 45, 110}));
    // from 0 to the last input end (111), past the reference band's end (106)
    EXPECT_EQ(geometry.fromSeconds, 0);
    EXPECT_EQ(geometry.toSeconds, 111);
    std::string line;
    for (const DelayPoint &point : geometry.delayLine)
        line += QStringLiteral("(%1,%2)").arg(point.seconds).arg(point.delaySeconds).toStdString();
    EXPECT_EQ(line, "(0,2)(40,2)(40,-10)(111,-10)");
    // Reference time t shows at (t - 2) / 2 before 40 s, at (t + 10) / 2 after:
    // 80-82 s and 70-72 s meet at the step.
    std::string band;
    for (const BandRun &run : geometry.referenceBand)
        band += QStringLiteral("%1-%2 ").arg(run.from).arg(run.to).toStdString();
    EXPECT_EQ(band, "4-5 9-10 14-15 19-20 24-25 29-30 34-35 39-41 45-46 50-51 55-56 60-61 65-66 70-71 75-76 80-81 85-86 "
                    "90-91 95-96 100-101 105-106 ");
}

// A refused run: no parts, so no line and nothing matched; the range is
// centred on the dots' median, not stretched to the stray ones.
TEST(SyncGeometry, WithoutPartsTheRangeCentresOnTheDots)
{
    SyncPicture picture;
    picture.reference = everyTenSeconds();
    for (const double s : {13.0, 23.0, 33.0, 46.0, 150.0, 300.0})
        picture.input.push_back({s, s + 1, true});
    const SyncGeometry geometry = syncGeometry(picture);
    EXPECT_TRUE(geometry.delayLine.empty());
    EXPECT_DOUBLE_EQ(geometry.lowestDelay, -3 - kDelayReachSeconds);
    EXPECT_DOUBLE_EQ(geometry.highestDelay, -3 + kDelayReachSeconds);
    std::string kinds;
    for (const PictureDot &dot : geometry.dots)
        kinds += std::string(kindName(dot.kind)) + (dot.clamped ? " clamped, " : ", ");
    EXPECT_EQ(kinds, "unmatched, unmatched, unmatched, unmatched clamped, unmatched, out of span clamped, ");
    EXPECT_EQ(geometry.referenceBand.size(), 20u);
}

TEST(SvgText, NumbersAndLabels)
{
    const std::pair<double, const char *> numbers[] = {
        {3, "3"}, {1.25, "1.3"}, {-2.55, "-2.6"}, {-0.04, "0"}, {1234.56, "1234.6"}, {std::nan(""), "0"}};
    for (const auto &[value, text] : numbers)
        EXPECT_EQ(svgNumber(value), QByteArray(text)) << value;
    const std::pair<double, const char *> clocks[] = {
        {0, "0:00"}, {600, "10:00"}, {3600, "1:00:00"}, {-30, "-0:30"}, {59.6, "1:00"}, {7322, "2:02:02"}, {-0.2, "0:00"}};
    for (const auto &[seconds, text] : clocks)
        EXPECT_EQ(clockLabel(seconds).toStdString(), text) << seconds;
}

// XML must be UTF-8: a byte of a name that is not shows as U+FFFD, one for
// each, not dropped (which would show another name).
TEST(SvgText, NameBytesNotInUtf8ShowAsReplacementCharacters)
{
    EXPECT_EQ(xmlEscaped(decodedName("o\xff\xfe.srt <x>")), QByteArray("o\xEF\xBF\xBD\xEF\xBF\xBD.srt &lt;x&gt;"));
    EXPECT_EQ(xmlEscaped(decodedName("\xc3\xa9\xf0\x9f\x8e\xac")), QByteArray("\xc3\xa9\xf0\x9f\x8e\xac"));
}

// Reads a whole document, failing the test where it is no well-formed XML;
// the names of its elements.
QStringList elementsOf(const QByteArray &svg)
{
    QStringList names;
    QXmlStreamReader reader(svg);
    while (reader.readNext() != QXmlStreamReader::EndDocument && !reader.hasError()) {
        if (reader.isStartElement())
            names += reader.name().toString();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << " at line " << reader.lineNumber();
    return names;
}

TEST(DrawSyncPicture, TitleIsEscapedAndEachLinePlaced)
{
    SyncPicture picture = twoParts({4, 45});
    picture.title = QStringLiteral("Speed: 1 <&> \"it's\"\x01\u00E9\nsecond line\n");
    const QByteArray svg = drawSyncPicture(picture);
    elementsOf(svg);
    EXPECT_TRUE(svg.contains("Speed: 1 &lt;&amp;&gt; &quot;it&apos;s&quot;\xC3\xA9</text>")) << svg.constData();
    EXPECT_TRUE(svg.contains(">second line</text>"));
    EXPECT_FALSE(svg.contains('\x01'));
    EXPECT_TRUE(svg.contains("viewBox=\"0 0 960 540\""));
    // nothing at all to draw: still a picture
    EXPECT_TRUE(elementsOf(drawSyncPicture(SyncPicture())).contains(QStringLiteral("text")));
}

// Ten thousand cues over two hours: one short subpath a dot keeps the file
// small, and every dot stays in the document.
TEST(DrawSyncPicture, ManyCuesMakeASmallDocument)
{
    SyncPicture picture;
    picture.title = QStringLiteral("ten thousand");
    picture.parts = {{0, 0, 1.5, 10000, 9000}};
    for (int i = 0; i < 10000; ++i) {
        const double s = 0.72 * i + 0.3 * std::sin(i);
        picture.input.push_back({s, s + 0.5, true});
        if (i % 10 != 0)
            picture.reference.push_back({s + 1.5, s + 2, true});
    }
    const QByteArray svg = drawSyncPicture(picture);
    const QStringList elements = elementsOf(svg);
    EXPECT_LT(svg.size(), 200 * 1000);
    EXPECT_LT(elements.size(), 100);
    EXPECT_GT(svg.count("h0"), 5000);
}

// The pixels of a PNG of 8-bit RGB or RGBA without interlacing, as RGBA;
// empty when it is none.
QByteArray pngPixels(const QByteArray &png, int *width, int *height)
{
    if (!png.startsWith("\x89PNG\r\n\x1A\n"))
        return {};
    QByteArray packed;
    int channels = 0;
    for (qsizetype at = 8; at + 8 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        const QByteArray type = png.mid(at + 4, 4);
        const QByteArray data = png.mid(at + 8, length);
        if (type == "IHDR") {
            *width = int(qFromBigEndian<quint32>(data.constData()));
            *height = int(qFromBigEndian<quint32>(data.constData() + 4));
            if (data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[12] != 0)
                return {};
            channels = data[9] == 6 ? 4 : 3;
        } else if (type == "IDAT") {
            packed += data;
        }
        at += 12 + length;
    }
    if (channels == 0)
        return {};
    const qsizetype stride = qsizetype(*width) * channels;
    // qUncompress takes zlib data after the length it unpacks to.
    QByteArray sized(4, '\0');
    qToBigEndian<quint32>(quint32((stride + 1) * *height), sized.data());
    const QByteArray rows = qUncompress(sized + packed);
    if (rows.size() != (stride + 1) * *height)
        return {};
    QByteArray pixels(stride * *height, '\0');
    const auto at = [&](qsizetype row, qsizetype i) -> int {
        return row < 0 || i < 0 ? 0 : quint8(pixels[row * stride + i]);
    };
    for (qsizetype row = 0; row < *height; ++row) {
        const int filter = rows[row * (stride + 1)];
        for (qsizetype i = 0; i < stride; ++i) {
            const int raw = quint8(rows[row * (stride + 1) + 1 + i]);
            const int a = at(row, i - channels), b = at(row - 1, i), c = at(row - 1, i - channels);
            int predicted = 0;
            if (filter == 1)
                predicted = a;
            else if (filter == 2)
                predicted = b;
            else if (filter == 3)
                predicted = (a + b) / 2;
            else if (filter == 4) {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            pixels[row * stride + i] = char((raw + predicted) & 0xFF);
        }
    }
    if (channels == 4)
        return pixels;
    QByteArray rgba;
    for (qsizetype i = 0; i < pixels.size(); i += 3)
        rgba += pixels.mid(i, 3) + '\xFF';
    return rgba;
}

// librsvg draws the picture: on white, the dots of every kind, the line
// and the band show in their colours.
TEST(DrawSyncPicture, RendersWithRsvg)
{
    const QString renderer = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (renderer.isEmpty())
        GTEST_SKIP() << "rsvg-convert (Debian's librsvg2-bin) is not installed";
    SyncPicture picture = twoParts({2, 4, 11, 14.1, 24, 45, 55, 60.14, 60.16, 75, 85, 101.3, 110});
    picture.title = QStringLiteral("Speed 2, in two parts");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile svgFile(folder.filePath(QStringLiteral("sync.svg")));
    ASSERT_TRUE(svgFile.open(QIODevice::WriteOnly));
    svgFile.write(drawSyncPicture(picture));
    svgFile.close();
    QProcess rsvg;
    rsvg.start(renderer, {QStringLiteral("-f"), QStringLiteral("png"), QStringLiteral("-o"),
                          folder.filePath(QStringLiteral("sync.png")), svgFile.fileName()});
    ASSERT_TRUE(rsvg.waitForFinished(60000));
    ASSERT_EQ(rsvg.exitCode(), 0) << rsvg.readAllStandardError().toStdString();
    QFile pngFile(folder.filePath(QStringLiteral("sync.png")));
    ASSERT_TRUE(pngFile.open(QIODevice::ReadOnly));
    int width = 0, height = 0;
    const QByteArray pixels = pngPixels(pngFile.readAll(), &width, &height);
    ASSERT_EQ(pixels.size(), qsizetype(width) * height * 4) << "no PNG read";
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 540);
    const struct
    {
        const char *what;
        int red, green, blue;
        int atLeast;
    } colours[] = {
        {"white", 0xFF, 0xFF, 0xFF, 300000},
        {"matched", 0x00, 0x72, 0xB2, 40},
        {"unmatched", 0xD5, 0x5E, 0x00, 40},
        {"out of span", 0x99, 0x99, 0x99, 40},
        {"reference", 0x00, 0x9E, 0x73, 400},
        {"line", 0x00, 0x00, 0x00, 400},
    };
    for (const auto &c : colours) {
        int count = 0;
        for (qsizetype i = 0; i < pixels.size(); i += 4) {
            // dots are drawn a little translucent: near the colour counts
            count += std::abs(quint8(pixels[i]) - c.red) < 40 && std::abs(quint8(pixels[i + 1]) - c.green) < 40
                    && std::abs(quint8(pixels[i + 2]) - c.blue) < 40;
        }
        EXPECT_GE(count, c.atLeast) << c.what;
    }
}

// The lines of the title of a picture tgsync drew, as drawn.
QStringList titleLines(const QByteArray &svg)
{
    static const QRegularExpression bold(QStringLiteral("font-size=\"([\\d.]+)\"[^>]*font-weight=\"bold\">([^<]*)<"));
    QStringList lines;
    QRegularExpressionMatchIterator it = bold.globalMatch(QString::fromUtf8(svg));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        lines.append(m.captured(1) + u' ' + m.captured(2));
    }
    return lines;
}

// tgsync's picture counts its matches once, by the match rule: two input
// cues at one reference start (a line doubled) are one match, in the title
// as in the legend, and the title's cues compared are the legend's matched
// and unmatched ones.
TEST(SyncPictureRun, TitleAndLegendCountTheSameMatches)
{
    QTemporaryDir dir;
    const QByteArray sample = readFileBytes(QStringLiteral(TGSHIFT_TESTS_DIR "/sync/cases/plot-of-a-sync/files/sample.srt"));
    ASSERT_FALSE(sample.isEmpty());
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("sample.srt")), sample));
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("doubled.srt")),
                               sample + "\r\n\r\n43\r\n00:03:05,977 --> 00:03:09,193\r\nLike the keeper, again.\r\n"));
    const ToolRun run = runTool({QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("sample.srt"),
                                 QStringLiteral("-i"), QStringLiteral("doubled.srt"), QStringLiteral("--plot"),
                                 QStringLiteral("sync.svg")},
                                dir.path(), tgsyncOptions());
    ASSERT_EQ(run.status, 0) << run.standardError.constData();
    const QString svg = QString::fromUtf8(readFileBytes(dir.filePath(QStringLiteral("sync.svg"))));
    const QRegularExpressionMatch title
            = QRegularExpression(QStringLiteral("(\\d+) of (\\d+) cues matched within")).match(svg);
    const QRegularExpressionMatch matched = QRegularExpression(QStringLiteral(">matched \\((\\d+)\\)<")).match(svg);
    const QRegularExpressionMatch unmatched = QRegularExpression(QStringLiteral(">unmatched \\((\\d+)\\)<")).match(svg);
    ASSERT_TRUE(title.hasMatch() && matched.hasMatch() && unmatched.hasMatch()) << svg.toStdString();
    EXPECT_EQ(title.captured(1).toInt(), 42);
    EXPECT_EQ(title.captured(2).toInt(), 43);
    EXPECT_EQ(matched.captured(1).toInt(), 42);
    EXPECT_EQ(unmatched.captured(1).toInt(), 1);
}

// A long title (a refusal between long names) is wrapped at its blanks,
// every line at the title's size and within the page, nothing cut off.
TEST(SyncPictureRun, ALongTitleIsWrapped)
{
    QTemporaryDir dir;
    const QString files = QStringLiteral(TGSHIFT_TESTS_DIR "/sync/cases/plot-of-a-refused-run/files/");
    const QString reference = QStringLiteral("The Reference of a Long Name, Season 1, Episode 1, the English track.srt");
    const QString input = QStringLiteral("The Input of a Long Name, Season 1, Episode 1, the one cue of the German track.srt");
    ASSERT_TRUE(writeFileBytes(dir.filePath(reference), readFileBytes(files + QStringLiteral("sample.srt"))));
    ASSERT_TRUE(writeFileBytes(dir.filePath(input), readFileBytes(files + QStringLiteral("de.srt"))));
    const ToolRun run = runTool({QStringLiteral("-q"), QStringLiteral("-r"), reference, QStringLiteral("-i"), input,
                                 QStringLiteral("--plot"), QStringLiteral("sync.svg")},
                                dir.path(), tgsyncOptions());
    ASSERT_EQ(run.status, 255) << run.standardError.constData();
    const QStringList lines = titleLines(readFileBytes(dir.filePath(QStringLiteral("sync.svg"))));
    ASSERT_GE(lines.size(), 3) << lines.join(u'\n').toStdString();
    QStringList words;
    for (const QString &line : lines) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("14 "))) << line.toStdString();
        // The page's width, less a margin, in letters of the title's size.
        EXPECT_LE(line.size() - 3, 120) << line.toStdString();
        words.append(line.mid(3));
    }
    EXPECT_TRUE(words.join(u' ').startsWith(input + QStringLiteral(" to ") + reference
                                            + QStringLiteral(": refused, too few cues speed ")))
            << words.join(u'\n').toStdString();
}

} // namespace
