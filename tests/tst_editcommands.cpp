// Insert, delete, clear, the table checks and confirm on the real main window.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "app/mainwindow.h"
#include "support/fakes.h"
#include "support/fixtures.h"

using namespace timer;

namespace {

enum class Edit { Insert, Delete };

const MessageRequest DeleteQuestion{QStringLiteral("请确认，是否真的删除当前行数据！"),
                                    QStringLiteral("数据安全提示"), QMessageBox::NoIcon,
                                    QMessageBox::Ok | QMessageBox::Cancel};
const MessageRequest InsertQuestion{QStringLiteral("请确认，是否真的插入一行并删除第60行数据！"),
                                    QStringLiteral("数据安全提示"), QMessageBox::NoIcon,
                                    QMessageBox::Ok | QMessageBox::Cancel};
const MessageRequest ClearQuestion{QStringLiteral("尚未保存数据，确认将清除全部数据！"),
                                   QStringLiteral("数据安全提示"), QMessageBox::NoIcon,
                                   QMessageBox::Ok | QMessageBox::Cancel};
const MessageRequest ConfirmDone{QStringLiteral("设置数据已处理完毕，可以下载数据！"),
                                 QStringLiteral("确认提示！"), QMessageBox::Information,
                                 QMessageBox::Ok};
const MessageRequest BuzzerWarning{QStringLiteral("不建议多行同时设置蜂鸣器输出！但允许使用。"),
                                   QStringLiteral("蜂鸣器设置提示！"), QMessageBox::Critical,
                                   QMessageBox::Ok};

// Every line holds data; DelayHour is its line number.
ProgramTable fullTable()
{
    ProgramTable t;
    for (int r = 0; r < RowCount; ++r) {
        t.set(DelayHour, r, r + 1);
        t.set(DelayMin, r, r % 60);
        t.set(Input1, r, r % 16 + 1);
        t.set(OutputPort, r, r % 17);
        t.set(LoopCount, r, 1000 + r);
    }
    for (int k = 0; k < SwitchInputCount; ++k) t.setInputType(k, uint8_t(k % 4));
    return t;
}

// A window whose timer stays out of the way.
struct Window {
    FakePlatform fake;
    MainWindow w{fake.platform()};
    Window() { w.Timer1->stop(); }

    // Shows the table and makes line n (1..60) the current line with the
    // window's own moves.
    void goTo(int n)
    {
        w.ShowPage();
        w.firstLine();
        for (int p = 0; p < (n - 1) / SlotCount; ++p) w.pageDown();
        for (int s = 0; s < (n - 1) % SlotCount; ++s) w.lineDown();
        QCOMPARE(w.curPage() * SlotCount + w.curSlot(), n - 1);
    }

    // One press counted by the click heuristic, without a port scan at the tick.
    bool countOnePress()
    {
        QWidget *surface = w.centralWidget();
        for (int y = 0; y < surface->height(); y += 3) {
            for (int x = 0; x < surface->width(); x += 3) {
                if (surface->childAt(x, y)) continue;
                QMouseEvent move(QEvent::MouseMove, QPointF(x, y),
                                 surface->mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::NoButton,
                                 Qt::NoModifier);
                QCoreApplication::sendEvent(surface, &move);
                if (w.mouseOverForm() != 1) return false;
                fake.mouse.states = {ButtonState{true, true}};
                w.timerTick();
                return w.clickCounter() == 1;
            }
        }
        return false;
    }
};

}  // namespace

Q_DECLARE_METATYPE(Edit)

class TestEditCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void insertAndDelete_data();
    void insertAndDelete();
    void deleteCancelStoresNothing();
    void clear_data();
    void clear();
    void validationOutcome_data();
    void validationOutcome();
    void checkTakesOperatorToFault_data();
    void checkTakesOperatorToFault();
};

