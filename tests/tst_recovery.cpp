// The copy of unsaved work: written at the ticks while work is unsaved, gone
// after every clean end, offered back after a crash - including a real
// process killed with SIGKILL - and never a reason for the program to stop.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif
#endif

#include "app/appsetup.h"
#include "app/mainwindow.h"
#include "app/qtplatform.h"
#include "app/qtseams.h"
#include "files/privatefolder.h"
#include "files/recovery.h"
#include "files/scrambler.h"
#include "files/settingsfile.h"
#include "support/fakes.h"
#include "support/fixtures.h"
#include "table/pagebinding.h"

using namespace timer;

namespace {

const QString Caption = QStringLiteral("鸿远科仪-节拍开关仪");
const QString QuestionStart =
    QStringLiteral("上次运行没有正常结束，留下了尚未保存的设置数据。\n最后记录时间：");
const QString DamagedStart = QStringLiteral("上次运行留下的未保存数据已损坏，无法恢复。");
const QString OffStart = QStringLiteral("无法记录尚未保存的数据：");

int32_t listCode(Column c, int index)
{
    return *codeFromChoice(c, Choice{index, columnItems(c).at(index)});
}

// Unsaved work on two pages: L3 edited on page 1 and stored by the page move,
// L15 edited on page 2 and left in the boxes; a switch type and the port
// changed. Typing changes nothing of Modified, so it stays 0.
void workOnTwoPages(MainWindow &w)
{
    w.Text[0][2]->setText(QStringLiteral("12"));
    w.Text[7][2]->setText(QStringLiteral("370"));
    w.Combo12[2]->setCurrentIndex(2);
    w.Combo9[1]->setCurrentIndex(2);
    w.pageDown();
    for (int i = 0; i < 4; ++i) w.lineDown();
    w.Text[1][4]->setText(QStringLiteral("45"));
    w.Combo1[4]->setCurrentIndex(5);
    w.Combo11[4]->setEditText(QStringLiteral("5000"));
    w.Check1[4]->setChecked(true);
    w.Combo7->setCurrentIndex(w.Combo7->findText(QStringLiteral("COM5")));
}

// What workOnTwoPages() leaves, as a recovery copy holds it.
RecoverySnapshot twoPagesOfWork()
{
    RecoverySnapshot s;
    s.table.set(DelayHour, 2, 12);
    s.table.set(OutTenMs, 2, 37);
    s.table.set(WorkMode, 2, listCode(WorkMode, 2));
    s.table.setInputType(1, 2);
    s.table.set(DelayMin, 14, 45);
    s.table.set(Input1, 14, listCode(Input1, 5));
    s.table.set(LoopCount, 14, 5000);
    s.table.set(PowerOnStart, 14, 1);
    s.port = QStringLiteral("COM5");
    s.page = 1;
    s.slot = 4;
    s.row = 0;
    return s;
}

// The child process of killedWithUnsavedWork: the real program's start with
// its real seams, the work, then the event loop until it is killed.
int workUntilKilled(int argc, char **argv)
{
    QApplication app(argc, argv);
    setUpApplication(app);
    QtPlatform seams;
    MainWindow window(seams.platform());
    if (window.endedAtStartUp()) return 3;
    window.show();
    window.offerRecovery();
    workOnTwoPages(window);
    std::fputs("worked\n", stdout);
    std::fflush(stdout);
    return app.exec();
}

// One run of the main window with fake seams and a copy kept in `folder`.
struct Run {
    FakePlatform fake;
    std::unique_ptr<MainWindow> w;

    Run(RecoveryStore &store, bool anotherInstance = false)
    {
        fake.instance.another = anotherInstance;
        Platform p = fake.platform();
        p.recovery = &store;
        w = std::make_unique<MainWindow>(p);
        w->Timer1->stop();
        w->offerRecovery();
    }
    void tick()
    {
        w->timerTick();
        w->Timer1->stop();  // the port scan restarts it; the test ticks by hand
    }
};

// A symbolic link at `link` to `to`; false where none can be made.
bool plantLink(const QString &link, const QString &to, bool folder = false)
{
#ifdef Q_OS_WIN
    const std::wstring from = QDir::toNativeSeparators(link).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    // Without developer mode only the unprivileged flag lets a user make one.
    const DWORD flags =
        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    return CreateSymbolicLinkW(from.c_str(), target.c_str(), flags) ||
           CreateSymbolicLinkW(from.c_str(), target.c_str(),
                               folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
#else
    Q_UNUSED(folder);
    return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(link).constData()) == 0;
#endif
}

// Wine (8) answers CreateSymbolicLinkW() with success and makes nothing, and
// cannot make a junction (FSCTL_SET_REPARSE_POINT is not supported): there no
// link can be planted through Windows' own calls.
const char *const NotAReparsePoint =
    "no link was made, though the system said so (Wine: CreateSymbolicLinkW is a stub)";

// Whether a link stands at `path` (the link itself, not what it leads to).
bool isLink(const QString &path)
{
#ifdef Q_OS_WIN
    const DWORD attributes =
        GetFileAttributesW(QDir::toNativeSeparators(path).toStdWString().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
    return QFileInfo(path).isSymLink();
#endif
}

QByteArray scrambled(const QByteArray &plain)
{
    int16_t depth = SettingsFileDepth;
    return dsEncrypt().Encode(plain, depth);
}

// A copy's plain text with its last lines replaced and the checksum made
// right again, so that only the replaced lines are wrong.
QByteArray withExtraLines(const QByteArray &page, const QByteArray &slot)
{
    QByteArray text = settingsPlainText(ProgramTable(), QStringLiteral("COM1"));
    text += page + "\r\n" + slot + "\r\n 0 \r\n";
    text += ' ' + QByteArray::number(qChecksum(text)) + " \r\n";
    return text;
}

#ifdef Q_OS_UNIX
// The real program (workUntilKilled) in the session whose runtime and
// temporary folder is `run`, with its data in `data`.
void startSession(QProcess &child, const QString &data, const QString &run)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    env.insert(QStringLiteral("TMPDIR"), run);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--work-until-killed")});
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}
#endif

}  // namespace

class TestRecovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void copyReadsBackExactly_data();
    void copyReadsBackExactly();
    void recoveredWorkKeepsItsFile();
    void keeperWritesOnlyWhatChanged();
    void normalUseLeavesNoCopy();
    void copyFollowsUnsavedWork();
    void cleanEndRemovesCopy_data();
    void cleanEndRemovesCopy();
    void killedWithUnsavedWork_data();
    void killedWithUnsavedWork();
    void damagedCopy_data();
    void damagedCopy();
    void unwritableHome_data();
    void unwritableHome();
    void declinedCopyThatStays_data();
    void declinedCopyThatStays();
    void readOnlyCopyIsReplaced();
    void noticeWaitsForModalWindow();
    void keptWhileSwitchTypeWindowIsOpen();
    void secondInstanceLeavesCopyAlone();
    void withoutTheLockNoCopy();
    void secondSessionLeavesCopyAlone();
    void nothingThroughALink_data();
    void nothingThroughALink();
    void onlyAPrivateFolder_data();
    void onlyAPrivateFolder();
    void nothingMadeInAnotherUsersHome_data();
    void nothingMadeInAnotherUsersHome();
    void leftoversOfAKilledWriteGo();
    void relativeDataHomeIsIgnored();
    void hostileFolderNamesInTheNotice_data();
    void hostileFolderNamesInTheNotice();
};

void TestRecovery::copyReadsBackExactly_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("no file yet") << QString();
    QTest::newRow("Chinese name with blanks") << QStringLiteral("/home/操作员/程序 A/一号机.bin");
    QTest::newRow("line break, percent, CR LF in the name")
        << QStringLiteral("/tmp/a\nb%41\r\n c.bin");
    QTest::newRow("Windows path") << QStringLiteral("C:\\产线\\二号.bin");
}

void TestRecovery::copyReadsBackExactly()
{
    QFETCH(QString, file);
    RecoverySnapshot s;
    s.table = variedTable();
    s.table.set(LoopCount, 7, -123456);
    s.port = QStringLiteral("COM18");
    s.page = 5;
    s.slot = 9;
    s.row = -1;
    s.file = file;
    const QByteArray stored = recoveryFileContent(s);
    QVERIFY(!stored.contains('\r') && !stored.contains('\n'));

    RecoverySnapshot back;
    QCOMPARE(readRecoveryContent(stored, &back), QString());
    QVERIFY(back.table == s.table);
    QCOMPARE(back.port, s.port);
    QCOMPARE(back.page, 5);
    QCOMPARE(back.slot, 9);
    QCOMPARE(back.row, -1);
    QCOMPARE(back.file, file);

    // A copy of an earlier version, without the file line, reads back with no file.
    RecoverySnapshot earlier;
    earlier.file = QStringLiteral("left over");
    QCOMPARE(readRecoveryContent(scrambled(withExtraLines(" 2 ", " 7 ")), &earlier), QString());
    QCOMPARE(earlier.page, 2);
    QCOMPARE(earlier.slot, 7);
    QCOMPARE(earlier.file, QString());

    // The copy is a settings file too: "打开" reads its table and port.
    ProgramTable table;
    QString port;
    QVERIFY(readSettingsContent(stored, &table, &port).ok());
    QVERIFY(table == s.table);
    QCOMPARE(port, s.port);
}

void TestRecovery::keeperWritesOnlyWhatChanged()
{
    QTemporaryDir dir;
    RecoveryStore store(dir.path());
    RecoveryKeeper keeper(&store);
    const RecoverySnapshot clean;
    QCOMPARE(keeper.update(clean, true), RecoveryKeeper::Nothing);  // not begun yet
    keeper.begin(clean);

    QCOMPARE(keeper.update(clean, false), RecoveryKeeper::Nothing);
    QVERIFY(!QFileInfo::exists(store.filePath()));

    RecoverySnapshot edited = clean;
    edited.table.set(DelaySec, 30, 9);
    QCOMPARE(keeper.update(edited, false), RecoveryKeeper::Written);
#ifdef Q_OS_UNIX
    // Other users of the machine cannot read the unsaved program.
    QCOMPARE(QFileInfo(store.filePath()).permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                  QFileDevice::WriteOther),
             QFileDevice::Permissions());
#endif
    QCOMPARE(keeper.update(edited, false), RecoveryKeeper::Nothing);
    edited.slot = 3;  // the cursor is part of the copy
    QCOMPARE(keeper.update(edited, false), RecoveryKeeper::Written);
    QCOMPARE(store.read().snapshot.slot, 3);

    // Edits undone: nothing unsaved, so the copy goes; Modified alone keeps one.
    QCOMPARE(keeper.update(clean, false), RecoveryKeeper::Removed);
    QVERIFY(!QFileInfo::exists(store.filePath()));
    QCOMPARE(keeper.update(clean, true), RecoveryKeeper::Written);

    keeper.markClean(clean);
    QVERIFY(!QFileInfo::exists(store.filePath()));
    QCOMPARE(keeper.update(clean, false), RecoveryKeeper::Nothing);
    keeper.end();
    QVERIFY(!keeper.active());
    QCOMPARE(keeper.update(edited, true), RecoveryKeeper::Nothing);
    QVERIFY(!QFileInfo::exists(store.filePath()));
}

void TestRecovery::normalUseLeavesNoCopy()
{
    QTemporaryDir dir;
    RecoveryStore store(dir.path());
    Run run(store);
    QVERIFY(run.fake.messages.shown.isEmpty());
    run.tick();
    run.w->pageDown();  // moving about is no work
    run.w->lineDown();
    run.tick();
    QVERIFY(!QFileInfo::exists(store.filePath()));
    QVERIFY(run.fake.messages.shown.isEmpty());
}

