#include "cli/process.h"

#include <csignal>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace {
QByteArray g_pathForMemoryReport;

void writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return;
        data += n;
        size -= std::size_t(n);
    }
}
} // namespace

void prepareProcess()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) < 0) {
            const int opened = open("/dev/null", O_RDWR);
            if (opened >= 0 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        }
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

void setPathForMemoryReport(const QByteArray &localPath)
{
    g_pathForMemoryReport = localPath;
}

namespace {

// Written without allocating.
void reportOutOfMemory()
{
    static const char kText[] = "Not enough memory to retime '";
    writeAll(2, kText, sizeof kText - 1);
    writeAll(2, g_pathForMemoryReport.constData(), std::size_t(g_pathForMemoryReport.size()));
    writeAll(2, "'\n", 2);
}

} // namespace

int runCommand(int (*run)(int argc, const char *const *argv), int argc, const char *const *argv)
{
    prepareProcess();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        reportOutOfMemory();
        return -1;
    }
}
