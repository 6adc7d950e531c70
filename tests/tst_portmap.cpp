#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "link/portmap.h"
#include "link/portscan.h"
#include "link/serialport.h"
#include "support/fakeserial.h"

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#endif

using namespace timer;

Q_DECLARE_METATYPE(PortState)

class TestPortMap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void portOrder_data();
    void portOrder();
    void folderLinksAndSystemDevices();
    void systemListReadOnceUntilRefresh();
    void windowsPortIsComN();
    void windowsPath_data();
    void windowsPath();
    void windowsPortHeldIsRefused();
    void deviceExists();
    void portNumberOfChoice_data();
    void portNumberOfChoice();
    void portListText_data();
    void portListText();
    void scanTriesOneToEighteenAndWritesNothing();
    void realPortWithoutDevice();
    void realPortRefusals_data();
    void realPortRefusals();
    void accessGroup_data();
    void accessGroup();
};

void TestPortMap::portOrder_data()
{
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QStringList>("ordered");
    QTest::newRow("usb adapters first, natural numbers")
        << QStringList{"/dev/ttyS0",  "/dev/ttyUSB10", "/dev/ttyACM0", "/dev/ttyUSB2",
                       "/dev/ttyS10", "/dev/ttyS2",    "/dev/ttyAMA0"}
        << QStringList{"/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyACM0", "/dev/ttyAMA0",
                       "/dev/ttyS0",   "/dev/ttyS2",    "/dev/ttyS10"};
    QTest::newRow("one adapter beside the built-in port")
        << QStringList{"/dev/ttyS0", "/dev/ttyUSB0"} << QStringList{"/dev/ttyUSB0", "/dev/ttyS0"};
    QTest::newRow("none") << QStringList{} << QStringList{};
}

void TestPortMap::portOrder()
{
    QFETCH(QStringList, devices);
    QFETCH(QStringList, ordered);
    QCOMPARE(PortMap::portOrder(devices), ordered);
}

