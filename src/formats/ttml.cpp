// TTML (DFXP, IMSC, SMPTE-TT): the begin, end and dur attributes of every
// element. Times nest: an element's begin and end count from its parent's
// begin (a par container, the default) or from its predecessor's end (in a
// seq), so each time is placed on the timeline, moved there, and written
// back relative to its reference as moved, in its own form, unit and
// precision (ticks stay ticks, frames stay frames).
#include "formats/formats.h"
#include "formats/text_editor.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The largest whole count written or read: beyond it a double no longer
// holds every whole number (2^53).
constexpr double kLargestCount = 9007199254740992.0;

// Counts are rounded once, half up; a count worked out through a unit that
// is no whole number of milliseconds (ticks, frames at 24000/1001) may land
// a few ulps under an exact half, which this share of the count covers
// (never more than a quarter: beyond 2^51 a double holds no halves).
constexpr double kHalfTolerance = 2e-15;

double roundHalfUp(double value)
{
    return std::floor(value + 0.5 + std::min(0.25, kHalfTolerance * std::max(1.0, std::fabs(value))));
}

bool isXmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The rates that frame and tick times count in: the ttp: parameters of the
// root element.
struct Rates
{
    double frameRate = 30;     // the nominal rate (ttp:frameRate), whole frames of a time code
    double effectiveRate = 30; // frames per second: frameRate × ttp:frameRateMultiplier
    double subFrameRate = 1;
    double tickRate = 1;
    bool smpte = false; // ttp:timeBase="smpte": a time code counts frames at the nominal rate
};

enum class Form { Clock, ClockFrames, Offset, Seconds, MinutesClock };

// A time as written: its form, the unit of its last digit, and its value.
struct Expression
{
    Form form = Form::Clock;
    QStringView metric;     // an offset's h, m, s, ms, f or t
    int leadDigits = 2;     // the digits of the hours (the minutes of m:ss), kept as the least written
    int fractionDigits = 0; // after "." of the seconds, of an offset's count, or of a frame's sub-frames
    bool subFrames = false; // a clock time's frames have sub-frames after "."
    double ms = 0;
};

// A run of digits at text[*at...]: its value and width; false for none or
// one too long to be exact.
bool readDigits(QStringView text, qsizetype *at, double *value, int *width)
{
    qsizetype i = *at;
    double v = 0;
    while (i < text.size() && isDigit(text[i]))
        v = v * 10 + (text[i++].unicode() - u'0');
    *width = int(i - *at);
    if (*width == 0 || *width > 16 || v > kLargestCount)
        return false;
    *value = v;
    *at = i;
    return true;
}

double tenTo(int digits)
{
    double scale = 1;
    for (int i = 0; i < digits; ++i)
        scale *= 10;
    return scale;
}

// A fraction after ".", as a count of its last digit's unit; an absent one
// is no digits.
bool readFraction(QStringView text, qsizetype *at, double *fraction, int *digits)
{
    *fraction = 0;
    *digits = 0;
    if (*at >= text.size() || text[*at] != u'.')
        return true;
    ++*at;
    return readDigits(text, at, fraction, digits);
}

// The length of an offset's unit: milliseconds over a count per second,
// kept apart so that a time of whole milliseconds in ticks reads exactly.
struct Unit
{
    double ms;
    double per = 1;
};

// The unit of an offset's metric; none (0 ms) for another.
Unit unitOf(QStringView metric, const Rates &rates)
{
    if (metric.isEmpty() || metric == u"s")
        return {1000};
    if (metric == u"h")
        return {3600000};
    if (metric == u"m")
        return {60000};
    if (metric == u"ms")
        return {1};
    if (metric == u"f")
        return {1000, rates.effectiveRate};
    if (metric == u"t")
        return {1000, rates.tickRate};
    return {0};
}

// A clock time's frames (and sub-frames) after its seconds, in milliseconds.
double framesMs(double seconds, double frames, const Rates &rates)
{
    if (rates.smpte)
        return (seconds * rates.frameRate + frames) * 1000 / rates.effectiveRate;
    return seconds * 1000 + frames * 1000 / rates.effectiveRate;
}

