#pragma once
// Which serial device is port n ("COMn", n = 1..18).
//
// Windows: port n is COMn.
// Linux and other Unix systems:
//   1. when the ports folder holds an entry named COMn (normally a symbolic
//      link to a device, like a dosdevices folder), port n is the device it
//      points to; a link to nothing makes port n missing;
//   2. otherwise port n is the n-th serial device the system reports, USB
//      adapters first (ttyUSB*, then ttyACM*, each in natural number order),
//      then the others (ttyS*, ttyAMA*, ...) in natural order. A single USB
//      adapter is therefore COM1, the default choice, with no set-up.
//      A device that a COMn link names (the same device node, by path or by
//      device number) is port n alone: its own place in this numbering
//      stays empty, so the devices after it keep their numbers.
// The ports folder is "ports" in the program's application data folder
// (~/.local/share/timerconfig/ports on Linux) unless one is handed in. Its
// links decide where the program goes, so it is used only when it is the
// user's own (privatefolder.h: owned by the user the program runs as, not
// writable by others, no link on the way); otherwise it is left out as if it
// were empty, and folderProblem() says why.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace timer {

class PortMap {
public:
    // The system's serial devices as full paths, in any order.
    using DeviceLister = std::function<QStringList()>;

    // portsFolder: empty for the default; lister: empty for the system's own list.
    explicit PortMap(const QString &portsFolder = QString(), DeviceLister lister = {});

    // "ports" in the application data folder of the running program.
    static QString defaultPortsFolder();
    QString portsFolder() const { return m_folder; }

    // The device of port n as a path to open ("COMn" on Windows), or an empty
    // string when port n has no device. The system's list (and which of its
    // devices the folder's links name) is read once until refresh().
    QString deviceFor(int n);

    // The name Windows opens port n by: "COMn" up to COM9, "\\.\COMn" from
    // COM10 on (the short form reaches only COM1..COM9).
    static QString windowsPath(int n);

    // The numbers above `last` that have a device: on Windows the COM ports
    // the system names; elsewhere the ports folder's COMn entries that lead
    // to a device and the system's devices past place `last`. Ascending.
    QList<int> portsBeyond(int last);

    // The ports folder's COMn entry when there is one (Unix), else empty.
    QString folderEntry(int n) const;

    // Why the ports folder, which exists, is not used (Unix); empty when it is
    // used or not there at all.
    QString folderProblem() const;

    // Forgets the system's list; it is read again when next needed.
    void refresh() { m_devices.reset(); }

    // Whether a device as deviceFor() names it is there now: on Windows the
    // system lists the COM port, elsewhere the path exists.
    static bool deviceExists(const QString &device);

    // The system's serial devices (Unix: full paths; Windows: the COM ports
    // the system names, "COMn"), unsorted.
    static QStringList systemDevices();
    // Puts devices in port order: ttyUSB*, ttyACM*, then the rest; names in
    // natural order within each group (ttyUSB2 before ttyUSB10).
    static QStringList portOrder(QStringList devices);

private:
    // Who a device is: its path with every link resolved and, for a device
    // node, its device number (two nodes of one device share it).
    struct DeviceIdentity {
        QString path;
        quint64 device = 0;
        bool sameAs(const DeviceIdentity &other) const
        {
            return (!path.isEmpty() && path == other.path) ||
                   (device != 0 && device == other.device);
        }
    };
    static DeviceIdentity identityOf(const QString &path);
    // The devices the ports folder's COMn links lead to.
    QList<DeviceIdentity> linkedDevices() const;
    // The numbers n of the entries named exactly COMn in the ports folder;
    // none when the folder may not be used.
    QList<int> folderNumbers() const;

    QString m_folder;
    DeviceLister m_lister;
    std::optional<QStringList> m_devices;  // in port order
};

}  // namespace timer
