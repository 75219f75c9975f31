/*
 * Places every begin, end and dur attribute of a TTML document on one timeline in milliseconds,
 * and masks those values to give the text that retiming must leave alone. ratesOf takes the frame,
 * subframe and tick rates from the first element. readTime turns one expression into milliseconds
 * plus half the unit of its last digit. walk streams the XML with a stack of Element records: each
 * start tag places its times against its parent, and each end tag passes its resolved end back up.
 * ttmlTimeline runs walk with parent-relative times and reruns it counting from the start when
 * more nested times fit that way; ttmlSkeleton scans the raw text by hand.
 */
#include "properties/ttml_timeline.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Timing parameters of the document; the defaults stand for any the root does not give.
struct Rates
{
    double frameRate = 30;
    double effectiveRate = 30;
    double subFrameRate = 1;
    double tickRate = 1;
    bool smpte = false;
};

// A rate as TTML's writers give it: a whole number of at least 1 (below a
// limit that keeps the counts exact); false for any other value.
bool readRate(const QString &value, double limit, double *rate)
{
    bool ok = false;
    const double v = value.trimmed().toDouble(&ok);
    // Only values in [1, limit) are taken, rounded to the nearest whole number; on false *rate
    // keeps its previous value, so the default survives.
    if (!ok || !(v >= 1 && v < limit))
        return false;
    *rate = std::round(v);
    return true;
}

Rates ratesOf(const QXmlStreamAttributes &attributes)
{
    Rates rates;
    double multiplier = 1;
    bool frameRateGiven = false;
    bool tickRateGiven = false;
    for (const QXmlStreamAttribute &a : attributes) {
        // Only attributes in a namespace ending "#parameter" count, whatever prefix the document
        // binds to it.
        if (!a.namespaceUri().endsWith(u"#parameter"))
            continue;
        const QString value = a.value().toString();
        if (a.name() == u"frameRate") {
            frameRateGiven = readRate(value, 1e6, &rates.frameRate);
        } else if (a.name() == u"subFrameRate") {
            readRate(value, 1e6, &rates.subFrameRate);
        } else if (a.name() == u"tickRate") {
            tickRateGiven = readRate(value, 1e12, &rates.tickRate);
        } else if (a.name() == u"frameRateMultiplier") {
            // indexOf gives -1 for a missing separator, so max finds a space or a colon: "1000
            // 1001" gives 1000/1001, and no separator leaves the multiplier at 1.
            const qsizetype split = std::max(value.indexOf(u' '), value.indexOf(u':'));
            double numerator = 0;
            double denominator = 0;
            multiplier = split >= 0 && readRate(value.first(split), 1e6, &numerator)
                            && readRate(value.sliced(split + 1), 1e6, &denominator)
                    ? numerator / denominator
                    : 1;
        } else if (a.name() == u"timeBase") {
            rates.smpte = value.trimmed() == u"smpte";
        }
    }
    // Example: frameRate 30 with multiplier 1000 1001 gives about 29.97, the rate frames are
    // counted at.
    rates.effectiveRate = rates.frameRate * multiplier;
    // Without tickRate, ticks run at effectiveRate times subFrameRate when a frame rate was given,
    // else one per second.
    if (!tickRateGiven)
        rates.tickRate = frameRateGiven ? rates.effectiveRate * rates.subFrameRate : 1;
    return rates;
}

