#pragma once
// Scripted stand-ins for the seams: they record what was asked and answer as
// told, so no test ever waits on a modal dialog, a program or a device.

#include <QList>
#include <QPair>
#include <QUrl>

#include <functional>

#include "link/pauser.h"
#include "widgets/seams.h"

namespace timer {

class FakeMessageBoxes : public MessageBoxes {
public:
    QList<MessageRequest> shown;
    // Answers in order; when none is left, the box answers `fallback`
    // (or its first button when fallback is NoButton).
    QList<QMessageBox::StandardButton> answers;
    QMessageBox::StandardButton fallback = QMessageBox::NoButton;
    // Called while the box is "open", to look at the window in that moment.
    std::function<void(const MessageRequest &)> onShow;

    QMessageBox::StandardButton show(QWidget *parent, const MessageRequest &request) override;
    MessageRequest last() const { return shown.isEmpty() ? MessageRequest{} : shown.last(); }
};

class FakeFileDialogs : public FileDialogs {
public:
    QString nextPath;                      // empty: the operator cancels
    QList<QPair<QString, QString>> asked;  // (kind "open"/"save", start name)
    QString lastFilter;
    QString openFileName(QWidget *, const QString &start, const QString &filter) override;
    QString saveFileName(QWidget *, const QString &start, const QString &filter) override;
};

// The print dialog: answers OK with the printer turned into a PDF printer
// writing `pdfPath`, or Cancel when that is empty.
class FakePrintDialogs : public PrintDialogs {
public:
    QString pdfPath;
    int asked = 0;
    bool choosePrinter(QWidget *parent, QPrinter &printer) override;
};

class FakeLauncher : public Launcher {
public:
    QList<QPair<QString, QStringList>> started;
    QStringList startedLines;  // startCommandLine()
    QList<QUrl> opened;
    bool startSucceeds = true;
    bool openSucceeds = true;
    QStringList programsOnPath;  // what hasProgram() finds
    bool startDetached(const QString &program, const QStringList &arguments) override;
    bool startCommandLine(const QString &line) override;
    bool openUrl(const QUrl &url) override;
    bool hasProgram(const QString &program) override { return programsOnPath.contains(program); }
};

class FakeMouseProbe : public MouseProbe {
public:
    QList<ButtonState> states;  // answered in order; afterwards: up, not pressed
    int queries = 0;
    ButtonState leftButton() override;
};

class FakeInstanceGuard : public InstanceGuard {
public:
    bool another = false;
    QString problem;  // why the lock could not be taken; empty: taken
    bool anotherInstanceRunning() override { return another; }
    QString lockProblem() const override { return problem; }
};

// Pauses take no time; they are recorded with the time they would take.
class FakePauser : public Pauser {
public:
    QList<int> pauses;
    int eventRounds = 0;
    qint64 elapsedMs = 0;
    std::function<void(int)> onPause;  // called before the time moves on
    void pause(int ms) override;
    void processEvents() override { ++eventRounds; }
};

// A full set of fakes for one main window.
struct FakePlatform {
    FakeMessageBoxes messages;
    FakeFileDialogs files;
    FakePrintDialogs printing;
    FakeLauncher launcher;
    FakeMouseProbe mouse;
    FakeInstanceGuard instance;
    FakePauser pauser;
    Platform platform()
    {
        Platform p;
        p.messages = &messages;
        p.files = &files;
        p.printing = &printing;
        p.launcher = &launcher;
        p.mouse = &mouse;
        p.instance = &instance;
        p.pauser = &pauser;
        return p;
    }
};

}  // namespace timer
