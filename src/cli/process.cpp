#include "cli/process.h"

#include "helpers/memory_report.h"

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <new>
#include <string_view>
#include <unistd.h>

void prepareProcess()
{
    // A closed descriptor takes a placeholder, so that no file the tool
    // opens lands on it and gets what is meant for the stream. Standard
    // output's is read-only: what must be written there then fails, with
    // "Bad file descriptor", as on the closed stream. ("/" stands in where
    // /dev/null is missing.)
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0)
            continue;
        int opened = open("/dev/null", (fd == STDOUT_FILENO ? O_RDONLY : O_RDWR));
        if (opened < 0)
            opened = open("/", O_RDONLY | O_DIRECTORY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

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
