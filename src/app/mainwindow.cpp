#include "app/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStringListModel>
#include <QTimer>

#include "app/appsetup.h"
#include "app/updown.h"
#include "app/utilities.h"
#include "table/displaytext.h"

namespace timer {

namespace {
const QString WindowCaption = QStringLiteral("鸿远科仪-节拍开关仪");

// Whether a press of the mouse on the box puts the keyboard focus into it.
bool takesFocusFromClick(const QWidget *box)
{
    // A press hands the focus on to the proxy (the list behind its edit part).
    const QWidget *target = box->focusProxy() ? box->focusProxy() : box;
    return target->isEnabled() && (target->focusPolicy() & Qt::ClickFocus);
}
}  // namespace

bool operatorGaveFocus(Qt::FocusReason reason)
{
    switch (reason) {
        case Qt::MouseFocusReason:
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            return true;
        default:
            return false;
    }
}

MainWindow::MainWindow(const Platform &platform, QWidget *parent)
    : QMainWindow(parent), m_platform(platform)
{
    buildLayout();
    buildMenus();
    connectCommands();
    helpFolders = helpDocumentFolders(QCoreApplication::applicationDirPath());

    // 1-2. Cursor and table.
    CurRow = 0;
    CurSlot = 0;
    CurPage = 0;
    m_table.ResetTable();

    // 3. Centre the window on the screen.
    centreOnScreen();

    // 4. Nothing to save yet.
    Modified = 0;

    // 5-6. Ports: scan once, then the fixed line settings and the port choice.
    ScanPorts();
    applyPortSettings();

    // 7-8. No download before a check or an open.
    ProgressBar1->setVisible(false);
    Command3->setEnabled(false);
    Text10->setText(QStringLiteral("1"));

    // 9-10. Lists and start values of the ten visible lines, then the highlight.
    fillVisibleLists();
    RefreshHighlight();

    // 11. One instance at a time: a second one ends here, silently.
    if (m_platform.instance && m_platform.instance->anotherInstanceRunning()) {
        m_endedAtStartUp = true;
        Timer1->stop();
        return;
    }
    // 12. The scrambler is a member and needs no creating.

    // The start-up state needs no saving.
    m_saved.mark(tableWithVisiblePage(), Combo7->currentText());
}

MainWindow::~MainWindow()
{
    // QWidget's destructor, which runs after this one, hides the window and so
    // moves the focus: no signal of the application may reach the part of the
    // window that is already gone.
    disconnect(qApp, nullptr, this, nullptr);
}

void MainWindow::centreOnScreen()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // Before the window is shown its frame is not known yet (frameGeometry is
    // the bare window then); the window is centred again once the window
    // manager has put the frame round it.
    m_centredFrame = frameGeometry().size();
    // Centred on the whole screen; a window that would then reach under a
    // panel or task bar is centred on the rest of the screen instead.
    const QPoint topLeft = centredTopLeft(screen->geometry(), m_centredFrame);
    const QRect work = screen->availableGeometry();
    move(work.contains(QRect(topLeft, m_centredFrame)) ? topLeft
                                                       : centredTopLeft(work, m_centredFrame));
}

void MainWindow::frameKnown()
{
    if (frameGeometry().size() == m_centredFrame) return;
    // The frame decides how much room is left for the inside.
    if (m_fitsScreen)
        fitToScreen();
    else
        centreOnScreen();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous() && !m_centring.isValid()) {
        m_centring.start();
        frameKnown();
    }
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // The frame arrives with the window manager's first moves, shortly after
    // the window is shown; a later move is the operator's and stays.
    if (m_centring.isValid() && m_centring.elapsed() < 3000) frameKnown();
}