void TestEditCommands::insertAndDelete_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("line");         // current line
    QTest::addColumn<int>("edited");       // a line of the page edited in its box, not stored
    QTest::addColumn<int>("editedAfter");  // where that line is afterwards; 0: gone
    QTest::addColumn<int>("modified");

    QTest::newRow("insert on L1") << Edit::Insert << 1 << 3 << 4 << 1;
    QTest::newRow("insert on L5, edit before") << Edit::Insert << 5 << 2 << 2 << 0;
    QTest::newRow("insert on L5, edit after") << Edit::Insert << 5 << 10 << 11 << 1;
    QTest::newRow("insert on L60") << Edit::Insert << 60 << 59 << 59 << 1;
    QTest::newRow("delete on L1") << Edit::Delete << 1 << 3 << 2 << 1;
    QTest::newRow("delete on L5, edit on L5") << Edit::Delete << 5 << 5 << 0 << 0;
    QTest::newRow("delete on L5, edit after") << Edit::Delete << 5 << 6 << 5 << 1;
    QTest::newRow("delete on L60") << Edit::Delete << 60 << 51 << 51 << 1;
}

void TestEditCommands::insertAndDelete()
{
    QFETCH(Edit, edit);
    QFETCH(int, line);
    QFETCH(int, edited);
    QFETCH(int, editedAfter);
    QFETCH(int, modified);

    Window win;
    MainWindow &w = win.w;
    w.table() = fullTable();
    win.goTo(line);
    const int page = w.curPage(), slot = w.curSlot();
    w.setModified(modified);
    // An edit the table has not seen yet: the command must store it first.
    w.Text[0][(edited - 1) % SlotCount]->setText(QStringLiteral("150"));
    win.fake.messages.answers = {QMessageBox::Ok};

    if (edit == Edit::Insert)
        w.InsertLine();
    else
        w.DeleteLine();

    const ProgramTable &t = w.table();
    if (edit == Edit::Insert) {
        // The full table's L60 is pushed out: the operator was asked first.
        QCOMPARE(win.fake.messages.shown, QList<MessageRequest>{InsertQuestion});
        QVERIFY(t.isEmptyLine(line - 1));
    } else {
        QCOMPARE(win.fake.messages.shown, QList<MessageRequest>{DeleteQuestion});
        QVERIFY(t.isEmptyLine(RowCount - 1));
    }
    for (int r = 0; r < RowCount; ++r) QCOMPARE(t.get(DelayHour, r) == 150, r == editedAfter - 1);

    // The cursor stays; CurRow names the current line; Modified is untouched.
    QCOMPARE(w.curPage(), page);
    QCOMPARE(w.curSlot(), slot);
    QCOMPARE(w.curRow(), line - 1);
    QCOMPARE(w.modified(), modified);
    // The page is shown again from the table: the current line is the new
    // empty line (insert) or the one that followed the deleted line.
    QCOMPARE(w.Text[8][slot]->text(), QString::number(line));
    QCOMPARE(w.Text[0][slot]->text(), QString::number(t.get(DelayHour, line - 1)));
    QCOMPARE(w.Combo11[slot]->currentText(), QString::number(t.get(LoopCount, line - 1)));
    if (edit == Edit::Insert || line == 60) {
        QCOMPARE(w.Text[0][slot]->text(), QStringLiteral("0"));
        QCOMPARE(w.Combo11[slot]->currentText(), QStringLiteral("1"));
        QCOMPARE(w.Combo1[slot]->currentText(), QStringLiteral(" "));
    }
    // Storing the page shown changes nothing.
    const ProgramTable shown = t;
    w.StorePage();
    QCOMPARE(w.table(), shown);
}

