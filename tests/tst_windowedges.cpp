// The main window at the edges of the operator's work: which focus moves the
// current line, presses and the wheel on boxes that are not the operator's,
// the page box that only names the page shown, the switch type boxes that
// show but never change, the click
// heuristic's button state, centring, the file type of the dialogs, where the
// help documents are found, and the question before an insert drops L60.
#include <QtTest/qtestspontaneevent.h>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

#include "app/appsetup.h"
#include "app/mainwindow.h"
#include "app/productinfo.h"
#include "app/qtseams.h"
#include "app/screenbutton.h"
#include "app/utilities.h"
#include "support/fakes.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace timer;

namespace {

const MessageRequest InsertQuestion{QStringLiteral("请确认，是否真的插入一行并删除第60行数据！"),
                                    QStringLiteral("数据安全提示"), QMessageBox::NoIcon,
                                    QMessageBox::Ok | QMessageBox::Cancel};

void sendFocusIn(QWidget *w, Qt::FocusReason reason)
{
    QFocusEvent event(QEvent::FocusIn, reason);
    QApplication::sendEvent(w, &event);
}

// A shown and active main window on fakes.
struct ShownWindow {
    FakePlatform fake;
    MainWindow w{fake.platform()};
    bool show()
    {
        w.Timer1->stop();  // no tick in between
        w.show();
        w.activateWindow();
        return QTest::qWaitForWindowActive(&w);
    }
};

// Counts the wheel events that reach a widget.
class WheelCounter : public QObject {
public:
    explicit WheelCounter(QObject *watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel) ++count;
        return false;
    }
};

// One notch of the wheel over the centre of a box, as the window system
// delivers it: to the window, which hands it to the widget under the pointer.
void wheelOver(QWidget *box, int delta)
{
    QWidget *window = box->window();
    const QPoint centre = box->rect().center();
    QWheelEvent wheel(QPointF(box->mapTo(window, centre)), QPointF(box->mapToGlobal(centre)),
                      QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(window->windowHandle(), &wheel);
}

}  // namespace

class TestWindowEdges : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void focusReasons_data();
    void focusReasons();
    void windowActivationKeepsLine();
    void switchTypeWindowGivesActivationBack();
    void menuClosingKeepsLine();
    void ownListClosingKeepsLine();
    void pressOnLineNumberKeepsLine_data();
    void pressOnLineNumberKeepsLine();
    void wheelTurnsOnlyFocusedList_data();
    void wheelTurnsOnlyFocusedList();
    void pageBoxNamesShownPage_data();
    void pageBoxNamesShownPage();
    void switchTypeBoxesShowTooltips();
    void switchTypeBoxesDoNotChange_data();
    void switchTypeBoxesDoNotChange();
    void derivedButtonState_data();
    void derivedButtonState();
    void probeCountsOwnPressesOffscreen();
    void probeReadsAsyncKeyStateOnWindows();
    void centring_data();
    void centring();
    void centredWindow();
    void fileTypeIsJustBin();
    void helpDocumentPlaces_data();
    void helpDocumentPlaces();
    void helpOpenFailuresAreSaid_data();
    void helpOpenFailuresAreSaid();
    void insertAsksBeforeDroppingL60_data();
    void insertAsksBeforeDroppingL60();
    void insertCancelKeepsVisibleEdits();
};

// ---- the current line follows the focus the operator gives ---------------------

void TestWindowEdges::focusReasons_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("moves");
    QTest::newRow("mouse") << int(Qt::MouseFocusReason) << true;
    QTest::newRow("tab") << int(Qt::TabFocusReason) << true;
    QTest::newRow("backtab") << int(Qt::BacktabFocusReason) << true;
    QTest::newRow("shortcut") << int(Qt::ShortcutFocusReason) << true;
    QTest::newRow("window activated") << int(Qt::ActiveWindowFocusReason) << false;
    QTest::newRow("popup closed") << int(Qt::PopupFocusReason) << false;
    QTest::newRow("program") << int(Qt::OtherFocusReason) << false;
    QTest::newRow("menu bar") << int(Qt::MenuBarFocusReason) << false;
}

