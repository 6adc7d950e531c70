#include <QApplication>
#include <QTextStream>

#include <csignal>

#include "app/appsetup.h"
#include "print/fontfolder.h"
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
    if (window.endedAtStartUp()) {
        // The running window comes forward instead; this start ends without a word.
        seams.instance.askRunningToShow();
        return 0;
    }
    seams.instance.listenForShowRequests([&window] { timer::bringForward(&window); });
    QTextStream err(stderr);
    timer::warnIfNoChineseFont(timer::hasChineseFont(), seams.messages, err);
    window.fitToScreen();  // smaller, or inside scroll bars, on a screen too small for it
    window.show();
    window.offerRecovery();  // work left unsaved by a run that did not end cleanly
    return app.exec();
}