void TestEditCommands::deleteCancelStoresNothing()
{
    Window win;
    MainWindow &w = win.w;
    w.table() = fullTable();
    win.goTo(25);
    w.lineUp();  // CurRow now out of step with the line shown: -1
    w.lineDown();
    w.setModified(1);
    const ProgramTable before = w.table();
    w.Text[0][4]->setText(QStringLiteral("77"));  // an unstored edit on the current line
    w.Combo12[7]->setCurrentIndex(ModeBuzzer);
    win.fake.messages.answers = {QMessageBox::Cancel};

    w.DeleteLine();

    QCOMPARE(win.fake.messages.shown, QList<MessageRequest>{DeleteQuestion});
    QCOMPARE(w.table(), before);
    QCOMPARE(w.Text[0][4]->text(), QStringLiteral("77"));
    QCOMPARE(w.Combo12[7]->currentIndex(), int(ModeBuzzer));
    QCOMPARE(w.curPage(), 2);
    QCOMPARE(w.curSlot(), 4);
    QCOMPARE(w.curRow(), -1);
    QCOMPARE(w.modified(), 1);
}

void TestEditCommands::clear_data()
{
    // What makes the work unsaved: the flag, values typed on the page (which
    // never set the flag), another port chosen.
    QTest::addColumn<int>("modified");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<bool>("portChanged");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("cleared");

    QTest::newRow("nothing unsaved: no question")
        << 0 << false << false << QMessageBox::Cancel << false << true;
    QTest::newRow("flag set, OK") << 1 << true << false << QMessageBox::Ok << true << true;
    QTest::newRow("flag set, Cancel") << 1 << true << false << QMessageBox::Cancel << true << false;
    QTest::newRow("typed only, OK") << 0 << true << false << QMessageBox::Ok << true << true;
    QTest::newRow("typed only, Cancel")
        << 0 << true << false << QMessageBox::Cancel << true << false;
    QTest::newRow("port changed only, Cancel")
        << 0 << false << true << QMessageBox::Cancel << true << false;
}

