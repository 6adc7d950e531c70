#include "app/qtseams.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHashFunctions>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <memory>

#include "app/screenbutton.h"
#include "files/privatefolder.h"
#include "files/recovery.h"

namespace timer {

QMessageBox::StandardButton QtMessageBoxes::show(QWidget *parent, const MessageRequest &request)
{
    QMessageBox box(request.icon, request.title, request.text, request.buttons, parent);
    if (!request.detail.isEmpty()) box.setInformativeText(request.detail);
    return QMessageBox::StandardButton(box.exec());
}

QString fileDialogStart(const QString &start, bool workingDirWritable, const QString &documentsDir,
                        const QString &homeDir)
{
    if (!start.isEmpty() || workingDirWritable) return start;
    if (!documentsDir.isEmpty() && QFileInfo(documentsDir).isDir()) return documentsDir;
    return homeDir;
}

namespace {
QString dialogStart(const QString &start)
{
    if (!start.isEmpty()) return start;
    return fileDialogStart(start, QFileInfo(QDir::currentPath()).isWritable(),
                           QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                           QDir::homePath());
}
}  // namespace

QString QtFileDialogs::openFileName(QWidget *parent, const QString &start, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, QString(), dialogStart(start), filter);
}

QString QtFileDialogs::saveFileName(QWidget *parent, const QString &start, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, QString(), dialogStart(start), filter);
}

bool QtLauncher::startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool QtLauncher::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool QtLauncher::hasProgram(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QtMouseProbe::QtMouseProbe()
{
    qApp->installEventFilter(this);
}

QtMouseProbe::~QtMouseProbe()
{
    if (qApp) qApp->removeEventFilter(this);
}

ButtonState QtMouseProbe::leftButton()
{
    const bool pressedHere = m_pressed;
    m_pressed = false;
    // Windows and X11 tell the button's state wherever the pointer is.
    if (const std::optional<ButtonState> state = windowsLeftButton()) return *state;
    if (const std::optional<bool> down = x11LeftButtonDown()) {
        const ButtonState state = derivedButtonState(*down, m_wasDown, pressedHere);
        m_wasDown = *down;
        return state;
    }
    // Elsewhere only the presses on the program's own windows are seen.
    ButtonState state;
    state.downNow = QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
    state.pressedSinceLastQuery = pressedHere;
    return state;
}

bool QtMouseProbe::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick) &&
        watched->isWindowType() && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        m_pressed = true;
    return false;
}

LockFileInstanceGuard::LockFileInstanceGuard(const QString &lockPath)
    : m_path(lockPath.isEmpty() ? defaultLockPath() : lockPath)
{
    if (!m_path.isEmpty()) m_lock = std::make_unique<QLockFile>(m_path);
}

LockFileInstanceGuard::~LockFileInstanceGuard()
{
    delete m_server;  // before the lock goes: the socket belongs to the holder
}

namespace {
QString userKey()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return QString();
#endif
}
}  // namespace

bool LockFileInstanceGuard::isPrivateFolder(const QString &folder)
{
    if (folder.isEmpty()) return false;
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
#else
    // The temporary folder is in the user's own profile.
    return QFileInfo(folder).isDir();
#endif
}

QString LockFileInstanceGuard::lockFolder(const QString &runtimeFolder, const QString &tempFolder,
                                          const QString &homeFolder)
{
    if (isPrivateFolder(runtimeFolder)) return runtimeFolder;
#ifdef Q_OS_UNIX
    // mkdir() never follows a link planted in the name's place; a folder that
    // someone else made or can write is refused by the check.
    const auto privateFolder = [](const QString &folder) {
        if (folder.isEmpty()) return false;
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return false;
        return isPrivateFolder(folder);
    };
    // Keyed by the user id, which no one can change for another user.
    if (!tempFolder.isEmpty()) {
        const QString own = QDir(tempFolder).filePath(QStringLiteral("timerconfig-") + userKey());
        if (privateFolder(own)) return own;
    }
    if (!homeFolder.isEmpty()) {
        ::mkdir(QFile::encodeName(QFileInfo(homeFolder).path()).constData(), 0700);
        if (privateFolder(homeFolder)) return homeFolder;
    }
    return QString();
#else
    Q_UNUSED(homeFolder);
    return tempFolder;
#endif
}

QString LockFileInstanceGuard::lockPathIn(const QString &dataFolder)
{
    return QDir(dataFolder)
        .filePath(QStringLiteral("instance-%1.lock").arg(RecoveryStore::computerName()));
}