void TestWindowEdges::focusReasons()
{
    QFETCH(int, reason);
    QFETCH(bool, moves);
    QCOMPARE(operatorGaveFocus(Qt::FocusReason(reason)), moves);

    FakePlatform fake;
    MainWindow w(fake.platform());
    // Every kind of box of a line: a text box, a list, the loop box's editor, the power-on box.
    for (QWidget *box :
         QList<QWidget *>{w.Text[5][4], w.Combo12[6], w.Combo11[7]->lineEdit(), w.Check1[8]}) {
        const int before = w.curSlot();
        sendFocusIn(box, Qt::FocusReason(reason));
        const int slot = box->property("slot").toInt();
        QCOMPARE(w.curSlot(), moves ? slot : before);
        QCOMPARE(w.curPage(), 0);
        QCOMPARE(w.curRow(), 0);
    }
}

void TestWindowEdges::windowActivationKeepsLine()
{
    ShownWindow s;
    QVERIFY(s.show());
    MainWindow &w = s.w;
    QTest::mouseClick(w.Text[0][3], Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), w.Text[0][3]);
    QCOMPARE(w.curSlot(), 3);
    w.lineDown();
    w.lineDown();
    QCOMPARE(w.curSlot(), 5);
    QCOMPARE(QApplication::focusWidget(), w.Text[0][5]);  // the focus follows the line

    // Another window comes to the front (a message box, the About box, a
    // file dialog, another program) and goes again: the box that kept the
    // focus gets it back, the current line stays.
    QDialog other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(w.curSlot(), 5);
    other.close();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_COMPARE(QApplication::focusWidget(), w.Text[0][5]);
    QCOMPARE(w.curSlot(), 5);

    // Insert then works on the line shown as current.
    w.Text[0][5]->setText(QStringLiteral("7"));
    w.InsertLine();
    QCOMPARE(w.table().get(DelayHour, 5), 0);
    QCOMPARE(w.table().get(DelayHour, 6), 7);

    // A click into the box that kept the focus puts the operator back into its line.
    QTest::mouseClick(w.Text[0][3], Qt::LeftButton);
    QCOMPARE(w.curSlot(), 3);
    QTest::mouseClick(w.Check1[7], Qt::LeftButton);
    QCOMPARE(w.curSlot(), 7);
    QTest::mouseClick(w.Text[0][3], Qt::LeftButton);
    QCOMPARE(w.curSlot(), 3);

    // Tab moves the line: the operator put the focus there.
    QTest::keyClick(w.Text[0][3], Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != w.Text[0][3]);
    QCOMPARE(QApplication::focusWidget()->property("slot").toInt(), w.curSlot());
}

void TestWindowEdges::switchTypeWindowGivesActivationBack()
{
    ShownWindow s;
    QVERIFY(s.show());
    MainWindow &w = s.w;
    QTest::mouseClick(w.Text[0][2], Qt::LeftButton);
    w.lineDown();
    bool shown = false;
    w.modalRunner = [&](QDialog &form) {
        form.show();
        form.activateWindow();
        shown = QTest::qWaitForWindowActive(&form);
        form.hide();
    };
    w.openSwitchTypes();
    QVERIFY(shown);
    // The keys reach the main window again; the current line stays.
    QTRY_VERIFY(w.isActiveWindow());
    QCOMPARE(w.curSlot(), 3);
}

