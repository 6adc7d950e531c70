// Qt's own parts speak Chinese, whatever the locale (ctest runs this with
// LANG=C), and the menu shortcuts act wherever the keyboard focus is.
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>

#include <memory>
#include <vector>

#include "app/appsetup.h"
#include "app/mainwindow.h"
#include "app/shortcuts.h"
#include "app/translations.h"
#include "support/fakes.h"

using namespace timer;

namespace {

// This flag is shared by every test in the process. QtTest runs slots in declaration order, so
// builtInTextsWithoutQtCatalogue runs before any setUpOnce call.
bool setUp = false;

void setUpOnce()
{
    // setUpApplication runs at most once per process.
    if (!setUp) setUpApplication(*qApp);
    setUp = true;
}

// "是(&Y)" -> "是", "全选\tCtrl+A" -> "全选": the words the operator reads.
QString words(QString text)
{
    // Drops the shortcut after a tab, then a "(&X)" mnemonic, then any other '&', so "&Save"
    // becomes "Save".
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.remove(QRegularExpression(QStringLiteral("\\(&[A-Za-z]\\)")));
    text.remove(QLatin1Char('&'));
    return text;
}

bool hasLatinLetter(const QString &text)
{
    return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
}

// The buttons of a message box built as QtMessageBoxes builds it, in the order
// of the standard button values.
QStringList messageBoxButtons(const MessageRequest &request)
{
    // A real QMessageBox takes its button texts from whatever translators are installed at this
    // moment.
    QMessageBox box(request.icon, request.title, request.text, request.buttons);
    QStringList texts;
    // b doubles from FirstButton to LastButton, visiting each standard button flag once. Yes
    // therefore comes before No, and Ok before Cancel, because of their flag values.
    for (int b = QMessageBox::FirstButton; b <= QMessageBox::LastButton; b <<= 1)
        if (request.buttons.testFlag(QMessageBox::StandardButton(b)))
            texts << words(box.button(QMessageBox::StandardButton(b))->text());
    return texts;
}

}  // namespace

class TestChinese : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void builtInTextsWithoutQtCatalogue();
    void builtInTextsAgreeWithQtCatalogue();
    void qtCatalogueLoadedAtStartUp();
    void questionButtons_data();
    void questionButtons();
    void saveDialog();
    void contextMenus_data();
    void contextMenus();
    void shortcutListIsTheMenus();
    void shortcuts_data();
    void shortcuts();
    void modalWindowKeepsSelectAll();
};

void TestChinese::initTestCase()
{
    // Ctrl+Q closes a main window; the test process goes on.
    QApplication::setQuitOnLastWindowClosed(false);
}

// Runs before setUpApplication: a system without Qt's catalogue still shows
// the everyday buttons in Chinese, from the built-in table alone.
void TestChinese::builtInTextsWithoutQtCatalogue()
{
    // Once setUpOnce has run, Qt's catalogue is loaded and this check would prove nothing.
    if (setUp) QSKIP("needs an application without Qt's catalogue: run it first");
    const MessageRequest yesNo{QStringLiteral("?"), QStringLiteral("t"), QMessageBox::Question,
                               QMessageBox::Yes | QMessageBox::No};
    const MessageRequest okCancel{QStringLiteral("?"), QStringLiteral("t"), QMessageBox::NoIcon,
                                  QMessageBox::Ok | QMessageBox::Cancel};
    // Before any translator is installed, the buttons show English.
    QCOMPARE(messageBoxButtons(yesNo), (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));

    // A folder that does not exist keeps Qt's catalogue from loading, so only the built-in
    // translator is installed and installed.qt stays null.
    const InstalledTranslations installed =
        installChineseTranslations(*qApp, {QStringLiteral("/nonexistent/translations")});
    QVERIFY(installed.builtIn);
    QVERIFY(!installed.qt);
    QCOMPARE(messageBoxButtons(yesNo), (QStringList{QStringLiteral("是"), QStringLiteral("否")}));
    QCOMPARE(messageBoxButtons(okCancel),
             (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "&Save"), QStringLiteral("保存(&S)"));

    // The test owns the translator. Removing and deleting it leaves later tests to get their
    // translations from setUpOnce alone.
    QCoreApplication::removeTranslator(installed.builtIn);
    delete installed.builtIn;
}

