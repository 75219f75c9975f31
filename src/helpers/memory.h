#pragma once

#include <cstddef>

// Asks the system to back a large, freshly allocated buffer with huge pages
// where it can. Touching a big buffer page by page costs one page fault per
// 4 KiB, which otherwise dominates the run time on large files. Does nothing
// for small buffers or where the system does not support it.
void prepareLargeBuffer(void *data, std::size_t bytes);
