// Settings file save and open.
//
// A save writes through SaveSettingsJob, which replaces the chosen file only
// once the whole text is written; an open reads, unscrambles and checks the
// whole file with LoadSettingsJob before it asks the clear question or touches
// the table, so a bad file, a failed write or a Cancel never costs the
// operator a program.
#include "app/mainwindow.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>

#include "files/settingsfile.h"
#include "table/displaytext.h"

namespace timer {

namespace {
const QString ProgramTitle = QStringLiteral("鸿远科仪");
// The dialogs offer settings files only. A filter without a name in front of
// parentheses is shown as it is and is its own pattern, so the file type list
// reads just "*.bin".
const QString SettingsFilter = QStringLiteral("*.bin");

}  // namespace

void MainWindow::saveSettings()
{
    // The page is stored before the dialog, so also when the operator cancels.
    StorePage();

    const QString path = m_platform.files
                             ? m_platform.files->saveFileName(this, m_lastFileName, SettingsFilter)
                             : QString();
    if (path.isEmpty()) return;  // cancelled: nothing to say
    m_lastFileName = path;

    const bool existed = QFileInfo(path).isFile();
    SaveSettingsJob job;
    job.setFileName(path);
    job.setTable(m_table);
    job.setPort(Combo7->currentText());
    if (!job.start()) {
        // Modified keeps its value: the data is not saved anywhere.
        message(QStringLiteral("未能将数据保存到指定的文件！\n文件：%1\n原因：%2。\n%3")
                    .arg(shownPath(path), job.errorString(),
                         existed ? QStringLiteral("原有的文件没有改动。")
                                 : QStringLiteral("没有生成文件。")),
                ProgramTitle, QMessageBox::Critical);
        return;
    }

    Modified = 0;
    m_workFile = path;
    recoveryClean();
    message(QStringLiteral("已经将数据保存到指定的文件！"), ProgramTitle, QMessageBox::Information);
}

void MainWindow::openSettings()
{
    const QString path = m_platform.files
                             ? m_platform.files->openFileName(this, m_lastFileName, SettingsFilter)
                             : QString();
    if (path.isEmpty()) return;  // cancelled: nothing to say
    const QString previousName = m_lastFileName;
    m_lastFileName = path;

    auto refuse = [&](const QString &reason) {
        message(QStringLiteral("未能打开指定的设置文件！\n文件：%1\n原因：%2。\n当前数据没有改动。")
                    .arg(shownPath(path), reason),
                ProgramTitle, QMessageBox::Critical);
    };

    // The whole file is read and checked before anything changes.
    LoadSettingsJob job;
    job.setFileName(path);
    if (!job.start()) {
        refuse(job.errorString());
        return;
    }
    const int portIndex = Combo7->findText(job.port(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (portIndex < 0) {
        refuse(QStringLiteral("%1“%2”不在串口选择列表中")
                   .arg(settingsLineName(SettingsPortLine), escapedForMessage(job.port())));
        return;
    }

    // Only now the clear question (asked when there are unsaved changes); a
    // Cancel stops the open and leaves everything as it was.
    // The open is one undo step, the clear in it included; undo brings back
    // the port and the file name 保存 proposed before it.
    m_lastFileName = previousName;
    EditStep step(*this, EditStep::WithVisiblePage);
    m_lastFileName = path;
    if (!ClearAll()) {
        step.dismiss();
        return;
    }

    m_table = job.table();
    Combo7->setCurrentIndex(portIndex);
    CurPage = 0;
    ShowPage();
    Command3->setEnabled(true);
    Modified = 0;
    m_workFile = path;
    recoveryClean();
}

}  // namespace timer
