// The Tools and Help menus: what each item hands to the launcher, and how a
// utility that cannot be started is reported.
#include <QtTest>

#include <QAction>
#include <QLabel>
#include <QTemporaryDir>

#include "app/mainwindow.h"
#include "app/productinfo.h"
#include "app/qtseams.h"
#include "app/utilities.h"
#include "support/fakes.h"

using namespace timer;

// Registering Utility as a metatype lets it serve as a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(timer::Utility)

namespace {

// Returns the window's Tools action for each Utility, with the action names as they stand on
// MainWindow; it returns nullptr only for a value outside the three named cases.
QAction *toolsItem(MainWindow &w, Utility utility)
{
    switch (utility) {
        case Utility::DeviceManager:
            return w.sbgl;
        case Utility::Calculator:
            return w.jsq;
        case Utility::DateTime:
            return w.rl;
    }
    return nullptr;
}

// Runs the test's body with the working directory set to a fresh folder.
struct InTemporaryFolder {
    // dir is declared before previous, and members are destroyed after the destructor body runs,
    // so the old working directory is restored before the temporary folder is removed.
    QTemporaryDir dir;
    // This is captured during member initialisation, before the constructor body changes the
    // working directory.
    QString previous = QDir::currentPath();
    InTemporaryFolder() { QDir::setCurrent(dir.path()); }
    ~InTemporaryFolder() { QDir::setCurrent(previous); }
};

}  // namespace

class TestHelpMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowsCommandLines_data();
    void windowsCommandLines();
    void toolsStartFirstProgramFound_data();
    void toolsStartFirstProgramFound();
    void toolsFailureIsReported_data();
    void toolsFailureIsReported();
    void helpOpensDocuments_data();
    void helpOpensDocuments();
    void helpDocumentsBesideTheProgram();
    void helpMessageInAHostileFolder();
    void helpMessageInAMarkupFolder_data();
    void helpMessageInAMarkupFolder();
    void messageBoxesArePlainText_data();
    void messageBoxesArePlainText();
    void helpPdfCarriesItsText();
};

void TestHelpMenu::windowsCommandLines_data()
{
    QTest::addColumn<Utility>("utility");
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    // The device manager line ends with a blank that joining the program and arguments would not
    // produce, so commandLine() is compared as a string of its own.
    QTest::newRow("device manager") << Utility::DeviceManager << "cmd /c start devmgmt.msc "
                                    << "cmd" << QStringList{"/c", "start", "devmgmt.msc"};
    QTest::newRow("calculator") << Utility::Calculator << "CALC.EXE"
                                << "CALC.EXE" << QStringList();
    QTest::newRow("date and time")
        << Utility::DateTime << "Rundll32.exe Shell32.dll,Control_RunDLL Timedate.cpl"
        << "Rundll32.exe" << QStringList{"Shell32.dll,Control_RunDLL", "Timedate.cpl"};
}

void TestHelpMenu::windowsCommandLines()
{
    QFETCH(Utility, utility);
    QFETCH(QString, commandLine);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    // On Windows, each utility has exactly one command.
    const QList<UtilityCommand> commands = utilityCommands(utility, HostSystem::Windows);
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.first().commandLine(), commandLine);

    QCOMPARE(commands.first().program, program);
    QCOMPARE(commands.first().arguments, arguments);

    // On Windows the command line is started exactly as it is, without a search.
    FakeLauncher launcher;
    // startUtility is given the host system explicitly, so this part runs on every host.
    const UtilityStart start = startUtility(launcher, utility, HostSystem::Windows);
    QVERIFY(start.started);
    // The launcher records whole command lines in startedLines and program-plus-argument starts in
    // started; on Windows only the first kind may be used.
    QCOMPARE(launcher.startedLines, QStringList{commandLine});
    QVERIFY(launcher.started.isEmpty());

    // The Tools menu of the window does just that on Windows.
    if (currentHostSystem() == HostSystem::Windows) {
        // The window picks its commands for the host it runs on, so this check is made only on a
        // Windows host.
        FakePlatform fake;
        MainWindow w(fake.platform());
        toolsItem(w, utility)->trigger();
        QCOMPARE(fake.launcher.startedLines, QStringList{commandLine});
        QVERIFY(fake.launcher.started.isEmpty());
        QVERIFY(fake.messages.shown.isEmpty());
    }
}

