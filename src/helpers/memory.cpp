#include "helpers/memory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

void prepareLargeBuffer(void *data, std::size_t bytes)
{
#if defined(__linux__)
    constexpr std::size_t kWorthIt = std::size_t(1) << 20;
    if (bytes < kWorthIt)
        return;
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (std::uintptr_t(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(data) + bytes) & ~(page - 1);
    if (end <= begin)
        return;
    void *const start = reinterpret_cast<void *>(begin);
#ifdef MADV_HUGEPAGE
    // Measured: lazily faulted huge pages beat both 4 KiB faults and
    // populating the buffer up front.
    madvise(start, end - begin, MADV_HUGEPAGE);
#endif
#else
    (void)data;
    (void)bytes;
#endif
}