// Two digits after a ":" at text[*at], at most 59.
bool readSixtieths(QStringView text, qsizetype *at, double *value)
{
    int width = 0;
    if (*at >= text.size() || text[*at] != u':')
        return false;
    ++*at;
    return readDigits(text, at, value, &width) && width == 2 && *value <= 59;
}

// The frames of a clock time after its seconds (":12"), and after "." a
// count of sub-frames.
bool readFrames(QStringView text, qsizetype *at, double wholeSeconds, const Rates &rates, Expression *e)
{
    double frames = 0;
    double sub = 0;
    int width = 0;
    ++*at;
    if (!readDigits(text, at, &frames, &width) || width < 2 || frames >= std::ceil(rates.frameRate))
        return false;
    if (*at < text.size() && text[*at] == u'.') {
        ++*at;
        if (!readDigits(text, at, &sub, &e->fractionDigits) || sub >= rates.subFrameRate)
            return false;
    }
    e->form = Form::ClockFrames;
    e->subFrames = e->fractionDigits > 0;
    e->ms = framesMs(wholeSeconds, frames + sub / rates.subFrameRate, rates);
    return true;
}

// The rest of a clock time after its lead digits: ":mm:ss" and a fraction
// or frames, or Apple's ":ss" after minutes.
bool readClock(QStringView text, qsizetype *at, double lead, const Rates &rates, Expression *e)
{
    double minutes = 0;
    double seconds = 0;
    if (!readSixtieths(text, at, &minutes))
        return false;
    if (*at < text.size() && text[*at] == u':') {
        if (!readSixtieths(text, at, &seconds))
            return false;
        minutes += lead * 60;
    } else {
        e->form = Form::MinutesClock; // the minutes are the lead
        seconds = minutes;
        minutes = lead;
    }
    const double wholeSeconds = minutes * 60 + seconds;
    if (e->form == Form::Clock && *at < text.size() && text[*at] == u':')
        return readFrames(text, at, wholeSeconds, rates, e);
    double fraction = 0;
    if (!readFraction(text, at, &fraction, &e->fractionDigits))
        return false;
    e->ms = wholeSeconds * 1000 + fraction * 1000 / tenTo(e->fractionDigits);
    return e->ms * tenTo(e->fractionDigits) / 1000 <= kLargestCount; // its count at its precision is exact
}

// The rest of an offset after its lead digits: a fraction and a metric,
// or plain seconds without one.
bool readOffset(QStringView text, qsizetype *at, double lead, const Rates &rates, Expression *e)
{
    double fraction = 0;
    if (!readFraction(text, at, &fraction, &e->fractionDigits))
        return false;
    const double count = lead * tenTo(e->fractionDigits) + fraction;
    e->metric = text.sliced(*at);
    e->form = e->metric.isEmpty() ? Form::Seconds : Form::Offset;
    const Unit unit = unitOf(e->metric, rates);
    *at = text.size();
    e->ms = count * unit.ms / (unit.per * tenTo(e->fractionDigits));
    return count <= kLargestCount && unit.ms != 0;
}

// Reads a time expression: a clock time (hh:mm:ss, a fraction or :frames
// and .sub-frames), an offset (1.5s, 1500ms, 2m, 1h, 12f, 40t), and, as
// Apple's lyrics write them, plain seconds (19.764) and m:ss.fff.
bool readExpression(QStringView text, const Rates &rates, Expression *out)
{
    Expression e;
    qsizetype at = 0;
    double lead = 0;
    if (!readDigits(text, &at, &lead, &e.leadDigits))
        return false;
    const bool read = at < text.size() && text[at] == u':' ? readClock(text, &at, lead, rates, &e)
                                                           : readOffset(text, &at, lead, rates, &e);
    if (!read || at != text.size() || !(e.ms <= kLatestWrittenMs))
        return false;
    *out = e;
    return true;
}