void MainWindow::fillVisibleLists()
{
    QHash<const QStringList *, QStringListModel *> models;
    auto list = [&](const QStringList &items) {
        QStringListModel *&model = models[&items];
        if (!model) model = new QStringListModel(items, this);
        return model;
    };
    for (int s = 0; s < SlotCount; ++s) {
        Text[8][s]->setText(QString::number(s + 1));
        // Every box of a column shows the same list: the boxes share one
        // read-only model per list instead of copying its items.
        Combo1[s]->setModel(list(signalItems()));
        Combo2[s]->setModel(list(logicItems()));
        Combo3[s]->setModel(list(signalItems()));
        Combo9[s]->setModel(list(switchTypeItems()));
        Combo4[s]->setModel(list(signalItems()));
        Combo8[s]->setModel(list(outputItems()));
        Combo5[s]->setModel(list(lineItems()));
        Combo6[s]->setModel(list(lineItems()));
        Combo10[s]->setModel(list(lineItems()));
        Combo12[s]->setModel(list(workModeItems()));
        Combo2[s]->setCurrentIndex(0);  // "OR"
        Combo9[s]->setCurrentIndex(0);  // "F"
        for (int f = 0; f < 8; ++f) Text[f][s]->setText(QStringLiteral("0"));
        Combo11[s]->setEditText(QStringLiteral("1"));
        Check1[s]->setChecked(false);
        for (QComboBox *box : {Combo1[s], Combo3[s], Combo4[s], Combo5[s], Combo6[s], Combo8[s],
                               Combo10[s], Combo12[s]})
            box->setCurrentIndex(-1);
    }
}

