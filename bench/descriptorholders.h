#pragma once
// Descriptors open in other processes, as a busy machine has them: the
// benchmarks of the port scan and the download measure beside them.
#include <QList>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace bench {

// Child processes that hold count descriptors (of /dev/null) between them
// until stopped: each raises its own limit as far as the hard limit allows.
class DescriptorHolders {
public:
    explicit DescriptorHolders(qint64 count)
    {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        const qint64 perChild = std::max<qint64>(64, qint64(limit.rlim_max) - 64);
        for (qint64 left = count; left > 0; left -= perChild) {
            const qint64 mine = std::min(left, perChild);
            int ready[2];
            if (::pipe(ready) != 0) return;
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(ready[0]);
                rlimit raised = limit;
                raised.rlim_cur = raised.rlim_max;
                ::setrlimit(RLIMIT_NOFILE, &raised);
                qint64 opened = 0;
                while (opened < mine && ::open("/dev/null", O_RDONLY) >= 0) ++opened;
                const char done = opened == mine ? 'y' : 'n';
                (void)!::write(ready[1], &done, 1);
                ::pause();
                ::_exit(0);
            }
            ::close(ready[1]);
            char done = 'n';
            if (pid > 0 && ::read(ready[0], &done, 1) == 1 && done == 'y') m_opened += mine;
            ::close(ready[0]);
            if (pid > 0) m_children << pid;
        }
    }
    ~DescriptorHolders()
    {
        for (pid_t pid : std::as_const(m_children)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    qint64 opened() const { return m_opened; }
    int children() const { return int(m_children.size()); }

private:
    QList<pid_t> m_children;
    qint64 m_opened = 0;
};

}  // namespace bench
#endif
