// The port scan and the download.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <QtMath>

#include <cmath>

#include "app/mainwindow.h"
#include "link/downloader.h"
#include "link/portscan.h"

namespace timer {

namespace {

const QColor PortsFoundColour(0x80, 0xFF, 0x80);  // &H0080FF80&

// Stands in when the window has no serial port: nothing opens.
class NoSerialLink : public SerialLink {
public:
    void setPortNumber(int n) override { m_number = n; }
    int portNumber() const override { return m_number; }
    bool open() override { return false; }
    void close() override {}
    bool isOpen() const override { return false; }
    void clearBuffers() override {}
    qint64 write(const QByteArray &) override { return -1; }
    qint64 bytesReceived() override { return -1; }
    QByteArray readAll() override { return QByteArray(); }
    QString errorString() const override { return QStringLiteral("no serial port"); }

private:
    int m_number = 1;
};

// Stands in when the window has no pauser: pauses take no time.
class NoPauser : public Pauser {
public:
    void pause(int) override {}
    void processEvents() override {}
};

// The list of usable ports in Text11: its lines, its colour, and a height
// that shows exactly the listed lines (0 when there are none).
void showPortList(QPlainTextEdit *box, const QList<int> &ports)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, ports.isEmpty()
                                         ? QApplication::palette(box).color(QPalette::Base)
                                         : PortsFoundColour);
    box->setPalette(palette);
    box->setPlainText(portListText(ports));

    int height = 0;
    if (!ports.isEmpty()) {
        QTextDocument *document = box->document();
        qreal lines = 0;
        QTextBlock block = document->firstBlock();
        for (int i = 0; i < ports.size() && block.isValid(); ++i, block = block.next())
            lines += document->documentLayout()->blockBoundingRect(block).height();
        height = qCeil(lines + 2 * document->documentMargin());
    }
    box->resize(box->width(), height);
}

}  // namespace

void MainWindow::ScanPorts()
{
    Timer1->stop();
    QList<PortReport> refused;
    const QList<int> found =
        m_platform.serial ? scanPorts(*m_platform.serial, &refused) : QList<int>{};
    showPortList(Text11, found);
    // Devices that are there but none of which opens are named with the
    // reason; a ports folder that is left out is named, with why, ahead;
    // ports above the choice with what to do about them.
    const QString folder =
        m_platform.serial ? portsFolderNotice(m_platform.serial->portsFolderProblem()) : QString();
    const QList<int> beyond =
        m_platform.serial ? m_platform.serial->portsBeyondChoice() : QList<int>{};
    const QString unusable = found.isEmpty() ? unusablePortsNotice(refused, true) : QString();
    const auto joined = [](QStringList lines) {
        lines.removeAll(QString());
        return lines.join(QLatin1Char('\n'));
    };
    PortNotice->setText(joined({folder, unusable, beyondChoiceNotice(beyond)}));
    PortNotice->setToolTip(
        joined({folder, found.isEmpty() ? unusablePortsNotice(refused) : QString(),
                beyondChoiceNotice(beyond)}));
    // Under the port choice, clear of the list of usable ports: below it
    // while there is room there, else beside it under the choice.
    QRect place(14, 68, 222, 90);
    const int listBottom = int(std::ceil((Text11->geometry().bottom() + 1) / contentScale())) + 4;
    if (!found.isEmpty() && listBottom > place.top())
        place = place.bottom() - listBottom >= 40
                    ? QRect(14, listBottom, 222, place.bottom() + 1 - listBottom)
                    : QRect(14, 68, 100, 90);
    placeScaled(PortNotice, place);
    // Without room for the whole advice on the ports above the choice, the
    // notice names them and the tool tip says what to do.
    if (PortNotice->heightForWidth(PortNotice->width()) > PortNotice->height())
        PortNotice->setText(joined({folder, unusable, beyondChoiceNotice(beyond, true)}));
    PortNotice->setVisible(!PortNotice->text().isEmpty());
    Timer1->start();
}

void MainWindow::applyPortSettings()
{
    // The line settings (9600,N,8,1) and buffer sizes belong to the serial
    // port itself and are applied whenever it opens; the port number is set
    // from the choice before every download.
    for (int n = FirstPort; n <= LastPort; ++n) Combo7->addItem(QStringLiteral("COM%1").arg(n));
    Combo7->setCurrentIndex(0);
}

void MainWindow::download()
{
    NoSerialLink noLink;
    NoPauser noPauser;
    SerialLink &link = m_platform.serial ? *m_platform.serial : noLink;
    Pauser &pauser = m_platform.pauser ? *m_platform.pauser : noPauser;

    // Whatever happens, the window comes back the same way.
    const auto restore = [&] {
        link.close();
        link.clearBuffers();
        ProgressBar1->setVisible(false);
        setProgress(0);
        Command1->setEnabled(true);
        Command3->setEnabled(true);
        Timer1->start();
    };

    ScanPorts();
    Timer1->stop();
    link.close();
    link.clearBuffers();

    // A table that breaks a rule has had its message; nothing is sent.
    if (ValidateTable() == 1) {
        restore();
        return;
    }
    StorePage();

    ProgressBar1->setRange(0, int(Downloader::ProgressMaximum * 10));
    ProgressBar1->setVisible(true);
    Command3->setEnabled(false);

    // The bar's text and tool tip say what is being sent, so that a watcher
    // knows the transfer is alive.
    const int port = portNumberOfChoice(Combo7->currentText());
    int step = 0;
    Downloader downloader(link, pauser, [this, &step, &link, port](double value) {
        setProgress(value);
        // The bar keeps its values when the port did not open, but it does not
        // claim that a handshake went out or that an answer is awaited.
        ++step;
        const bool unopened = (step == 2 || step == 3) && !link.isOpen();
        const QString doing = unopened ? QStringLiteral("串口 COM%1 没有打开").arg(port)
                                       : downloadStepText(step, port);
        ProgressBar1->setFormat(doing);
        ProgressBar1->setToolTip(doing);
    });
    const DownloadResult result = downloader.run(m_table, port);

    // The specified message, and under it why the download did not complete.
    const DownloadMessage told = downloadMessage(result);
    message(told.text, told.title, told.error ? QMessageBox::Critical : QMessageBox::Information,
            QMessageBox::Ok, downloadTrouble(result));
    ProgressBar1->setFormat(QString());
    ProgressBar1->setToolTip(QString());
    restore();
}

}  // namespace timer
