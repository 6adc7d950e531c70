// Seeded random sequences of operator actions on the real main window, with
// real clicks and keys, and after every action the rules undo, redo and the
// keyboard focus must keep:
// - a cell the operator never changed still holds its start value, through
//   any number of undos and redos;
// - consecutive undos walk back through states the operator saw, each
//   strictly earlier; a redo right after an undo gives back exactly the state
//   before it; undoing every step gives the start, redoing every step the end;
// - an enabled 撤销 changes what the operator sees (the work, the port, the
//   page or the current line);
// - typed text lands on the highlighted line;
// - after a command that stores or shows the page, the table as stored equals
//   what the boxes show.
// A failure prints its seed and the shortest sequence that still fails.
//
// The fixed seeds run in CI. A longer run:
//   OPERATOR_SEQUENCES=<actions>[,<first seed>] build/tests/tst_operatorsequences
#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "app/mainwindow.h"
#include "app/shortcuts.h"
#include "support/fakes.h"
#include "support/windowaccess.h"

using namespace timer;

namespace {

enum class Act {
    ClickBox,     // a: slot, b: column (0..7 Text1..Text8, 8 the loop box, 9.. the lists)
    TypeDigits,   // a: backspaces first, text: the digits
    ChooseItem,   // a: items down (negative: up) in the list that has the focus
    TickPowerOn,  // a: slot
    Confirm,
    Move,       // a: 0..5 首行 上页 下页 上行 下行 末行, by mouse
    MoveByKey,  // the same buttons, by the keyboard (Space on the button)
    Insert,     // ok: the answer to the question, if one is asked
    Delete,
    Clear,
    CopyLine,
    PasteLine,
    UndoKey,  // Ctrl+Z where the focus is
    RedoKey,  // Ctrl+Y where the focus is
    UndoMenu,
    RedoMenu,
    FocusOutside,  // a click into the port list
    Open,          // a: which of two files
    Save,          // a: which of two files
    Tick,          // the timer's caps on the visible numbers
    UndoAllRedoAll,
};

struct Action {
    Act act = Act::Tick;
    int a = 0;
    int b = 0;
    bool ok = true;
    QString text;
};

const char *const MoveNames[] = {"首行", "上页", "下页", "上行", "下行", "末行"};

QString describe(const Action &x)
{
    const QString answer = x.ok ? QStringLiteral("确定") : QStringLiteral("取消");
    switch (x.act) {
        case Act::ClickBox:
            return QStringLiteral("click box slot %1 column %2").arg(x.a).arg(x.b);
        case Act::TypeDigits:
            return QStringLiteral("type %1 backspaces, \"%2\"").arg(x.a).arg(x.text);
        case Act::ChooseItem:
            return QStringLiteral("list %1 items").arg(x.a);
        case Act::TickPowerOn:
            return QStringLiteral("click 开机 slot %1").arg(x.a);
        case Act::Confirm:
            return QStringLiteral("确认");
        case Act::Move:
            return QStringLiteral("%1 (mouse)").arg(QString::fromUtf8(MoveNames[x.a]));
        case Act::MoveByKey:
            return QStringLiteral("%1 (key)").arg(QString::fromUtf8(MoveNames[x.a]));
        case Act::Insert:
            return QStringLiteral("插入, %1").arg(answer);
        case Act::Delete:
            return QStringLiteral("删除, %1").arg(answer);
        case Act::Clear:
            return QStringLiteral("清除, %1").arg(answer);
        case Act::CopyLine:
            return QStringLiteral("复制本行");
        case Act::PasteLine:
            return QStringLiteral("粘贴到本行");
        case Act::UndoKey:
            return QStringLiteral("Ctrl+Z");
        case Act::RedoKey:
            return QStringLiteral("Ctrl+Y");
        case Act::UndoMenu:
            return QStringLiteral("编辑 → 撤销");
        case Act::RedoMenu:
            return QStringLiteral("编辑 → 重做");
        case Act::FocusOutside:
            return QStringLiteral("click the port list");
        case Act::Open:
            return QStringLiteral("打开 file %1").arg(x.a);
        case Act::Save:
            return QStringLiteral("保存 file %1").arg(x.a);
        case Act::Tick:
            return QStringLiteral("tick");
        case Act::UndoAllRedoAll:
            return QStringLiteral("undo all, redo all");
    }
    return QString();
}

// One sequence of `count` actions from `seed`, weighted toward editing and
// the commands that store, show and take back.
std::vector<Action> sequence(quint32 seed, int count)
{
    QRandomGenerator random(seed);
    auto pick = [&](int n) { return int(random.bounded(n)); };
    std::vector<Action> actions;
    actions.reserve(size_t(count));
    while (int(actions.size()) < count) {
        Action x;
        const int roll = pick(100);
        if (roll < 16) {
            x.act = Act::ClickBox;
            x.a = pick(SlotCount);
            x.b = pick(18);
        } else if (roll < 32) {
            x.act = Act::TypeDigits;
            x.a = pick(4);
            x.text = QString::number(pick(100));
        } else if (roll < 38) {
            x.act = Act::ChooseItem;
            x.a = pick(9) - 3;
        } else if (roll < 40) {
            x.act = Act::TickPowerOn;
            x.a = pick(SlotCount);
        } else if (roll < 44) {
            x.act = Act::Confirm;
        } else if (roll < 54) {
            x.act = Act::Move;
            x.a = pick(6);
        } else if (roll < 57) {
            x.act = Act::MoveByKey;
            x.a = pick(6);
        } else if (roll < 60) {
            x.act = Act::Insert;
            x.ok = pick(3) > 0;
        } else if (roll < 63) {
            x.act = Act::Delete;
            x.ok = pick(3) > 0;
        } else if (roll < 64) {
            x.act = Act::Clear;
            x.ok = pick(2) > 0;
        } else if (roll < 66) {
            x.act = Act::CopyLine;
        } else if (roll < 68) {
            x.act = Act::PasteLine;
        } else if (roll < 78) {
            x.act = Act::UndoKey;
        } else if (roll < 84) {
            x.act = Act::RedoKey;
        } else if (roll < 87) {
            x.act = Act::UndoMenu;
        } else if (roll < 89) {
            x.act = Act::RedoMenu;
        } else if (roll < 91) {
            x.act = Act::FocusOutside;
        } else if (roll < 93) {
            x.act = Act::Open;
            x.a = pick(2);
        } else if (roll < 95) {
            x.act = Act::Save;
            x.a = pick(2);
        } else if (roll < 98) {
            x.act = Act::Tick;
        } else {
            x.act = Act::UndoAllRedoAll;
        }
        actions.push_back(x);
    }
    return actions;
}

// What the operator sees that undo and redo are about: the work and the port.
struct Key {
    ProgramTable work;
    QString port;
    bool operator==(const Key &o) const { return work == o.work && port == o.port; }
    bool operator!=(const Key &o) const { return !(*this == o); }
};

// Plays actions on a fresh window and checks the rules after each one.
class Player {
public:
    explicit Player(const QString &folder) : m_folder(folder)
    {
        m_w = std::make_unique<MainWindow>(m_fake.platform());
        m_w->Timer1->stop();
        m_fake.messages.fallback = QMessageBox::Ok;
        m_w->show();
        m_w->activateWindow();
        m_active = QTest::qWaitForWindowActive(m_w.get());
        m_start = key();
        m_timeline.push_back(m_start);
    }
    ~Player()
    {
        m_fake.messages.fallback = QMessageBox::Yes;  // the close question, if it comes
        m_w->close();
    }

