/*
 * Turns error codes and system error texts into Chinese phrases for the operator, keeping the
 * system's own text beside them in full-width brackets. Three tables feed it: errno values,
 * Windows codes and fragments of Qt file error strings, each searched in order with the first
 * match winning. A system text is recognised by comparing it with std::strerror of every errno in
 * the table, so recognition follows the C library's current language. fileDeviceErrorText chains
 * the steps: a recognised or non-ASCII system text first, then a Qt fragment, then the QFileDevice
 * error kind.
 */
#include "table/systemerrors.h"

#include <cerrno>
#include <cstring>

namespace timer {

namespace {

// Pairs an errno value with its phrase, stored as UTF-8 and decoded with fromUtf8 when looked up.
struct Words {
    int code;
    const char *text;
};

// The reasons a file, a folder, a terminal or a serial device is met with.
const Words ErrorWords[] = {
    {EPERM, "不允许这样操作"},
    {ENOENT, "文件或文件夹不存在"},
    {EINTR, "操作被中断"},
    {EIO, "输入输出错误，设备或磁盘出错"},
    {ENXIO, "设备不存在或没有连接"},
    {E2BIG, "参数太长"},
    {EBADF, "文件句柄无效"},
    {EAGAIN, "资源暂时不可用，请稍后再试"},
    {ENOMEM, "内存不足"},
    {EACCES, "没有权限"},
    {EBUSY, "设备或资源正被占用"},
    {EEXIST, "文件已存在"},
    {EXDEV, "不能跨磁盘（文件系统）移动"},
    {ENODEV, "没有这个设备"},
    {ENOTDIR, "不是文件夹"},
    {EISDIR, "是一个文件夹"},
    {EINVAL, "参数无效"},
    {ENFILE, "系统中打开的文件太多"},
    {EMFILE, "本程序打开的文件太多"},
    {ENOTTY, "不是终端或串口设备"},
    {EFBIG, "文件太大"},
    {ENOSPC, "磁盘空间不足"},
    {ESPIPE, "不能在管道中定位"},
    {EROFS, "文件系统是只读的"},
    {EMLINK, "链接太多"},
    {EPIPE, "管道已断开，读取的一方已经关闭"},
    {ENAMETOOLONG, "文件名太长"},
    {ENOSYS, "系统不支持这个功能"},
    {ENOTEMPTY, "文件夹不是空的"},
    {ELOOP, "符号链接太多，可能形成了循环"},
#ifdef ETXTBSY
    {ETXTBSY, "文件正被执行"},
#endif
#ifdef EDQUOT
    {EDQUOT, "超出了磁盘配额"},
#endif
#ifdef ETIMEDOUT
    {ETIMEDOUT, "超时"},
#endif
#ifdef EOPNOTSUPP
    {EOPNOTSUPP, "不支持这个操作"},
#endif
#ifdef ECANCELED
    {ECANCELED, "操作已取消"},
#endif
#ifdef ENOLCK
    {ENOLCK, "没有可用的锁"},
#endif
#ifdef ESTALE
    {ESTALE, "网络文件句柄已失效"},
#endif
#ifdef ENOMEDIUM
    {ENOMEDIUM, "没有插入介质"},
#endif
};

// The reasons Windows gives for files and serial ports, by their codes (the
// values of winerror.h).
struct WindowsWords {
    quint32 code;
    const char *text;
};
// Searched in order by windowsErrorWords; unlisted codes fall back to a numbered generic phrase.
const WindowsWords WindowsErrorWords[] = {
    {1, "设备不支持这个操作，可能已经拔出"},      // ERROR_INVALID_FUNCTION
    {2, "找不到文件或设备"},                      // ERROR_FILE_NOT_FOUND
    {3, "找不到路径"},                            // ERROR_PATH_NOT_FOUND
    {5, "拒绝访问"},                              // ERROR_ACCESS_DENIED
    {6, "句柄无效"},                              // ERROR_INVALID_HANDLE
    {8, "内存不足"},                              // ERROR_NOT_ENOUGH_MEMORY
    {15, "找不到驱动器"},                         // ERROR_INVALID_DRIVE
    {19, "介质有写保护"},                         // ERROR_WRITE_PROTECT
    {21, "设备未就绪"},                           // ERROR_NOT_READY
    {22, "设备不认识这个命令"},                   // ERROR_BAD_COMMAND
    {23, "数据错误（循环冗余检查）"},             // ERROR_CRC
    {31, "设备没有响应"},                         // ERROR_GEN_FAILURE
    {32, "另一个程序正在使用这个文件"},           // ERROR_SHARING_VIOLATION
    {33, "文件的一部分被另一个程序锁定"},         // ERROR_LOCK_VIOLATION
    {39, "磁盘已满"},                             // ERROR_HANDLE_DISK_FULL
    {87, "参数错误"},                             // ERROR_INVALID_PARAMETER
    {112, "磁盘空间不足"},                        // ERROR_DISK_FULL
    {121, "超时"},                                // ERROR_SEM_TIMEOUT
    {123, "文件名、文件夹名或卷标的写法不正确"},  // ERROR_INVALID_NAME
    {161, "路径无效"},                            // ERROR_BAD_PATHNAME
    {183, "文件已存在"},                          // ERROR_ALREADY_EXISTS
    {206, "文件名或扩展名太长"},                  // ERROR_FILENAME_EXCED_RANGE
    {433, "设备不存在"},                          // ERROR_NO_SUCH_DEVICE
    {995, "操作已中止"},                          // ERROR_OPERATION_ABORTED
    {1117, "设备出现输入输出错误"},               // ERROR_IO_DEVICE
    {1167, "设备没有连接"},                       // ERROR_DEVICE_NOT_CONNECTED
    {1450, "系统资源不足"},                       // ERROR_NO_SYSTEM_RESOURCES
};

// Qt's file classes say some things in words of their own rather than the C
// library's: a part of such a text, and its meaning.
struct QtText {
    const char *part;
    const char *words;
};
// These are matched as case-insensitive substrings in table order, so an earlier, more general
// part would shadow a later entry.
const QtText QtFileTexts[] = {
    {"is a directory", "是一个文件夹"},   // "file to open is a directory"
    {"to a directory", "是一个文件夹"},   // "Filename refers to a directory"
    {"is not writable", "文件是只读的"},  // "Existing file %1 is not writable"
    {"partition full", "磁盘空间不足"},   // "Partial write. Partition full?"
    {"canceled", "操作已取消"},           // "Writing canceled by application"
    {"file exists", "文件已存在"},        // "Destination file exists"
    {"no file name", "没有给出文件名"},   // "No file name specified"
};

QString qtFileWords(const QString &errorString)
{
    // "Cannot open: file to open is a directory" matches the first entry wherever the part appears
    // in the text.
    for (const QtText &t : QtFileTexts)
        if (errorString.contains(QLatin1String(t.part), Qt::CaseInsensitive))
            return QString::fromUtf8(t.words);
    return QString();
}

QString cText(int code)
{
    // The text comes from the C library in its current locale, hence the local 8-bit decoding and
    // the run-time comparison in systemErrorCode rather than fixed English strings.
    return QString::fromLocal8Bit(std::strerror(code));
}

bool isAscii(const QString &text)
{
    // Checks UTF-16 code units; an empty text counts as ASCII.
    for (QChar ch : text)
        if (ch.unicode() > 0x7F) return false;
    return true;
}

// "中文（system）", or the Chinese alone when the system's text is no
// different or is in a language of its own already.
QString withSystemText(const QString &words, const QString &systemText)
{
    // For example, a timeout phrase with "Timed out" yields the phrase followed by "Timed out" in
    // full-width brackets. An empty system text leaves the words alone.
    if (systemText.isEmpty() || systemText == words) return words;
    return QStringLiteral("%1（%2）").arg(words, systemText);
}

}  // namespace

QString systemErrorWords(int code)
{
    // The first entry with the code wins. Codes without an entry, including those left out by the
    // #ifdef guards on this platform, give a null QString.
    for (const Words &w : ErrorWords)
        if (w.code == code) return QString::fromUtf8(w.text);
    return QString();
}

int systemErrorCode(const QString &systemText)
{
    // Outer blanks are ignored, but the rest must equal a strerror text apart from case. A result
    // of 0 means "not recognised", since no errno constant is 0.
    const QString text = systemText.trimmed();
    if (text.isEmpty()) return 0;
    for (const Words &w : ErrorWords)
        if (cText(w.code).compare(text, Qt::CaseInsensitive) == 0) return w.code;
    return 0;
}

QString systemErrorText(int code)
{
    const QString words = systemErrorWords(code);
    const QString system = cText(code);
    // An unlisted code still shows its number and the strerror text, e.g. 999 gives the generic
    // label, 999 and the system text in brackets.
    if (words.isEmpty()) return QStringLiteral("系统错误 %1（%2）").arg(code).arg(system);
    return withSystemText(words, system);
}

QString systemErrorText(const QString &systemText)
{
    // An empty text gives a null QString rather than a generic message.
    if (systemText.isEmpty()) return QString();
    const int code = systemErrorCode(systemText);
    if (code != 0) return withSystemText(systemErrorWords(code), systemText.trimmed());
    // A system that speaks the operator's language already is left so.
    if (!isAscii(systemText)) return systemText;
    return withSystemText(QStringLiteral("系统错误"), systemText);
}

QString windowsErrorWords(quint32 code)
{
    for (const WindowsWords &w : WindowsErrorWords)
        if (w.code == code) return QString::fromUtf8(w.text);
    return QString();
}

QString windowsErrorText(quint32 code, const QString &systemText)
{
    QString system = systemText.trimmed();
    while (system.endsWith(u'.') || system.endsWith(u'\u3002')) system.chop(1);
    // A non-ASCII system text is returned alone, even when the code has its own words.
    if (!system.isEmpty() && !isAscii(system)) return system;
    const QString words = windowsErrorWords(code);
    // With an unlisted code the number is always shown, plus the system text in brackets when
    // there is any.
    if (words.isEmpty())
        return system.isEmpty() ? QStringLiteral("系统错误 %1").arg(code)
                                : QStringLiteral("系统错误 %1（%2）").arg(code).arg(system);
    return withSystemText(words, system);
}

QString fileDeviceErrorText(QFileDevice::FileError error, const QString &errorString)
{
    // This order matters: a strerror text or a non-ASCII text is treated as a system text before
    // any Qt fragment or error kind is tried. An errorString equal to strerror(ENOENT) therefore
    // gets the ENOENT words.
    if (systemErrorCode(errorString) != 0 || !isAscii(errorString))
        return systemErrorText(errorString);
    QString words = qtFileWords(errorString);
    // A fragment beats the error kind: WriteError with "Partial write. Partition full?" gets the
    // disk-full words, not the write-error words.
    if (!words.isEmpty()) return withSystemText(words, errorString);
    // Only an ASCII, unrecognised errorString with no known fragment reaches here. An empty one
    // yields the kind's words alone.
    switch (error) {
        case QFileDevice::NoError:
            // NoError gives a null QString even when errorString holds text.
            return QString();
        case QFileDevice::ReadError:
            words = QStringLiteral("读取出错");
            break;
        case QFileDevice::WriteError:
            words = QStringLiteral("写入出错");
            break;
        case QFileDevice::FatalError:
            words = QStringLiteral("严重错误");
            break;
        case QFileDevice::ResourceError:
            words = QStringLiteral("系统资源不足（如磁盘已满）");
            break;
        case QFileDevice::OpenError:
            words = QStringLiteral("无法打开");
            break;
        case QFileDevice::AbortError:
            words = QStringLiteral("操作已取消");
            break;
        case QFileDevice::TimeOutError:
            words = QStringLiteral("超时");
            break;
        case QFileDevice::UnspecifiedError:
            words = QStringLiteral("未知错误");
            break;
        case QFileDevice::RemoveError:
            words = QStringLiteral("无法删除");
            break;
        case QFileDevice::RenameError:
            words = QStringLiteral("无法改名（替换原有的文件）");
            break;
        case QFileDevice::PositionError:
            words = QStringLiteral("无法定位");
            break;
        case QFileDevice::ResizeError:
            words = QStringLiteral("无法改变文件大小");
            break;
        case QFileDevice::PermissionsError:
            words = QStringLiteral("无法设置权限");
            break;
        case QFileDevice::CopyError:
            words = QStringLiteral("无法复制");
            break;
    }
    return withSystemText(words, errorString);
}

}  // namespace timer
