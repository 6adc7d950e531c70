// Save (bc) and open (dk) on the real main window, through the fake dialogs,
// into a temporary folder.
#include <QtTest>

#include "support/fixtures.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#include <csignal>
#endif

#include "app/mainwindow.h"
#include "files/scrambler.h"
#include "files/settingsfile.h"
#include "support/fakes.h"

using namespace timer;

namespace {

// Expected as the only message after a successful save, and an open that succeeds shows no message
// at all.
const MessageRequest Saved{QStringLiteral("已经将数据保存到指定的文件！"),
                           QStringLiteral("鸿远科仪"), QMessageBox::Information, QMessageBox::Ok};
// Asked by openSettings only when the work is unsaved and the file has already been read without
// error. Ok lets the load replace everything, and Cancel stops the open.
const MessageRequest ClearQuestion{QStringLiteral("尚未保存数据，确认将清除全部数据！"),
                                   QStringLiteral("数据安全提示"), QMessageBox::NoIcon,
                                   QMessageBox::Ok | QMessageBox::Cancel};
// Both file dialogs must be given this filter; the fake records the last one it received.
const QString Filter = QStringLiteral("*.bin");

// Every column used, with codes the page can show.
ProgramTable fullTable()
{
    // Every value is derived from the row, so neighbouring lines differ. For example, row 0 (L1)
    // gets DelayHour 1, OutHour 200, StartRow 60 and TriggerRow 1.
    ProgramTable t;
    for (int r = 0; r < RowCount; ++r) {
        t.set(DelayHour, r, r + 1);
        t.set(DelayMin, r, r % 60);
        t.set(DelaySec, r, (r * 7) % 60);
        t.set(DelayTenMs, r, r % 90);
        t.set(OutHour, r, 200 - r);
        t.set(OutMin, r, 59 - r % 60);
        t.set(OutSec, r, r % 13);
        t.set(OutTenMs, r, (r * 3) % 90);
        t.set(PowerOnStart, r, r % 2);
        t.set(Input1, r, r % 16 + 1);
        // Input 2 names lines counting down, from L60 on row 0 to L1 on row 59.
        t.set(Input2, r, SignalCode::line(60 - r));
        t.set(Logic, r, (r / 2) % 2);
        // Only every third row (r % 3 == 0) gets a stop source, the line after it. Row 0 stops
        // from SignalCode::line(1); rows 1 and 2 have 0.
        t.set(StopSource, r, r % 3 == 0 ? SignalCode::line(r + 1) : 0);
        // Row 4 (L5) carries the widest loop count; the round trip reads it back from Combo11[4].
        t.set(LoopCount, r, r == 4 ? 999999 : 1000 + r);
        t.set(WorkMode, r, r % 8);
        t.set(OutputPort, r, r % 17);
        // (r + 1) % 61 runs from 1 on row 0 to 60 on row 59, so no row has 0 here.
        t.set(TriggerRow, r, (r + 1) % 61);
        t.set(StartRow, r, 60 - r);
        t.set(AbortRow, r, r % 5);
    }
    // The first SwitchInputCount entries cycle through the four types the page can show. Later
    // entries hold their own index and have no box on the page, so only the file round trip can
    // carry them.
    for (int e = 0; e < RowCount; ++e) t.setInputType(e, uint8_t(e < SwitchInputCount ? e % 4 : e));
    return t;
}

// The fake is declared before the window, so it is built first and its platform exists when
// MainWindow is constructed.
struct Window {
    FakePlatform fake;
    MainWindow w{fake.platform()};
    // The timer is stopped so no tick changes state between a test's steps.
    Window() { w.Timer1->stop(); }

    // Everything the operator sees of the visible page.
    QStringList visiblePage() const
    {
        // Collects, slot by slot, every text box, combo text and the check box as "1"/"0", then
        // the switch-input types and the page box. A refused command must leave each of these
        // strings exactly as it was.
        QStringList v;
        for (int s = 0; s < SlotCount; ++s) {
            for (const auto &column : w.Text) v << column[s]->text();
            for (QComboBox *box :
                 {w.Combo1[s], w.Combo2[s], w.Combo3[s], w.Combo4[s], w.Combo5[s], w.Combo6[s],
                  w.Combo8[s], w.Combo10[s], w.Combo11[s], w.Combo12[s]})
                v << box->currentText();
            v << (w.Check1[s]->isChecked() ? "1" : "0");
        }
        for (int k = 0; k < SwitchInputCount; ++k) v << w.Combo9[k]->currentText();
        v << w.Text10->text();
        return v;
    }

