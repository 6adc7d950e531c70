/*
 * Runs the project's tools as child processes for tests. ToolProcess owns one QProcess: start
 * launches it and feeds standard input, waitForOutput and finish collect output, and the
 * destructor kills a process still running. Standard output accumulates in m_out across
 * waitForOutput and finish, so text already read while waiting still appears in the final result.
 * runTool wraps one complete run and applies the environment, the output file and, on Unix, a file
 * size limit before starting.
 */
#include "support/toolprocess.h"

#include <QElapsedTimer>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace timer {

namespace {

QString text(const QByteArray &bytes)
{
    QString s = QString::fromUtf8(bytes);
#ifdef Q_OS_WIN
    // Lets expected output be written with \n on every platform.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
#endif
    return s;
}

}  // namespace

QString toolPath(const QString &name)
{
    // TOOLS_BIN_DIR is a string-literal macro, joined to "/" at compile time.
    return QStringLiteral(TOOLS_BIN_DIR "/") + name;
}

QString describe(const ToolResult &r)
{
    return QStringLiteral("exit %1\n--- stdout\n%2--- stderr\n%3").arg(r.code).arg(r.out, r.err);
}

ToolProcess::ToolProcess(const QStringList &args, const QString &name)
{
    m_process.setProgram(toolPath(name));
    m_process.setArguments(args);
}

ToolProcess::~ToolProcess()
{
    // Kills and waits, bounded, so the QProcess is never destroyed around a live child.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

bool ToolProcess::start(const QByteArray &input, bool closeInput)
{
    m_process.start();
    // If the process fails to start within 5 s, nothing is written and false is returned.
    if (!m_process.waitForStarted(5000)) return false;
    if (!input.isEmpty()) m_process.write(input);
    // Closing stdin lets a tool that reads to end of input finish. Passing closeInput false keeps
    // the channel open for interactive use.
    if (closeInput) m_process.closeWriteChannel();
    return true;
}

bool ToolProcess::waitForOutput(const QString &wanted, int count, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        m_out += m_process.readAllStandardOutput();
        // The whole buffer is decoded on each pass, so a wanted text split across two reads still
        // counts.
        if (text(m_out).count(wanted) >= count) return true;
        // The check comes after reading, so output that arrived just before the process exited is
        // still counted.
        if (clock.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning) return false;
        m_process.waitForReadyRead(100);
    }
}

ToolResult ToolProcess::finish(int timeoutMs)
{
    ToolResult r;
    if (!m_process.waitForFinished(timeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(2000);
        // A timeout gives -2; a crash gives -3 below.
        r.code = -2;
    } else {
        r.code = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -3;
    }
    m_out += m_process.readAllStandardOutput();
    r.out = text(m_out);
    r.err = text(m_process.readAllStandardError());
    return r;
}

ToolResult runTool(const ToolRun &how)
{
    ToolProcess tool(how.args, how.tool);
    QProcess &process = tool.process();
    process.setProcessEnvironment(how.env);
    if (!how.stdoutFile.isEmpty()) process.setStandardOutputFile(how.stdoutFile);
#ifdef Q_OS_UNIX
    if (how.fileSizeLimit > 0) {
        const rlim_t limit = rlim_t(how.fileSizeLimit);
        // The modifier runs in the child before exec. It lowers only the soft file size limit and
        // keeps the hard limit that getrlimit returned.
        process.setChildProcessModifier([limit] {
            rlimit small{};
            ::getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = limit;
            ::setrlimit(RLIMIT_FSIZE, &small);
        });
    }
#endif
    // When start fails, the default result is returned, with code -1.
    if (!tool.start(how.input)) return ToolResult{};
    return tool.finish(how.timeoutMs);
}

ToolResult runTool(const QStringList &args, const QByteArray &input)
{
    ToolRun how;
    how.args = args;
    how.input = input;
    return runTool(how);
}

}  // namespace timer
