/*
 * Builds the About box as a fixed layout of labels and two buttons, places it at a fixed offset
 * from the screen's corner, and draws both the controller picture and the etched separator itself.
 * The two link labels are watched through the dialog's event filter: entering or moving over one
 * calls hoverLink, a move over the bare surface calls restLinks, and a left-button release inside
 * a link, like a click on Command1, hands the address to the Launcher. buildLayout has to run
 * before the constructor connects the buttons, since it is what creates Command1 and cmdOK.
 */
#include "app/aboutdialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include "app/productinfo.h"
#include "widgets/programfont.h"
#include "widgets/seams.h"
#include "widgets/twips.h"

namespace timer {

namespace {

// Layout measures in the units that px() and twips() take, not in pixels.
constexpr int ClientWidth = 7830;
constexpr int ClientHeight = 4530;
constexpr int ScreenLeft = 2760;
constexpr int ScreenTop = 3750;
constexpr int TextLeft = 4440;
constexpr int TextWidth = 3300;
constexpr int LineHeight = 300;
constexpr int ContactTop = 960;
constexpr int ContactPitch = 360;
constexpr int LinkLabelWidth = 570;  // "网址：" before a link

// Creates a left-aligned, vertically centred label owned by parent; callers keep the pointer only
// for the labels the dialog needs to reach again.
QLabel *label(QWidget *parent, const QString &text, QRect geometry, const char *name)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

// The link font at rest and under the mouse alike, so a hover changes only the size and colour and
// never drops the underline.
QFont linkFont(double pointSize)
{
    QFont font = programFont(pointSize);
    font.setUnderline(true);
    return font;
}

// Changes only the WindowText role of a copy of the label's palette, the role a QLabel draws its
// text with, and leaves the rest of its palette as it was.
void setTextColour(QLabel *l, const QColor &colour)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
}

}  // namespace

AboutDialog::AboutDialog(Launcher *launcher, QWidget *parent)
    : QDialog(parent), m_launcher(launcher)
{
    buildLayout();

    // The box stands at a fixed place of the screen.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, the offset is taken from (0, 0).
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    move(origin + QPoint(px(ScreenLeft), px(ScreenTop)));

    // Both connections rely on buildLayout having created the buttons already.
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    // The button opens the same address as the Label5 link.
    connect(Command1, &QPushButton::clicked, this, [this] { open(product::MakerSite); });
}

