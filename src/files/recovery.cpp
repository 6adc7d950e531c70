#include "files/recovery.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUrl>

#include "files/privatefolder.h"
#include "files/scrambler.h"
#include "table/displaytext.h"
#include "table/systemerrors.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/safefile.h"
#else
#include "files/ownfile.h"
#endif

namespace timer {

namespace {

// " N " for 0 or more, "-N " below: the number form of a settings file.
void appendNumberLine(QByteArray &text, qint64 value)
{
    if (value >= 0) text += ' ';
    text += QByteArray::number(value);
    text += " \r\n";
}

bool readNumberLine(const QByteArray &line, int low, int high, int *value)
{
    bool ok = false;
    const int v = line.trimmed().toInt(&ok);
    if (!ok || v < low || v > high) return false;
    *value = v;
    return true;
}

quint16 checksum(QByteArrayView text)
{
    return qChecksum(text);
}

}  // namespace

QByteArray recoveryPlainText(const RecoverySnapshot &snapshot)
{
    // The copy must always read back, so a port text a settings file cannot
    // name (the port list offers none) is kept as the list's first port.
    QByteArray text = settingsPlainText(
        snapshot.table, isSettingsPortName(snapshot.port) ? snapshot.port : QStringLiteral("COM1"));
    appendNumberLine(text, snapshot.page);
    appendNumberLine(text, snapshot.slot);
    appendNumberLine(text, snapshot.row);
    // Percent-encoded: any path, line breaks and non-Latin names included,
    // stays one line of plain ASCII.
    text += QUrl::toPercentEncoding(snapshot.file);
    text += "\r\n";
    appendNumberLine(text, checksum(text));
    return text;
}

QByteArray recoveryFileContent(const RecoverySnapshot &snapshot)
{
    int16_t depth = SettingsFileDepth;
    return dsEncrypt().Encode(recoveryPlainText(snapshot), depth);
}

QString readRecoveryContent(const QByteArray &stored, RecoverySnapshot *snapshot)
{
    QByteArray joined = stored;
    joined.removeIf([](char ch) { return ch == '\r' || ch == '\n'; });
    int16_t depth = SettingsFileDepth;
    const QByteArray plain = dsEncrypt().Decode(joined, depth);

    // Where lines 1202..1206 start, and so where the settings text ends. An
    // earlier copy has no file line: its checksum stands on line 1205.
    constexpr int ExtraLines = RecoveryLineCount - SettingsLineCount;
    qsizetype starts[ExtraLines + 1] = {};
    qsizetype pos = 0;
    int lines = 0;
    for (qsizetype cr; lines < RecoveryLineCount && (cr = plain.indexOf("\r\n", pos)) >= 0;) {
        pos = cr + 2;
        ++lines;
        if (lines >= SettingsLineCount) starts[lines - SettingsLineCount] = pos;
    }
    const bool hasFileLine = lines == RecoveryLineCount;
    if (lines < RecoveryLineCount - 1)
        return lines == RecoveryLineCount - 2 ? QStringLiteral("文件不完整，缺少校验行")
                                              : QStringLiteral("文件不完整，只有%1行，应有%2行")
                                                    .arg(lines + 1)
                                                    .arg(RecoveryLineCount);
    const qsizetype sumStart = starts[hasFileLine ? ExtraLines - 1 : ExtraLines - 2];
    const qsizetype sumEnd = plain.indexOf("\r\n", sumStart);
    int sum = 0;
    if (!readNumberLine(plain.mid(sumStart, sumEnd - sumStart), 0, 0xFFFF, &sum) ||
        quint16(sum) != checksum(QByteArrayView(plain).first(sumStart)))
        return QStringLiteral("校验不符，文件已被截断或改动");

    RecoverySnapshot read;
    const SettingsProblem problem =
        parseSettingsText(plain.left(sumStart), &read.table, &read.port);
    if (!problem.ok()) return problem.description();

    const auto extra = [&](int n) {  // line 1202 + n, without its CR LF
        return plain.mid(starts[n], starts[n + 1] - 2 - starts[n]);
    };
    if (!readNumberLine(extra(0), 0, PageCount - 1, &read.page) ||
        !readNumberLine(extra(1), 0, SlotCount - 1, &read.slot) ||
        !readNumberLine(extra(2), -32768, 32767, &read.row))
        return QStringLiteral("第%1～%2行（页号和当前行）不正确")
            .arg(SettingsLineCount + 1)
            .arg(SettingsLineCount + 3);
    if (hasFileLine) {
        const QByteArray file = extra(3);
        const QByteArray utf8 = QByteArray::fromPercentEncoding(file);
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        read.file = decode(utf8);
        if (decode.hasError() || read.file.contains(QChar(0)))
            return QStringLiteral("第%1行（最后打开或保存的文件）不正确")
                .arg(SettingsLineCount + 4);
    }
    *snapshot = read;
    return QString();
}

// ---- RecoveryStore ----------------------------------------------------------

RecoveryStore::RecoveryStore(const QString &folder) : m_folder(folder) {}

QString RecoveryStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString RecoveryStore::fileNameForThisComputer()
{
    return QStringLiteral("recovery-%1.bin").arg(computerName());
}

QString RecoveryStore::computerName()
{
    QString host = QSysInfo::machineHostName();
    for (QChar &ch : host) {
        const bool plain = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') ||
                           (ch >= u'0' && ch <= u'9') || ch == u'-' || ch == u'_' || ch == u'.';
        if (!plain) ch = u'_';
    }
    if (host.isEmpty()) host = QStringLiteral("computer");
    return host;
}

QString RecoveryStore::folder() const
{
    if (m_folder.isEmpty()) m_folder = defaultFolder();
    return m_folder;
}

QString RecoveryStore::filePath() const
{
    return QDir(folder()).filePath(fileNameForThisComputer());
}

bool RecoveryStore::write(const RecoverySnapshot &snapshot)
{
    m_errorString.clear();
    const QString dir = folder();
    if (dir.isEmpty()) {
        m_errorString = QStringLiteral("找不到用户的应用程序数据文件夹");
        return false;
    }
    const QByteArray content = recoveryFileContent(snapshot);
    // The folder is made at the first write, and again when it has gone; a
    // folder that is not this user's alone is refused.
    m_errorString = makePrivateFolder(dir);
    if (!m_errorString.isEmpty()) return false;
#ifdef Q_OS_UNIX
    // Never through a link: whatever stands in the copy's place must be this
    // user's own regular file. The copy is written next to it under a fresh
    // name (O_EXCL, which does not follow links either) and renamed over it;
    // a rename replaces a link planted meanwhile instead of following it.
    const QByteArray target = QFile::encodeName(filePath());
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0 &&
        (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
        m_errorString = QStringLiteral("“%1”不是本用户的普通文件（%2），为安全起见不写入")
                            .arg(shownPath(filePath()),
                                 S_ISLNK(st.st_mode) ? QStringLiteral("是一个符号链接")
                                                     : QStringLiteral("可能是别人放在那里的"));
        return false;
    }
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());  // mode 0600
    if (fd < 0) {
        m_errorString = QStringLiteral("无法在文件夹“%1”中写入文件：%2")
                            .arg(shownPath(dir), systemErrorText(errno));
        return false;
    }
    int error = 0;
    for (qsizetype done = 0; done < content.size() && !error;) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0)
            error = ENOSPC;
        else if (errno != EINTR)
            error = errno;
    }
    // Flushed to the disk before the rename, so that a power cut leaves the
    // old copy or the new one, never an empty file.
    if (!error && ::fsync(fd) != 0) error = errno;
    ::close(fd);
    if (error) {
        ::unlink(temp.constData());
        m_errorString =
            QStringLiteral("写入文件时出错，磁盘可能已满：%1").arg(systemErrorText(error));
        return false;
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        m_errorString = QStringLiteral("写入文件时出错：%1").arg(systemErrorText(error));
        return false;
    }
    return true;
