// Where timerctl's text goes: on a Windows console as UTF-16 through the
// console itself, so that Chinese reads right whatever the console's code
// page; redirected to a file, as UTF-8 bytes.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QtTest>
#include <cstdio>
#include <memory>

#include "console.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace timerctl;

class TestConsole : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void redirectedTextIsUtf8();
    void consoleGetsTheCharacters_data();
    void consoleGetsTheCharacters();
    void timerctlOnTheConsole_data();
    void timerctlOnTheConsole();
};

namespace {

const QString Chinese = QStringLiteral("设置数据已处理完毕，可以下载数据！");

#ifdef Q_OS_WIN
// The console's screen buffer. A test whose output goes to a file (under
// Wine: always) gets a console of its own; Wine shows one as a window, so
// scripts/windows/test.sh gives this program a display.
HANDLE consoleScreen()
{
    // Asked once per row: a console that did not come up is not waited for again.
    static bool unavailable = false;
    if (unavailable) return INVALID_HANDLE_VALUE;
    DWORD mode = 0;
    HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen != INVALID_HANDLE_VALUE && GetConsoleMode(screen, &mode)) return screen;
    if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
    // Wine attaches a console without a screen to a program started with its
    // output in a file: a new one replaces it.
    FreeConsole();
    if (!AllocConsole()) return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Wine's console window may take a while to come up on a busy machine:
    // its screen answers once it is there.
    QDeadlineTimer deadline(30000);
    do {
        screen =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
        if (screen != INVALID_HANDLE_VALUE && GetConsoleMode(screen, &mode)) return screen;
        if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    unavailable = true;
    return INVALID_HANDLE_VALUE;
}

COORD cursorOf(HANDLE screen)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen, &info);
    return info.dwCursorPosition;
}

// The characters shown from `from` up to the cursor, the rows joined.
QString shownSince(HANDLE screen, COORD from)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen, &info)) return QString();
    const int cells =
        (info.dwCursorPosition.Y - from.Y) * info.dwSize.X + (info.dwCursorPosition.X - from.X);
    if (cells <= 0) return QString();
    std::wstring text(size_t(cells), L' ');
    DWORD read = 0;
    if (!ReadConsoleOutputCharacterW(screen, text.data(), DWORD(cells), from, &read))
        return QString();
    text.resize(read);
    return QString::fromStdWString(text);
}

// The test's output goes to a file: the console starts at a fresh row.
void freshRow(HANDLE screen)
{
    DWORD written = 0;
    WriteConsoleW(screen, L"\r\n", 2, &written, nullptr);
}
#endif

}  // namespace

// Redirected (a file here; a pipe is the same), the streams carry UTF-8.
void TestConsole::redirectedTextIsUtf8()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    QVERIFY(file);
    QVERIFY(!isTerminal(file));
    {
        const std::unique_ptr<QIODevice> device = openStandardStream(file);
        QVERIFY(device);
        QTextStream out(device.get());
        out << Chinese << '\n';
        out.flush();
        QCOMPARE(out.status(), QTextStream::Ok);
    }
    std::fclose(file);
    QFile back(path);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), (Chinese + QLatin1Char('\n')).toUtf8());
}

void TestConsole::consoleGetsTheCharacters_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");  // the UTF-8 handed over, write by write
    QTest::addColumn<QString>("shown");
    const QByteArray utf8 = Chinese.toUtf8();
    QTest::newRow("a Chinese line") << QList<QByteArray>{utf8} << Chinese;
    // "设" is three bytes: the first one alone shows nothing yet.
    QTest::newRow("a character split between two writes")
        << QList<QByteArray>{utf8.left(1), utf8.mid(1)} << Chinese;
    QTest::newRow("every byte on its own") << [&] {
        QList<QByteArray> bytes;
        for (char ch : utf8) bytes.append(QByteArray(1, ch));
        return bytes;
    }() << Chinese;
    const QString path = QStringLiteral("已将程序表导出到 C:\\用户\\表格 1.csv");
    QTest::newRow("a path with blanks") << QList<QByteArray>{path.toUtf8()} << path;
}

