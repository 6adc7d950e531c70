#pragma once
// Qt's own texts in simplified Chinese: the buttons of the message boxes, the
// file dialogs, the context menus of the text boxes and spin boxes.
//
// The program is Chinese by design and reads no locale setting: the texts are
// loaded at start-up whatever the system's language is.
// - Qt's catalogue qtbase_zh_CN is taken from the Qt installation (on Debian
//   the package qt6-translations-l10n), or from a folder "translations" beside
//   the program; failing that, qt_zh_CN, the catalogue windeployqt gathers
//   there on Windows.
// - Under it lies a small built-in table: the texts Debian's catalogue lacks
//   (the file types in the file dialog), and the buttons, file dialog and
//   context menu texts an operator meets every day, so that a build on a
//   system without the catalogue still shows them in Chinese. Everything else
//   then falls back silently to Qt's own English.
// - The file dialogs show sizes, types and dates in Chinese too: Qt formats
//   those columns with the system locale, so a small proxy model rewrites them.

#include <QIdentityProxyModel>
#include <QList>
#include <QStringList>
#include <QTranslator>

class QCoreApplication;

namespace timer {

// One text of the built-in table.
struct BuiltInText {
    const char *context;
    const char *source;
    const char *chinese;  // UTF-8
};
const QList<BuiltInText> &builtInChineseTexts();

// Answers from the built-in table; the disambiguation is not looked at.
class BuiltInChineseTranslator : public QTranslator {
    Q_OBJECT
public:
    explicit BuiltInChineseTranslator(QObject *parent = nullptr);
    QString translate(const char *context, const char *sourceText,
                      const char *disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
};

// Where qtbase_zh_CN is looked for, in this order: the Qt installation's
// translations, then "translations" beside the program.
QStringList qtTranslationDirs();

struct InstalledTranslations {
    QTranslator *builtIn = nullptr;
    QTranslator *qt = nullptr;  // null when qtbase_zh_CN was not found
};

// Installs the built-in table and, consulted before it, Qt's catalogue from the
// first of dirs that has it. Both translators are children of the application.
// A missing catalogue is not an error and is not reported.
InstalledTranslations installChineseTranslations(QCoreApplication &app,
                                                 const QStringList &dirs = qtTranslationDirs());

// The detail columns of a file dialog (size, type, date modified) in Chinese,
// independent of the system locale: sizes in 字节/KB/MB, a file's type as
// "BIN 文件" (its suffix in capitals), dates as 2024/3/5 14:07.
class ChineseFileColumns : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

// Gives every widget-based QFileDialog of the application the ChineseFileColumns
// proxy when it is first shown (unless it already has a proxy of its own).
void installChineseFileDialogs(QCoreApplication &app);

}  // namespace timer