void TestRecovery::copyFollowsUnsavedWork()
{
    QTemporaryDir dir;
    RecoveryStore store(dir.path());
    Run run(store);
    workOnTwoPages(*run.w);
    // Never on a keystroke: only a tick writes.
    QVERIFY(!QFileInfo::exists(store.filePath()));
    run.tick();
    const RecoveryStore::Found found = store.read();
    QCOMPARE(found.kind, RecoveryStore::Found::Good);
    QCOMPARE(recoveryPlainText(found.snapshot), recoveryPlainText(twoPagesOfWork()));
    // Taking the copy stores nothing: L15 is still only in the boxes.
    QCOMPARE(run.w->table().get(DelayMin, 14), 0);
    QCOMPARE(run.w->modified(), 0);

    // Later edits reach the copy at the next tick.
    run.w->Text[2][0]->setText(QStringLiteral("33"));
    run.tick();
    QCOMPARE(store.read().snapshot.table.get(DelaySec, 10), 33);
}

void TestRecovery::cleanEndRemovesCopy_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("copyLeft");
    QTest::newRow("save") << "save" << true << false;
    QTest::newRow("clear") << "clear" << false << false;
    QTest::newRow("open") << "open" << false << false;
    QTest::newRow("close, nothing asked") << "close" << false << false;
    QTest::newRow("close, answered Yes") << "close Yes" << true << false;
    QTest::newRow("close, answered No") << "close No" << true << true;
    QTest::newRow("edits undone") << "undo" << false << false;
}

void TestRecovery::cleanEndRemovesCopy()
{
    QFETCH(QString, end);
    QFETCH(bool, modified);
    QFETCH(bool, copyLeft);
    QTemporaryDir dir;
    RecoveryStore store(dir.filePath(QStringLiteral("data")));
    Run run(store);
    MainWindow &w = *run.w;
    w.Text[0][0]->setText(QStringLiteral("5"));
    if (modified) w.setModified(1);
    run.tick();
    QVERIFY(QFileInfo::exists(store.filePath()));

    if (end == "save") {
        run.fake.files.nextPath = dir.filePath(QStringLiteral("work.bin"));
        w.saveSettings();
    } else if (end == "clear") {
        QVERIFY(w.ClearAll());
    } else if (end == "open") {
        const QString path = dir.filePath(QStringLiteral("other.bin"));
        ProgramTable other;
        other.set(DelayHour, 2, 12);
        other.set(LoopCount, 14, 5000);
        QVERIFY(writeAll(path, settingsFileContent(other, QStringLiteral("COM2"))));
        run.fake.files.nextPath = path;
        w.openSettings();
        QVERIFY(w.table() == other);
    } else if (end.startsWith("close")) {
        run.fake.messages.answers << (end == "close No" ? QMessageBox::No : QMessageBox::Yes);
        w.show();
        w.close();
        QCOMPARE(w.isVisible(), copyLeft);
    } else if (end == "undo") {
        w.Text[0][0]->setText(QStringLiteral("0"));
    }
    run.tick();
    QCOMPARE(QFileInfo::exists(store.filePath()), copyLeft);
    // The next start has nothing to offer after a clean end.
    if (!copyLeft) {
        Run next(store);
        QVERIFY(next.fake.messages.shown.isEmpty());
    }
}

void TestRecovery::killedWithUnsavedWork_data()
{
    QTest::addColumn<bool>("takeBack");
    QTest::newRow("Yes: the work comes back") << true;
    QTest::newRow("No: the work is dropped") << false;
}

void TestRecovery::killedWithUnsavedWork()
{
#ifndef Q_OS_UNIX
    QSKIP("kills the child with SIGKILL");
#else
    QFETCH(bool, takeBack);
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("data")));
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("run")));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The program itself, in a home of its own (its copy and its lock go to
    // $XDG_DATA_HOME/timerconfig).
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--work-until-killed")});
    QVERIFY(child.waitForStarted());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("worked\n"), 30000);

    RecoveryStore store(home.filePath(QStringLiteral("data/timerconfig")));
    const QByteArray expected = recoveryPlainText(twoPagesOfWork());
    // The copy appears at the program's next 2-second tick.
    QTRY_VERIFY_WITH_TIMEOUT(recoveryPlainText(store.read().snapshot) == expected, 15000);
    child.kill();  // SIGKILL: no close, no clean end
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(QFileInfo::exists(store.filePath()));

    const QString when =
        QFileInfo(store.filePath()).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The next start, with its question answered.
    FakePlatform fake;
    fake.messages.answers << (takeBack ? QMessageBox::Yes : QMessageBox::No);
    Platform p = fake.platform();
    p.recovery = &store;
    MainWindow w(p);
    w.Timer1->stop();
    w.offerRecovery();

    QCOMPARE(fake.messages.shown.size(), 1);
    const MessageRequest asked = fake.messages.last();
    QVERIFY2(asked.text.startsWith(QuestionStart), qPrintable(asked.text));
    QVERIFY(asked.text.contains(when));
    QCOMPARE(asked.title, Caption);
    QCOMPARE(asked.icon, QMessageBox::Question);
    QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(QFileInfo::exists(store.filePath()) == takeBack);
    if (!takeBack) {
        QVERIFY(w.table() == ProgramTable());
        QCOMPARE(w.curPage(), 0);
        QCOMPARE(w.modified(), 0);
        QCOMPARE(w.Text[1][4]->text(), QStringLiteral("0"));
        return;
    }

    // Exactly as it was: the table with both pages, the port, the page and
    // the current line; still unsaved, so leaving asks.
    const RecoverySnapshot work = twoPagesOfWork();
    QCOMPARE(settingsPlainText(w.table(), w.Combo7->currentText()),
             settingsPlainText(work.table, work.port));
    QCOMPARE(w.curPage(), 1);
    QCOMPARE(w.curSlot(), 4);
    QCOMPARE(w.Text10->text(), QStringLiteral("2"));
    QCOMPARE(w.Text[1][4]->text(), QStringLiteral("45"));
    QCOMPARE(w.Combo11[4]->currentText(), QStringLiteral("5000"));
    QVERIFY(w.Check1[4]->isChecked());
    QCOMPARE(w.Combo9[1]->currentText(), QStringLiteral("L"));
    QCOMPARE(w.modified(), 1);
    QVERIFY(!w.Command3->isEnabled());
    // Taken back and unchanged: the copy stays as it is until the work changes.
    w.timerTick();
    w.Timer1->stop();
    QCOMPARE(recoveryPlainText(store.read().snapshot), expected);
    fake.messages.answers << QMessageBox::No;
    w.show();
    w.close();
    QVERIFY(w.isVisible());
    QCOMPARE(fake.messages.last().text, QStringLiteral("尚未保存设置数据，是否退出？"));
