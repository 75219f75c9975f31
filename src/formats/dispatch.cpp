#include "formats/formats.h"

#include "helpers/file_name.h"

// The rewriters, one source each in this folder.
RewriteResult retimeSrt(QString text, const RewriteOptions &options);
RewriteResult retimeAss(QString text, const RewriteOptions &options);
RewriteResult retimeIdx(QString text, const RewriteOptions &options);
RewriteResult retimeTtxt(QString text, const RewriteOptions &options);
RewriteResult retimeVtt(QString text, const RewriteOptions &options);
RewriteResult retimeSbv(QString text, const RewriteOptions &options);
RewriteResult retimeLrc(QString text, const RewriteOptions &options);
RewriteResult retimeSami(QString text, const RewriteOptions &options);
RewriteResult retimeTtml(QString text, const RewriteOptions &options);
bool isTtml(QStringView text);

const std::vector<SubtitleFormat> &subtitleFormats()
{
    // The routing table: a path's extension chooses the row. It is also the
    // list of accepted extensions, and the tests and fuzz targets run every
    // row.
    static const std::vector<SubtitleFormat> kFormats = {
        {QLatin1StringView("srt"), QLatin1StringView("SubRip"), retimeSrt},
        {QLatin1StringView("ass"), QLatin1StringView("Advanced SubStation"), retimeAss},
        {QLatin1StringView("ssa"), QLatin1StringView("SubStation Alpha"), retimeAss},
        {QLatin1StringView("idx"), QLatin1StringView("VobSub index"), retimeIdx, QLatin1StringView("sub")},
        {QLatin1StringView("ttxt"), QLatin1StringView("timed text (TTXT)"), retimeTtxt},
        {QLatin1StringView("vtt"), QLatin1StringView("WebVTT"), retimeVtt},
        {QLatin1StringView("sbv"), QLatin1StringView("YouTube SBV"), retimeSbv},
        {QLatin1StringView("lrc"), QLatin1StringView("LRC lyrics"), retimeLrc},
        {QLatin1StringView("smi"), QLatin1StringView("SAMI"), retimeSami},
        {QLatin1StringView("sami"), QLatin1StringView("SAMI"), retimeSami},
        {QLatin1StringView("ttml"), QLatin1StringView("TTML"), retimeTtml},
        {QLatin1StringView("dfxp"), QLatin1StringView("TTML"), retimeTtml},
        {QLatin1StringView("xml"), QLatin1StringView("TTML"), retimeTtml, {}, isTtml},
    };
    return kFormats;
}

const SubtitleFormat *formatWithExtension(QStringView extension)
{
    for (const SubtitleFormat &format : subtitleFormats()) {
        if (extension.compare(format.extension, Qt::CaseInsensitive) == 0)
            return &format;
    }
    return nullptr;
}

const SubtitleFormat *formatForPath(QStringView path)
{
    return formatWithExtension(extensionOf(path));
}
