#pragma once

#include "network/LinkDispatcher.h"

#include <QHash>
#include <QHostAddress>
#include <QStringList>

// The game client's side of the master exchange: the entries of the master
// server's last list that are still to be probed, the probes open for them
// (at most three at a time, in the link's probe table), the single probe that
// checks one server, and the server-list entries made from their signed
// answers.
class MasterBrowser
{
public:
    static constexpr int maxListProbes = 3;

    explicit MasterBrowser(ConnectionAbstract &link) : link(link) {}

    // Probes one game server. The rest of a list is no longer probed, and
    // the open list probes can no longer make an entry.
    void requestServerInfo(const QHostAddress &address, int port);
    // Opens probes for the next entries of the list, up to three at a time;
    // says when the list is used up.
    void probeNextServer();
    // A master server's list: its entries that parse, to be probed.
    void takeList(const QString &content);
    // A probe's answer: an entry when its signature holds, and the probe ends.
    void serverInfo(ConnectionInfo *info, const QString &content, bool inProbeTable);
    // A list probe failed (its resends ran out, it timed out, its socket
    // failed) and is closed: the next entry is probed.
    void probeFailed(int connId);

    // The "address:port" a probe was opened for; empty when forgotten.
    QString probeTarget(int connId) const { return probeAddresses.value(connId); }
    const QStringList &remainingList() const { return serverList; }

private:
    ConnectionAbstract &link;
    QStringList serverList;
    QHash<int, QString> probeAddresses;
};

// A master or probe link: the master server's answers and the probed servers'
// information. Master answers count only from master links: a probed game
// server must not be able to feed the client a server list of its own. Each
// answer counts only for a request of its record that still waits for it
// (ReliableChannel::takeAnswer): one list, one result, one entry per request.
class MasterDispatch : public LinkDispatcher
{
public:
    explicit MasterDispatch(ConnectionAbstract &link) : LinkDispatcher(link), browser(link) {}

    bool receives(MessageTag tag) const override;
    void dispatch(const Sender &sender, MessageTag tag, const QString &content) override;

    void requestServerInfo(const QHostAddress &address, int port) override
    {
        browser.requestServerInfo(address, port);
    }
    void probeNextServer() override { browser.probeNextServer(); }
    void probeFailed(int connId) override { browser.probeFailed(connId); }

    const MasterBrowser &getBrowser() const { return browser; }

private:
    MasterBrowser browser;
};
