#include <QApplication>

#include "app/appsetup.h"
#include "app/guipauser.h"
#include "app/mainwindow.h"
#include "app/qtseams.h"
#include "link/serialport.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    timer::setUpApplication(app);

    timer::QtMessageBoxes messages;
    timer::QtFileDialogs files;
    timer::QtLauncher launcher;
    timer::QtMouseProbe mouse;
    timer::LockFileInstanceGuard instance;
    timer::SerialPort serial;  // ports mapped as portmap.h describes
    timer::GuiPauser pauser;
    timer::Platform platform;
    platform.messages = &messages;
    platform.files = &files;
    platform.launcher = &launcher;
    platform.mouse = &mouse;
    platform.instance = &instance;
    platform.serial = &serial;
    platform.pauser = &pauser;

    timer::MainWindow window(platform);
    if (window.endedAtStartUp()) return 0;
    window.show();
    return app.exec();
}