void TestWindowEdges::menuClosingKeepsLine()
{
    ShownWindow s;
    QVERIFY(s.show());
    MainWindow &w = s.w;
    QTest::mouseClick(w.Text[4][2], Qt::LeftButton);
    QCOMPARE(w.curSlot(), 2);
    w.lineDown();
    QCOMPARE(w.curSlot(), 3);
    QCOMPARE(QApplication::focusWidget(), w.Text[4][3]);  // the focus follows the line

    // A menu opens and closes: the focus leaves the box and comes back to it.
    QMenu *menu = w.PDF->associatedObjects().isEmpty()
                      ? nullptr
                      : qobject_cast<QMenu *>(w.PDF->associatedObjects().first());
    QVERIFY(menu);
    menu->popup(w.mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTRY_VERIFY(QApplication::activePopupWidget() == menu);
    menu->close();
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QTRY_COMPARE(QApplication::focusWidget(), w.Text[4][3]);
    QCOMPARE(w.curSlot(), 3);
}

void TestWindowEdges::ownListClosingKeepsLine()
{
    ShownWindow s;
    QVERIFY(s.show());
    MainWindow &w = s.w;
    QTest::mouseClick(w.Text[0][1], Qt::LeftButton);
    QCOMPARE(w.curSlot(), 1);

    // A click into another line's list: that line becomes current when the
    // list takes the focus, and stays when the list closes again.
    QComboBox *box = w.Combo12[6];
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(w.focusWidget(), box);  // the open list has the keyboard meanwhile
    QCOMPARE(w.curSlot(), 6);
    QTRY_VERIFY(box->view()->isVisible());
    w.lineUp();
    QCOMPARE(w.curSlot(), 5);
    box->hidePopup();
    QTRY_VERIFY(!QApplication::activePopupWidget());
    // The line moved while the list was open: the focus went with it.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.Combo12[5]));
    QCOMPARE(w.curSlot(), 5);
}

// ---- switch type boxes: shown, never changed here -------------------------------

// ---- boxes that are not the operator's ----------------------------------------------

void TestWindowEdges::pressOnLineNumberKeepsLine_data()
{
    QTest::addColumn<int>("field");    // 8: Text9, the line number; 0: Text1, the hours
    QTest::addColumn<int>("current");  // slot of the current line after the press
    // DelayMin of L5, L6, L8, L9 after 插入: L5 holds 4 and L8 7 before.
    QTest::addColumn<QList<int>>("minutes");
    QTest::newRow("line number of L8") << 8 << 4 << QList<int>{0, 4, 0, 7};
    QTest::newRow("hours of L8") << 0 << 7 << QList<int>{4, 0, 0, 7};
}

void TestWindowEdges::pressOnLineNumberKeepsLine()
{
    QFETCH(int, field);
    QFETCH(int, current);
    QFETCH(QList<int>, minutes);
    ShownWindow s;
    QVERIFY(s.show());
    MainWindow &w = s.w;
    w.Text[1][4]->setText(QStringLiteral("4"));
    w.Text[1][7]->setText(QStringLiteral("7"));
    QTest::mouseClick(w.Text[0][4], Qt::LeftButton);  // the operator works in L5
    QCOMPARE(w.curSlot(), 4);

    QTest::mousePress(w.Text[field][7], Qt::LeftButton);
    QTest::mouseRelease(w.Text[field][7], Qt::LeftButton);
    QCOMPARE(w.curSlot(), current);
    // The highlight stands where the focus is.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.Text[0][current]));
    const QColor lightBlue(0x98, 0xDF, 0xFE);
    for (int slot : {4, 7})
        QCOMPARE(w.Text[2][slot]->palette().color(QPalette::Base) == lightBlue, slot == current);

    QTest::mouseClick(w.Command9, Qt::LeftButton);  // 插入 at the current line
    QList<int> after;
    for (int r : {4, 5, 7, 8}) after << w.table().get(DelayMin, r);
    QCOMPARE(after, minutes);
}

void TestWindowEdges::wheelTurnsOnlyFocusedList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("focused");
    for (const char *name :
         {"Combo1_3", "Combo2_3", "Combo5_3", "Combo8_3", "Combo12_3", "Combo7"}) {
        QTest::addRow("%s without focus", name) << QString::fromLatin1(name) << false;
        QTest::addRow("%s with focus", name) << QString::fromLatin1(name) << true;
    }
}

