// Renders the pictures of docs/ the way an operator sees them (offscreen, no
// display needed; QT_QPA_PLATFORM defaults to offscreen):
//
//   screenshots OUTDIR
//       the main window at start-up, page 1 of the demonstration program with
//       its pulse line current, a page with a pulse, a count and the clock
//       line, the four menus, the switch type window, the About box, a
//       question box and the save dialog;
//   screenshots --demo-file FILE
//       saves the demonstration program as a settings file (port COM3);
//   screenshots --download PORTSDIR N OUTFILE
//       a real download of the demonstration program from the main window to
//       whatever answers as port COMN in the ports folder PORTSDIR (normally
//       the virtual controller), pictured when the closing message appears:
//       the window with its port list and full progress bar, the box over it;
//   screenshots --terminal TITLE TEXTFILE OUTFILE
//       the text of a real terminal session (UTF-8) as a terminal window shows
//       it: a monospace font where a Chinese character takes two cells.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "app/aboutdialog.h"
#include "app/appsetup.h"
#include "app/guipauser.h"
#include "app/mainwindow.h"
#include "files/settingsfile.h"
#include "link/serialport.h"
#include "sheet/textlayout.h"
#include "switchtypes/form3.h"

namespace timer {
// Puts the cursor where a scene needs it.
class MainWindowTestAccess {
public:
    static void focusSlot(MainWindow &w, int slot) { w.onSlotFocus(slot); }
};
}  // namespace timer

using namespace timer;

namespace {

const QString DemoPort = QStringLiteral("COM3");

bool report(bool ok, const QString &path)
{
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(QDir::toNativeSeparators(path)));
    return ok;
}

bool savePicture(const QPixmap &picture, const QString &path)
{
    return report(picture.save(path), path);
}

bool save(QWidget &widget, const QDir &dir, const char *name)
{
    widget.show();
    QApplication::processEvents();
    return savePicture(widget.grab(), dir.filePath(QLatin1String(name)));
}

// The demonstration program (the README's and the guide's): five lines, the
// switch types X2 "B" and X8 "H".
//   L1  on at power-on and on X1: Y1 for 5 s
//   L2  on X2, stopped by X3, triggers L3: after 2.5 s, Y2 for 1 min
//   L3  pulse line: 123450 pulses (0 | 12 | 34 | 50) at 1000 Hz on Y3
//   L4  on X4: the buzzer, Y4 for 3 s
//   L60 clock line: sets the controller's clock to 12:30:00
void fillDemoProgram(ProgramTable &t)
{
    auto line = [&](int n, std::initializer_list<std::pair<Column, int>> values) {
        for (const auto &[c, v] : values) t.set(c, n - 1, v);
    };
    line(1, {{PowerOnStart, 1}, {Input1, SignalCode::input(1)}, {OutSec, 5}, {OutputPort, 1}});
    line(2, {{Input1, SignalCode::input(2)},
             {StopSource, SignalCode::input(3)},
             {TriggerRow, 3},
             {DelaySec, 2},
             {DelayTenMs, 50},
             {OutMin, 1},
             {OutputPort, 2}});
    line(3, {{OutMin, 12},
             {OutSec, 34},
             {OutTenMs, 5},
             {LoopCount, 1000},
             {WorkMode, ModePulse},
             {OutputPort, 3}});
    line(4, {{Input1, SignalCode::input(4)}, {OutSec, 3}, {WorkMode, ModeBuzzer}, {OutputPort, 4}});
    line(60, {{DelayHour, 12}, {DelayMin, 30}, {WorkMode, ModeClock}});
    t.setInputType(1, 1);
    t.setInputType(7, 3);
}

// The main window showing page 1 of the demonstration program, L3 current.
void showDemoProgram(MainWindow &w)
{
    fillDemoProgram(w.table());
    w.Combo7->setCurrentText(DemoPort);
    w.ShowPage();
    MainWindowTestAccess::focusSlot(w, 2);
}

