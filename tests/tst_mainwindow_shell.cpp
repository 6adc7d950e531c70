// The main window as it starts, ticks and closes.
#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <memory>

#include "app/appsetup.h"
#include "app/mainwindow.h"
#include "app/qtseams.h"
#include "files/settingsfile.h"
#include "support/fakes.h"
#include "support/fixtures.h"

using namespace timer;

// Lets clickHeuristic_data use QList<ButtonState> as a QTest data column.
Q_DECLARE_METATYPE(QList<timer::ButtonState>)

namespace {

// Relative luminance and contrast ratio of two colours, as the accessibility
// guidelines for the web define them.
double luminance(const QColor &c)
{
    auto channel = [](double v) {
        // Each channel is a 0..1 value; below 0.04045 it is scaled linearly, above that by the
        // power curve. White gives luminance 1 and black 0.
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // Dividing the larger by the smaller makes the order of the two colours irrelevant and the
    // result at least 1; black on white gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the darkest pixel of a picture against its background.
double inkContrast(const QImage &picture, const QColor &background)
{
    // Starting from the background means a picture with no darker pixel scores 1, the lowest ratio
    // possible.
    QColor darkest = background;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (luminance(c) < luminance(darkest)) darkest = c;
        }
    return contrast(darkest, background);
}

// The minimum contrast ratio that lineNumbersLegible and progressTextLegible require.
constexpr double Legible = 4.5;

}  // namespace

// Each test builds a MainWindow on a FakePlatform, so message boxes, file choices, mouse state and
// the single-instance check come from the fake and show nothing on screen.
class TestMainWindowShell : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startUpBoxes();
    void startUpLists_data();
    void startUpLists();
    void startUpWindow();
    void captionsAndToolTips_data();
    void captionsAndToolTips();
    void menus();
    void closeQuestion_data();
    void closeQuestion();
    void unsavedWorkAsksBeforeClosing_data();
    void unsavedWorkAsksBeforeClosing();
    void clickHeuristic_data();
    void clickHeuristic();
    void lineNumbersLegible_data();
    void lineNumbersLegible();
    void progressTextLegible();
    void secondInstanceEndsSilently();
    void lockFileGuard();
    void staleLockIsTakenOver();
    void noChineseFont_data();
    void noChineseFont();
};

void TestMainWindowShell::startUpBoxes()
{
    FakePlatform fake;
    MainWindow w(fake.platform());
    QCOMPARE(w.curPage(), 0);
    QCOMPARE(w.curSlot(), 0);
    QCOMPARE(w.curRow(), 0);
    QCOMPARE(w.modified(), 0);
    QCOMPARE(w.Text10->text(), QStringLiteral("1"));
    for (int s = 0; s < SlotCount; ++s) {
        // Text[8] is the column of line numbers, disabled and numbered 1..SlotCount from the top;
        // the other eight fields of each slot start at "0".
        QCOMPARE(w.Text[8][s]->text(), QString::number(s + 1));
        QVERIFY(!w.Text[8][s]->isEnabled());
        for (int f = 0; f < 8; ++f) QCOMPARE(w.Text[f][s]->text(), QStringLiteral("0"));
        QCOMPARE(w.Combo11[s]->currentText(), QStringLiteral("1"));
        QCOMPARE(w.Combo2[s]->currentText(), QStringLiteral("OR"));
        QVERIFY(!w.Check1[s]->isChecked());
        for (QComboBox *box : {w.Combo1[s], w.Combo3[s], w.Combo4[s], w.Combo5[s], w.Combo6[s],
                               w.Combo8[s], w.Combo10[s], w.Combo12[s]}) {
            // Index -1 means nothing is chosen, so these lists start blank.
            QCOMPARE(box->currentIndex(), -1);
            QCOMPARE(box->currentText(), QString());
        }
        QCOMPARE(w.Combo9[s]->currentText(), QStringLiteral("F"));
    }
    QVERIFY(w.Combo9[8]->isHidden());
    QVERIFY(w.Combo9[9]->isHidden());
    QVERIFY(w.ProgressBar1->isHidden());
    QVERIFY(!w.Command3->isEnabled());
    QVERIFY(w.Command13->isHidden());
    QVERIFY(w.Text12->isHidden());
    // The port list offers COM1 to COM18 and starts on the first entry.
    QCOMPARE(w.Combo7->count(), 18);
    QCOMPARE(w.Combo7->currentText(), QStringLiteral("COM1"));
    QCOMPARE(w.Combo7->itemText(17), QStringLiteral("COM18"));
    // The timer ticks every 2000 ms from start-up; tests that drive the window step by step stop
    // it so no tick interferes.
    QVERIFY(w.Timer1->isActive());
    QCOMPARE(w.Timer1->interval(), 2000);
    // The start values store as default lines.
    w.StorePage();
    // StorePage writes the visible page into the table, which must then equal a default-built
    // ProgramTable.
    QCOMPARE(w.table(), ProgramTable());
}

