#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "link/portmap.h"
#include "link/portscan.h"
#include "link/serialport.h"
#include "support/fakeserial.h"

#include <QThread>
#include <memory>

#include "link/downloader.h"
#include "link/holdersweep.h"
#include "support/fixtures.h"
#include "table/displaytext.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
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
    void portsBeyondTheChoice();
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
    void linkedDeviceHasOneNumber_data();
    void linkedDeviceHasOneNumber();
    void readLockFile_data();
    void readLockFile();
    void plantedLockFiles_data();
    void plantedLockFiles();
    void sweepFollowsWhoHoldsADevice();
    void portsFolderMustBeTheUsersOwn_data();
    void portsFolderMustBeTheUsersOwn();
    void hostileFolderNamesInReasons_data();
    void hostileFolderNamesInReasons();
    void lockFileKeptThroughAHold();
};

#ifdef Q_OS_UNIX
namespace {

// A pseudo-terminal: its master end held here, its slave a serial device that
// nobody has open.
struct Terminal {
    int master = -1;
    QString device;
    Terminal()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            device = QString::fromLocal8Bit(::ptsname(master));
    }
    ~Terminal()
    {
        if (master >= 0) ::close(master);
    }
};

}  // namespace
#endif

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

// The numbers above the window's choice that have a device, so that the
// window and timerctl can name them: on Windows the COM ports the system
// lists (under Wine, the port scripts/windows/test.sh maps), elsewhere the
// ports folder's links that lead somewhere and the system's devices past
// place 18.
void TestPortMap::portsBeyondTheChoice()
{
#ifdef Q_OS_WIN
    const int com = qEnvironmentVariableIntValue("TIMER_TEST_COM");
    if (com == 0) QSKIP("TIMER_TEST_COM names no port of the system");
    PortMap map;
    QVERIFY2(map.portsBeyond(com - 1).contains(com), qPrintable(QString::number(com)));
    QVERIFY(!map.portsBeyond(com).contains(com));
#else
    QTemporaryDir dir;
    const QString device = dir.filePath("dev");
    {
        QFile f(device);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString ports = dir.filePath("ports");
    QVERIFY(QDir().mkpath(ports));
    QVERIFY(QFile::link(device, ports + "/COM20"));
    QVERIFY(QFile::link(dir.filePath("gone"), ports + "/COM25"));  // leads nowhere
    QVERIFY(QFile::link(device, ports + "/COM0020"));              // not a port's name
    QStringList system;
    for (int k = 0; k < 19; ++k) system << QStringLiteral("/dev/ttyUSB%1").arg(k);
    PortMap map(ports, [&] { return system; });
    QCOMPARE(map.portsBeyond(18), (QList<int>{19, 20}));
    QCOMPARE(map.portsBeyond(20), QList<int>{});
    system.removeLast();
    map.refresh();
    QCOMPARE(map.portsBeyond(18), QList<int>{20});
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

// A device that a COMn link names is offered under that number alone; the
// devices after its place in the system's numbering keep their numbers.
void TestPortMap::linkedDeviceHasOneNumber_data()
{
    QTest::addColumn<QString>("link");       // how COM3 leads to a device
    QTest::addColumn<QStringList>("ports");  // devices of ports 1..4 ("-": none)
    QTest::newRow("link to the first system device")
        << "ttyS0" << QStringList{"-", "ttyS1", "ttyS0", "-"};
    QTest::newRow("through a second link")
        << "via:ttyS1" << QStringList{"ttyS0", "-", "ttyS1", "-"};
    QTest::newRow("another node of the same device")
        << "node:ttyS0" << QStringList{"-", "ttyS1", "node", "-"};
    QTest::newRow("a device the system does not list")
        << "ttyX" << QStringList{"ttyS0", "ttyS1", "ttyX", "-"};
    QTest::newRow("a link to nothing") << "gone" << QStringList{"ttyS0", "ttyS1", "-", "-"};
}

void TestPortMap::linkedDeviceHasOneNumber()
{
#ifdef Q_OS_WIN
    QSKIP("ports are COMn on Windows");
#else
    QFETCH(QString, link);
    QFETCH(QStringList, ports);
    QTemporaryDir dir;
    const QString ports3 = dir.filePath("ports");
    QVERIFY(QDir().mkpath(ports3));
    // The "devices" are pseudo-terminals, so that they are device nodes.
    Terminal s0, s1, x;
    QVERIFY(!s0.device.isEmpty() && !s1.device.isEmpty() && !x.device.isEmpty());
    const QHash<QString, QString> devices{
        {"ttyS0", s0.device}, {"ttyS1", s1.device}, {"ttyX", x.device}};
    QString target;
    if (link.startsWith("via:")) {
        target = dir.filePath("via");
        QVERIFY(QFile::link(devices.value(link.mid(4)), target));
    } else if (link.startsWith("node:")) {
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(devices.value(link.mid(5))).constData(), &st) == 0);
        target = dir.filePath("node");
        if (::mknod(QFile::encodeName(target).constData(), S_IFCHR | 0600, st.st_rdev) != 0)
            QSKIP("making a device node needs root");
    } else {
        target = devices.value(link, dir.filePath("gone"));
    }
    QVERIFY(QFile::link(target, ports3 + "/COM3"));

    PortMap map(ports3, [&] { return QStringList{s1.device, s0.device}; });
    QStringList found;
    for (int n = 1; n <= 4; ++n) {
        const QString device = map.deviceFor(n);
        const QString name =
            device == target && link.startsWith("node:") ? QString("node") : devices.key(device);
        found << (device.isEmpty() ? QString("-") : name.isEmpty() ? device : name);
    }
    QCOMPARE(found, ports);
#endif
}

