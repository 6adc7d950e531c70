#pragma once
// Fonts for the programs that print offscreen (timerctl's PDF sheet, the help
// document printer). Qt's offscreen and minimal platforms read the fonts of a
// folder, by default <Qt>/lib/fonts, which no Windows installation has: there
// they are pointed at the system's fonts folder (%WINDIR%\Fonts) unless
// QT_QPA_FONTDIR names one. Header-only, so that the help document printer,
// which links only QtGui, can use it.

#include <QDir>
#include <QFontDatabase>
#include <QString>

namespace timer {

// The system's fonts folder on Windows ("C:\Windows\Fonts"); empty elsewhere,
// where the platform finds the fonts by itself.
inline QString windowsFontFolder()
{
#ifdef Q_OS_WIN
    QString windows = qEnvironmentVariable("WINDIR");
    if (windows.isEmpty()) windows = qEnvironmentVariable("SystemRoot");
    if (windows.isEmpty()) windows = QStringLiteral("C:\\Windows");
    return QDir::toNativeSeparators(QDir(windows).filePath(QStringLiteral("Fonts")));
#else
    return QString();
#endif
}

// Before the application object: lets an offscreen program find the fonts.
inline void useSystemFontFolder()
{
    const QString folder = windowsFontFolder();
    if (!folder.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", folder.toLocal8Bit());
}

// Whether a font with Chinese characters is there: without one a PDF would
// carry no text at all.
inline bool hasChineseFont()
{
    return !QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty();
}

}  // namespace timer
