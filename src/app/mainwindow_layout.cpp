// The fixed layout of Form1: every frame, label, box, button, tool tip and
// menu item at its place. Sizes are pixels at 96 dots per inch (15 twips).
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cmath>
#include <functional>

#include "app/appsetup.h"
#include "app/displaycombobox.h"
#include "app/mainwindow.h"
#include "app/updown.h"
#include "widgets/programfont.h"

namespace timer {

namespace {

constexpr int ClientWidth = 1127;  // 16905 twips
constexpr int ClientHeight = 590;  // 8850 twips
constexpr int RowTop = 44;         // first visible line inside the column frames
constexpr int RowPitch = 26;
constexpr int BoxHeight = 22;
constexpr int ComboWidth = 52;
constexpr int ComboPitch = 55;
constexpr int TimerBoxWidth = 34;
constexpr int SpinnerWidth = 14;
constexpr int TimerPitch = 51;

// A list takes the focus from a click or Tab, never from the wheel passing
// over it: the wheel turns only the list the operator is already in.
constexpr Qt::FocusPolicy ListFocus = Qt::StrongFocus;

// Text that stays legible (a contrast of at least 4.5:1) on every background
// a box gets: the disabled line numbers on the light blue of the current line
// (7.1:1) and on the window background; the progress bar's text over its fill
// (5.7:1) as well as beside it.
const QColor LineNumberText(0x40, 0x40, 0x40);
const QColor ProgressFill(0x30, 0x8C, 0xC6);
const QColor ProgressText(Qt::black);

// A heading that spaces its words with blanks, each blank drawn half a
// character wide as in 宋体, so that the words stand over their boxes
// whatever the font that stands in for 宋体.
class BlankSpacedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Blanks of a fixed width instead, at the label's present font; the
    // width grows and shrinks with the font.
    void setBlankWidth(qreal width)
    {
        m_blankWidth = width;
        m_blankPoints = font().pointSizeF();
    }

    // Where each word of the text starts and ends, in the label's coordinates.
    QList<QPair<qreal, qreal>> wordSpans() const
    {
        QList<QPair<qreal, qreal>> spans;
        walk([&](qreal x, QChar, qreal advance, bool first) {
            if (first)
                spans.append({x, x + advance});
            else
                spans.last().second = x + advance;
        });
        return spans;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QFontMetricsF metrics(font());
        const qreal baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
        walk([&](qreal x, QChar c, qreal, bool) {
            painter.drawText(QPointF(x, baseline), QString(c));
        });
    }

private:
    template <typename F>
    void walk(F visit) const
    {
        const QFontMetricsF metrics(font());
        const qreal blank = m_blankWidth > 0 ? m_blankWidth * font().pointSizeF() / m_blankPoints
                                             : metrics.horizontalAdvance(QChar(0x65F6)) / 2 + 0.5;
        qreal x = 0;
        bool afterBlank = true;
        for (const QChar c : text()) {
            if (c == u' ') {
                x += blank;
                afterBlank = true;
                continue;
            }
            const qreal advance = metrics.horizontalAdvance(c);
            visit(x, c, advance, afterBlank);
            afterBlank = false;
            x += advance;
        }
    }
    qreal m_blankWidth = 0;
    qreal m_blankPoints = 9;
};

QString slotName(const char *control, int slot)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(control)).arg(slot);
}

QGroupBox *frame(QWidget *parent, const QString &caption, const char *name, QRect geometry)
{
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    return box;
}

QLabel *label(QWidget *parent, const QString &text, QRect geometry, const char *name = nullptr,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(geometry);
    l->setAlignment(align);
    if (name) l->setObjectName(QLatin1String(name));
    return l;
}

QPushButton *button(QWidget *parent, const QString &caption, const QString &toolTip,
                    const char *name, QRect geometry)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(toolTip);
    b->setGeometry(geometry);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// A row of ten boxes of one column, one per visible line.
