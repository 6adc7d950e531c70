/*
 * Turns an operator's port number into the device to open and lists which numbers beyond a limit
 * have a device. On Windows, port n is simply COMn, and the registry's serial map says which COM
 * names exist. Elsewhere, deviceFor first looks for a COMn entry in the ports folder, but only
 * when folderProblem finds nothing against the folder. Failing that, it takes the n-th place of
 * the system's list after portOrder sorts it. That list is cached in m_devices until refresh(),
 * and any device a folder link names is blanked in it. portsBeyond combines both sources through
 * deviceFor and folderNumbers.
 */
#include "link/portmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <tuple>

#include "files/privatefolder.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QSerialPortInfo>

#include <sys/stat.h>
#endif

namespace timer {

// An empty portsFolder falls back to defaultPortsFolder(); an empty lister makes deviceFor use
// systemDevices() instead.
PortMap::PortMap(const QString &portsFolder, DeviceLister lister)
    : m_folder(portsFolder.isEmpty() ? defaultPortsFolder() : portsFolder),
      m_lister(std::move(lister))
{
}

QString PortMap::folderEntry(int n) const
{
#ifdef Q_OS_WIN
    Q_UNUSED(n);
    return QString();
#else
    if (!folderProblem().isEmpty()) return QString();
    const QFileInfo entry(m_folder + QStringLiteral("/COM%1").arg(n));
    // isSymLink is checked as well because exists() follows the link, so a link to nothing would
    // otherwise not count as an entry.
    return entry.isSymLink() || entry.exists() ? entry.filePath() : QString();
#endif
}

QString PortMap::folderProblem() const
{
#ifdef Q_OS_WIN
    return QString();
#else
    const QFileInfo folder(m_folder);
    // A folder that is not there is no problem: the empty answer lets callers go on, and the
    // directory listing then simply finds no entries.
    if (!folder.exists() && !folder.isSymLink()) return QString();
    return privateFolderProblem(m_folder);
#endif
}

QString PortMap::defaultPortsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/ports");
}

#ifdef Q_OS_WIN

QString PortMap::deviceFor(int n)
{
    if (n < 1) return QString();
    return QStringLiteral("COM%1").arg(n);
}

bool PortMap::deviceExists(const QString &device)
{
    if (device.isEmpty()) return false;
    for (const QString &name : systemDevices())
        if (name.compare(device, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QStringList PortMap::systemDevices()
{
    // Every serial port the system knows is a value of this key whose data is
    // its name, "COMn" (the key is missing on a machine without ports).
    QStringList names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256];
        DWORD nameLength = 256;
        wchar_t data[64] = {};
        // One wchar_t of the zero-filled buffer is held back, so the text stays terminated even
        // when the value fills the rest; a longer value fails with ERROR_MORE_DATA and is skipped
        // below.
        DWORD dataBytes = sizeof(data) - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type,
                                          reinterpret_cast<BYTE *>(data), &dataBytes);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS || type != REG_SZ) continue;
        const QString name = QString::fromWCharArray(data).trimmed();
        // The same COM name listed twice, in any letter case, is kept once.
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive)) names << name;
    }
    RegCloseKey(key);
    return names;
}

#else

QString PortMap::deviceFor(int n)
{
    if (n < 1) return QString();

    // A COMn entry in the ports folder decides, even when it leads nowhere.
    const bool ownFolder = folderProblem().isEmpty();
    const QFileInfo entry(m_folder + QStringLiteral("/COM%1").arg(n));
    // canonicalFilePath is empty for a link whose target is missing, so such an entry makes port n
    // have no device rather than falling through to the system's list.
    if (ownFolder && (entry.isSymLink() || entry.exists())) return entry.canonicalFilePath();

    if (!m_devices) {
        m_devices = portOrder(m_lister ? m_lister() : systemDevices());
        // A device that a COMn link names is port n alone: its place in the
        // system's numbering stays empty, so that the devices after it keep
        // their numbers.
        const QList<DeviceIdentity> linked = linkedDevices();
        // Clearing keeps every index in place. For example, with [ttyUSB0, ttyUSB1] and COM5
        // linking to ttyUSB0, the list becomes ["", ttyUSB1]: port 1 has no device and port 2 is
        // still ttyUSB1.
        for (QString &device : *m_devices) {
            const DeviceIdentity own = identityOf(device);
            for (const DeviceIdentity &other : linked)
                if (own.sameAs(other)) device.clear();
        }
    }
    // Place n sits at index n-1; a number past the end of the list has no device.
    return n <= m_devices->size() ? m_devices->at(n - 1) : QString();
}