// Anybody may plant anything in a lock folder: only a small regular file is
// read, and only its first bytes.
void TestPortMap::readLockFile_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("none") << "none" << int(LockFile::Missing) << QByteArray();
    QTest::newRow("a PID") << "pid" << int(LockFile::Regular) << QByteArray("      4242\n");
    QTest::newRow("long lines: the first 64 bytes")
        << "long" << int(LockFile::Regular) << QByteArray(64, '7');
    QTest::newRow("a file too big for a lock") << "big" << int(LockFile::Foreign) << QByteArray();
    QTest::newRow("a FIFO") << "fifo" << int(LockFile::Foreign) << QByteArray();
    QTest::newRow("a folder") << "folder" << int(LockFile::Foreign) << QByteArray();
    QTest::newRow("a link to a lock") << "link" << int(LockFile::Foreign) << QByteArray();
    QTest::newRow("a link to a device") << "device" << int(LockFile::Foreign) << QByteArray();
}

void TestPortMap::readLockFile()
{
#ifdef Q_OS_WIN
    QSKIP("lock files are a Unix matter");
#else
    QFETCH(QString, what);
    QFETCH(int, kind);
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    const QString path = dir.filePath("LCK..ttyUSB0");
    const QByteArray name = QFile::encodeName(path);
    const auto write = [](const QString &file, const QByteArray &bytes) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    if (what == "pid") QVERIFY(write(path, "      4242\n"));
    if (what == "long") QVERIFY(write(path, QByteArray(200, '7')));
    if (what == "big") QVERIFY(write(path, QByteArray(MaxLockFileSize + 1, '1')));
    if (what == "fifo") QVERIFY(::mkfifo(name.constData(), 0600) == 0);
    if (what == "folder") QVERIFY(QDir().mkdir(path));
    if (what == "link") {
        QVERIFY(write(dir.filePath("real"), "4242\n"));
        QVERIFY(QFile::link(dir.filePath("real"), path));
    }
    if (what == "device") QVERIFY(QFile::link("/dev/zero", path));
    const LockFile lock = timer::readLockFile(path);
    QCOMPARE(int(lock.kind), kind);
    QCOMPARE(lock.text, text);
#endif
}