void TestWindowEdges::wheelTurnsOnlyFocusedList()
{
    QFETCH(QString, list);
    QFETCH(bool, focused);
    ShownWindow s;
    QVERIFY(s.show());
    MainWindow &w = s.w;
    auto *box = w.findChild<QComboBox *>(list);
    QVERIFY(box);
    QVERIFY(box->count() > 1);
    box->setCurrentIndex(0);
    QTest::mouseClick(w.Text[0][6], Qt::LeftButton);  // the operator works in L7
    if (focused) box->setFocus(Qt::TabFocusReason);
    QWidget *focus = QApplication::focusWidget();
    QCOMPARE(focus == static_cast<QWidget *>(box), focused);
    const int slot = w.curSlot();
    WheelCounter behind(box->parentWidget());

    wheelOver(box, -120);
    QCOMPARE(box->currentIndex(), focused ? 1 : 0);
    QCOMPARE(QApplication::focusWidget(), focus);
    QCOMPARE(w.curSlot(), slot);
    // A wheel the list does not take goes on to the frame behind it.
    QCOMPARE(behind.count, focused ? 0 : 1);
    wheelOver(box, 120);
    QCOMPARE(box->currentIndex(), 0);
}

void TestWindowEdges::pageBoxNamesShownPage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("typed");
    QTest::newRow("6 on page 1") << 0 << "6";
    QTest::newRow("2 on page 1") << 0 << "2";
    QTest::newRow("1 on page 4") << 3 << "1";
    QTest::newRow("out of range on page 6") << 5 << "9";
    QTest::newRow("letters on page 2") << 1 << "ab";
}

void TestWindowEdges::pageBoxNamesShownPage()
{
    QFETCH(int, page);
    QFETCH(QString, typed);
    ShownWindow s;
    QVERIFY(s.show());
    MainWindow &w = s.w;
    for (int p = 0; p < page; ++p) w.pageDown();
    QTest::mouseClick(w.Text[0][4], Qt::LeftButton);
    QWidget *focus = QApplication::focusWidget();

    QTest::mouseClick(w.Text10, Qt::LeftButton);
    QTest::keyClick(w.Text10, Qt::Key_End);
    QTest::keyClick(w.Text10, Qt::Key_Backspace);
    QTest::keyClicks(w.Text10, typed);
    QTest::keyClick(w.Text10, Qt::Key_Return);

    QCOMPARE(w.Text10->text(), QString::number(page + 1));
    QCOMPARE(w.curPage(), page);
    QCOMPARE(w.Text[8][0]->text(), QString::number(page * 10 + 1));
    // The operator stays in the line's box.
    QCOMPARE(QApplication::focusWidget(), focus);
    QCOMPARE(w.curSlot(), 4);
    w.pageUp();
    QCOMPARE(w.Text10->text(), QString::number(qMax(page, 1)));
}

void TestWindowEdges::switchTypeBoxesShowTooltips()
{
    ShownWindow s;
    QVERIFY(s.show());
    MainWindow &w = s.w;
    for (int k : {0, 6, 7}) {
        QComboBox *box = w.Combo9[k];
        QVERIFY(!box->testAttribute(Qt::WA_TransparentForMouseEvents));
        const QPoint centre = box->rect().center();
        // The pointer over the box finds the box, not the frame behind it.
        QCOMPARE(w.childAt(box->mapTo(&w, centre)), box);
        QHelpEvent help(QEvent::ToolTip, centre, box->mapToGlobal(centre));
        QApplication::sendEvent(box, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), k == 6 ? QStringLiteral("输入端7类型")
                                          : QStringLiteral("输入端X%1类型").arg(k + 1));
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
    }
}

void TestWindowEdges::switchTypeBoxesDoNotChange_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("click") << "click";
    QTest::newRow("double click") << "double";
    QTest::newRow("wheel down") << "wheel-";
    QTest::newRow("wheel up") << "wheel+";
    QTest::newRow("key down") << "down";
    QTest::newRow("key up") << "up";
    QTest::newRow("key F4") << "f4";
    QTest::newRow("letter H") << "H";
    QTest::newRow("popup asked") << "popup";
}