#endif
}

// Work saved to a file and changed afterwards: the copy names the file; after
// 是 the work is unsaved all the same (the close question, undo), and 保存
// proposes that file.
void TestRecovery::recoveredWorkKeepsItsFile()
{
    QTemporaryDir dir;
    QTemporaryDir data;
    RecoveryStore store(dir.path());
    const QString file = data.filePath(QStringLiteral("一号机 程序.bin"));
    {
        Run run(store);
        run.w->Text[0][0]->setText(QStringLiteral("7"));
        run.fake.files.nextPath = file;
        run.w->saveSettings();
        QVERIFY(QFileInfo::exists(file));
        run.w->Text[0][1]->setText(QStringLiteral("8"));  // changed after the save
        run.tick();
        QCOMPARE(store.read().snapshot.file, file);
        // The run ends without a clean close: the copy stays.
    }

    FakePlatform fake;
    fake.messages.answers << QMessageBox::Yes;
    Platform p = fake.platform();
    p.recovery = &store;
    MainWindow w(p);
    w.Timer1->stop();
    w.offerRecovery();
    QCOMPARE(fake.messages.shown.size(), 1);
    QVERIFY2(fake.messages.last().text.contains(QStringLiteral("最后打开或保存的文件：") +
                                                QDir::toNativeSeparators(file)),
             qPrintable(fake.messages.last().text));
    QCOMPARE(w.table().get(DelayHour, 1), 8);
    QCOMPARE(w.modified(), 1);

    // The close question, then undo back to the start-up table: still asked.
    w.show();
    fake.messages.answers << QMessageBox::No;
    w.close();
    QVERIFY(w.isVisible());
    QCOMPARE(fake.messages.last().text, QStringLiteral("尚未保存设置数据，是否退出？"));
    w.undo();
    QCOMPARE(w.table().get(DelayHour, 1), 0);
    fake.messages.answers << QMessageBox::No;
    w.close();
    QVERIFY(w.isVisible());
    QCOMPARE(fake.messages.last().text, QStringLiteral("尚未保存设置数据，是否退出？"));
    w.redo();
    QCOMPARE(w.table().get(DelayHour, 1), 8);

    // 保存 starts from the file; saved there, nothing is left to ask.
    fake.files.nextPath = file;
    fake.messages.answers << QMessageBox::Ok;
    w.saveSettings();
    QCOMPARE(fake.files.asked.last(), qMakePair(QStringLiteral("save"), file));
    QCOMPARE(w.modified(), 0);
    QVERIFY(!QFileInfo::exists(store.filePath()));
    ProgramTable saved;
    QString port;
    QVERIFY(readSettingsContent(readAll(file), &saved, &port).ok());
    QCOMPARE(saved.get(DelayHour, 1), 8);
    w.close();
    QVERIFY(!w.isVisible());
}

void TestRecovery::damagedCopy_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray good = recoveryFileContent(twoPagesOfWork());
    QTest::newRow("cut short") << good.left(good.size() / 2);
    QTest::newRow("last line cut") << good.left(good.size() - 3);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a copy") << QByteArray("\x01\x02garbage\xff", 10);
    QByteArray changed = good;
    changed[100] = char(changed[100] + 1);
    QTest::newRow("a byte changed") << changed;
    QTest::newRow("a plain settings file")
        << settingsFileContent(variedTable(), QStringLiteral("COM3"));
    QTest::newRow("page out of range") << scrambled(withExtraLines(" 6 ", " 0 "));
    QTest::newRow("line not a number") << scrambled(withExtraLines(" 0 ", " x "));
}

void TestRecovery::damagedCopy()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    RecoveryStore store(dir.path());
    QVERIFY(writeAll(store.filePath(), content));

    Run run(store);
    // Reported once, never loaded, not even in part.
    QCOMPARE(run.fake.messages.shown.size(), 1);
    const MessageRequest said = run.fake.messages.last();
    QVERIFY2(said.text.startsWith(DamagedStart), qPrintable(said.text));
    QCOMPARE(said.icon, QMessageBox::Critical);
    QCOMPARE(said.title, Caption);
    QCOMPARE(said.buttons, QMessageBox::Ok);
    QVERIFY(run.w->table() == ProgramTable());
    QCOMPARE(run.w->modified(), 0);

    // Set aside for a look, under a name that says so.
    QVERIFY(!QFileInfo::exists(store.filePath()));
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("*-damaged-*.bin")});
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readAll(dir.filePath(aside.first())), content);
    QVERIFY(said.text.contains(aside.first()));

    // The copy is kept again from here on, and the next start asks nothing.
    run.w->Text[0][0]->setText(QStringLiteral("9"));
    run.tick();
    QCOMPARE(store.read().kind, RecoveryStore::Found::Good);
    run.w->close();
    Run next(store);
    QVERIFY(next.fake.messages.shown.isEmpty());
}

void TestRecovery::unwritableHome_data()
{
    QTest::addColumn<bool>("fileInTheWay");
    QTest::newRow("data folder cannot be made") << true;
    QTest::newRow("read-only data folder") << false;
}