void TestChinese::builtInTextsAgreeWithQtCatalogue()
{
    QTranslator qt;
    bool loaded = false;
    // The first folder where the load succeeds wins; later folders are not tried.
    for (const QString &dir : qtTranslationDirs())
        if (!loaded) loaded = qt.load(QStringLiteral("qtbase_zh_CN"), dir);
    QVERIFY2(loaded, "qtbase_zh_CN.qm missing: scripts/setup.sh installs qt6-translations-l10n");
    BuiltInChineseTranslator builtIn;
    int onlyBuiltIn = 0;
    for (const BuiltInText &t : builtInChineseTexts()) {
        // Every built-in entry must give its own table text. Where Qt's catalogue also has the
        // entry, both must agree; entries the catalogue lacks are counted.
        const QString mine = builtIn.translate(t.context, t.source);
        QCOMPARE(mine, QString::fromUtf8(t.chinese));
        const QString qts = qt.translate(t.context, t.source);
        if (qts.isEmpty())
            ++onlyBuiltIn;
        else
            QCOMPARE(mine, qts);
    }
    // The file types of the file dialog are what the catalogue lacks.
    QVERIFY(qt.translate("QAbstractFileIconProvider", "Folder").isEmpty());
    // Proves the built-in table covers something the catalogue does not.
    QVERIFY(onlyBuiltIn > 0);
}

void TestChinese::qtCatalogueLoadedAtStartUp()
{
    setUpOnce();
    // A text only Qt's catalogue has.
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Recent Places"),
             QStringLiteral("最近位置"));
    // With native dialogs off, Qt's own file dialog is used, and it is the one whose texts are
    // translated.
    QVERIFY(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
}

void TestChinese::questionButtons_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("close") << "close" << QStringList{QStringLiteral("是"), QStringLiteral("否")};
    QTest::newRow("delete") << "delete"
                            << QStringList{QStringLiteral("确定"), QStringLiteral("取消")};
    QTest::newRow("clear") << "clear"
                           << QStringList{QStringLiteral("确定"), QStringLiteral("取消")};
}

// The questions the window really asks, shown as real message boxes.
void TestChinese::questionButtons()
{
    QFETCH(QString, question);
    QFETCH(QStringList, buttons);
    setUpOnce();
    FakePlatform fakes;
    fakes.messages.fallback = QMessageBox::Cancel;
    MainWindow window(fakes.platform());
    if (question == QLatin1String("close")) {
        fakes.messages.fallback = QMessageBox::No;
        // Marking the work modified gives close and ClearAll something to ask about; DeleteLine is
        // expected to ask without it.
        window.setModified(1);
        window.close();
    } else if (question == QLatin1String("delete")) {
        window.DeleteLine();
    } else {
        window.setModified(1);
        window.ClearAll();
    }
    // Exactly one question is expected. It is rebuilt below as a real message box to read its
    // translated buttons.
    QCOMPARE(fakes.messages.shown.size(), 1);
    QCOMPARE(messageBoxButtons(fakes.messages.last()), buttons);
}

