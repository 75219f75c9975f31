#include "retime_job/console.h"
#include "retime_job/retime_job.h"

#include <iterator>

namespace {

// The routing table: the first row whose suffix ends the input path (letter
// case ignored) chooses the rewriter.
struct Route
{
    QLatin1StringView suffix;
    bool (RetimeJob::*retime)();
};

const Route kRoutes[] = {
    {QLatin1StringView("srt"), &RetimeJob::retimeSrt},
    {QLatin1StringView("ass"), &RetimeJob::retimeAss},
    {QLatin1StringView("idx"), &RetimeJob::retimeIdx},
    {QLatin1StringView("ttxt"), &RetimeJob::retimeTtxt},
};

} // namespace

bool RetimeJob::retimeByFileType()
{
    for (const Route &route : kRoutes) {
        if (inputPath.endsWith(route.suffix, Qt::CaseInsensitive))
            return (this->*route.retime)();
    }
    reportLine(QLatin1StringView("unknown file type ") + inputPath);
    return false;
}