    bool active() const { return m_active; }
    const QString &failure() const { return m_failure; }

    // False, with failure() set, when an action broke a rule.
    bool play(const Action &x)
    {
        MainWindow &w = *m_w;
        settle();
        const Key before = key();
        const int page = w.curPage();
        const int slot = w.curSlot();
        const bool undoOn = w.cx->isEnabled();
        const bool redoOn = w.cz->isEnabled();

        switch (x.act) {
            case Act::UndoKey:
            case Act::UndoMenu:
                // Edits on the page are stored first: a new step, after which
                // nothing undone before comes back.
                if (undoOn && w.pageHasEdits()) m_undone.clear();
                if (x.act == Act::UndoKey)
                    press(Qt::Key_Z);
                else
                    w.cx->trigger();
                return checkUndo(before, page, slot, undoOn);
            case Act::RedoKey:
            case Act::RedoMenu:
                if (x.act == Act::RedoKey)
                    press(Qt::Key_Y);
                else
                    w.cz->trigger();
                return checkRedo(before, page, slot, redoOn);
            case Act::UndoAllRedoAll:
                return undoAllRedoAll();
            default:
                break;
        }

        bool stores = false;  // the command leaves the table as the boxes show it
        int typedOn = -1;     // the highlighted line typing should land on
        switch (x.act) {
            case Act::ClickBox:
                click(box(x.a, x.b));
                break;
            case Act::TypeDigits: {
                QWidget *focus = QApplication::focusWidget();
                if (!focus || !w.isAncestorOf(focus)) break;
                const QVariant focusSlot = focus->property("slot");
                if (focusSlot.isValid() && focusSlot.toInt() != w.curSlot())
                    return fail(QStringLiteral("the focus is in slot %1 while slot %2 is "
                                               "highlighted")
                                    .arg(focusSlot.toInt())
                                    .arg(w.curSlot()));
                typedOn = w.curPage() * SlotCount + w.curSlot();
                QTest::keyClick(focus, Qt::Key_End);
                for (int i = 0; i < x.a; ++i) QTest::keyClick(focus, Qt::Key_Backspace);
                QTest::keyClicks(focus, x.text);
                break;
            }
            case Act::ChooseItem: {
                auto *list = qobject_cast<QComboBox *>(QApplication::focusWidget());
                // The lists of the table; the port list is no part of the work's history.
                if (!list || !list->property("slot").isValid() || list->isEditable()) break;
                for (int i = 0; i < std::abs(x.a); ++i)
                    QTest::keyClick(list, x.a > 0 ? Qt::Key_Down : Qt::Key_Up);
                break;
            }
            case Act::TickPowerOn: {
                QCheckBox *box = w.Check1[x.a];
                QStyleOptionButton option;
                option.initFrom(box);
                const QRect indicator =
                    box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
                QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
                break;
            }
            case Act::Confirm:
                click(w.Command1);
                stores = true;
                break;
            case Act::Move:
                click(moveButton(x.a));
                stores = x.a == 0 || x.a == 5;
                break;
            case Act::MoveByKey: {
                QPushButton *button = moveButton(x.a);
                button->setFocus(Qt::TabFocusReason);
                QTest::keyClick(button, Qt::Key_Space);
                stores = x.a == 0 || x.a == 5;
                break;
            }
            case Act::Insert:
            case Act::Delete:
            case Act::Clear:
                m_fake.messages.answers = {x.ok ? QMessageBox::Ok : QMessageBox::Cancel};
                click(x.act == Act::Insert   ? w.Command9
                      : x.act == Act::Delete ? w.Command10
                                             : w.Command4);
                m_fake.messages.answers.clear();
                stores = x.ok;
                break;
            case Act::CopyLine:
                w.fzbh->trigger();
                break;
            case Act::PasteLine:
                stores = w.ztbh->isEnabled();
                w.ztbh->trigger();
                break;
            case Act::FocusOutside:
                click(w.Combo7);
                break;
            case Act::Open:
                m_fake.files.nextPath = file(x.a);
                press(Qt::Key_F);
                stores = QFileInfo::exists(file(x.a));
                break;
            case Act::Save:
                m_fake.files.nextPath = file(x.a);
                press(Qt::Key_S);
                stores = true;
                break;
            case Act::Tick:
                w.ClampVisibleFields();
                break;
            default:
                break;
        }
        settle();
        const Key after = key();

        if (typedOn >= 0)
            for (int r = 0; r < RowCount; ++r)
                if (r != typedOn && before.work.line(r) != after.work.line(r))
                    return fail(
                        QStringLiteral("typing on L%1 changed L%2").arg(typedOn + 1).arg(r + 1));
        if (stores && w.table() != after.work)
            return fail(QStringLiteral("the table as stored differs from what the boxes show"));

        // A change of the operator's: its cells are no longer the start's, and
        // it is the latest state; what was undone can come back only if the
        // work is where the undo left it.
        for (int r = 0; r < RowCount; ++r)
            for (int c = 0; c < ColumnCount; ++c)
                if (before.work.get(Column(c), r) != after.work.get(Column(c), r))
                    m_touched[size_t(r)][size_t(c)] = true;
        for (int k = 0; k < SwitchInputCount; ++k)
            if (before.work.inputType(k) != after.work.inputType(k))
                m_touchedTypes[size_t(k)] = true;
        if (after != m_timeline[m_at]) {
            m_timeline.resize(m_at + 1);
            m_timeline.push_back(after);
            m_at = m_timeline.size() - 1;
        }
        return checkAlways();
    }

private:
    struct Undone {
        Key before;    // the state the undo started from
        Key landed;    // where it left the work
        size_t index;  // of `before` in the timeline
    };

