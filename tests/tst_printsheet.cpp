// 打印 and 导出 PDF from the window: the sheet timerctl's export gives, made
// from the work as a save would write it, reached by the operator's keys and
// clicks on the 文件 menu. The PDF's text is read back with pdftotext.
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "app/mainwindow.h"
#include "files/settingsfile.h"
#include "support/fakes.h"
#include "support/fixtures.h"

using namespace timer;

namespace {

// The PDF's text in reading order, or a null string when it cannot be read.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Lines on the first, third and last page, L60 the last used: six page
// groups on three sheets.
ProgramTable threePagesOfWork()
{
    ProgramTable t;
    t.set(Input1, 0, SignalCode::input(1));
    t.set(OutSec, 0, 5);
    t.set(OutputPort, 0, 1);
    t.set(Input1, 24, SignalCode::input(3));
    t.set(DelayMin, 24, 42);
    t.set(OutputPort, 24, 7);
    t.set(Input1, 59, SignalCode::input(9));
    t.set(OutSec, 59, 9);
    t.set(OutputPort, 59, 16);
    return t;
}

// Opens the 文件 menu with a click on the menu bar and clicks `item` in it.
void clickFileMenuItem(MainWindow &w, QAction *item)
{
    QMenuBar *bar = w.menuBar();
    QAction *file = bar->actions().at(0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
    QMenu *menu = file->menu();
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 10000);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

}  // namespace

class TestPrintSheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fileMenuOrder();
    void sheetFromTheWindow_data();
    void sheetFromTheWindow();
    void pdfNotWritten_data();
    void pdfNotWritten();
};

void TestPrintSheet::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
}

void TestPrintSheet::fileMenuOrder()
{
    FakePlatform fake;
    MainWindow w(fake.platform());
    const QSize before = w.size();
    // The items of old first, as they were; then a separator and the sheet.
    QStringList seen;
    for (QAction *a : w.menuBar()->actions().at(0)->menu()->actions())
        seen << (a->isSeparator() ? QStringLiteral("-")
                                  : a->text() + QLatin1Char('|') +
                                        a->shortcut().toString(QKeySequence::PortableText));
    QCOMPARE(seen, (QStringList{"打开|Ctrl+F", "保存|Ctrl+S", "-", "退出|Ctrl+Q", "-",
                                "打印…|Ctrl+P", "导出 PDF…|"}));
    QCOMPARE(w.dy->objectName(), QStringLiteral("dy"));
    QCOMPARE(w.dcpdf->objectName(), QStringLiteral("dcpdf"));
    QCOMPARE(w.size(), before);
}

void TestPrintSheet::sheetFromTheWindow_data()
{
    QTest::addColumn<bool>(
        "print");  // 打印 (Ctrl+P) to a PDF printer, else 导出 PDF… from the menu
    QTest::addColumn<bool>("saved");  // the work was saved to a file first
    QTest::newRow("导出 PDF, work saved") << false << true;
    QTest::newRow("导出 PDF, never saved") << false << false;
    QTest::newRow("打印 to a PDF printer, work saved") << true << true;
}

