#include "helpers/memory.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// Only advice: without huge pages the memory is as good.
void adviseHugePages([[maybe_unused]] void *start, [[maybe_unused]] std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(start, bytes, MADV_HUGEPAGE);
#endif
}

} // namespace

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
    // Measured: lazily faulted huge pages beat both 4 KiB faults and
    // populating the buffer up front.
    adviseHugePages(start, end - begin);
#else
    (void)data;
    (void)bytes;
#endif
}

void *mapHugePages(std::size_t bytes, std::size_t *mapped)
{
    // Mapped with a huge page's worth to spare, then trimmed to whole huge
    // pages on a huge page's boundary.
    const std::size_t length = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void *const area = mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        throw std::bad_alloc();
    char *const base = static_cast<char *>(area);
    const std::size_t skipped = (kHugePageBytes - reinterpret_cast<std::uintptr_t>(base) % kHugePageBytes) % kHugePageBytes;
    char *const pages = base + skipped;
    if (skipped > 0)
        munmap(base, skipped);
    munmap(pages + length, kHugePageBytes - skipped);
    adviseHugePages(pages, length);
    *mapped = length;
    return pages;
}

void unmapPages(void *pages, std::size_t mapped)
{
    munmap(pages, mapped);
}