// Lock files planted where the serial port takes its own lock, or in another
// lock folder: the scan and the open return at once (a blocking open of a
// FIFO would never return), and the port's state says what is there.
void TestPortMap::plantedLockFiles_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("serialsOwn");  // planted where the serial port locks
    QTest::addColumn<PortState>("state");
    QTest::newRow("FIFO, serial port's lock") << "fifo" << true << PortState::Unusable;
    QTest::newRow("FIFO, other folder") << "fifo" << false << PortState::Available;
    QTest::newRow("device node, serial port's lock") << "node" << true << PortState::Unusable;
    QTest::newRow("device node, other folder") << "node" << false << PortState::Available;
    QTest::newRow("link to a device, serial port's lock") << "zero" << true << PortState::Unusable;
    QTest::newRow("folder, serial port's lock") << "folder" << true << PortState::Unusable;
    QTest::newRow("folder, other folder") << "folder" << false << PortState::Available;
    QTest::newRow("1 GB file, serial port's lock") << "huge" << true << PortState::Unusable;
    QTest::newRow("1 GB file, other folder") << "huge" << false << PortState::Available;
    QTest::newRow("lock of a running process, other folder") << "live" << false << PortState::Busy;
    QTest::newRow("lock of a process that ended, serial port's lock")
        << "dead" << true << PortState::Available;
}

void TestPortMap::plantedLockFiles()
{
#ifdef Q_OS_WIN
    QSKIP("lock files are a Unix matter");
#else
    QFETCH(QString, what);
    QFETCH(bool, serialsOwn);
    QFETCH(PortState, state);
    Terminal terminal;
    QVERIFY(!terminal.device.isEmpty());
    QTemporaryDir dir;
    QVERIFY(QFile::link(terminal.device, dir.filePath("COM1")));

    const QString own = serialLockPath(terminal.device);
    QVERIFY(!own.isEmpty());
    const QString ownFolder = QFileInfo(own).path();
    QString folder = serialsOwn ? ownFolder : QString();
    for (const QString &other : {QDir::tempPath(), QStringLiteral("/var/tmp")})
        if (folder.isEmpty() && other != ownFolder && QFileInfo(other).isWritable()) folder = other;
    if (folder.isEmpty()) QSKIP("no second lock folder may be written");
    const QString path = folder + QFileInfo(own).fileName().prepend('/');
    const QByteArray name = QFile::encodeName(path);
    const auto cleanup = qScopeGuard([&] {
        if (!QFile::remove(path)) QDir().rmdir(path);
    });

    if (what == "fifo") QVERIFY(::mkfifo(name.constData(), 0600) == 0);
    if (what == "node" && ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 5)) != 0)
        QSKIP("making a device node needs root");
    if (what == "zero") QVERIFY(QFile::link("/dev/zero", path));
    if (what == "folder") QVERIFY(QDir().mkdir(path));
    if (what == "huge") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(qint64(1) << 30));  // sparse: nothing is written
    }
    if (what == "live" || what == "dead") {
        // PID 1 runs for as long as the machine does; the largest PID never runs.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(what == "live" ? "         1\n" : "4194304\n");
    }

    // The scan and the open run beside the test, so that a hang fails the row
    // instead of the whole test program.
    QList<int> listed;
    bool opened = false;
    PortReport report;
    std::unique_ptr<QThread> scan(QThread::create([&] {
        SerialPort port(PortMap(dir.path(), [] { return QStringList{}; }));
        listed = scanPorts(port);
        port.setPortNumber(1);
        opened = port.open();
        port.close();
        report = port.lastOpen();
    }));
    scan->start();
    if (!scan->wait(QDeadlineTimer(20000))) {
        // Release a reader caught by the FIFO before failing.
        const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        scan->wait();
        QFAIL("the scan hung on the planted file");
    }
    QCOMPARE(listed, state == PortState::Available ? QList<int>{1} : QList<int>{});
    QCOMPARE(opened, state == PortState::Available);
    QCOMPARE(report.state, state);
    if (state == PortState::Unusable)
        QVERIFY2(report.reason.contains(path), qPrintable(report.reason));
    // What is no lock is left as it was.
    if (what != "live" && what != "dead") {
        QFileInfo planted(path);
        QVERIFY(planted.exists() || planted.isSymLink());
    }