void TestMainWindowShell::startUpLists_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("Combo1") << "Combo1" << signalItems();
    QTest::newRow("Combo2") << "Combo2" << logicItems();
    QTest::newRow("Combo3") << "Combo3" << signalItems();
    QTest::newRow("Combo4") << "Combo4" << signalItems();
    QTest::newRow("Combo5") << "Combo5" << lineItems();
    QTest::newRow("Combo6") << "Combo6" << lineItems();
    QTest::newRow("Combo8") << "Combo8" << outputItems();
    QTest::newRow("Combo9") << "Combo9" << switchTypeItems();
    QTest::newRow("Combo10") << "Combo10" << lineItems();
    QTest::newRow("Combo12") << "Combo12" << workModeItems();
}

void TestMainWindowShell::startUpLists()
{
    QFETCH(QString, box);
    QFETCH(QStringList, items);
    FakePlatform fake;
    MainWindow w(fake.platform());
    for (int s = 0; s < SlotCount; ++s) {
        // The widgets are found by object name, prefix plus "_" plus slot, so those names are part
        // of what this tests.
        auto *combo = w.findChild<QComboBox *>(box + QStringLiteral("_%1").arg(s));
        QVERIFY2(combo, qPrintable(box));
        QStringList actual;
        for (int i = 0; i < combo->count(); ++i) actual << combo->itemText(i);
        QCOMPARE(actual, items);
        // None of these lists can be typed into, unlike Combo11, which startUpWindow checks is
        // editable.
        QVERIFY(!combo->isEditable());
    }
}

void TestMainWindowShell::startUpWindow()
{
    FakePlatform fake;
    MainWindow w(fake.platform());
    QCOMPARE(w.windowTitle(), QStringLiteral("鸿远科仪-节拍开关仪"));
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    // Minimum size equals maximum size, so the window cannot be resized; with no maximize button
    // it stays at this layout.
    QCOMPARE(w.centralWidget()->size(), QSize(1127, 590));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(w.Combo11[0]->isEditable());
    QVERIFY(w.Text[3][0]->isReadOnly());  // milliseconds only through the spinner
    QCOMPARE(w.font().family(), QStringLiteral("宋体"));
    // Start-up must not show any message box.
    QVERIFY(fake.messages.shown.isEmpty());
}

