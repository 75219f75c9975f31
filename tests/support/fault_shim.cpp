// Preloaded into the tool by the fault tests to make the system fail where
// a test needs it, on regular files only (never on the standard streams):
//   TGSHIFT_SHIM_FAIL_READ_AFTER=N  reads fail with EIO once N bytes are read
//   TGSHIFT_SHIM_STALL_WRITES=1     every write waits ten seconds after it is
//                                   done, so that a signal finds it writing
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isRegularFile(int fd)
{
    struct stat status;
    return fd > 2 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

long long setting(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::atoll(value) : -1;
}

long long g_bytesRead = 0;

} // namespace

extern "C" ssize_t read(int fd, void *buffer, size_t count)
{
    using Read = ssize_t (*)(int, void *, size_t);
    static const Read realRead = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    static const long long failAfter = setting("TGSHIFT_SHIM_FAIL_READ_AFTER");
    if (failAfter >= 0 && isRegularFile(fd)) {
        if (g_bytesRead >= failAfter) {
            errno = EIO;
            return -1;
        }
        if (static_cast<long long>(count) > failAfter - g_bytesRead)
            count = size_t(failAfter - g_bytesRead);
    }
    const ssize_t got = realRead(fd, buffer, count);
    if (got > 0 && isRegularFile(fd))
        g_bytesRead += got;
    return got;
}

extern "C" ssize_t write(int fd, const void *buffer, size_t count)
{
    using Write = ssize_t (*)(int, const void *, size_t);
    static const Write realWrite = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    static const bool stall = setting("TGSHIFT_SHIM_STALL_WRITES") > 0;
    const ssize_t done = realWrite(fd, buffer, count);
    if (stall && isRegularFile(fd))
        sleep(10);
    return done;
}
