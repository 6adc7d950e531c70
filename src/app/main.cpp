#include <QApplication>

#include "app/appsetup.h"
#include "app/mainwindow.h"
#include "app/qtplatform.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    timer::setUpApplication(app);

    timer::QtPlatform seams;
    timer::MainWindow window(seams.platform());
    if (window.endedAtStartUp()) return 0;
    window.show();
    window.offerRecovery();  // work left unsaved by a run that did not end cleanly
    return app.exec();
}
