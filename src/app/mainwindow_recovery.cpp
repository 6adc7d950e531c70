// The copy of unsaved work (files/recovery.h decides what, where and when).
//
// The copy is offered back once, right after the window is first shown, and
// kept from then on: at every tick of Timer1 while the work is unsaved (never
// while a download or a port scan has stopped the timer), and removed by a
// save, an open, a clear and a clean close. A second instance ends inside the
// start-up sequence and never gets here, so it never touches the copy of the
// instance that runs. A start that could not take the lock neither offers nor
// keeps a copy: the one there may belong to a window that runs.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include "app/mainwindow.h"
#include "table/displaytext.h"

namespace timer {

namespace {
const QString WindowCaption = QStringLiteral("鸿远科仪-节拍开关仪");
}

RecoverySnapshot MainWindow::recoverySnapshot()
{
    // The copy holds the visible page's edits as StorePage would store them;
    // the table itself stays as the commands left it.
    RecoverySnapshot snapshot;
    snapshot.table = tableWithVisiblePage();
    snapshot.port = Combo7->currentText();
    snapshot.page = CurPage;
    snapshot.slot = CurSlot;
    snapshot.row = CurRow;
    snapshot.file = m_workFile;
    return snapshot;
}

void MainWindow::offerRecovery()
{
    if (m_endedAtStartUp || m_recoveryOffered) return;
    m_recoveryOffered = true;
    // Without the single-instance lock another window may be running: a copy
    // found now may be its live one, and this window's copy would replace it.
    if (const QString problem =
            m_platform.instance ? m_platform.instance->lockProblem() : QString();
        !problem.isEmpty()) {
        message(QStringLiteral("无法确认是否已有另一个窗口在运行：%1。\n"
                               "程序照常启动，但本次运行不恢复、也不记录尚未保存的数据，"
                               "以免和另一个窗口的数据混在一起。\n"
                               "请关闭其他节拍开关仪窗口，删除上面所说的文件或文件夹"
                               "（或去掉它的只读属性），然后重新启动程序。")
                    .arg(problem),
                WindowCaption, QMessageBox::Warning);
        return;
    }
    if (!m_platform.recovery) return;
    RecoveryStore &store = *m_platform.recovery;
    m_recovery = RecoveryKeeper(&store);
    const RecoverySnapshot startUp = recoverySnapshot();

    store.removeLeftovers();
    const RecoveryStore::Found found = store.read();
    QByteArray onDisk;
    if (found.kind == RecoveryStore::Found::Damaged) {
        const QString aside = store.setAside();
        message(QStringLiteral("上次运行留下的未保存数据已损坏，无法恢复。\n原因：%1。\n%2")
                    .arg(found.problem,
                         aside.isEmpty()
                             ? QStringLiteral("文件：%1").arg(shownPath(store.filePath()))
                             : QStringLiteral("损坏的文件已另存为：%1").arg(shownPath(aside))),
                WindowCaption, QMessageBox::Critical);
    } else if (found.kind == RecoveryStore::Found::Good) {
        const QString when = found.written.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        const QString file =
            found.snapshot.file.isEmpty()
                ? QString()
                : QStringLiteral("最后打开或保存的文件：%1\n").arg(shownPath(found.snapshot.file));
        if (message(QStringLiteral(
                        "上次运行没有正常结束，留下了尚未保存的设置数据。\n最后记录时间：%1\n%2"
                        "是否恢复这些数据？\n选择“否”将放弃这些数据。")
                        .arg(when, file),
                    WindowCaption, QMessageBox::Question,
                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
            const RecoverySnapshot &back = found.snapshot;
            EditStep step(*this, EditStep::WithVisiblePage);  // undo gives the start-up table
            m_table = back.table;
            const int port = Combo7->findText(back.port, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (port >= 0) Combo7->setCurrentIndex(port);
            CurPage = int16_t(back.page);
            CurSlot = int16_t(back.slot);
            CurRow = int16_t(back.row);
            ShowPage();
            // The work is still saved nowhere: leaving asks about it, and 保存
            // proposes the file it was last opened from or saved to.
            Modified = 1;
            m_workFile = back.file;
            if (!back.file.isEmpty()) m_lastFileName = back.file;
            // The focus goes to the current line, so that it stays current.
            Text[0][CurSlot]->setFocus();
            onDisk = recoveryPlainText(back);
        } else if (!store.decline(found)) {
            // Neither removed nor marked: it would be offered again at every start.
            message(
                QStringLiteral("无法删除上次运行留下的未保存数据，下次启动时仍会询问。\n文件：%1")
                    .arg(shownPath(store.filePath())),
                WindowCaption, QMessageBox::Warning);
        }
    }
    m_recovery.begin(startUp, onDisk);
}

void MainWindow::keepRecoveryCopy()
{
    if (m_recovery.active() &&
        m_recovery.update(recoverySnapshot(), Modified == 1) == RecoveryKeeper::Failed)
        m_recoveryNoticeDue = true;
    // Said once, and not over the switch type window or the About box: the
    // notice waits for a tick with no modal window open.
    if (m_recoveryNoticeDue && !QApplication::activeModalWidget()) {
        m_recoveryNoticeDue = false;
        message(QStringLiteral(
                    "无法记录尚未保存的数据：%1。\n"
                    "程序可以照常使用，但本次运行中如果程序意外退出，未保存的数据将无法恢复。")
                    .arg(m_recovery.failure()),
                WindowCaption, QMessageBox::Information);
    }
}

void MainWindow::recoveryClean()
{
    const RecoverySnapshot clean = recoverySnapshot();
    m_saved.mark(clean.table, clean.port);
    if (m_recovery.active()) m_recovery.markClean(clean);
}

void MainWindow::endRecovery()
{
    m_recovery.end();
}

}  // namespace timer