QString LockFileInstanceGuard::defaultLockPath()
{
    // Beside the copy of unsaved work, whatever the session: a window started
    // from another desktop, an ssh or an su shell of the same user meets the
    // same lock, so a copy a running window keeps is never offered to,
    // replaced or removed by another start.
    const QString data = RecoveryStore::defaultFolder();
    if (makePrivateFolder(data).isEmpty()) return lockPathIn(data);

    // No copy is kept without that folder, so no copy is at stake: the lock
    // only keeps the instances of one session to one.
    QString home;
#ifdef Q_OS_UNIX
    // The home folder of the user id, not of $HOME.
    if (const passwd *entry = ::getpwuid(::getuid());
        entry && entry->pw_dir && entry->pw_dir[0] == '/')
        home = QFile::decodeName(entry->pw_dir) + QStringLiteral("/.cache/timerconfig");
#endif
    const QString folder = lockFolder(
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), QDir::tempPath(), home);
    if (folder.isEmpty()) return QString();
    const QString key = userKey();
    return QDir(folder).filePath(key.isEmpty() ? QStringLiteral("timerconfig.lock")
                                               : QStringLiteral("timerconfig-%1.lock").arg(key));
}

bool LockFileInstanceGuard::anotherInstanceRunning()
{
    if (!m_lock) {
        qWarning(
            "timerconfig: no private folder for the single-instance lock (runtime folder "
            "and temporary folder are not safe); starting without it");
        return false;
    }
    // With no stale time, a lock counts as stale only when the process that
    // wrote it has gone (a crashed instance); tryLock then takes it over.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) return false;
    // LockFailedError: a running instance holds it. Any other error means the
    // lock cannot be used at all (unreadable, no folder): run anyway, and say so.
    if (m_lock->error() == QLockFile::LockFailedError) {
        // Held by a running instance when it names one; a lock that names
        // nothing (empty, cut short, unreadable) is no instance. After a
        // moment, for an instance that is writing it just now, it is removed
        // and taken.
        qint64 pid = 0;
        QString host;
        QString application;
        if (m_lock->getLockInfo(&pid, &host, &application)) return true;
        QThread::msleep(200);
        if (m_lock->getLockInfo(&pid, &host, &application)) return true;
        if (m_lock->removeStaleLockFile() && m_lock->tryLock(0)) return false;
    }
    qWarning("timerconfig: the single-instance lock %s cannot be used; starting without it",
             qPrintable(QDir::toNativeSeparators(m_path)));
    return false;
}

QString LockFileInstanceGuard::socketNameFor(const QString &lockPath)
{
#ifdef Q_OS_UNIX
    return lockPath + QStringLiteral(".socket");
#else
    // Pipe names are not files: one of this user's lock path.
    return QStringLiteral("timerconfig-") +
           QString::number(qHash(QDir::cleanPath(lockPath).toLower()), 16);
#endif
}

namespace {
const QByteArray ShowRequest = QByteArrayLiteral("show\n");
}  // namespace

void LockFileInstanceGuard::listenForShowRequests(std::function<void()> show)
{
    if (m_path.isEmpty() || !m_lock || !m_lock->isLocked() || m_server) return;
    const QString name = socketNameFor(m_path);
    // This instance holds the lock, so a socket left there is one of a
    // crashed instance.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer;
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        qWarning("timerconfig: a second start cannot bring this window forward: %s",
                 qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return;
    }
    // Bounded whatever connects: a few connections wait to be taken, a few
    // are open at once, each may send one short request and has a second to
    // send it, so idle or chatty connections never use up the descriptors.
    m_server->setMaxPendingConnections(ShowMaxPending);
    auto open = std::make_shared<int>(0);
    QObject::connect(
        m_server, &QLocalServer::newConnection, m_server, [server = m_server, show, open] {
            while (QLocalSocket *socket = server->nextPendingConnection()) {
                if (*open >= ShowMaxOpen) {
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                ++*open;
                QObject::connect(socket, &QObject::destroyed, server, [open] { --*open; });
                QObject::connect(socket, &QLocalSocket::disconnected, socket,
                                 &QObject::deleteLater);
                QTimer::singleShot(ShowRequestTimeoutMs, socket, [socket] {
                    socket->abort();
                    socket->deleteLater();
                });
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, show] {
                    // One short request and nothing else; anything longer is dropped.
                    if (socket->bytesAvailable() > ShowRequest.size()) {
                        socket->abort();
                        socket->deleteLater();
                        return;
                    }
                    if (!socket->canReadLine()) return;
                    if (socket->readLine() == ShowRequest) show();
                    socket->disconnectFromServer();
                });
            }
        });
}

bool LockFileInstanceGuard::askRunningToShow(int timeoutMs)
{
    if (m_path.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(socketNameFor(m_path));
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(ShowRequest);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return sent;
}

void bringForward(QWidget *window)
{
    if (!window) return;
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace timer