void TestRecovery::unwritableHome()
{
    QFETCH(bool, fileInTheWay);
    QTemporaryDir dir;
    QString folder;
    if (fileInTheWay) {
        // A file where a folder of the path should be: no one can write there.
        QVERIFY(writeAll(dir.filePath(QStringLiteral("home")), "a file"));
        folder = dir.filePath(QStringLiteral("home/.local/share/timerconfig"));
    } else {
#ifdef Q_OS_UNIX
        if (geteuid() == 0) QSKIP("root writes into read-only folders");
#else
        QSKIP("a folder's read-only attribute does not stop new files in it (Windows)");
#endif
        folder = dir.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(folder));
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    RecoveryStore store(folder);
    Run run(store);
    QVERIFY(run.fake.messages.shown.isEmpty());  // nothing to keep yet, nothing to say

    run.w->Text[0][0]->setText(QStringLiteral("5"));
    run.tick();
    QCOMPARE(run.fake.messages.shown.size(), 1);
    const MessageRequest said = run.fake.messages.last();
    QVERIFY2(said.text.startsWith(OffStart), qPrintable(said.text));
    QCOMPARE(said.icon, QMessageBox::Information);
    QCOMPARE(said.title, Caption);

    // Said once; the program goes on, and saving still works.
    run.w->Text[0][1]->setText(QStringLiteral("6"));
    run.w->setModified(1);
    run.tick();
    run.tick();
    QCOMPARE(run.fake.messages.shown.size(), 1);
    run.fake.files.nextPath = dir.filePath(QStringLiteral("saved.bin"));
    run.w->saveSettings();
    QCOMPARE(run.w->modified(), 0);
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("saved.bin"))));
    if (!fileInTheWay)
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestRecovery::declinedCopyThatStays_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("removed");  // else it stays, and is asked about no more
    QTest::addColumn<bool>("warned");   // told that it could not be discarded
    QTest::newRow("a read-only copy") << "read-only copy" << true << false;
    QTest::newRow("a copy another program holds open") << "held" << false << false;
    QTest::newRow("a copy in a read-only folder") << "read-only folder" << false << true;
}