void TestWindowEdges::switchTypeBoxesDoNotChange()
{
    QFETCH(QString, input);
    ShownWindow s;
    QVERIFY(s.show());
    MainWindow &w = s.w;
    QComboBox *box = w.Combo9[2];
    box->setCurrentIndex(1);  // "B"
    QTest::mouseClick(w.Text[0][4], Qt::LeftButton);
    QWidget *focus = QApplication::focusWidget();
    const QPoint centre = box->rect().center();

    if (input == QLatin1String("click")) {
        QTest::mouseClick(box, Qt::LeftButton, {}, centre);
    } else if (input == QLatin1String("double")) {
        QTest::mouseDClick(box, Qt::LeftButton, {}, centre);
    } else if (input.startsWith(QLatin1String("wheel"))) {
        const int delta = input.endsWith(QLatin1Char('+')) ? 120 : -120;
        QWheelEvent wheel(centre, box->mapToGlobal(centre), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
    } else if (input == QLatin1String("popup")) {
        box->showPopup();
    } else {
        const Qt::Key key = input == QLatin1String("down") ? Qt::Key_Down
                            : input == QLatin1String("up") ? Qt::Key_Up
                            : input == QLatin1String("f4") ? Qt::Key_F4
                                                           : Qt::Key_H;
        QTest::keyClick(box, key);
    }
    QTest::qWait(50);
    QCOMPARE(box->currentText(), QStringLiteral("B"));
    QVERIFY(!box->view()->isVisible());
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(QApplication::focusWidget(), focus);  // the box never takes the focus
    QCOMPARE(w.curSlot(), 4);
    // The program still sets it.
    box->setCurrentIndex(3);
    w.StorePage();
    QCOMPARE(w.table().inputType(2), uint8_t(3));
}

// ---- the click heuristic's button ----------------------------------------------------

void TestWindowEdges::derivedButtonState_data()
{
    QTest::addColumn<bool>("downNow");
    QTest::addColumn<bool>("downBefore");
    QTest::addColumn<bool>("pressHere");
    QTest::addColumn<bool>("pressed");
    QTest::newRow("up, was up") << false << false << false << false;
    QTest::newRow("pressed anew anywhere") << true << false << false << true;
    QTest::newRow("held through the tick") << true << true << false << false;
    QTest::newRow("released since") << false << true << false << false;
    QTest::newRow("released and pressed again here") << true << true << true << true;
    QTest::newRow("clicked here, released") << false << false << true << true;
}

void TestWindowEdges::derivedButtonState()
{
    QFETCH(bool, downNow);
    QFETCH(bool, downBefore);
    QFETCH(bool, pressHere);
    QFETCH(bool, pressed);
    const ButtonState state = timer::derivedButtonState(downNow, downBefore, pressHere);
    QCOMPARE(state.downNow, downNow);
    QCOMPARE(state.pressedSinceLastQuery, pressed);
}

void TestWindowEdges::probeCountsOwnPressesOffscreen()
{
#ifdef Q_OS_WIN
    QSKIP("Windows answers for the whole screen, offscreen too (probeReadsAsyncKeyStateOnWindows)");
#endif
    // Offscreen there is neither X11 nor Windows: the probe sees the presses
    // on the program's own windows.
    QVERIFY(!x11LeftButtonDown());
    QVERIFY(!windowsLeftButton());
    QtMouseProbe probe;
    QWidget window;
    window.resize(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!probe.leftButton().pressedSinceLastQuery);
    // A press as the window system delivers it, through the window.
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    const ButtonState pressed = probe.leftButton();
    QVERIFY(pressed.pressedSinceLastQuery);
    QVERIFY(pressed.downNow);
    QVERIFY(!probe.leftButton().pressedSinceLastQuery);  // the query resets it
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(!probe.leftButton().downNow);
}

// On Windows the probe reads the button's asynchronous state, which covers the
// whole screen: a press that only Qt saw does not count, one the system saw does.
void TestWindowEdges::probeReadsAsyncKeyStateOnWindows()
{
#ifndef Q_OS_WIN
    QSKIP("Windows only");
#else
    QVERIFY(windowsLeftButton().has_value());
    QtMouseProbe probe;
    QWidget window;
    window.resize(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    probe.leftButton();  // forgets any earlier press
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    const ButtonState qtOnly = probe.leftButton();
    QVERIFY(!qtOnly.downNow);
    QVERIFY(!qtOnly.pressedSinceLastQuery);
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));

    // A press through the system's input.
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    if (SendInput(1, &input, sizeof(input)) != 1) QSKIP("this session takes no synthetic input");
    QTRY_VERIFY(probe.leftButton().downNow);
    input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    QCOMPARE(SendInput(1, &input, sizeof(input)), UINT(1));
    QTRY_VERIFY(!probe.leftButton().downNow);
#endif
}

