// Preloaded into the tool by the fault tests to make the system fail where
// a test needs it, on regular files only (never on the standard streams):
//   TGSHIFT_SHIM_FAIL_READ_AFTER=N  reads fail with EIO once N bytes are read
//   TGSHIFT_SHIM_STALL_WRITES=1     every write waits ten seconds after it is
//                                   done, so that a signal finds it writing
//   TGSHIFT_SHIM_WRITE_ERRNO=N      every write fails with errno N (28 is
//                                   ENOSPC, a full disk)
//   TGSHIFT_SHIM_LINK_ERRNO=N       link() and linkat() fail with errno N
//   TGSHIFT_SHIM_SYMLINK_ERRNO=N    symlink() and symlinkat() fail with errno N
//   TGSHIFT_SHIM_THREAD_NO_MEMORY=1 operator new throws std::bad_alloc on
//                                   every thread but the main one
//   TGSHIFT_SHIM_SEND_AGAIN_EVERY=N every Nth avcodec_send_packet() takes
//                                   nothing and answers EAGAIN, as a decoder
//                                   with frames still to give may
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <new>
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
    static const long long error = setting("TGSHIFT_SHIM_WRITE_ERRNO");
    if (error > 0 && isRegularFile(fd)) {
        errno = int(error);
        return -1;
    }
    const ssize_t done = realWrite(fd, buffer, count);
    if (stall && isRegularFile(fd))
        sleep(10);
    return done;
}

namespace {

// Fails with the errno the setting names, or returns false to go on.
bool failsBy(const char *name)
{
    const long long error = setting(name);
    if (error <= 0)
        return false;
    errno = int(error);
    return true;
}

// Where the shim itself is loaded.
void *shimBase()
{
    Dl_info where;
    return dladdr(reinterpret_cast<void *>(&shimBase), &where) ? where.dli_fbase : nullptr;
}

// The function the shim stands in for: the next one of that name, or, for a
// library that was loaded as part of a module (not in the global scope,
// where RTLD_NEXT looks), the one in whichever loaded object has it.
template <typename Function>
Function next(const char *name)
{
    if (void *found = dlsym(RTLD_NEXT, name))
        return reinterpret_cast<Function>(found);
    struct Search
    {
        const char *name;
        void *found;
    } search = {name, nullptr};
    dl_iterate_phdr(
            [](dl_phdr_info *info, size_t, void *data) {
                auto *s = static_cast<Search *>(data);
                if (!info->dlpi_name || !*info->dlpi_name)
                    return 0;
                void *object = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
                if (!object)
                    return 0;
                void *symbol = dlsym(object, s->name);
                dlclose(object);
                Dl_info where;
                if (symbol && dladdr(symbol, &where) && where.dli_fbase != shimBase()) {
                    s->found = symbol;
                    return 1;
                }
                return 0;
            },
            &search);
    return reinterpret_cast<Function>(search.found);
}

} // namespace

extern "C" int link(const char *from, const char *to)
{
    static const auto realLink = next<int (*)(const char *, const char *)>("link");
    return failsBy("TGSHIFT_SHIM_LINK_ERRNO") ? -1 : realLink(from, to);
}

extern "C" int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags)
{
    static const auto realLinkat = next<int (*)(int, const char *, int, const char *, int)>("linkat");
    return failsBy("TGSHIFT_SHIM_LINK_ERRNO") ? -1 : realLinkat(fromFolder, from, toFolder, to, flags);
}

extern "C" int symlink(const char *target, const char *to)
{
    static const auto realSymlink = next<int (*)(const char *, const char *)>("symlink");
    return failsBy("TGSHIFT_SHIM_SYMLINK_ERRNO") ? -1 : realSymlink(target, to);
}

extern "C" int symlinkat(const char *target, int toFolder, const char *to)
{
    static const auto realSymlinkat = next<int (*)(const char *, int, const char *)>("symlinkat");
    return failsBy("TGSHIFT_SHIM_SYMLINK_ERRNO") ? -1 : realSymlinkat(target, toFolder, to);
}

// The next operator new does the work (a sanitizer's, when there is one,
// so that its delete matches).
void *operator new(std::size_t size)
{
    static const auto realNew = next<void *(*)(std::size_t)>("_Znwm");
    static const bool failOffMain = setting("TGSHIFT_SHIM_THREAD_NO_MEMORY") > 0;
    if (failOffMain && gettid() != getpid())
        throw std::bad_alloc();
    return realNew(size);
}

// FFmpeg's, declared here without its headers: the shim needs no FFmpeg.
extern "C" int avcodec_send_packet(void *decoder, const void *packet)
{
    static const auto realSend = next<int (*)(void *, const void *)>("avcodec_send_packet");
    static const long long every = setting("TGSHIFT_SHIM_SEND_AGAIN_EVERY");
    static long long calls = 0;
    if (every > 0 && ++calls % every == 0)
        return -EAGAIN;
    return realSend(decoder, packet);
}
