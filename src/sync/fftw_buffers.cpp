#include "sync/fftw_buffers.h"

#include <cstdint>

#include <sys/mman.h>

namespace fftw {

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
    // Only advice: without huge pages the buffer is as good.
    madvise(pages, length, MADV_HUGEPAGE);
    *mapped = length;
    return pages;
}

void unmapPages(void *pages, std::size_t mapped)
{
    munmap(pages, mapped);
}

} // namespace fftw
