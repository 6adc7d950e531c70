// The input switch type window Form3, alone and as Command14 opens it.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include "app/mainwindow.h"
#include "files/settingsfile.h"
#include "support/fakes.h"
#include "switchtypes/form3.h"

using namespace timer;

namespace {

const QString Caption = QStringLiteral("输入开关类型设置");
const MessageRequest CloseQuestion{QStringLiteral("尚未保存设置数据，是否退出？"), Caption,
                                   QMessageBox::Question, QMessageBox::Yes | QMessageBox::No};
const MessageRequest SavedNotice{QStringLiteral(" 设置数据保存完毕！     "),
                                 QStringLiteral("保存提示！"), QMessageBox::Information,
                                 QMessageBox::Ok};

// The texts and colours of the four indicator columns.
const char *const IndicatorTexts[4] = {"前沿", "后沿", "低电平", "高电平"};
const QColor IndicatorColours[4] = {QColor(0xFF, 0xFF, 0x80), QColor(0x80, 0xFF, 0x80),
                                    QColor(0x98, 0xDF, 0xFE), QColor(0xFF, 0x00, 0x00)};

// Stand-ins for the main window's Combo9(0)..Combo9(7), with a Form3 on them.
struct Fixture {
    QWidget owner;
    Form3::MainTypeBoxes boxes{};
    FakeMessageBoxes messages;
    std::unique_ptr<Form3> form;

    explicit Fixture(const QStringList &shown = QStringList(8, QStringLiteral("F")))
    {
        for (int k = 0; k < SwitchRowCount; ++k) {
            boxes[k] = new QComboBox(&owner);
            boxes[k]->addItems(switchTypeItems());
            boxes[k]->setCurrentIndex(boxes[k]->findText(shown.value(k)));
        }
    }
    Form3 &open()
    {
        form = std::make_unique<Form3>(boxes, &messages);
        return *form;
    }
    QStringList mainLetters() const
    {
        QStringList letters;
        for (QComboBox *box : boxes) letters << box->currentText();
        return letters;
    }
};

// The column whose indicator row i shows, -1 for none; fails on two.
int shownColumn(const Form3 &form, int i)
{
    int shown = -1;
    for (int c = 0; c < 4; ++c) {
        if (form.Indicator[c][i]->isHidden()) {
            if (!form.Indicator[c][i]->text().isEmpty()) return -2;
            continue;
        }
        if (shown != -1) return -2;
        shown = c;
    }
    return shown;
}

}  // namespace

class TestSwitchTypes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controlsAndPreset();
    void indicators_data();
    void indicators();
    void indicatorMovesWithinOneTick();
    void closeWithoutSavingAsks_data();
    void closeWithoutSavingAsks();
    void saveWritesMainBoxesAndConfirmsOnce();
    void saveThenChangeThenCloseLosesTheChange();
    void closeRightAfterSaveShowsNoConfirmation();
    void waveformsAreDrawn();
    void command14OpensAFreshPresetWindow();
    void mainTimerTicksWhileOpen();
    void lettersReachInputTypesAndSettingsFile();
};

void TestSwitchTypes::controlsAndPreset()
{
    Fixture f({"F", "B", "L", "H", "H", "L", "B", QString()});
    f.boxes[7]->setCurrentIndex(-1);
    Form3 &form = f.open();

    QCOMPARE(form.objectName(), QStringLiteral("Form3"));
    QCOMPARE(form.windowTitle(), Caption);
    QVERIFY(form.isModal());
    QCOMPARE(form.size(), QSize(753, 358));  // 11295 x 5370 twips
    QCOMPARE(form.saveState(), 1);
    QCOMPARE(form.Timer1->interval(), 200);
    QVERIFY(form.Timer1->isActive());
    QCOMPARE(form.Command2->text(), QStringLiteral("保存"));
    QCOMPARE(form.Command1->text(), QStringLiteral("退出"));
    QCOMPARE(form.Frame1->title(), QStringLiteral("开关类型设置"));
    QCOMPARE(form.Frame1->size(), QSize(593, 321));  // 8895 x 4815 twips
    for (const char *name :
         {"Command1", "Command2", "Timer1", "Combo1_0", "Combo1_7", "Text1_0", "Text4_7", "Frame1"})
        QVERIFY2(form.findChild<QObject *>(QLatin1String(name)), name);
    QStringList labels;
    for (QLabel *l : form.findChildren<QLabel *>()) labels << l->text();
    for (const char *text :
         {"类型", "前沿触发", "后沿触发", "低电平有效", "高电平有效", "默认为前沿(F)", "X1", "X8"})
        QVERIFY2(labels.contains(QString::fromUtf8(text)), text);

    const QStringList expected{"F", "B", "L", "H", "H", "L", "B", QString()};
    for (int i = 0; i < SwitchRowCount; ++i) {
        QCOMPARE(form.Combo1[i]->toolTip(), QStringLiteral("设置X%1开关类型").arg(i + 1));
        QCOMPARE(form.Combo1[i]->count(), 4);
        QCOMPARE(form.Combo1[i]->itemText(3), QStringLiteral("H"));
        QCOMPARE(form.Combo1[i]->currentText(), expected[i]);
    }
    QCOMPARE(form.Combo1[7]->currentIndex(), -1);
    // Rows 480 twips (32 pixels) apart.
    QCOMPARE(form.Combo1[1]->y() - form.Combo1[0]->y(), 32);
    QVERIFY(f.messages.shown.isEmpty());
}

