// Renders the main window, a page with a pulse and a clock line, the switch
// type window, the About box and a question box into PNG files, the way an
// operator sees them. Run: screenshots OUTDIR  (QT_QPA_PLATFORM defaults to offscreen).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

#include "app/aboutdialog.h"
#include "app/appsetup.h"
#include "app/mainwindow.h"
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

bool save(QWidget &widget, const QDir &dir, const char *name)
{
    widget.show();
    QApplication::processEvents();
    const QString path = dir.filePath(QLatin1String(name));
    const bool ok = widget.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// Page 6 with a pulse line L52 current, a count line L55 and the clock line
// L60; the switch types of X1..X8 in all four kinds.
void fillDemo(MainWindow &w)
{
    ProgramTable &t = w.table();
    auto line = [&](int n, std::initializer_list<std::pair<Column, int>> values) {
        for (const auto &[c, v] : values) t.set(c, n - 1, v);
    };
    line(51, {{Input1, SignalCode::input(1)}, {DelaySec, 5}, {OutSec, 2}, {OutputPort, 1},
              {TriggerRow, 52}});
    line(52, {{StartRow, 51}, {OutHour, 0}, {OutMin, 1}, {OutSec, 20}, {OutTenMs, 5},
              {LoopCount, 1000}, {WorkMode, ModePulse}, {OutputPort, 2}});
    line(55, {{Input1, SignalCode::input(3)}, {OutSec, 1}, {LoopCount, 12}, {WorkMode, ModeCount},
              {OutputPort, 3}});
    line(60, {{PowerOnStart, 1}, {DelayHour, 8}, {DelayMin, 30}, {DelaySec, 0}, {WorkMode, ModeClock}});
    // The switch types come from the boxes of the main window, as Form3 sets them.
    const int types[8] = {0, 1, 2, 3, 0, 0, 1, 3};
    for (int k = 0; k < 8; ++k) w.Combo9[k]->setCurrentIndex(types[k]);
    for (int p = 0; p < 5; ++p) w.pageDown();
    MainWindowTestAccess::focusSlot(w, 1);
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUpApplication(app);
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    bool ok = true;

    Platform platform;  // nothing blocks: no seams for messages, files or ports
    {
        MainWindow w(platform);
        w.Timer1->stop();
        ok &= save(w, dir, "mainwindow.png");
        fillDemo(w);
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
                        QStringLiteral("尚未保存设置数据，是否退出？"), QMessageBox::Yes | QMessageBox::No);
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
