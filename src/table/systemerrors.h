#pragma once
// The reasons the system gives, in the program's language.
//
// The C library and Qt's file classes say why something failed in their own
// words ("Is a directory", "No space left on device"), which would reach the
// operator's Chinese messages in English. Every such reason is shown through
// these functions: the Chinese words first, the system's own beside them,
// e.g. "是一个文件夹（Is a directory）".

#include <QFileDevice>
#include <QString>

namespace timer {

// The Chinese words for an errno value; empty when there are none.
QString systemErrorWords(int code);

// The errno value whose text (strerror, as Qt's file classes also give it)
// is `systemText`; 0 when there is none.
int systemErrorCode(const QString &systemText);

// An errno value as shown: "是一个文件夹（Is a directory）".
QString systemErrorText(int code);

// A reason the system gave as text (strerror, QFile::errorString()): the
// Chinese words of its errno with the text beside them; a text that is no
// errno's stays as it is when it is not English, and is put after "系统错误"
// otherwise. Empty for an empty text.
QString systemErrorText(const QString &systemText);

// The error of a QFile or QSaveFile as shown: by its errno text, or by the
// meaning of Qt's own words ("file to open is a directory"), where it has
// one; else by its kind ("写入出错（…）").
QString fileDeviceErrorText(QFileDevice::FileError error, const QString &errorString);

// The Chinese words for a Windows error code (GetLastError()); empty when
// there are none.
QString windowsErrorWords(quint32 code);

// A Windows error as shown: the Chinese words with the system's own words
// (FormatMessage's, in the system's language) beside them, "拒绝访问（Access is
// denied.）". Words the system gives in a language of its own already are shown
// alone; a code without Chinese words is "系统错误 1234（…）".
QString windowsErrorText(quint32 code, const QString &systemText);

}  // namespace timer
