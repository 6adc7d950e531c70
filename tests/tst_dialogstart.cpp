/*
 * Checks how the start folder of the open and save dialogs is chosen and how a folder is tested
 * for new files. A temporary root holds home, home/Documents and share, and each row names folders
 * relative to it. A lambda stands in for the write probe and records each folder it is asked
 * about. An earlier choice stays if its folder takes files; otherwise the documents folder is used
 * with the file name kept. With no earlier choice the order is the working folder, then documents,
 * then home. The probe rows make a folder read-only through permissions and check the result and
 * that nothing is left behind.
 */
#include <QtTest>

#include "app/qtseams.h"
#include "files/safefile.h"

using namespace timer;

// Where the open and save dialogs start when the program runs in a folder the
// operator cannot write to (the installed program runs in its install folder).
class TestDialogStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void start_data();
    void start();
    void folderTakesNewFiles_data();
    void folderTakesNewFiles();

private:
    // An empty name gives an empty string rather than the root, so rows with "" pass a real empty
    // path.
    QString path(const QString &name) const
    {
        return name.isEmpty() ? QString() : m_root.filePath(name);
    }
    // Lives for the whole test case, so folders and files made in one row remain for the next.
    QTemporaryDir m_root;
};

void TestDialogStart::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("home/Documents")));
    QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("share")));
}

// Folder names are below a temporary folder; "" stands for an empty string.
// `writable` lists the folders that take a new file.
void TestDialogStart::start_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("writable");
    QTest::addColumn<QString>("documents");
    QTest::addColumn<QString>("expected");
    // "work" is never created on disk: fileDialogStart takes the lambda's answer, so a listed
    // folder counts as writable whether or not it exists.
    const QStringList all{"home", "home/Documents", "share", "work"};
    QTest::newRow("earlier choice in a writable folder") << "home/a.bin" << all << "home/Documents"
                                                         << "home/a.bin";
    // share is left out of the writable list, so the choice moves to documents and keeps the name
    // a.bin.
    QTest::newRow("earlier choice in a read-only folder: documents, name kept")
        << "share/a.bin" << QStringList{"home", "home/Documents", "work"} << "home/Documents"
        << "home/Documents/a.bin";
    QTest::newRow("earlier choice in a folder gone: documents")
        << "gone/a.bin" << all << "home/Documents"
        << "home/Documents/a.bin";
    QTest::newRow("writable working folder") << "" << all << "home/Documents"
                                             << "work";
    QTest::newRow("read-only working folder: documents")
        << "" << QStringList{"home", "home/Documents"} << "home/Documents"
        << "home/Documents";
    // Neither home/Nothing nor the working folder is in the list, so the choice falls back to
    // home.
    QTest::newRow("read-only, documents folder missing: home")
        << "" << QStringList{"home"} << "home/Nothing"
        << "home";
    QTest::newRow("read-only, documents folder unknown: home") << "" << QStringList{"home"} << ""
                                                               << "home";
    // home/a.bin is a file and is not in the writable list, so it is refused like a missing
    // folder.
    QTest::newRow("read-only, documents is a file: home")
        << "" << QStringList{"home"} << "home/a.bin"
        << "home";
}

void TestDialogStart::start()
{
    QFETCH(QString, start);
    QFETCH(QStringList, writable);
    QFETCH(QString, documents);
    QFETCH(QString, expected);
    // a.bin is made once and kept; the row where documents is a file needs it to exist.
    QFile file(path(QStringLiteral("home/a.bin")));
    if (!file.exists()) QVERIFY(file.open(QIODevice::WriteOnly));
    QStringList asked;
    const auto takesFiles = [&](const QString &folder) {
        asked << folder;
        for (const QString &name : writable)
            if (QDir(folder) == QDir(path(name))) return true;
        return false;
    };
    QCOMPARE(fileDialogStart(path(start), path(QStringLiteral("work")), takesFiles, path(documents),
                             path(QStringLiteral("home"))),
             path(expected));
    QVERIFY(!asked.isEmpty());  // the folder is always tried, never assumed
}

// The test write: a folder whose permissions refuse new files is not taken,
// whatever QFileInfo says; nothing is left behind in a folder that is.
void TestDialogStart::folderTakesNewFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("takes");
    QTest::newRow("writable folder") << "open" << false << true;
    QTest::newRow("missing folder") << "missing" << false << false;
    QTest::newRow("a file, not a folder") << "home/a.bin" << false << false;
    QTest::newRow("empty name") << "" << false << false;
    QTest::newRow("read-only folder") << "share" << true << false;
}

void TestDialogStart::folderTakesNewFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, readOnly);
    QFETCH(bool, takes);
    const QString folder = path(name);
    // mkpath succeeds on a folder that already exists, so every row can ask for it.
    QDir(m_root.path()).mkpath(QStringLiteral("open"));
    QFile file(path(QStringLiteral("home/a.bin")));
    if (!file.exists()) QVERIFY(file.open(QIODevice::WriteOnly));
    if (readOnly) {
#ifdef Q_OS_WIN
        QSKIP("a folder's read-only attribute does not stop new files in it (Windows)");
#endif
        // All write bits are removed, leaving read and search access only.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::ExeGroup |
                                                  QFile::ReadOther | QFile::ExeOther));
    }
    const bool result = timer::folderTakesNewFiles(folder);
    // QFileInfo's answer is kept to tell a privileged user apart: when both say writable despite
    // the permissions, the row is skipped rather than failed.
    const bool believed = QFileInfo(folder).isWritable();
    if (readOnly) {
        // Write access is given back before the comparison, so a failing check does not leave a
        // folder the temporary directory cannot remove.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (result && believed) QSKIP("a privileged user writes to read-only folders");
    }
    QCOMPARE(result, takes);
    // The probe must leave no entry, hidden ones included; an empty name or a non-folder has
    // nothing to list.
    if (!name.isEmpty() && QFileInfo(folder).isDir())
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
}

QTEST_GUILESS_MAIN(TestDialogStart)
#include "tst_dialogstart.moc"