void TestConsole::consoleGetsTheCharacters()
{
#ifndef Q_OS_WIN
    QSKIP("a console screen to read back is a Windows matter; a Unix terminal takes UTF-8");
#else
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QString, shown);
    const HANDLE screen = consoleScreen();
    if (screen == INVALID_HANDLE_VALUE)
        QSKIP("no console with a screen buffer here (under Wine: no display)");
    freshRow(screen);
    const std::unique_ptr<QIODevice> device = openConsoleHandle(screen);
    QVERIFY(device);
    const COORD start = cursorOf(screen);
    for (const QByteArray &bytes : writes) QCOMPARE(device->write(bytes), qint64(bytes.size()));
    QCOMPARE(shownSince(screen, start), shown);
    CloseHandle(screen);
#endif
}

// timerctl.exe itself: a line on the console reads as written, whatever the
// console's code page; the same run redirected writes UTF-8.
void TestConsole::timerctlOnTheConsole_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("toError");  // the text is on standard error
    QTest::addColumn<QString>("expected");
    QTest::newRow("a check that passes, on standard output")
        << QStringList{QStringLiteral("check"), QStringLiteral(TEST_DATA_DIR "/cleared.bin")}
        << false << Chinese;
    QTest::newRow("a usage error, on standard error")
        << QStringList{QStringLiteral("check")} << true
        << QStringLiteral("用法错误：需要至少一个设置文件");
}

void TestConsole::timerctlOnTheConsole()
{
#ifndef Q_OS_WIN
    QSKIP("Windows consoles only; tst_timerctl_outputs runs timerctl on Unix");
#else
    QFETCH(QStringList, args);
    QFETCH(bool, toError);
    QFETCH(QString, expected);
    const QString program = QStringLiteral(TOOLS_BIN_DIR "/timerctl.exe");
    if (!QFileInfo::exists(program)) QSKIP("timerctl.exe is not built");
    const HANDLE screen = consoleScreen();
    if (screen == INVALID_HANDLE_VALUE)
        QSKIP("no console with a screen buffer here (under Wine: no display)");
    SetHandleInformation(screen, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    // A code page that cannot show Chinese: text sent as bytes would be garbled.
    const UINT codePage = GetConsoleOutputCP();
    SetConsoleOutputCP(437);

    QTemporaryDir dir;
    const auto run = [&](HANDLE output) {
        QString line = QLatin1Char('"') + QDir::toNativeSeparators(program) + QLatin1Char('"');
        for (const QString &arg : args)
            line += QStringLiteral(" \"") + QDir::toNativeSeparators(arg) + QLatin1Char('"');
        std::wstring command = line.toStdWString();
        STARTUPINFOW start{};
        start.cb = sizeof(start);
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        start.hStdOutput = toError ? screen : output;
        start.hStdError = toError ? output : screen;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                            &start, &process))
            return false;
        const bool ended = WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return ended;
    };

    freshRow(screen);
    const COORD start = cursorOf(screen);
    QVERIFY(run(screen));
    const QString onScreen = shownSince(screen, start);
    QVERIFY2(onScreen.contains(expected), qPrintable(onScreen));

    const QString path = dir.filePath(QStringLiteral("redirected.txt"));
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE file =
        CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                    GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    QVERIFY(file != INVALID_HANDLE_VALUE);
    const bool ran = run(file);
    CloseHandle(file);
    QVERIFY(ran);
    QFile back(path);
    QVERIFY(back.open(QIODevice::ReadOnly));
    const QByteArray bytes = back.readAll();
    QVERIFY2(bytes.contains(expected.toUtf8()), bytes.constData());

    SetConsoleOutputCP(codePage);
    CloseHandle(screen);
#endif
}

QTEST_MAIN(TestConsole)
#include "tst_console.moc"
