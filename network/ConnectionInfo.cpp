#include "network/ConnectionInfo.h"

ConnectionInfo::ConnectionInfo(int connId, QObject *parent) : QObject(parent), connId(connId)
{
    timeoutTimer.setSingleShot(true);
    resendTimer.setSingleShot(false);
    connect(&timeoutTimer, &QTimer::timeout, this, &ConnectionInfo::processTimeout);
    connect(&resendTimer, &QTimer::timeout, this, &ConnectionInfo::processResend);
}

ConnectionInfo::~ConnectionInfo() = default;

void ConnectionInfo::addSentMessage(const ConnectionMessage &message)
{
    while (sentMessages.size() >= maxSentMessages)
        sentMessages.removeFirst();
    sentMessages.append(message);
}

void ConnectionInfo::processTimeout()
{
    Q_EMIT gotTimeout(connId);
}

void ConnectionInfo::processResend()
{
    Q_EMIT gotResend(connId);
}
