// timerctl diff: two programs, settings files or CSV in any mix, compared in
// the table's words, run as the tool itself.
#include <QTemporaryDir>
#include <QtTest>

#include "files/settingsfile.h"
#include "support/fixtures.h"
#include "support/toolprocess.h"

using namespace timer;

namespace {

// L5 with a 5 s delay, port COM1.
ProgramTable first()
{
    ProgramTable t;
    t.set(DelaySec, 4, 5);
    return t;
}

// The same with other seconds and milliseconds, a pulse line, another switch
// type, an entry the window does not show, and another port.
ProgramTable second()
{
    ProgramTable t = first();
    t.set(DelaySec, 4, 7);
    t.set(DelayTenMs, 4, 50);
    t.set(WorkMode, 11, ModePulse);
    t.setInputType(1, SwitchTrailingEdge);
    t.setInputType(8, 3);
    return t;
}

const QString SecondDiffers = QStringLiteral(
    "L5 延时秒：5 → 7\n"
    "L5 延时毫秒：0 → 500\n"
    "L9 备用：0 → 3\n"
    "L12 工作模式：空白 → 脉冲\n"
    "X2 开关类型：F → B\n"
    "串口：COM1 → COM3\n"
    "共 6 处不同。\n");

}  // namespace

class TestTimerctlDiff : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void compared_data();
    void compared();
    void unreadable_data();
    void unreadable();
    void help();

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

void TestTimerctlDiff::initTestCase()
{
    QVERIFY(m_dir.isValid());
    auto save = [&](const QString &name, const ProgramTable &t, const QString &port) {
        SaveSettingsJob job;
        job.setFileName(path(name));
        job.setTable(t);
        job.setPort(port);
        return job.start();
    };
    QVERIFY(save(QStringLiteral("first.bin"), first(), QStringLiteral("COM1")));
    QVERIFY(save(QStringLiteral("second.bin"), second(), QStringLiteral("COM3")));
    // Lines, columns and the last two rows left out take an empty program's values.
    QVERIFY(writeAll(path(QStringLiteral("first.csv")), "行,延时秒\nL5,5\n"));
    QVERIFY(writeAll(path(QStringLiteral("damaged.bin")), "not a settings file"));
    QVERIFY(writeAll(path(QStringLiteral("bad.csv")), "行,输入1\nL3,X17\n"));
}

void TestTimerctlDiff::compared_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    const QString same = QStringLiteral("两个程序相同。\n");
    QTest::newRow("two files") << "first.bin"
                               << "second.bin" << 1 << SecondDiffers;
    QTest::newRow("a file and itself") << "second.bin"
                                       << "second.bin" << 0 << same;
    QTest::newRow("a file and a CSV, the same") << "first.bin"
                                                << "first.csv" << 0 << same;
    QTest::newRow("a CSV and a file") << "first.csv"
                                      << "second.bin" << 1 << SecondDiffers;
    QTest::newRow("the other way round") << "second.bin"
                                         << "first.csv" << 1
                                         << QStringLiteral(
                                                "L5 延时秒：7 → 5\n"
                                                "L5 延时毫秒：500 → 0\n"
                                                "L9 备用：3 → 0\n"
                                                "L12 工作模式：脉冲 → 空白\n"
                                                "X2 开关类型：B → F\n"
                                                "串口：COM3 → COM1\n"
                                                "共 6 处不同。\n");
}

void TestTimerctlDiff::compared()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, code);
    QFETCH(QString, out);
    const ToolResult r = runTool({QStringLiteral("diff"), path(a), path(b)});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out, out);
    QCOMPARE(r.code, code);
}

// A file that cannot be read: exit 2 and the words of show (settings files)
// or import (CSV) on standard error, nothing on standard output.
void TestTimerctlDiff::unreadable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sameAs");  // the command whose message it is
    QTest::newRow("damaged file") << "damaged.bin"
                                  << "show";
    QTest::newRow("missing file") << "missing.bin"
                                  << "show";
    QTest::newRow("bad CSV") << "bad.csv"
                             << "import";
}

void TestTimerctlDiff::unreadable()
{
    QFETCH(QString, name);
    QFETCH(QString, sameAs);
    const QStringList other{sameAs, path(name)};
    const ToolResult reference = runTool(
        sameAs == QLatin1String("import") ? other + QStringList{"-o", path("unused.bin")} : other);
    QVERIFY(!reference.err.isEmpty());
    for (const QStringList &args : {QStringList{"diff", path(name), path("first.bin")},
                                    QStringList{"diff", path("first.bin"), path(name)}}) {
        const ToolResult r = runTool(args);
        QCOMPARE(r.code, 2);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, reference.err);
    }
    QCOMPARE(runTool({"diff", path("first.bin")}).code, 2);  // one program is no comparison
}

void TestTimerctlDiff::help()
{
    const ToolResult all = runTool({"--help"});
    QVERIFY(all.out.contains(QStringLiteral("diff A B")));
    const ToolResult diff = runTool({"diff", "--help"});
    QCOMPARE(diff.code, 0);
    QVERIFY(diff.out.contains(QStringLiteral("0 相同，1 不同，2 文件无法读取或无效")));
}

QTEST_GUILESS_MAIN(TestTimerctlDiff)
#include "tst_timerctl_diff.moc"
