#pragma once
// Form1, the main window. It owns the one ProgramTable of the run and shows
// ten of its lines at a time in control arrays indexed by slot 0..9.
//
// How the pieces hand work to each other:
// - The boxes of the visible page are the working copy. StorePage copies them
//   into the table (table/pagebinding.h does the conversions), ShowPage fills
//   them from it and ends with RefreshHighlight.
// - Commands that read the whole table (moves, insert, delete, checks,
//   download, save) store the page first; commands that change the table or
//   the page shown end with ShowPage.
// - The table work itself (line editing, validation, the download sequence,
//   the settings file) is widget-free code in table/, link/ and files/; the
//   handlers here turn its results into message boxes through the seams.
// - Timer1 ticks every 2000 ms: ClampVisibleFields, the click heuristic, the
//   port scan unless the pointer moved over the window's surface, then the
//   copy of unsaved work (files/recovery.h) when it changed.
//
// The handlers live in one file per subsystem:
//   mainwindow.cpp         start-up, timer, close question, focus and mouse
//   mainwindow_layout.cpp  the fixed layout of every control
//   mainwindow_page.cpp    page binding, cursor moves, highlight, field caps
//   mainwindow_edit.cpp    insert, delete, clear, checks and confirm
//   mainwindow_link.cpp    port scan and download
//   mainwindow_files.cpp   settings file save and open
//   mainwindow_print.cpp   the program's sheet printed or written as a PDF
//   mainwindow_help.cpp    switch type window, Tools, Help and About
//   mainwindow_recovery.cpp the copy of unsaved work and its offer at start-up
//   mainwindow_undo.cpp    undo and redo, a line copied onto another

#include <QElapsedTimer>
#include <QKeySequence>
#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "files/recovery.h"
#include "files/savedwork.h"
#include "files/scrambler.h"
#include "table/edithistory.h"
#include "table/programtable.h"
#include "widgets/seams.h"

class QAction;
class QMenu;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;
class QDialog;
class QGroupBox;

namespace timer {

class UpDown;

// Whether a box took the focus because the operator put it there (mouse, Tab,
// Backtab, a shortcut), not because its window came back to the front, a menu
// or list closed, or the program moved it.
bool operatorGaveFocus(Qt::FocusReason reason);

template <typename T>
using Slots = std::array<T *, SlotCount>;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Runs the start-up sequence. When another instance runs, start-up ends
    // early: endedAtStartUp() is then true and the window must not be shown.
    explicit MainWindow(const Platform &platform, QWidget *parent = nullptr);
    ~MainWindow() override;

    bool endedAtStartUp() const { return m_endedAtStartUp; }

    // ---- state ----
    ProgramTable &table() { return m_table; }
    const ProgramTable &table() const { return m_table; }
    int curPage() const { return CurPage; }
    int curSlot() const { return CurSlot; }
    int curRow() const { return CurRow; }
    int modified() const { return Modified; }
    void setModified(int value) { Modified = uint8_t(value); }
    int mouseOverForm() const { return MouseOverForm; }
    int clickCounter() const { return ClickCounter; }
    double progressValue() const { return m_progressValue; }
    const Platform &platform() const { return m_platform; }

    // ---- page binding, cursor, highlight, caps (mainwindow_page.cpp) ----
    void StorePage();
    void ShowPage();
    void RefreshHighlight();
    void ClampVisibleFields();
    void firstLine();  // Command11 "首行"
    void pageUp();     // Command7 "上页"
    void pageDown();   // Command8 "下页"
    void lineUp();     // Command5 "上行"
    void lineDown();   // Command6 "下行"
    void lastLine();   // Command12 "末行"

    // ---- line editing, checks (mainwindow_edit.cpp) ----
    void InsertLine();    // Command9 "插入"
    void DeleteLine();    // Command10 "删除"
    bool ClearAll();      // Command4 "清除"; false when the operator cancelled its question
    int ValidateTable();  // 0 passed, 1 failed
    void confirm();       // Command1 "确认"

    // ---- serial port (mainwindow_link.cpp) ----
    void ScanPorts();
    void download();  // Command3 "下载"

    // ---- settings files (mainwindow_files.cpp) ----
    void saveSettings();  // bc "保存"
    void openSettings();  // dk "打开"

    // ---- the printed sheet (mainwindow_print.cpp) ----
    void printSheet();  // dy "打印…"
    void exportPdf();   // dcpdf "导出 PDF…"

    // ---- switch types, Tools, Help, About (mainwindow_help.cpp) ----
    void openSwitchTypes();   // Command14 "开关类型设置"
    void runDeviceManager();  // sbgl
    void runCalculator();     // jsq
    void runDateTime();       // rl
    void helpPdf();           // PDF
    void helpWeb();           // NET
    void helpHtml();          // html
    void about();             // gy