#else
    // Windows: never through a link or a junction, a read-only copy replaced
    // all the same (files/ownfile.h).
    m_errorString = replaceOwnFile(filePath(), content);
    return m_errorString.isEmpty();
#endif
}

bool RecoveryStore::remove()
{
    const QString path = filePath();
#ifdef Q_OS_UNIX
    const bool gone = QFile::remove(path) || !QFileInfo::exists(path);
#else
    // A read-only copy too; a link goes itself, never what it leads to.
    const bool gone = removeOwnFile(path);
#endif
    if (gone) forgetDeclined();
    return gone;
}

QString RecoveryStore::declinedMarkPath() const
{
    return filePath() + QStringLiteral(".declined");
}

QByteArray RecoveryStore::fingerprint(const QByteArray &stored)
{
    return QCryptographicHash::hash(stored, QCryptographicHash::Sha256).toHex();
}

bool RecoveryStore::decline(const Found &found)
{
    if (remove()) return true;
    // Held open by another program, or in a folder that refuses deletions:
    // the copy stays, marked by its fingerprint, and is offered no more. A
    // new copy written later has another fingerprint and counts again.
    if (found.fingerprint.isEmpty()) return false;
#ifdef Q_OS_UNIX
    FileError error;
    return writeFileAtomically(declinedMarkPath(), found.fingerprint, &error);
#else
    return replaceOwnFile(declinedMarkPath(), found.fingerprint).isEmpty();
#endif
}

void RecoveryStore::forgetDeclined()
{
    const QString mark = declinedMarkPath();
    if (!QFileInfo::exists(mark) && !QFileInfo(mark).isSymLink()) return;
#ifdef Q_OS_UNIX
    QFile::remove(mark);
#else
    removeOwnFile(mark);
#endif
}

bool RecoveryStore::wasDeclined(const QByteArray &fingerprint) const
{
    const QString mark = declinedMarkPath();
    if (!QFileInfo::exists(mark)) return false;
    QByteArray text;
#ifdef Q_OS_UNIX
    FileError error;
    if (!readRegularFile(mark, 1024, &text, &error)) return false;
#else
    if (!readOwnFile(mark, 1024, &text).isEmpty()) return false;
#endif
    return text == fingerprint;
}