void TestEditCommands::clear()
{
    QFETCH(int, modified);
    QFETCH(bool, typed);
    QFETCH(bool, portChanged);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, asked);
    QFETCH(bool, cleared);

    QTemporaryDir dir;
    Window win;
    MainWindow &w = win.w;
    w.table() = fullTable();
    win.goTo(34);
    // The full table is the saved work.
    win.fake.files.nextPath = dir.filePath(QStringLiteral("saved.bin"));
    w.saveSettings();
    QCOMPARE(w.modified(), 0);
    win.fake.messages.shown.clear();
    w.lineUp();  // CurRow now out of step with the line shown: -1
    w.lineDown();
    if (!win.countOnePress()) QFAIL("could not count a press");
    w.setModified(modified);
    const ProgramTable before = w.table();
    if (typed) {
        // Unstored edits on the page shown.
        w.Text[0][3]->setText(QStringLiteral("99"));
        w.Combo4[6]->setCurrentIndex(5);  // "X5"
        w.Check1[2]->setChecked(true);
        w.Combo9[1]->setCurrentIndex(SwitchHigh);
    }
    if (portChanged) w.Combo7->setCurrentIndex(w.Combo7->findText(QStringLiteral("COM4")));
    win.fake.messages.answers = {answer};

    const bool result = w.ClearAll();

    QCOMPARE(result, cleared);
    QCOMPARE(win.fake.messages.shown,
             asked ? QList<MessageRequest>{ClearQuestion} : QList<MessageRequest>{});
    if (cleared) {
        QCOMPARE(w.table(), ProgramTable());
        QCOMPARE(w.curPage(), 0);
        QCOMPARE(w.curSlot(), 0);
        QCOMPARE(w.curRow(), 0);
        QCOMPARE(w.modified(), 0);
        QCOMPARE(w.clickCounter(), 0);
        // Page 1 of the empty table, L1 current, X1..X8 "F".
        QCOMPARE(w.Text10->text(), QStringLiteral("1"));
        for (int s = 0; s < SlotCount; ++s) {
            QCOMPARE(w.Text[8][s]->text(), QString::number(s + 1));
            for (int f = 0; f < 8; ++f) QCOMPARE(w.Text[f][s]->text(), QStringLiteral("0"));
            QCOMPARE(w.Combo11[s]->currentText(), QStringLiteral("1"));
            QCOMPARE(w.Combo2[s]->currentText(), QStringLiteral("OR"));
            QVERIFY(!w.Check1[s]->isChecked());
            for (QComboBox *box : {w.Combo1[s], w.Combo3[s], w.Combo4[s], w.Combo5[s], w.Combo6[s],
                                   w.Combo8[s], w.Combo10[s]})
                QCOMPARE(box->currentText().trimmed(), QString());
            QCOMPARE(w.Combo12[s]->currentText().trimmed(), QString());
        }
        for (int k = 0; k < SwitchInputCount; ++k)
            QCOMPARE(w.Combo9[k]->currentText(), QStringLiteral("F"));
        // What is shown stores as the empty table.
        w.StorePage();
        QCOMPARE(w.table(), ProgramTable());
        // Nothing is unsaved now: leaving asks nothing.
        win.fake.messages.shown.clear();
        QVERIFY(w.close());
        QVERIFY(win.fake.messages.shown.isEmpty());
    } else {
        // Cancel changes nothing at all.
        QCOMPARE(w.table(), before);
        QCOMPARE(w.curPage(), 3);
        QCOMPARE(w.curSlot(), 3);
        QCOMPARE(w.curRow(), -1);
        QCOMPARE(w.modified(), modified);
        QCOMPARE(w.clickCounter(), 1);
        QCOMPARE(w.Text10->text(), QStringLiteral("4"));
        QCOMPARE(w.Combo7->currentText(),
                 portChanged ? QStringLiteral("COM4") : QStringLiteral("COM1"));
        if (typed) {
            QCOMPARE(w.Text[0][3]->text(), QStringLiteral("99"));
            QCOMPARE(w.Combo4[6]->currentText(), QStringLiteral("X5"));
            QVERIFY(w.Check1[2]->isChecked());
            QCOMPARE(w.Combo9[1]->currentText(), QStringLiteral("H"));
            // The edits are still there to be stored.
            w.StorePage();
            QCOMPARE(w.table().get(DelayHour, 33), 99);
            QCOMPARE(w.table().get(StopSource, 36), 5);
            QCOMPARE(w.table().get(PowerOnStart, 32), 1);
            QCOMPARE(int(w.table().inputType(1)), int(SwitchHigh));
        }
        // Leaving still warns about unsaved data.
        win.fake.messages.shown.clear();
        win.fake.messages.answers = {QMessageBox::No};
        QVERIFY(!w.close());
        QCOMPARE(win.fake.messages.shown.size(), 1);
        QCOMPARE(win.fake.messages.shown[0].text, QStringLiteral("尚未保存设置数据，是否退出？"));
    }
}

void TestEditCommands::validationOutcome_data()
{
    QTest::addColumn<QString>("setup");  // what is chosen in the boxes of page 1, not stored
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<MessageRequest>>("checkMessages");
    QTest::addColumn<bool>("command1");  // enabled after ValidateTable
    QTest::addColumn<bool>("command3");

    QTest::newRow("passed") << "" << 0 << QList<MessageRequest>{} << true << false;
    QTest::newRow("buzzer warning")
        << "buzzers" << 0 << QList<MessageRequest>{BuzzerWarning} << false << true;
    QTest::newRow("broken rule")
        << "stop" << 1
        << QList<MessageRequest>{{QStringLiteral("第3行：启动输入端1与停止输入端不能相同！"),
                                  QStringLiteral("启动输入端与停止收入端冲突"),
                                  QMessageBox::Critical, QMessageBox::Ok}}
        << true << true;
}