// A whole count in decimal, the last digits of it after a "." when there
// is a fraction.
void appendCount(QString &out, double count, int fractionDigits, int leastWholeDigits = 1)
{
    QString digits = QString::number(qint64(count));
    if (digits.size() < fractionDigits + leastWholeDigits)
        digits.prepend(QString(fractionDigits + leastWholeDigits - digits.size(), u'0'));
    if (fractionDigits > 0)
        digits.insert(digits.size() - fractionDigits, u'.');
    out += digits;
}

void appendTwoDigits(QString &out, double value)
{
    appendCount(out, value, 0, 2);
}

// Writes the time (milliseconds, rounded once) in the expression's form and
// gives the milliseconds it reads as.
QString writeExpression(const Expression &e, double ms, const Rates &rates, double *written)
{
    ms = std::clamp(ms, 0.0, kLatestWrittenMs);
    if (std::isnan(ms))
        ms = 0;
    QString out;
    if (e.form == Form::ClockFrames) {
        const double perFrame = e.subFrames ? rates.subFrameRate : 1;
        double seconds = 0;
        double frames = 0;
        if (rates.smpte) {
            const double total = std::min(roundHalfUp(ms * rates.effectiveRate * perFrame / 1000), kLargestCount);
            const double perSecond = std::round(rates.frameRate) * perFrame;
            seconds = std::floor(total / perSecond);
            frames = total - seconds * perSecond;
        } else {
            seconds = std::floor(ms / 1000);
            frames = roundHalfUp((ms - seconds * 1000) * rates.effectiveRate * perFrame / 1000);
            if (frames >= rates.effectiveRate * perFrame - kHalfTolerance) {
                seconds += 1;
                frames = 0;
            }
        }
        const double wholeFrames = std::floor(frames / perFrame);
        const double sub = frames - wholeFrames * perFrame;
        appendCount(out, std::floor(seconds / 3600), 0, e.leadDigits);
        out += u':';
        appendTwoDigits(out, std::fmod(std::floor(seconds / 60), 60));
        out += u':';
        appendTwoDigits(out, std::fmod(seconds, 60));
        out += u':';
        appendTwoDigits(out, wholeFrames);
        if (e.subFrames) {
            out += u'.';
            appendCount(out, sub, 0, e.fractionDigits); // sub-frames as wide as they were
        }
        *written = framesMs(seconds, wholeFrames + sub / perFrame, rates);
        return out;
    }
    if (e.form == Form::Offset || e.form == Form::Seconds) {
        const Unit unit = unitOf(e.metric, rates);
        const double per = unit.per * tenTo(e.fractionDigits);
        const double count = std::min(roundHalfUp(ms * per / unit.ms), kLargestCount);
        appendCount(out, count, e.fractionDigits);
        out += e.metric;
        *written = count * unit.ms / per;
        return out;
    }
    // A clock time: the seconds' fraction at its own precision.
    const double scale = tenTo(e.fractionDigits);
    const double count = std::min(roundHalfUp(ms * scale / 1000), kLargestCount);
    const double seconds = std::floor(count / scale);
    const double fraction = count - seconds * scale;
    if (e.form == Form::Clock) {
        appendCount(out, std::floor(seconds / 3600), 0, e.leadDigits);
        out += u':';
        appendTwoDigits(out, std::fmod(std::floor(seconds / 60), 60));
    } else {
        appendCount(out, std::floor(seconds / 60), 0, e.leadDigits);
    }
    out += u':';
    appendTwoDigits(out, std::fmod(seconds, 60));
    if (e.fractionDigits > 0) {
        out += u'.';
        appendCount(out, fraction, 0, e.fractionDigits);
    }
    *written = count * 1000 / scale;
    return out;
}

// One attribute of a start tag: its name and its value inside the quotes.
struct Attribute
{
    QStringView name;
    QStringView value;
};

// A start tag as read: its name, attributes, and whether it closes itself.
struct StartTag
{
    QStringView name;
    std::vector<Attribute> attributes;
    bool empty = false;
};

QStringView localName(QStringView name)
{
    const qsizetype colon = name.lastIndexOf(u':');
    return colon < 0 ? name : name.sliced(colon + 1);
}

bool isNameEnd(QChar c)
{
    return isXmlSpace(c) || c == u'/' || c == u'>' || c == u'=';
}