int RecoveryStore::removeLeftovers()
{
    // Only in a folder that is this user's alone: what lies there is ours.
    if (!privateFolderProblem(folder()).isEmpty()) return 0;
    const QString prefix = fileNameForThisComputer() + QLatin1Char('.');
    const QDir dir(folder());
    int removed = 0;
    // The temporary name is the copy's name and six more characters.
    const QStringList names = dir.entryList({prefix + QStringLiteral("??????")},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
#ifdef Q_OS_UNIX
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
#endif
        if (QFile::remove(path)) ++removed;
    }
    return removed;
}

RecoveryStore::Found RecoveryStore::read() const
{
    Found found;
    // A copy is taken only from a folder that is this user's alone: nobody
    // else can have put it there.
    if (!privateFolderProblem(folder()).isEmpty()) return found;
    const QFileInfo info(filePath());
    if (!info.exists() && !info.isSymLink()) return found;

    found.kind = Found::Damaged;
    found.written = info.lastModified();
    // Far more than any copy can be: a larger file is not one.
    constexpr qint64 MaxSize = 1024 * 1024;
    QByteArray content;
#ifdef Q_OS_UNIX
    // Never through a link, never blocking on a FIFO, only a regular file of this user.
    const int fd = ::open(QFile::encodeName(info.filePath()).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        found.problem = errno == ELOOP
                            ? QStringLiteral("这是一个符号链接，不是普通文件")
                            : QStringLiteral("无法读取文件：%1").arg(systemErrorText(errno));
        return found;
    }
    struct stat st {};
    QString problem;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        problem = QStringLiteral("这不是一个普通文件");
    else if (st.st_uid != ::geteuid())
        problem = QStringLiteral("文件不属于当前用户");
    else if (st.st_size > MaxSize)
        problem = QStringLiteral("文件过大");
    QFile file;
    if (problem.isEmpty() && file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        content = file.read(MaxSize);
        if (file.error() != QFileDevice::NoError)
            problem = QStringLiteral("读取文件时出错：%1")
                          .arg(fileDeviceErrorText(file.error(), file.errorString()));
        file.close();
    }
    ::close(fd);
    if (!problem.isEmpty()) {
        found.problem = problem;
        return found;
    }
#else
    // Windows: never through a link or a junction (files/ownfile.h).
    if (const QString problem = readOwnFile(info.filePath(), MaxSize, &content);
        !problem.isEmpty()) {
        found.problem = problem;
        return found;
    }
    if (content.size() > MaxSize) {
        found.problem = QStringLiteral("文件过大");
        return found;
    }
#endif
    // A copy the operator declined and that could not be removed.
    found.fingerprint = fingerprint(content);
    if (wasDeclined(found.fingerprint)) return Found();
    found.problem = readRecoveryContent(content, &found.snapshot);
    if (found.problem.isEmpty()) found.kind = Found::Good;
    return found;
}

QString RecoveryStore::setAside()
{
    const QFileInfo info(filePath());
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target;
    for (int n = 1; n < 100; ++n) {
        target = info.dir().filePath(QStringLiteral("%1-damaged-%2%3.bin")
                                         .arg(info.completeBaseName(), stamp,
                                              n == 1 ? QString() : QStringLiteral("-%1").arg(n)));
        if (!QFileInfo::exists(target)) break;
    }
    if (QFile::rename(info.filePath(), target)) return target;
    remove();
    return QString();
}

// ---- RecoveryKeeper ---------------------------------------------------------

void RecoveryKeeper::begin(const RecoverySnapshot &clean, const QByteArray &onDisk)
{
    m_begun = true;
    m_clean.mark(clean.table, clean.port);
    m_written = onDisk;
}

void RecoveryKeeper::markClean(const RecoverySnapshot &clean)
{
    // Also after a failed write: a copy written before it must not outlive the work.
    if (!m_store || !m_begun) return;
    m_clean.mark(clean.table, clean.port);
    if (!m_written.isEmpty() && m_store->remove()) m_written.clear();
}

RecoveryKeeper::Outcome RecoveryKeeper::update(const RecoverySnapshot &current, bool modified)
{
    if (!active()) return Nothing;
    const bool unsaved = modified || m_clean.differs(current.table, current.port);
    if (!unsaved) {
        if (m_written.isEmpty() || !m_store->remove()) return Nothing;
        m_written.clear();
        return Removed;
    }
    const QByteArray text = recoveryPlainText(current);
    if (text == m_written) return Nothing;
    if (!m_store->write(current)) {
        m_failed = true;
        m_failure = m_store->errorString();
        return Failed;
    }
    m_written = text;
    return Written;
}

void RecoveryKeeper::end()
{
    if (!m_store || !m_begun) return;
    if (!m_written.isEmpty()) m_store->remove();
    m_written.clear();
    m_begun = false;
}

}  // namespace timer