    // A window in the middle of work: a full table, page 3 shown with L25
    // current, an edit not stored yet, port COM5, unsaved changes, download off.
    void busy()
    {
        // With SlotCount 10, two page-downs and four line-downs land on page index 2, slot 4: (2 ×
        // 10 + 4) + 1 = L25.
        w.table() = fullTable();
        w.ShowPage();
        w.firstLine();
        w.pageDown();
        w.pageDown();
        for (int s = 0; s < 4; ++s) w.lineDown();
        // Text[0][4] is the DelayHour box of L25. The 77 is only in the box; saving stores it into
        // row 24, and refused opens must leave it unstored.
        w.Text[0][4]->setText(QStringLiteral("77"));
        w.Combo7->setCurrentIndex(w.Combo7->findText(QStringLiteral("COM5")));
        w.setModified(1);
        // A successful open turns download back on, so this flag shows whether any part of a load
        // happened.
        w.Command3->setEnabled(false);
    }
};

// What a refused open or save must leave exactly as it was.
struct Snapshot {
    // Each field is captured at construction; a later Snapshot of the same window is compared
    // against it.
    ProgramTable table;
    QStringList page;
    int curPage, curSlot, curRow, modified;
    QString port;
    bool download;
    explicit Snapshot(const Window &win)
        : table(win.w.table()),
          page(win.visiblePage()),
          curPage(win.w.curPage()),
          curSlot(win.w.curSlot()),
          curRow(win.w.curRow()),
          modified(win.w.modified()),
          port(win.w.Combo7->currentText()),
          download(win.w.Command3->isEnabled())
    {
    }
    // Every field takes part, so one QVERIFY covers table, page, cursor, flag, port and download
    // together.
    bool operator==(const Snapshot &o) const
    {
        return table == o.table && page == o.page && curPage == o.curPage && curSlot == o.curSlot &&
               curRow == o.curRow && modified == o.modified && port == o.port &&
               download == o.download;
    }
};

// The plain text of the full table with line n (1-based) replaced, or cut
// after `keep` lines.
QByteArray editedPlain(int line, const QByteArray &text, int keep = SettingsLineCount)
{
    // The plain text ends with a newline, so splitting on '\n' leaves an empty last piece, which
    // removeLast drops.
    QList<QByteArray> lines = settingsPlainText(fullTable(), QStringLiteral("COM2")).split('\n');
    lines.removeLast();
    if (line > 0) lines[line - 1] = text + '\r';
    QByteArray out;
    for (int i = 0; i < keep; ++i) out += lines[i] + '\n';
    return out;
}

}  // namespace

class TestFileCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void saveThenOpenGivesEverythingBack();
    void clearedTableSavesAsTheGoldenFile();
    void menuItemsRunTheCommands();
    void saveCancelledStillStoresThePage();
    void dialogsStartFromTheLastChosenName();
    void refusedOpenChangesNothing_data();
    void refusedOpenChangesNothing();
    void openCancelledIsSilent();
    void clearQuestionCancelStopsTheOpen_data();
    void clearQuestionCancelStopsTheOpen();
    void clearQuestionOkLoads();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void hostileNamesInMessages_data();
    void hostileNamesInMessages();
};

