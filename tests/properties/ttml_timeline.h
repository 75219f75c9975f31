#pragma once

#include <QString>

#include <vector>

// A model of TTML's timing, written apart from the rewriter and read
// through Qt's XML reader, that the corpus test and the property checks
// hold the rewriter's output to.

// One begin, end or dur attribute of a TTML document, as placed on the
// timeline (in milliseconds).
struct TimedValue
{
    QString attribute;       // begin, end or dur
    QString value;           // as written
    bool readable = false;   // a time expression the model reads
    double atMs = 0;         // where the time lies (a dur: the end it gives)
    double referenceMs = 0;  // where it counts from: its parent's begin, its predecessor's end, or its own begin for a dur
    double halfUnitMs = 0;   // half the unit of its last digit: how far a rounding may move it
};

// Every begin, end and dur attribute of the document in order, placed as
// TTML places them: a child's times count from its parent's begin (a par,
// the default) or from the end of the element before it (a seq), a dur
// from the element's own begin; frames and ticks at the root's ttp: rates.
// A document whose nested times fit inside their parents only when every
// time counts from the start (Apple's lyrics) is placed so. False, with
// the reader's error, when the text is no well-formed XML.
bool ttmlTimeline(const QString &text, std::vector<TimedValue> *values, QString *error);

// The text with the value of every begin, end and dur attribute replaced
// by "T": what retiming must not change.
QString ttmlSkeleton(const QString &text);