void TestPortMap::folderLinksAndSystemDevices()
{
#ifdef Q_OS_WIN
    QSKIP("ports are COMn on Windows");
#else
    QTemporaryDir dir;
    const QString device1 = dir.filePath("dev1");
    const QString device3 = dir.filePath("dev3");
    for (const QString &path : {device1, device3}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString ports = dir.filePath("ports");
    QVERIFY(QDir().mkpath(ports));
    QVERIFY(QFile::link(device1, ports + "/COM1"));
    QVERIFY(QFile::link(device3, ports + "/COM3"));
    QVERIFY(QFile::link(dir.filePath("gone"), ports + "/COM4"));  // leads nowhere

    PortMap map(ports, [] { return QStringList{"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1"}; });
    QCOMPARE(map.deviceFor(1), QFileInfo(device1).canonicalFilePath());
    QCOMPARE(map.deviceFor(2), QStringLiteral("/dev/ttyUSB1"));  // the second system device
    QCOMPARE(map.deviceFor(3), QFileInfo(device3).canonicalFilePath());
    QCOMPARE(map.deviceFor(4), QString());  // the link decides, though a device is listed
    QCOMPARE(map.deviceFor(5), QString());
    QCOMPARE(map.deviceFor(0), QString());

    // With no ports folder, a single adapter is COM1.
    PortMap plain(dir.filePath("no-such-folder"), [] {
        return QStringList{"/dev/ttyS0", "/dev/ttyUSB0"};
    });
    QCOMPARE(plain.deviceFor(1), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(plain.deviceFor(2), QStringLiteral("/dev/ttyS0"));
#endif
}

void TestPortMap::systemListReadOnceUntilRefresh()
{
#ifdef Q_OS_WIN
    QSKIP("ports are COMn on Windows");
#else
    QTemporaryDir dir;
    int reads = 0;
    QStringList devices{"/dev/ttyUSB0"};
    PortMap map(dir.path(), [&] {
        ++reads;
        return devices;
    });
    for (int n = 1; n <= 18; ++n) map.deviceFor(n);
    QCOMPARE(reads, 1);
    // A device plugged in shows only after a refresh: the numbering stays put in between.
    devices.prepend("/dev/ttyACM0");
    QCOMPARE(map.deviceFor(1), QStringLiteral("/dev/ttyUSB0"));
    map.refresh();
    QCOMPARE(map.deviceFor(1), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(map.deviceFor(2), QStringLiteral("/dev/ttyACM0"));
    QCOMPARE(reads, 2);
#endif
}

void TestPortMap::windowsPortIsComN()
{
#ifndef Q_OS_WIN
    QSKIP("Windows only: elsewhere the ports folder and the system's devices decide");
#else
    PortMap map(QString(), [] { return QStringList{QStringLiteral("COM7")}; });
    QCOMPARE(map.deviceFor(1), QStringLiteral("COM1"));
    QCOMPARE(map.deviceFor(18), QStringLiteral("COM18"));
    QCOMPARE(map.deviceFor(0), QString());
#endif
}

// COM1..COM9 open by their names; from COM10 on only the device path reaches them.
void TestPortMap::windowsPath_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("path");
    QTest::newRow("COM1") << 1 << "COM1";
    QTest::newRow("COM9") << 9 << "COM9";
    QTest::newRow("COM10") << 10 << "\\\\.\\COM10";
    QTest::newRow("COM18") << 18 << "\\\\.\\COM18";
}

void TestPortMap::windowsPath()
{
    QFETCH(int, number);
    QFETCH(QString, path);
    QCOMPARE(PortMap::windowsPath(number), path);
}

// The port that scripts/windows/test.sh maps to a pseudo-terminal (under
// Wine): it opens, a second open while it is held is refused as busy, and it
// opens again once let go.
void TestPortMap::windowsPortHeldIsRefused()
{
#ifndef Q_OS_WIN
    QSKIP("Windows only: on Unix the holders are found by the port check (tst_vcontroller_link)");
#else
    const int number = qEnvironmentVariableIntValue("TIMER_TEST_COM");
    if (number < 1) QSKIP("needs TIMER_TEST_COM, a COM port that leads to a pseudo-terminal");
    QVERIFY(PortMap::systemDevices().contains(QStringLiteral("COM%1").arg(number)));
    QVERIFY(PortMap::deviceExists(QStringLiteral("com%1").arg(number)));
    SerialPort first;
    first.setPortNumber(number);
    QVERIFY2(first.open(), qPrintable(first.errorString()));
    QCOMPARE(first.lastOpen().state, PortState::Available);
    QCOMPARE(first.bytesReceived(), qint64(0));

    SerialPort second;
    second.setPortNumber(number);
    QVERIFY(!second.open());
    QCOMPARE(second.lastOpen().state, PortState::Busy);
    QVERIFY(!second.isOpen());
    QVERIFY(!scanPorts(second).contains(number));

    first.close();
    second.setPortNumber(number);  // the scan left it on the last port it tried
    QVERIFY2(second.open(), qPrintable(second.errorString()));
    second.close();
#endif
}

void TestPortMap::deviceExists()
{
    QVERIFY(!PortMap::deviceExists(QString()));
#ifdef Q_OS_WIN
    // No machine has a port this high.
    QVERIFY(!PortMap::deviceExists(QStringLiteral("COM250")));
    for (const QString &name : PortMap::systemDevices()) {
        QVERIFY2(name.startsWith(QLatin1String("COM")), qPrintable(name));
        QVERIFY(PortMap::deviceExists(name.toLower()));
    }
#else
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyUSB0"));
    QVERIFY(!PortMap::deviceExists(device));
    QFile file(device);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(PortMap::deviceExists(device));
#endif
}

void TestPortMap::portNumberOfChoice_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("number");
    QTest::newRow("COM1") << "COM1" << 1;
    QTest::newRow("COM10") << "COM10" << 10;
    QTest::newRow("COM18") << "COM18" << 18;
    QTest::newRow("blank before the number") << "COM 7" << 7;
    QTest::newRow("text after the number") << "COM7x" << 7;
    QTest::newRow("no number") << "COM" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestPortMap::portNumberOfChoice()
{
    QFETCH(QString, choice);
    QFETCH(int, number);
    QCOMPARE(timer::portNumberOfChoice(choice), number);
}

void TestPortMap::portListText_data()
{
    QTest::addColumn<QList<int>>("ports");
    QTest::addColumn<QString>("text");
    QTest::newRow("1 and 3") << QList<int>{1, 3} << "Com 3\r\nCom 1\r\n";
    QTest::newRow("1, 3 and 5") << QList<int>{1, 3, 5} << "Com 5\r\nCom 3\r\nCom 1\r\n";
    QTest::newRow("12 alone") << QList<int>{12} << "Com 12\r\n";
    QTest::newRow("none") << QList<int>{} << "";
}

void TestPortMap::portListText()
{
    QFETCH(QList<int>, ports);
    QFETCH(QString, text);
    QCOMPARE(timer::portListText(ports), text);
}

void TestPortMap::scanTriesOneToEighteenAndWritesNothing()
{
    FakeSerial serial;
    serial.presentPorts = {1, 3, 18, 19, 20};
    QCOMPARE(scanPorts(serial), (QList<int>{1, 3, 18}));
    QStringList tried;
    for (const QString &call : serial.callNames())
        if (call.startsWith("port ")) tried << call.mid(5);
    QStringList expected;
    for (int n = 1; n <= 18; ++n) expected << QString::number(n);
    QCOMPARE(tried, expected);
    QCOMPARE(serial.writeCalls, 0);
    QVERIFY(!serial.isOpen());
    QCOMPARE(serial.callNames().mid(0, 2), (QStringList{"close", "refresh"}));
    QCOMPARE(serial.callNames().last(), QStringLiteral("close"));
}

void TestPortMap::realPortWithoutDevice()
{
#ifdef Q_OS_WIN
    // There COMn is always the machine's own port n.
    if (!PortMap::systemDevices().isEmpty()) QSKIP("this machine has serial ports");
#endif
    QTemporaryDir dir;
    SerialPort port(PortMap(dir.path(), [] { return QStringList{}; }));
    port.setPortNumber(4);
    QVERIFY(!port.open());
    QVERIFY(!port.isOpen());
    QVERIFY(port.errorString().contains("COM4"));
    QCOMPARE(port.bytesReceived(), qint64(-1));
    QCOMPARE(port.write("x"), qint64(-1));
    QCOMPARE(scanPorts(port), QList<int>{});
}

// What a failed open of the real port reports, for the scan and the download.
void TestPortMap::realPortRefusals_data()
{
    QTest::addColumn<QString>("target");  // where the ports folder's COM4 leads
    QTest::addColumn<PortState>("state");
    QTest::addColumn<QString>("device");
    QTest::newRow("a link to nothing") << "/dev/pts/99999" << PortState::Absent << "";
    // Held open by many programs, but no terminal: not a port in use.
    QTest::newRow("not a terminal") << "/dev/null" << PortState::NotSerial << "/dev/null";
    QTest::newRow("a plain file") << "file" << PortState::NotSerial << "file";
}

void TestPortMap::realPortRefusals()
{
#ifdef Q_OS_WIN
    QSKIP("the ports folder is not used on Windows");
#else
    QFETCH(QString, target);
    QFETCH(PortState, state);
    QFETCH(QString, device);
    QTemporaryDir dir;
    if (target == "file") {
        target = device = dir.filePath("file");
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(target, dir.filePath("COM4")));
    SerialPort port(PortMap(dir.path(), [] { return QStringList{}; }));
    QCOMPARE(scanPorts(port), QList<int>{});
    port.setPortNumber(4);
    QVERIFY(!port.open());
    const PortReport report = port.lastOpen();
    QCOMPARE(report.number, 4);
    QCOMPARE(report.state, state);
    QCOMPARE(report.device, device);
    QCOMPARE(report.folderEntry, dir.filePath("COM4"));
#endif
}

// The group named to a user who may not open a device is one whose members
// may read and write it: a device that only its owner may open names none.
void TestPortMap::accessGroup_data()
{
    QTest::addColumn<int>("permissions");
    QTest::addColumn<bool>("named");
    QTest::newRow("group may read and write") << 0660 << true;
    QTest::newRow("owner only") << 0600 << false;
    QTest::newRow("group may only read") << 0640 << false;
    QTest::newRow("missing device") << -1 << false;
}

void TestPortMap::accessGroup()
{
#ifdef Q_OS_WIN
    QSKIP("device groups are a Unix matter");
#else
    QFETCH(int, permissions);
    QFETCH(bool, named);
    QTemporaryDir dir;
    const QString device = dir.filePath("ttyX");
    if (permissions >= 0) {
        QFile f(device);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(::chmod(QFile::encodeName(device).constData(), mode_t(permissions)) == 0);
    }
    const QString group = accessGroupOf(device);
    QCOMPARE(!group.isEmpty(), named);
    if (named) {
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(device).constData(), &st) == 0);
        const struct group *g = ::getgrgid(st.st_gid);
        QCOMPARE(group, g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid));
    }
#endif
}

QTEST_GUILESS_MAIN(TestPortMap)
#include "tst_portmap.moc"
