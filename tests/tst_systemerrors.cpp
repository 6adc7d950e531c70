// The reasons the system gives, said in Chinese with the system's own words
// beside them, from an errno value, from the system's text and from Qt's
// file classes.
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>

#include "files/safefile.h"
#include "table/systemerrors.h"

using namespace timer;

namespace {

// The C library's own text for an errno value, decoded from the local 8-bit encoding. The expected
// strings are built from it while the test runs, so the rows hold whatever language the C library
// answers in.
QString cText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

}  // namespace

class TestSystemErrors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void causes_data();
    void causes();
    void unknownCauses();
    void windowsCauses_data();
    void windowsCauses();
    void fileDevices();
    void fileErrors_data();
    void fileErrors();
};

// Each row pairs an errno constant with the Chinese words systemErrorWords must give for it. The
// system's text is never written into a row; cText supplies it while the test runs.
void TestSystemErrors::causes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("words");
    QTest::newRow("EISDIR") << EISDIR << "是一个文件夹";
    QTest::newRow("EINVAL") << EINVAL << "参数无效";
    QTest::newRow("ENOENT") << ENOENT << "文件或文件夹不存在";
    QTest::newRow("EACCES") << EACCES << "没有权限";
    QTest::newRow("ENOSPC") << ENOSPC << "磁盘空间不足";
    QTest::newRow("EROFS") << EROFS << "文件系统是只读的";
    QTest::newRow("EBUSY") << EBUSY << "设备或资源正被占用";
    QTest::newRow("EIO") << EIO << "输入输出错误，设备或磁盘出错";
    QTest::newRow("EFBIG") << EFBIG << "文件太大";
    QTest::newRow("EPIPE") << EPIPE << "管道已断开，读取的一方已经关闭";
    QTest::newRow("ENOTDIR") << ENOTDIR << "不是文件夹";
    QTest::newRow("ELOOP") << ELOOP << "符号链接太多，可能形成了循环";
}

void TestSystemErrors::causes()
{
    QFETCH(int, code);
    QFETCH(QString, words);
    const QString system = cText(code);
    // The full text is the Chinese words followed by the system's text in full-width parentheses.
    // For EISDIR that is 是一个文件夹 with strerror's text inside （）.
    const QString expected = QStringLiteral("%1（%2）").arg(words, system);
    QCOMPARE(systemErrorWords(code), words);
    QCOMPARE(systemErrorText(code), expected);
    // The same from the system's text, as Qt's file classes hand it on.
    QCOMPARE(systemErrorCode(system), code);
    QCOMPARE(systemErrorText(system), expected);
}

// Windows' reasons: Chinese words with the system's own beside them, the
// system's words alone where they are in a language of their own already.
void TestSystemErrors::windowsCauses_data()
{
    // The rows show the system's text losing its trailing full stop and line break before it is
    // shown. "Incorrect function." and the sharing message ending in ".\r\n" both appear without
    // them inside the parentheses.
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("shown");
    QTest::newRow("gone adapter, English system")
        << quint32(1) << "Incorrect function."
        << "设备不支持这个操作，可能已经拔出（Incorrect function）";
    // A system text that is already Chinese is shown alone, with only its trailing 。 dropped, and
    // no Chinese words go before it.
    QTest::newRow("gone adapter, Chinese system") << quint32(1) << "无效的函数。"
                                                  << "无效的函数";
    QTest::newRow("sharing violation")
        << quint32(32)
        << "The process cannot access the file because it is being used by another process.\r\n"
        << "另一个程序正在使用这个文件（The process cannot access the file because it is being "
           "used by another process）";
    // With empty system text only the Chinese words remain, without empty parentheses.
    QTest::newRow("access denied, no system words") << quint32(5) << ""
                                                    << "拒绝访问";
    // A code with no Chinese words of its own is named by number, as 系统错误 4242, and the system's
    // text follows in parentheses when there is any.
    QTest::newRow("unknown code") << quint32(4242) << "Something odd."
                                  << "系统错误 4242（Something odd）";
    QTest::newRow("unknown code, no words") << quint32(4242) << ""
                                            << "系统错误 4242";
}

void TestSystemErrors::windowsCauses()
{
    QFETCH(quint32, code);
    QFETCH(QString, system);
    QFETCH(QString, shown);
    QCOMPARE(windowsErrorText(code, system), shown);
}

