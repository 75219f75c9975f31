// The picture of a sync as SVG: the geometry's seconds become coordinates.
#include "plot/svg_text.h"
#include "plot/sync_picture.h"
#include "timing/timestamp.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The page, in pixels: wide enough for two hours at some 8 s a pixel.
constexpr double kWidth = 960;
constexpr double kHeight = 540;
constexpr double kLeft = 64;   // room for the delay labels and caption
constexpr double kRight = 944;
constexpr double kBottom = 470; // below: time labels, the reference band, the caption
constexpr double kTitleSize = 14;
constexpr double kTitleLineHeight = 18;
constexpr double kLabelSize = 11;
constexpr double kDotWidth = 4;  // a dot's diameter: thousands of them must not merge into a blot
constexpr double kBandHeight = 10;
// A sans-serif letter's advance, on average, in font sizes: the text's
// width where it must fit (no font is measured).
constexpr double kLetterWidth = 0.56;

// Ticks on an axis at most: labels must not touch (the steps leave fewer).
constexpr int kMostTicks = 12;

// The palette of Okabe and Ito, told apart with any colour vision.
constexpr const char *kMatchedColour = "#0072B2";
constexpr const char *kUnmatchedColour = "#D55E00";
constexpr const char *kOutOfSpanColour = "#999999";
constexpr const char *kReferenceColour = "#009E73";
constexpr const char *kLineColour = "#000000";
constexpr const char *kGridColour = "#E4E4E4";

// The first of steps that leaves at most `most` intervals over span; the
// last beyond them by powers of ten (a span beyond any, or none: the span).
double niceStep(double span, double most, const std::vector<double> &steps)
{
    for (double scale = 1; scale < 1e300; scale *= 10) {
        for (const double step : steps) {
            if (span / (step * scale) <= most)
                return step * scale;
        }
    }
    return span;
}

class Page
{
public:
    Page(const SyncGeometry &geometry, double top) : m_geometry(geometry), m_top(top) {}

    double x(double seconds) const
    {
        return kLeft + (seconds - m_geometry.fromSeconds) / (m_geometry.toSeconds - m_geometry.fromSeconds) * (kRight - kLeft);
    }
    double y(double delay) const
    {
        return kBottom - (delay - m_geometry.lowestDelay) / (m_geometry.highestDelay - m_geometry.lowestDelay) * (kBottom - m_top);
    }
    double top() const { return m_top; }

private:
    const SyncGeometry &m_geometry;
    double m_top;
};

void text(QByteArray &svg, double x, double y, double size, const char *anchor, const QByteArray &escaped,
          const QByteArray &extra = QByteArray())
{
    svg += "<text x=\"" + svgNumber(x) + "\" y=\"" + svgNumber(y) + "\" font-size=\"" + svgNumber(size) + '"';
    if (anchor)
        svg += QByteArray(" text-anchor=\"") + anchor + '"';
    svg += extra + '>' + escaped + "</text>\n";
}

// The title's lines, each wrapped at its blanks to the width (a word
// longer than the width, a long path, is cut where the width ends).
QStringList wrappedTitle(const QStringList &lines)
{
    const auto fits = qsizetype((kWidth - 16) / (kLetterWidth * kTitleSize));
    QStringList wrapped;
    for (const QString &line : lines) {
        QString rest = line;
        while (rest.size() > fits) {
            qsizetype cut = rest.lastIndexOf(u' ', fits);
            if (cut <= 0)
                cut = fits;
            wrapped.append(rest.first(cut));
            rest = rest.sliced(cut).trimmed();
        }
        wrapped.append(rest);
    }
    return wrapped;
}

void drawTitle(QByteArray &svg, const QStringList &lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        text(svg, kWidth / 2, 8 + kTitleSize + kTitleLineHeight * double(i), kTitleSize, "middle",
             xmlEscaped(lines[i]), " font-weight=\"bold\"");
}

