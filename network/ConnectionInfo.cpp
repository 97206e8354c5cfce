/*
 * Ties a peer record's timeout timer and its channel's resend timer to signals that carry the
 * connection id, so the link can tell which peer's timer fired.
 */
#include "network/ConnectionInfo.h"

ConnectionInfo::ConnectionInfo(int connId, QObject *parent) : QObject(parent), connId(connId)
{
    // Single-shot: each start of the timer reports at most one timeout.
    timeoutTimer.setSingleShot(true);
    connect(&timeoutTimer, &QTimer::timeout, this, &ConnectionInfo::processTimeout);
    connect(channel.getResendTimer(), &QTimer::timeout, this, &ConnectionInfo::processResend);
}

ConnectionInfo::~ConnectionInfo() = default;

void ConnectionInfo::processTimeout()
{
    Q_EMIT gotTimeout(connId);
}

void ConnectionInfo::processResend()
{
    Q_EMIT gotResend(connId);
}