// "否" discards the copy: a read-only one is removed all the same; one that
// cannot be removed is not offered again at the next start, as if each run
// had ended badly; only when even that cannot be noted is the operator told.
void TestRecovery::declinedCopyThatStays()
{
    QFETCH(QString, how);
    QFETCH(bool, removed);
    QFETCH(bool, warned);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    RecoveryStore store(folder);
    QVERIFY(store.write(twoPagesOfWork()));
    const auto writable = qScopeGuard([&folder, &store] {
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(store.filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    });
#ifdef Q_OS_WIN
    HANDLE held = INVALID_HANDLE_VALUE;
    const auto release = qScopeGuard([&held] {
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    });
#endif
    if (how == QLatin1String("read-only copy")) {
        QVERIFY(QFile::setPermissions(store.filePath(), QFileDevice::ReadOwner));
    } else if (how == QLatin1String("held")) {
#ifdef Q_OS_WIN
        // Opened without FILE_SHARE_DELETE: nobody can delete it meanwhile.
        held = CreateFileW(QDir::toNativeSeparators(store.filePath()).toStdWString().c_str(),
                           GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
#else
        QSKIP("an open file can be removed on Unix");
#endif
    } else {
#ifdef Q_OS_UNIX
        if (geteuid() == 0) QSKIP("root deletes files in read-only folders");
#else
        QSKIP("a folder's read-only attribute does not keep its files on Windows");
#endif
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

    FakePlatform fake;
    fake.messages.answers << QMessageBox::No;
    Platform p = fake.platform();
    p.recovery = &store;
    {
        MainWindow w(p);
        w.Timer1->stop();
        w.offerRecovery();
        QVERIFY(w.table() == ProgramTable());
        QCOMPARE(QFileInfo::exists(store.filePath()), !removed);
        QCOMPARE(fake.messages.shown.size(), warned ? 2 : 1);
        if (warned) {
            const MessageRequest said = fake.messages.last();
            QVERIFY2(said.text.startsWith(QStringLiteral("无法删除上次运行留下的未保存数据")),
                     qPrintable(said.text));
            QVERIFY(said.text.contains(QDir::toNativeSeparators(store.filePath())));
            QCOMPARE(said.icon, QMessageBox::Warning);
            QCOMPARE(said.title, Caption);
            return;
        }
        w.setModified(0);
        w.close();
    }
    // The next start asks nothing.
    Run next(store);
    QVERIFY(next.fake.messages.shown.isEmpty());
    QVERIFY(next.w->table() == ProgramTable());
    // Work left unsaved later is a new copy, offered again after a crash.
    next.w->Text[0][0]->setText(QStringLiteral("5"));
#ifdef Q_OS_WIN
    if (held != INVALID_HANDLE_VALUE) {
        CloseHandle(held);
        held = INVALID_HANDLE_VALUE;
    }
#endif
    next.tick();
    QCOMPARE(store.read().kind, RecoveryStore::Found::Good);
}

// A copy made read-only (by a backup tool, by hand) is still the program's
// own: the next write replaces it and a clean end removes it.
void TestRecovery::readOnlyCopyIsReplaced()
{
    QTemporaryDir dir;
    RecoveryStore store(dir.filePath(QStringLiteral("data")));
    QVERIFY(store.write(RecoverySnapshot()));
    QVERIFY(QFile::setPermissions(store.filePath(), QFileDevice::ReadOwner));
    const RecoverySnapshot work = twoPagesOfWork();
    QVERIFY2(store.write(work), qPrintable(store.errorString()));
    const RecoveryStore::Found found = store.read();
    QCOMPARE(found.kind, RecoveryStore::Found::Good);
    QCOMPARE(recoveryPlainText(found.snapshot), recoveryPlainText(work));
    QVERIFY(QFile::setPermissions(store.filePath(), QFileDevice::ReadOwner));
    QVERIFY(store.remove());
    QVERIFY(!QFileInfo::exists(store.filePath()));
    // Nothing of the writes was left next to it.
    QCOMPARE(QDir(store.folder()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList());
}

void TestRecovery::noticeWaitsForModalWindow()
{
    QTemporaryDir dir;
    QVERIFY(writeAll(dir.filePath(QStringLiteral("home")), "a file"));
    RecoveryStore store(dir.filePath(QStringLiteral("home/data")));
    Run run(store);
    run.w->show();
    QDialog modal(run.w.get());
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    QTRY_VERIFY(QApplication::activeModalWidget() == &modal);

    run.w->Text[0][0]->setText(QStringLiteral("5"));
    run.tick();
    QVERIFY(run.fake.messages.shown.isEmpty());
    modal.close();
    QTRY_VERIFY(!QApplication::activeModalWidget());
    run.tick();
    QCOMPARE(run.fake.messages.shown.size(), 1);
    QVERIFY(run.fake.messages.last().text.startsWith(OffStart));
}

void TestRecovery::keptWhileSwitchTypeWindowIsOpen()
{
    QTemporaryDir dir;
    RecoveryStore store(dir.path());
    Run run(store);
    MainWindow &w = *run.w;
    w.Text[0][0]->setText(QStringLiteral("8"));
    // The main window's timer keeps ticking under the modal window.
    bool written = false;
    w.modalRunner = [&](QDialog &form) {
        QVERIFY(form.isModal());
        run.tick();
        written = store.read().snapshot.table.get(DelayHour, 0) == 8;
    };
    w.openSwitchTypes();
    QVERIFY(written);
    QVERIFY(run.fake.messages.shown.isEmpty());
}

void TestRecovery::secondInstanceLeavesCopyAlone()
{
    QTemporaryDir dir;
    RecoveryStore store(dir.path());
    const QByteArray copy = recoveryFileContent(twoPagesOfWork());
    QVERIFY(writeAll(store.filePath(), copy));

    Run second(store, /*anotherInstance=*/true);
    QVERIFY(second.w->endedAtStartUp());
    QVERIFY(second.fake.messages.shown.isEmpty());
    second.w->timerTick();
    second.w->Timer1->stop();
    second.w.reset();
    QCOMPARE(readAll(store.filePath()), copy);
}

// A start that could not take the single-instance lock (a folder in its
// place, a full disk) may run beside another window: the copy there may be
// that window's live one. The operator is told why, the copy is neither
// offered nor touched, and this window keeps none.
void TestRecovery::withoutTheLockNoCopy()
{
    QTemporaryDir dir;
    RecoveryStore store(dir.path());
    const QByteArray copy = recoveryFileContent(twoPagesOfWork());
    QVERIFY(writeAll(store.filePath(), copy));

    FakePlatform fake;
    fake.instance.problem = QStringLiteral("锁文件的位置“X”被一个文件夹占用");
    Platform p = fake.platform();
    p.recovery = &store;
    auto w = std::make_unique<MainWindow>(p);
    w->Timer1->stop();
    QVERIFY(!w->endedAtStartUp());
    w->offerRecovery();
    QCOMPARE(fake.messages.shown.size(), 1);
    const MessageRequest said = fake.messages.last();
    QVERIFY2(said.text.startsWith(QStringLiteral("无法确认是否已有另一个窗口在运行：") +
                                  fake.instance.problem),
             qPrintable(said.text));
    QCOMPARE(said.icon, QMessageBox::Warning);
    QCOMPARE(said.title, Caption);
    QVERIFY(w->table() == ProgramTable());

    w->Text[0][0]->setText(QStringLiteral("5"));
    w->setModified(1);
    w->timerTick();
    w->Timer1->stop();
    QCOMPARE(readAll(store.filePath()), copy);
    QCOMPARE(fake.messages.shown.size(), 1);
    // Leaving without saving does not remove it either.
    fake.messages.answers << QMessageBox::Yes;
    w->close();
    w.reset();
    QCOMPARE(readAll(store.filePath()), copy);
}

// A second start from another session of the same user (another runtime and
// temporary folder: a desktop and an ssh or su shell) meets the running
// window's lock beside its copy, ends at once and leaves the copy alone; once
// the first window is killed, the copy is offered.
void TestRecovery::secondSessionLeavesCopyAlone()
{
#ifndef Q_OS_UNIX
    QSKIP("kills the child with SIGKILL");
#else
    QTemporaryDir home;
    for (const char *folder : {"data", "run1", "run2"}) {
        QVERIFY(QDir(home.path()).mkpath(QLatin1String(folder)));
        QVERIFY(::chmod(QFile::encodeName(home.filePath(QLatin1String(folder))).constData(),
                        0700) == 0);
    }
    const QString data = home.filePath(QStringLiteral("data"));
    QProcess first;
    startSession(first, data, home.filePath(QStringLiteral("run1")));
    QVERIFY(first.waitForStarted());
    const auto killFirst = qScopeGuard([&first] {
        first.kill();
        first.waitForFinished();
    });
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += first.readAllStandardOutput()).contains("worked\n"), 30000);
    RecoveryStore store(home.filePath(QStringLiteral("data/timerconfig")));
    const QByteArray expected = recoveryPlainText(twoPagesOfWork());
    QTRY_VERIFY_WITH_TIMEOUT(recoveryPlainText(store.read().snapshot) == expected, 15000);
    const QByteArray copy = readAll(store.filePath());

    QProcess second;
    startSession(second, data, home.filePath(QStringLiteral("run2")));
    QVERIFY(second.waitForStarted());
    const bool ended = second.waitForFinished(30000);
    if (!ended) second.kill();  // it runs beside the first, stuck at its offer
    QVERIFY(ended);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 3);  // ended inside the start-up sequence
    QCOMPARE(readAll(store.filePath()), copy);
    QCOMPARE(first.state(), QProcess::Running);
    {
        LockFileInstanceGuard probe(LockFileInstanceGuard::lockPathIn(store.folder()));
        QVERIFY(probe.anotherInstanceRunning());
    }

    first.kill();
    QVERIFY(first.waitForFinished());
    {
        // The crashed window's lock is taken over by the next start ...
        LockFileInstanceGuard next(LockFileInstanceGuard::lockPathIn(store.folder()));
        QVERIFY(!next.anotherInstanceRunning());
    }
    // ... which offers the copy.
    Run next(store);
    QCOMPARE(next.fake.messages.shown.size(), 1);
    QVERIFY(next.fake.messages.last().text.startsWith(QuestionStart));
#endif
}

void TestRecovery::nothingThroughALink_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("whileRunning");
    QTest::newRow("link to another file, while the window runs") << "link" << true;
    QTest::newRow("link to another file, before the start") << "link" << false;
    QTest::newRow("dangling link, while the window runs") << "dangling" << true;
    QTest::newRow("FIFO, before the start") << "fifo" << false;
    QTest::newRow("the folder a link to another folder") << "folder link" << false;
}

