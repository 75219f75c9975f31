// Runs a command several times and prints its median wall time and its peak
// resident memory:  measure RUNS COMMAND [ARGUMENT...]
// Output: "<median ms> <max peak RSS KiB>". The command's output goes to
// /dev/null; a failing run makes measure fail.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: measure RUNS COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<double> wall;
    long peakKiB = 0;
    for (int i = 0; i < runs; ++i) {
        timespec begin, end;
        clock_gettime(CLOCK_MONOTONIC, &begin);
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execvp(argv[2], argv + 2);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        clock_gettime(CLOCK_MONOTONIC, &end);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "measure: %s failed\n", argv[2]);
            return 1;
        }
        wall.push_back((end.tv_sec - begin.tv_sec) * 1e3 + (end.tv_nsec - begin.tv_nsec) / 1e6);
        peakKiB = std::max(peakKiB, usage.ru_maxrss);
    }
    std::sort(wall.begin(), wall.end());
    std::printf("%.1f %ld\n", wall[wall.size() / 2], peakKiB);
    return 0;
}