qsizetype skipSpace(QStringView text, qsizetype i)
{
    while (i < text.size() && isXmlSpace(text[i]))
        ++i;
    return i;
}

// Reads the attribute whose name starts at text[i] (name, "=", a quoted
// value) and gives the position after it, or -1 when the text ends first.
// A name without a value is passed over.
qsizetype readAttribute(QStringView text, qsizetype i, StartTag *tag)
{
    const qsizetype nameStart = i;
    while (i < text.size() && !isNameEnd(text[i]))
        ++i;
    const QStringView name = text.sliced(nameStart, i - nameStart);
    i = skipSpace(text, i);
    if (i >= text.size() || text[i] != u'=')
        return i == nameStart ? i + 1 : i;
    i = skipSpace(text, i + 1);
    if (i >= text.size())
        return -1;
    const char16_t quote = text[i].unicode();
    if (quote != u'"' && quote != u'\'')
        return i; // no value: the tag is broken, its names read on
    const qsizetype close = indexOfChar(text, quote, i + 1);
    if (close < 0)
        return -1;
    tag->attributes.push_back({name, text.sliced(i + 1, close - i - 1)});
    return close + 1;
}

// Reads the start tag at text[at] ("<" then a name) up to its ">"; gives
// the position after it, or -1 when the text ends first.
qsizetype readStartTag(QStringView text, qsizetype at, StartTag *tag)
{
    qsizetype i = at + 1;
    while (i < text.size() && !isNameEnd(text[i]))
        ++i;
    tag->name = text.sliced(at + 1, i - at - 1);
    tag->attributes.clear();
    tag->empty = false;
    while (i >= 0 && i < text.size()) {
        const QChar c = text[i];
        if (c == u'>')
            return i + 1;
        if (isXmlSpace(c) || c == u'/') {
            tag->empty = c == u'/' && i + 1 < text.size() && text[i + 1] == u'>';
            ++i;
        } else {
            i = readAttribute(text, i, tag);
        }
    }
    return -1;
}

// Where the markup that starts at text[at] ("<!--", "<![CDATA[", "<?",
// "<!") ends, or -1 when it is none of them.
qsizetype endOfOtherMarkup(QStringView text, qsizetype at)
{
    const QStringView rest = text.sliced(at);
    const auto after = [&](QStringView closing) {
        const qsizetype found = rest.indexOf(closing, 2);
        return found < 0 ? text.size() : at + found + closing.size();
    };
    if (rest.startsWith(u"<!--"))
        return after(u"-->");
    if (rest.startsWith(u"<![CDATA["))
        return after(u"]]>");
    if (rest.startsWith(u"<?"))
        return after(u"?>");
    if (rest.startsWith(u"<!")) {
        // A document type may hold declarations in brackets.
        const qsizetype bracket = rest.indexOf(u'[');
        const qsizetype close = rest.indexOf(u'>');
        return bracket >= 0 && bracket < close ? after(u"]>") : after(u">");
    }
    return -1;
}

// A whole rate of at least 1 and below the limit, in *rate; false,
// leaving it, for any other value.
bool readRate(QStringView value, double limit, double *rate)
{
    bool ok = false;
    const double v = value.trimmed().toDouble(&ok);
    if (!ok || !(v >= 1 && v < limit))
        return false;
    *rate = std::round(v);
    return true;
}

// A ttp:frameRateMultiplier: "1000 1001" (the ":" some writers put
// between is read too); 1 for any other value.
double multiplierOf(QStringView value)
{
    const qsizetype split = std::max(value.indexOf(u' '), value.indexOf(u':'));
    double numerator = 0;
    double denominator = 0;
    if (split < 0 || !readRate(value.first(split), 1e6, &numerator) || !readRate(value.sliced(split + 1), 1e6, &denominator))
        return 1;
    return numerator / denominator;
}