template <typename T, typename Make>
void column(Slots<T> &boxes, const char *name, const QString &toolTip, Make make, int x, int width)
{
    for (int s = 0; s < SlotCount; ++s) {
        T *box = make(s);
        boxes[s] = box;
        box->setObjectName(slotName(name, s));
        box->setToolTip(toolTip);
        box->setGeometry(x, RowTop + s * RowPitch, width, BoxHeight);
    }
}

}  // namespace

void MainWindow::buildLayout()
{
    setWindowTitle(QStringLiteral("鸿远科仪-节拍开关仪"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setObjectName(QStringLiteral("Form1"));
    setFont(programFont(9));

    m_surface = new QWidget(this);
    m_surface->setObjectName(QStringLiteral("surface"));
    m_surface->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(m_surface);
    QWidget *w = m_surface;

    // ---- top: page number, title, rule ----
    label(w, QStringLiteral("页号："), QRect(14, 8, 44, 22), "Label_page");
    Text10 = new QLineEdit(w);
    Text10->setObjectName(QStringLiteral("Text10"));
    Text10->setFont(programFont(10.5));
    Text10->setGeometry(58, 8, 36, 22);
    Text10->setAlignment(Qt::AlignCenter);
    // It names the page shown and nothing else: pages change through the
    // page and line buttons only.
    Text10->setReadOnly(true);
    Text10->setFocusPolicy(Qt::NoFocus);
    auto *title = label(w, QStringLiteral("节拍开关仪功能设置表 V5.66"),
                        QRect(0, 4, ClientWidth, 28), "Label_title", Qt::AlignCenter);
    title->setFont(programFont(14.25));
    title->lower();
    auto *rule = new QFrame(w);
    rule->setObjectName(QStringLiteral("Line_title"));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(8, 34, ClientWidth - 16, 4);

    // ---- the table of the ten visible lines ----
    auto *tableFrame = frame(w, QString(), "Frame_table", QRect(6, 38, ClientWidth - 12, 326));
    const int frameTop = 4;
    const int frameHeight = RowTop + SlotCount * RowPitch + 2;

    // Line numbers.
    label(tableFrame, QStringLiteral("行号"), QRect(6, frameTop + 22, 32, 18), "Label_line",
          Qt::AlignCenter);
    column(
        Text[8], "Text9", QString(),
        [&](int) {
            auto *e = new QLineEdit(tableFrame);
            e->setEnabled(false);
            e->setAlignment(Qt::AlignCenter);
            QPalette p = e->palette();
            p.setColor(QPalette::Disabled, QPalette::Text, LineNumberText);
            e->setPalette(p);
            return e;
        },
        8, 28);
    for (int s = 0; s < SlotCount; ++s) Text[8][s]->move(8, frameTop + RowTop + s * RowPitch);

    int x = 40;
    auto comboColumn = [&](QWidget *parent, Slots<QComboBox> &boxes, const char *name, Column col,
                           int cx, int width, bool editable = false) {
        column(
            boxes, name, columnInfo(col).toolTip,
            [&](int) {
                auto *c = new QComboBox(parent);
                c->setEditable(editable);
                c->setMaxVisibleItems(20);
                c->setFocusPolicy(ListFocus);
                return c;
            },
            cx, width);
        label(parent, columnInfo(col).header, QRect(cx, 20, width, 18), nullptr, Qt::AlignCenter);
    };

    // 输入设置: 开机, 输入1, 逻辑, 输入2, 停止
    auto *inputFrame = frame(tableFrame, QStringLiteral("输入设置"), "Frame_input",
                             QRect(x, frameTop, 8 + 22 + 4 * ComboPitch + 4, frameHeight));
    label(inputFrame, columnInfo(PowerOnStart).header, QRect(2, 20, 30, 18), nullptr,
          Qt::AlignCenter);
    column(
        Check1, "Check1", columnInfo(PowerOnStart).toolTip,
        [&](int) { return new QCheckBox(inputFrame); }, 10, 18);
    comboColumn(inputFrame, Combo1, "Combo1", Input1, 32, ComboWidth);
    comboColumn(inputFrame, Combo2, "Combo2", Logic, 32 + ComboPitch, ComboWidth);
    comboColumn(inputFrame, Combo3, "Combo3", Input2, 32 + 2 * ComboPitch, ComboWidth);
    comboColumn(inputFrame, Combo4, "Combo4", StopSource, 32 + 3 * ComboPitch, ComboWidth);
    x += inputFrame->width() + 4;

    // 程序行控制: 触发, 启动, 中止
    auto *rowFrame = frame(tableFrame, QStringLiteral("程序行控制"), "Frame_rows",
                           QRect(x, frameTop, 8 + 3 * ComboPitch + 2, frameHeight));
    comboColumn(rowFrame, Combo5, "Combo5", TriggerRow, 8, ComboWidth);
    comboColumn(rowFrame, Combo6, "Combo6", StartRow, 8 + ComboPitch, ComboWidth);
    comboColumn(rowFrame, Combo10, "Combo10", AbortRow, 8 + 2 * ComboPitch, ComboWidth);
    // The boxes of slots 1..9 carry the tool tip with the first character missing.
    for (int s = 1; s < SlotCount; ++s) Combo6[s]->setToolTip(QStringLiteral("择启动本行的行号"));
    x += rowFrame->width() + 4;

    // Timer boxes with their spinners.
    auto timerColumns = [&](QWidget *parent, int first, int spinnerStep[4], int spinnerMax[4]) {
        for (int k = 0; k < 4; ++k) {
            const int f = first + k;
            const Column col = Column(DelayHour + f);
            const QByteArray name = "Text" + QByteArray::number(f + 1);
            const int bx = 8 + k * TimerPitch;
            column(
                Text[f], name.constData(), columnInfo(col).toolTip,
                [&](int) {
                    auto *e = new QLineEdit(parent);
                    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    return e;
                },
                bx, TimerBoxWidth);
            const QByteArray spinName = "UpDown" + QByteArray::number(f + 1);
            for (int s = 0; s < SlotCount; ++s) {
                auto *spin = new UpDown(Text[f][s], parent);
                spin->setObjectName(slotName(spinName.constData(), s));
                spin->setGeometry(bx + TimerBoxWidth, RowTop + s * RowPitch, SpinnerWidth,
                                  BoxHeight);
                spin->setMinimum(0);
                spin->setMaximum(spinnerMax[k]);
                spin->setStep(spinnerStep[k]);
                UpDowns[f][s] = spin;
            }
        }
    };

    // 延时定时器: 时, 分, 秒, 毫秒
    auto *delayFrame = frame(tableFrame, QStringLiteral("延时定时器"), "Frame_delay",
                             QRect(x, frameTop, 8 + 4 * TimerPitch + 2, frameHeight));
    {
        int steps[4] = {1, 1, 1, 50};
        int maxima[4] = {200, 59, 59, 1100};
        timerColumns(delayFrame, 0, steps, maxima);
        for (int k = 0; k < 4; ++k)
            label(delayFrame, columnInfo(Column(DelayHour + k)).header,
                  QRect(8 + k * TimerPitch, 20, TimerBoxWidth, 18), nullptr, Qt::AlignCenter);
        // The milliseconds change only through their spinner.
        for (int s = 0; s < SlotCount; ++s) Text[3][s]->setReadOnly(true);
    }
    x += delayFrame->width() + 4;

    // 输出定时器/脉冲个数
    auto *outFrame = frame(tableFrame, QStringLiteral("输出定时器/脉冲个数"), "Frame4",
                           QRect(x, frameTop, 8 + 4 * TimerPitch + 2, frameHeight));
    {
        int steps[4] = {1, 1, 1, 50};
        int maxima[4] = {200, 59, 59, 20000};
        timerColumns(outFrame, 4, steps, maxima);
        Label2_13 = new BlankSpacedLabel(QStringLiteral("时      分      秒     毫秒"), outFrame);
        Label2_13->setGeometry(19, 20, 4 * TimerPitch, 18);
        Label2_13->setObjectName(QStringLiteral("Label2_13"));
        Label2_16 = new BlankSpacedLabel(QStringLiteral("百万    万     千 百   十 个"), outFrame);
        Label2_16->setGeometry(13, 20, 4 * TimerPitch - 8, 18);
        Label2_16->setObjectName(QStringLiteral("Label2_16"));
        Label2_16->setAutoFillBackground(true);
        Label2_16->hide();
    }
    x += outFrame->width() + 4;

    // 输出控制: 循环/频率/计数, 工作模式, 输出
    auto *outCtlFrame = frame(tableFrame, QStringLiteral("输出控制"), "Frame6",
                              QRect(x, frameTop, tableFrame->width() - x - 6, frameHeight));
    column(
        Combo11, "Combo11", columnInfo(LoopCount).toolTip,
        [&](int) {
            auto *c = new QComboBox(outCtlFrame);
            c->setEditable(true);
            c->setInsertPolicy(QComboBox::NoInsert);
            c->setFocusPolicy(ListFocus);
            return c;
        },
        8, 58);
    const QRect loopHeading(8, 20, 58, 18);
    Label2_22 =
        label(outCtlFrame, QStringLiteral("循环"), loopHeading, "Label2_22", Qt::AlignCenter);
    Label2_12 =
        label(outCtlFrame, QStringLiteral("频率"), loopHeading, "Label2_12", Qt::AlignCenter);
    Label2_14 =
        label(outCtlFrame, QStringLiteral("计数"), loopHeading, "Label2_14", Qt::AlignCenter);
    for (QLabel *l : {Label2_12, Label2_14}) {
        l->setAutoFillBackground(true);
        l->hide();
    }
    comboColumn(outCtlFrame, Combo12, "Combo12", WorkMode, 8 + 61, 58);
    comboColumn(outCtlFrame, Combo8, "Combo8", OutputPort, 8 + 61 + 62, ComboWidth);

    // ---- clock line notice ----
    Text12 = new QLineEdit(QStringLiteral("时钟校对，下载时、分、秒到控制器"), w);
    Text12->setObjectName(QStringLiteral("Text12"));
    Text12->setReadOnly(true);
    Text12->setFocusPolicy(Qt::NoFocus);
    Text12->setAlignment(Qt::AlignCenter);
    Text12->setGeometry(ClientWidth / 2 - 150, 368, 300, 22);
    {
        QPalette p = Text12->palette();
        p.setColor(QPalette::Base, QColor(0x80, 0xFF, 0x80));
        Text12->setPalette(p);
    }
    Text12->hide();

    // ---- bottom left: 数据下载 ----
    auto *linkFrame =
        frame(w, QStringLiteral("数据下载"), "Frame_download", QRect(6, 394, 250, 190));
    label(linkFrame, QStringLiteral("串口选择"), QRect(14, 22, 80, 18), "Label_port");
    Combo7 = new QComboBox(linkFrame);
    Combo7->setObjectName(QStringLiteral("Combo7"));
    Combo7->setToolTip(QStringLiteral("设置可用的串口号"));
    Combo7->setGeometry(14, 42, 84, BoxHeight);
    Combo7->setMaxVisibleItems(18);
    Combo7->setFocusPolicy(ListFocus);
    label(linkFrame, QStringLiteral("可用串口"), QRect(120, 22, 80, 18), "Label_ports");
    Text11 = new QPlainTextEdit(linkFrame);
    Text11->setObjectName(QStringLiteral("Text11"));
    Text11->setToolTip(QStringLiteral("显示可用的串口号，绿色有效"));
    Text11->setFont(programFont(10.5));
    Text11->setReadOnly(true);
    Text11->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text11->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text11->setFrameShape(QFrame::NoFrame);
    Text11->document()->setDocumentMargin(1);
    Text11->setGeometry(120, 42, 84, 0);
    // Where the list would be: why none of the devices there can be opened.
    PortNotice = new QLabel(linkFrame);
    PortNotice->setObjectName(QStringLiteral("PortNotice"));
    PortNotice->setGeometry(14, 68, 222, 90);
    PortNotice->setFont(programFont(9));
    PortNotice->setWordWrap(true);
    PortNotice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PortNotice->setTextFormat(Qt::PlainText);
    {
        // Red text by the palette, not a style sheet, which its tooltip would inherit.
        QPalette red = PortNotice->palette();
        red.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x00));
        PortNotice->setPalette(red);
    }
    PortNotice->hide();
    ProgressBar1 = new QProgressBar(linkFrame);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(14, 160, 222, 18);
    ProgressBar1->setRange(0, 200);  // tenths of the maximum 20
    // During a download the bar names the page being sent (the window takes
    // no input then, so a tool tip would not show).
    ProgressBar1->setTextVisible(true);
    ProgressBar1->setAlignment(Qt::AlignCenter);
    ProgressBar1->setFormat(QString());
    {
        QPalette p = ProgressBar1->palette();
        p.setColor(QPalette::Highlight, ProgressFill);
        p.setColor(QPalette::HighlightedText, ProgressText);
        ProgressBar1->setPalette(p);
    }
    Command13 = button(linkFrame, QStringLiteral("检测串口"), QString(), "Command13",
                       QRect(210, 40, 80, 26));
    Command13->hide();

    // ---- bottom middle: 开关类型显示 ----
    auto *typeFrame =
        frame(w, QStringLiteral("开关类型显示"), "Frame_types", QRect(262, 394, 352, 96));
    auto *typeNote = label(typeFrame, QStringLiteral("默认为前沿(F)有效"), QRect(212, 0, 124, 16),
                           "Label_typeNote", Qt::AlignCenter);
    typeNote->setAutoFillBackground(true);
    // The boxes stand under the names of their inputs in the label above them.
    auto *inputNames =
        new BlankSpacedLabel(QStringLiteral("X1   X2    X3   X4    X5   X6   X7   X8"), typeFrame);
    inputNames->setObjectName(QStringLiteral("Label_inputs"));
    inputNames->setBlankWidth(9);
    inputNames->setGeometry(20, 30, 320, 18);
    const QList<QPair<qreal, qreal>> names = inputNames->wordSpans();
    for (int k = 0; k < 10; ++k) {
        // Read-only on this window, yet it shows its tooltip.
        auto *c = new DisplayComboBox(typeFrame);
        c->setObjectName(slotName("Combo9", k));
        const qreal centre = k < names.size() ? (names[k].first + names[k].second) / 2 : 0;
        c->setGeometry(20 + int(centre) - 18, 52, 36, BoxHeight);
        if (k < SwitchInputCount) {
            c->setToolTip(k == 6 ? QStringLiteral("输入端7类型")
                                 : QStringLiteral("输入端X%1类型").arg(k + 1));
        } else {
            c->hide();
        }
        Combo9[k] = c;
    }
    Command14 = button(w, QStringLiteral("开关类型设置"), QStringLiteral("进入输入开关类型设置"),
                       "Command14", QRect(262 + 116, 500, 120, 30));

    // ---- bottom right: the twelve buttons ----
    auto *opFrame =
        frame(w, QStringLiteral("操作按钮"), "Frame_buttons", QRect(620, 394, 500, 100));
    const int bw = 108, bh = 30;
    auto at = [&](int col, int row) { return QRect(14 + col * 120, 24 + row * 36, bw, bh); };
    Command9 =
        button(opFrame, QStringLiteral("插入"), QStringLiteral("插入一行"), "Command9", at(0, 0));
    Command7 =
        button(opFrame, QStringLiteral("上页"), QStringLiteral("上翻一页"), "Command7", at(1, 0));
    Command11 =
        button(opFrame, QStringLiteral("首行"), QStringLiteral("到首行"), "Command11", at(2, 0));
    Command5 =
        button(opFrame, QStringLiteral("上行"), QStringLiteral("上移一行"), "Command5", at(3, 0));
    Command10 =
        button(opFrame, QStringLiteral("删除"), QStringLiteral("删除一行"), "Command10", at(0, 1));
    Command8 =
        button(opFrame, QStringLiteral("下页"), QStringLiteral("下翻一页"), "Command8", at(1, 1));
    Command12 = button(opFrame, QStringLiteral("末行"), QStringLiteral("到程序末行"), "Command12",
                       at(2, 1));
    Command6 =
        button(opFrame, QStringLiteral("下行"), QStringLiteral("下移一行"), "Command6", at(3, 1));
    auto *cmdFrame = frame(w, QString(), "Frame_commands", QRect(620, 500, 500, 56));
    auto at2 = [&](int col) { return QRect(14 + col * 120, 13, bw, bh); };
    Command4 = button(cmdFrame, QStringLiteral("清除"), QStringLiteral("清除设定的全部数据"),
                      "Command4", at2(0));
    Command1 = button(cmdFrame, QStringLiteral("确认"), QStringLiteral("确认设置数据"), "Command1",
                      at2(1));
    Command3 = button(cmdFrame, QStringLiteral("下载"), QStringLiteral("通过选择的串口下载数据"),
                      "Command3", at2(2));
    Command2 =
        button(cmdFrame, QStringLiteral("退出"), QStringLiteral("退出系统"), "Command2", at2(3));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(2000);
}