void TestHelpMenu::toolsStartFirstProgramFound_data()
{
    QTest::addColumn<Utility>("utility");
    QTest::addColumn<QStringList>("onPath");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    // The program started need not be the first entry in onPath: with xcalc and gnome-calculator
    // both found, gnome-calculator starts, so the utility's own order of preference decides, not
    // the order of the path list.
    QTest::newRow("calculator, GNOME")
        << Utility::Calculator << QStringList{"xcalc", "gnome-calculator"} << "gnome-calculator"
        << QStringList();
    QTest::newRow("calculator, bare X")
        << Utility::Calculator << QStringList{"xcalc"} << "xcalc" << QStringList();
    QTest::newRow("device viewer, KDE")
        << Utility::DeviceManager << QStringList{"hardinfo", "kinfocenter"} << "kinfocenter"
        << QStringList();
    QTest::newRow("device viewer, hardinfo")
        << Utility::DeviceManager << QStringList{"lshw-gtk", "hardinfo"} << "hardinfo"
        << QStringList();
    QTest::newRow("date and time, GNOME")
        << Utility::DateTime << QStringList{"kcmshell5", "gnome-control-center"}
        << "gnome-control-center" << QStringList{"datetime"};
    QTest::newRow("date and time, Plasma 5")
        << Utility::DateTime << QStringList{"time-admin", "kcmshell5"} << "kcmshell5"
        << QStringList{"kcm_clock"};
}

void TestHelpMenu::toolsStartFirstProgramFound()
{
    // Searching the path for desktop programs does not happen on Windows, where command lines
    // start without a search.
    if (currentHostSystem() == HostSystem::Windows) QSKIP("the desktop programs of Linux");
    QFETCH(Utility, utility);
    QFETCH(QStringList, onPath);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);

    FakePlatform fake;
    // Only these names count as found on the path.
    fake.launcher.programsOnPath = onPath;
    MainWindow w(fake.platform());
    toolsItem(w, utility)->trigger();
    // Exactly one start is expected, because the search stops at the first program that is found
    // and started.
    QCOMPARE(fake.launcher.started.size(), 1);
    QCOMPARE(fake.launcher.started.first().first, program);
    QCOMPARE(fake.launcher.started.first().second, arguments);
    QVERIFY(fake.messages.shown.isEmpty());
    // A utility is never handed to the launcher as a URL to open.
    QVERIFY(fake.launcher.opened.isEmpty());
}

void TestHelpMenu::toolsFailureIsReported_data()
{
    QTest::addColumn<Utility>("utility");
    // With found false nothing is put on the path; the last row instead finds every program but
    // has each start fail.
    QTest::addColumn<bool>("found");  // all programs found, but none starts
    QTest::addColumn<QString>("name");
    QTest::newRow("no device viewer") << Utility::DeviceManager << false << "设备管理器";
    QTest::newRow("no calculator") << Utility::Calculator << false << "计算器";
    QTest::newRow("no date settings") << Utility::DateTime << false << "日期和时间设置";
    QTest::newRow("calculators that fail") << Utility::Calculator << true << "计算器";
}

