#include "Waiting.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>

namespace support {

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // What has arrived already is taken at once; only then is there a
        // millisecond to wait.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (condition())
            break;
        pause(1);
    }
    return true;
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    // What was handed to deleteLater() meanwhile goes now, as in a real turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int freePort()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress::Any, 0))
            continue;
        QUdpSocket udp;
        if (udp.bind(QHostAddress::Any, tcp.serverPort(), QAbstractSocket::DontShareAddress))
            return tcp.serverPort();
    }
    return 0;
}

LoopbackPorts listenOnLoopback(QObject *parent)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const auto port = quint16(freePort());
        if (port == 0)
            continue;
        auto *listener = new QTcpServer(parent);
        auto *socket = new QUdpSocket(parent);
        if (listener->listen(QHostAddress::LocalHost, port) &&
            socket->bind(QHostAddress::LocalHost, port))
            return {port, listener, socket};
        delete listener;
        delete socket;
    }
    return {};
}

Timing fastTiming()
{
    // What a test waits for is shortened; the ping intervals, the peer
    // timeouts and the tick, which set the pace of a running game, are not.
    Timing timing;
    timing.resendInterval = 20;
    timing.registrationTimeout = 1000;
    timing.forcedDisconnect = 100;
    timing.countdownStep = 5;
    timing.heartbeat = 200;
    timing.shutdownGrace = 200;
    return timing;
}

Timing patientTiming()
{
    Timing timing;
    timing.serverPeerTimeout = 30000;
    timing.clientPeerTimeout = 30000;
    return timing;
}

} // namespace support