// A row of samples and their names; each name's width is estimated.
void drawLegend(QByteArray &svg, double y, const int (&counts)[3], bool withLine)
{
    const double size = 12;
    double x = kLeft;
    const auto name = [&](const QString &label) {
        text(svg, x + 14, y + 4, size, nullptr, xmlEscaped(label));
        x += 14 + kLetterWidth * size * double(label.size()) + 22;
    };
    const char *colours[] = {kMatchedColour, kUnmatchedColour, kOutOfSpanColour};
    const char *labels[] = {"matched", "unmatched", "out of the reference's span"};
    for (int kind = 0; kind < 3; ++kind) {
        svg += "<circle cx=\"" + svgNumber(x + 4) + "\" cy=\"" + svgNumber(y) + "\" r=\"4\" fill=\"" + colours[kind] + "\"/>\n";
        name(QStringLiteral("%1 (%2)").arg(QLatin1StringView(labels[kind])).arg(counts[kind]));
    }
    if (withLine) {
        svg += "<path d=\"M" + svgNumber(x - 2) + ' ' + svgNumber(y) + "h12\" stroke=\"" + kLineColour
                + "\" stroke-width=\"1.5\"/>\n";
        name(QStringLiteral("delay applied, \u00B1%1 s").arg(kMatchSeconds));
    }
    svg += "<rect x=\"" + svgNumber(x - 2) + "\" y=\"" + svgNumber(y - kBandHeight / 2) + "\" width=\"12\" height=\""
            + svgNumber(kBandHeight) + "\" fill=\"" + kReferenceColour + "\"/>\n";
    name(QStringLiteral("reference"));
}

// Grid lines, labels and captions of both axes.
void drawAxes(QByteArray &svg, const SyncGeometry &geometry, const Page &page)
{
    const double delaySpan = geometry.highestDelay - geometry.lowestDelay;
    const double delayStep = niceStep(delaySpan, 8, {0.1, 0.2, 0.5, 1, 2, 5});
    const int decimals = std::max(0, int(-std::floor(std::log10(delayStep) + 1e-9)));
    const double firstDelay = std::ceil(geometry.lowestDelay / delayStep) * delayStep;
    for (int i = 0; i <= kMostTicks && firstDelay + i * delayStep <= geometry.highestDelay + 1e-9; ++i) {
        const double d = firstDelay + i * delayStep;
        const double y = page.y(d);
        svg += "<path d=\"M" + svgNumber(kLeft) + ' ' + svgNumber(y) + "H" + svgNumber(kRight) + "\" stroke=\""
                + kGridColour + "\"/>\n";
        const double shown = std::fabs(d) < delayStep / 2 ? 0 : d;
        text(svg, kLeft - 6, y + 4, kLabelSize, "end", QByteArray::number(shown, 'f', decimals));
    }
    const double timeSpan = geometry.toSeconds - geometry.fromSeconds;
    const double timeStep = niceStep(timeSpan, 10, {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1200, 1800, 3600, 7200});
    const double firstTime = std::ceil(geometry.fromSeconds / timeStep) * timeStep;
    for (int i = 0; i <= kMostTicks && firstTime + i * timeStep <= geometry.toSeconds + 1e-9; ++i) {
        const double t = firstTime + i * timeStep;
        const double x = page.x(t);
        svg += "<path d=\"M" + svgNumber(x) + ' ' + svgNumber(page.top()) + "V" + svgNumber(kBottom) + "\" stroke=\""
                + kGridColour + "\"/>\n";
        text(svg, x, kBottom + 15, kLabelSize, "middle", xmlEscaped(clockLabel(t)));
    }
    svg += "<rect x=\"" + svgNumber(kLeft) + "\" y=\"" + svgNumber(page.top()) + "\" width=\"" + svgNumber(kRight - kLeft)
            + "\" height=\"" + svgNumber(kBottom - page.top()) + "\" fill=\"none\" stroke=\"#808080\"/>\n";
    text(svg, (kLeft + kRight) / 2, kBottom + 56, kLabelSize, "middle", "time in the input");
    const double middle = (page.top() + kBottom) / 2;
    text(svg, 16, middle, kLabelSize, "middle", "delay to the nearest reference start (s)",
         " transform=\"rotate(-90 16 " + svgNumber(middle) + ")\"");
}

// The reference band below the plot; runs closer than a pixel are one.
void drawReferenceBand(QByteArray &svg, const SyncGeometry &geometry, const Page &page)
{
    const double top = kBottom + 24;
    text(svg, kLeft - 6, top + kBandHeight - 1, kLabelSize, "end", "reference");
    QByteArray path;
    double from = 0, to = -1;
    const auto flush = [&] {
        if (to < from)
            return;
        path += 'M' + svgNumber(from) + ' ' + svgNumber(top) + 'h' + svgNumber(std::max(0.5, to - from)) + 'v'
                + svgNumber(kBandHeight) + 'h' + svgNumber(-std::max(0.5, to - from)) + 'z';
    };
    for (const BandRun &run : geometry.referenceBand) {
        const double a = page.x(run.from), b = page.x(run.to);
        if (to >= from && a - to < 1) {
            to = std::max(to, b);
            continue;
        }
        flush();
        from = a;
        to = b;
    }
    flush();
    if (!path.isEmpty())
        svg += "<path d=\"" + path + "\" fill=\"" + kReferenceColour + "\"/>\n";
}