// Whatever is planted in the copy's place is never written through nor read
// from: the window says once that it keeps no copy, or that the copy is
// damaged, and the file the link leads to stays as it was.
void TestRecovery::nothingThroughALink()
{
    QFETCH(QString, planted);
    QFETCH(bool, whileRunning);
#ifndef Q_OS_UNIX
    if (planted == QLatin1String("fifo")) QSKIP("FIFOs are a Unix matter");
#endif
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkdir(elsewhere));
    if (planted == QLatin1String("folder link")) {
        if (!plantLink(folder, elsewhere, true)) QSKIP("no symbolic link can be made here");
        if (!isLink(folder)) QSKIP(NotAReparsePoint);
    } else {
        QVERIFY(makePrivateFolder(folder).isEmpty());
    }
    const QString victim = dir.filePath(QStringLiteral("precious.txt"));
    QVERIFY(writeAll(victim, "root only\n"));
#ifdef Q_OS_UNIX
    QVERIFY(::chmod(QFile::encodeName(victim).constData(), 0600) == 0);
#endif
    RecoveryStore store(folder);
    const QString target = store.filePath();
    bool linksMade = true;
    bool invisible = false;  // said to be made, but no link is there
    const auto plant = [&] {
        QFile::remove(target);
#ifdef Q_OS_UNIX
        if (planted == QLatin1String("fifo"))
            return ::mkfifo(QFile::encodeName(target).constData(), 0600) == 0;
#endif
        const QString to = planted == QLatin1String("link") ? victim : dir.filePath("nowhere");
        linksMade = plantLink(target, to);
        invisible = linksMade && !isLink(target);
        return linksMade && !invisible;
    };

    if (planted == QLatin1String("folder link")) {
        // Neither offered from there nor written there.
        QVERIFY(writeAll(QDir(elsewhere).filePath(store.fileNameForThisComputer()),
                         recoveryFileContent(twoPagesOfWork())));
        Run run(store);
        QVERIFY(run.fake.messages.shown.isEmpty());
        QVERIFY(run.w->table() == ProgramTable());
        run.w->Text[0][0]->setText(QStringLiteral("5"));
        run.tick();
        QCOMPARE(run.fake.messages.shown.size(), 1);
        QVERIFY2(run.fake.messages.last().text.startsWith(OffStart),
                 qPrintable(run.fake.messages.last().text));
        QCOMPARE(readAll(QDir(elsewhere).filePath(store.fileNameForThisComputer())),
                 recoveryFileContent(twoPagesOfWork()));
        QCOMPARE(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden).size(), 1);
        return;
    }
    if (!whileRunning) {
        const bool made = plant();
        if (!linksMade) QSKIP("no symbolic link can be made here");
        if (invisible) QSKIP(NotAReparsePoint);
        QVERIFY(made);
    }
    Run run(store);
    if (whileRunning) {
        QVERIFY(run.fake.messages.shown.isEmpty());
        run.w->Text[0][0]->setText(QStringLiteral("5"));
        run.tick();
        QCOMPARE(store.read().kind, RecoveryStore::Found::Good);
        const bool made = plant();
        if (!linksMade) QSKIP("no symbolic link can be made here");
        if (invisible) QSKIP(NotAReparsePoint);
        QVERIFY(made);
        run.w->Text[0][0]->setText(QStringLiteral("6"));
        run.tick();
        QCOMPARE(run.fake.messages.shown.size(), 1);
        QVERIFY2(run.fake.messages.last().text.startsWith(OffStart),
                 qPrintable(run.fake.messages.last().text));
        QVERIFY(run.fake.messages.last().text.contains(QStringLiteral("不写入")));
        run.w->Text[0][0]->setText(QStringLiteral("7"));
        run.tick();
        QCOMPARE(run.fake.messages.shown.size(), 1);  // said once
    } else {
        // Not loaded, not blocked on: reported as damaged and put aside.
        QCOMPARE(run.fake.messages.shown.size(), 1);
        QVERIFY2(run.fake.messages.last().text.startsWith(DamagedStart),
                 qPrintable(run.fake.messages.last().text));
        QVERIFY(run.w->table() == ProgramTable());
    }
    QCOMPARE(readAll(victim), QByteArray("root only\n"));
    QVERIFY(!QFileInfo::exists(dir.filePath("nowhere")));
    run.w->setModified(0);
    run.w->ClearAll();
    run.w->close();
    QCOMPARE(readAll(victim), QByteArray("root only\n"));
    QVERIFY(!QFileInfo::exists(dir.filePath("nowhere")));
}

void TestRecovery::onlyAPrivateFolder_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("kept");
    QTest::newRow("the user's own folder, open to others, is made private") << "open" << true;
    QTest::newRow("a folder of another user (root with a user's HOME)") << "other user" << false;
    QTest::newRow("a folder under a folder anybody can write") << "open parent" << false;
    QTest::newRow("a link to a private folder") << "link" << false;
}

