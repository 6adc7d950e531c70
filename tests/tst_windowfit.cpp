// The main window on screens too small for it at the system's scale: shown
// smaller, down to 100 % of the device pixels, and below that inside scroll
// bars; every control stays reachable and 下载 clickable.
#include <QtTest>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "app/appsetup.h"
#include "app/mainwindow.h"
#include "support/fakes.h"

using namespace timer;

Q_DECLARE_METATYPE(WindowFit)

namespace {

// The window as designed: 1127 × 590 and a menu bar; a frame as a desktop
// draws it at 100 %.
const QSize Client(1127, 616);
const QSize Frame(16, 39);

struct Window {
    FakePlatform fake;
    MainWindow w{fake.platform()};
    Window() { w.Timer1->stop(); }
    QWidget *surface() const { return w.findChild<QWidget *>(QStringLiteral("surface")); }

    // The buttons and boxes the operator works with outside the ten lines.
    QList<QWidget *> commands() const
    {
        QList<QWidget *> all{w.Command1,  w.Command2,  w.Command3,  w.Command4, w.Command5,
                             w.Command6,  w.Command7,  w.Command8,  w.Command9, w.Command10,
                             w.Command11, w.Command12, w.Command14, w.Combo7};
        for (int s = 0; s < SlotCount; ++s) all << w.Combo12[s] << w.Combo8[s] << w.Text[0][s];
        return all;
    }

    // Every control's place: the controls on the surface and in its frames.
    QHash<QWidget *, QRect> places() const
    {
        QHash<QWidget *, QRect> p;
        QList<QWidget *> containers{surface()};
        while (!containers.isEmpty()) {
            for (QWidget *c : containers.takeFirst()->findChildren<QWidget *>(
                     QString(), Qt::FindDirectChildrenOnly)) {
                if (c->isWindow()) continue;
                p[c] = c->geometry();
                if (qobject_cast<QGroupBox *>(c)) containers << c;
            }
        }
        return p;
    }

    // 确认 then 下载, clicked; true when the download ran (and said so).
    bool clickDownload()
    {
        fake.messages.shown.clear();
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        if (!w.Command3->isEnabled()) return false;
        QTest::mouseClick(w.Command3, Qt::LeftButton);
        for (const MessageRequest &m : fake.messages.shown)
            if (m.title == QStringLiteral("数据通信错误")) return true;
        return false;
    }
};

}  // namespace

class TestWindowFit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fit_data();
    void fit();
    void smallerWhereItFits();
    void scrollBarsBelowOneHundredPercent_data();
    void scrollBarsBelowOneHundredPercent();
    void backToTheDesign();
};

// Work areas in logical pixels: 1366 × 768 at 150 % is 910 × 480 without a
// 48-pixel task bar.
void TestWindowFit::fit_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<qreal>("systemScale");
    QTest::addColumn<WindowFit>("expected");
    QTest::newRow("1920x1080 at 100 %: as designed")
        << QSize(1920, 1040) << qreal(1) << WindowFit{1, false, Client};
    QTest::newRow("1920x1080 at 150 %: as designed")
        << QSize(1280, 680) << qreal(1.5) << WindowFit{1, false, Client};
    QTest::newRow("exactly the room: as designed")
        << Client + Frame << qreal(1.25) << WindowFit{1, false, Client};
    QTest::newRow("1366x768 at 150 %: 107 %")
        << QSize(910, 480) << qreal(1.5) << WindowFit{1.07 / 1.5, false, QSize(804, 440)};
    QTest::newRow("1366x768 at 125 %: 108 %")
        << QSize(1093, 576) << qreal(1.25) << WindowFit{1.08 / 1.25, false, QSize(974, 533)};
    QTest::newRow("1024x768 at 100 %: scroll bar across")
        << QSize(1024, 728) << qreal(1) << WindowFit{1, true, QSize(1008, 633)};
    QTest::newRow("1024x768 at 125 %: 100 %, scroll bar across")
        << QSize(819, 582) << qreal(1.25) << WindowFit{0.8, true, QSize(803, 510)};
    QTest::newRow("800x600 at 100 %: both scroll bars")
        << QSize(800, 600) << qreal(1) << WindowFit{1, true, QSize(784, 561)};
    QTest::newRow("no screen known: as designed")
        << QSize() << qreal(1) << WindowFit{1, false, Client};
}

void TestWindowFit::fit()
{
    QFETCH(QSize, available);
    QFETCH(qreal, systemScale);
    QFETCH(WindowFit, expected);
    const WindowFit fit = fitWindow(Client, Frame, available, systemScale, 17);
    QCOMPARE(fit.scroll, expected.scroll);
    QCOMPARE(fit.clientSize, expected.clientSize);
    QVERIFY2(qAbs(fit.scale - expected.scale) < 1e-9, qPrintable(QString::number(fit.scale)));
    // Never below 100 % of the device pixels, never above the design.
    QVERIFY(fit.scale * qMax(systemScale, qreal(1)) >= 1 - 1e-9);
    QVERIFY(fit.scale <= 1);
}

