#include "retime_job/retime_job.h"

#include <utility>

RetimeJob::RetimeJob(QString inputPath, QString text, double delayMs, double speed,
                     TextEncoding encoding)
    : inputPath(std::move(inputPath)),
      text(std::move(text)),
      delayMs(delayMs),
      speed(speed),
      encoding(encoding)
{
}
