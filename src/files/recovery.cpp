#include "files/recovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>

#include "files/scrambler.h"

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

    // Where lines 1202..1205 start, and so where the settings text ends.
    qsizetype starts[RecoveryLineCount - SettingsLineCount] = {};
    qsizetype pos = 0;
    for (int line = 1; line < RecoveryLineCount; ++line) {
        const qsizetype cr = plain.indexOf("\r\n", pos);
        if (cr < 0)
            return QStringLiteral("文件不完整，只有%1行，应有%2行")
                .arg(line)
                .arg(RecoveryLineCount);
        pos = cr + 2;
        if (line >= SettingsLineCount) starts[line - SettingsLineCount] = pos;
    }
    const qsizetype sumStart = pos;
    const qsizetype sumEnd = plain.indexOf("\r\n", sumStart);
    if (sumEnd < 0) return QStringLiteral("文件不完整，缺少校验行");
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
    QString host = QSysInfo::machineHostName();
    for (QChar &ch : host) {
        const bool plain = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') ||
                           (ch >= u'0' && ch <= u'9') || ch == u'-' || ch == u'_' || ch == u'.';
        if (!plain) ch = u'_';
    }
    if (host.isEmpty()) host = QStringLiteral("computer");
    return QStringLiteral("recovery-%1.bin").arg(host);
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
    // The folder is made at the first write, and again only when it has gone.
    QSaveFile file(filePath());
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_folderMade && !QDir().mkpath(dir)) {
            m_errorString = QStringLiteral("无法创建文件夹“%1”").arg(QDir::toNativeSeparators(dir));
            return false;
        }
        m_folderMade = true;
        // Unbuffered, so that a short write (disk full) shows in write()'s result.
        if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            // Unsaved work is the user's alone, whatever the umask lets others read.
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            break;
        }
        m_folderMade = false;
        if (attempt == 1 || QFileInfo(dir).isDir()) {
            m_errorString = QStringLiteral("无法在文件夹“%1”中写入文件（%2）")
                                .arg(QDir::toNativeSeparators(dir), file.errorString());
            return false;
        }
    }
    if (file.write(content) != content.size() || file.error() != QFileDevice::NoError) {
        m_errorString =
            QStringLiteral("写入文件时出错，磁盘可能已满（%1）").arg(file.errorString());
        file.cancelWriting();
        return false;
    }
    // The commit flushes the data to the disk before it renames, so that a
    // power cut leaves the old copy or the new one, never an empty file.
    if (!file.commit()) {
        m_errorString = QStringLiteral("写入文件时出错（%1）").arg(file.errorString());
        return false;
    }
    return true;
}

bool RecoveryStore::remove()
{
    const QString path = filePath();
    return QFile::remove(path) || !QFileInfo::exists(path);
}

RecoveryStore::Found RecoveryStore::read() const
{
    Found found;
    const QFileInfo info(filePath());
    if (!info.exists()) return found;

    found.kind = Found::Damaged;
    found.written = info.lastModified();
    if (!info.isFile()) {
        found.problem = QStringLiteral("这不是一个普通文件");
        return found;
    }
    QFile file(info.filePath());
    // Far more than any copy can be: a larger file is not one.
    constexpr qint64 MaxSize = 1024 * 1024;
    if (info.size() > MaxSize) {
        found.problem = QStringLiteral("文件过大");
        return found;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        found.problem = QStringLiteral("无法读取文件（%1）").arg(file.errorString());
        return found;
    }
    const QByteArray content = file.read(MaxSize);
    if (file.error() != QFileDevice::NoError) {
        found.problem = QStringLiteral("读取文件时出错（%1）").arg(file.errorString());
        return found;
    }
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