// 1366 × 768 at 150 %: the whole window at 107 %, every control inside it,
// fonts smaller with the boxes, 下载 clickable.
void TestWindowFit::smallerWhereItFits()
{
    Window win;
    const QFont buttonFont = win.w.Command3->font();
    const QSize design = win.w.size();
    const QSize room = QSize(910, 480) - Frame;
    win.w.fitInto(QSize(910, 480), Frame, 1.5);
    QVERIFY(!win.w.scroller());
    // A whole percent of the device pixels, at most a step or two (for the
    // menu bar's margins, which do not shrink) below the largest at which
    // the design would fit.
    const qreal scale = win.w.contentScale();
    const int percent = qRound(scale * 150);
    QVERIFY2(qAbs(percent - scale * 150) < 1e-6 && percent >= 100,
             qPrintable(QString::number(scale)));
    const qreal larger = (percent + 3) / 150.0;
    QVERIFY(design.width() * larger > room.width() || design.height() * larger > room.height());
    win.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win.w));
    QVERIFY2(win.w.width() <= room.width() && win.w.height() <= room.height(),
             qPrintable(QStringLiteral("%1x%2").arg(win.w.width()).arg(win.w.height())));
    const QRect surface = win.surface()->rect();
    for (QWidget *c : win.commands())
        QVERIFY2(surface.contains(QRect(c->mapTo(win.surface(), QPoint(0, 0)), c->size())),
                 qPrintable(c->objectName()));
    QCOMPARE(win.w.Command3->font().pointSizeF(), buttonFont.pointSizeF() * scale);
    QCOMPARE(win.w.menuBar()->font().pointSizeF(), 9 * scale);
    QVERIFY(win.clickDownload());
}

void TestWindowFit::scrollBarsBelowOneHundredPercent_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<qreal>("systemScale");
    QTest::newRow("1024x768 at 100 %") << QSize(1024, 728) << qreal(1);
    QTest::newRow("1024x768 at 125 %") << QSize(819, 582) << qreal(1.25);
    QTest::newRow("800x600 at 100 %") << QSize(800, 560) << qreal(1);
}

// Where even 100 % does not fit: scroll bars, and each control can be
// scrolled into sight and used.
void TestWindowFit::scrollBarsBelowOneHundredPercent()
{
    QFETCH(QSize, available);
    QFETCH(qreal, systemScale);
    Window win;
    win.w.fitInto(available, Frame, systemScale);
    QScrollArea *scroller = win.w.scroller();
    QVERIFY(scroller);
    QCOMPARE(win.w.centralWidget(), scroller);
    QCOMPARE(scroller->widget(), win.surface());
    win.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win.w));
    QVERIFY(win.w.width() <= available.width() - Frame.width());
    QVERIFY(win.w.height() <= available.height() - Frame.height());
    QVERIFY(scroller->horizontalScrollBar()->maximum() > 0);

    const QRect viewport = scroller->viewport()->rect();
    for (QWidget *c : win.commands()) {
        scroller->ensureWidgetVisible(c, 0, 0);
        const QRect shown(c->mapTo(scroller->viewport(), QPoint(0, 0)), c->size());
        QVERIFY2(viewport.contains(shown), qPrintable(c->objectName()));
    }
    // 退出, at the far right of the bottom row, is out of sight until scrolled to.
    scroller->horizontalScrollBar()->setValue(0);
    QVERIFY(QRect(win.w.Command2->mapTo(scroller->viewport(), QPoint(0, 0)), win.w.Command2->size())
                .right() > viewport.right());
    scroller->ensureWidgetVisible(win.w.Command2, 0, 0);
    QVERIFY(scroller->horizontalScrollBar()->value() > 0);
    // 下载 beside it, clicked.
    QVERIFY(win.clickDownload());
}

// Fitted to a small screen and then to a large one, the window is exactly
// as designed again: scaling never piles up rounding.
void TestWindowFit::backToTheDesign()
{
    Window win;
    const QHash<QWidget *, QRect> design = win.places();
    const QSize size = win.w.size();
    const qreal titlePoints =
        win.w.findChild<QWidget *>(QStringLiteral("Label_title"))->font().pointSizeF();
    win.w.fitInto(QSize(1093, 576), Frame, 1.25);
    win.w.fitInto(QSize(819, 582), Frame, 1.25);
    win.w.fitInto(QSize(910, 480), Frame, 1.5);
    QVERIFY(win.w.contentScale() < 1);
    win.w.fitInto(QSize(1920, 1040), Frame, 1);
    QCOMPARE(win.w.contentScale(), qreal(1));
    QVERIFY(!win.w.scroller());
    QCOMPARE(win.w.centralWidget(), win.surface());
    QCOMPARE(win.w.size(), size);
    QCOMPARE(win.places(), design);
    QCOMPARE(win.w.findChild<QWidget *>(QStringLiteral("Label_title"))->font().pointSizeF(),
             titlePoints);
}

QTEST_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
