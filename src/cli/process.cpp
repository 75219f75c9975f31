#include "cli/process.h"

#include "helpers/file_descriptor.h"

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <new>
#include <string_view>
#include <unistd.h>

namespace {
QByteArray g_pathForMemoryReport;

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

void setPathForMemoryReport(const QByteArray &shownPath)
{
    g_pathForMemoryReport = shownPath;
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

int runCommand(const Command &command, int argc, const char *const *argv)
{
    prepareProcess();
    if (argc == 2 && (argv[1] == std::string_view("--help") || argv[1] == std::string_view("-h"))) {
        command.printHelp();
        return 0;
    }
    if (argc == 2 && argv[1] == std::string_view("--version")) {
        std::cout << command.name << " " TGSHIFT_VERSION << std::endl;
        return 0;
    }
    try {
        return command.run(argc, argv);
    } catch (const std::bad_alloc &) {
        reportOutOfMemory();
        return -1;
    }
}