void MainWindow::connectCommands()
{
    connect(Timer1, &QTimer::timeout, this, &MainWindow::timerTick);

    connect(Command11, &QPushButton::clicked, this, &MainWindow::firstLine);
    connect(Command7, &QPushButton::clicked, this, &MainWindow::pageUp);
    connect(Command8, &QPushButton::clicked, this, &MainWindow::pageDown);
    connect(Command5, &QPushButton::clicked, this, &MainWindow::lineUp);
    connect(Command6, &QPushButton::clicked, this, &MainWindow::lineDown);
    connect(Command12, &QPushButton::clicked, this, &MainWindow::lastLine);
    connect(Command9, &QPushButton::clicked, this, &MainWindow::InsertLine);
    connect(Command10, &QPushButton::clicked, this, &MainWindow::DeleteLine);
    connect(Command4, &QPushButton::clicked, this, &MainWindow::ClearAll);
    connect(Command1, &QPushButton::clicked, this, &MainWindow::confirm);
    connect(Command3, &QPushButton::clicked, this, &MainWindow::download);
    connect(Command13, &QPushButton::clicked, this, &MainWindow::ScanPorts);
    connect(Command14, &QPushButton::clicked, this, &MainWindow::openSwitchTypes);
    connect(Command2, &QPushButton::clicked, this, &MainWindow::close);

    connect(dk, &QAction::triggered, this, &MainWindow::openSettings);
    connect(bc, &QAction::triggered, this, &MainWindow::saveSettings);
    connect(dy, &QAction::triggered, this, &MainWindow::printSheet);
    connect(dcpdf, &QAction::triggered, this, &MainWindow::exportPdf);
    connect(tc, &QAction::triggered, this, &MainWindow::close);
    connect(sbgl, &QAction::triggered, this, &MainWindow::runDeviceManager);
    connect(jsq, &QAction::triggered, this, &MainWindow::runCalculator);
    connect(rl, &QAction::triggered, this, &MainWindow::runDateTime);
    connect(PDF, &QAction::triggered, this, &MainWindow::helpPdf);
    connect(NET, &QAction::triggered, this, &MainWindow::helpWeb);
    connect(html, &QAction::triggered, this, &MainWindow::helpHtml);
    connect(gy, &QAction::triggered, this, &MainWindow::about);

    // A control of a visible line taking the focus makes its line current.
    for (int s = 0; s < SlotCount; ++s) {
        QList<QWidget *> perLine{Check1[s],  Combo1[s],  Combo2[s],  Combo3[s],
                                 Combo4[s],  Combo5[s],  Combo6[s],  Combo8[s],
                                 Combo10[s], Combo11[s], Combo12[s], Text[8][s]};
        for (int f = 0; f < 8; ++f) perLine << Text[f][s];
        for (QWidget *w : perLine) {
            w->setProperty("slot", s);
            w->installEventFilter(this);
        }
        if (QLineEdit *edit = Combo11[s]->lineEdit()) {
            edit->setProperty("slot", s);
            edit->installEventFilter(this);
        }
    }
    Combo7->installEventFilter(this);
    m_surface->setMouseTracking(true);
    m_surface->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        // Only focus the operator puts into a box moves the current line: the
        // focus coming back with the window or after a menu or list closed
        // finds the box that kept it, which need not be the current line.
        const QVariant slot = watched->property("slot");
        if (slot.isValid() && operatorGaveFocus(static_cast<QFocusEvent *>(event)->reason()))
            onSlotFocus(slot.toInt());
    } else if (event->type() == QEvent::MouseButtonPress) {
        // The buttons do not take the focus, so a box can keep it while the
        // current line is elsewhere (the focus came back with the window to
        // the box that kept it); a click into that box puts the operator back
        // into its line without a new focus event. A press
        // on a box that takes no focus from it (the disabled line number)
        // leaves the line where the focus is.
        const QVariant slot = watched->property("slot");
        const auto *box = qobject_cast<const QWidget *>(watched);
        if (slot.isValid() && box && takesFocusFromClick(box) && slot.toInt() != CurSlot)
            onSlotFocus(slot.toInt());
    } else if (event->type() == QEvent::Wheel) {
        // The wheel turns only the list the operator is in: over any other
        // list (a line's, or the port choice) it changes nothing and goes on
        // to the frame behind.
        const auto *box = qobject_cast<const QWidget *>(watched);
        const bool guarded = watched == Combo7 || watched->property("slot").isValid();
        if (box && guarded && !box->hasFocus()) {
            event->ignore();
            return true;
        }
    } else if (event->type() == QEvent::MouseMove && watched == m_surface) {
        // Only the window's own surface counts, not a control or a frame on it.
        const auto *move = static_cast<QMouseEvent *>(event);
        if (!m_surface->childAt(move->position().toPoint())) MouseOverForm = 1;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::timerTick()
{
    ClampVisibleFields();

    // Click heuristic: a tick that finds the left button down and pressed anew
    // since the previous tick counts; the second counted press marks the data
    // as changed.
    if (m_platform.mouse) {
        const ButtonState state = m_platform.mouse->leftButton();
        if (state.downNow && state.pressedSinceLastQuery) {
            ++ClickCounter;
            if (ClickCounter > 1) {
                Modified = 1;
                ClickCounter = 0;
            }
        }
    }

    if (MouseOverForm == 0) ScanPorts();
    MouseOverForm = 0;

    keepRecoveryCopy();
}

bool MainWindow::workDiffersFromSaved(const ProgramTable &table, const QString &port) const
{
    return m_saved.differs(table, port);
}

bool MainWindow::workUnsaved() const
{
    // Typing, choosing, insert and delete leave Modified as it was, so the
    // flag alone would let such work go without a word.
    return Modified == 1 || workDiffersFromSaved(tableWithVisiblePage(), Combo7->currentText());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (workUnsaved() &&
        message(QStringLiteral("尚未保存设置数据，是否退出？"), WindowCaption,
                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    Timer1->stop();
    endRecovery();  // a clean end: the copy of unsaved work goes
    event->accept();
}

QMessageBox::StandardButton MainWindow::message(const QString &text, const QString &title,
                                                QMessageBox::Icon icon,
                                                QMessageBox::StandardButtons buttons,
                                                const QString &detail)
{
    if (!m_platform.messages) return QMessageBox::NoButton;
    // Messages carry file names, paths and reasons from outside: none of
    // their characters may turn the text round or break it up.
    return m_platform.messages->show(
        this, MessageRequest{escapedMessage(text), escapedMessage(title), icon, buttons,
                             escapedMessage(detail)});
}

void MainWindow::setProgress(double value)
{
    m_progressValue = value;
    // The bar counts in tenths so that 0.5 shows.
    ProgressBar1->setValue(int(value * 10 + 0.5));
}

}  // namespace timer