void TestEditCommands::validationOutcome()
{
    QFETCH(QString, setup);
    QFETCH(int, status);
    QFETCH(QList<MessageRequest>, checkMessages);
    QFETCH(bool, command1);
    QFETCH(bool, command3);

    for (bool viaConfirm : {false, true}) {
        Window win;
        MainWindow &w = win.w;
        if (setup == QLatin1String("buzzers")) {
            w.Combo12[0]->setCurrentIndex(ModeBuzzer);
            w.Combo12[1]->setCurrentIndex(ModeBuzzer);
        } else if (setup == QLatin1String("stop")) {
            w.Combo1[2]->setCurrentIndex(3);  // "X3"
            w.Combo4[2]->setCurrentIndex(3);
            w.Text[2][2]->setText(QStringLiteral("5"));
        }
        w.Command1->setEnabled(true);
        w.Command3->setEnabled(true);
        // While a message is up, both buttons are off.
        int shownWithButtonsOn = 0;
        win.fake.messages.onShow = [&](const MessageRequest &) {
            if (w.Command1->isEnabled() || w.Command3->isEnabled()) ++shownWithButtonsOn;
        };

        if (viaConfirm) {
            w.confirm();
            QList<MessageRequest> expected = checkMessages;
            if (status == 0) expected << ConfirmDone;
            QCOMPARE(win.fake.messages.shown, expected);
            // Whatever the outcome, confirm leaves both buttons on.
            QVERIFY(w.Command1->isEnabled());
            QVERIFY(w.Command3->isEnabled());
            QCOMPARE(shownWithButtonsOn, status == 0 ? 1 : 0);  // only the success message
        } else {
            QCOMPARE(w.ValidateTable(), status);
            QCOMPARE(win.fake.messages.shown, checkMessages);
            QCOMPARE(w.Command1->isEnabled(), command1);
            QCOMPARE(w.Command3->isEnabled(), command3);
            QCOMPARE(shownWithButtonsOn, 0);
        }
        QCOMPARE(w.modified(), 1);
        // The check stored the page and changed nothing else.
        QCOMPARE(w.table().get(WorkMode, 0),
                 setup == QLatin1String("buzzers") ? int(ModeBuzzer) : 0);
        QCOMPARE(w.table().get(StopSource, 2), setup == QLatin1String("stop") ? 3 : 0);
        // A broken rule makes its line (L3) the current line; otherwise the cursor stays.
        QCOMPARE(w.curPage(), 0);
        QCOMPARE(w.curSlot(), setup == QLatin1String("stop") ? 2 : 0);
    }
}

void TestEditCommands::checkTakesOperatorToFault_data()
{
    QTest::addColumn<QString>("table");  // tableFrom()
    QTest::addColumn<int>("line");       // the line the message names
    QTest::addColumn<QString>("box");    // the column whose box takes the focus

    QTest::newRow("1 stop equals input 1")
        << "L12 Input1=X3 StopSource=X3 DelaySec=5" << 12 << "Input1";
    QTest::newRow("2a same inputs") << "L27 Input1=X3 Input2=X3 DelaySec=5" << 27 << "Input1";
    QTest::newRow("2b AND without input 1") << "L59 Input2=X3 Logic=1 DelaySec=5" << 59 << "Input1";
    QTest::newRow("2b AND without input 2") << "L10 Input1=X3 Logic=1 DelaySec=5" << 10 << "Input2";
    QTest::newRow("4a input without effect") << "L1 Input1=X3" << 1 << "Input1";
    QTest::newRow("4a power-on alone") << "L33 PowerOnStart=1" << 33 << "PowerOnStart";
    QTest::newRow("4a clock alone") << "L45 WorkMode=时钟" << 45 << "WorkMode";
    QTest::newRow("4b pulse with delay")
        << "L18 Input1=X1 WorkMode=脉冲 DelaySec=2 OutSec=5 OutputPort=2 LoopCount=100" << 18
        << "DelaySec";
    QTest::newRow("4c pulse without count")
        << "L22 Input1=X1 WorkMode=脉冲 OutputPort=2 LoopCount=100" << 22 << "OutHour";
    QTest::newRow("4d pulse without output")
        << "L40 Input1=X1 WorkMode=脉冲 OutTenMs=1 LoopCount=100" << 40 << "OutputPort";
    QTest::newRow("4e pulse at 29 Hz")
        << "L50 Input1=X1 WorkMode=脉冲 OutHour=1 OutputPort=2 LoopCount=29" << 50 << "LoopCount";
    QTest::newRow("5 triggers itself")
        << "L13 Input1=X1 DelaySec=1 TriggerRow=L13" << 13 << "TriggerRow";
    QTest::newRow("5 starts itself") << "L58 Input1=X1 DelaySec=1 StartRow=L58" << 58 << "StartRow";
    QTest::newRow("6 output without timer")
        << "L20 Input1=X1 DelaySec=1 OutputPort=3" << 20 << "OutHour";
    QTest::newRow("7a no input") << "L31 DelaySec=1" << 31 << "Input1";
    QTest::newRow("7b empty line triggered")
        << "L3 Input1=X1 DelaySec=1 TriggerRow=L44" << 44 << "DelayHour";
    QTest::newRow("7c empty line aborted")
        << "L3 Input1=X1 DelaySec=1 AbortRow=L9" << 9 << "DelayHour";
}