// An empty caption is never checked, because captions are compared only for push buttons; an empty
// tool tip means the widget must have none.
void TestMainWindowShell::captionsAndToolTips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("insert") << "Command9"
                            << "插入"
                            << "插入一行";
    QTest::newRow("page up") << "Command7"
                             << "上页"
                             << "上翻一页";
    QTest::newRow("first") << "Command11"
                           << "首行"
                           << "到首行";
    QTest::newRow("line up") << "Command5"
                             << "上行"
                             << "上移一行";
    QTest::newRow("delete") << "Command10"
                            << "删除"
                            << "删除一行";
    QTest::newRow("page down") << "Command8"
                               << "下页"
                               << "下翻一页";
    QTest::newRow("last") << "Command12"
                          << "末行"
                          << "到程序末行";
    QTest::newRow("line down") << "Command6"
                               << "下行"
                               << "下移一行";
    QTest::newRow("clear") << "Command4"
                           << "清除"
                           << "清除设定的全部数据";
    QTest::newRow("confirm") << "Command1"
                             << "确认"
                             << "确认设置数据";
    QTest::newRow("download") << "Command3"
                              << "下载"
                              << "通过选择的串口下载数据";
    QTest::newRow("exit") << "Command2"
                          << "退出"
                          << "退出系统";
    QTest::newRow("switch types") << "Command14"
                                  << "开关类型设置"
                                  << "进入输入开关类型设置";
    QTest::newRow("scan") << "Command13"
                          << "检测串口"
                          << "";
    QTest::newRow("start row slot 0") << "Combo6_0"
                                      << ""
                                      << "选择启动本行的行号";
    QTest::newRow("start row slot 1") << "Combo6_1"
                                      << ""
                                      << "择启动本行的行号";
    QTest::newRow("X7") << "Combo9_6"
                        << ""
                        << "输入端7类型";
    QTest::newRow("X8") << "Combo9_7"
                        << ""
                        << "输入端X8类型";
    QTest::newRow("ports") << "Text11"
                           << ""
                           << "显示可用的串口号，绿色有效";
    QTest::newRow("port choice") << "Combo7"
                                 << ""
                                 << "设置可用的串口号";
    QTest::newRow("ms") << "Text4_3"
                        << ""
                        << "设置：0-900毫秒";
    QTest::newRow("loop") << "Combo11_9"
                          << ""
                          << "设置本行的循环次数";
}

void TestMainWindowShell::captionsAndToolTips()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);
    FakePlatform fake;
    MainWindow w(fake.platform());
    auto *widget = w.findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    // Only push buttons have their caption checked; every widget has its tool tip compared
    // exactly.
    if (auto *button = qobject_cast<QPushButton *>(widget)) QCOMPARE(button->text(), caption);
    QCOMPARE(widget->toolTip(), toolTip);
}

void TestMainWindowShell::menus()
{
    FakePlatform fake;
    MainWindow w(fake.platform());
    QStringList titles;
    // The menu titles carry padding spaces, which are part of the expected text.
    for (QAction *a : w.menuBar()->actions()) titles << a->text();
    QCOMPARE(titles, (QStringList{"  文件  ", "  编辑  ", "  工具  ", "  帮助  "}));
    const QList<QPair<QAction *, QPair<QString, QString>>> items{
        {w.dk, {"打开", "Ctrl+F"}},
        {w.bc, {"保存", "Ctrl+S"}},
        {w.tc, {"退出", "Ctrl+Q"}},
        {w.dy, {"打印…", "Ctrl+P"}},
        {w.dcpdf, {"导出 PDF…", ""}},
        {w.cx, {"撤销", "Ctrl+Z"}},
        {w.cz, {"重做", "Ctrl+Y"}},
        {w.fzbh, {"复制本行", ""}},
        {w.ztbh, {"粘贴到本行", ""}},
        {w.sbgl, {"设备管理器", ""}},
        {w.jsq, {"计算器", "Ctrl+J"}},
        {w.rl, {"日历", "Ctrl+R"}},
        {w.PDF, {"帮助(PDF格式文件)", "Ctrl+H"}},
        {w.NET, {"帮助（网站资料）", ""}},
        {w.html, {"帮助（本地网页格式）", ""}},
        {w.gy, {"关于", "Ctrl+A"}},
    };
    for (const auto &item : items) {
        QCOMPARE(item.first->text(), item.second.first);
        // PortableText gives the same spelling on every platform, and an action without a shortcut
        // yields an empty string.
        QCOMPARE(item.first->shortcut().toString(QKeySequence::PortableText), item.second.second);
    }
    // The file menu: open, save, a separator, exit; then a separator and the
    // printed sheet.
    const QList<QAction *> file = w.menuBar()->actions().at(0)->menu()->actions();
    QCOMPARE(file.size(), 7);
    QVERIFY(file.at(2)->isSeparator());
    QCOMPARE(file.at(3), w.tc);
    QVERIFY(file.at(4)->isSeparator());
}