// Page 6 with a pulse line L52 current, a count line L55 and the clock line
// L60; the switch types of X1..X8 in all four kinds.
void fillPulseClockPage(MainWindow &w)
{
    ProgramTable &t = w.table();
    auto line = [&](int n, std::initializer_list<std::pair<Column, int>> values) {
        for (const auto &[c, v] : values) t.set(c, n - 1, v);
    };
    line(51, {{Input1, SignalCode::input(1)},
              {DelaySec, 5},
              {OutSec, 2},
              {OutputPort, 1},
              {TriggerRow, 52}});
    line(52, {{StartRow, 51},
              {OutHour, 0},
              {OutMin, 1},
              {OutSec, 20},
              {OutTenMs, 5},
              {LoopCount, 1000},
              {WorkMode, ModePulse},
              {OutputPort, 2}});
    line(55, {{Input1, SignalCode::input(3)},
              {OutSec, 1},
              {LoopCount, 12},
              {WorkMode, ModeCount},
              {OutputPort, 3}});
    line(60,
         {{PowerOnStart, 1}, {DelayHour, 8}, {DelayMin, 30}, {DelaySec, 0}, {WorkMode, ModeClock}});
    // The switch types come from the boxes of the main window, as Form3 sets them.
    const int types[8] = {0, 1, 2, 3, 0, 0, 1, 3};
    for (int k = 0; k < 8; ++k) w.Combo9[k]->setCurrentIndex(types[k]);
    for (int p = 0; p < 5; ++p) w.pageDown();
    MainWindowTestAccess::focusSlot(w, 1);
}

// A window frame drawn around a grabbed top-level widget: the offscreen
// platform has no window manager, so a message box would show no title.
QPixmap framed(const QPixmap &content, const QString &title)
{
    const int border = 3;
    const int titleHeight = 22;
    QPixmap out(content.width() + 2 * border, content.height() + titleHeight + 2 * border);
    out.fill(QColor(0xC0, 0xC0, 0xC0));
    QPainter p(&out);
    p.setPen(Qt::white);
    p.drawLine(0, 0, out.width() - 1, 0);
    p.drawLine(0, 0, 0, out.height() - 1);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawLine(out.width() - 1, 0, out.width() - 1, out.height() - 1);
    p.drawLine(0, out.height() - 1, out.width() - 1, out.height() - 1);
    const QRect bar(border, border, out.width() - 2 * border, titleHeight - 2);
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(0, QColor(0x00, 0x00, 0x80));
    gradient.setColorAt(1, QColor(0x10, 0x84, 0xD0));
    p.fillRect(bar, gradient);
    QFont font = QApplication::font();
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(bar.adjusted(6, 0, -24, 0), Qt::AlignVCenter | Qt::AlignLeft, title);
    // The close box at the right end of the title bar.
    const QRect close(bar.right() - 18, bar.top() + 2, 16, bar.height() - 4);
    p.fillRect(close, QColor(0xC0, 0xC0, 0xC0));
    p.setPen(Qt::black);
    p.drawText(close, Qt::AlignCenter, QStringLiteral("×"));
    p.drawPixmap(border, border + titleHeight, content);
    return out;
}

// Shows each message box for real, without waiting: it pictures the box
// over its window, then answers as the operator would with the first button.
class PictureMessageBoxes : public MessageBoxes {
public:
    explicit PictureMessageBoxes(QString path) : m_path(std::move(path)) {}
    bool written = false;
    QString lastText;

    QMessageBox::StandardButton show(QWidget *parent, const MessageRequest &request) override
    {
        lastText = request.text;
        QWidget *window = parent ? parent->window() : nullptr;
        QMessageBox box(request.icon, request.title, request.text, request.buttons, window);
        if (!request.detail.isEmpty()) box.setInformativeText(request.detail);
        box.show();
        QApplication::processEvents();
        const QPixmap boxPicture = framed(box.grab(), request.title);
        if (window) {
            QPixmap picture = window->grab();
            QPainter p(&picture);
            const QPoint at((picture.width() - boxPicture.width()) / 2,
                            (picture.height() - boxPicture.height()) / 2);
            p.fillRect(QRect(at + QPoint(4, 4), boxPicture.size()), QColor(0, 0, 0, 70));
            p.drawPixmap(at, boxPicture);
            p.end();
            written = savePicture(picture, m_path);
        } else {
            written = savePicture(boxPicture, m_path);
        }
        box.hide();
        for (QMessageBox::StandardButton b : {QMessageBox::Ok, QMessageBox::Yes})
            if (request.buttons.testFlag(b)) return b;
        return QMessageBox::NoButton;
    }

private:
    QString m_path;
};

