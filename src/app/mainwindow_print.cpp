// 打印 and 导出 PDF: the program's sheet, the same one `timerctl export
// --format pdf` gives (sheet/programsheet.h), made from the work as a save
// would write it: the table with the visible page's boxes, and the port.
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>

#include "app/mainwindow.h"
#include "print/fontfolder.h"
#include "sheet/programsheet.h"
#include "table/displaytext.h"

namespace timer {

namespace {
const QString ProgramTitle = QStringLiteral("鸿远科仪");
const QString PdfFilter = QStringLiteral("PDF 文件 (*.pdf)");
}  // namespace

QStringList MainWindow::sheetPages() const
{
    // The sheet names the file the work was last opened from or saved to.
    const QString file = m_workFile.isEmpty() ? QStringLiteral("（未保存）") : m_workFile;
    const QFileInfo info(m_workFile);
    const SheetSource source{file, m_workFile.isEmpty() ? QDateTime() : info.lastModified(),
                             QDateTime::currentDateTime()};
    return sheetDocuments(tableWithVisiblePage(), Combo7->currentText(), source);
}

QString MainWindow::sheetTitle() const
{
    return QStringLiteral("程序表 %1")
        .arg(m_workFile.isEmpty() ? QStringLiteral("（未保存）")
                                  : QFileInfo(m_workFile).fileName());
}

void MainWindow::printSheet()
{
    if (!m_platform.printing) return;
    // Without a Chinese font the printout would carry no text.
    if (!hasChineseFont()) {
        message(QStringLiteral("无法打印：") + missingChineseFontText(), ProgramTitle,
                QMessageBox::Critical);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(sheetTitle());
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    if (!m_platform.printing->choosePrinter(this, printer)) return;  // cancelled
    if (!paintSheets(sheetPages(), &printer))
        message(QStringLiteral("无法打印程序表。\n请检查打印机是否已连接并开机，然后再试一次。"),
                ProgramTitle, QMessageBox::Critical);
}

void MainWindow::exportPdf()
{
    if (!hasChineseFont()) {
        message(QStringLiteral("无法生成 PDF：") + missingChineseFontText(), ProgramTitle,
                QMessageBox::Critical);
        return;
    }
    // The dialog proposes the work's file name with .pdf, beside it.
    const QString start =
        m_workFile.isEmpty()
            ? QString()
            : QFileInfo(m_workFile)
                  .dir()
                  .filePath(QFileInfo(m_workFile).completeBaseName() + QStringLiteral(".pdf"));
    QString path =
        m_platform.files ? m_platform.files->saveFileName(this, start, PdfFilter) : QString();
    if (path.isEmpty()) return;  // cancelled
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");

    const bool existed = QFileInfo(path).isFile();
    QString error;
    if (!writeSheetPdf(sheetPages(), sheetTitle(), path, &error)) {
        message(QStringLiteral("未能导出 PDF 文件！\n文件：%1\n原因：%2。\n%3")
                    .arg(shownPath(path), error,
                         existed ? QStringLiteral("原有的文件没有改动。")
                                 : QStringLiteral("没有生成文件。")),
                ProgramTitle, QMessageBox::Critical);
        return;
    }
    message(QStringLiteral("已将程序表导出到 PDF 文件！\n文件：%1").arg(shownPath(path)),
            ProgramTitle, QMessageBox::Information);
}

}  // namespace timer