// The copy is kept only in a folder that is this user's alone; anything else
// is refused with the one notice an unwritable home gets, and a copy found
// there is never offered.
void TestRecovery::onlyAPrivateFolder()
{
#ifndef Q_OS_UNIX
    QSKIP("owners and modes are a Unix matter");
#else
    QFETCH(QString, how);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString home = dir.filePath(QStringLiteral("home"));
    QString folder = home + QStringLiteral("/.local/share/timerconfig");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray name = QFile::encodeName(folder);
    if (how == QLatin1String("open")) {
        QVERIFY(::chmod(name.constData(), 0777) == 0);
    } else if (how == QLatin1String("other user")) {
        if (geteuid() != 0) QSKIP("only root can give a folder to another user");
        // As a user's home is for root: every folder the user's own.
        for (QString f = folder; f.startsWith(home); f = QFileInfo(f).path())
            QVERIFY(::chown(QFile::encodeName(f).constData(), 65534, 65534) == 0);
    } else if (how == QLatin1String("open parent")) {
        QVERIFY(::chmod(QFile::encodeName(QFileInfo(folder).path()).constData(), 0777) == 0);
    } else {
        const QString real = dir.filePath(QStringLiteral("real"));
        QVERIFY(makePrivateFolder(real).isEmpty());
        folder = dir.filePath(QStringLiteral("linked"));
        QVERIFY(QFile::link(real, folder));
    }
    // A copy that others could have put there is never offered.
    RecoveryStore planter(folder);
    QVERIFY(writeAll(planter.filePath(), recoveryFileContent(twoPagesOfWork())));

    RecoveryStore store(folder);
    FakePlatform fake;
    fake.messages.answers << QMessageBox::No;
    Platform p = fake.platform();
    p.recovery = &store;
    MainWindow w(p);
    w.Timer1->stop();
    w.offerRecovery();
    QVERIFY(fake.messages.shown.isEmpty());
    w.Text[0][0]->setText(QStringLiteral("5"));
    w.timerTick();
    w.Timer1->stop();
    if (kept) {
        QVERIFY(fake.messages.shown.isEmpty());
        QCOMPARE(store.read().snapshot.table.get(DelayHour, 0), 5);
        QCOMPARE(modeOf(folder) & 0777, mode_t(0700));
        return;
    }
    QCOMPARE(fake.messages.shown.size(), 1);
    const MessageRequest said = fake.messages.last();
    QVERIFY2(said.text.startsWith(OffStart), qPrintable(said.text));
    QCOMPARE(said.icon, QMessageBox::Information);
    // The planted copy is neither replaced nor removed.
    QCOMPARE(readAll(planter.filePath()), recoveryFileContent(twoPagesOfWork()));
    w.timerTick();
    w.Timer1->stop();
    QCOMPARE(fake.messages.shown.size(), 1);
#endif
}

void TestRecovery::nothingMadeInAnotherUsersHome_data()
{
    QTest::addColumn<bool>("ownHome");
    QTest::newRow("the user's own home without ~/.local") << true;
    QTest::newRow("root with a user's HOME without ~/.local") << false;
}

// Root started with another user's HOME makes nothing there: no folder, no
// copy; the window goes on and says once that no copy is kept.
void TestRecovery::nothingMadeInAnotherUsersHome()
{
#ifndef Q_OS_UNIX
    QSKIP("owners are a Unix matter");
#else
    QFETCH(bool, ownHome);
    if (!ownHome && geteuid() != 0) QSKIP("only root can give a home to another user");
    QTemporaryDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString home = dir.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    if (!ownHome) QVERIFY(::chown(QFile::encodeName(home).constData(), 65534, 65534) == 0);
    const QString folder = home + QStringLiteral("/.local/share/timerconfig");

    RecoveryStore store(folder);
    Run run(store);
    run.w->Text[0][0]->setText(QStringLiteral("5"));
    run.tick();
    run.w->Text[0][0]->setText(QStringLiteral("6"));
    run.tick();
    if (ownHome) {
        QVERIFY(run.fake.messages.shown.isEmpty());
        QCOMPARE(store.read().kind, RecoveryStore::Found::Good);
    } else {
        QCOMPARE(run.fake.messages.shown.size(), 1);
        const QString text = run.fake.messages.last().text;
        QVERIFY2(text.startsWith(OffStart), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("属于另一个用户")), qPrintable(text));
        QVERIFY(
            QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }
    run.w->setModified(0);
    run.w->close();
#endif
}

// A write of the copy cut short by a kill leaves its temporary file: the
// next start removes it, and only it.
void TestRecovery::leftoversOfAKilledWriteGo()
{
    QTemporaryDir dir;
    QVERIFY(makePrivateFolder(dir.path()).isEmpty());
    RecoveryStore store(dir.path());
    const QString copy = store.filePath();
    const QStringList left{copy + QStringLiteral(".a1B2c3"), copy + QStringLiteral(".XyZ987")};
    const QStringList kept{copy + QStringLiteral(".notes"), dir.filePath(QStringLiteral("a.bin")),
                           copy + QStringLiteral(".a1B2c3.old")};
    for (const QString &path : left + kept) QVERIFY(writeAll(path, "half a copy"));

    Run run(store);
    QVERIFY(run.fake.messages.shown.isEmpty());
    for (const QString &path : left) QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    for (const QString &path : kept) QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    run.w->close();
}

// A relative XDG_DATA_HOME would put the data wherever the program was
// started from: it is ignored, as the XDG rules say.
void TestRecovery::relativeDataHomeIsIgnored()
{
#ifndef Q_OS_UNIX
    QSKIP("XDG folders are a Unix matter");
#else
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const auto restore = qScopeGuard([&] {
        if (saved.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", saved);
    });
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    ignoreRelativeDataFolders();
    QCOMPARE(qgetenv("XDG_DATA_HOME"), home.path().toLocal8Bit());  // absolute: kept
    qputenv("XDG_DATA_HOME", "relative/share");
    ignoreRelativeDataFolders();
    QVERIFY(!qEnvironmentVariableIsSet("XDG_DATA_HOME"));
    QVERIFY(QDir::isAbsolutePath(RecoveryStore::defaultFolder()));
#endif
}

void TestRecovery::hostileFolderNamesInTheNotice_data()
{
    addHostileNameRows();
}

// The data folder's name reaches the notice that no copy is kept escaped,
// line feeds included.
void TestRecovery::hostileFolderNamesInTheNotice()
{
#ifndef Q_OS_UNIX
    QSKIP("these names are Unix folder names");
#else
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    // Under a folder that anybody may change: no copy is kept.
    const QString folder = dir.filePath(name + QStringLiteral("/timerconfig"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(::chmod(QFile::encodeName(dir.filePath(name)).constData(), 0777) == 0);
    RecoveryStore store(folder);
    Run run(store);
    run.w->Text[0][0]->setText(QStringLiteral("5"));
    run.tick();
    QCOMPARE(run.fake.messages.shown.size(), 1);
    const QString text = run.fake.messages.last().text;
    QVERIFY2(text.startsWith(OffStart), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("“%1”").arg(dir.filePath(shown))), qPrintable(text));
    QVERIFY(!text.contains(name));
    // The notice's own two lines, and no more.
    QCOMPARE(text.count(QLatin1Char('\n')), 1);
    run.w->setModified(0);
    run.w->close();
#endif
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--work-until-killed") == 0)
        return workUntilKilled(argc, argv);
    QApplication app(argc, argv);
    TestRecovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recovery.moc"