void TestMainWindowShell::closeQuestion_data()
{
    QTest::addColumn<int>("modified");
    // answers are queued in the fake message boxes, one per question; NoButton stands for a box
    // closed without a choice.
    QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("closed");
    QTest::newRow("nothing unsaved") << 0 << QList<QMessageBox::StandardButton>{} << 0 << true;
    QTest::newRow("unsaved, Yes") << 1 << QList<QMessageBox::StandardButton>{QMessageBox::Yes} << 1
                                  << true;
    QTest::newRow("unsaved, No") << 1 << QList<QMessageBox::StandardButton>{QMessageBox::No} << 1
                                 << false;
    QTest::newRow("unsaved, box closed")
        << 1 << QList<QMessageBox::StandardButton>{QMessageBox::NoButton} << 1 << false;
}

void TestMainWindowShell::closeQuestion()
{
    QFETCH(int, modified);
    QFETCH(QList<QMessageBox::StandardButton>, answers);
    QFETCH(int, questions);
    QFETCH(bool, closed);
    FakePlatform fake;
    fake.messages.answers = answers;
    MainWindow w(fake.platform());
    w.show();
    // setModified sets the flag directly, so the close question depends only on it here.
    w.setModified(modified);
    // close() returns false when the window refuses the close after a No or a closed box.
    QCOMPARE(w.close(), closed);
    QCOMPARE(fake.messages.shown.size(), questions);
    if (questions) {
        const MessageRequest q = fake.messages.last();
        QCOMPARE(q.text, QStringLiteral("尚未保存设置数据，是否退出？"));
        QCOMPARE(q.title, QStringLiteral("鸿远科仪-节拍开关仪"));
        QCOMPARE(q.icon, QMessageBox::Question);
        QCOMPARE(q.buttons, QMessageBox::Yes | QMessageBox::No);
    }
    QCOMPARE(w.isVisible(), !closed);
    if (!closed) {
        // Still unsaved, and asked again at the next close request.
        QCOMPARE(w.modified(), 1);
        // With Yes queued the second close succeeds, and the count of shown boxes grows by one, so
        // the question was asked again.
        fake.messages.answers = {QMessageBox::Yes};
        QVERIFY(w.close());
        QCOMPARE(fake.messages.shown.size(), questions + 1);
    }
}

namespace {

// The same text closeQuestion checks; counting only boxes with this text leaves out the question
// the delete button asks for itself.
const QString CloseText = QStringLiteral("尚未保存设置数据，是否退出？");

int closeQuestions(const FakeMessageBoxes &messages)
{
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const MessageRequest &m : messages.shown) n += m.text == CloseText;
    return n;
}

// Three used lines on COM2: L1 X1 -> Y1, L2 X2 after 1 h -> Y2, L3 X3 -> Y3.
ProgramTable threeLines()
{
    ProgramTable t;
    for (int r = 0; r < 3; ++r) {
        t.set(Input1, r, r + 1);
        t.set(OutputPort, r, r + 1);
    }
    // L2 holds hour 1, so the "type" edit, which appends "2", turns its hours field into "12".
    t.set(DelayHour, 1, 1);
    return t;
}

}  // namespace

