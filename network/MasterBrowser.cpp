#include "network/MasterBrowser.h"

#include "network/ConnectionAbstract.h"
#include "network/ServerData.h"

#include <QPointer>

void MasterBrowser::requestServerInfo(const QHostAddress &address, int port)
{
    const int connId = link.connectToMasterserver(address, port);
    ConnectionInfo *info = link.findConnection(connId);
    serverList.clear();
    probeAddresses.clear();
    if (!info)
        return;
    probeAddresses.insert(connId, MasterProtocol::addressPortText(address, port));
    info->setServerProbe(true);
    info->getPingClock().start();
    link.sendServerInfoRequest(true, connId);
}

void MasterBrowser::probeNextServer()
{
    while (!serverList.isEmpty()) {
        const QString entry = serverList.takeFirst();
        QHostAddress address;
        int port = 0;
        if (!MasterProtocol::parseAddressPort(entry, &address, &port))
            continue;
        const int connId = link.connectToMasterserver(address, port);
        ConnectionInfo *info = link.makeProbe(connId);
        if (!info)
            continue;
        probeAddresses.insert(connId, entry);
        info->getPingClock().start();
        link.sendServerInfoRequest(true, connId);
        if (link.probeCount() >= maxListProbes)
            return;
    }
    // A probe that fails inside a write comes here from within a send call.
    link.emitSafely(
        [this] { Q_EMIT link.masterserverResult(-1, MasterserverResult::ListExhausted); });
}

void MasterBrowser::takeList(const QString &content)
{
    serverList = MasterProtocol::parseServerList(content);
    // With three list probes open, those that finish take the next entries:
    // a repeated list never opens more than three at a time.
    if (link.probeCount() < maxListProbes)
        probeNextServer();
}

void MasterBrowser::serverInfo(ConnectionInfo *info, const QString &content, bool inProbeTable)
{
    const std::optional<MasterProtocol::ServerInfo> server =
        MasterProtocol::readServerInfo(content, link.getSigningSuffix());
    if (!server)
        return; // the stored request keeps being repeated
    // Only a record that asked for it takes it (a probe; not a master link).
    if (!info->getChannel().takeAnswer(MessageTag::CIN))
        return;

    const int connId = info->getConnId();

    QHostAddress address;
    int port = 0;
    const QString target = probeAddresses.value(connId);
    if (MasterProtocol::parseAddressPort(target, &address, &port)) {
        const QString addressText = target.left(target.lastIndexOf(QLatin1Char(':')));
        const int ping = info->getPingClock().isValid()
                             ? int(qMin<qint64>(info->getPingClock().elapsed(), 999999))
                             : ConnectionAbstract::unansweredPing;
        auto *entry = new ServerData(server->version, addressText, server->name, port,
                                     server->ranked, server->usePassword, server->players,
                                     server->maxPlayers, ping, QString(), &link);
        const QPointer<ConnectionAbstract> self(&link);
        link.announceServer(info->getClientId(), entry);
        if (!self)
            return;
    }

    // A receiver may have closed connections and opened new ones that reuse
    // this id: close only the record that answered.
    if (link.findConnection(connId) == info)
        link.closeConnection(connId);
    if (inProbeTable)
        probeNextServer();
}

void MasterBrowser::probeFailed(int connId)
{
    probeAddresses.remove(connId);
    probeNextServer();
}

namespace {

// The request that a master server's answer answers.
MessageTag requestOf(MessageTag answer)
{
    switch (answer) {
    case MessageTag::MTS:
        return MessageTag::CTS;
    case MessageTag::MLS:
        return MessageTag::CLS;
    case MessageTag::MON:
        return MessageTag::SON;
    case MessageTag::MOF:
        return MessageTag::SOF;
    default:
        return MessageTag::Undefined;
    }
}

} // namespace

bool MasterDispatch::receives(MessageTag tag) const
{
    switch (tag) {
    case MessageTag::MTS:
    case MessageTag::MLS:
    case MessageTag::MON:
    case MessageTag::MOF:
    case MessageTag::SIN:
        return true;
    default:
        return false;
    }
}

void MasterDispatch::dispatch(const Sender &sender, MessageTag tag, const QString &content)
{
    ConnectionInfo *info = sender.info;
    if (tag == MessageTag::SIN) {
        browser.serverInfo(info, content, sender.probe);
        return;
    }
    if (sender.probe || info->isServerProbe())
        return;
    // One answer per request: a master server answers every repeat of it
    // that reached it, and those answers come after the first when it is
    // slower than the resend interval; a hostile one sends lists unasked.
    // Neither may report a result again or have the list probed again.
    if (!info->getChannel().takeAnswer(requestOf(tag)))
        return;
    const int clientId = info->getClientId();
    if (tag == MessageTag::MTS) {
        Q_EMIT link.masterserverOnline(clientId);
    } else if (tag == MessageTag::MLS) {
        if (content.section(QLatin1Char(' '), 0, 0).isEmpty()) {
            Q_EMIT link.masterserverResult(clientId, MasterserverResult::NoServers);
            return;
        }
        const QPointer<ConnectionAbstract> self(&link);
        Q_EMIT link.masterserverResult(clientId, MasterserverResult::ServersFound);
        if (self)
            browser.takeList(content);
    }
}