void TestHelpMenu::toolsFailureIsReported()
{
    QFETCH(Utility, utility);
    QFETCH(bool, found);
    QFETCH(QString, name);

    const QList<UtilityCommand> commands = utilityCommands(utility);
    FakePlatform fake;
    // Every program in the utility's command list is made findable.
    if (found)
        for (const UtilityCommand &c : commands) fake.launcher.programsOnPath << c.program;
    // Every start fails, whether or not any program is found.
    fake.launcher.startSucceeds = false;
    MainWindow w(fake.platform());
    toolsItem(w, utility)->trigger();

    // Programs found are tried in order; the message names every one tried.
    // (On Windows each command line is started as it stands.)
    QCOMPARE(fake.launcher.started.size() + fake.launcher.startedLines.size(),
             found || currentHostSystem() == HostSystem::Windows ? commands.size() : 0);
    // There is one message, however many programs were tried.
    QCOMPARE(fake.messages.shown.size(), 1);
    const MessageRequest shown = fake.messages.last();
    QCOMPARE(shown.title, QStringLiteral("鸿远科仪-节拍开关仪"));
    QCOMPARE(shown.icon, QMessageBox::Critical);
    QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(shown.text.startsWith(QStringLiteral("无法启动") + name));
    // One command line a line, in the order tried.
    const QStringList lines = shown.text.split(QLatin1Char('\n'));
    // The command lines follow at least one heading line, hence first > 0, and then appear one
    // after another in the order of the command list.
    const qsizetype first = lines.indexOf(commands.first().commandLine());
    QVERIFY(first > 0);
    for (qsizetype k = 0; k < commands.size(); ++k)
        QCOMPARE(lines.value(first + k), commands[k].commandLine());
    // The whole text must equal utilityFailureText given every command line of the utility, even
    // on Linux with nothing found, where none was started.
    QCOMPARE(shown.text, utilityFailureText(utility, [&] {
                 QStringList lines;
                 for (const UtilityCommand &c : commands) lines << c.commandLine();
                 return lines;
             }()));
}

void TestHelpMenu::helpOpensDocuments_data()
{
    QTest::addColumn<QString>("item");
    // NET has an empty document and present set to false, yet it still lands in the opening branch
    // below, because an empty document means the web page is opened.
    QTest::addColumn<QString>("document");  // in the working directory; empty for a web page
    QTest::addColumn<bool>("present");
    QTest::newRow("PDF") << "PDF"
                         << "qsx.pdf" << true;
    QTest::newRow("PDF missing") << "PDF"
                                 << "qsx.pdf" << false;
    QTest::newRow("html") << "html"
                          << "jpkgy.htm" << true;
    QTest::newRow("html missing") << "html"
                                  << "jpkgy.htm" << false;
    QTest::newRow("NET") << "NET" << QString() << false;
}