    void settle()
    {
        QCoreApplication::processEvents();
        m_w->updateEditMenu();
    }

    Key key() const { return Key{MainWindowTestAccess::work(*m_w), m_w->Combo7->currentText()}; }

    QString file(int which) const { return m_folder + QStringLiteral("/program%1.bin").arg(which); }

    void click(QWidget *widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton);
        // A click on a list opens it; the operator closes it again.
        for (int i = 0; i < 3 && QApplication::activePopupWidget(); ++i)
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    }

    void press(int k)
    {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : m_w.get(), Qt::Key(k), Qt::ControlModifier);
        settle();
    }

    QPushButton *moveButton(int which) const
    {
        MainWindow &w = *m_w;
        QPushButton *const buttons[] = {w.Command11, w.Command7, w.Command8,
                                        w.Command5,  w.Command6, w.Command12};
        return buttons[which];
    }

    QWidget *box(int slot, int column) const
    {
        MainWindow &w = *m_w;
        if (column < 8) return w.Text[column][slot];
        if (column == 8) return w.Combo11[slot]->lineEdit();
        QComboBox *const lists[] = {w.Combo1[slot], w.Combo2[slot],  w.Combo3[slot],
                                    w.Combo4[slot], w.Combo5[slot],  w.Combo6[slot],
                                    w.Combo8[slot], w.Combo10[slot], w.Combo12[slot]};
        return lists[column - 9];
    }

    bool fail(const QString &why)
    {
        m_failure = why;
        return false;
    }

    bool seenChanged(const Key &before, int page, int slot) const
    {
        return key() != before || m_w->curPage() != page || m_w->curSlot() != slot;
    }

    bool checkUndo(const Key &before, int page, int slot, bool enabled)
    {
        settle();
        const Key after = key();
        if (!enabled) {
            if (seenChanged(before, page, slot))
                return fail(QStringLiteral("a disabled 撤销 changed what the window shows"));
            return checkAlways();
        }
        if (!seenChanged(before, page, slot))
            return fail(QStringLiteral("an enabled 撤销 changed nothing the operator sees"));
        if (after != before) {
            // The edits not yet stored were the latest state: it joins the timeline.
            if (before != m_timeline[m_at]) {
                m_timeline.resize(m_at + 1);
                m_timeline.push_back(before);
                m_at = m_timeline.size() - 1;
            }
            size_t j = m_at;
            while (j > 0 && m_timeline[j - 1] != after) --j;
            if (j == 0)
                return fail(
                    QStringLiteral("撤销 gave a state the operator never saw "
                                   "before the current one"));
            m_undone.push_back(Undone{before, after, m_at});
            m_at = j - 1;
        }
        return checkAlways();
    }

    bool checkRedo(const Key &before, int page, int slot, bool enabled)
    {
        settle();
        const Key after = key();
        if (!enabled) {
            if (seenChanged(before, page, slot))
                return fail(QStringLiteral("a disabled 重做 changed what the window shows"));
            return checkAlways();
        }
        if (after != before) {
            if (m_undone.empty()) return fail(QStringLiteral("重做 acted with nothing undone"));
            const Undone last = m_undone.back();
            m_undone.pop_back();
            if (after != last.before)
                return fail(QStringLiteral("重做 did not give back the state before the undo"));
            if (last.index < m_timeline.size() && m_timeline[last.index] == after) {
                m_at = last.index;
            } else {
                m_timeline.resize(m_at + 1);
                m_timeline.push_back(after);
                m_at = m_timeline.size() - 1;
            }
        }
        return checkAlways();
    }

    bool undoAllRedoAll()
    {
        MainWindow &w = *m_w;
        // The end is where the work stood before the undos that can still be
        // redone; edits on the page make a new end, and nothing is left to redo.
        settle();
        const Key end = w.cz->isEnabled() ? m_undone.front().before : key();
        for (int i = 0; i < 1000; ++i) {
            settle();
            if (!w.cx->isEnabled()) break;
            const Key before = key();
            const int page = w.curPage();
            const int slot = w.curSlot();
            if (w.pageHasEdits()) m_undone.clear();  // as for a single undo
            w.cx->trigger();
            if (!checkUndo(before, page, slot, true)) return false;
        }
        if (key() != m_start)
            return fail(QStringLiteral("undoing every step did not give the start"));
        for (int i = 0; i < 1000; ++i) {
            settle();
            if (!w.cz->isEnabled()) break;
            const Key before = key();
            const int page = w.curPage();
            const int slot = w.curSlot();
            w.cz->trigger();
            if (!checkRedo(before, page, slot, true)) return false;
        }
        if (key() != end) return fail(QStringLiteral("redoing every step did not give the end"));
        return true;
    }

    // What holds after every action.
    bool checkAlways()
    {
        MainWindow &w = *m_w;
        settle();
        const Key now = key();
        for (int r = 0; r < RowCount; ++r)
            for (int c = 0; c < ColumnCount; ++c)
                if (!m_touched[size_t(r)][size_t(c)] &&
                    now.work.get(Column(c), r) != m_start.work.get(Column(c), r))
                    return fail(QStringLiteral("L%1 column %2, never changed by the operator, "
                                               "holds %3 instead of %4")
                                    .arg(r + 1)
                                    .arg(c)
                                    .arg(now.work.get(Column(c), r))
                                    .arg(m_start.work.get(Column(c), r)));
        for (int k = 0; k < SwitchInputCount; ++k)
            if (!m_touchedTypes[size_t(k)] && now.work.inputType(k) != m_start.work.inputType(k))
                return fail(QStringLiteral("the switch type of X%1 changed").arg(k + 1));
        // 重做 can act only where the last undo left the work.
        if (w.cz->isEnabled() && (m_undone.empty() || now != m_undone.back().landed))
            return fail(QStringLiteral("重做 is offered after a new change"));
        if (!w.cz->isEnabled() && !w.pageHasEdits()) m_undone.clear();
        return true;
    }

    QString m_folder;
    FakePlatform m_fake;
    std::unique_ptr<MainWindow> m_w;
    bool m_active = false;
    Key m_start;
    std::vector<Key> m_timeline;  // the states the operator saw, in order, on this branch
    size_t m_at = 0;              // where the work is in it
    std::vector<Undone> m_undone;
    std::array<std::array<bool, ColumnCount>, RowCount> m_touched{};
    std::array<bool, SwitchInputCount> m_touchedTypes{};
    QString m_failure;
};