void TestSwitchTypes::indicators_data()
{
    QTest::addColumn<int>("index");   // the list's selection, -1 none
    QTest::addColumn<int>("column");  // the indicator shown, -1 none
    QTest::newRow("F leading edge") << 0 << 0;
    QTest::newRow("B trailing edge") << 1 << 1;
    QTest::newRow("L low level") << 2 << 2;
    QTest::newRow("H high level") << 3 << 3;
    QTest::newRow("no selection") << -1 << -1;
}

void TestSwitchTypes::indicators()
{
    QFETCH(int, index);
    QFETCH(int, column);
    Fixture f;
    Form3 &form = f.open();
    const int row = 5;
    form.Combo1[row]->setCurrentIndex(index);
    // Whatever was typed into a box does not last.
    form.Indicator[0][row]->setText(QStringLiteral("typed"));
    form.tick();

    QCOMPARE(shownColumn(form, row), column);
    if (column >= 0) {
        QLineEdit *box = form.Indicator[column][row];
        QCOMPARE(box->text(), QString::fromUtf8(IndicatorTexts[column]));
        QCOMPARE(box->palette().color(QPalette::Base), IndicatorColours[column]);
        QCOMPARE(box->objectName(), QStringLiteral("Text%1_%2").arg(column + 1).arg(row));
    }
    for (int i = 0; i < SwitchRowCount; ++i)
        if (i != row) QCOMPARE(shownColumn(form, i), 0);
}

void TestSwitchTypes::indicatorMovesWithinOneTick()
{
    Fixture f;
    Form3 &form = f.open();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(shownColumn(form, 2), 0);
    form.Combo1[2]->setCurrentIndex(2);  // "L"
    QTRY_COMPARE_WITH_TIMEOUT(shownColumn(form, 2), 2, 30000);
    QCOMPARE(form.Indicator[2][2]->text(), QStringLiteral("低电平"));
    form.Combo1[2]->setCurrentIndex(3);  // "H"
    QTRY_COMPARE_WITH_TIMEOUT(shownColumn(form, 2), 3, 30000);
    QVERIFY(f.messages.shown.isEmpty());
    f.messages.answers = {QMessageBox::Yes};
    QVERIFY(form.close());
}

void TestSwitchTypes::closeWithoutSavingAsks_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("退出 Command1") << "Command1";
    QTest::newRow("close box") << "close";
    QTest::newRow("escape key") << "escape";
}

void TestSwitchTypes::closeWithoutSavingAsks()
{
    QFETCH(QString, path);
    Fixture f;
    Form3 &form = f.open();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Combo1[0]->setCurrentIndex(3);  // "H", not saved
    auto closeIt = [&] {
        if (path == QLatin1String("Command1"))
            form.Command1->click();
        else if (path == QLatin1String("close"))
            form.close();
        else
            QTest::keyClick(&form, Qt::Key_Escape);
    };

    // No keeps the window with its choices.
    f.messages.answers = {QMessageBox::No};
    closeIt();
    QCOMPARE(f.messages.shown, QList<MessageRequest>{CloseQuestion});
    QVERIFY(form.isVisible());
    QVERIFY(form.Timer1->isActive());
    QCOMPARE(form.Combo1[0]->currentText(), QStringLiteral("H"));
    QCOMPARE(form.saveState(), 1);

    // The question comes again; Yes closes and the choices are lost.
    f.messages.answers = {QMessageBox::Yes};
    closeIt();
    QCOMPARE(f.messages.shown.size(), 2);
    QCOMPARE(f.messages.last(), CloseQuestion);
    QVERIFY(!form.isVisible());
    QVERIFY(!form.Timer1->isActive());
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(f.mainLetters(), QStringList(8, QStringLiteral("F")));
}

