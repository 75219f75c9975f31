#pragma once

#include <cstddef>

// Asks the system to back a large, freshly allocated buffer with huge pages
// where it can. Touching a big buffer page by page costs one page fault per
// 4 KiB, which otherwise dominates the run time on large files. Does nothing
// for small buffers or where the system does not support it.
void prepareLargeBuffer(void *data, std::size_t bytes);

// The size of a huge page where the system has them (x86-64's 2 MiB).
inline constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

// Maps whole huge pages on a huge page's boundary, at least `bytes` of
// them, advised to be huge pages; *mapped gets their length. Throws
// std::bad_alloc when there is no room.
void *mapHugePages(std::size_t bytes, std::size_t *mapped);
void unmapPages(void *pages, std::size_t mapped);
