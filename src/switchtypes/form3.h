#pragma once
// Form3 "输入开关类型设置": the window in which the switch type of each input
// X1..X8 is chosen (F leading edge, B trailing edge, L low level, H high level).
//
// The window knows nothing of the main window but its eight switch-type boxes
// Combo9(0)..Combo9(7): it presets its lists from their texts when it is made
// and writes the chosen letters back into them on "保存". From there the
// letters reach InputTypes at the main window's next StorePage.
//
// A fresh Form3 is made for every press of Command14 and discarded when it
// closes. Its 200 ms Timer1 redraws the indicator boxes and shows the save
// confirmation one tick after a save. Message boxes go through the seam, so
// the window can be driven in tests without a nested event loop.

#include <QDialog>
#include <QGroupBox>

#include <array>
#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace timer {

class MessageBoxes;

constexpr int SwitchRowCount = 8;  // inputs X1..X8

// The frame "开关类型设置" that holds the eight rows: it draws the lines between
// the rows and the four small waveforms beside the column headers.
class SwitchTypeFrame : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;
    // Where the waveform of indicator column c (0 F, 1 B, 2 L, 3 H) is drawn,
    // in the frame's coordinates.
    static QRect waveformRect(int column);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class Form3 : public QDialog {
    Q_OBJECT

public:
    using MainTypeBoxes = std::array<QComboBox *, SwitchRowCount>;

    // Loads the window: state 1, lists filled and preset from mainBoxes, timer
    // started. Neither mainBoxes nor messages is owned.
    Form3(const MainTypeBoxes &mainBoxes, MessageBoxes *messages, QWidget *parent = nullptr);
    ~Form3() override;

    // 1: opened, nothing saved; 3: saved, confirmation still to come; 0: saved
    // and confirmed.
    int saveState() const { return SwitchTypeSaveState; }

    void save();  // Command2 "保存"
    void tick();  // Timer1, every 200 ms

    // The escape key takes the same road as the close box and "退出".
    void reject() override;

    // ---- controls, named as on the form; arrays indexed by input row 0..7 ----
    std::array<QComboBox *, SwitchRowCount> Combo1{};
    // Indicator[0] is Text1 (前沿) .. Indicator[3] is Text4 (高电平).
    std::array<std::array<QLineEdit *, SwitchRowCount>, 4> Indicator{};
    QPushButton *Command1 = nullptr;  // "退出"
    QPushButton *Command2 = nullptr;  // "保存"
    QTimer *Timer1 = nullptr;
    SwitchTypeFrame *Frame1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();

    MainTypeBoxes m_mainBoxes;
    MessageBoxes *m_messages = nullptr;
    uint8_t SwitchTypeSaveState = 1;
    bool m_closeApproved = false;  // the close question was passed
};

}  // namespace timer