QAction *MainWindow::addMenuItem(QMenu *menu, const QString &caption, const char *name,
                                 const QKeySequence &shortcut)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        // The program's shortcuts act wherever the keyboard focus is.
        a->setShortcutContext(Qt::ApplicationShortcut);
    }
    addAction(a);
    return a;
}

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setFont(programFont(9));
    auto item = [this](QMenu *menu, const QString &caption, const char *name,
                       const QKeySequence &shortcut = QKeySequence()) {
        return addMenuItem(menu, caption, name, shortcut);
    };

    QMenu *wj = bar->addMenu(QStringLiteral("  文件  "));
    wj->setObjectName(QStringLiteral("wj"));
    dk = item(wj, QStringLiteral("打开"), "dk", QKeySequence(Qt::CTRL | Qt::Key_F));
    bc = item(wj, QStringLiteral("保存"), "bc", QKeySequence(Qt::CTRL | Qt::Key_S));
    wj->addSeparator();
    tc = item(wj, QStringLiteral("退出"), "tc", QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The printed sheet, below the file commands of old.
    wj->addSeparator();
    dy = item(wj, QStringLiteral("打印…"), "dy", QKeySequence(Qt::CTRL | Qt::Key_P));
    dcpdf = item(wj, QStringLiteral("导出 PDF…"), "dcpdf");

    buildEditMenu(bar);  // "  编辑  ", mainwindow_undo.cpp

    QMenu *gj = bar->addMenu(QStringLiteral("  工具  "));
    gj->setObjectName(QStringLiteral("gj"));
    sbgl = item(gj, QStringLiteral("设备管理器"), "sbgl");
    jsq = item(gj, QStringLiteral("计算器"), "jsq", QKeySequence(Qt::CTRL | Qt::Key_J));
    rl = item(gj, QStringLiteral("日历"), "rl", QKeySequence(Qt::CTRL | Qt::Key_R));

    QMenu *bz = bar->addMenu(QStringLiteral("  帮助  "));
    bz->setObjectName(QStringLiteral("bz"));
    PDF = item(bz, QStringLiteral("帮助(PDF格式文件)"), "PDF", QKeySequence(Qt::CTRL | Qt::Key_H));
    NET = item(bz, QStringLiteral("帮助（网站资料）"), "NET");
    html = item(bz, QStringLiteral("帮助（本地网页格式）"), "html");
    gy = item(bz, QStringLiteral("关于"), "gy", QKeySequence(Qt::CTRL | Qt::Key_A));

    // Fixed size: the client area plus the menu bar, no maximise.
    m_surface->adjustSize();
    m_designMenuHeight = bar->sizeHint().height();
    setFixedSize(ClientWidth, ClientHeight + m_designMenuHeight);
}