// A time expression in milliseconds, and half the unit of its last digit.
bool readTime(const QString &text, const Rates &rates, double *ms, double *halfUnit)
{
    // Hours, minutes and seconds, then either a decimal fraction or a frame count of two or more
    // digits with optional subframes.
    static const QRegularExpression clock(QStringLiteral("^(\\d+):([0-5]\\d):([0-5]\\d)(?:\\.(\\d+)|:(\\d\\d+)(?:\\.(\\d+))?)?$"));
    static const QRegularExpression minutes(QStringLiteral("^(\\d+):([0-5]\\d)(?:\\.(\\d+))?$"));
    static const QRegularExpression offset(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(h|m|s|ms|f|t)?$"));
    // "25" gives 0.25 and halfOf gives 5 ms; no digits give 0 and 500 ms, half a whole second.
    const auto fraction = [](const QString &digits) {
        return digits.isEmpty() ? 0.0 : digits.toDouble() / std::pow(10.0, double(digits.size()));
    };
    const auto halfOf = [](const QString &digits) { return 500 / std::pow(10.0, double(digits.size())); };
    if (const QRegularExpressionMatch m = clock.match(text); m.hasMatch()) {
        const double seconds = m.captured(1).toDouble() * 3600 + m.captured(2).toDouble() * 60 + m.captured(3).toDouble();
        if (m.captured(5).isEmpty()) {
            *ms = (seconds + fraction(m.captured(4))) * 1000;
            *halfUnit = halfOf(m.captured(4));
            return true;
        }
        const double frames = m.captured(5).toDouble();
        const double sub = m.captured(6).isEmpty() ? 0 : m.captured(6).toDouble();
        // A frame count at or above the frame rate, or subframes at or above the subframe rate, is
        // no time the model reads.
        if (frames >= std::ceil(rates.frameRate) || sub >= rates.subFrameRate)
            return false;
        // Example: 00:00:01:15 at 30 fps gives count 15 and 1000 + 15*1000/30 = 1500 ms; the smpte
        // form counts the seconds in frames too, so it differs only when the multiplier is not 1.
        const double count = frames + sub / rates.subFrameRate;
        *ms = rates.smpte ? (seconds * rates.frameRate + count) * 1000 / rates.effectiveRate
                          : seconds * 1000 + count * 1000 / rates.effectiveRate;
        *halfUnit = 500 / (rates.effectiveRate * (m.captured(6).isEmpty() ? 1 : rates.subFrameRate));
        return true;
    }
    if (const QRegularExpressionMatch m = minutes.match(text); m.hasMatch()) {
        *ms = (m.captured(1).toDouble() * 60 + m.captured(2).toDouble() + fraction(m.captured(3))) * 1000;
        *halfUnit = halfOf(m.captured(3));
        return true;
    }
    if (const QRegularExpressionMatch m = offset.match(text); m.hasMatch()) {
        const QString metric = m.captured(3);
        // No metric means seconds: "1.5s" gives 1500 ms with a half unit of 50 ms; "12f" at 30 fps
        // gives 400 ms with a half unit of about 16.7 ms.
        const double unit = metric == u"h" ? 3600000
                : metric == u"m"           ? 60000
                : metric == u"ms"          ? 1
                : metric == u"f"           ? 1000 / rates.effectiveRate
                : metric == u"t"           ? 1000 / rates.tickRate
                                           : 1000;
        *ms = (m.captured(1).toDouble() + fraction(m.captured(2))) * unit;
        *halfUnit = unit * halfOf(m.captured(2)) / 1000;
        return true;
    }
    return false;
}

double earlier(double a, double b)
{
    // NaN stands for "no end": the earlier of two ends, and NaN only when both are missing.
    return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b);
}

// The state of one open element on the walk's stack.
struct Element
{
    bool seq = false;
    bool ownTiming = false;
    // timedChild: some child had timing or timed descendants; unendedChild: one of them ended with
    // no resolved end.
    bool timedChild = false;
    bool unendedChild = false;
    bool bounded = false; // a begin and an end of its own
    double begin = 0;
    double end = std::nan("");
    double next = 0;                // where the next child's times count from
    double childEnd = std::nan(""); // the latest child end (a par), the last one's (a seq)
    double fromStart = 0;           // its begin and end with every time counted from the start
    double endFromStart = std::nan("");
};