#endif
}

// The look at who holds which device sees a holder, sees a process that
// opens a device after an earlier look, and forgets a holder that ended.
void TestPortMap::sweepFollowsWhoHoldsADevice()
{
#ifdef Q_OS_WIN
    QSKIP("/proc is a Unix matter");
#else
    Terminal terminal;
    QVERIFY(!terminal.device.isEmpty());
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(terminal.device).constData(), &st) == 0);
    const HolderSweep::DeviceNumber device = st.st_rdev;

    HolderSweep sweep;
    QVERIFY(!sweep.holdersOf(device));  // nothing known before the first look
    QVERIFY(sweep.refresh(5000, 5000));
    QCOMPARE(*sweep.holdersOf(device), QList<qint64>{});  // the master end here does not count

    // A process that opens the device once it is told to. Descriptors it may
    // have inherited are closed first: one that the device replaced would
    // leave the count of descriptors as it was, and that change is seen only
    // once the process's last look is MaxAgeMs old.
    QProcess other;
    other.start("sh", {"-c", QString("exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; echo ready; "
                                     "read go; exec 3<>'%1'; echo opened; exec sleep 30")
                                 .arg(terminal.device)});
    QVERIFY(other.waitForStarted());
    const auto cleanup = qScopeGuard([&] {
        other.kill();
        other.waitForFinished();
    });
    QVERIFY(other.waitForReadyRead(5000));
    QCOMPARE(other.readAll(), QByteArray("ready\n"));
    QVERIFY(sweep.refresh(5000, 5000));
    QCOMPARE(*sweep.holdersOf(device), QList<qint64>{});
    other.write("go\n");
    QVERIFY(other.waitForReadyRead(5000));
    QCOMPARE(other.readAll(), QByteArray("opened\n"));
    QVERIFY(sweep.refresh(5000, 5000));
    QCOMPARE(*sweep.holdersOf(device), QList<qint64>{other.processId()});
    // The processes that did not change were not read again.
    QVERIFY(sweep.lastFigures().processesRemembered > 0);

    other.kill();
    QVERIFY(other.waitForFinished());
    QVERIFY(sweep.refresh(5000, 5000));
    QCOMPARE(*sweep.holdersOf(device), QList<qint64>{});
#endif
}

void TestPortMap::portsFolderMustBeTheUsersOwn_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("used");
    QTest::newRow("the user's own") << "own" << true;
    QTest::newRow("others may write to it") << "open" << false;
    QTest::newRow("the group may write to it") << "group" << false;
    QTest::newRow("a link to a folder") << "link" << false;
    QTest::newRow("another user's") << "foreign" << false;
    QTest::newRow("under a folder others may write to") << "parent" << false;
}

// The ports folder's links choose the device a program goes to: a folder
// that someone else can change is left out, and says why.
void TestPortMap::portsFolderMustBeTheUsersOwn()
{
#ifndef Q_OS_UNIX
    QSKIP("port n is COMn on Windows: there is no ports folder");
#else
    QFETCH(QString, how);
    QFETCH(bool, used);
    if (how == "foreign" && ::geteuid() != 0) QSKIP("giving a folder away needs root");
    QTemporaryDir dir;
    const QString real = dir.filePath("real");
    QString ports = dir.filePath("ports");
    QVERIFY(QDir().mkpath(real));
    if (how == "link") {
        QVERIFY(QFile::link(real, ports));
    } else if (how == "parent") {
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0777) == 0);
        ports = real + "/ports";
        QVERIFY(QDir().mkpath(ports));
    } else {
        QVERIFY(QDir().rename(real, ports));
    }
    const QByteArray native = QFile::encodeName(ports);
    if (how == "open") QVERIFY(::chmod(native.constData(), 0777) == 0);
    if (how == "group") QVERIFY(::chmod(native.constData(), 0770) == 0);
    QVERIFY(QFile::link("/dev/ttyPLANTED", ports + "/COM1"));
    if (how == "foreign") QVERIFY(::lchown(native.constData(), 65534, 65534) == 0);

    PortMap map(ports, [] { return QStringList{"/dev/ttyUSB7"}; });
    // Used, the link decides (and leads nowhere); left out, the system's
    // first device is COM1.
    QCOMPARE(map.deviceFor(1), used ? QString() : QStringLiteral("/dev/ttyUSB7"));
    QCOMPARE(map.folderEntry(1).isEmpty(), !used);
    const QString notice = portsFolderNotice(map.folderProblem());
    QCOMPARE(notice.isEmpty(), used);
    if (!used) QVERIFY2(notice.contains(dir.path()), qPrintable(notice));
    // A missing folder is no problem: there is simply no link.
    QVERIFY(PortMap(dir.filePath("none")).folderProblem().isEmpty());
