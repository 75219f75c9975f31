#include "retime_job/retime_job.h"

#include "helpers/console.h"
#include "helpers/file_kind.h"
#include "output/companion.h"
#include "output/output_names.h"
#include "output/writer.h"

#include <utility>

bool runRetimeJob(RetimeJob job)
{
    const RewriteOptions options{job.mapping, whiteSpaceFor(job.input.encoding), false, job.framesPerSecond};
    // Whether the bytes come back as they were is known from the loading:
    // the input may be the output itself, replaced by now.
    const bool crLfThroughout = job.input.crLfThroughout;
    RewriteResult result;
    if (job.timesKept)
        result.text = std::move(job.input.text);
    else
        result = job.format->rewrite(std::move(job.input.text), options);
    const DecodedText output{std::move(result.text), job.input.encoding, std::move(job.input.trailingBytes)};
    if (!saveTextTo(output, job.inputPath, job.outputPath, job.replacesInput))
        return false;
    // Said once the file is there: it holds the text as it came, or as
    // good as (an index without timestamps still has its offset line made a
    // comment).
    if (result.timesMoved == 0 && !job.timesKept) {
        // Its line ends are written as CR LF, so "unchanged" is only said
        // of the bytes when they are.
        const bool streamed = isStandardStream(job.inputPath) || isStandardStream(job.outputPath);
        const QLatin1StringView what = result.otherLineChanged
                ? QLatin1StringView("': only its offset line was made a comment")
                : streamed ? QLatin1StringView("': its lines were written unchanged, with CR LF line ends")
                : crLfThroughout
                ? QLatin1StringView("': it was written unchanged")
                : QLatin1StringView("': it was written unchanged but for its line ends, now CR LF");
        reportLine(QLatin1StringView("No time found in '") + job.inputPath + what);
    }
    // A device or a pipe has no folder for a companion beside it.
    if (!job.format->companion.isEmpty() && !job.replacesInput && !isStandardStream(job.inputPath)
        && !isStandardStream(job.outputPath) && !isWrittenInto(job.outputPath))
        linkCompanionFile(job.inputPath, job.outputPath, job.format->extension, job.format->companion);
    reportProgress("finished!");
    return true;
}
