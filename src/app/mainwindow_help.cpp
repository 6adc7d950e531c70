// The switch type window, the Tools and Help menus and the About box.
#include <QComboBox>
#include <QDir>
#include <QUrl>

#include "app/aboutdialog.h"
#include "app/mainwindow.h"
#include "app/productinfo.h"
#include "app/utilities.h"
#include "switchtypes/form3.h"

namespace timer {

namespace {

const QString WindowCaption = QStringLiteral("鸿远科仪-节拍开关仪");

}  // namespace

void MainWindow::openSwitchTypes()
{
    // A fresh window on every press, preset from Combo9(0)..Combo9(7); the
    // main window's timer keeps ticking while it is open.
    // The types it saves stand in Combo9 like any edit of the page not yet
    // stored: the next StorePage takes them into the table, and undo takes
    // them back with the page's other unstored edits.
    Form3::MainTypeBoxes boxes{};
    for (int k = 0; k < SwitchRowCount; ++k) boxes[k] = Combo9[k];
    Form3 form(boxes, m_platform.messages, this);
    if (modalRunner)
        modalRunner(form);
    else
        form.exec();
    // The window closes after its own question box: some window managers
    // then leave no window active, and the keys would go nowhere.
    activateWindow();
}

namespace {

void runUtility(MainWindow &window, const Platform &platform, Utility utility)
{
    if (!platform.launcher) return;
    const UtilityStart start = startUtility(*platform.launcher, utility);
    if (!start.started && platform.messages)
        platform.messages->show(
            &window, MessageRequest{utilityFailureText(utility, start.tried), WindowCaption,
                                    QMessageBox::Critical, QMessageBox::Ok});
}

}  // namespace

void MainWindow::runDeviceManager()
{
    runUtility(*this, m_platform, Utility::DeviceManager);
}
void MainWindow::runCalculator()
{
    runUtility(*this, m_platform, Utility::Calculator);
}
void MainWindow::runDateTime()
{
    runUtility(*this, m_platform, Utility::DateTime);
}

// The help documents are handed to the desktop from the first place that
// holds them; the operator is told when none does, or when the desktop has no
// program to open a document or the web page.
void MainWindow::openHelpDocument(const QString &name)
{
    if (!m_platform.launcher) return;
    const QStringList places = helpDocumentPlaces(name, QDir::currentPath(), helpFolders);
    const QString path = findHelpDocument(places);
    if (path.isEmpty()) {
        message(helpNotFoundText(name, places), WindowCaption, QMessageBox::Critical);
        return;
    }
    if (!m_platform.launcher->openUrl(QUrl::fromLocalFile(path)))
        message(helpNotOpenedText(path), WindowCaption, QMessageBox::Critical);
}

void MainWindow::helpPdf()
{
    openHelpDocument(QStringLiteral("qsx.pdf"));
}

void MainWindow::helpWeb()
{
    if (m_platform.launcher && !m_platform.launcher->openUrl(QUrl(product::HelpPage)))
        message(webPageNotOpenedText(product::HelpPage), WindowCaption, QMessageBox::Critical);
}

void MainWindow::helpHtml()
{
    openHelpDocument(QStringLiteral("jpkgy.htm"));
}

void MainWindow::about()
{
    AboutDialog dialog(m_platform.launcher, this);
    if (modalRunner)
        modalRunner(dialog);
    else
        dialog.exec();
}

}  // namespace timer
