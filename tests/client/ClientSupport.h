#pragma once

// Fixtures of the client tests: a Client on fake links brought into a given
// state, and a look at its private state.

#include "FakeLink.h"

#include "client/Client.h"
#include "client/HostJoin.h"
#include "client/SettingsWriter.h"
#include "support/Waiting.h"

#include <QFile>
#include <QHash>
#include <QHostInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class ClientInspector
{
public:
    // Waits for the settings writes queued so far and delivers their reports.
    static void flushSettings(Client &client)
    {
        client.settings->flush();
        QCoreApplication::sendPostedEvents(&client.settings->writes(), QEvent::MetaCall);
    }

    static void connectTo(Client &client, const QHostAddress &address, int port, int serverId,
                          const QString &password)
    {
        client.hostJoin->serverAddress = address;
        client.hostJoin->serverPort = port;
        client.hostJoin->serverId = serverId;
        client.hostJoin->connectPassword = password;
        client.connectToServer(address, port, serverId, password);
    }
    static ClientSession &session(Client &client) { return client.session; }
    static HostJoin *hostJoin(Client &client) { return client.hostJoin; }
    static ConnectionInterface *masterLink(Client &client) { return client.masterLink; }
    static int pendingAction(const Client &client) { return client.pendingAction; }
    static bool joinPending(const Client &client) { return client.hostJoin->isJoinPending(); }
    static void setSingleplayer(Client &client, bool value) { client.session.singleplayer = value; }
};

// Host names of joins answered from a table, later in the receiver's
// thread as the system's resolver answers: a long name can stand for
// loopback without the system knowing it. The names asked for are kept.
struct FakeResolver
{
    HostLookup lookup()
    {
        return [this](const QString &name, QObject *receiver,
                      std::function<void(const QHostInfo &)> done) {
            asked.append(name);
            QHostInfo info(nextId++);
            info.setHostName(name);
            if (names.contains(name)) {
                info.setAddresses({names.value(name)});
            } else {
                info.setError(QHostInfo::HostNotFound);
                info.setErrorString(QStringLiteral("Host not found"));
            }
            QTimer::singleShot(0, receiver, [done, info] { done(info); });
            return info.lookupId();
        };
    }

    QHash<QString, QHostAddress> names;
    QStringList asked;
    // Far from the ids of the system's lookups.
    int nextId = 1 << 24;
};

// A Client on real links in a scratch directory, with masterserver.ini and
// settings.ini written there when given, and its joins' names looked up by
// lookup when given. Its links and the servers it hosts run with timing: by
// default they wait long for a silent peer (support::patientTiming).
struct RealClient
{
    explicit RealClient(const QByteArray &masterIni = QByteArray(),
                        const QByteArray &settingsIni = QByteArray(),
                        HostLookup lookup = HostLookup(),
                        const Timing &timing = support::patientTiming())
        : client(environment(masterIni, settingsIni, std::move(lookup), timing))
    {
    }

    ClientEnvironment environment(const QByteArray &masterIni, const QByteArray &settingsIni,
                                  HostLookup lookup, const Timing &timing)
    {
        for (const auto &[name, content] :
             {std::pair{"masterserver.ini", masterIni}, std::pair{"settings.ini", settingsIni}}) {
            QFile file(dir.filePath(name));
            if (!content.isEmpty() && file.open(QIODevice::WriteOnly))
                file.write(content);
        }
        ClientEnvironment env;
        env.directory = dir.path();
        env.quit = [this](int code) { quits.append(code); };
        env.lookupHost = std::move(lookup);
        env.timing = timing;
        return env;
    }

    void connectTo(int port, const QString &password = QString())
    {
        ClientInspector::connectTo(client, QHostAddress(QHostAddress::LocalHost), port, -1,
                                   password);
    }

    QTemporaryDir dir;
    QList<int> quits;
    Client client;
};

// A Client on fake links in a scratch directory.
struct FakeClient
{
    explicit FakeClient(bool splitscreen = false, int tcpNoticeGraceMs = -1)
        : client(environment(tcpNoticeGraceMs))
    {
        ClientInspector::session(client).splitscreen = splitscreen;
    }

    // Through both hellos into the lobby, as client id `id`.
    void connect(int id = 0, bool host = false)
    {
        ClientInspector::connectTo(client, QHostAddress(QStringLiteral("10.0.0.1")), 27403, -1,
                                   QString());
        Q_EMIT fakes.tcp->connectionEstablished(id, host);
        Q_EMIT fakes.udp->connectionEstablished(id, host);
        QCOMPARE(client.getStatus(), GamePlayer::Connected);
    }

    // Hosts a local game (a real server in its thread) and connects to it on
    // the fake links, as its host with client id `id`.
    void hostLocal(int id = 0)
    {
        client.hostGame(QStringLiteral("Local"), 0, 2, true, false, false, false, QString());
        QTRY_VERIFY(!fakes.tcp->named(QStringLiteral("connectToServer")).isEmpty());
        Q_EMIT fakes.tcp->connectionEstablished(id, true);
        Q_EMIT fakes.udp->connectionEstablished(id, true);
        QCOMPARE(client.getStatus(), GamePlayer::Connected);
    }

    // A server's own hosted game runs (its thread, once asked to, may still be
    // ending); only meaningful while the Client is not connected.
    bool hostedServerRuns() { return ClientInspector::hostJoin(client)->isHostStarting(); }

    // A server player list of four slots: (client id, name, status) per entry.
    void list(const QList<std::tuple<int, QString, int>> &entries)
    {
        QList<int> ids;
        QStringList names;
        QList<int> colors;
        QList<int> status;
        for (const auto &[id, name, s] : entries) {
            ids << id;
            names << name;
            colors << 0;
            status << s;
        }
        Q_EMIT fakes.tcp->changedCPlayerlist(ids, names, colors, status);
    }

    ClientEnvironment environment(int tcpNoticeGraceMs)
    {
        ClientEnvironment env = fakes.environment(dir.path(), &quits);
        if (tcpNoticeGraceMs >= 0)
            env.tcpNoticeGraceMs = tcpNoticeGraceMs;
        return env;
    }

    QTemporaryDir dir;
    FakeLinks fakes;
    QList<int> quits;
    Client client;
};

// The (state, message) pairs of a spy on setGuiBaseState or setGuiTopState.
inline QList<QPair<int, QString>> guiStates(const QSignalSpy &spy)
{
    QList<QPair<int, QString>> result;
    for (const QList<QVariant> &arguments : spy)
        result.append({arguments.at(0).toInt(), arguments.at(1).toString()});
    return result;
}

inline QStringList firstStrings(const QSignalSpy &spy, int index = 0)
{
    QStringList result;
    for (const QList<QVariant> &arguments : spy)
        result.append(arguments.at(index).toString());
    return result;
}