// Window a saves the full table with port COM7, and a fresh window b, on page 3 with download off,
// opens the file.
void TestFileCommands::saveThenOpenGivesEverythingBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("program.bin"));
    const ProgramTable saved = fullTable();

    Window a;
    a.w.table() = saved;
    a.w.ShowPage();
    a.w.Combo7->setCurrentIndex(a.w.Combo7->findText(QStringLiteral("COM7")));
    a.w.setModified(1);
    a.fake.files.nextPath = path;
    a.w.saveSettings();
    QCOMPARE(a.fake.messages.shown, QList<MessageRequest>{Saved});
    QCOMPARE(a.w.modified(), 0);
    // Saving first stores the shown page; page 1 shows the table's own values, so the table does
    // not change.
    QCOMPARE(a.w.table(), saved);  // storing page 1 as shown changes nothing
    const QByteArray stored = readAll(path);
    QCOMPARE(stored, settingsFileContent(saved, QStringLiteral("COM7")));
    // The file's bytes are the scrambled form, so no line breaks of the plain text survive in it.
    QVERIFY(!stored.contains('\r') && !stored.contains('\n'));

    // A fresh window on another page, another port, download off.
    Window b;
    b.w.ShowPage();
    b.w.pageDown();
    b.w.pageDown();
    QCOMPARE(b.w.curPage(), 2);
    QVERIFY(!b.w.Command3->isEnabled());
    b.fake.files.nextPath = path;
    b.w.openSettings();

    QVERIFY(b.fake.messages.shown.isEmpty());  // no message on success
    for (int r = 0; r < RowCount; ++r)
        for (int c = 0; c < ColumnCount; ++c)
            QCOMPARE(b.w.table().get(Column(c), r), saved.get(Column(c), r));
    for (int e = 0; e < RowCount; ++e) QCOMPARE(b.w.table().inputType(e), saved.inputType(e));
    QCOMPARE(b.w.Combo7->currentText(), QStringLiteral("COM7"));
    QCOMPARE(b.w.curPage(), 0);
    QCOMPARE(b.w.curSlot(), 0);
    QCOMPARE(b.w.Text10->text(), QStringLiteral("1"));
    QCOMPARE(b.w.Text[8][0]->text(), QStringLiteral("1"));
    // DelayHour of row 3 is r + 1 = 4.
    QCOMPARE(b.w.Text[0][3]->text(), QStringLiteral("4"));              // DelayHour of L4
    QCOMPARE(b.w.Combo11[4]->currentText(), QStringLiteral("999999"));  // LoopCount of L5
    // Only the first SwitchInputCount types have boxes, and each shows the text for k % 4 as
    // fullTable set it.
    for (int k = 0; k < SwitchInputCount; ++k)
        QCOMPARE(b.w.Combo9[k]->currentText(), switchTypeText(k % 4));
    QVERIFY(b.w.Command3->isEnabled());
    QCOMPARE(b.w.modified(), 0);
    QCOMPARE(readAll(path), stored);  // the open leaves the file as it was
    // What is shown stores back as the file's table.
    b.w.StorePage();
    QCOMPARE(b.w.table(), saved);
}

// No edits are pending and the flag is 0, so ClearAll asks nothing. The save of the empty table
// must equal the stored reference file byte for byte.
void TestFileCommands::clearedTableSavesAsTheGoldenFile()
{
    QTemporaryDir dir;
    Window win;
    win.w.table() = fullTable();
    win.w.ShowPage();
    win.w.ClearAll();
    win.fake.files.nextPath = dir.filePath(QStringLiteral("cleared.bin"));
    win.w.saveSettings();
    QCOMPARE(readAll(win.fake.files.nextPath),
             readAll(QStringLiteral(TEST_DATA_DIR "/cleared.bin")));
}

