#pragma once

#include "formats/formats.h"
#include "helpers/white_space.h"
#include "retime_job/retime_job.h"
#include "timing/timestamp.h"

#include <utility>

// White space as a text in this encoding has it: Unicode white space for
// UTF-16 and UTF-32 text, ASCII white space for 8-bit text (whose encoding
// is unknown: a byte A0 may be half of a UTF-8 letter).
inline WhiteSpace whiteSpaceFor(TextEncoding encoding)
{
    return isUnicodeEncoding(encoding) ? WhiteSpace::Unicode : WhiteSpace::Ascii;
}

// One rewriter's pass over a job: maps every time it moves, counts them,
// and collects the cues it reports when its caller asked for them.
class RewritePass
{
public:
    RewritePass(const RetimeJob &job, bool wantCues)
        : m_speed(job.speed),
          m_delayMs(job.delayMs),
          m_delayChanges(job.delayChanges.empty() ? nullptr : &job.delayChanges),
          m_blank(whiteSpaceFor(job.encoding)),
          m_wantCues(wantCues)
    {
    }

    // White space as the job's text has it.
    WhiteSpace blank() const { return m_blank; }

    // The time as moved, in milliseconds as read and moved: by the job's
    // mapping and the file's own offset. It is rounded once, where it is
    // written.
    double move(double milliseconds)
    {
        ++m_result.timesMoved;
        if (m_delayChanges)
            return retimeMilliseconds(milliseconds, m_speed, delayMsAt(milliseconds) + m_result.fileOffsetMs);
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

    RewriteResult finish() { return std::move(m_result); }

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
    RewriteResult m_result;
};