// The window's menu `index` dropped down under its title, over the top of
// the window.
bool saveMenu(MainWindow &w, int index, const QString &path)
{
    QMenuBar *bar = w.menuBar();
    const QList<QAction *> titles = bar->actions();
    if (index >= titles.size() || !titles[index]->menu()) return report(false, path);
    QMenu *menu = titles[index]->menu();
    menu->adjustSize();
    const QPixmap menuPicture = menu->grab();
    const QRect title = bar->actionGeometry(titles[index]);
    const QPoint at(title.left(), bar->height());
    const int width = qMax(at.x() + menuPicture.width() + 120, 420);
    const int height = at.y() + menuPicture.height() + 30;
    QPixmap picture = w.grab(QRect(0, 0, width, height));
    QPainter p(&picture);
    // The title of the open menu stands out as pressed.
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(title.topLeft(), title.topRight());
    p.drawLine(title.topLeft(), title.bottomLeft());
    p.setPen(Qt::white);
    p.drawLine(title.bottomLeft(), title.bottomRight());
    p.drawLine(title.topRight(), title.bottomRight());
    p.fillRect(QRect(at + QPoint(3, 3), menuPicture.size()), QColor(0, 0, 0, 70));
    p.drawPixmap(at, menuPicture);
    p.end();
    return savePicture(picture, path);
}

int renderWindows(const QDir &dir)
{
    bool ok = true;
    Platform platform;  // nothing blocks: no seams for messages, files or ports
    {
        MainWindow w(platform);
        w.Timer1->stop();
        ok &= save(w, dir, "mainwindow.png");
        ok &= saveMenu(w, 0, dir.filePath(QStringLiteral("menu-file.png")));
        ok &= saveMenu(w, 2, dir.filePath(QStringLiteral("menu-tools.png")));
        ok &= saveMenu(w, 3, dir.filePath(QStringLiteral("menu-help.png")));
    }
    {
        MainWindow w(platform);
        w.Timer1->stop();
        showDemoProgram(w);
        ok &= save(w, dir, "page1-program.png");
        // The 编辑 menu once a line is copied and pasted onto another page:
        // 撤销 and 粘贴到本行 can act, 重做 cannot.
        w.copyLine();
        w.pageDown();
        w.pasteLine();
        w.updateEditMenu();
        ok &= saveMenu(w, 1, dir.filePath(QStringLiteral("menu-edit.png")));
    }
    {
        MainWindow w(platform);
        w.Timer1->stop();
        fillPulseClockPage(w);
        ok &= save(w, dir, "page-pulse-clock.png");

        Form3::MainTypeBoxes boxes;
        for (int k = 0; k < 8; ++k) boxes[k] = w.Combo9[k];
        Form3 form(boxes, nullptr, &w);
        form.Combo1[4]->setCurrentIndex(2);
        form.Combo1[5]->setCurrentIndex(1);
        form.tick();
        ok &= save(form, dir, "form3.png");
    }
    {
        AboutDialog about(nullptr);
        ok &= save(about, dir, "about.png");
    }
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("鸿远科仪-节拍开关仪"),
                        QStringLiteral("尚未保存设置数据，是否退出？"),
                        QMessageBox::Yes | QMessageBox::No);
        ok &= save(box, dir, "messagebox-zh.png");
    }
    {
        QTemporaryDir folder;
        for (const char *name : {"灌装线.bin", "包装机2.bin"}) {
            QFile f(QDir(folder.path()).filePath(QString::fromUtf8(name)));
            if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(2421, 'x'));
        }
        QFileDialog dialog(nullptr, QString(), folder.path(), QStringLiteral("*.bin (*.bin)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.resize(640, 400);
        ok &= save(dialog, dir, "savedialog-zh.png");
    }
    return ok ? 0 : 1;
}

int writeDemoFile(const QString &path)
{
    ProgramTable table;
    fillDemoProgram(table);
    SaveSettingsJob job;
    job.setFileName(path);
    job.setTable(table);
    job.setPort(DemoPort);
    const bool ok = job.start();
    if (!ok) std::fprintf(stderr, "%s\n", qPrintable(job.errorString()));
    return report(ok, path) ? 0 : 1;
}

