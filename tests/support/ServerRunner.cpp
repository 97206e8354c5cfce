/*
 * Runs the dedicated server program as a child process in a scratch directory and reads its
 * console output. start() writes server.ini with a chosen port, launches the program and polls
 * lines() until the server's start message names that port or the process ends, trying a fresh
 * port up to five times. lines() drains standard output into a growing buffer and returns every
 * nonempty line with its leading timestamp cut off. terminate() signals the process, waits, then
 * drains the output once more. residentKilobytes reads a process's VmRSS from /proc.
 */
#include "ServerRunner.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>

#include <csignal>
#include <sys/prctl.h>

namespace soak {

// Scans /proc/<pid>/status for the VmRSS line. For a line like "VmRSS:   1234 kB", the text after
// the six-character label is trimmed and split on spaces, giving 1234. Returns -1 when the file
// cannot be opened, the line is absent or the number does not parse.
qint64 residentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith("VmRSS:"))
            continue;
        bool ok = false;
        const qint64 value = line.mid(6).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? value : -1;
    }
    return -1;
}

ServerRunner::~ServerRunner()
{
    // Kill rather than terminate, since the runner is going away and must not leave a server
    // behind; the wait is bounded at five seconds.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

int ServerRunner::start(const QString &program, const QByteArray &extraSettings)
{
    if (!dir.isValid())
        return 0;
    process.setWorkingDirectory(dir.path());
    // Sanitizer reports and warnings reach whoever runs us.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server goes with its starter, however that ends.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // A port that freePort() found free can be taken before the server binds it. A server that
    // exits instead of reporting its port is reaped, and the loop tries another port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = freePort();
        {
            QFile ini(dir.filePath(QStringLiteral("server.ini")));
            if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return 0;
            ini.write("[Dedicated]\nGeneral\\Port=" + QByteArray::number(port) + '\n' +
                      extraSettings);
        }
        // Without this, output from an earlier failed attempt would still be matched by lines().
        buffer.clear();
        process.start(program, {});
        if (!process.waitForStarted(5000))
            return 0;
        const QString started = QStringLiteral(" started at port %1.").arg(port);
        // Each poll of lines() reads the process's output as a side effect, so it sees what
        // arrived since the last poll. The wait also ends as soon as the process has exited.
        waitUntil(
            [&] {
                for (const QString &line : lines()) {
                    if (line.startsWith(QLatin1String("Starting server '")) &&
                        line.endsWith(started))
                        return true;
                }
                return process.state() == QProcess::NotRunning;
            },
            10000);
        // A process still running is returned as started. One that ended is reaped before the next
        // attempt.
        if (process.state() == QProcess::Running)
            return port;
        process.waitForFinished(5000);
    }
    return 0;
}

QStringList ServerRunner::lines()
{
    // The buffer keeps everything read so far, so each call reparses the whole output and returns
    // all lines since start(), not only new ones.
    buffer += process.readAllStandardOutput();
    static const QRegularExpression stamp(
        QStringLiteral(R"(^\[\d\d\.\d\d\.\d{4}, \d\d:\d\d:\d\d\] )"));
    QStringList result;
    for (const QByteArray &raw : buffer.split('\n')) {
        if (raw.isEmpty())
            continue;
        const QString line = QString::fromUtf8(raw);
        const auto match = stamp.match(line);
        // Lines without the timestamp prefix are kept unchanged.
        result.append(match.hasMatch() ? line.mid(match.capturedLength()) : line);
    }
    return result;
}

int ServerRunner::terminate()
{
    if (process.state() == QProcess::NotRunning)
        return -1;
    process.terminate();
    if (!process.waitForFinished(10000))
        return -1;
    // Drains the final output, so lines() called after termination still holds what the server
    // printed while shutting down.
    lines();
    // A crash or death by signal gives -1, the same as a timeout.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace soak