void TestMainWindowShell::unsavedWorkAsksBeforeClosing_data()
{
    QTest::addColumn<QString>("edit");
    // then names an action after the edit (save, open or clear) that sets a new starting point for
    // the comparison.
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("asks");
    QTest::newRow("opened, untouched") << ""
                                       << "" << false;
    QTest::newRow("typing alone") << "type"
                                  << "" << true;
    QTest::newRow("choosing in a list alone") << "choose"
                                              << "" << true;
    QTest::newRow("ticking the box alone") << "tick"
                                           << "" << true;
    QTest::newRow("insert alone") << "insert"
                                  << "" << true;
    QTest::newRow("delete alone") << "delete"
                                  << "" << true;
    QTest::newRow("switch type alone") << "switch"
                                       << "" << true;
    QTest::newRow("port alone") << "port"
                                << "" << true;
    // Typing "2" and then Backspace leaves "1" again, so the work equals what was opened and
    // closing asks nothing.
    QTest::newRow("typed back as it was") << "type back"
                                          << "" << false;
    QTest::newRow("typing, then save") << "type"
                                       << "save" << false;
    QTest::newRow("insert, then save") << "insert"
                                       << "save" << false;
    QTest::newRow("delete, then open") << "delete"
                                       << "open" << false;
    QTest::newRow("typing, then clear") << "type"
                                        << "clear" << false;
    QTest::newRow("port, then open") << "port"
                                     << "open" << false;
}

// Typing, choosing, insert and delete leave Modified at 0; closing still asks
// while the work differs from what was last saved, opened or cleared.
void TestMainWindowShell::unsavedWorkAsksBeforeClosing()
{
    QFETCH(QString, edit);
    QFETCH(QString, then);
    QFETCH(bool, asks);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("three.bin"));
    // The file holds threeLines on COM2; opening it gives the state the later edits are compared
    // with.
    QVERIFY(writeAll(path, settingsFileContent(threeLines(), QStringLiteral("COM2"))));

    FakePlatform fake;
    // fallback answers any box with no queued answer, so the delete's confirmation goes through
    // with Ok.
    fake.messages.fallback = QMessageBox::Ok;  // the delete's own question
    MainWindow w(fake.platform());
    // Stopped so no tick runs during the test; clickHeuristic shows that ticks can set Modified by
    // themselves.
    w.Timer1->stop();
    w.show();
    // Waiting for the window to be exposed lets the simulated mouse and key events reach the
    // widgets.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    fake.files.nextPath = path;
    w.openSettings();
    QCOMPARE(w.table(), threeLines());
    QVERIFY(!w.workUnsaved());

    // The operator works on L2 through the keyboard and the mouse.
    QLineEdit *hours = w.Text[0][1];
    // Clicking L2's hours field makes slot 1 current, so insert and delete act on L2.
    QTest::mouseClick(hours, Qt::LeftButton);
    QCOMPARE(w.curSlot(), 1);
    if (edit == QLatin1String("type") || edit == QLatin1String("type back")) {
        // End puts the cursor after "1", so typing "2" appends and gives "12".
        QTest::keyClick(hours, Qt::Key_End);
        QTest::keyClicks(hours, QStringLiteral("2"));
        QCOMPARE(hours->text(), QStringLiteral("12"));
        if (edit == QLatin1String("type back")) QTest::keyClick(hours, Qt::Key_Backspace);
    } else if (edit == QLatin1String("choose")) {
        w.Combo3[1]->setFocus(Qt::TabFocusReason);
        // Down on a list that shows nothing chosen picks an item, which the check below confirms.
        QTest::keyClick(w.Combo3[1], Qt::Key_Down);
        QVERIFY(w.Combo3[1]->currentIndex() >= 0);
    } else if (edit == QLatin1String("tick")) {
        QTest::mouseClick(w.Check1[1], Qt::LeftButton);
        QVERIFY(w.Check1[1]->isChecked());
    } else if (edit == QLatin1String("insert")) {
        QTest::mouseClick(w.Command9, Qt::LeftButton);
        // The insert on L2 pushes the old L2, with input 2, down to row 2.
        QCOMPARE(w.table().get(Input1, 2), 2);
    } else if (edit == QLatin1String("delete")) {
        QTest::mouseClick(w.Command10, Qt::LeftButton);
        // The delete on L2 brings the old L3, with input 3, up to row 1.
        QCOMPARE(w.table().get(Input1, 1), 3);
    } else if (edit == QLatin1String("switch")) {
        // As the switch type window leaves it when it closes with a change.
        w.Combo9[4]->setCurrentIndex(3);
    } else if (edit == QLatin1String("port")) {
        w.Combo7->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.Combo7, Qt::Key_Down);
        // From COM2, which was read from the file, Down moves to COM3.
        QCOMPARE(w.Combo7->currentText(), QStringLiteral("COM3"));
    }
    QCOMPARE(w.modified(), 0);  // none of these writes Modified

    if (then == QLatin1String("save")) {
        fake.files.nextPath = dir.filePath(QStringLiteral("saved.bin"));
        // Saving to another path also counts as saved, so closing no longer asks.
        w.saveSettings();
    } else if (then == QLatin1String("open")) {
        fake.files.nextPath = path;
        w.openSettings();
    } else if (then == QLatin1String("clear")) {
        w.ClearAll();
    }
    QCOMPARE(w.modified(), 0);
    QCOMPARE(w.workUnsaved(), asks);

    // No keeps the window and the work, and the question comes again.
    const QStringList before = {hours->text(), w.Combo7->currentText(), w.Combo9[4]->currentText()};
    const ProgramTable table = w.table();
    fake.messages.answers = {QMessageBox::No};
    // When nothing differs the window closes without any question; otherwise No keeps it open.
    QCOMPARE(w.close(), !asks);
    QCOMPARE(closeQuestions(fake.messages), asks ? 1 : 0);
    // The window has closed and no question came, so there is nothing more to check.
    if (!asks) return;
    QVERIFY(w.isVisible());
    QCOMPARE((QStringList{hours->text(), w.Combo7->currentText(), w.Combo9[4]->currentText()}),
             before);
    QCOMPARE(w.table(), table);
    fake.messages.answers = {QMessageBox::Yes};
    QVERIFY(w.close());
    // Two close questions in all: the No and then the Yes.
    QCOMPARE(closeQuestions(fake.messages), 2);
}

