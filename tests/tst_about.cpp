// The About box: layout, the hover behaviour of the two link labels, and the
// addresses its links and buttons open.
#include <QtTest>

#include <QAction>
#include <QLabel>
#include <QPushButton>

#include "app/aboutdialog.h"
#include "app/mainwindow.h"
#include "app/productinfo.h"
#include "support/fakes.h"

using namespace timer;

namespace {

// The colour a hovered link takes; it is compared exactly.
const QColor Blue(0x00, 0x00, 0xFF);

QColor textColour(const QLabel *l)
{
    return l->palette().color(QPalette::WindowText);
}

// Moves the mouse to a point of the box, as the window system delivers it:
// to the widget under the point, with enter events on the way.
void hover(AboutDialog &box, QPoint at)
{
    // childAt gives the deepest child under the point, or null on bare surface, in which case the
    // box itself receives the move.
    QWidget *target = box.childAt(at);
    if (!target) target = &box;
    QTest::mouseMove(target, target->mapFrom(&box, at));
    // Lets queued enter and leave events run before the caller checks colours.
    QCoreApplication::processEvents();
}

// A point of the box's bare surface: left of the maker's line, under the picture.
QPoint bareSurface()
{
    // x 30 lies within the picture's columns 24..257, but y 190 lies below its bottom at 151 and
    // above the separator at 208. bareSurfaceRestsBothLinks asserts that no child is there.
    return QPoint(30, 190);
}

}  // namespace

class TestAbout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layout();
    void linksStartInHighlightColour();
    void hoverTurnsLinkBlueAndLarge();
    void moveOverControlKeepsLinkBlue();
    void bareSurfaceRestsBothLinks();
    void linksAndButtonsOpenAddresses_data();
    void linksAndButtonsOpenAddresses();
    void gyOpensAFreshBoxEachTime();
};

void TestAbout::layout()
{
    FakeLauncher launcher;
    AboutDialog box(&launcher);
    QCOMPARE(box.objectName(), QStringLiteral("Dialog"));
    QCOMPARE(box.windowTitle(), QStringLiteral("关于"));
    QVERIFY(box.isModal());
    // At 15 twips per pixel, 7830 / 15 = 522 and 4530 / 15 = 302; for the position, 2760 / 15 =
    // 184 and 3750 / 15 = 250.
    QCOMPARE(box.size(), QSize(522, 302));  // 7830 x 4530 twips
    QCOMPARE(box.pos(), QPoint(184, 250));  // 2760, 3750 twips
    QVERIFY(!(box.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(box.windowFlags() & Qt::WindowMinimizeButtonHint));

    QCOMPARE(box.picIcon->geometry(), QRect(24, 40, 233, 111));
    QVERIFY(!box.picIcon->pixmap().isNull());
    QCOMPARE(box.lblTitle->text(), QStringLiteral("科仪-节拍开关仪功能设置软件"));
    QCOMPARE(box.lblTitle->pos(), QPoint(296, 16));
    QCOMPARE(box.Label1->text(), QStringLiteral("版本号：QSX 5.66"));
    QCOMPARE(box.Label1->pos(), QPoint(296, 40));
    // 2040 / 15 = 136, and below, 2400 / 15 = 160.
    QCOMPARE(box.Label5->y(), 136);   // fourth contact row, 2040 twips
    QCOMPARE(box.Label12->y(), 160);  // fifth, 2400 twips
    QCOMPARE(box.lblDisclaimer->geometry(), QRect(40, 224, 329, 41));
    QCOMPARE(box.Command1->text(), QStringLiteral("进入网站"));
    QCOMPARE(box.Command1->toolTip(), QStringLiteral("浏览网站"));
    QCOMPARE(box.Command1->geometry(), QRect(416, 224, 76, 23));
    QCOMPARE(box.cmdOK->text(), QStringLiteral("确定"));
    QCOMPARE(box.cmdOK->geometry(), QRect(416, 256, 76, 23));
    QCOMPARE(AboutDialog::separatorLine(), QLine(16, 208, 504, 208));

    // Every text fits its label: nothing is cut off.
    for (QLabel *l : box.findChildren<QLabel *>()) {
        // Word-wrapped labels cannot be measured by a single-line advance, so the disclaimer is
        // checked below by the height of its wrapped bounding rectangle.
        if (l->text().isEmpty() || l->wordWrap()) continue;
        QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->width(),
                 qPrintable(l->objectName()));
        QVERIFY2(box.rect().contains(l->geometry()), qPrintable(l->objectName()));
    }
    const QRect wrapped = box.lblDisclaimer->fontMetrics().boundingRect(
        box.lblDisclaimer->rect(), Qt::TextWordWrap, box.lblDisclaimer->text());
    QVERIFY(wrapped.height() <= box.lblDisclaimer->height());

    // The separator is etched: grey over white.
    const QImage image = box.grab().toImage();
    // Row 208 holds the grey line and row 209 the white one under it. x 200 lies within the line's
    // span of 16..504.
    QCOMPARE(QColor(image.pixel(200, 208)), QColor(0x80, 0x80, 0x80));
    QCOMPARE(QColor(image.pixel(200, 209)), QColor(Qt::white));
}