// One walk over the document; counts the nested times that fit their
// parent each way.
bool walk(const QString &text, bool fromStart, std::vector<TimedValue> *values, int *fitStandard, int *fitFromStart,
          QString *error)
{
    QXmlStreamReader reader(text);
    // A sentinel for the document (begin 0, no end) that end tags never pop, so every element has
    // a parent.
    std::vector<Element> open(1);
    std::optional<Rates> rates;
    values->clear();
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Rates come from the first start element only; ttp attributes on later elements are
            // ignored.
            if (!rates)
                rates = ratesOf(reader.attributes());
            const Element &parent = open.back();
            Element e;
            // From the start, every time counts from 0; otherwise from parent.next, which is the
            // parent's begin or, in a seq, the previous timed sibling's end.
            const double from = fromStart ? 0 : parent.next;
            std::optional<double> b, en, d;
            std::vector<TimedValue> found;
            for (const QXmlStreamAttribute &a : reader.attributes()) {
                const QString name = a.qualifiedName().toString();
                if (name == u"timeContainer")
                    e.seq = a.value().trimmed() == u"seq";
                if (name != u"begin" && name != u"end" && name != u"dur")
                    continue;
                TimedValue v{name, a.value().toString()};
                double ms = 0;
                v.readable = readTime(v.value, *rates, &ms, &v.halfUnitMs);
                std::optional<double> *const slot = name == u"begin" ? &b : name == u"end" ? &en : &d;
                // Only the first readable value of each name places the element.
                if (v.readable && !*slot)
                    *slot = ms;
                else
                    v.readable = false; // a second one of a name is none the rewriter reads
                // An unreadable value keeps ms at 0.
                v.atMs = ms;
                found.push_back(v);
            }
            e.ownTiming = b || en || d;
            e.begin = from + b.value_or(0);
            // The earlier of end and begin plus dur wins: begin 2 s, end 10 s, dur 3 s gives an
            // end of 5 s.
            e.end = earlier(en ? from + *en : std::nan(""), d ? e.begin + *d : std::nan(""));
            e.bounded = b && !std::isnan(e.end);
            e.fromStart = b ? *b : parent.fromStart;
            e.endFromStart = earlier(en ? *en : std::nan(""), d ? e.fromStart + *d : std::nan(""));
            // Example: parent 10–20 s, child begin 12 s end 15 s: counted from the parent it lies
            // at 22–25 s and does not fit; counted from the start it fits.
            if (parent.bounded && b) {
                const auto inside = [](double x, double y, double lo, double hi) {
                    return x >= lo && x < hi && (std::isnan(y) || y <= hi);
                };
                // The standard reading counts from the parent's begin as in a par, whatever the
                // parent's container.
                const double standardEnd = earlier(en ? parent.begin + *en : std::nan(""),
                                                   d ? parent.begin + *b + *d : std::nan(""));
                *fitStandard += inside(parent.begin + *b, standardEnd, parent.begin, parent.end);
                *fitFromStart += inside(e.fromStart, e.endFromStart, parent.fromStart, parent.endFromStart);
            }
            // Placed only after every attribute is read, since a dur needs e.begin whatever the
            // attribute order.
            for (TimedValue &v : found) {
                if (v.attribute == u"dur") {
                    v.atMs = e.begin + v.atMs;
                    v.referenceMs = e.begin;
                } else {
                    v.atMs = from + v.atMs;
                    v.referenceMs = from;
                }
                values->push_back(v);
            }
            // A seq's first child counts from the seq's own begin.
            e.next = e.begin;
            open.push_back(e);
        } else if (token == QXmlStreamReader::EndElement && open.size() > 1) {
            Element e = open.back();
            open.pop_back();
            Element &parent = open.back();
            // An element without an end takes the end of its children when all of them ended; an
            // empty seq lasts zero time.
            if (std::isnan(e.end) && e.timedChild && !e.unendedChild)
                e.end = e.childEnd;
            else if (std::isnan(e.end) && e.seq && !e.timedChild)
                e.end = e.begin;
            // An element with no timing and no timed descendants leaves its parent's state
            // untouched.
            if (!e.ownTiming && !e.timedChild)
                continue;
            parent.timedChild = true;
            parent.unendedChild = parent.unendedChild || std::isnan(e.end);
            if (parent.seq) {
                parent.next = e.end;
                parent.childEnd = e.end;
            } else {
                parent.childEnd = std::isnan(parent.childEnd) ? e.end : std::max(parent.childEnd, e.end);
            }
        }
    }
    // values keep whatever was placed before the XML error.
    if (reader.hasError()) {
        *error = reader.errorString();
        return false;
    }
    return true;
}

} // namespace