    // ---- undo, redo, copy and paste of a line (mainwindow_undo.cpp) ----
    void undo();       // cx "撤销": stores the page's edits as a step, then takes back the latest
    void redo();       // cz "重做"
    void copyLine();   // fzbh "复制本行": all 19 columns of the current line as shown
    void pasteLine();  // ztbh "粘贴到本行": onto the current line, one step
    const EditHistory &history() const { return m_history; }
    // Whether the visible page holds edits that storing it would add to the
    // table (not counting what showing the page itself made of the table).
    bool pageHasEdits() const;
    // Brings the enabled state of the 编辑 items up to date.
    void updateEditMenu();

    // ---- shell (mainwindow.cpp) ----
    void timerTick();

    // ---- size on the screen (mainwindow_layout.cpp) ----
    // Fits the window into its screen's work area (fitWindow in appsetup.h):
    // as designed when it fits, else smaller, down to 100 % of the device
    // pixels, else inside scroll bars. Done again once the frame is known.
    void fitToScreen();
    // The same for a work area of `available`, a frame of `frame` and device
    // pixels per logical pixel `systemScale`.
    void fitInto(const QSize &available, const QSize &frame, qreal systemScale);
    qreal contentScale() const { return m_scale; }
    QScrollArea *scroller() const { return m_scroller; }  // none while the window fits

    // ---- unsaved work ----
    // Whether this work differs from what was last saved, opened or cleared
    // (or from the start-up state): `table` as the visible page's boxes would
    // store it, the switch types of X1..X8 in its InputTypes, and the port text.
    bool workDiffersFromSaved(const ProgramTable &table, const QString &port) const;
    // Whether closing asks first: Modified is 1, or the work as the window
    // shows it now differs from what was last saved, opened or cleared.
    bool workUnsaved() const;

    // ---- the copy of unsaved work (mainwindow_recovery.cpp) ----
    // Right after the window is first shown: offers back the work a run that
    // did not end cleanly left unsaved, then starts keeping the copy.
    void offerRecovery();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class MainWindowTestAccess;

    // Makes what the table goes through during its life one undo step. A step
    // begun inside another belongs to the outer one. WithVisiblePage: the
    // state before is the work as the operator sees it (edits on the page not
    // yet stored are recorded as a step of their own just before), and the
    // step holds the port and the file name too
    // (for the commands that replace the whole work: clear, open, a recovery
    // brought back). `slot`: the current line of the step on both sides, when
    // it is not the cursor's (the line an edit stored by a move was made on).
    class EditStep {
    public:
        enum Before { Table, WithVisiblePage };
        explicit EditStep(MainWindow &window, Before before = Table,
                          std::optional<int> slot = std::nullopt);
        ~EditStep();
        void dismiss();  // the command ended without a change: no step, whatever the page holds
        EditStep(const EditStep &) = delete;
        EditStep &operator=(const EditStep &) = delete;

    private:
        MainWindow &m_window;
        std::optional<EditState> m_before;  // only the outermost step has one
        std::optional<std::pair<EditState, EditState>> m_pageEdits;  // WithVisiblePage
        bool m_withFile = false;
        std::optional<int> m_slot;
    };
    EditState editState(const ProgramTable &table) const;
    WorkFile workFile() const;
    void restoreEditState(const EditState &state);
    // The visible line an edit of the page is on: the current line when it
    // holds one, else the first edited line.
    int editedSlot(const ProgramTable &stored) const;
    // The text boxes forget their own typing: once the page is stored or
    // shown again, only the table's history takes anything back.
    void forgetBoxTyping();
    // A keyboard focus in a line's box goes to the box of the same column on
    // the current line; a focus elsewhere stays.
    void focusCurrentLine();
    // The box of `column` on the visible line `slot`.
    QWidget *lineBox(Column column, int slot) const;
    // Shows the page of line index `row`, makes it the current line and puts
    // the keyboard focus into its box of `column` (after a failed check).
    void goToBox(int row, Column column);
    void buildEditMenu(QMenuBar *bar);  // mainwindow_undo.cpp
    // A menu item with its object name and a shortcut that acts wherever the
    // keyboard focus is; the window holds it too, so the shortcut works while
    // the menu is closed.
    QAction *addMenuItem(QMenu *menu, const QString &caption, const char *name,
                         const QKeySequence &shortcut = QKeySequence());
    void scheduleEditMenuUpdate();