// The names of the root's attributes in the parameter namespace (TTML's or
// TTML1's ttaf1), without their prefix: an attribute is one when its
// prefix is declared for that namespace, or is ttp where none is and ttp
// is not declared for another (an XML reader takes those for attributes
// of that other namespace, not for the rates).
std::vector<Attribute> parametersOf(const StartTag &root)
{
    std::vector<QStringView> prefixes;
    bool ttpElsewhere = false;
    for (const Attribute &a : root.attributes) {
        if (a.name.startsWith(u"xmlns:") && a.value.endsWith(u"#parameter"))
            prefixes.push_back(a.name.sliced(6));
        else if (a.name == u"xmlns:ttp")
            ttpElsewhere = true;
    }
    if (prefixes.empty() && !ttpElsewhere)
        prefixes.push_back(u"ttp");
    std::vector<Attribute> parameters;
    for (const Attribute &a : root.attributes) {
        const qsizetype colon = a.name.indexOf(u':');
        if (colon >= 0 && std::find(prefixes.begin(), prefixes.end(), a.name.first(colon)) != prefixes.end())
            parameters.push_back({a.name.sliced(colon + 1), a.value});
    }
    return parameters;
}

// The rates of the root element's parameters.
Rates ratesOf(const StartTag &root)
{
    Rates rates;
    double multiplier = 1;
    bool frameRateGiven = false;
    bool tickRateGiven = false;
    for (const Attribute &a : parametersOf(root)) {
        if (a.name == u"frameRate")
            frameRateGiven = readRate(a.value, 1e6, &rates.frameRate);
        else if (a.name == u"subFrameRate")
            readRate(a.value, 1e6, &rates.subFrameRate);
        else if (a.name == u"tickRate")
            tickRateGiven = readRate(a.value, 1e12, &rates.tickRate);
        else if (a.name == u"frameRateMultiplier")
            multiplier = multiplierOf(a.value);
        else if (a.name == u"timeBase")
            rates.smpte = a.value.trimmed() == u"smpte";
    }
    rates.effectiveRate = rates.frameRate * multiplier;
    // Without a tick rate, a tick is a sub-frame where a frame rate is
    // given, else a second.
    if (!tickRateGiven)
        rates.tickRate = frameRateGiven ? rates.effectiveRate * rates.subFrameRate : 1;
    return rates;
}

// Calls opened(tag) for every start tag of the text, in order, and
// closed() after each end tag and each tag that closes itself. Comments,
// CDATA sections, processing instructions and the document type are
// passed over whole.
template <typename Opened, typename Closed>
void forEachTag(QStringView text, Opened opened, Closed closed)
{
    StartTag tag;
    for (qsizetype at = indexOfChar(text, u'<'); at >= 0 && at < text.size(); at = indexOfChar(text, u'<', at)) {
        const qsizetype other = endOfOtherMarkup(text, at);
        if (other >= 0) {
            at = other;
        } else if (at + 1 < text.size() && text[at + 1] == u'/') {
            closed();
            at += 2;
        } else {
            at = readStartTag(text, at, &tag);
            if (at < 0)
                return;
            opened(tag);
            if (tag.empty)
                closed();
        }
    }
}

// The first readable begin, end and dur of a tag, each unset where it has
// none.
struct Timings
{
    std::optional<Attribute> begin, end, dur;
    Expression beginAt, endAt, durFor;
};

Timings timingsOf(const StartTag &tag, const Rates &rates)
{
    Timings t;
    for (const Attribute &a : tag.attributes) {
        const auto take = [&](std::optional<Attribute> *slot, Expression *e) {
            if (!*slot && readExpression(a.value, rates, e))
                *slot = a;
        };
        if (a.name == u"begin")
            take(&t.begin, &t.beginAt);
        else if (a.name == u"end")
            take(&t.end, &t.endAt);
        else if (a.name == u"dur")
            take(&t.dur, &t.durFor);
    }
    return t;
}

// The earlier of two times, either NaN for none.
double earlier(double a, double b)
{
    return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b);
}