// After a failed check the operator answers the message, then finds the page
// with the line it names, that line current and the keyboard in its box.
void TestEditCommands::checkTakesOperatorToFault()
{
    QFETCH(QString, table);
    QFETCH(int, line);
    QFETCH(QString, box);

    Window win;
    MainWindow &w = win.w;
    const ProgramTable program = tableFrom(table);
    w.table() = program;
    w.ShowPage();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    const int page = (line - 1) / SlotCount, slot = (line - 1) % SlotCount;
    QLineEdit *pageBox = w.Text10;
    Column column = PowerOnStart;
    for (const ColumnInfo &info : columnInfos())
        if (box == QLatin1String(info.name)) column = info.column;
    const QString boxName =
        QStringLiteral("%1_%2").arg(QLatin1String(columnInfo(column).box)).arg(slot);

    // The operator works on L6, then on the last page, when each check runs.
    struct Start {
        QPushButton *button;
        int line;
    };
    for (const Start &start : {Start{w.Command1, 6}, Start{w.Command3, 60}}) {
        QTest::mouseClick(w.Command11, Qt::LeftButton);  // 首行
        for (int p = 0; p < (start.line - 1) / SlotCount; ++p)
            QTest::mouseClick(w.Command8, Qt::LeftButton);  // 下页
        QLineEdit *startBox = w.Text[0][(start.line - 1) % SlotCount];
        QTest::mouseClick(startBox, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), startBox);
        QCOMPARE(w.curPage() * SlotCount + w.curSlot(), start.line - 1);

        // While the message is up, nothing has moved yet.
        int shownOnLine = -1;
        win.fake.messages.onShow = [&](const MessageRequest &) {
            shownOnLine = w.curPage() * SlotCount + w.curSlot() + 1;
        };
        win.fake.messages.shown.clear();
        QVERIFY(start.button->isEnabled());
        QTest::mouseClick(start.button, Qt::LeftButton);

        QCOMPARE(win.fake.messages.shown.size(), 1);  // the rule's message, nothing after it
        const MessageRequest told = win.fake.messages.shown.first();
        QVERIFY2(told.text.startsWith(QStringLiteral("第%1行").arg(line)), qPrintable(told.text));
        QCOMPARE(told.icon, QMessageBox::Critical);
        QCOMPARE(shownOnLine, start.line);

        QCOMPARE(w.curPage(), page);
        QCOMPARE(pageBox->text(), QString::number(page + 1));
        QCOMPARE(w.curSlot(), slot);
        QCOMPARE(w.Text[8][slot]->text(), QString::number(line));
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        if (qobject_cast<QComboBox *>(focus->parentWidget()))
            focus = focus->parentWidget();  // the editable loop box's editor
        QCOMPARE(focus->objectName(), boxName);
        QVERIFY(focus->isVisible());
        // The check changed nothing in the table.
        QCOMPARE(w.table(), program);
        QVERIFY(w.Command1->isEnabled());
        QVERIFY(w.Command3->isEnabled());
    }
}

QTEST_MAIN(TestEditCommands)
#include "tst_editcommands.moc"