void TestChinese::saveDialog()
{
    setUpOnce();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QFile file(dir.filePath(QStringLiteral("a.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("xy");
    file.close();

    QFileDialog dialog(nullptr, QString(), dir.path(), QStringLiteral("*.bin"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Detail view shows the tree view with its size, type and date columns.
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QCOMPARE(dialog.windowTitle(), QStringLiteral("另存为"));
    auto *buttonBox = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(buttonBox);
    QStringList buttons;
    for (QAbstractButton *b : buttonBox->buttons()) buttons << words(b->text());
    // Sorting removes the dependence on the platform's button order.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("保存"), QStringLiteral("取消")}));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"))->text(),
             QStringLiteral("查找范围："));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("fileNameLabel"))->text(),
             QStringLiteral("文件名称(&N)："));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("fileTypeLabel"))->text(),
             QStringLiteral("文件类型："));
    // Every label, button and tool tip: no English word.
    for (QWidget *w : dialog.findChildren<QWidget *>()) {
        // Hidden widgets are skipped, since the operator never reads them.
        if (!w->isVisibleTo(&dialog)) continue;
        QString text = w->toolTip();
        if (auto *label = qobject_cast<QLabel *>(w)) text += label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(w)) text += button->text();
        QVERIFY2(!hasLatinLetter(words(text)),
                 qPrintable(w->objectName() + QLatin1Char(' ') + text));
    }
    // The detail columns: headers, sizes, types and dates.
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    QVERIFY(view);
    const QAbstractItemModel *model = view->model();
    // The file system model fills asynchronously, so the test waits until both entries, sub and
    // a.bin, appear.
    QTRY_COMPARE(model->rowCount(view->rootIndex()), 2);
    QStringList headers;
    for (int c = 0; c < 4; ++c) headers << model->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{QStringLiteral("名称"), QStringLiteral("体积"),
                                   QStringLiteral("类型"), QStringLiteral("修改日期")}));
    QMap<QString, QStringList> rows;
    for (int r = 0; r < 2; ++r) {
        const QModelIndex name = model->index(r, 0, view->rootIndex());
        // The date column can arrive later than the names, so the test waits for it row by row.
        QTRY_VERIFY(!model->index(r, 3, view->rootIndex()).data().toString().isEmpty());
        // Rows are keyed by name, so the view's sort order does not matter; each holds size, type
        // and date.
        for (int c = 1; c < 4; ++c)
            rows[name.data().toString()] << name.siblingAtColumn(c).data().toString();
    }
    // A folder shows an empty size.
    QCOMPARE(rows.value(QStringLiteral("sub")).mid(0, 2),
             (QStringList{QString(), QStringLiteral("文件夹")}));
    // The file holds the two bytes "xy".
    QCOMPARE(rows.value(QStringLiteral("a.bin")).mid(0, 2),
             (QStringList{QStringLiteral("2 字节"), QStringLiteral("BIN 文件")}));
    // Year/month/day hour:minute, such as "2024/3/5 9:07" in form.
    const QRegularExpression date(QStringLiteral("^\\d{4}/\\d{1,2}/\\d{1,2} \\d{1,2}:\\d{2}$"));
    QVERIFY2(date.match(rows.value(QStringLiteral("a.bin")).at(2)).hasMatch(),
             qPrintable(rows.value(QStringLiteral("a.bin")).at(2)));
}

void TestChinese::contextMenus_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("text box") << "line";
    QTest::newRow("port list") << "plain";
}

void TestChinese::contextMenus()
{
    QFETCH(QString, box);
    setUpOnce();
    QLineEdit line(QStringLiteral("12"));
    QPlainTextEdit plain(QStringLiteral("COM1"));
    // The caller owns a menu from createStandardContextMenu; unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(box == QLatin1String("line") ? line.createStandardContextMenu()
                                                             : plain.createStandardContextMenu());
    QStringList texts;
    for (QAction *a : menu->actions())
        if (!a->isSeparator()) texts << words(a->text());
    QVERIFY(texts.contains(QStringLiteral("复制")));
    QVERIFY(texts.contains(QStringLiteral("全选")));
    // After words() strips the shortcut text, no item may keep a Latin letter.
    for (const QString &t : texts) QVERIFY2(!hasLatinLetter(t), qPrintable(t));
}