void TestHelpMenu::helpOpensDocuments()
{
    QFETCH(QString, item);
    QFETCH(QString, document);
    QFETCH(bool, present);

    // Help documents are looked for in the working directory, so each row gets a fresh, empty one.
    InTemporaryFolder folder;
    QVERIFY(folder.dir.isValid());
    if (present) {
        // An empty file is enough, since only its existence decides whether its URL is handed on.
        QFile file(folder.dir.filePath(document));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    FakePlatform fake;
    MainWindow w(fake.platform());
    // With no extra folders, the not-found message lists exactly one path.
    w.helpFolders.clear();  // the working directory only
    QAction *action = item == QLatin1String("PDF")    ? w.PDF
                      : item == QLatin1String("html") ? w.html
                                                      : w.NET;
    action->trigger();

    const QString path = folder.dir.filePath(document);
    if (document.isEmpty() || present) {
        const QUrl expected =
            document.isEmpty() ? QUrl(product::HelpPage) : QUrl::fromLocalFile(path);
        QCOMPARE(fake.launcher.opened, QList<QUrl>{expected});
        QVERIFY(fake.messages.shown.isEmpty());
    } else {
        // A document found nowhere is not handed on; the operator is told where it was looked for.
        QVERIFY(fake.launcher.opened.isEmpty());
        QCOMPARE(fake.messages.shown.size(), 1);
        QCOMPARE(fake.messages.last().text, helpNotFoundText(document, QStringList{path}));
        QCOMPARE(fake.messages.last().icon, QMessageBox::Critical);
    }
    QVERIFY(fake.launcher.started.isEmpty());
    // Triggering a help item must not leave the window marked as ended at start-up.
    QVERIFY(!w.endedAtStartUp());
    // This is checked only on the NET row, whose document is empty.
    if (document.isEmpty()) QCOMPARE(QUrl(product::HelpPage).host(), QStringLiteral("example.com"));
}

void TestHelpMenu::helpDocumentsBesideTheProgram()
{
    // The build puts both documents where scripts/run.sh starts the program:
    // the HTML help as written, and the PDF printed from it.
    const QDir bin(QStringLiteral(TOOLS_BIN_DIR));
    // The copy in the source tree is the reference against which both files in TOOLS_BIN_DIR are
    // checked.
    QFile source(QStringLiteral(TEST_DATA_DIR "/../../help/jpkgy.htm"));
    QFile html(bin.filePath(QStringLiteral("jpkgy.htm")));
    QFile pdf(bin.filePath(QStringLiteral("qsx.pdf")));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QVERIFY2(html.open(QIODevice::ReadOnly), "jpkgy.htm is made by the target helpdocs");
    QVERIFY2(pdf.open(QIODevice::ReadOnly), "qsx.pdf is made by the target helpdocs");
    const QByteArray text = source.readAll();
    // The HTML beside the program must match the source byte for byte.
    QCOMPARE(html.readAll(), text);
    QVERIFY(text.contains("charset=\"utf-8\""));
    QVERIFY(QString::fromUtf8(text).contains(QStringLiteral("dialout")));
    const QByteArray document = pdf.readAll();
    QVERIFY(document.startsWith("%PDF-"));
    QVERIFY(document.size() > 20000);
    // The PDF must be no older than its source, so an HTML edit that was not followed by a fresh
    // print fails here.
    QVERIFY(pdf.fileTime(QFileDevice::FileModificationTime) >=
            source.fileTime(QFileDevice::FileModificationTime));
}

// The window's message helper shows outside text escaped, whatever message
// carries it: here a working folder whose name would turn the message round
// and clear a terminal.
void TestHelpMenu::helpMessageInAHostileFolder()
{
#ifndef Q_OS_UNIX
    QSKIP("such folder names are Unix names");
#else
    InTemporaryFolder folder;
    QVERIFY(folder.dir.isValid());
    // The name holds a right-to-left override, an escape sequence that clears a terminal, and a
    // direction isolate.
    const QString name = QStringLiteral("帮助\u202Efdp.\x1b[2J\u2066");
    QVERIFY(QDir(folder.dir.path()).mkdir(name));
    // Making this folder the working directory puts its name into the path the message reports.
    QVERIFY(QDir::setCurrent(folder.dir.filePath(name)));
    FakePlatform fake;
    MainWindow w(fake.platform());
    w.helpFolders.clear();  // the working directory only
    w.PDF->trigger();

    QCOMPARE(fake.messages.shown.size(), 1);
    // Each of those three code points appears as \x followed by its lower-case hex code, while the
    // printable characters of the name stay as typed.
    QCOMPARE(fake.messages.last().text,
             QStringLiteral("找不到帮助文件qsx.pdf！\n已按以下顺序查找，均不存在：\n%1/"
                            "帮助\\x202efdp.\\x1b[2J\\x2066/qsx.pdf")
                 .arg(folder.dir.path()));
#endif
}

void TestHelpMenu::helpMessageInAMarkupFolder_data()
{
    QTest::addColumn<bool>("present");  // the document is there, but nothing opens it
    QTest::newRow("not found") << false;
    QTest::newRow("not opened") << true;
}

// A working folder whose path reads as markup ("<b>x</b>&amp;<br>", made of
// two folders since a name holds no slash): the box shows the path as typed.
void TestHelpMenu::helpMessageInAMarkupFolder()
{
#ifndef Q_OS_UNIX
    QSKIP("such folder names are Unix names");
#else
    QFETCH(bool, present);
    InTemporaryFolder folder;
    QVERIFY(folder.dir.isValid());
    // mkpath creates both folder levels at once.
    QVERIFY(QDir(folder.dir.path()).mkpath(QStringLiteral("<b>x</b>&amp;<br>")));
    const QString working = folder.dir.filePath(QStringLiteral("<b>x</b>&amp;<br>"));
    QVERIFY(QDir::setCurrent(working));
    if (present) {
        QFile file(QStringLiteral("qsx.pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    FakePlatform fake;
    // With opening set to fail, a present PDF is found but cannot be opened, which gives the
    // not-opened message instead of the not-found one.
    fake.launcher.openSucceeds = false;
    MainWindow w(fake.platform());
    w.helpFolders.clear();  // the working directory only
    w.PDF->trigger();

    QCOMPARE(fake.messages.shown.size(), 1);
    const QString path = working + QStringLiteral("/qsx.pdf");
    const QString text = fake.messages.last().text;
    QCOMPARE(text, present ? helpNotOpenedText(path) : helpNotFoundText("qsx.pdf", {path}));
    // plainMessageBox builds the real QMessageBox from the recorded request, so its label can be
    // inspected without showing the box.
    const std::unique_ptr<QMessageBox> box = plainMessageBox(&w, fake.messages.last());
    // qt_msgbox_label is the object name Qt gives the main text label inside a QMessageBox.
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), text);
    // The tags and the entity come through as typed; rich text would have rendered the b tags as
    // bold and the entity as a single ampersand.
    QVERIFY(label->text().contains(QStringLiteral("<b>x</b>&amp;<br>/qsx.pdf")));
#endif
}

void TestHelpMenu::messageBoxesArePlainText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("detail");
    // Both a tag and a line break in the main text must survive unchanged.
    QTest::newRow("markup in the text") << QStringLiteral("文件：<b>x</b>\n第二行") << QString();
    QTest::newRow("markup in the detail") << QStringLiteral("【数据通讯错误】")
                                          << QStringLiteral("串口：<i>/dev/x</i>\n&lt;原因&gt;");
    QTest::newRow("a whole page of markup in both")
        << QStringLiteral("<html><body><h1>标题</h1></body></html>")
        << QStringLiteral("<a href=\"file:///etc\">链接</a>");
    QTest::newRow("plain Chinese") << QStringLiteral("已经将数据保存到指定的文件！") << QString();
}

// Every box the program shows takes its text and detail as plain text, so
// that a line break stays a break and a tag stays what was typed.
void TestHelpMenu::messageBoxesArePlainText()
{
    QFETCH(QString, text);
    QFETCH(QString, detail);
    const std::unique_ptr<QMessageBox> box =
        plainMessageBox(nullptr, MessageRequest(text, QStringLiteral("标题"), QMessageBox::Critical,
                                                QMessageBox::Ok, detail));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), text);
    auto *detailLabel = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    if (detail.isEmpty()) {
        // Without a detail, the informative label may not exist at all, so either its absence or
        // an empty text passes.
        QVERIFY(!detailLabel || detailLabel->text().isEmpty());
        return;
    }
    QVERIFY(detailLabel);
    QCOMPARE(detailLabel->textFormat(), Qt::PlainText);
    QCOMPARE(detailLabel->text(), detail);
}

// The PDF help is printed at build time with a Chinese font the printer found
// (on Windows in the system's fonts folder): its pages carry text.
void TestHelpMenu::helpPdfCarriesItsText()
{
    // The PDF is printed at build time into the tools binary folder.
    QFile pdf(QStringLiteral(TOOLS_BIN_DIR "/qsx.pdf"));
    QVERIFY2(pdf.open(QIODevice::ReadOnly), qPrintable(pdf.fileName()));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    // In PDF, /FontFile2 marks an embedded TrueType font and /ToUnicode maps glyphs back to
    // characters; without them the pages would neither show the Chinese text nor let it be
    // extracted.
    QVERIFY2(bytes.contains("/FontFile2"), "no font embedded");
    QVERIFY2(bytes.contains("/ToUnicode"), "no text");
}

// The test builds MainWindow and message boxes, which are widgets, so it needs the QApplication
// that QTEST_MAIN provides.
QTEST_MAIN(TestHelpMenu)
#include "tst_helpmenu.moc"
