#pragma once
// The project's command-line tools (timerctl, vcontroller) run as processes
// from the build's bin/ folder: every wait is bounded, and a process still
// running when its ToolProcess goes away is killed.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace timer {

// What a tool did: its exit code (-1: it did not start, -2: it hung and was
// killed, -3: it crashed) and its two outputs. On Windows a console program
// ends its lines with CR LF; they are read as LF.
struct ToolResult {
    int code = -1;
    QString out;
    QString err;
};

// bin/<name> of the build.
QString toolPath(const QString &name);
// The result as a failing test shows it.
QString describe(const ToolResult &r);

class ToolProcess {
public:
    // bin/<name> with these arguments.
    explicit ToolProcess(const QStringList &args, const QString &name = QStringLiteral("timerctl"));
    ~ToolProcess();
    ToolProcess(const ToolProcess &) = delete;
    ToolProcess &operator=(const ToolProcess &) = delete;

    // To set the environment, the working folder or the output files first.
    QProcess &process() { return m_process; }
    bool start(const QByteArray &input = {}, bool closeInput = true);
    // Reads standard output until it holds `text` `count` times.
    bool waitForOutput(const QString &text, int count, int timeoutMs);
    // The bound is for a tool that hangs: far above what a run takes on a busy
    // machine under the sanitizers (a PDF there takes many seconds).
    ToolResult finish(int timeoutMs = 120000);

private:
    QProcess m_process;
    QByteArray m_out;
};

// One run from start to end.
struct ToolRun {
    // Explicit, so that runTool({"show", file}) is a list of arguments.
    explicit ToolRun(const QStringList &args_ = {}) : args(args_) {}
    QString tool = QStringLiteral("timerctl");
    QStringList args;
    QString stdoutFile;        // standard output goes here when set
    QByteArray input;          // standard input
    qint64 fileSizeLimit = 0;  // the tool's file size limit when set (Unix)
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    int timeoutMs = 120000;
};
ToolResult runTool(const ToolRun &how);
ToolResult runTool(const QStringList &args, const QByteArray &input = {});

}  // namespace timer
