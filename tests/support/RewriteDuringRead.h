#pragma once
// A file written over in the middle of a read, as cp -p or install -p writes one: cut to the
// read's offset, so that the read comes back short, then written to its end again from its old
// bytes and given its old times, so that the reader's later check of size and time finds
// nothing changed. What the model tests' pread stand-ins do to the armed read.
#include <QByteArray>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::test {

// read: the read itself (the real pread), run while the file is cut. Its result.
template <typename Read>
ssize_t readWhileRewritten(const std::string &path, const QByteArray &bytes, const timespec times[2], off_t offset,
                           Read read)
{
    const int out = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0 || ::ftruncate(out, offset) != 0)
        std::abort();
    const ssize_t n = read();
    for (qsizetype done = qsizetype(offset); done < bytes.size();) {
        const ssize_t w = ::pwrite(out, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (w <= 0)
            std::abort();
        done += w;
    }
    if (::futimens(out, times) != 0)
        std::abort();
    ::close(out);
    return n;
}

} // namespace velm::test
