#include <QtTest>

#include "app/qtseams.h"

using namespace timer;

// Where the open and save dialogs start when the program runs in a folder the
// operator cannot write to (the installed program runs in its share folder).
class TestDialogStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void start_data();
    void start();
    void readOnlyFolderIsNotWritable();

private:
    QString path(const QString &name) const
    {
        return name.isEmpty() ? QString() : m_root.filePath(name);
    }
    QTemporaryDir m_root;
};

void TestDialogStart::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("home/Documents")));
    QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("share")));
}

// Folder names are below a temporary folder; "" stands for an empty string.
void TestDialogStart::start_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("documents");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");
    QTest::newRow("earlier choice wins in a read-only folder")
        << "home/a.bin" << false << "home/Documents"
        << "home"
        << "home/a.bin";
    QTest::newRow("earlier choice wins in a writable folder")
        << "home/a.bin" << true << "home/Documents"
        << "home"
        << "home/a.bin";
    QTest::newRow("writable working folder: the dialog's own choice")
        << "" << true << "home/Documents"
        << "home"
        << "";
    QTest::newRow("read-only working folder: documents") << "" << false << "home/Documents"
                                                         << "home"
                                                         << "home/Documents";
    QTest::newRow("read-only, documents folder missing: home") << "" << false << "home/Nothing"
                                                               << "home"
                                                               << "home";
    QTest::newRow("read-only, documents folder unknown: home") << "" << false << ""
                                                               << "home"
                                                               << "home";
    QTest::newRow("read-only, documents is a file: home") << "" << false << "home/a.bin"
                                                          << "home"
                                                          << "home";
}

void TestDialogStart::start()
{
    QFETCH(QString, start);
    QFETCH(bool, writable);
    QFETCH(QString, documents);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    QFile file(path(QStringLiteral("home/a.bin")));
    if (!file.exists()) QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(fileDialogStart(path(start), writable, path(documents), path(home)), path(expected));
}

// The program asks QFileInfo whether it may write to its working folder. A
// privileged user (root in CI) may write anywhere, so the check is skipped
// when the read-only folder takes a file all the same.
void TestDialogStart::readOnlyFolderIsNotWritable()
{
#ifdef Q_OS_WIN
    QSKIP("a folder's read-only attribute does not stop new files in it (Windows)");
#endif
    const QString share = path(QStringLiteral("share"));
    QVERIFY(QFileInfo(share).isWritable());
    QVERIFY(QFile::setPermissions(share, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    QFile probe(QDir(share).filePath(QStringLiteral("probe")));
    const bool privileged = probe.open(QIODevice::WriteOnly);
    probe.close();
    probe.remove();
    const bool writable = QFileInfo(share).isWritable();
    QFile::setPermissions(share, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (privileged) QSKIP("a privileged user writes to read-only folders");
    QVERIFY(!writable);
}

QTEST_GUILESS_MAIN(TestDialogStart)
#include "tst_dialogstart.moc"