// ---- centring ----------------------------------------------------------------------

void TestWindowEdges::centring_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("full HD") << QRect(0, 0, 1920, 1080) << QSize(1135, 650) << QPoint(392, 215);
    QTest::newRow("odd remainder")
        << QRect(0, 0, 1280, 1024) << QSize(1135, 651) << QPoint(72, 186);
    QTest::newRow("second screen")
        << QRect(1920, 0, 1280, 1024) << QSize(1000, 600) << QPoint(2060, 212);
    QTest::newRow("exactly the screen")
        << QRect(0, 0, 1135, 650) << QSize(1135, 650) << QPoint(0, 0);
    QTest::newRow("wider than the screen")
        << QRect(0, 0, 1024, 768) << QSize(1135, 650) << QPoint(0, 59);
    QTest::newRow("larger than the screen")
        << QRect(0, 0, 800, 600) << QSize(1135, 650) << QPoint(0, 0);
}

void TestWindowEdges::centring()
{
    QFETCH(QRect, screen);
    QFETCH(QSize, window);
    QFETCH(QPoint, topLeft);
    QCOMPARE(centredTopLeft(screen, window), topLeft);
}

void TestWindowEdges::centredWindow()
{
    ShownWindow s;
    QVERIFY(s.show());
    const QRect screen = s.w.screen()->geometry();
    const QRect frame = s.w.frameGeometry();
    // The whole screen, not the part left by panels, and the window with its frame.
    QCOMPARE(frame.topLeft(), centredTopLeft(screen, frame.size()));
}

// ---- the file type of the dialogs -----------------------------------------------------

void TestWindowEdges::fileTypeIsJustBin()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *name : {"a.bin", "b.txt", "c.bin.txt"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    FakePlatform fake;
    MainWindow w(fake.platform());
    w.openSettings();  // cancelled: no path
    const QString filter = fake.files.lastFilter;
    QCOMPARE(filter, QStringLiteral("*.bin"));

    // Qt's own dialog with that filter, as the program shows it.
    QFileDialog dialog(nullptr, QString(), dir.path(), filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    QCOMPARE(types->count(), 1);
    QCOMPARE(types->itemText(0), QStringLiteral("*.bin"));
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    QVERIFY(view);
    const QAbstractItemModel *model = view->model();
    QTRY_COMPARE(model->rowCount(view->rootIndex()), 1);
    QCOMPARE(model->index(0, 0, view->rootIndex()).data().toString(), QStringLiteral("a.bin"));
}

// ---- help documents ---------------------------------------------------------------------

void TestWindowEdges::helpDocumentPlaces_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>(
        "placedIn");  // 0 working directory, 1 beside the program, 2 data folder, -1 none
    for (const auto &[item, doc] : {std::pair<const char *, const char *>{"PDF", "qsx.pdf"},
                                    std::pair<const char *, const char *>{"html", "jpkgy.htm"}}) {
        const QString d = QString::fromLatin1(doc);
        QTest::addRow("%s working directory", doc) << item << d << 0;
        QTest::addRow("%s beside the program", doc) << item << d << 1;
        QTest::addRow("%s data folder", doc) << item << d << 2;
        QTest::addRow("%s nowhere", doc) << item << d << -1;
    }
}