void TestMainWindowShell::clickHeuristic_data()
{
    using S = ButtonState;
    QTest::addColumn<QList<ButtonState>>("ticks");
    QTest::addColumn<int>("modified");
    QTest::addColumn<int>("counter");
    // Judging by these rows, a tick counts only when both fields are true: released, with only the
    // second field set, never counts, and held never counts again.
    const S press{true, true}, held{true, false}, released{false, true}, idle{false, false};
    QTest::newRow("no click") << QList<S>{idle, idle, idle} << 0 << 0;
    QTest::newRow("one counted press, many ticks")
        << QList<S>{press, idle, held, idle, idle} << 0 << 1;
    QTest::newRow("held through ticks counts once") << QList<S>{press, held, held, held} << 0 << 1;
    QTest::newRow("released between ticks") << QList<S>{released, released, released} << 0 << 0;
    // press, idle, press: the first counted press sets the counter to 1, and the second sets
    // Modified to 1 and resets the counter to 0.
    QTest::newRow("second counted press") << QList<S>{press, idle, press} << 1 << 0;
    // Three presses: the second sets Modified and resets the counter, and the third starts the
    // count again at 1.
    QTest::newRow("third press starts again") << QList<S>{press, press, press} << 1 << 1;
}

void TestMainWindowShell::clickHeuristic()
{
    QFETCH(QList<ButtonState>, ticks);
    FakePlatform fake;
    MainWindow w(fake.platform());
    fake.mouse.states = ticks;
    // Each tick reads the next state from the fake mouse, one query per tick, which the last check
    // confirms.
    for (int i = 0; i < ticks.size(); ++i) w.timerTick();
    // QTEST compares the value with the data column of the same name.
    QTEST(w.modified(), "modified");
    QTEST(w.clickCounter(), "counter");
    QCOMPARE(fake.mouse.queries, ticks.size());
}