// The filter's keys are exactly the menu's shortcuts.
void TestChinese::shortcutListIsTheMenus()
{
    setUpOnce();
    FakePlatform fakes;
    MainWindow window(fakes.platform());
    QList<QKeySequence> menuKeys;
    for (QAction *a : window.findChildren<QAction *>()) {
        if (a->shortcut().isEmpty()) continue;
        menuKeys << a->shortcut();
        // An application-wide context lets the key act whichever widget has focus.
        QCOMPARE(a->shortcutContext(), Qt::ApplicationShortcut);
    }
    QList<QKeySequence> filterKeys = programShortcuts();
    auto byText = [](const QKeySequence &a, const QKeySequence &b) {
        return a.toString() < b.toString();
    };
    // Both lists are sorted by text so that only their contents are compared, not their order.
    std::sort(menuKeys.begin(), menuKeys.end(), byText);
    std::sort(filterKeys.begin(), filterKeys.end(), byText);
    QCOMPARE(menuKeys, filterKeys);
}

void TestChinese::shortcuts_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("action");
    // The eight keys and the action each must trigger. The window has ten shortcut actions in all,
    // so in every row nine spies must stay at zero.
    const QList<QPair<int, QString>> keys{
        {Qt::Key_F, QStringLiteral("dk")}, {Qt::Key_S, QStringLiteral("bc")},
        {Qt::Key_Q, QStringLiteral("tc")}, {Qt::Key_J, QStringLiteral("jsq")},
        {Qt::Key_R, QStringLiteral("rl")}, {Qt::Key_H, QStringLiteral("PDF")},
        {Qt::Key_A, QStringLiteral("gy")}, {Qt::Key_P, QStringLiteral("dy")}};
    // A timer box, the loop-count box (editable) and a list (not editable).
    for (const QString &focus :
         {QStringLiteral("Text1_0"), QStringLiteral("Combo11_0"), QStringLiteral("Combo1_0")})
        for (const auto &k : keys)
            QTest::addRow("%s Ctrl+%c", qPrintable(focus), char(k.first))
                << focus << k.first << k.second;
}

void TestChinese::shortcuts()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, action);
    setUpOnce();
    FakePlatform fakes;
    MainWindow window(fakes.platform());
    // An empty runner makes gy return at once instead of blocking on a modal About box.
    window.modalRunner = [](QDialog &) {};  // the About box closes at once
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QWidget *box = window.findChild<QWidget *>(focus);
    QVERIFY(box);
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QLineEdit *edit = qobject_cast<QLineEdit *>(box);
    if (auto *combo = qobject_cast<QComboBox *>(box)) edit = combo->lineEdit();
    // Deselecting first means any selection afterwards can only come from Ctrl+A reaching the
    // edit.
    if (edit) edit->deselect();

    std::vector<std::unique_ptr<QSignalSpy>> spies;
    QStringList names;
    for (QAction *a : window.findChildren<QAction *>()) {
        if (a->shortcut().isEmpty()) continue;
        names << a->objectName();
        // Spies are created before the key press, so each counts only this key.
        spies.push_back(std::make_unique<QSignalSpy>(a, &QAction::triggered));
    }
    QCOMPARE(names.size(), 10);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::ControlModifier);

    // Only the expected action fires, exactly once.
    for (int i = 0; i < names.size(); ++i)
        QVERIFY2(spies[i]->count() == (names[i] == action ? 1 : 0), qPrintable(names[i]));
    if (action == QLatin1String("tc")) QVERIFY(!window.isVisible());  // the close ran
    if (edit) QVERIFY(!edit->hasSelectedText());                      // Ctrl+A did not select
}

// With a modal window open no menu item takes Ctrl+A: its text box still
// selects all.
void TestChinese::modalWindowKeepsSelectAll()
{
    setUpOnce();
    FakePlatform fakes;
    MainWindow window(fakes.platform());
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // gy owns Ctrl+A; the spy shows whether the menu took the key.
    QSignalSpy about(window.gy, &QAction::triggered);

    QDialog dialog(&window);
    auto *edit = new QLineEdit(QStringLiteral("123"), &dialog);
    // An application-modal dialog blocks the main window, so its application shortcuts must stay
    // silent.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->deselect();

    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(about.count(), 0);
    // The key reached the edit, which selected its whole text.
    QCOMPARE(edit->selectedText(), QStringLiteral("123"));
}

QTEST_MAIN(TestChinese)
#include "tst_chinese.moc"