// Whether the file counts every time from the start of the timeline, as
// Apple's lyrics write them, where TTML counts a child's times from its
// parent's begin: told by the nested times that only fall inside their
// parent's span one way. Each timed element inside a parent that has a
// begin and an end of its own is a witness; the reading more of them fit
// wins, and a tie keeps the standard one.
bool countsFromStart(QStringView text)
{
    struct Span
    {
        double begin, end;          // as the standard counts them
        double fromStart, endAtEnd; // every time counted from the start
        bool bounded;               // a begin and an end of its own
    };
    std::vector<Span> open = {{0, std::nan(""), 0, std::nan(""), false}};
    std::optional<Rates> rates;
    int fitStandard = 0;
    int fitFromStart = 0;
    const auto inside = [](double b, double e, double from, double to) {
        return b >= from && b < to && (std::isnan(e) || e <= to);
    };
    const auto opened = [&](const StartTag &tag) {
        if (!rates)
            rates = ratesOf(tag);
        const Timings t = timingsOf(tag, *rates);
        const Span &parent = open.back();
        const double begin = t.begin ? t.beginAt.ms : 0;
        const double end = earlier(t.end ? t.endAt.ms : std::nan(""), t.dur ? begin + t.durFor.ms : std::nan(""));
        const double fromStart = t.begin ? begin : parent.fromStart;
        const double endAtEnd = earlier(t.end ? t.endAt.ms : std::nan(""), t.dur ? fromStart + t.durFor.ms : std::nan(""));
        const Span span{parent.begin + begin, parent.begin + end, fromStart, endAtEnd, t.begin && !std::isnan(end)};
        if (parent.bounded && t.begin) {
            fitStandard += inside(span.begin, span.end, parent.begin, parent.end);
            fitFromStart += inside(span.fromStart, span.endAtEnd, parent.fromStart, parent.endAtEnd);
        }
        open.push_back(span);
    };
    forEachTag(text, opened, [&] {
        if (open.size() > 1)
            open.pop_back();
    });
    return fitFromStart > fitStandard;
}

// An element being read, on the input's timeline and on the output's (as
// written), in milliseconds; NaN where a time is not known.
struct Element
{
    QStringView name;
    bool seq = false;       // its children follow one another
    bool ownTiming = false; // a begin, end or dur of its own
    bool placed = false;    // a time read places it: its own, an ancestor's or a predecessor's
    bool hasTimedChild = false; // a child with a time of its own or in its children
    bool childUnended = false; // a timed child whose end is not known
    double begin = 0, newBegin = 0;
    double end = std::nan(""), newEnd = std::nan("");
    // Where the next child's times count from: the parent's begin in a
    // par, the end of the child before in a seq; and the latest child end.
    double next = 0, newNext = 0;
    double lastEnd = std::nan(""), newLastEnd = std::nan("");
};

class TtmlRewriter
{
public:
    TtmlRewriter(QString &text, const RewriteOptions &options)
        : m_text(text), m_editor(text), m_pass(options), m_speed(options.mapping.speed),
          m_fromStart(countsFromStart(text))
    {
        m_open.push_back(Element()); // the document: its begin is the timeline's start, which no move shifts
    }

    RewriteResult run()
    {
        forEachTag(
                m_text, [this](const StartTag &tag) { openElement(tag); }, [this] { closeElement(); });
        m_editor.finish();
        return m_pass.finish(std::move(m_text));
    }

private:
    struct Edit
    {
        QStringView old;
        QString text;
    };

    void openElement(const StartTag &tag)
    {
        if (!m_rates)
            m_rates = ratesOf(tag);
        const Element &parent = m_open.back();
        Element e;
        e.name = tag.name;
        e.seq = std::any_of(tag.attributes.begin(), tag.attributes.end(), [](const Attribute &a) {
            return a.name == u"timeContainer" && a.value.trimmed() == u"seq";
        });
        const Timings t = timingsOf(tag, *m_rates);
        // Begin and end count from the same reference; dur from the begin.
        const double from = m_fromStart ? 0 : parent.next;
        const double newFrom = m_fromStart ? 0 : parent.newNext;
        e.ownTiming = t.begin || t.end || t.dur;
        e.placed = e.ownTiming || parent.placed || (parent.seq && parent.hasTimedChild);
        e.begin = t.begin ? from + t.beginAt.ms : from;
        if (e.placed)
            m_pass.beginCue(e.begin);
        m_edits.clear();
        e.newBegin = t.begin ? newFrom + moved(*t.begin, t.beginAt, from, newFrom) : newFrom;
        if (t.end) {
            e.end = from + t.endAt.ms;
            e.newEnd = newFrom + moved(*t.end, t.endAt, from, newFrom);
        }
        if (t.dur) {
            e.newEnd = earlier(e.newEnd, e.newBegin + moved(*t.dur, t.durFor, e.begin, e.newBegin));
            e.end = earlier(e.end, e.begin + t.durFor.ms);
        }
        // The text is edited in the order it is written.
        std::sort(m_edits.begin(), m_edits.end(),
                  [](const Edit &x, const Edit &y) { return x.old.data() < y.old.data(); });
        for (const Edit &edit : m_edits)
            m_editor.replace(m_editor.positionOf(edit.old), edit.old.size(), edit.text);
        e.next = e.begin;
        e.newNext = e.newBegin;
        m_open.push_back(e);
    }