// Each action must ask the fake dialog once, of its own kind: save writes the file, and open reads
// it back and turns download on.
void TestFileCommands::menuItemsRunTheCommands()
{
    QTemporaryDir dir;
    Window win;
    QCOMPARE(win.w.bc->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(win.w.dk->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    win.fake.files.nextPath = dir.filePath(QStringLiteral("menu.bin"));
    win.w.bc->trigger();
    QCOMPARE(win.fake.files.asked.size(), 1);
    QCOMPARE(win.fake.files.asked[0].first, QStringLiteral("save"));
    QVERIFY(QFile::exists(win.fake.files.nextPath));
    win.w.dk->trigger();
    QCOMPARE(win.fake.files.asked.size(), 2);
    QCOMPARE(win.fake.files.asked[1].first, QStringLiteral("open"));
    QVERIFY(win.w.Command3->isEnabled());
    QCOMPARE(win.fake.files.lastFilter, Filter);
}

// An empty nextPath makes the fake dialog return no name, as if the operator cancelled.
void TestFileCommands::saveCancelledStillStoresThePage()
{
    Window win;
    win.busy();
    const int modified = win.w.modified();
    win.fake.files.nextPath.clear();  // the operator cancels
    win.w.saveSettings();
    QVERIFY(win.fake.messages.shown.isEmpty());
    // The page is stored before the dialog opens, so even a cancelled save keeps the typed 77 on
    // row 24.
    QCOMPARE(win.w.table().get(DelayHour, 24), 77);  // the edit on L25 is stored
    QCOMPARE(win.w.modified(), modified);
    QCOMPARE(win.fake.files.lastFilter, Filter);
}

// Each recorded pair is the dialog kind and the name it started with. A name chosen in either
// dialog becomes the next starting name, even for a missing file, while a cancel leaves the
// previous one.
void TestFileCommands::dialogsStartFromTheLastChosenName()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.bin"));
    const QString second = dir.filePath(QStringLiteral("second"));  // no extension added
    Window win;

    win.w.openSettings();  // cancelled
    win.fake.files.nextPath = first;
    win.w.saveSettings();
    win.fake.files.nextPath.clear();
    win.w.saveSettings();  // cancelled: the name stays
    win.fake.files.nextPath = second;
    win.w.openSettings();  // chosen, though the file is missing
    win.fake.files.nextPath.clear();
    win.w.saveSettings();

    // Read in order: the first two start empty; the third starts from first.bin after the
    // cancelled save; the fourth still starts from first.bin; the last starts from "second",
    // chosen by the failed open.
    const QList<QPair<QString, QString>> expected{
        {"open", ""}, {"save", ""}, {"save", first}, {"open", first}, {"save", second}};
    QCOMPARE(win.fake.files.asked, expected);
    QVERIFY(QFile::exists(first));
    // "second" was never saved: its open failed and the save after it was cancelled, and no
    // extension is added.
    QVERIFY(!QFile::exists(second));
}

void TestFileCommands::refusedOpenChangesNothing_data()
{
    QTest::addColumn<QByteArray>("content");  // empty: no file at all
    QTest::addColumn<bool>("folder");         // the chosen name is a folder
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing file") << QByteArray() << false << "文件不存在";
    QTest::newRow("a folder") << QByteArray() << true << "这是一个文件夹，不是文件";
    QTest::newRow("exactly 1,200 lines") << scramble(editedPlain(0, "", 1200)) << false
                                         << "文件只有1200行，应有1201行，缺少第1201行（串口）";
    QTest::newRow("bad number") << scramble(editedPlain(35, " 1x ")) << false
                                << "第35行（L2的循环次数）不是整数：“ 1x ”";
    QTest::newRow("negative byte value") << scramble(editedPlain(41, "-3 ")) << false
                                         << "第41行（L3的延时定时器的时）的数值-3超出范围0～255";
    QTest::newRow("unscrambled file")
        << editedPlain(0, "") << false
        << "第1行（L1的延时定时器的时）不是整数，该文件可能不是本程序保存的设置文件（未加密或已损坏）";
    QTest::newRow("unknown port") << scramble(editedPlain(1201, "COM20")) << false
                                  << "第1201行（串口）“COM20”不是COM1～COM18中的串口";
}

void TestFileCommands::refusedOpenChangesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, folder);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("program.bin"));
    // For the folder row, a directory takes the chosen name; for the missing-file row, nothing is
    // created.
    if (folder)
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("program.bin")));
    else if (!content.isEmpty())
        QVERIFY(writeAll(path, content));

    Window win;
    win.busy();
    const Snapshot before(win);
    // Any clear question would be answered Ok and load the file, so seeing only the error proves
    // the whole file is checked before the question.
    win.fake.messages.fallback = QMessageBox::Ok;  // would clear, if asked
    win.fake.files.nextPath = path;
    win.w.openSettings();

    // One error message, and the clear question is never reached.
    const MessageRequest error{
        QStringLiteral("未能打开指定的设置文件！\n文件：%1\n原因：%2。\n当前数据没有改动。")
            .arg(QDir::toNativeSeparators(path), reason),
        QStringLiteral("鸿远科仪"), QMessageBox::Critical, QMessageBox::Ok};
    QCOMPARE(win.fake.messages.shown, QList<MessageRequest>{error});
    // The Snapshot also covers the unstored 77 and the disabled download button.
    QVERIFY(Snapshot(win) == before);
}

void TestFileCommands::openCancelledIsSilent()
{
    Window win;
    win.busy();
    const Snapshot before(win);
    // No nextPath was set, so the dialog returns nothing and the command ends without a message or
    // change.
    win.w.openSettings();
    QVERIFY(win.fake.messages.shown.isEmpty());
    QVERIFY(Snapshot(win) == before);
}