    void buildLayout();                      // mainwindow_layout.cpp
    void buildMenus();                       // mainwindow_layout.cpp
    void applyScale(qreal scale);            // mainwindow_layout.cpp
    void showInsideScrollBars(bool scroll);  // mainwindow_layout.cpp
    // Puts a control at its designed place (pixels at 100 %), at the window's scale.
    void placeScaled(QWidget *widget, const QRect &design);
    void connectCommands();                      // mainwindow.cpp
    void fillVisibleLists();                     // start-up step 9
    void applyPortSettings();                    // mainwindow_link.cpp
    void openHelpDocument(const QString &name);  // mainwindow_help.cpp
    void centreOnScreen();                       // start-up step 3, again once the frame is known
    void frameKnown();           // the frame arrived or changed: fit and centre again
    void onSlotFocus(int slot);  // mainwindow_page.cpp
    // The visible page stored into `table` (StorePage stores it into the
    // program's table); tableWithVisiblePage() leaves the program's table as it is.
    void storeVisiblePage(ProgramTable &table) const;
    ProgramTable tableWithVisiblePage() const;
    void setProgress(double value);
    QStringList sheetPages() const;  // the printed sheet of the work, one page each
    QString sheetTitle() const;
    RecoverySnapshot recoverySnapshot();  // the table as StorePage would leave it, and the cursor
    void keepRecoveryCopy();              // at every tick
    // After a save, an open, a clear: this work is the saved state and the copy goes.
    void recoveryClean();
    void endRecovery();  // the window closes
    // detail: the box's informative text under the message (why it happened).
    QMessageBox::StandardButton message(const QString &text, const QString &title,
                                        QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        const QString &detail = QString());

public:
    // ---- controls, named as on the form; arrays indexed by slot ----
    Slots<QCheckBox> Check1{};
    Slots<QComboBox> Combo1{}, Combo2{}, Combo3{}, Combo4{}, Combo5{}, Combo6{}, Combo8{},
        Combo10{}, Combo11{}, Combo12{};
    // Text[0] is Text1 (delay hours) .. Text[7] is Text8 (output ms); Text[8] is Text9 (line
    // number).
    std::array<Slots<QLineEdit>, 9> Text{};
    // UpDown[0] is UpDown1 .. UpDown[7] is UpDown8, attached to Text[0]..Text[7].
    std::array<Slots<UpDown>, 8> UpDowns{};
    std::array<QComboBox *, 10> Combo9{};  // switch types of X1..X8; 8 and 9 hidden
    QLineEdit *Text10 = nullptr;           // page number
    QPlainTextEdit *Text11 = nullptr;      // available ports
    QLabel *PortNotice = nullptr;          // why no port opens, when devices are there
    QLineEdit *Text12 = nullptr;           // clock line notice
    QComboBox *Combo7 = nullptr;           // port choice
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *Label2_13 = nullptr;  // "时      分      秒     毫秒"
    QLabel *Label2_16 = nullptr;  // "百万    万     千 百   十 个"
    QLabel *Label2_22 = nullptr;  // "循环"
    QLabel *Label2_12 = nullptr;  // "频率"
    QLabel *Label2_14 = nullptr;  // "计数"
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr, *Command4 = nullptr,
                *Command5 = nullptr, *Command6 = nullptr, *Command7 = nullptr, *Command8 = nullptr,
                *Command9 = nullptr, *Command10 = nullptr, *Command11 = nullptr,
                *Command12 = nullptr, *Command13 = nullptr, *Command14 = nullptr;
    QAction *dk = nullptr, *bc = nullptr, *tc = nullptr;                     // 文件
    QAction *dy = nullptr, *dcpdf = nullptr;                                 // 文件, after 退出
    QAction *cx = nullptr, *cz = nullptr, *fzbh = nullptr, *ztbh = nullptr;  // 编辑
    QAction *sbgl = nullptr, *jsq = nullptr, *rl = nullptr;                  // 工具
    QAction *PDF = nullptr, *NET = nullptr, *html = nullptr, *gy = nullptr;  // 帮助
    QTimer *Timer1 = nullptr;

    // Runs the modal windows of Command14 and gy (Form3, the About box): exec()
    // when empty. Tests set it to drive the fresh window without blocking.
    std::function<void(QDialog &)> modalRunner;

    // Where the help documents are looked for after the working directory:
    // beside the program and in the installed data folder (utilities.h).
    // Tests set their own folders.
    QStringList helpFolders;

private:
    Platform m_platform;
    ProgramTable m_table;
    dsEncrypt m_scrambler;

    int16_t CurPage = 0;
    int16_t CurSlot = 0;
    int16_t CurRow = 0;
    uint8_t Modified = 0;
    uint8_t MouseOverForm = 0;
    uint8_t ClickCounter = 0;

    double m_progressValue = 0;
    bool m_endedAtStartUp = false;
    QString m_lastFileName;             // last name chosen in the open or save dialog, for this run
    QString m_workFile;                 // the file the work was last opened from or saved to
    QWidget *m_surface = nullptr;       // the window's own surface (central widget)
    QScrollArea *m_scroller = nullptr;  // holds the surface when the window does not fit
    qreal m_scale = 1;                  // the content's size against its design
    int m_designMenuHeight = 0;
    bool m_fitsScreen = false;  // fitToScreen() was asked for: again once the frame is known
    QSize m_centredFrame;       // the outer size the window was last centred with
    QElapsedTimer m_centring;   // runs from the first show
    SavedWork m_saved;          // what was last saved, opened or cleared
    RecoveryKeeper m_recovery;
    bool m_recoveryOffered = false;
    bool m_recoveryNoticeDue = false;  // keeping the copy failed; say so once

    EditHistory m_history;
    int m_stepDepth = 0;
    ProgramTable m_pageBaseline;             // the table with the page as ShowPage last left it
    std::optional<LineValues> m_copiedLine;  // 复制本行
    QTimer *m_editMenuUpdate = nullptr;
};

}  // namespace timer