bool ttmlTimeline(const QString &text, std::vector<TimedValue> *values, QString *error)
{
    int fitStandard = 0;
    int fitFromStart = 0;
    if (!walk(text, false, values, &fitStandard, &fitFromStart, error))
        return false;
    // A tie keeps the standard placement; the second walk clears values and recounts.
    if (fitFromStart > fitStandard)
        return walk(text, true, values, &fitStandard, &fitFromStart, error);
    return true;
}

QString ttmlSkeleton(const QString &text)
{
    // By hand, tag by tag: the quoted values of attributes named begin, end
    // or dur inside a start tag are masked; comments, CDATA sections,
    // processing instructions, declarations and text are not looked into.
    const QStringView all(text);
    const auto isSpace = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    QString out;
    qsizetype kept = 0;
    qsizetype i = 0;
    const auto skipPast = [&](QStringView closing) {
        // The search starts past the "<!" or "<?"; an unterminated construct consumes the rest of
        // the text, which is then copied as is.
        const qsizetype found = all.indexOf(closing, i + 2);
        i = found < 0 ? all.size() : found + closing.size();
    };
    while (i < all.size()) {
        if (all[i] != u'<') {
            ++i;
            continue;
        }
        const QStringView rest = all.sliced(i);
        if (rest.startsWith(u"<!--")) {
            skipPast(u"-->");
        } else if (rest.startsWith(u"<![CDATA[")) {
            skipPast(u"]]>");
        } else if (rest.startsWith(u"<?")) {
            skipPast(u"?>");
        } else if (rest.startsWith(u"<!")) {
            const qsizetype bracket = rest.indexOf(u'[');
            // A declaration with a "[" before its first ">" holds an internal subset and ends at
            // "]>".
            skipPast(bracket >= 0 && bracket < rest.indexOf(u'>') ? QStringView(u"]>") : QStringView(u">"));
        } else if (rest.startsWith(u"</")) {
            // The main loop then skips the name up to the next "<".
            i += 2; // an end tag's name: no value
        } else {
            // A start tag: names, each with "=" and a quoted value or
            // none, up to ">"; a quote only opens a value after "=".
            ++i;
            const auto isNameEnd = [&](QChar c) { return isSpace(c) || c == u'>' || c == u'=' || c == u'/'; };
            while (i < all.size() && all[i] != u'>') {
                if (isSpace(all[i]) || all[i] == u'/') {
                    ++i;
                    continue;
                }
                const qsizetype start = i;
                while (i < all.size() && !isNameEnd(all[i]))
                    ++i;
                const QStringView name = all.sliced(start, i - start);
                while (i < all.size() && isSpace(all[i]))
                    ++i;
                // A name without "=" is read as having no value; the extra step for an empty name
                // keeps the loop moving.
                if (i >= all.size() || all[i] != u'=') {
                    i += name.isEmpty() ? 1 : 0;
                    continue;
                }
                ++i;
                while (i < all.size() && isSpace(all[i]))
                    ++i;
                // An unquoted value is read next as a name.
                if (i >= all.size() || (all[i] != u'"' && all[i] != u'\''))
                    continue;
                const qsizetype close = all.indexOf(all[i], i + 1);
                if (close < 0) {
                    i = all.size();
                    break;
                }
                // The whole written name is compared, so a prefixed attribute is not masked, as
                // walk does not read it either.
                if (name == u"begin" || name == u"end" || name == u"dur") {
                    // Text through the opening quote is copied and kept moves to the closing
                    // quote: begin="00:00:01.000" becomes begin="T".
                    out += all.sliced(kept, i + 1 - kept);
                    out += u'T';
                    kept = close;
                }
                i = close + 1;
            }
        }
    }
    // Whatever follows the last masked value is copied unchanged.
    out += all.sliced(kept);
    return out;
}