void TestFileCommands::clearQuestionCancelStopsTheOpen_data()
{
    // What makes the work unsaved: the flag, a value typed on the page (which
    // never sets the flag), another port chosen.
    QTest::addColumn<QString>("unsaved");
    QTest::newRow("busy, flag set") << "busy";
    QTest::newRow("typed value only") << "typed";
    QTest::newRow("port changed only") << "port";
}

void TestFileCommands::clearQuestionCancelStopsTheOpen()
{
    QFETCH(QString, unsaved);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.bin"));
    // A valid file that differs from every start state: only L1 is in buzzer mode, and the port is
    // COM9.
    ProgramTable other;
    other.set(WorkMode, 0, ModeBuzzer);
    QVERIFY(writeAll(path, settingsFileContent(other, QStringLiteral("COM9"))));

    Window win;
    if (unsaved == "busy") {
        win.busy();
    } else if (unsaved == "typed") {
        win.w.ShowPage();
        // Typing into the box does not set the flag, and the check below proves it; the question
        // must still come.
        QTest::keyClick(win.w.Text[0][4], Qt::Key_Backspace);
        QTest::keyClicks(win.w.Text[0][4], QStringLiteral("77"));
        QCOMPARE(win.w.modified(), 0);
    } else {
        win.w.Combo7->setCurrentIndex(win.w.Combo7->findText(QStringLiteral("COM5")));
        QCOMPARE(win.w.modified(), 0);
    }
    const Snapshot before(win);
    win.fake.messages.answers = {QMessageBox::Cancel};
    win.fake.files.nextPath = path;
    win.w.openSettings();

    QCOMPARE(win.fake.messages.shown, QList<MessageRequest>{ClearQuestion});
    QVERIFY(Snapshot(win) == before);
    // The port row typed nothing, so there is no 77 to check.
    if (unsaved != "port")
        QCOMPARE(win.w.Text[0][4]->text(), QStringLiteral("77"));  // the unstored edit too
}

// After Ok, the file's table, port and input type replace the busy window's work, including the
// unstored 77. The cursor returns to L1, download comes back on and the flag is cleared.
void TestFileCommands::clearQuestionOkLoads()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.bin"));
    ProgramTable other;
    other.set(WorkMode, 0, ModeBuzzer);
    other.setInputType(7, SwitchHigh);
    QVERIFY(writeAll(path, settingsFileContent(other, QStringLiteral("COM9"))));

    Window win;
    win.busy();
    win.fake.messages.answers = {QMessageBox::Ok};
    win.fake.files.nextPath = path;
    win.w.openSettings();

    QCOMPARE(win.fake.messages.shown, QList<MessageRequest>{ClearQuestion});
    QCOMPARE(win.w.table(), other);
    QCOMPARE(win.w.Combo7->currentText(), QStringLiteral("COM9"));
    QCOMPARE(win.w.curPage(), 0);
    QCOMPARE(win.w.curSlot(), 0);
    QCOMPARE(win.w.Combo12[0]->currentText(), workModeText(ModeBuzzer));
    QCOMPARE(win.w.Combo9[7]->currentText(), QStringLiteral("H"));
    QVERIFY(win.w.Command3->isEnabled());
    QCOMPARE(win.w.modified(), 0);
}

// existed tells whether the chosen target was already a file, which selects the closing sentence
// of the error message.
void TestFileCommands::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("existed");
    QTest::newRow("write cut short") << "limit"
                                     << "写入文件时出错，文件超过了允许的大小" << true;
    QTest::newRow("read-only folder") << "readonly"
                                      << "没有在该文件夹中写入文件的权限" << true;
    QTest::newRow("a folder as target") << "folder"
                                        << "这是一个文件夹，不能保存为文件" << false;
    QTest::newRow("parent is a file") << "parentfile"
                                      << "“%1”不是文件夹" << false;
}

void TestFileCommands::failedSaveKeepsTheOldFile()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);
    QFETCH(bool, existed);
#ifdef Q_OS_UNIX
    // Root ignores folder permissions, so the read-only case cannot fail there.
    if (how == QLatin1String("readonly") && geteuid() == 0)
        QSKIP("a read-only folder does not stop root; 'write cut short' covers the old file");
#else
    // Windows has no file size limit per process, and a folder's read-only
    // attribute does not stop new files in it.
    if (how == QLatin1String("limit") || how == QLatin1String("readonly"))
        QSKIP("needs a file size limit and folder permissions (Unix)");
