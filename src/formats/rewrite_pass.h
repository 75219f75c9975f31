#pragma once

#include "formats/formats.h"
#include "helpers/white_space.h"
#include "timing/timestamp.h"

#include <cmath>
#include <utility>

// One rewriter's pass over a text: maps every time it moves, counts them,
// and collects the cues it reports when its caller asked for them.
class RewritePass
{
public:
    explicit RewritePass(const RewriteOptions &options)
        : m_speed(options.mapping.speed),
          m_delayMs(options.mapping.delayMs),
          m_delayChanges(options.mapping.delayChanges.empty() ? nullptr : &options.mapping.delayChanges),
          m_blank(options.blank),
          m_wantCues(options.wantCues)
    {
    }

    // White space as the text has it.
    WhiteSpace blank() const { return m_blank; }

    // Starts a cue whose start reads startMs (NaN when it has none): every
    // time moved until the next cue starts takes the delay of the part that
    // start falls in, so that a cue across a change of the delay keeps its
    // length and order. Only a delay in parts makes this matter.
    void beginCue(double startMs)
    {
        if (m_delayChanges)
            m_cueDelayMs = std::isnan(startMs) ? std::nan("") : delayMsAt(startMs);
    }

    // beginCue() of the time a cue's start field reads (NaN when it is no
    // time), read only where the delay is in parts.
    void beginCue(QStringView startField)
    {
        double startMs = std::nan("");
        if (m_delayChanges && !readTimestampMs(startField, &startMs, m_blank))
            startMs = std::nan("");
        beginCue(startMs);
    }

    // The time as moved, in milliseconds as read and moved: by the mapping
    // and the file's own offset. It is rounded once, where it is written.
    double move(double milliseconds)
    {
        ++m_result.timesMoved;
        if (m_delayChanges) {
            const double delayMs = std::isnan(m_cueDelayMs) ? delayMsAt(milliseconds) : m_cueDelayMs;
            return retimeMilliseconds(milliseconds, m_speed, delayMs + m_result.fileOffsetMs);
        }
        return retimeMilliseconds(milliseconds, m_speed, m_delayMs + m_result.fileOffsetMs);
    }

    // The file's own offset, in effect for every time moved after this call.
    void setFileOffset(double milliseconds) { m_result.fileOffsetMs = milliseconds; }

    // A line changed that holds no time it moves.
    void noteOtherLineChanged() { m_result.otherLineChanged = true; }

    // A whole cue as found, its times as moved, in milliseconds (end NaN
    // when it has none). Cues are kept in seconds.
    void addCue(double startMs, double endMs)
    {
        if (m_wantCues)
            m_result.cues.push_back({startMs / 1000, endMs / 1000});
    }

    RewriteResult finish(QString text)
    {
        m_result.text = std::move(text);
        return std::move(m_result);
    }

private:
    // The delay of the part a time falls in, found by the time as tgsync
    // read it (speed 1, no delay, the file's own offset, in seconds as the
    // cues are kept).
    double delayMsAt(double milliseconds) const
    {
        const double at = retimeMilliseconds(milliseconds, 1, m_result.fileOffsetMs) / 1000;
        double delayMs = m_delayMs;
        for (const DelayChange &change : *m_delayChanges) {
            if (!(at >= change.fromSeconds))
                break;
            delayMs = change.delayMs;
        }
        return delayMs;
    }

    const double m_speed;
    const double m_delayMs;
    const std::vector<DelayChange> *const m_delayChanges; // null for one delay throughout
    const WhiteSpace m_blank;
    const bool m_wantCues;
    double m_cueDelayMs = std::nan(""); // the delay of the cue being rewritten; NaN before the first
    RewriteResult m_result;
};