#endif
}

void TestPortMap::hostileFolderNamesInReasons_data()
{
    addHostileNameRows();
}

// A folder name reaches the reasons escaped, line feeds included: the
// ports folder's entry that leads nowhere, and the notice of a ports folder
// left out.
void TestPortMap::hostileFolderNamesInReasons()
{
#ifndef Q_OS_UNIX
    QSKIP("these names are Unix folder names");
#else
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    const QString ports = dir.filePath(name + "/ports");
    QVERIFY(QDir().mkpath(ports));
    QVERIFY(QFile::link(dir.filePath("nothing"), ports + "/COM1"));

    PortMap own(ports, [] { return QStringList{}; });
    const PortReport report = diagnosePort(own, 1);
    QCOMPARE(report.state, PortState::Absent);
    const QString reason = portTrouble(report);
    QVERIFY2(reason.contains(dir.filePath(shown + "/ports/COM1")), qPrintable(reason));

    QVERIFY(::chmod(QFile::encodeName(ports).constData(), 0777) == 0);
    PortMap open(ports, [] { return QStringList{}; });
    const QString notice = portsFolderNotice(open.folderProblem());
    QVERIFY2(notice.contains(dir.filePath(shown + "/ports")), qPrintable(notice));
    for (const QString &text : {reason, notice}) {
        QVERIFY2(!text.contains(name), qPrintable(text));
        QVERIFY(!text.contains(QLatin1Char('\n')));
    }
#endif
}

// A download holds its device from the first open to the last: the lock
// file it wrote stays between the opens (nobody can plant anything under
// its name meanwhile) and goes with the hold.
void TestPortMap::lockFileKeptThroughAHold()
{
#ifndef Q_OS_UNIX
    QSKIP("lock files are a Unix matter");
#else
    Terminal terminal;
    QVERIFY(!terminal.device.isEmpty());
    const QString lock = serialLockPath(terminal.device);
    if (lock.isEmpty()) QSKIP("no lock folder may be written");
    QTemporaryDir dir;
    QVERIFY(QFile::link(terminal.device, dir.filePath("COM1")));
    SerialPort port(PortMap(dir.path(), [] { return QStringList{}; }));
    port.setPortNumber(1);
    port.holdDevice();
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(port.open(), qPrintable(port.errorString()));
        const LockFile open = timer::readLockFile(lock);
        QCOMPARE(open.kind, LockFile::Regular);
        QCOMPARE(open.text.trimmed().toLongLong(), qint64(::getpid()));
        port.close();
        QCOMPARE(timer::readLockFile(lock).kind, LockFile::Regular);
        QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0666), -1);
    }
    port.releaseDevice();
    QCOMPARE(timer::readLockFile(lock).kind, LockFile::Missing);
    // Outside a hold the lock goes with the close.
    QVERIFY(port.open());
    QCOMPARE(timer::readLockFile(lock).kind, LockFile::Regular);
    port.close();
    QCOMPARE(timer::readLockFile(lock).kind, LockFile::Missing);
#endif
}

QTEST_GUILESS_MAIN(TestPortMap)
#include "tst_portmap.moc"