PortMap::DeviceIdentity PortMap::identityOf(const QString &path)
{
    DeviceIdentity identity;
    identity.path = QFileInfo(path).canonicalFilePath();
    struct stat st {};
    // stat follows links, so a link and the node it reaches share the device number; anything that
    // is not a character device keeps 0, which sameAs never matches.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode))
        identity.device = quint64(st.st_rdev);
    return identity;
}

QList<PortMap::DeviceIdentity> PortMap::linkedDevices() const
{
    QList<DeviceIdentity> linked;
    const QDir folder(m_folder);
    for (int n : folderNumbers()) {
        const DeviceIdentity identity = identityOf(folder.filePath(QStringLiteral("COM%1").arg(n)));
        // A link that leads nowhere has an empty path and is left out.
        if (!identity.path.isEmpty()) linked << identity;
    }
    return linked;
}

QList<int> PortMap::folderNumbers() const
{
    QList<int> numbers;
    if (!folderProblem().isEmpty()) return numbers;
    const QStringList names = QDir(m_folder).entryList(
        {QStringLiteral("COM*")}, QDir::AllEntries | QDir::System | QDir::Hidden);
    for (const QString &name : names) {
        bool ok = false;
        const int n = name.mid(3).toInt(&ok);
        // The round trip rejects names such as "COM07" or "COM1x": their digits parse, but
        // rebuilding "COM%1" from the number does not give back the same name.
        if (ok && n >= 1 && name == QStringLiteral("COM%1").arg(n)) numbers << n;
    }
    return numbers;
}

bool PortMap::deviceExists(const QString &device)
{
    return !device.isEmpty() && QFileInfo::exists(device);
}

QStringList PortMap::systemDevices()
{
    QStringList devices;
#ifdef Q_OS_LINUX
    // Every tty backed by a device; a serial port without hardware behind it
    // (the placeholders ttyS1..ttyS31 of most PCs) reports type 0.
    const QDir sys(QStringLiteral("/sys/class/tty"));
    if (sys.exists()) {
        const QStringList names = sys.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
        for (const QString &name : names) {
            const QString base = sys.filePath(name);
            if (!QFileInfo::exists(base + QStringLiteral("/device"))) continue;
            QFile type(base + QStringLiteral("/type"));
            if (type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "0") continue;
            const QString device = QStringLiteral("/dev/") + name;
            if (QFileInfo::exists(device)) devices << device;
        }
        // Once /sys/class/tty exists, its answer stands even when it is empty; QSerialPortInfo is
        // asked only where that folder is missing.
        return devices;
    }
#endif
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        devices << info.systemLocation();
    return devices;
}

#endif

QList<int> PortMap::portsBeyond(int last)
{
    QList<int> numbers;
#ifdef Q_OS_WIN
    for (const QString &name : systemDevices()) {
        bool ok = false;
        // For "COM12", mid(3) gives "12"; a name whose remaining text is not a whole number is
        // skipped.
        const int n = name.mid(3).toInt(&ok);
        if (ok && n > last && name.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive))
            numbers << n;
    }
#else
    for (int n : folderNumbers())
        if (n > last && deviceExists(deviceFor(n))) numbers << n;
    deviceFor(1);  // reads the system's list when it is not read yet
    for (int i = last; m_devices && i < m_devices->size(); ++i)
        if (!m_devices->at(i).isEmpty() && !numbers.contains(i + 1)) numbers << i + 1;
#endif
    std::sort(numbers.begin(), numbers.end());
    // Both sources can name the same number, so duplicates are removed after sorting.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

QString PortMap::windowsPath(int n)
{
    // For n = 12 the result is \\.\COM12; for n = 9 it is COM9.
    return n < 10 ? QStringLiteral("COM%1").arg(n) : QStringLiteral("\\\\.\\COM%1").arg(n);
}

QStringList PortMap::portOrder(QStringList devices)
{
    // Sort key: group (ttyUSB, ttyACM, others), the name without its trailing
    // number, the number, then the whole path.
    const auto key = [](const QString &path) {
        const QString name = QFileInfo(path).fileName();
        int digits = int(name.size());
        while (digits > 0 && name[digits - 1].isDigit()) --digits;
        const QString stem = name.left(digits);
        const QString numberText = name.mid(digits);
        const int group = stem == QLatin1String("ttyUSB")   ? 0
                          : stem == QLatin1String("ttyACM") ? 1
                                                            : 2;
        // Long digit runs compare by length first, so no number overflows.
        return std::make_tuple(group, stem, numberText.size(), numberText, path);
    };
    // The whole path ends the key, so only identical paths compare as equal.
    std::stable_sort(devices.begin(), devices.end(),
                     [&](const QString &a, const QString &b) { return key(a) < key(b); });
    return devices;
}

}  // namespace timer