void TestWindowEdges::helpDocumentPlaces()
{
    QFETCH(QString, item);
    QFETCH(QString, document);
    QFETCH(int, placedIn);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QStringList folders{root.filePath(QStringLiteral("work")),
                              root.filePath(QStringLiteral("bin")),
                              root.filePath(QStringLiteral("share/timerconfig"))};
    for (const QString &f : folders) QVERIFY(QDir().mkpath(f));
    // The same name in a later folder is not taken while an earlier one has it.
    for (int k = qMax(0, placedIn); placedIn >= 0 && k < folders.size(); ++k) {
        QFile file(QDir(folders[k]).filePath(document));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folders[0]);

    FakePlatform fake;
    MainWindow w(fake.platform());
    w.helpFolders = folders.mid(1);
    (item == QLatin1String("PDF") ? w.PDF : w.html)->trigger();
    QDir::setCurrent(previous);

    QStringList places;
    for (const QString &f : folders) places << QDir(f).filePath(document);
    if (placedIn >= 0) {
        QCOMPARE(fake.launcher.opened, QList<QUrl>{QUrl::fromLocalFile(places[placedIn])});
        QVERIFY(fake.messages.shown.isEmpty());
    } else {
        QVERIFY(fake.launcher.opened.isEmpty());
        QCOMPARE(fake.messages.shown.size(), 1);
        const MessageRequest shown = fake.messages.last();
        QCOMPARE(shown.text, helpNotFoundText(document, places));
        QCOMPARE(shown.title, QStringLiteral("鸿远科仪-节拍开关仪"));
        QCOMPARE(shown.icon, QMessageBox::Critical);
        // Every place tried is named, in order.
        for (const QString &place : places)
            QVERIFY(shown.text.contains(QDir::toNativeSeparators(place)));
        QVERIFY(shown.text.indexOf(QDir::toNativeSeparators(places[0])) <
                shown.text.indexOf(QDir::toNativeSeparators(places[2])));
    }
}

void TestWindowEdges::helpOpenFailuresAreSaid_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("document");  // empty: the web page
    QTest::newRow("PDF") << "PDF"
                         << "qsx.pdf";
    QTest::newRow("html") << "html"
                          << "jpkgy.htm";
    QTest::newRow("NET") << "NET" << QString();
}

