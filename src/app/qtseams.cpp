#include "app/qtseams.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>

#include "app/screenbutton.h"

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

bool QtLauncher::openUrl(const QUrl &url) { return QDesktopServices::openUrl(url); }

bool QtLauncher::hasProgram(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QtMouseProbe::QtMouseProbe() { qApp->installEventFilter(this); }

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
        watched->isWindowType() &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        m_pressed = true;
    return false;
}

LockFileInstanceGuard::LockFileInstanceGuard(const QString &lockPath)
    : m_lock(std::make_unique<QLockFile>(lockPath.isEmpty() ? defaultLockPath() : lockPath))
{
}

QString LockFileInstanceGuard::defaultLockPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
        .filePath(QStringLiteral("timerconfig-%1.lock").arg(qEnvironmentVariable("USER", QStringLiteral("user"))));
}

bool LockFileInstanceGuard::anotherInstanceRunning()
{
    // With no stale time, a lock counts as stale only when the process that
    // wrote it has gone (a crashed instance); tryLock then takes it over.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) return false;
    // LockFailedError: a running instance holds it. Any other error means the
    // lock cannot be written at all (no temporary folder): run anyway.
    return m_lock->error() == QLockFile::LockFailedError;
}

}  // namespace timer