void MainWindow::fitToScreen()
{
    m_fitsScreen = true;
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // Before the window is shown its frame is not known: a title bar and
    // borders as a desktop draws them at 100 % stand in until it is.
    QSize frame = frameGeometry().size() - size();
    if (frame.isEmpty()) frame = QSize(16, 39);
    fitInto(screen->availableGeometry().size(), frame, screen->devicePixelRatio());
    centreOnScreen();
}

void MainWindow::fitInto(const QSize &available, const QSize &frame, qreal systemScale)
{
    WindowFit fit = fitWindow(QSize(ClientWidth, ClientHeight + m_designMenuHeight), frame,
                              available, systemScale);
    const QSize room = available - frame;
    const qreal device = qMax(systemScale, qreal(1));
    QSize whole;
    for (;;) {
        applyScale(fit.scale);
        showInsideScrollBars(fit.scroll);
        whole = QSize(m_surface->width(), m_surface->height() + menuBar()->sizeHint().height());
        if (fit.scroll || room.isEmpty() ||
            (whole.width() <= room.width() && whole.height() <= room.height()))
            break;
        // The menu bar's margins do not shrink with its font: one percent less.
        fit.scale -= 0.01 / device;
        if (fit.scale * device < 1 - 1e-9) {
            fit.scale = 1 / device;
            fit.scroll = true;
        }
    }
    if (!fit.scroll) {
        setFixedSize(whole);
        return;
    }
    // As large as the work area allows, with room for the scroll bars as
    // this style draws them.
    const int bar = qMax(m_scroller->horizontalScrollBar()->sizeHint().height(),
                         m_scroller->verticalScrollBar()->sizeHint().width());
    const QSize size = fitWindow(whole, frame, available, 1, bar).clientSize;
    setFixedSize(size);
    // A direction that has room for the whole surface gets no scroll bar,
    // not even for the pixel or two the frame and the menu bar may take.
    m_scroller->setVerticalScrollBarPolicy(
        size.height() >= whole.height() + bar ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    m_scroller->setHorizontalScrollBarPolicy(
        size.width() >= whole.width() + bar ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void MainWindow::applyScale(qreal scale)
{
    if (qFuzzyCompare(scale, m_scale)) return;
    m_scale = scale;
    // Every control the layout placed, and the frames that hold them, keep
    // their designed place and font; the scale is applied to those, so that
    // scaling again never piles up rounding.
    const auto scaled = [scale](int v) { return int(std::lround(v * scale)); };
    const std::function<void(QWidget *)> place = [&](QWidget *container) {
        for (QObject *object : container->children()) {
            auto *child = qobject_cast<QWidget *>(object);
            if (!child || child->isWindow()) continue;
            QVariant design = child->property("designGeometry");
            if (!design.isValid()) {
                design = child->geometry();
                child->setProperty("designGeometry", design);
            }
            placeScaled(child, design.toRect());
            if (qobject_cast<QGroupBox *>(child)) place(child);
        }
    };
    const auto refont = [scale](QWidget *widget) {
        if (!widget->testAttribute(Qt::WA_SetFont)) return;
        QVariant design = widget->property("designPoints");
        if (!design.isValid()) {
            design = widget->font().pointSizeF();
            widget->setProperty("designPoints", design);
        }
        QFont font = widget->font();
        font.setPointSizeF(design.toReal() * scale);
        widget->setFont(font);
    };
    refont(this);
    refont(menuBar());
    for (QWidget *child : m_surface->findChildren<QWidget *>())
        if (!child->isWindow()) refont(child);
    place(m_surface);
    m_surface->setFixedSize(scaled(ClientWidth), scaled(ClientHeight));
}

void MainWindow::placeScaled(QWidget *widget, const QRect &design)
{
    widget->setProperty("designGeometry", design);
    const auto scaled = [this](int v) { return int(std::lround(v * m_scale)); };
    const int left = scaled(design.left()), top = scaled(design.top());
    widget->setGeometry(left, top, scaled(design.left() + design.width()) - left,
                        scaled(design.top() + design.height()) - top);
}

void MainWindow::showInsideScrollBars(bool scroll)
{
    if (scroll == (m_scroller != nullptr)) return;
    takeCentralWidget();
    if (scroll) {
        m_scroller = new QScrollArea(this);
        m_scroller->setObjectName(QStringLiteral("Scroller"));
        m_scroller->setFrameShape(QFrame::NoFrame);
        m_scroller->setWidget(m_surface);
        setCentralWidget(m_scroller);
    } else {
        m_scroller->takeWidget();
        setCentralWidget(m_surface);
        delete m_scroller;
        m_scroller = nullptr;
    }
}

}  // namespace timer