void TestWindowEdges::helpOpenFailuresAreSaid()
{
    QFETCH(QString, item);
    QFETCH(QString, document);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(document);
    if (!document.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    FakePlatform fake;
    fake.launcher.openSucceeds = false;  // no viewer, no browser
    MainWindow w(fake.platform());
    w.helpFolders = QStringList{dir.path()};
    QAction *action = item == QLatin1String("PDF")    ? w.PDF
                      : item == QLatin1String("html") ? w.html
                                                      : w.NET;
    action->trigger();
    QCOMPARE(fake.launcher.opened.size(), 1);
    QCOMPARE(fake.messages.shown.size(), 1);
    QCOMPARE(fake.messages.last().text, document.isEmpty() ? webPageNotOpenedText(product::HelpPage)
                                                           : helpNotOpenedText(path));
    QCOMPARE(fake.messages.last().icon, QMessageBox::Critical);
    QVERIFY(fake.messages.last().text.contains(
        document.isEmpty() ? product::HelpPage : QDir::toNativeSeparators(path)));
}

// ---- insert asks before L60 is pushed out ---------------------------------------------

void TestWindowEdges::insertAsksBeforeDroppingL60_data()
{
    QTest::addColumn<int>("column");  // set to `value` in L60; -1 for none
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("row");  // where the insert happens
    QTest::addColumn<bool>("asked");
    QTest::newRow("L60 empty") << -1 << 0 << 4 << false;
    QTest::newRow("delay hours") << int(DelayHour) << 3 << 4 << true;
    QTest::newRow("output ms") << int(OutTenMs) << 5 << 4 << true;
    QTest::newRow("input") << int(Input1) << 2 << 4 << true;
    QTest::newRow("power-on") << int(PowerOnStart) << 1 << 4 << true;
    QTest::newRow("logic AND only") << int(Logic) << 1 << 4 << true;
    QTest::newRow("clock line") << int(WorkMode) << int(ModeClock) << 4 << true;
    QTest::newRow("output") << int(OutputPort) << 16 << 4 << true;
    QTest::newRow("trigger line only") << int(TriggerRow) << 7 << 4 << false;
    QTest::newRow("loop count only") << int(LoopCount) << 9 << 4 << false;
    QTest::newRow("insert on L60 itself") << int(DelaySec) << 30 << 59 << true;
}

void TestWindowEdges::insertAsksBeforeDroppingL60()
{
    QFETCH(int, column);
    QFETCH(int, value);
    QFETCH(int, row);
    QFETCH(bool, asked);
    for (const bool ok : {false, true}) {
        FakePlatform fake;
        fake.messages.answers = {ok ? QMessageBox::Ok : QMessageBox::Cancel};
        MainWindow w(fake.platform());
        w.table().set(DelayMin, row, 12);
        if (column >= 0) w.table().set(Column(column), 59, value);
        // Move to the line by the page buttons, then put the focus into it.
        for (int p = 0; p < row / SlotCount; ++p) w.pageDown();
        w.ShowPage();
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(w.Text[0][row % SlotCount], &in);
        const ProgramTable before = w.table();

        w.InsertLine();
        if (!asked) {
            QVERIFY(fake.messages.shown.isEmpty());
        } else {
            QCOMPARE(fake.messages.shown, QList<MessageRequest>{InsertQuestion});
        }
        if (asked && !ok) {
            QCOMPARE(w.table(), before);
            QCOMPARE(w.Text[1][row % SlotCount]->text(), QStringLiteral("12"));
        } else {
            QCOMPARE(w.table().get(DelayMin, row), 0);  // the new empty line
            if (row < 59) QCOMPARE(w.table().get(DelayMin, row + 1), 12);
        }
        QCOMPARE(w.modified(), 0);
    }
}

void TestWindowEdges::insertCancelKeepsVisibleEdits()
{
    // L60 filled on the visible page only, not stored yet: the question still
    // comes, and Cancel leaves the edit unstored on the page.
    FakePlatform fake;
    fake.messages.answers = {QMessageBox::Cancel};
    MainWindow w(fake.platform());
    for (int p = 0; p < 5; ++p) w.pageDown();
    QCOMPARE(w.curPage(), 5);
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(w.Text[0][2], &in);
    w.Text[2][9]->setText(QStringLiteral("45"));  // L60 seconds
    w.Text[0][2]->setText(QStringLiteral("9"));   // L53 hours
    const ProgramTable before = w.table();
    w.InsertLine();
    QCOMPARE(fake.messages.shown, QList<MessageRequest>{InsertQuestion});
    QCOMPARE(w.table(), before);
    QCOMPARE(w.table().get(DelaySec, 59), 0);
    QCOMPARE(w.Text[2][9]->text(), QStringLiteral("45"));
    QCOMPARE(w.Text[0][2]->text(), QStringLiteral("9"));
    QCOMPARE(w.curSlot(), 2);

    // Clearing L60 on the page lets the insert go on without a question.
    w.Text[2][9]->setText(QStringLiteral("0"));
    w.InsertLine();
    QCOMPARE(fake.messages.shown.size(), 1);
    QCOMPARE(w.table().get(DelayHour, 52), 0);
    QCOMPARE(w.table().get(DelayHour, 53), 9);
}

QTEST_MAIN(TestWindowEdges)
#include "tst_windowedges.moc"
