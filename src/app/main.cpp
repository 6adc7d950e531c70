#include <QApplication>
#include <QTextStream>

#include <csignal>

#include "app/appsetup.h"
#include "app/mainwindow.h"
#include "app/qtplatform.h"
#include "print/fontfolder.h"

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
        // The running window comes forward instead; this start ends without a
        // word, unless that window does not answer: then the operator is told
        // where it is, instead of a start that seems to do nothing.
        if (!seams.instance.askRunningToShow(3000))
            seams.messages.show(
                nullptr, timer::MessageRequest(
                             QStringLiteral("节拍开关仪已经在运行，但它的窗口没有回应。\n"
                                            "请在任务栏上找到并切换到它；如果它已停止响应，"
                                            "请关闭它（或在任务管理器中结束它）后重新启动。"),
                             QStringLiteral("鸿远科仪-节拍开关仪"), QMessageBox::Information));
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