void TestPrintSheet::sheetFromTheWindow()
{
    QFETCH(bool, print);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    FakePlatform fake;
    MainWindow w(fake.platform());
    w.Timer1->stop();
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    // The work: lines on three pages, opened from a file when `saved`, and L2
    // typed on page 1 but not yet stored: the sheet shows it all the same.
    const QString file = dir.filePath(QStringLiteral("二号机.bin"));
    QVERIFY(writeAll(file, settingsFileContent(threePagesOfWork(), QStringLiteral("COM5"))));
    if (saved) {
        fake.files.nextPath = file;
        w.openSettings();
    } else {
        w.table() = threePagesOfWork();
        w.Combo7->setCurrentIndex(w.Combo7->findText(QStringLiteral("COM5")));
        w.ShowPage();
    }
    w.Text[2][1]->setText(QStringLiteral("37"));  // L2 delay 37 s
    w.Text[0][1]->setFocus();

    const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
    if (print) {
        fake.printing.pdfPath = pdf;
        QTest::keyClick(w.Text[0][1], Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(fake.printing.asked, 1);
    } else {
        fake.files.nextPath = dir.filePath(QStringLiteral("sheet"));  // .pdf is added
        clickFileMenuItem(w, w.dcpdf);
        QTRY_COMPARE_WITH_TIMEOUT(fake.files.asked.size(), saved ? 2 : 1, 10000);
        QCOMPARE(fake.files.asked.last().second,
                 saved ? dir.filePath(QStringLiteral("二号机.pdf")) : QString());
        QCOMPARE(fake.files.lastFilter, QStringLiteral("PDF 文件 (*.pdf)"));
        QTRY_VERIFY_WITH_TIMEOUT(!fake.messages.shown.isEmpty(), 30000);
        QCOMPARE(fake.messages.last().text,
                 QStringLiteral("已将程序表导出到 PDF 文件！\n文件：%1").arg(pdf));
        QCOMPARE(fake.messages.last().icon, QMessageBox::Information);
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pdf).size() > 0, 30000);

    const QString text = pdfText(pdf);
    QVERIFY2(!text.isNull(), "pdftotext cannot read the PDF");
    // Three sheets, each a page: the file, the sheet numbers, the port and
    // the switch types on the first, the lines of all three pages.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), 3);
    const QString name = saved ? QStringLiteral("二号机.bin") : QStringLiteral("（未保存）");
    for (int k = 0; k < 3; ++k) {
        QVERIFY2(pages[k].contains(QStringLiteral("程序表：") + name), qPrintable(pages[k]));
        QVERIFY2(pages[k].contains(QStringLiteral("第 %1 张，共 3 张").arg(k + 1)),
                 qPrintable(pages[k]));
    }
    QVERIFY(pages[0].contains(QStringLiteral("串口：COM5")));
    QVERIFY(pages[0].contains(QStringLiteral("开关类型显示")));
    QVERIFY(pages[0].contains(QStringLiteral("第1页（L1～L10）")));
    QVERIFY(pages[1].contains(QStringLiteral("第3页（L21～L30）")));
    QVERIFY(pages[2].contains(QStringLiteral("第6页（L51～L60）")));
    // L2's delay as typed, L25's minutes, L60's output.
    const auto rowOf = [](const QString &page, const QString &line) {
        for (const QString &row : page.split(QLatin1Char('\n')))
            if (row.trimmed().startsWith(line + QLatin1Char(' '))) return row.simplified();
        return QString();
    };
    QVERIFY2(rowOf(pages[0], QStringLiteral("L2")).contains(QStringLiteral(" 37 ")),
             qPrintable(pages[0]));
    QVERIFY2(rowOf(pages[1], QStringLiteral("L25")).contains(QStringLiteral("X3")),
             qPrintable(pages[1]));
    QVERIFY(rowOf(pages[1], QStringLiteral("L25")).contains(QStringLiteral(" 42 ")));
    QVERIFY2(rowOf(pages[2], QStringLiteral("L60")).contains(QStringLiteral("Y16")),
             qPrintable(pages[2]));
    // Looking at the work changes nothing of it.
    QCOMPARE(w.table().get(DelaySec, 1), 0);
    QCOMPARE(w.modified(), 0);
}

void TestPrintSheet::pdfNotWritten_data()
{
    QTest::addColumn<QString>("where");  // relative to a fresh folder; empty: cancelled
    QTest::addColumn<QString>("says");
    QTest::newRow("cancelled") << QString() << QString();
    QTest::newRow("folder missing")
        << QStringLiteral("no/such/folder/x.pdf") << QStringLiteral("未能导出 PDF 文件！");
}

void TestPrintSheet::pdfNotWritten()
{
    QFETCH(QString, where);
    QFETCH(QString, says);
    QTemporaryDir dir;
    FakePlatform fake;
    MainWindow w(fake.platform());
    w.Timer1->stop();
    fake.files.nextPath = where.isEmpty() ? QString() : dir.filePath(where);
    w.exportPdf();
    if (says.isEmpty()) {
        QVERIFY(fake.messages.shown.isEmpty());
    } else {
        QCOMPARE(fake.messages.shown.size(), 1);
        QVERIFY2(fake.messages.last().text.startsWith(says), qPrintable(fake.messages.last().text));
        QVERIFY(fake.messages.last().text.endsWith(QStringLiteral("没有生成文件。")));
        QCOMPARE(fake.messages.last().icon, QMessageBox::Critical);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // Cancelling the print dialog prints nothing and says nothing.
    w.printSheet();
    QCOMPARE(fake.printing.asked, 1);
    QCOMPARE(fake.messages.shown.size(), says.isEmpty() ? 0 : 1);
}

QTEST_MAIN(TestPrintSheet)
#include "tst_printsheet.moc"