void TestSwitchTypes::saveWritesMainBoxesAndConfirmsOnce()
{
    Fixture f;
    Form3 &form = f.open();
    const QList<int> choice{1, 2, 3, 0, 3, 2, 1, -1};
    for (int i = 0; i < SwitchRowCount; ++i) form.Combo1[i]->setCurrentIndex(choice[i]);

    form.Command2->click();
    // The main window's boxes take the letters at once; a list without a
    // selection leaves its box as it was.
    QCOMPARE(f.mainLetters(), (QStringList{"B", "L", "H", "F", "H", "L", "B", "F"}));
    QCOMPARE(form.saveState(), 3);
    QVERIFY(f.messages.shown.isEmpty());

    // The next tick confirms, once.
    form.tick();
    QCOMPARE(f.messages.shown, QList<MessageRequest>{SavedNotice});
    QCOMPARE(form.saveState(), 0);
    form.tick();
    QCOMPARE(f.messages.shown.size(), 1);

    // Every later save is confirmed again.
    form.Combo1[7]->setCurrentIndex(3);
    form.Command2->click();
    QCOMPARE(form.saveState(), 3);
    QCOMPARE(f.boxes[7]->currentText(), QStringLiteral("H"));
    form.tick();
    QCOMPARE(f.messages.shown, (QList<MessageRequest>{SavedNotice, SavedNotice}));
    QCOMPARE(form.saveState(), 0);
}

void TestSwitchTypes::saveThenChangeThenCloseLosesTheChange()
{
    Fixture f;
    Form3 &form = f.open();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Combo1[4]->setCurrentIndex(1);  // "B"
    form.Command2->click();
    QTRY_COMPARE_WITH_TIMEOUT(form.saveState(), 0, 30000);  // confirmed by the timer
    QCOMPARE(f.messages.shown, QList<MessageRequest>{SavedNotice});

    form.Combo1[4]->setCurrentIndex(2);  // "L", never saved
    form.Command1->click();
    QCOMPARE(f.messages.shown, QList<MessageRequest>{SavedNotice});  // no question
    QVERIFY(!form.isVisible());
    QCOMPARE(f.boxes[4]->currentText(), QStringLiteral("B"));
}

void TestSwitchTypes::closeRightAfterSaveShowsNoConfirmation()
{
    Fixture f;
    Form3 &form = f.open();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Combo1[0]->setCurrentIndex(3);
    form.Command2->click();
    form.Command1->click();
    QVERIFY(!form.isVisible());
    QTest::qWait(300);  // longer than a tick: the stopped timer shows nothing
    QVERIFY(f.messages.shown.isEmpty());
    QCOMPARE(f.boxes[0]->currentText(), QStringLiteral("H"));
}

void TestSwitchTypes::waveformsAreDrawn()
{
    Fixture f;
    Form3 &form = f.open();
    const QImage image = form.Frame1->grab().toImage();
    const QColor text = form.Frame1->palette().color(QPalette::WindowText);
    for (int c = 0; c < 4; ++c) {
        const QRect area = SwitchTypeFrame::waveformRect(c);
        QVERIFY(form.Frame1->rect().contains(area));
        // The header stands left of its waveform and does not run into it.
        auto *header = form.findChild<QLabel *>(QStringLiteral("Label_header%1").arg(c));
        QVERIFY(header);
        QVERIFY(header->geometry().right() < area.left());
        QVERIFY(header->fontMetrics().horizontalAdvance(header->text()) <= header->width());
        // Line segments in the waveform's colour: high and low levels and edges.
        int top = 0, bottom = 0, inked = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(image.pixel(x, y)) < qGray(text.rgb()) + 60) {
                    ++inked;
                    (y < area.center().y() ? top : bottom)++;
                }
        QVERIFY2(inked > area.width(), qPrintable(QStringLiteral("column %1").arg(c)));
        QVERIFY(top > 4);
        QVERIFY(bottom > 4);
    }
}

