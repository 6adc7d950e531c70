#include "switchtypes/form3.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "table/programtable.h"
#include "widgets/programfont.h"
#include "widgets/seams.h"
#include "widgets/twips.h"

namespace timer {

namespace {

const QString Caption = QStringLiteral("输入开关类型设置");

// Client area and the frame "开关类型设置".
constexpr int ClientWidth = 11295;
constexpr int ClientHeight = 5370;
constexpr int FrameLeft = 120;
constexpr int FrameTop = 270;
constexpr int FrameWidth = 8895;
constexpr int FrameHeight = 4815;

// Inside the frame: the header line, then eight rows 480 apart.
constexpr int HeaderTop = 330;
constexpr int HeaderHeight = 360;
constexpr int RowTop = 810;
constexpr int RowPitch = 480;
constexpr int BoxHeight = 330;
constexpr int RowLabelLeft = 180;
constexpr int RowLabelWidth = 420;
constexpr int ComboLeft = 600;
constexpr int ComboWidth = 900;
// The four indicator columns: header, waveform beside it, box under both.
constexpr int ColumnLeft = 1680;
constexpr int ColumnPitch = 1770;
constexpr int ColumnHeaderWidth = 1050;
constexpr int WaveLeft = 1080;  // from the column's left edge
constexpr int WaveWidth = 600;
constexpr int WaveHeight = 270;
constexpr int IndicatorLeft = 150;  // from the column's left edge
constexpr int IndicatorWidth = 1260;

int columnLeft(int c)
{
    return ColumnLeft + c * ColumnPitch;
}
int rowTop(int i)
{
    return RowTop + i * RowPitch;
}

// One indicator column: its letter, the text its box shows, the colour it
// takes (the colour RefreshHighlight gives the same letter on the main
// window) and its header.
struct IndicatorColumn {
    const char *letter;
    QString text;
    QColor colour;
    QString header;
};

// Colours written as &H00BBGGRR&.
QColor bgr(unsigned value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

const std::array<IndicatorColumn, 4> &columns()
{
    static const std::array<IndicatorColumn, 4> list{{
        {"F", QStringLiteral("前沿"), bgr(0x0080FFFF), QStringLiteral("前沿触发")},
        {"B", QStringLiteral("后沿"), bgr(0x0080FF80), QStringLiteral("后沿触发")},
        {"L", QStringLiteral("低电平"), bgr(0x00FEDF98), QStringLiteral("低电平有效")},
        {"H", QStringLiteral("高电平"), bgr(0x000000FF), QStringLiteral("高电平有效")},
    }};
    return list;
}

// The waveforms as (x, level) corners, x from 0 to 1 across the drawing and
// level 1 high, 0 low.
QPolygonF waveform(int column)
{
    switch (column) {
        case SwitchLeadingEdge:  // a short low notch, then a long high level
            return {{0, 0}, {0.25, 0}, {0.25, 1}, {1, 1}};
        case SwitchTrailingEdge:  // a long high level ending in a short low notch
            return {{0, 1}, {0.75, 1}, {0.75, 0}, {1, 0}};
        case SwitchLow:  // a long low pulse between two high levels
            return {{0, 1}, {0.2, 1}, {0.2, 0}, {0.8, 0}, {0.8, 1}, {1, 1}};
        default:  // a long high pulse between two low levels
            return {{0, 0}, {0.2, 0}, {0.2, 1}, {0.8, 1}, {0.8, 0}, {1, 0}};
    }
}

QLabel *label(QWidget *parent, const QString &text, QRect geometry, const QString &name,
              Qt::Alignment align = Qt::AlignCenter)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    l->setAlignment(align);
    return l;
}

}  // namespace

// ---- the frame with its lines and waveforms ----

QRect SwitchTypeFrame::waveformRect(int column)
{
    return twips(columnLeft(column) + WaveLeft, HeaderTop + (HeaderHeight - WaveHeight) / 2,
                 WaveWidth, WaveHeight);
}

void SwitchTypeFrame::paintEvent(QPaintEvent *event)
{
    QGroupBox::paintEvent(event);
    QPainter painter(this);

    // Thin lines between the header and the rows and between the rows.
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    for (int k = 0; k <= SwitchRowCount; ++k) {
        const int y = px(rowTop(k) - (RowPitch - BoxHeight) / 2);
        painter.drawLine(px(RowLabelLeft - 60), y, px(FrameWidth - 120), y);
    }

    // The waveforms, drawn with line segments.
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1.5));
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int c = 0; c < 4; ++c) {
        const QRectF area = QRectF(waveformRect(c)).adjusted(1, 2, -1, -2);
        const QPolygonF shape = waveform(c);
        QPolygonF line;
        for (const QPointF &p : shape)
            line << QPointF(area.left() + p.x() * area.width(),
                            area.bottom() - p.y() * area.height());
        painter.drawPolyline(line);
    }
}

// ---- the window ----