    // Writes the time that counts from a reference at from on the input's
    // timeline and at newFrom on the output's, moved: its value scaled, and
    // what the reference's move and its writing left between them, so that
    // a large reference costs no digits (NaN for one not known: the time
    // then only scales). Gives the milliseconds written.
    double moved(const Attribute &attribute, const Expression &expression, double from, double newFrom)
    {
        const double scaled = expression.ms * m_speed;
        const double target = std::isnan(from) || std::isnan(newFrom) ? scaled : scaled + (m_pass.move(from) - newFrom);
        double written = 0;
        QString text = writeExpression(expression, target, *m_rates, &written);
        if (text != attribute.value)
            m_edits.push_back({attribute.value, std::move(text)});
        return written;
    }

    void closeElement()
    {
        if (m_open.size() < 2)
            return; // an end tag with nothing open: passed over
        Element e = m_open.back();
        m_open.pop_back();
        Element &parent = m_open.back();
        if (std::isnan(e.end) && e.hasTimedChild && !e.childUnended) {
            e.end = e.lastEnd;
            e.newEnd = e.newLastEnd;
        } else if (std::isnan(e.end) && e.seq && !e.hasTimedChild) {
            e.end = e.begin; // its text shows for no time in a sequence
            e.newEnd = e.newBegin;
        }
        const bool hasTime = e.ownTiming || e.hasTimedChild;
        if (localName(e.name) == u"p" && e.placed && !std::isnan(e.newBegin))
            m_pass.addCue(e.newBegin, std::isnan(e.newEnd) ? parent.newEnd : earlier(e.newEnd, parent.newEnd));
        if (!hasTime)
            return;
        parent.hasTimedChild = true;
        if (std::isnan(e.end))
            parent.childUnended = true;
        if (parent.seq) {
            parent.next = e.end;
            parent.newNext = e.newEnd;
            parent.lastEnd = e.end;
            parent.newLastEnd = e.newEnd;
        } else {
            parent.lastEnd = std::isnan(parent.lastEnd) ? e.end : std::max(parent.lastEnd, e.end);
            parent.newLastEnd = std::isnan(parent.newLastEnd) ? e.newEnd : std::max(parent.newLastEnd, e.newEnd);
        }
    }

    QString &m_text;
    TextEditor m_editor;
    RewritePass m_pass;
    const double m_speed;
    const bool m_fromStart; // countsFromStart()
    std::optional<Rates> m_rates; // from the root element
    std::vector<Element> m_open;
    std::vector<Edit> m_edits; // of the tag being read
};

} // namespace

bool isTtml(QStringView text)
{
    qsizetype at = 0;
    while (at < text.size()) {
        if (isXmlSpace(text[at]) || text[at] == u'\xfeff') {
            ++at;
            continue;
        }
        if (text[at] != u'<')
            return false;
        const qsizetype other = endOfOtherMarkup(text, at);
        if (other < 0) {
            StartTag tag;
            return readStartTag(text, at, &tag) >= 0 && localName(tag.name) == u"tt";
        }
        at = other;
    }
    return false;
}

RewriteResult retimeTtml(QString text, const RewriteOptions &options)
{
    TtmlRewriter rewriter(text, options);
    return rewriter.run();
}
