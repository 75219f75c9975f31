#pragma once

#include <cerrno>
#include <cstddef>
#include <unistd.h>

// Writes every byte to the descriptor, going on after an interrupted or a
// short write; false at the first error. It allocates nothing, so it may
// run when memory is gone.
inline bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}
