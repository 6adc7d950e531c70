#pragma once
// Everything the windows do that blocks or leaves the process goes through
// these small interfaces: message boxes, file dialogs, starting programs and
// opening documents, the left mouse button, the single-instance check. The
// program uses the Qt versions (app/qtseams.h); tests hand in scripted fakes
// (tests/support/fakes.h) that record what was asked and answer as told.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <utility>

class QPrinter;
class QWidget;

namespace timer {

class SerialLink;
class Pauser;
class RecoveryStore;

// One modal message box: text, title, icon and buttons, and an optional
// detail shown under the text (the box's informative text).
struct MessageRequest {
    MessageRequest(QString text_ = QString(), QString title_ = QString(),
                   QMessageBox::Icon icon_ = QMessageBox::NoIcon,
                   QMessageBox::StandardButtons buttons_ = QMessageBox::Ok,
                   QString detail_ = QString())
        : text(std::move(text_)),
          title(std::move(title_)),
          icon(icon_),
          buttons(buttons_),
          detail(std::move(detail_))
    {
    }
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QString detail;
    bool operator==(const MessageRequest &o) const
    {
        return text == o.text && title == o.title && icon == o.icon && buttons == o.buttons &&
               detail == o.detail;
    }
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box modally over parent and returns the button pressed
    // (closing the box counts as the escape button: Cancel or No).
    virtual QMessageBox::StandardButton show(QWidget *parent, const MessageRequest &request) = 0;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen path, or an empty string when the operator cancelled.
    virtual QString openFileName(QWidget *parent, const QString &start, const QString &filter) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &start, const QString &filter) = 0;
};

class PrintDialogs {
public:
    virtual ~PrintDialogs() = default;
    // Lets the operator choose the printer and its settings for `printer`;
    // false when the operator cancelled.
    virtual bool choosePrinter(QWidget *parent, QPrinter &printer) = 0;
};

class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts a program without waiting for it; false when it cannot be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
    // Starts a command line exactly as written, without waiting for it: on
    // Windows the program receives the line unchanged (blanks included).
    virtual bool startCommandLine(const QString &line) = 0;
    // Asks the desktop to open a document or a web address with its default viewer.
    virtual bool openUrl(const QUrl &url) = 0;
    // Whether a program can be found on the search path.
    virtual bool hasProgram(const QString &program) = 0;
};

// The left mouse button as the click heuristic reads it.
struct ButtonState {
    bool downNow = false;
    bool pressedSinceLastQuery = false;
};

class MouseProbe {
public:
    virtual ~MouseProbe() = default;
    // Down now, and pressed since the previous query (the query resets that).
    virtual ButtonState leftButton() = 0;
};

class InstanceGuard {
public:
    virtual ~InstanceGuard() = default;
    // True when another instance of the program runs; otherwise this instance
    // takes the place (a place left by a crashed instance is taken over).
    virtual bool anotherInstanceRunning() = 0;
    // After anotherInstanceRunning() answered false: why the place could not
    // be taken (a lock that cannot be written or removed), in the program's
    // words; empty when it was taken. Without the place another window may
    // run, so its copy of unsaved work is neither offered nor kept.
    virtual QString lockProblem() const { return QString(); }
};

// The seams of one main window; none is owned.
struct Platform {
    MessageBoxes *messages = nullptr;
    FileDialogs *files = nullptr;
    Launcher *launcher = nullptr;
    MouseProbe *mouse = nullptr;
    InstanceGuard *instance = nullptr;
    SerialLink *serial = nullptr;
    Pauser *pauser = nullptr;
    RecoveryStore *recovery = nullptr;  // the copy of unsaved work; none: not kept
    PrintDialogs *printing = nullptr;   // none: 打印 does nothing
};

}  // namespace timer