struct Outcome {
    int failedAt = -1;  // index of the action that broke a rule, -1 when none did
    QString why;
};

Outcome replay(const std::vector<Action> &actions)
{
    QTemporaryDir dir;
    Player player(dir.path());
    if (!player.active()) return Outcome{0, QStringLiteral("the window did not become active")};
    for (size_t i = 0; i < actions.size(); ++i)
        if (!player.play(actions[i])) return Outcome{int(i), player.failure()};
    return Outcome{};
}

// The shortest sequence found that still fails: the failing prefix, then
// ever smaller runs of actions left out while it still fails.
std::vector<Action> shrink(std::vector<Action> actions, Outcome &outcome)
{
    actions.resize(size_t(outcome.failedAt + 1));
    for (size_t chunk = actions.size() / 2; chunk >= 1; chunk /= 2) {
        for (size_t from = 0; from + chunk <= actions.size();) {
            std::vector<Action> shorter(actions.begin(), actions.begin() + long(from));
            shorter.insert(shorter.end(), actions.begin() + long(from + chunk), actions.end());
            const Outcome tried = replay(shorter);
            if (tried.failedAt >= 0) {
                shorter.resize(size_t(tried.failedAt + 1));
                actions = shorter;
                outcome = tried;
            } else {
                from += chunk;
            }
        }
        if (chunk == 1) break;
    }
    return actions;
}