Form3::Form3(const MainTypeBoxes &mainBoxes, MessageBoxes *messages, QWidget *parent)
    : QDialog(parent), m_mainBoxes(mainBoxes), m_messages(messages)
{
    buildLayout();

    // 1. Nothing saved yet.
    SwitchTypeSaveState = 1;

    // 2. Centre the window on the screen.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2,
             area.top() + (area.height() - height()) / 2);
    }

    // 3-4. The lists, preset from the main window's boxes; a box that shows
    // none of the four letters leaves its list without a selection.
    for (int i = 0; i < SwitchRowCount; ++i) {
        Combo1[i]->addItems(switchTypeItems());
        const QString shown = m_mainBoxes[i] ? m_mainBoxes[i]->currentText() : QString();
        const bool letter = switchTypeFromText(shown) >= 0;
        Combo1[i]->setCurrentIndex(letter ? Combo1[i]->findText(shown) : -1);
    }

    connect(Command2, &QPushButton::clicked, this, &Form3::save);
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
    connect(Timer1, &QTimer::timeout, this, &Form3::tick);

    // The indicators are right from the start, not only after the first tick.
    tick();
    Timer1->start();
}

Form3::~Form3() = default;

void Form3::buildLayout()
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(Caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    setFont(programFont(9));
    setFixedSize(px(ClientWidth), px(ClientHeight));

    Frame1 = new SwitchTypeFrame(QStringLiteral("开关类型设置"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twips(FrameLeft, FrameTop, FrameWidth, FrameHeight));

    label(Frame1, QStringLiteral("类型"), twips(ComboLeft, HeaderTop, ComboWidth, HeaderHeight),
          QStringLiteral("Label_type"));
    for (int c = 0; c < 4; ++c) {
        label(Frame1, columns()[c].header,
              twips(columnLeft(c), HeaderTop, ColumnHeaderWidth, HeaderHeight),
              QStringLiteral("Label_header%1").arg(c), Qt::AlignRight | Qt::AlignVCenter);
    }

    for (int i = 0; i < SwitchRowCount; ++i) {
        label(Frame1, QStringLiteral("X%1").arg(i + 1),
              twips(RowLabelLeft, rowTop(i), RowLabelWidth, BoxHeight),
              QStringLiteral("Label_X%1").arg(i + 1), Qt::AlignLeft | Qt::AlignVCenter);

        auto *combo = new QComboBox(Frame1);
        combo->setObjectName(QStringLiteral("Combo1_%1").arg(i));
        combo->setToolTip(QStringLiteral("设置X%1开关类型").arg(i + 1));
        combo->setGeometry(twips(ComboLeft, rowTop(i), ComboWidth, BoxHeight));
        Combo1[i] = combo;

        for (int c = 0; c < 4; ++c) {
            auto *box = new QLineEdit(Frame1);
            box->setObjectName(QStringLiteral("Text%1_%2").arg(c + 1).arg(i));
            box->setGeometry(
                twips(columnLeft(c) + IndicatorLeft, rowTop(i), IndicatorWidth, BoxHeight));
            box->setAlignment(Qt::AlignCenter);
            QPalette p = box->palette();
            p.setColor(QPalette::Base, columns()[c].colour);
            p.setColor(QPalette::Text, Qt::black);
            box->setPalette(p);
            box->hide();
            Indicator[c][i] = box;
        }
    }

    label(this, QStringLiteral("默认为前沿(F)"), twips(9180, 390, 1980, 360),
          QStringLiteral("Label_default"));

    Command2 = new QPushButton(QStringLiteral("保存"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(twips(9480, 3720, 1455, 480));
    Command2->setAutoDefault(false);
    Command1 = new QPushButton(QStringLiteral("退出"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twips(9480, 4440, 1455, 480));
    Command1->setAutoDefault(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(200);
}

void Form3::tick()
{
    // 1. Exactly one indicator per row, under the column of the row's letter
    // (none while its list has no selection); the boxes are rewritten every
    // time, so whatever was typed into them does not last.
    for (int i = 0; i < SwitchRowCount; ++i) {
        const QString shown = Combo1[i]->currentText();
        for (int c = 0; c < 4; ++c) {
            QLineEdit *box = Indicator[c][i];
            if (shown == QLatin1String(columns()[c].letter)) {
                box->setText(columns()[c].text);
                box->setVisible(true);
            } else {
                box->clear();
                box->setVisible(false);
            }
        }
    }

    // 2. The confirmation of a save, once. The state moves on before the box
    // is shown: the timer keeps ticking while the box is open.
    if (SwitchTypeSaveState == 3) {
        SwitchTypeSaveState = 0;
        if (m_messages)
            m_messages->show(this, MessageRequest{QStringLiteral(" 设置数据保存完毕！     "),
                                                  QStringLiteral("保存提示！"),
                                                  QMessageBox::Information, QMessageBox::Ok});
    }
}

void Form3::save()
{
    // A list without a selection leaves its box on the main window as it was.
    for (int i = 0; i < SwitchRowCount; ++i) {
        const QString chosen = Combo1[i]->currentText();
        if (switchTypeFromText(chosen) >= 0 && m_mainBoxes[i])
            m_mainBoxes[i]->setCurrentText(chosen);
    }
    SwitchTypeSaveState = 3;
}

void Form3::reject()
{
    // Called by the escape key, and by QDialog itself once a close is approved.
    if (m_closeApproved)
        QDialog::reject();
    else
        close();
}

void Form3::closeEvent(QCloseEvent *event)
{
    if (!m_closeApproved) {
        if (SwitchTypeSaveState == 1 && m_messages &&
            m_messages->show(
                this, MessageRequest{QStringLiteral("尚未保存设置数据，是否退出？"), Caption,
                                     QMessageBox::Question, QMessageBox::Yes | QMessageBox::No}) !=
                QMessageBox::Yes) {
            event->ignore();
            return;
        }
        m_closeApproved = true;
    }
    Timer1->stop();
    QDialog::closeEvent(event);
}

}  // namespace timer
