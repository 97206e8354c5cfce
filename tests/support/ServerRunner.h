#pragma once

// The dedicated server program on a free loopback port, in a scratch working
// directory, for tools and tests that need no Qt Test.

#include "Waiting.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace soak {

using support::freePort;
using support::pause;
using support::waitUntil;

// Kilobytes of resident memory of a process (VmRSS); -1 when unknown.
qint64 residentKilobytes(qint64 pid);

class ServerRunner
{
public:
    ServerRunner() = default;
    ~ServerRunner();
    ServerRunner(const ServerRunner &) = delete;
    ServerRunner &operator=(const ServerRunner &) = delete;

    // Writes server.ini (the extra settings go into [Dedicated]) and starts
    // the program until it reports its port; a port taken meanwhile gets
    // another try. Returns the port, 0 on failure.
    int start(const QString &program, const QByteArray &extraSettings = QByteArray());

    // The working directory, for more files before start() (masterserver.ini).
    QString directory() const { return dir.path(); }
    // Console lines so far, without their timestamps.
    QStringList lines();
    qint64 pid() const { return process.processId(); }
    bool isRunning() const { return process.state() == QProcess::Running; }
    // SIGTERM, then the exit code (-1 when it did not end normally in time).
    int terminate();

private:
    QTemporaryDir dir;
    QProcess process;
    QByteArray buffer;
};

} // namespace soak
