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
RewriteResult retimeMicroDvd(QString text, const RewriteOptions &options);
RewriteResult retimeMpl2(QString text, const RewriteOptions &options);
RewriteResult retimeSubViewer(QString text, const RewriteOptions &options);

// The first timed lines of the formats that share an extension, and the
// frame rate of those that count frames, beside their rewriters.
qsizetype firstMicroDvdLine(QStringView text, WhiteSpace blank);
qsizetype firstMpl2Line(QStringView text, WhiteSpace blank);
qsizetype firstLrcLine(QStringView text, WhiteSpace blank);
qsizetype firstSubViewerLine(QStringView text, WhiteSpace blank);
double microDvdFrameRate(QStringView text, WhiteSpace blank);

namespace {

// The head of a text its format is told by: its first timed lines lie well
// within it, after any header (an HTTP header saved with a download, a
// SubViewer information block), and a large file is not read through for
// a format it is not.
constexpr qsizetype kToldByHeadChars = qsizetype(64) * 1024;

} // namespace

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
        {QLatin1StringView("xml"), QLatin1StringView("TTML"), retimeTtml, {}, nullptr, nullptr, isTtml},
        // A .sub beside an index holds its pictures (see companionOwner());
        // otherwise, like a .txt, it is told by its first timed lines.
        {QLatin1StringView("sub"), QLatin1StringView("MicroDVD"), retimeMicroDvd, {}, firstMicroDvdLine,
         microDvdFrameRate},
        {QLatin1StringView("sub"), QLatin1StringView("SubViewer"), retimeSubViewer, {}, firstSubViewerLine},
        {QLatin1StringView("txt"), QLatin1StringView("MicroDVD"), retimeMicroDvd, {}, firstMicroDvdLine,
         microDvdFrameRate},
        {QLatin1StringView("txt"), QLatin1StringView("MPL2"), retimeMpl2, {}, firstMpl2Line},
        {QLatin1StringView("txt"), QLatin1StringView("LRC lyrics"), retimeLrc, {}, firstLrcLine},
        {QLatin1StringView("mpl"), QLatin1StringView("MPL2"), retimeMpl2},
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

const SubtitleFormat *formatForText(QStringView extension, QStringView text, WhiteSpace blank)
{
    const QStringView head = text.first(qMin(text.size(), kToldByHeadChars));
    const SubtitleFormat *found = nullptr;
    qsizetype foundAt = -1;
    for (const SubtitleFormat &format : subtitleFormats()) {
        if (extension.compare(format.extension, Qt::CaseInsensitive) != 0)
            continue;
        if (!format.firstTimedLine)
            return &format;
        const qsizetype at = format.firstTimedLine(head, blank);
        if (at >= 0 && (foundAt < 0 || at < foundAt)) {
            found = &format;
            foundAt = at;
        }
    }
    return found;
}

bool isToldByText(QStringView extension)
{
    const SubtitleFormat *const format = formatWithExtension(extension);
    return format && format->firstTimedLine;
}

const SubtitleFormat *companionOwner(QStringView extension, QStringView text)
{
    // The pack header's start code, each byte a character as 8-bit text is read.
    static constexpr char16_t kProgramStreamStart[] = {0x00, 0x00, 0x01, 0xBA};
    if (!text.startsWith(QStringView(kProgramStreamStart, 4)))
        return nullptr;
    for (const SubtitleFormat &format : subtitleFormats()) {
        if (extension.compare(format.companion, Qt::CaseInsensitive) == 0)
            return &format;
    }
    return nullptr;
}