void TestMainWindowShell::lineNumbersLegible_data()
{
    QTest::addColumn<QString>("style");
    QTest::newRow("the program's style") << "Windows";
    QTest::newRow("Fusion") << "Fusion";
}

void TestMainWindowShell::lineNumbersLegible()
{
    QFETCH(QString, style);
    // The widget does not take ownership of a style set on it. Declaring the pointer before the
    // window means it is destroyed after the window.
    std::unique_ptr<QStyle> drawn(QStyleFactory::create(style));
    QVERIFY(drawn);
    FakePlatform fake;
    MainWindow w(fake.platform());
    w.Timer1->stop();
    // Five steps down from slot 0 make slot 5 the current line.
    for (int k = 0; k < 5; ++k) w.lineDown();
    QCOMPARE(w.curSlot(), 5);
    // The colour that marks the current line's number box, the only one of the boxes expected to
    // have it.
    const QColor lightBlue(0x98, 0xDF, 0xFE);
    for (int s = 0; s < SlotCount; ++s) {
        QLineEdit *number = w.Text[8][s];
        QVERIFY(!number->isEnabled());
        const QPalette &p = number->palette();
        const QColor base = p.color(QPalette::Disabled, QPalette::Base);
        QCOMPARE(base == lightBlue, s == 5);  // the highlight keeps its colour
        // The number boxes are disabled, so the disabled text and base colours are the ones that
        // are drawn.
        QVERIFY2(contrast(p.color(QPalette::Disabled, QPalette::Text), base) >= Legible,
                 qPrintable(QStringLiteral("L%1").arg(s + 1)));
    }
    // As drawn: the line number of the current line on its light blue.
    QLineEdit *current = w.Text[8][5];
    current->setStyle(drawn.get());
    // Two digits give the picture enough ink for inkContrast to measure.
    current->setText(QStringLiteral("58"));
    const QImage picture = current->grab().toImage();
    // A pixel at mid-width, three rows from the top, lies above the digits, so it shows whether
    // this style really fills the box with the light blue.
    QCOMPARE(picture.pixelColor(picture.width() / 2, 3), lightBlue);
    // The darkest pixel of the drawn digits must stand at least 4.5 times clear of the light blue.
    QVERIFY(inkContrast(picture, lightBlue) >= Legible);
}

void TestMainWindowShell::progressTextLegible()
{
    FakePlatform fake;
    MainWindow w(fake.platform());
    const QPalette &p = w.ProgressBar1->palette();
    const QColor fill = p.color(QPalette::Highlight);
    // Over the fill, and for the styles that draw the whole text in one colour
    // while the fill passes under it, the ordinary text colours as well.
    for (QPalette::ColorRole text :
         {QPalette::HighlightedText, QPalette::Text, QPalette::WindowText})
        QVERIFY2(contrast(p.color(text), fill) >= Legible, qPrintable(QString::number(text)));
    // The text colours must also be legible on the window colour, where the bar is not filled.
    for (QPalette::ColorRole text : {QPalette::Text, QPalette::WindowText})
        QVERIFY(contrast(p.color(text), p.color(QPalette::Window)) >= Legible);
}

void TestMainWindowShell::secondInstanceEndsSilently()
{
    FakePlatform fake;
    // The fake single-instance check reports another running instance, so the window must end at
    // start-up without a timer, a box or being shown.
    fake.instance.another = true;
    MainWindow w(fake.platform());
    QVERIFY(w.endedAtStartUp());
    QVERIFY(!w.Timer1->isActive());
    QVERIFY(fake.messages.shown.isEmpty());
    QVERIFY(!w.isVisible());

    // A fresh fake reports no other instance, so a normal start is not taken for a second one.
    FakePlatform alone;
    MainWindow first(alone.platform());
    QVERIFY(!first.endedAtStartUp());
}

