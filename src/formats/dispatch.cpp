#include "formats/formats.h"
#include "helpers/console.h"
#include "output/writer.h"

// The rewriters, one source each in this folder.
RewriteResult retimeSrt(RetimeJob &job, bool wantCues);
RewriteResult retimeAss(RetimeJob &job, bool wantCues);
RewriteResult retimeIdx(RetimeJob &job, bool wantCues);
RewriteResult retimeTtxt(RetimeJob &job, bool wantCues);
RewriteResult retimeVtt(RetimeJob &job, bool wantCues);

const std::vector<SubtitleFormat> &subtitleFormats()
{
    // The routing table: the first row whose extension ends the input path
    // (letter case ignored) chooses the rewriter. It is also the list of
    // accepted extensions, and the tests and fuzz targets run every row.
    static const std::vector<SubtitleFormat> kFormats = {
        {QLatin1StringView("srt"), QLatin1StringView("SubRip"), retimeSrt},
        {QLatin1StringView("ass"), QLatin1StringView("Advanced SubStation"), retimeAss},
        {QLatin1StringView("ssa"), QLatin1StringView("SubStation Alpha"), retimeAss},
        {QLatin1StringView("idx"), QLatin1StringView("VobSub index"), retimeIdx, QLatin1StringView("sub")},
        {QLatin1StringView("ttxt"), QLatin1StringView("timed text (TTXT)"), retimeTtxt},
        {QLatin1StringView("vtt"), QLatin1StringView("WebVTT"), retimeVtt},
    };
    return kFormats;
}

const SubtitleFormat *formatForPath(QStringView path)
{
    for (const SubtitleFormat &format : subtitleFormats()) {
        if (path.endsWith(format.extension, Qt::CaseInsensitive))
            return &format;
    }
    return nullptr;
}

const SubtitleFormat *formatWithExtension(QStringView extension)
{
    for (const SubtitleFormat &format : subtitleFormats()) {
        if (extension == format.extension)
            return &format;
    }
    return nullptr;
}

bool retimeByFileType(RetimeJob &job)
{
    const SubtitleFormat *const format = formatForPath(job.inputPath);
    if (!format) {
        reportLine(QLatin1StringView("unknown file type ") + job.inputPath);
        return false;
    }
    const RewriteResult result = format->rewrite(job, false);
    if (!saveTextTo(job))
        return false;
    // Said once the file is there: it holds the text as it came, or as
    // good as (an index without timestamps still has its offset line made a
    // comment).
    if (result.timesMoved == 0)
        reportLine(QLatin1StringView("No time found in '") + job.inputPath
                   + (result.otherLineChanged ? QLatin1StringView("': only its offset line was made a comment")
                                              : QLatin1StringView("': it was written unchanged")));
    if (!format->companion.isEmpty())
        linkCompanionFile(job.inputPath, format->extension, format->companion);
    reportLine("finished!");
    return true;
}
