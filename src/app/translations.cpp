/*
 * Puts Chinese texts under Qt's own widgets in two layers. A translator backed by a fixed table
 * answers by looking up context and source in a hash built once, on first use. Qt's catalogue,
 * when one of the given folders has it, is installed after the table, so Qt asks the catalogue
 * first. Separately, an application-wide event filter watches Show events and gives each
 * widget-based file dialog a proxy model that formats size, type and date in Chinese, then widens
 * the date column.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHash>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLocale>
#include <QTreeView>

namespace timer {

namespace {

// Catalogue names are passed to QTranslator::load without a suffix; load adds the .qm itself.
const QString QtCatalogue = QStringLiteral("qtbase_zh_CN");
// windeployqt (Windows) merges the catalogues a program needs into this one.
const QString DeployedQtCatalogue = QStringLiteral("qt_zh_CN");

// The lookup key is the context and the source joined by a NUL byte. Neither C string can contain
// a NUL, so two different pairs never produce the same key.
QByteArray key(const char *context, const char *source)
{
    QByteArray k(context);
    k.append('\0');
    k.append(source);
    return k;
}

const QHash<QByteArray, QString> &builtInIndex()
{
    // Built once, on the first call, from the table; an entry with the same context and source as
    // an earlier one replaces it, as QHash::insert does.
    static const QHash<QByteArray, QString> index = [] {
        QHash<QByteArray, QString> h;
        for (const BuiltInText &t : builtInChineseTexts())
            h.insert(key(t.context, t.source), QString::fromUtf8(t.chinese));
        return h;
    }();
    return index;
}

// Installs the ChineseFileColumns proxy on a file dialog's first show.
class FileDialogColumnsInstaller : public QObject {
public:
    using QObject::QObject;

protected:
    // Runs for every event of every object in the application, so it acts only on Show events of a
    // QFileDialog. It always returns false, so no event is consumed.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *dialog = qobject_cast<QFileDialog *>(watched);
            // A dialog that already has a proxy keeps it. The proxy set here also keeps the dialog
            // from being treated again on its next show.
            if (dialog && !dialog->proxyModel()) {
                auto *columns = new ChineseFileColumns(dialog);
                dialog->setProxyModel(columns);
                // A native dialog has no views to take the proxy.
                if (dialog->proxyModel() != columns) {
                    // Deleted at once rather than kept as an unused child of the dialog; since the
                    // dialog still has no proxy, the same test runs again at its next show.
                    delete columns;
                } else if (auto *view =
                               dialog->findChild<QTreeView *>(QStringLiteral("treeView"))) {
                    // Room for a whole date, so that none is cut short, taken
                    // from the name column as far as it can spare it.
                    QHeaderView *header = view->header();
                    // The width of a sample date string in the view's font, plus a fixed margin.
                    // Section 3 is the date column, which grows here but never shrinks.
                    const int needed =
                        view->fontMetrics().horizontalAdvance(QStringLiteral("2000/12/28 23:59")) +
                        16;
                    if (header->sectionSize(3) < needed) header->resizeSection(3, needed);
                    // When the columns together are wider than the visible area, the name column
                    // (section 0) gives up the difference but keeps at least 160. Example: header
                    // 700, viewport 600 and name 300 give a name of 200; a name of 220 stops at
                    // 160, and a scroll bar remains.
                    const int overflow = header->length() - view->viewport()->width();
                    if (overflow > 0)
                        header->resizeSection(0, qMax(160, header->sectionSize(0) - overflow));
                }
            }
        }
        return false;
    }
};

}  // namespace

// Entries match only on the exact context and source, so each source must equal Qt's string
// character for character, ampersands and punctuation included.
const QList<BuiltInText> &builtInChineseTexts()
{
    // The same words as Qt's own catalogue wherever it has them.
    static const QList<BuiltInText> texts{
        // Missing from Debian's catalogue: the Type column of the file dialogs.
        {"QAbstractFileIconProvider", "Drive", "驱动器"},
        {"QAbstractFileIconProvider", "Folder", "文件夹"},
        {"QAbstractFileIconProvider", "File Folder", "文件夹"},
        {"QAbstractFileIconProvider", "File", "文件"},
        {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
        {"QAbstractFileIconProvider", "Alias", "别名"},
        {"QAbstractFileIconProvider", "Unknown", "未知"},

        // Standard buttons (message boxes, dialog button boxes).
        {"QPlatformTheme", "OK", "确定"},
        {"QPlatformTheme", "Save", "保存"},
        {"QPlatformTheme", "Save All", "全部保存"},
        {"QPlatformTheme", "Open", "打开"},
        {"QPlatformTheme", "&Yes", "是(&Y)"},
        {"QPlatformTheme", "Yes to &All", "全是(&A)"},
        {"QPlatformTheme", "&No", "否(&N)"},
        {"QPlatformTheme", "N&o to All", "全否(&O)"},
        {"QPlatformTheme", "Abort", "中止"},
        {"QPlatformTheme", "Retry", "重试"},
        {"QPlatformTheme", "Ignore", "忽略"},
        {"QPlatformTheme", "Close", "关闭"},
        {"QPlatformTheme", "Cancel", "取消"},
        {"QPlatformTheme", "Discard", "丢弃"},
        {"QPlatformTheme", "Help", "帮助"},
        {"QPlatformTheme", "Apply", "应用"},
        {"QPlatformTheme", "Reset", "重置"},
        {"QPlatformTheme", "Restore Defaults", "恢复默认值"},
        // The same buttons on a GNOME desktop.
        {"QGnomeTheme", "&OK", "确定(&O)"},
        {"QGnomeTheme", "&Save", "保存(&S)"},
        {"QGnomeTheme", "&Cancel", "取消(&C)"},
        {"QGnomeTheme", "&Close", "关闭(&C)"},
        {"QGnomeTheme", "Close without Saving", "关闭且不保存"},
        {"QDialogButtonBox", "OK", "确定"},
        {"QMessageBox", "Show Details...", "显示详情..."},
        {"QMessageBox", "Hide Details...", "隐藏详情..."},

        // The open and save dialogs.
        {"QFileDialog", "Look in:", "查找范围："},
        {"QFileDialog", "File &name:", "文件名称(&N)："},
        {"QFileDialog", "Files of type:", "文件类型："},
        {"QFileDialog", "&Save", "保存(&S)"},
        {"QFileDialog", "&Open", "打开(&O)"},
        {"QFileDialog", "Save As", "另存为"},
        {"QFileDialog", "Open", "打开"},
        {"QFileDialog", "Back", "后退"},
        {"QFileDialog", "Forward", "前进"},
        {"QFileDialog", "Parent Directory", "父目录"},
        {"QFileDialog", "Create New Folder", "新建文件夹"},
        {"QFileDialog", "List View", "列表视图"},
        {"QFileDialog", "Detail View", "详情视图"},
        {"QFileDialog", "Sidebar", "侧边栏"},
        {"QFileDialog", "Files", "文件"},
        {"QFileDialog", "New Folder", "新建文件夹"},
        {"QFileDialog", "&New Folder", "新建文件夹(&N)"},
        {"QFileDialog", "&Rename", "重命名(&R)"},
        {"QFileDialog", "&Delete", "删除(&D)"},
        {"QFileDialog", "Show &hidden files", "显示隐藏文件(&H)"},
        {"QFileDialog", "Show ", "显示 "},
        {"QFileDialog", "All Files (*)", "所有文件 (*)"},
        {"QFileDialog", "%1 already exists.\nDo you want to replace it?",
         "%1 已存在。\n您想要替换它吗？"},
        {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
         "%1\n文件未找到。\n请检查指定的文件名是否正确。"},
        {"QFileDialog",
         "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
         "%1\n目录未找到。\n请检查指定的目录名是否正确。"},
        {"QFileDialog", "Are you sure you want to delete '%1'?", "您确定要删除“%1”吗？"},
        {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?",
         "“%1”已被写入保护。\n您仍然想要删除它吗？"},
        {"QFileDialog", "Could not delete directory.", "无法删除目录。"},
        {"QFileSystemModel", "Name", "名称"},
        {"QFileSystemModel", "Size", "体积"},
        {"QFileSystemModel", "Type", "类型"},
        {"QFileSystemModel", "Kind", "类型"},
        {"QFileSystemModel", "Date Modified", "修改日期"},
        {"QFileSystemModel", "Computer", "计算机"},
        {"QFileSystemModel", "My Computer", "我的电脑"},
        {"QFileSystemModel", "Invalid filename", "无效的文件名"},

        // Context menus of the text boxes, the port list and the spin boxes.
        {"QLineEdit", "&Undo", "撤消(&U)"},
        {"QLineEdit", "&Redo", "重做(&R)"},
        {"QLineEdit", "Cu&t", "剪切(&T)"},
        {"QLineEdit", "&Copy", "复制(&C)"},
        {"QLineEdit", "&Paste", "粘贴(&P)"},
        {"QLineEdit", "Delete", "删除"},
        {"QLineEdit", "Select All", "全选"},
        {"QWidgetTextControl", "&Undo", "撤消(&U)"},
        {"QWidgetTextControl", "&Redo", "重做(&R)"},
        {"QWidgetTextControl", "Cu&t", "剪切(&T)"},
        {"QWidgetTextControl", "&Copy", "复制(&C)"},
        {"QWidgetTextControl", "Copy &Link Location", "复制链接地址(&L)"},
        {"QWidgetTextControl", "&Paste", "粘贴(&P)"},
        {"QWidgetTextControl", "Delete", "删除"},
        {"QWidgetTextControl", "Select All", "全选"},
        {"QAbstractSpinBox", "&Select All", "全选(&S)"},
        {"QAbstractSpinBox", "&Step up", "升高(&S)"},
        {"QAbstractSpinBox", "Step &down", "降低(&D)"},
    };
    return texts;
}

BuiltInChineseTranslator::BuiltInChineseTranslator(QObject *parent) : QTranslator(parent) {}

// The disambiguation and count are ignored. An unknown text, or a null context or source, gives an
// empty string, which makes Qt ask the next translator or keep its English.
QString BuiltInChineseTranslator::translate(const char *context, const char *sourceText,
                                            const char *, int) const
{
    if (!context || !sourceText) return QString();
    return builtInIndex().value(key(context, sourceText));
}

QStringList qtTranslationDirs()
{
    // The Qt installation's folder always comes first. The folder beside the program is added only
    // when an application object exists, because applicationDirPath needs one.
    QStringList dirs{QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    if (QCoreApplication::instance())
        dirs << QDir(QCoreApplication::applicationDirPath())
                    .filePath(QStringLiteral("translations"));
    return dirs;
}

InstalledTranslations installChineseTranslations(QCoreApplication &app, const QStringList &dirs)
{
    InstalledTranslations installed;
    // Translators installed later are asked first: Qt's catalogue before the table.
    installed.builtIn = new BuiltInChineseTranslator(&app);
    QCoreApplication::installTranslator(installed.builtIn);

    // The first catalogue and folder that loads wins: qtbase_zh_CN is tried in every folder before
    // qt_zh_CN is tried in any, and empty folder names are skipped.
    auto *qt = new QTranslator(&app);
    for (const QString &catalogue : {QtCatalogue, DeployedQtCatalogue}) {
        for (const QString &dir : dirs) {
            if (!dir.isEmpty() && qt->load(catalogue, dir)) {
                QCoreApplication::installTranslator(qt);
                installed.qt = qt;
                return installed;
            }
        }
    }
    delete qt;  // not found: the built-in table and Qt's English
    return installed;
}

QVariant ChineseFileColumns::data(const QModelIndex &index, int role) const
{
    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    // Only the display text of columns 1 to 3 is rewritten, and only when the source is a
    // QFileSystemModel; names, other roles and other models pass through unchanged.
    if (role != Qt::DisplayRole || !files || index.column() < 1 || index.column() > 3)
        return QIdentityProxyModel::data(index, role);

    const QModelIndex source = mapToSource(index);
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    switch (index.column()) {
        case 1:  // size; a folder shows none
            if (files->isDir(source)) return QString();
            // One decimal place, with traditional binary units: 1536 bytes shows as 1.5 KB.
            return chinese.formattedDataSize(files->size(source), 1,
                                             QLocale::DataSizeTraditionalFormat);
        case 2: {  // type: folders and drives from the translations, files by suffix
            if (files->isDir(source)) return QIdentityProxyModel::data(index, role);
            const QString suffix = files->fileInfo(source).suffix();
            return suffix.isEmpty() ? QStringLiteral("文件")
                                    : QStringLiteral("%1 文件").arg(suffix.toUpper());
        }
        default:  // date modified
            return chinese.toString(files->lastModified(source), QLocale::ShortFormat);
    }
}

// Each call adds another filter, but later filters find the proxy already set and leave the dialog
// alone.
void installChineseFileDialogs(QCoreApplication &app)
{
    app.installEventFilter(new FileDialogColumnsInstaller(&app));
}

}  // namespace timer
