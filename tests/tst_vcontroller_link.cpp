// The virtual controller's COMn link: it never replaces or deletes what it did
// not make, unless asked to replace a link, and it needs a ports folder that
// is not at the root of the file system.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "support/fixtures.h"
#include "virtualcontroller.h"

using vctl::VirtualController;
using namespace timer;

class TestVcontrollerLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void existingEntry_data();
    void existingEntry();
    void leavesALinkItNoLongerOwns();
    void noHomeNoFolder_data();
    void noHomeNoFolder();
};

void TestVcontrollerLink::existingEntry_data() {
    QTest::addColumn<QString>("entry");  // what COM4 is before
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("linked");
    QTest::newRow("someone's link") << "link" << false << false;
    QTest::newRow("someone's link, replace asked") << "link" << true << true;
    QTest::newRow("a dangling link") << "dangling" << false << false;
    QTest::newRow("a regular file") << "file" << false << false;
    QTest::newRow("a regular file, replace asked") << "file" << true << false;
    QTest::newRow("nothing there") << "none" << false << true;
}

void TestVcontrollerLink::existingEntry() {
    QFETCH(QString, entry);
    QFETCH(bool, replace);
    QFETCH(bool, linked);
    QTemporaryDir dir;
    const QString ports = dir.filePath(QStringLiteral("ports"));
    QVERIFY(QDir().mkpath(ports));
    const QString com4 = ports + QStringLiteral("/COM4");
    if (entry == QLatin1String("link")) QVERIFY(QFile::link(QStringLiteral("/dev/ttyS3"), com4));
    if (entry == QLatin1String("dangling"))
        QVERIFY(QFile::link(QStringLiteral("/dev/pts/999999"), com4));
    if (entry == QLatin1String("file")) QVERIFY(writeAll(com4, "mine"));
    const QString before = QFile::symLinkTarget(com4);

    VirtualController controller;
    QString error;
    QVERIFY2(controller.start(&error), qPrintable(error));
    const bool ok = controller.linkInto(ports, 4, &error, replace);
    QCOMPARE(ok, linked);
    if (linked) {
        QCOMPARE(QFile::symLinkTarget(com4), controller.devicePath());
        controller.stop();
        QVERIFY(!QFileInfo(com4).isSymLink() && !QFileInfo::exists(com4));
    } else {
        QVERIFY(error.contains(com4));
        controller.stop();
        QCOMPARE(QFile::symLinkTarget(com4), before);
        if (entry == QLatin1String("file")) QCOMPARE(readAll(com4), QByteArray("mine"));
    }
    QCOMPARE(QDir(ports).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                   QDir::System),
             linked ? QStringList() : QStringList{"COM4"});
}

// A newer controller took the name: the older one, ending, leaves its link.
void TestVcontrollerLink::leavesALinkItNoLongerOwns() {
    QTemporaryDir dir;
    QString error;
    VirtualController older;
    QVERIFY2(older.start(&error) && older.linkInto(dir.path(), 2, &error), qPrintable(error));
    VirtualController newer;
    QVERIFY2(newer.start(&error) && newer.linkInto(dir.path(), 2, &error, true), qPrintable(error));
    const QString com2 = dir.filePath(QStringLiteral("COM2"));
    older.stop();
    QCOMPARE(QFile::symLinkTarget(com2), newer.devicePath());
    newer.stop();
    QVERIFY(!QFileInfo(com2).isSymLink());
}

void TestVcontrollerLink::noHomeNoFolder_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("timerctl simulate") << "timerctl" << QStringList{"simulate", "--once"};
    QTest::newRow("vcontroller") << "vcontroller" << QStringList{"--once"};
}

void TestVcontrollerLink::noHomeNoFolder() {
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    const QString binary = QStringLiteral(TOOLS_BIN_DIR "/") + program;
    if (!QFileInfo::exists(binary)) QSKIP("the tool is not built");
    QTemporaryDir dir;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("HOME"));
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.path());
    process.start(binary, args);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 2);
    const QString said =
        QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    QVERIFY2(said.contains(QLatin1String("HOME")) && said.contains(QLatin1String("--ports")),
             qPrintable(said));
    QVERIFY(QDir(dir.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestVcontrollerLink)
#include "tst_vcontroller_link.moc"
