#pragma once
// The Qt versions of the seams of widgets/seams.h, used by the program itself.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <functional>
#include <memory>

#include "widgets/seams.h"

namespace timer {

// The box a request shows, with every text plain: a name from outside (a
// folder called <b>x</b>) shows as typed, its line breaks kept, never as
// markup.
std::unique_ptr<QMessageBox> plainMessageBox(QWidget *parent, const MessageRequest &request);

class QtMessageBoxes : public MessageBoxes {
public:
    QMessageBox::StandardButton show(QWidget *parent, const MessageRequest &request) override;
};

// Where a file dialog opens: in the folder of the file chosen earlier in this
// run (the name with it), else in the working directory, as long as a new
// file can really be made there; otherwise in the documents folder, or in the
// home folder when there is none. The started-from-the-menu program runs in
// its install folder, which a normal user cannot write to. `takesFiles` tells
// whether a folder takes a new file (folderTakesNewFiles, a test write).
QString fileDialogStart(const QString &start, const QString &workingDir,
                        const std::function<bool(const QString &)> &takesFiles,
                        const QString &documentsDir, const QString &homeDir);

class QtFileDialogs : public FileDialogs {
public:
    QString openFileName(QWidget *parent, const QString &start, const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &start, const QString &filter) override;
};

class QtPrintDialogs : public PrintDialogs {
public:
    bool choosePrinter(QWidget *parent, QPrinter &printer) override;
};

class QtLauncher : public Launcher {
public:
    bool startDetached(const QString &program, const QStringList &arguments) override;
    bool startCommandLine(const QString &line) override;
    bool openUrl(const QUrl &url) override;
    bool hasProgram(const QString &program) override;
};

// The left button wherever the pointer is, where the window system tells it
// (screenbutton.h): on Windows its asynchronous state, on X11 the pointer's
// buttons from the X server. Elsewhere Qt sees only the presses that reach
// this program: the probe counts left presses delivered to any of its windows
// since the previous query, and asks Qt whether the button is down now.
class QtMouseProbe : public QObject, public MouseProbe {
public:
    QtMouseProbe();
    ~QtMouseProbe() override;
    ButtonState leftButton() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_pressed = false;
    bool m_wasDown = false;  // X11: down at the previous query
};

// One instance per user: a lock file in a folder that only this user can
// write, so that nobody else can take the place. A lock left by an instance
// that is no longer running is taken over, a read-only one too; a lock that
// cannot be used at all never keeps the program from starting: lockProblem()
// says why, for the window to tell the operator.
class LockFileInstanceGuard : public InstanceGuard {
public:
    explicit LockFileInstanceGuard(const QString &lockPath = QString());
    ~LockFileInstanceGuard() override;
    LockFileInstanceGuard(const LockFileInstanceGuard &) = delete;
    LockFileInstanceGuard &operator=(const LockFileInstanceGuard &) = delete;
    bool anotherInstanceRunning() override;
    QString lockProblem() const override { return m_problem; }
    // The usual lock: lockPathIn() the user's application data folder, where
    // the copy of unsaved work is kept, when that folder is private
    // (files/privatefolder.h); otherwise "timerconfig-<user id>.lock" in
    // lockFolder(). Empty when there is no safe folder.
    static QString defaultLockPath();
    // "instance-<computer name>.lock" in `dataFolder`: one per computer, as
    // the copy, for a home folder shared by several computers.
    static QString lockPathIn(const QString &dataFolder);
    // The user's runtime folder when it is private (see isPrivateFolder()),
    // else the folder "timerconfig-<user id>" in `tempFolder`, else
    // `homeFolder` (a folder in the user's home, such as ~/.cache/timerconfig);
    // the last two are made private when missing. Empty when none is private.
    static QString lockFolder(const QString &runtimeFolder, const QString &tempFolder,
                              const QString &homeFolder = QString());
    // A real folder (no link) of this user that no other user can enter or
    // write. Always true where the system has no such owners.
    static bool isPrivateFolder(const QString &folder);
    QString lockPath() const { return m_path; }

    // The running instance: listens on a local socket next to the lock (in
    // the same private folder; on Windows a pipe whose name carries a secret
    // kept there, as pipe names are machine-wide and anyone may create one
    // first) and calls `show` for each later start. At most
    // ShowMaxPending connections wait and ShowMaxOpen are open at once; each
    // may send one request line and is dropped after ShowRequestTimeoutMs.
    static constexpr int ShowMaxPending = 4;
    static constexpr int ShowMaxOpen = 8;
    static constexpr int ShowRequestTimeoutMs = 1000;
    void listenForShowRequests(std::function<void()> show);
    // A later start: asks the running instance to bring its window forward,
    // and waits for its answer. False when it cannot be reached or does not
    // answer within timeoutMs. On Windows the server must be the process the
    // lock names, and that process is allowed to take the foreground.
    bool askRunningToShow(int timeoutMs = 1000);
    // The process askRunningToShow() allowed to take the foreground; 0 when none.
    qint64 foregroundAllowedFor() const { return m_foregroundAllowed; }
    // The socket of a lock: "<lock>.socket"; on systems without socket files
    // the fixed part of the pipe's name, "timerconfig-<hash of the lock path>".
    static QString socketNameFor(const QString &lockPath);
    // The name the running instance listens on: socketNameFor() of the lock,
    // on Windows followed by the secret; empty when the secret cannot be read.
    QString socketName() const;

private:
    // Whether a lock naming process pid was left by an instance that is gone
    // although pid runs: that process started after the lock was written
    // (the system gave a dead instance's id to a new process).
    bool lockOfReusedProcessId(qint64 pid) const;
    // Whether process pid runs and started before the lock was written: the
    // instance that holds it.
    bool holderRuns(qint64 pid) const;
    // Removes a lock left by an instance that is gone, a read-only one too,
    // and takes it.
    bool takeOverStaleLock();
    QString secretPath() const { return m_path + QStringLiteral(".key"); }

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;  // owned, deleted with the guard
    QString m_problem;
    qint64 m_foregroundAllowed = 0;
};

// Brings a window forward: restored when minimized, shown, raised and made
// the active window.
void bringForward(QWidget *window);

}  // namespace timer
