#pragma once
// Reads at an offset of an open file (pread: the descriptor's position stays where it is, so
// threads may share the descriptor), going on after a short read or a signal. Header only: the
// face model, which is also built into the face modules without the platform library, uses it.
//
// Thread safety: any thread.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <unistd.h>

namespace velm {

// length bytes at offset of fd into out; the count read, short at the file's end or on an
// error.
inline size_t readAt(int fd, uint64_t offset, void *out, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, static_cast<char *>(out) + done, length - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

} // namespace velm