QString report(quint32 seed, const std::vector<Action> &actions, const Outcome &outcome)
{
    QString text = QStringLiteral("seed %1: %2\nshortest failing sequence (%3 actions):")
                       .arg(seed)
                       .arg(outcome.why)
                       .arg(actions.size());
    for (size_t i = 0; i < actions.size(); ++i)
        text += QStringLiteral("\n  %1. %2").arg(i + 1).arg(describe(actions[i]));
    return text;
}

constexpr int ActionsPerSequence = 60;

}  // namespace

class TestOperatorSequences : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void seeds_data();
    void seeds();
    void longRun();
};

namespace {
QtMessageHandler defaultHandler = nullptr;

// The offscreen platform says, for every list opened, that it cannot raise the
// list or grab the keyboard for it; nothing else is kept from the log.
void quietPopups(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg &&
        (text == QLatin1String("This plugin does not support raise()") ||
         text == QLatin1String("This plugin does not support grabbing the keyboard") ||
         text == QLatin1String("This plugin does not support propagateSizeHints()")))
        return;
    defaultHandler(type, context, text);
}
}  // namespace

void TestOperatorSequences::initTestCase()
{
    defaultHandler = qInstallMessageHandler(quietPopups);
    installMenuShortcutsFirst(*qApp);
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestOperatorSequences::seeds_data()
{
    QTest::addColumn<quint32>("seed");
    // 40 sequences of 60 actions: 2,400 actions.
    for (quint32 seed = 1; seed <= 40; ++seed) QTest::addRow("seed %u", seed) << seed * 7919u;
}

void TestOperatorSequences::seeds()
{
    QFETCH(quint32, seed);
    std::vector<Action> actions = sequence(seed, ActionsPerSequence);
    Outcome outcome = replay(actions);
    if (outcome.failedAt < 0) return;
    actions = shrink(actions, outcome);
    QFAIL(qPrintable(report(seed, actions, outcome)));
}

// OPERATOR_SEQUENCES=<actions>[,<first seed>]: that many actions, in
// sequences from consecutive seeds; skipped when not set.
void TestOperatorSequences::longRun()
{
    const QStringList asked =
        QString::fromLocal8Bit(qgetenv("OPERATOR_SEQUENCES")).split(QLatin1Char(','));
    const int total = asked.value(0).toInt();
    if (total <= 0) QSKIP("OPERATOR_SEQUENCES=<actions>[,<first seed>] not set");
    quint32 seed = asked.size() > 1 ? asked.at(1).toUInt() : 1u;
    int done = 0;
    QElapsedTimer clock;
    clock.start();
    while (done < total) {
        const int count = std::min(ActionsPerSequence, total - done);
        std::vector<Action> actions = sequence(seed, count);
        Outcome outcome = replay(actions);
        if (outcome.failedAt >= 0) {
            done += outcome.failedAt;
            std::printf("%d actions without a failure before seed %u\n", done, seed);
            actions = shrink(actions, outcome);
            QFAIL(qPrintable(report(seed, actions, outcome)));
        }
        done += count;
        ++seed;
    }
    std::printf("%d actions in %d sequences without a failure, %.1f s\n", done,
                (total + ActionsPerSequence - 1) / ActionsPerSequence,
                double(clock.elapsed()) / 1000.0);
}

QTEST_MAIN(TestOperatorSequences)
#include "tst_operatorsequences.moc"