#endif

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("programs"));
    QVERIFY(QDir().mkpath(folder));
    const QString old = folder + QStringLiteral("/program.bin");
    ProgramTable oldTable;
    oldTable.set(LoopCount, 3, 5);
    const QByteArray oldBytes = settingsFileContent(oldTable, QStringLiteral("COM4"));
    QVERIFY(writeAll(old, oldBytes));

    // The folder case makes the target a subdirectory. The parentfile case puts the target under
    // the old file, and the reason then names that file's native path.
    QString target = old;
    if (how == QLatin1String("folder")) {
        target = folder + QStringLiteral("/sub");
        QVERIFY(QDir().mkpath(target));
    } else if (how == QLatin1String("parentfile")) {
        target = old + QStringLiteral("/x.bin");
        reason = reason.arg(QDir::toNativeSeparators(old));
    }

    Window win;
    win.busy();
    const Snapshot before(win);
    win.fake.files.nextPath = target;

#ifdef Q_OS_UNIX
    // SIGXFSZ is ignored so that writing past the size limit makes the write fail instead of
    // ending the test process.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (how == QLatin1String("limit")) {
        rlimit small = saved;
        small.rlim_cur = 2000;  // the table's text is about 8 KB
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
#endif
    // The owner keeps read and search rights but not write, so no new file can be created in the
    // folder.
    if (how == QLatin1String("readonly"))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    win.w.saveSettings();

#ifdef Q_OS_UNIX
    // Limit, handler and permissions are restored straight after the save, before any check can
    // return early. This also leaves the folder removable by QTemporaryDir.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
#endif
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const MessageRequest error{
        QStringLiteral("未能将数据保存到指定的文件！\n文件：%1\n原因：%2。\n%3")
            .arg(QDir::toNativeSeparators(target), reason,
                 existed ? QStringLiteral("原有的文件没有改动。")
                         : QStringLiteral("没有生成文件。")),
        QStringLiteral("鸿远科仪"), QMessageBox::Critical, QMessageBox::Ok};
    QCOMPARE(win.fake.messages.shown, QList<MessageRequest>{error});
    QCOMPARE(readAll(old), oldBytes);
    // Hidden files are listed too, so a failed save may leave no extra file of any kind beside the
    // old one.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"program.bin"});
    // The page was stored; nothing else changed, Modified included.
    QCOMPARE(win.w.modified(), before.modified);
    // The page is stored even when the write fails.
    QCOMPARE(win.w.table().get(DelayHour, 24), 77);
    QCOMPARE(win.visiblePage(), before.page);
}

void TestFileCommands::hostileNamesInMessages_data()
{
    // The extra row checks that a name with full-width brackets reaches the message as written.
    addHostileNameRows();
    QTest::newRow("Chinese kept") << QStringLiteral("程序（新）") << QStringLiteral("程序（新）");
}

// A name chosen in the file dialogs reaches the messages escaped: it neither
// turns the message round nor breaks its lines.
void TestFileCommands::hostileNamesInMessages()
{
#ifndef Q_OS_UNIX
    QSKIP("these names are Unix file names");
#else
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    Window win;

    // The open names a missing file; the save then names a file inside a folder that does not
    // exist. Each must produce its own error with the name shown as in the row's shown column.
    win.fake.files.nextPath = base + name + QStringLiteral(".bin");
    win.w.openSettings();
    win.fake.files.nextPath = base + name + QStringLiteral("/program.bin");
    win.w.saveSettings();

    const QList<MessageRequest> expected{
        {QStringLiteral(
             "未能打开指定的设置文件！\n文件：%1.bin\n原因：文件不存在。\n当前数据没有改动。")
             .arg(base + shown),
         QStringLiteral("鸿远科仪"), QMessageBox::Critical, QMessageBox::Ok},
        {QStringLiteral(
             "未能将数据保存到指定的文件！\n文件：%1/program.bin\n原因：文件夹“%1”不存在。\n"
             "没有生成文件。")
             .arg(base + shown),
         QStringLiteral("鸿远科仪"), QMessageBox::Critical, QMessageBox::Ok}};
    QCOMPARE(win.fake.messages.shown, expected);
#endif
}

// QTEST_MAIN creates the application and runs every private slot. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
