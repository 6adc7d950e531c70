#pragma once
// Another user's prank on the lock folders: from a thread of its own, it
// plants something that is no lock (a FIFO, a device node, a link to a FIFO)
// under every name a lock file of a device may have, removes it again, and
// so on until it is stopped. Whatever a reader caught by a FIFO would wait
// for, release() gives it.
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

class LockToggler {
public:
    enum Kind { Fifo, Node, Link };

    // The lock files a device may have: named after its path below /dev and
    // after its name alone, in every lock folder this user may write.
    static QStringList lockNames(const QString &device)
    {
        QString below = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
        below.replace(QLatin1Char('/'), QLatin1Char('_'));
        QStringList names{QStringLiteral("LCK..") + below};
        const QString base = QStringLiteral("LCK..") + QFileInfo(device).fileName();
        if (!names.contains(base)) names << base;
        QStringList paths;
        for (const QString &folder :
             {QStringLiteral("/var/lock"), QStringLiteral("/run/lock"),
              QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
              QStringLiteral("/var/spool/uucp"), QStringLiteral("/var/lock/lockdev"),
              QStringLiteral("/var/tmp"), QStringLiteral("/tmp"), QDir::tempPath()}) {
            if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) continue;
            const QString real = QFileInfo(folder).canonicalFilePath();
            for (const QString &name : names)
                if (!paths.contains(real + QLatin1Char('/') + name))
                    paths << real + QLatin1Char('/') + name;
        }
        return paths;
    }

    // Whether this user can plant kind at all (a device node needs root).
    static bool possible(Kind kind) { return kind != Node || ::geteuid() == 0; }

    LockToggler(Kind kind, const QString &device, const QString &scratch)
        : m_kind(kind),
          m_paths(lockNames(device)),
          m_fifo(QFile::encodeName(scratch + QStringLiteral("/planted-fifo")))
    {
        ::mkfifo(m_fifo.constData(), 0666);
        m_thread = std::thread([this] { run(); });
    }
    ~LockToggler()
    {
        m_stop = true;
        m_thread.join();
        clear();
        ::unlink(m_fifo.constData());
    }
    // Rounds of planting and removing so far.
    int rounds() const { return m_rounds; }
    // Opens every FIFO for writing once, without waiting: a reader blocked in
    // its open goes on.
    void release() const
    {
        for (const QString &path : m_paths) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        const int fd = ::open(m_fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }

private:
    void plant()
    {
        for (const QString &path : m_paths) {
            const QByteArray name = QFile::encodeName(path);
            if (m_kind == Fifo) ::mkfifo(name.constData(), 0666);
            if (m_kind == Node) ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3));
            if (m_kind == Link) (void)::symlink(m_fifo.constData(), name.constData());
        }
    }
    void clear()
    {
        // Only what is no regular file: a lock the program wrote stays.
        for (const QString &path : m_paths) {
            const QByteArray name = QFile::encodeName(path);
            struct stat st {};
            if (::lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
                ::unlink(name.constData());
        }
    }
    void run()
    {
        while (!m_stop) {
            plant();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++m_rounds;
        }
    }

    Kind m_kind;
    QStringList m_paths;
    QByteArray m_fifo;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_rounds{0};
    std::thread m_thread;
};
#endif
