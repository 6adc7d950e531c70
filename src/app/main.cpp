#include <QApplication>

#include <csignal>

#include "app/appsetup.h"
#include "app/mainwindow.h"
#include "app/qtplatform.h"

int main(int argc, char *argv[])
{
#ifdef Q_OS_UNIX
    // Past the file size limit a save fails and says so; the signal would
    // end the program and lose the unsaved table.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QApplication app(argc, argv);
    timer::setUpApplication(app);

    timer::QtPlatform seams;
    timer::MainWindow window(seams.platform());
    if (window.endedAtStartUp()) return 0;
    window.show();
    return app.exec();
}