void TestSystemErrors::unknownCauses()
{
    // Empty text yields empty text, not a bare 系统错误.
    QCOMPARE(systemErrorText(QString()), QString());
    // Text that matches no known reason gets the generic 系统错误 in front, with the text kept in
    // parentheses.
    QCOMPARE(systemErrorText(QStringLiteral("Weird failure")),
             QStringLiteral("系统错误（Weird failure）"));
    // A system that answers in Chinese already is left as it is.
    QCOMPARE(systemErrorText(QStringLiteral("是一个目录")), QStringLiteral("是一个目录"));
    // Text that matches no known reason maps to code 0.
    QCOMPARE(systemErrorCode(QStringLiteral("Weird failure")), 0);
    // An errno value with no words of its own is named by number. Only the start is compared,
    // because the C library's text for such a value varies.
    QVERIFY(systemErrorText(100000).startsWith(QStringLiteral("系统错误 100000（")));
}

void TestSystemErrors::fileDevices()
{
#ifndef Q_OS_UNIX
    QSKIP("Qt's file classes give the system's own messages here, not the C library's");
#endif
    QTemporaryDir dir;
    // Opening a folder as a file fails. Qt's message here is its own wording, not strerror's, yet
    // it must still map to the folder words, with Qt's message kept in the parentheses.
    QFile folder(dir.path());
    QVERIFY(!folder.open(QIODevice::ReadOnly));
    // Qt says this one in words of its own.
    QCOMPARE(fileDeviceErrorText(folder.error(), folder.errorString()),
             QStringLiteral("是一个文件夹（%1）").arg(folder.errorString()));

    QFile missing(dir.filePath(QStringLiteral("missing.bin")));
    QVERIFY(!missing.open(QIODevice::ReadOnly));
    // For a missing file, Qt hands on the strerror text, so the result equals the errno-based text
    // for ENOENT exactly.
    QCOMPARE(fileDeviceErrorText(missing.error(), missing.errorString()), systemErrorText(ENOENT));

    QSaveFile nowhere(dir.filePath(QStringLiteral("no/such/folder/x.bin")));
    QVERIFY(!nowhere.open(QIODevice::WriteOnly));
    // Only the start is compared, because what follows the Chinese words is Qt's message for the
    // failed save file.
    QVERIFY(fileDeviceErrorText(nowhere.error(), nowhere.errorString())
                .startsWith(systemErrorWords(ENOENT)));

    // Qt's own English messages for write errors are recognised by their text: a partial write
    // reads as a full disk, and a cancelled write as a cancelled operation.
    QCOMPARE(fileDeviceErrorText(QFileDevice::WriteError,
                                 QStringLiteral("Partial write. Partition full?")),
             QStringLiteral("磁盘空间不足（Partial write. Partition full?）"));
    QCOMPARE(fileDeviceErrorText(QFileDevice::WriteError,
                                 QStringLiteral("Writing canceled by application")),
             QStringLiteral("操作已取消（Writing canceled by application）"));
    // Words that mean nothing known are put after the kind of error.
    QCOMPARE(fileDeviceErrorText(QFileDevice::RenameError, QStringLiteral("Cannot rename x")),
             QStringLiteral("无法改名（替换原有的文件）（Cannot rename x）"));
    // No error and no text give an empty string.
    QCOMPARE(fileDeviceErrorText(QFileDevice::NoError, QString()), QString());
}

void TestSystemErrors::fileErrors_data()
{
    // The kind is carried as an int and cast back to FileError::Kind in fileErrors.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("shown");
    // When the program's text already names the cause, only the system's raw text goes in the
    // parentheses.
    QTest::newRow("cause told by the program")
        << int(FileError::NotFound) << "文件不存在" << cText(ENOENT)
        << QStringLiteral("文件不存在（%1）").arg(cText(ENOENT));
    // When the cause comes from the system, its Chinese words and a full-width colon come before
    // the system's text.
    QTest::newRow("cause told by the system")
        << int(FileError::WriteFailed) << "写入文件时出错，磁盘可能已满" << cText(ENOSPC)
        << QStringLiteral("写入文件时出错，磁盘可能已满（磁盘空间不足：%1）").arg(cText(ENOSPC));
    QTest::newRow("read failed")
        << int(FileError::ReadFailed) << "读取文件时出错" << cText(EIO)
        << QStringLiteral("读取文件时出错（输入输出错误，设备或磁盘出错：%1）").arg(cText(EIO));
    // Without system text, the program's text stands alone with no parentheses.
    QTest::newRow("no system text")
        << int(FileError::TooLarge) << "文件过大" << QString() << "文件过大";
}

void TestSystemErrors::fileErrors()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, system);
    // QTEST compares the result directly against the shown column of the current row.
    QTEST(shownFileError(FileError{FileError::Kind(kind), text, system}), "shown");
}

QTEST_GUILESS_MAIN(TestSystemErrors)
#include "tst_systemerrors.moc"