void TestSwitchTypes::command14OpensAFreshPresetWindow()
{
    FakePlatform fake;
    MainWindow w(fake.platform());
    for (int k = 0; k < SwitchRowCount; ++k) w.Combo9[k]->setCurrentIndex(3);  // "H"
    // The switch types shown are unsaved work: the clear asks, OK.
    fake.messages.answers = {QMessageBox::Ok};
    QVERIFY(w.ClearAll());
    QCOMPARE(fake.messages.shown.size(), 1);
    fake.messages.shown.clear();

    int opened = 0;
    w.modalRunner = [&](QDialog &dialog) {
        auto *form = qobject_cast<Form3 *>(&dialog);
        QVERIFY(form);
        ++opened;
        QCOMPARE(form->parentWidget(), &w);
        QCOMPARE(form->saveState(), 1);
        // Preset from Combo9 after the clear: all "F", leading edge everywhere.
        for (int i = 0; i < SwitchRowCount; ++i) {
            QCOMPARE(form->Combo1[i]->currentText(), QStringLiteral("F"));
            QCOMPARE(shownColumn(*form, i), 0);
        }
        QVERIFY(w.Timer1->isActive());  // the main window's timer goes on
        if (opened == 1) {
            form->Combo1[0]->setCurrentIndex(1);
            form->Command1->click();  // not saved: asked, Yes
        }
    };
    fake.messages.answers = {QMessageBox::Yes};
    w.Command14->click();
    w.Command14->click();  // a fresh window, not the first one again
    QCOMPARE(opened, 2);
    QCOMPARE(fake.messages.shown, QList<MessageRequest>{CloseQuestion});
    QCOMPARE(w.Combo9[0]->currentText(), QStringLiteral("F"));
}

void TestSwitchTypes::mainTimerTicksWhileOpen()
{
    FakePlatform fake;
    MainWindow w(fake.platform());
    w.Timer1->setInterval(50);              // the main window's own timer, ticking faster
    const int before = fake.mouse.queries;  // every tick asks for the mouse button once
    int ticksWhileOpen = -1;
    bool wasModal = false;
    QTimer::singleShot(500, &w, [&] {
        auto *form = w.findChild<Form3 *>();
        if (!form) return;
        wasModal = QApplication::activeModalWidget() == form;
        ticksWhileOpen = fake.mouse.queries - before;
        form->Command2->click();
        form->Command1->click();
    });
    // Never leave a modal window behind, whatever happens above.
    QTimer::singleShot(10000, &w, [&] {
        if (auto *form = w.findChild<Form3 *>()) form->done(QDialog::Rejected);
    });
    w.Command14->click();  // the real exec(): returns when the window has closed
    QVERIFY(wasModal);
    QVERIFY2(ticksWhileOpen >= 3, qPrintable(QString::number(ticksWhileOpen)));
    QVERIFY(!w.findChild<Form3 *>());  // discarded on closing
    QVERIFY(w.Timer1->isActive());
}

void TestSwitchTypes::lettersReachInputTypesAndSettingsFile()
{
    FakePlatform fake;
    MainWindow w(fake.platform());
    const QStringList letters{"B", "L", "H", "F", "H", "B", "L", "H"};
    w.modalRunner = [&](QDialog &dialog) {
        auto *form = qobject_cast<Form3 *>(&dialog);
        QVERIFY(form);
        for (int i = 0; i < SwitchRowCount; ++i) form->Combo1[i]->setCurrentText(letters[i]);
        form->Command2->click();
        form->Command1->click();  // saved: closes without a question
    };
    w.Command14->click();
    QVERIFY(fake.messages.shown.isEmpty());

    // The boxes show the letters at once; the table learns of them only at
    // the next StorePage, and nothing counts as an unsaved change.
    for (int k = 0; k < SwitchRowCount; ++k) {
        QCOMPARE(w.Combo9[k]->currentText(), letters[k]);
        QCOMPARE(w.table().inputType(k), uint8_t(0));
    }
    QCOMPARE(w.modified(), 0);

    // A settings-file save stores the page first, so the file holds them.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    fake.files.nextPath = dir.filePath(QStringLiteral("types.bin"));
    w.saveSettings();
    for (int k = 0; k < SwitchRowCount; ++k)
        QCOMPARE(w.table().inputType(k), uint8_t(switchTypeFromText(letters[k])));
    LoadSettingsJob load;
    load.setFileName(fake.files.nextPath);
    QVERIFY2(load.start(), qPrintable(load.errorString()));
    for (int k = 0; k < SwitchRowCount; ++k)
        QCOMPARE(load.table().inputType(k), uint8_t(switchTypeFromText(letters[k])));
    QCOMPARE(load.table().inputType(SwitchRowCount), uint8_t(0));
}

QTEST_MAIN(TestSwitchTypes)
#include "tst_switchtypes.moc"