void AboutDialog::buildLayout()
{
    setObjectName(QStringLiteral("Dialog"));
    setWindowTitle(QStringLiteral("关于"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFont(programFont(9));
    setFixedSize(px(ClientWidth), px(ClientHeight));
    // Tracking lets moves reach mouseMoveEvent without a button held, which restLinks depends on.
    setMouseTracking(true);

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setGeometry(twips(360, 600, 3495, 1665));
    // The picture is drawn at the label's size, so the geometry must be set first.
    picIcon->setPixmap(controllerPicture(picIcon->size()));

    lblTitle = label(this, product::Title, twips(TextLeft, 240, TextWidth, LineHeight), "lblTitle");
    QFont titleFont = programFont(9);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    Label1 = label(this, product::Version, twips(TextLeft, 600, TextWidth, LineHeight), "Label1");

    // The contact block: six rows from y = 960 to 2760.
    auto row = [](int k, int left = TextLeft, int width = TextWidth) {
        // Row k starts at y = 960 + k * 360: row 3 at 2040, row 5 at 2760.
        return twips(left, ContactTop + k * ContactPitch, width, LineHeight);
    };
    label(this, product::RightsNotice, row(0), "Label2");
    label(this, product::Telephone, row(1), "Label3");
    label(this, product::Email, row(2), "Label4");
    // Rows 3 and 4 are split in two: a caption 570 wide, then the link from x = 4440 + 570 = 5010,
    // 3300 - 570 = 2730 wide, so that the link ends where the full rows end.
    label(this, product::SiteLabel, row(3, TextLeft, LinkLabelWidth), "Label6");
    Label5 = label(this, product::MakerSiteText,
                   row(3, TextLeft + LinkLabelWidth, TextWidth - LinkLabelWidth), "Label5");
    label(this, product::ShopLabel, row(4, TextLeft, LinkLabelWidth), "Label11");
    Label12 = label(this, product::ShopPageText,
                    row(4, TextLeft + LinkLabelWidth, TextWidth - LinkLabelWidth), "Label12");
    label(this, product::Messenger, row(5), "Label13");

    const QColor highlight = palette().color(QPalette::Highlight);
    // Both links start underlined at 9 pt in the highlight colour; the event filter is what routes
    // their mouse events to eventFilter.
    for (QLabel *link : {Label5, Label12}) {
        link->setFont(linkFont(9));
        setTextColour(link, highlight);
        link->setToolTip(QStringLiteral("进入网站"));
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }

    lblDisclaimer = label(this, product::Disclaimer, twips(600, 3360, 4935, 615), "lblDisclaimer");
    lblDisclaimer->setWordWrap(true);
    lblDisclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label(this, product::MakerLine, twips(2760, 4080, 3360, LineHeight), "Label7");

    Command1 = new QPushButton(QStringLiteral("进入网站"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setToolTip(QStringLiteral("浏览网站"));
    Command1->setGeometry(twips(6240, 3360, 1140, 345));
    // With auto-default off, Enter goes to cmdOK, the default button, and never to Command1.
    Command1->setAutoDefault(false);
    cmdOK = new QPushButton(QStringLiteral("确定"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twips(6240, 3840, 1140, 345));
    cmdOK->setDefault(true);
}

QLine AboutDialog::separatorLine()
{
    // A horizontal line at y = 3120, from x = 240 to 7560, each passed through px().
    return QLine(px(240), px(3120), px(7560), px(3120));
}

void AboutDialog::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // The etched separator: a white line 2 pixels wide with a grey line at the
    // same place, so the grey lies on the white's upper half.
    QPainter painter(this);
    const QLine line = separatorLine();
    // The width is line.dx(), the run between the two ends; the grey is painted second so that it
    // covers the white's top row.
    painter.fillRect(QRect(line.p1(), QSize(line.dx(), 2)), Qt::white);
    painter.fillRect(QRect(line.p1(), QSize(line.dx(), 1)), QColor(0x80, 0x80, 0x80));
}

bool AboutDialog::eventFilter(QObject *watched, QEvent *event)
{
    auto *link = qobject_cast<QLabel *>(watched);
    // Events of any other watched object are only passed on.
    if (link && (link == Label5 || link == Label12)) {
        if (event->type() == QEvent::Enter) {
            hoverLink(link);
        } else if (event->type() == QEvent::MouseMove) {
            hoverLink(link);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // Opening needs the release to fall inside the label, so a press dragged off the link
            // before release opens nothing.
            if (mouse->button() == Qt::LeftButton &&
                link->rect().contains(mouse->position().toPoint()))
                open(link == Label5 ? product::MakerSite : product::ShopPage);
        }
    }
    // Every event is handed on afterwards, so the labels still receive all of their own events.
    return QDialog::eventFilter(watched, event);
}

void AboutDialog::mouseMoveEvent(QMouseEvent *event)
{
    // Only the box's own surface counts, not a control on it.
    if (!childAt(event->position().toPoint())) restLinks();
    // With mouse tracking on, moves over the bare surface arrive here and reset both links.
    QDialog::mouseMoveEvent(event);
}

void AboutDialog::hoverLink(QLabel *link)
{
    // Only the hovered link changes; the other keeps whatever look it has until restLinks runs.
    setTextColour(link, QColor(0x00, 0x00, 0xFF));
    link->setFont(linkFont(10));
}

void AboutDialog::restLinks()
{
    // After a rest the links take the button-text colour, not the highlight colour they started
    // with.
    const QColor buttonText = palette().color(QPalette::ButtonText);
    for (QLabel *link : {Label5, Label12}) {
        setTextColour(link, buttonText);
        link->setFont(linkFont(9));
    }
}

void AboutDialog::open(const QString &address)
{
    // Whatever the desktop makes of it, the box says nothing of its own.
    if (m_launcher) m_launcher->openUrl(QUrl(address));
}

// Draws into a transparent pixmap, keeping the case 4 pixels in from every edge so that its
// outline is not clipped.
QPixmap AboutDialog::controllerPicture(QSize size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(4, 4, -4, -4);

    // The controller's case.
    QLinearGradient caseShade(body.topLeft(), body.bottomLeft());
    caseShade.setColorAt(0, QColor(0x5A, 0x6E, 0x8C));
    caseShade.setColorAt(1, QColor(0x2E, 0x3A, 0x4E));
    p.setPen(QPen(QColor(0x1E, 0x26, 0x33), 1.5));
    p.setBrush(caseShade);
    p.drawRoundedRect(body, 8, 8);

    // Its display, showing a line and a running time.
    const QRectF display(body.left() + 10, body.top() + 10, body.width() * 0.58,
                         body.height() * 0.42);
    p.setPen(QPen(QColor(0x10, 0x18, 0x10), 1));
    p.setBrush(QColor(0x9C, 0xD8, 0x6C));
    p.drawRoundedRect(display, 3, 3);
    QFont digits(QStringLiteral("DejaVu Sans Mono"));
    digits.setStyleHint(QFont::Monospace);
    digits.setPixelSize(int(display.height() * 0.5));
    digits.setBold(true);
    p.setFont(digits);
    p.setPen(QColor(0x1C, 0x30, 0x14));
    p.drawText(display, Qt::AlignCenter, QStringLiteral("L01 00:05"));

    // A column of keys beside the display.
    const qreal keyLeft = display.right() + 12;
    // The keys fill the gap from 12 pixels right of the display to 10 pixels short of the case's
    // edge.
    const qreal keyWidth = body.right() - 10 - keyLeft;
    for (int k = 0; k < 2; ++k) {
        // Each of the two keys is half the display's height less 2, the second starting half a
        // height plus 1 lower, so a small gap stays between them.
        const QRectF key(keyLeft, display.top() + k * (display.height() / 2 + 1), keyWidth,
                         display.height() / 2 - 2);
        p.setPen(QPen(QColor(0x1E, 0x26, 0x33), 1));
        p.setBrush(k == 0 ? QColor(0xE0, 0x6A, 0x3A) : QColor(0xD8, 0xD8, 0xD0));
        p.drawRoundedRect(key, 3, 3);
    }

    // Eight input lamps X1..X8 under the display.
    const qreal lampTop = display.bottom() + 8;
    const qreal lampPitch = display.width() / 8;
    for (int k = 0; k < 8; ++k) {
        // Lamps 0, 3 and 6 are drawn lit and the rest dark.
        const QColor lit = (k % 3 == 0) ? QColor(0x40, 0xF0, 0x40) : QColor(0x30, 0x48, 0x30);
        p.setPen(Qt::NoPen);
        p.setBrush(lit);
        // Each lamp is centred in one of eight equal slices of the display's width.
        p.drawEllipse(QPointF(display.left() + lampPitch * (k + 0.5), lampTop + 4), 3.2, 3.2);
    }

    // The terminal strip along the bottom edge.
    const QRectF strip(body.left() + 6, body.bottom() - 22, body.width() - 12, 16);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
    p.setBrush(QColor(0x3C, 0x8C, 0x3C));
    p.drawRect(strip);
    const int screws = 16;
    for (int k = 0; k < screws; ++k) {
        // Each screw is centred in one of 16 equal cells along the strip, with a horizontal slot 6
        // pixels long across it.
        const QPointF centre(strip.left() + strip.width() * (k + 0.5) / screws, strip.center().y());
        p.setBrush(QColor(0xC8, 0xC8, 0xC8));
        p.drawEllipse(centre, 4.5, 4.5);
        p.drawLine(centre - QPointF(3, 0), centre + QPointF(3, 0));
    }
    return pixmap;
}

}  // namespace timer
