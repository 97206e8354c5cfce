/*
 * Builds and sends the link's control messages: the hello (CHI) and its answer (SHI), the ping
 * list (SPNG) and ping answer (CPNG), resend requests (BRES), and the disconnect (CDSC, SDSC) and
 * shutdown (SSHD) notices. Each method turns its numbers into decimal text joined by single
 * spaces. It then passes the tag and text to sendContent for one peer, to storeAndSend when the
 * message is to be kept for resending, or to sendToAll for every peer.
 */
#include "network/ConnectionAbstract.h"

namespace {

QString number(int value)
{
    return QString::number(value);
}

} // namespace

void ConnectionAbstract::sendHello(bool store, int connId, int clientId, int playerCount,
                                   int serverId, const QString &password)
{
    // Only a peer still in the pending table gets a hello; once it has been answered and moved on,
    // a late call sends nothing.
    if (!pendingTable.contains(connId))
        return;
    // Fields are space-separated with the password last, e.g. clientId 2, playerCount 1, serverId
    // 7 and password "pw" give "2 1 7 pw".
    const QString content = number(clientId) + QLatin1Char(' ') + number(playerCount) +
                            QLatin1Char(' ') + number(serverId) + QLatin1Char(' ') + password;
    if (store)
        storeAndSend(connId, QStringLiteral("CHI"), content);
    else
        sendContent(connId, false, QStringLiteral("CHI"), content);
}

void ConnectionAbstract::sendHelloAnswer(bool numbered, int connId, int value, bool host)
{
    ConnectionInfo *info = findConnection(connId);
    if (!info)
        return;
    // Only a non-negative value, which is the client id given to the peer, establishes it; a
    // refusal code is still sent but leaves the peer unestablished.
    if (value >= 0)
        establish(info);
    sendContent(connId, numbered, QStringLiteral("SHI"),
                number(value) + (host ? QStringLiteral(" T") : QStringLiteral(" F")));
}

void ConnectionAbstract::sendPinglist(bool numbered, const QList<int> &clientIds,
                                      const QList<int> &pings)
{
    // Restarting every established peer's ping clock at the broadcast is what the CPNG handler
    // later reads as that peer's round-trip time.
    for (ConnectionInfo *info : std::as_const(establishedTable))
        info->getPingClock().restart();
    QStringList fields;
    // Pairs stop at the shorter list, e.g. ids [1, 2] with pings [40] give "1 40".
    const qsizetype pairs = std::min(clientIds.size(), pings.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        fields.append(number(clientIds.at(i)));
        fields.append(number(pings.at(i)));
    }
    sendToAll(numbered, QStringLiteral("SPNG"), fields.join(QLatin1Char(' ')));
}

void ConnectionAbstract::sendPingAnswer(bool numbered)
{
    sendToAll(numbered, QStringLiteral("CPNG"), QStringLiteral("P"));
}

void ConnectionAbstract::sendResendRequest(bool numbered, int connId, int number)
{
    // The parameter named number hides the helper of the same name, so QString::number is called
    // directly.
    sendContent(connId, numbered, QStringLiteral("BRES"), QString::number(number));
}

void ConnectionAbstract::sendDisconnectRequest(bool numbered)
{
    sendToAll(numbered, QStringLiteral("CDSC"), QStringLiteral("D"));
}

void ConnectionAbstract::sendDisconnectNotice(bool numbered, int clientId)
{
    sendToAll(numbered, QStringLiteral("SDSC"), number(clientId));
}

void ConnectionAbstract::sendShutdown(bool numbered, int clientId)
{
    sendToAll(numbered, QStringLiteral("SSHD"), number(clientId));
}
