#pragma once

#include "formats/cue_spans.h"
#include "reference/reference.h"
#include "sync/alignment.h"
#include "sync/applied_mapping.h"

#include <QString>
#include <QStringList>

#include <vector>

// A film's other audio stream, read when an input first tries it and kept
// for the inputs after.
struct OtherAudio
{
    FilmStream stream;
    ReferenceCues cues;
    bool tried = false;
    bool read = false;
};

// The reference every input of a run is synced to: its cues, and a film's
// other audio streams to fall back on.
struct SyncReference
{
    QString path; // cleaned, as the lines name it
    ReferenceCues cues;
    std::vector<OtherAudio> others;
};

// The reference at a cleaned path, read as loadReference() reads it; its
// other audio streams are read only when an input tries them.
SyncReference syncReference(const QString &path, ReferenceCues cues);

// What syncing one input found. The stream used is nullptr when the input
// was refused: reason says why (as the refusal puts it), otherReasons
// each other audio stream's reason when they were tried. Otherwise the
// alignment is refined on a film's speech onsets and applied; applied's
// unusable says when its mapping cannot be applied after all.
struct SyncResult
{
    Alignment alignment;            // the default stream's when refused
    AppliedMapping applied;         // empty when refused
    const ReferenceCues *used = nullptr; // the reference's own cues, or another audio stream's
    QString reason;
    QStringList otherReasons;       // "stream 2 (eng, aac): reason"
};

// Aligns the input's cues with the reference's, falls back on the film's
// other audio streams when the default one gives no clear match (a dub
// keeps the original's timing), and gives the mapping as it is applied.
// Reports the cues compared on each try; another stream's reading reports
// its own lines.
SyncResult runSyncJob(SyncReference &reference, const CueTimes &input);
