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
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (address + page - 1) & ~(page - 1);
    const std::uintptr_t end = (address + bytes) & ~(page - 1);
    if (end <= begin)
        return;
    // The first whole page as an offset into the buffer, not an integer
    // made a pointer, so that the compiler still knows what it points to.
    void *const start = static_cast<char *>(data) + (begin - address);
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