// The download as the operator starts it: the port chosen in "串口选择", the
// button "下载". The window maps ports through the given folder only.
int downloadScene(const QString &portsFolder, int port, const QString &path, bool failing = false)
{
    SerialPort serial(PortMap(portsFolder, [] { return QStringList{}; }));
    GuiPauser pauser;
    PictureMessageBoxes messages(path);
    Platform platform;
    platform.messages = &messages;
    platform.serial = &serial;
    platform.pauser = &pauser;

    MainWindow w(platform);  // its start-up scan lists the port
    w.show();
    showDemoProgram(w);
    w.Combo7->setCurrentText(QStringLiteral("COM%1").arg(port));
    QApplication::processEvents();
    w.download();
    std::printf("message: %s\n", qPrintable(messages.lastText));
    // Only a completed download makes the picture the guide wants, or a
    // failed one when a failure is asked for.
    const bool completed =
        messages.lastText == QStringLiteral("数据下载已完成，请重新启动控制器！");
    return messages.written && completed != failing ? 0 : 1;
}

// The lines of a terminal session on a dark terminal window; a line that
// starts with "$ " is a command typed at the prompt.
int renderTerminal(const QString &title, const QString &textPath, const QString &path)
{
    QFile file(textPath);
    if (!file.open(QIODevice::ReadOnly)) return report(false, path) ? 0 : 1;
    QString text = QString::fromUtf8(file.readAll());
    text.remove(QLatin1Char('\r'));
    while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) line.replace(QLatin1Char('\t'), QStringLiteral("        "));

    QFont font(QStringLiteral("WenQuanYi Zen Hei Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    const int cell = metrics.horizontalAdvance(QLatin1Char('M'));
    const int lineHeight = metrics.height() + 2;
    int columns = 60;
    for (const QString &line : lines) columns = qMax(columns, timer::displayWidth(line));

    const int margin = 10;
    const int titleHeight = 26;
    const QSize size(columns * cell + 2 * margin,
                     titleHeight + lines.size() * lineHeight + 2 * margin);
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x1E, 0x1E, 0x1E));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, size.width(), titleHeight), QColor(0x3A, 0x3A, 0x3A));
    for (int k = 0; k < 3; ++k) {
        p.setBrush(QColor(0x6A, 0x6A, 0x6A));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(size.width() - 18 - 20 * k, titleHeight / 2), 6, 6);
    }
    p.setPen(QColor(0xE0, 0xE0, 0xE0));
    p.setFont(QApplication::font());
    p.drawText(QRect(0, 0, size.width(), titleHeight), Qt::AlignCenter, title);
    p.setFont(font);

    // Each character in its own cells, so the columns stand as the terminal
    // shows them whatever the font's own advances.
    const QColor plain(0xD4, 0xD4, 0xD4), prompt(0x6A, 0xD0, 0x6A), typed(0xFF, 0xFF, 0xFF);
    int y = titleHeight + margin;
    for (const QString &line : lines) {
        const bool command = line.startsWith(QStringLiteral("$ "));
        int x = margin;
        int column = 0;
        for (const uint code : line.toUcs4()) {
            const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
            p.setPen(command ? (column < 2 ? prompt : typed) : plain);
            p.drawText(QRect(x, y, 2 * cell + 2, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, ch);
            const int width = timer::displayWidth(ch);
            x += width * cell;
            column += width;
        }
        y += lineHeight;
    }
    p.end();
    return report(image.save(path), path) ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUpApplication(app);
    const QStringList args = QApplication::arguments().mid(1);

    if (args.value(0) == QStringLiteral("--demo-file") && args.size() == 2)
        return writeDemoFile(args[1]);
    if (args.value(0) == QStringLiteral("--download") && args.size() == 4)
        return downloadScene(args[1], args[2].toInt(), args[3]);
    if (args.value(0) == QStringLiteral("--download-failure") && args.size() == 4)
        return downloadScene(args[1], args[2].toInt(), args[3], true);
    if (args.value(0) == QStringLiteral("--terminal") && args.size() == 4)
        return renderTerminal(args[1], args[2], args[3]);
    if (args.size() > 1 || args.value(0).startsWith(QStringLiteral("--"))) {
        std::fprintf(stderr,
                     "usage: screenshots [OUTDIR]\n"
                     "       screenshots --demo-file FILE\n"
                     "       screenshots --download PORTSDIR N OUTFILE\n"
                     "       screenshots --download-failure PORTSDIR N OUTFILE\n"
                     "       screenshots --terminal TITLE TEXTFILE OUTFILE\n");
        return 2;
    }
    return renderWindows(QDir(args.isEmpty() ? QStringLiteral(".") : args[0]));
}