// The delay line with its band of kMatchSeconds either side.
void drawDelayLine(QByteArray &svg, const SyncGeometry &geometry, const Page &page)
{
    if (geometry.delayLine.empty())
        return;
    QByteArray line, band;
    for (std::size_t i = 0; i < geometry.delayLine.size(); i += 2) {
        const DelayPoint &a = geometry.delayLine[i];
        const DelayPoint &b = geometry.delayLine[i + 1];
        line += (i == 0 ? 'M' : 'L') + svgNumber(page.x(a.seconds)) + ' ' + svgNumber(page.y(a.delaySeconds)) + 'H'
                + svgNumber(page.x(b.seconds));
        const double high = page.y(std::min(geometry.highestDelay, a.delaySeconds + kMatchSeconds));
        const double low = page.y(std::max(geometry.lowestDelay, a.delaySeconds - kMatchSeconds));
        band += 'M' + svgNumber(page.x(a.seconds)) + ' ' + svgNumber(high) + 'H' + svgNumber(page.x(b.seconds)) + 'V'
                + svgNumber(low) + 'H' + svgNumber(page.x(a.seconds)) + 'z';
    }
    svg += "<path d=\"" + band + "\" fill=\"" + kMatchedColour + "\" fill-opacity=\"0.15\"/>\n";
    svg += "<path d=\"" + line + "\" fill=\"none\" stroke=\"" + kLineColour + "\" stroke-width=\"1.5\"/>\n";
}

// One path per kind of dot, a round-capped point per dot: a few bytes each
// for thousands; dots on the same tenth of a pixel are drawn once.
void drawDots(QByteArray &svg, const SyncGeometry &geometry, const Page &page)
{
    const std::pair<DotKind, const char *> kinds[] = {
        {DotKind::OutOfSpan, kOutOfSpanColour}, {DotKind::Unmatched, kUnmatchedColour}, {DotKind::Matched, kMatchedColour}};
    for (const auto &[kind, colour] : kinds) {
        std::vector<std::pair<qint64, qint64>> tenths;
        for (const PictureDot &dot : geometry.dots) {
            if (dot.kind == kind)
                tenths.emplace_back(std::llround(10 * page.x(dot.seconds)), std::llround(10 * page.y(dot.delaySeconds)));
        }
        std::sort(tenths.begin(), tenths.end());
        tenths.erase(std::unique(tenths.begin(), tenths.end()), tenths.end());
        QByteArray path;
        for (const auto &[x, y] : tenths)
            path += 'M' + svgNumber(double(x) / 10) + ' ' + svgNumber(double(y) / 10) + "h0";
        if (!path.isEmpty())
            svg += "<path d=\"" + path + "\" stroke=\"" + colour + "\" stroke-width=\"" + svgNumber(kDotWidth)
                    + "\" stroke-linecap=\"round\" stroke-opacity=\"0.8\" fill=\"none\"/>\n";
    }
}

} // namespace

QByteArray drawSyncPicture(const SyncPicture &picture)
{
    const SyncGeometry geometry = syncGeometry(picture);
    int counts[3] = {0, 0, 0};
    for (const PictureDot &dot : geometry.dots)
        ++counts[dot.kind == DotKind::Matched ? 0 : dot.kind == DotKind::Unmatched ? 1 : 2];
    QStringList lines = picture.title.split(u'\n');
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
        lines.removeLast();
    const int compared = counts[0] + counts[1];
    const auto percent = [](double share) { return QString::number(100 * share, 'f', 1) + u'%'; };
    lines.append(QStringLiteral("speed %1, %2 of %3 cues matched within %4 s (%5; chance: %6)")
                         .arg(QString::number(picture.speed, 'f', 6))
                         .arg(counts[0])
                         .arg(compared)
                         .arg(kMatchSeconds)
                         .arg(percent(compared > 0 ? double(counts[0]) / compared : 0), percent(picture.chanceShare)));
    lines = wrappedTitle(lines);
    const double legendY = 12 + kTitleLineHeight * double(lines.size()) + 8;
    const Page page(geometry, legendY + 18);

    QByteArray svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + svgNumber(kWidth) + "\" height=\""
            + svgNumber(kHeight) + "\" viewBox=\"0 0 " + svgNumber(kWidth) + ' ' + svgNumber(kHeight)
            + "\" font-family=\"sans-serif\" fill=\"#202020\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";
    drawTitle(svg, lines);
    drawLegend(svg, legendY, counts, !geometry.delayLine.empty());
    drawAxes(svg, geometry, page);
    drawReferenceBand(svg, geometry, page);
    drawDelayLine(svg, geometry, page);
    drawDots(svg, geometry, page);
    svg += "</svg>\n";
    return svg;
}