void TestMainWindowShell::lockFileGuard()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance.lock"));
    {
        // The lock is held for the guard's lifetime; the second guard on the same path sees it
        // taken.
        LockFileInstanceGuard first(path);
        QVERIFY(!first.anotherInstanceRunning());
        LockFileInstanceGuard second(path);
        QVERIFY(second.anotherInstanceRunning());
    }
    // The first instance has ended: the next one starts.
    LockFileInstanceGuard third(path);
    QVERIFY(!third.anotherInstanceRunning());
}

void TestMainWindowShell::staleLockIsTakenOver()
{
    // A lock left by an instance that crashed: its process is gone.
    QProcess gone;
#ifdef Q_OS_WIN
    gone.start(QStringLiteral("cmd.exe"), {QStringLiteral("/c"), QStringLiteral("exit")});
#else
    gone.start(QStringLiteral("sleep"), {QStringLiteral("0.1")});
#endif
    QVERIFY(gone.waitForStarted());
    // The id is read before the process finishes, because QProcess reports 0 once the process is
    // no longer running.
    const qint64 deadPid = gone.processId();
    QVERIFY(gone.waitForFinished());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance.lock"));
    // The lock as this system writes it (the host line is the computer name
    // on Windows, the host name elsewhere), with the dead process's id.
    QByteArray written;
    {
        // QLockFile writes the lock in its own layout; reading it back gives the exact format, and
        // unlocking at the end of the block removes the file, as the next check confirms.
        QLockFile own(path);
        QVERIFY(own.tryLock(0));
        QFile lock(path);
        QVERIFY(lock.open(QIODevice::ReadOnly));
        written = lock.readAll();
    }
    QVERIFY(!QFileInfo::exists(path));
    // The first line, up to the first newline, is the process id; it is replaced by the dead
    // process's id and the rest is kept as written.
    written = QByteArray::number(deadPid) + written.mid(written.indexOf('\n'));
    QFile lock(path);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(written);
    lock.close();
    // The lock names a process that no longer runs, so the guard must take it over and report no
    // other instance.
    LockFileInstanceGuard guard(path);
    QVERIFY(!guard.anotherInstanceRunning());
}

void TestMainWindowShell::noChineseFont_data()
{
    QTest::addColumn<bool>("hasChineseFont");
    QTest::newRow("a Chinese font installed") << true;
    QTest::newRow("Latin fonts only") << false;
}

// Without a Chinese font the window's texts would all be blank: a box in
// English (readable with any font) and a line in both languages on standard
// error say why and what to install.
void TestMainWindowShell::noChineseFont()
{
    QFETCH(bool, hasChineseFont);
    FakeMessageBoxes boxes;
    QString errors;
    QTextStream err(&errors);
    // The return value says whether a warning was given, so it is true exactly when no Chinese
    // font is present.
    QCOMPARE(warnIfNoChineseFont(hasChineseFont, boxes, err), !hasChineseFont);
    if (hasChineseFont) {
        QVERIFY(boxes.shown.isEmpty());
        QVERIFY(errors.isEmpty());
        return;
    }
    QCOMPARE(boxes.shown.size(), 1);
    const MessageRequest said = boxes.last();
    QVERIFY2(said.text.startsWith(QStringLiteral("No font that can show Chinese was found. Install "
                                                 "fonts-wqy-zenhei (Debian)")),
             qPrintable(said.text));
    for (const QString &text : {said.text, said.title})
        for (const QChar ch : text) QVERIFY2(ch.unicode() < 0x80, qPrintable(text));
    // Standard error repeats the English box text and adds a Chinese line.
    QVERIFY(errors.contains(said.text));
    QVERIFY(errors.contains(QStringLiteral("找不到能显示中文的字体")));
}

// QTEST_MAIN creates a full QApplication, which the widgets of these tests need.
QTEST_MAIN(TestMainWindowShell)
#include "tst_mainwindow_shell.moc"