void TestAbout::linksStartInHighlightColour()
{
    FakeLauncher launcher;
    AboutDialog box(&launcher);
    // Both links start in the palette's Highlight colour, at 9 pt and underlined, before any
    // hover.
    for (QLabel *link : {box.Label5, box.Label12}) {
        QCOMPARE(textColour(link), box.palette().color(QPalette::Highlight));
        QCOMPARE(link->font().pointSizeF(), 9.0);
        QVERIFY(link->font().underline());
        QCOMPARE(link->toolTip(), QStringLiteral("进入网站"));
    }
    QCOMPARE(box.Label5->text(), product::MakerSiteText);
    QCOMPARE(box.Label12->text(), product::ShopPageText);
}

void TestAbout::hoverTurnsLinkBlueAndLarge()
{
    FakeLauncher launcher;
    AboutDialog box(&launcher);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Hovering raises the font from 9 to 10 pt while keeping the underline.
    hover(box, box.Label5->geometry().center());
    QCOMPARE(textColour(box.Label5), Blue);
    QCOMPARE(box.Label5->font().pointSizeF(), 10.0);
    QVERIFY(box.Label5->font().underline());
    // The other link is not touched.
    QCOMPARE(textColour(box.Label12), box.palette().color(QPalette::Highlight));
    QCOMPARE(box.Label12->font().pointSizeF(), 9.0);

    hover(box, box.Label12->geometry().center());
    QCOMPARE(textColour(box.Label12), Blue);
    QCOMPARE(box.Label12->font().pointSizeF(), 10.0);
    // Moving from one link to the other does not restore the first; only bare surface does.
    QCOMPARE(textColour(box.Label5), Blue);  // until the bare surface is reached
    // Hovering alone never opens an address.
    QVERIFY(launcher.opened.isEmpty());
}

void TestAbout::moveOverControlKeepsLinkBlue()
{
    FakeLauncher launcher;
    AboutDialog box(&launcher);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    hover(box, box.Label5->geometry().center());
    // Passing over a button, a plain label and the picture counts as no bare surface, so Label5
    // stays blue and large.
    hover(box, box.cmdOK->geometry().center());
    hover(box, box.Label1->geometry().center());
    hover(box, box.picIcon->geometry().center());
    QCOMPARE(textColour(box.Label5), Blue);
    QCOMPARE(box.Label5->font().pointSizeF(), 10.0);
}

void TestAbout::bareSurfaceRestsBothLinks()
{
    FakeLauncher launcher;
    AboutDialog box(&launcher);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Guards the test's premise that the chosen point has no widget.
    QVERIFY(!box.childAt(bareSurface()));
    hover(box, box.Label5->geometry().center());
    hover(box, bareSurface());
    // Both take the button-text colour, also the one never hovered.
    for (QLabel *link : {box.Label5, box.Label12}) {
        // The reset colour is ButtonText, not the Highlight colour the links start in.
        QCOMPARE(textColour(link), box.palette().color(QPalette::ButtonText));
        QCOMPARE(link->font().pointSizeF(), 9.0);
        QVERIFY(link->font().underline());
    }
    // And a link hovered again turns blue again.
    hover(box, box.Label12->geometry().center());
    QCOMPARE(textColour(box.Label12), Blue);
}

void TestAbout::linksAndButtonsOpenAddresses_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("address");
    QTest::newRow("Label5") << "Label5" << product::MakerSite;
    QTest::newRow("Label12") << "Label12" << product::ShopPage;
    QTest::newRow("Command1") << "Command1" << product::MakerSite;
}

void TestAbout::linksAndButtonsOpenAddresses()
{
    QFETCH(QString, control);
    QFETCH(QString, address);
    FakeLauncher launcher;
    // Even when opening fails, the box makes exactly one request and stays visible.
    launcher.openSucceeds = false;  // nothing of the program's own either way
    AboutDialog box(&launcher);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto *widget = box.findChild<QWidget *>(control);
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton);
    // Exactly one address, with no retry or second request.
    QCOMPARE(launcher.opened, QList<QUrl>{QUrl(address)});
    QVERIFY(QUrl(address).host().endsWith(QStringLiteral("example.com")));
    QVERIFY(box.isVisible());  // the box stays open
}

void TestAbout::gyOpensAFreshBoxEachTime()
{
    FakePlatform fake;
    MainWindow w(fake.platform());
    int opened = 0;
    // modalRunner stands in for running the dialog modally. Each call checks that the box starts
    // at rest, so a second trigger proves that the hover of the first box did not carry over.
    w.modalRunner = [&](QDialog &dialog) {
        auto *box = qobject_cast<AboutDialog *>(&dialog);
        QVERIFY(box);
        ++opened;
        QCOMPARE(box->parentWidget(), &w);
        QCOMPARE(textColour(box->Label5), box->palette().color(QPalette::Highlight));
        QCOMPARE(box->Label5->font().pointSizeF(), 9.0);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        hover(*box, box->Label5->geometry().center());
        QCOMPARE(textColour(box->Label5), Blue);
        box->cmdOK->click();
        QVERIFY(!box->isVisible());
        // The OK button both hides the box and accepts it.
        QCOMPARE(box->result(), int(QDialog::Accepted));
    };
    w.gy->trigger();
    w.gy->trigger();
    // Two triggers, two boxes.
    QCOMPARE(opened, 2);
    // Showing the box opens no address and asks no question.
    QVERIFY(fake.launcher.opened.isEmpty());
    QVERIFY(fake.messages.shown.isEmpty());
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
