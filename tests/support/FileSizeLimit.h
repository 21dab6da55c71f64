#pragma once
// A disk that takes no more than a few bytes per file, as a full disk does: while the object
// lives, the kernel refuses every write that would make a file of this process larger than
// the limit (RLIMIT_FSIZE; the write fails with EFBIG, where a full disk gives ENOSPC). The
// signal that the kernel also sends is ignored meanwhile, so the write just fails. Ends when
// the object goes (the space is free again).
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace velm::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_saved), 0);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit() { end(); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_saved {};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_ended = false;
};

} // namespace velm::test
