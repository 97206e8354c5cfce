/*
 * Stands in for the Client's network links in tests. Each FakeLink override appends one text line
 * to calls instead of sending anything. FakeLinks hands such links to the Client through
 * ClientEnvironment's linkFactory and keeps a pointer for each link kind. A test reads calls, take
 * or named to check what the Client asked for, and emits the link's signals itself to play the
 * server. Each recorded line is the operation's name followed by its arguments, separated by
 * spaces, with booleans written as T or F and integer lists joined by commas.
 */
#pragma once

// A link that sends nothing: it records each operation the Client calls, and
// a test raises the link's signals itself to play the server's part.

#include "client/Client.h"
#include "network/ConnectionInterface.h"

#include <QList>
#include <QStringList>

class FakeLink : public ConnectionInterface
{
public:
    // The base is built with fixed arguments; parent owns the link.
    explicit FakeLink(QObject *parent)
        : ConnectionInterface(QString(), 4, false, false, 0, false, -1, false, QString(), 0, parent)
    {}

    // One entry per call: the operation's name and its arguments.
    QStringList calls;
    // Returns the calls so far and leaves calls empty, so the next check sees only what follows.
    QStringList take() { return std::exchange(calls, {}); }
    QStringList named(const QString &operation) const
    {
        QStringList result;
        for (const QString &call : calls) {
            // Matching the exact name, or the name plus a space, keeps named("sendPlayers") from
            // also returning "sendPlayerlist" lines.
            if (call == operation || call.startsWith(operation + QLatin1Char(' ')))
                result.append(call);
        }
        return result;
    }

    // The comma operator records the call, then returns 0.
    int acceptConnection(qintptr) override { return record("acceptConnection"), 0; }
    int connectToMasterserver(const QHostAddress &address, int port) override
    {
        record("connectToMasterserver", {address.toString(), QString::number(port)});
        return 0;
    }
    int connectToServer(const QHostAddress &address, int port, int playerCount, int serverId,
                        const QString &password, int clientId) override
    {
        record("connectToServer",
               {address.toString(), QString::number(port), QString::number(playerCount),
                QString::number(serverId), password, QString::number(clientId)});
        return 0;
    }
    void reportPacketLoss() override { record("reportPacketLoss"); }
    void disconnectClient(int clientId, bool immediately) override
    {
        record("disconnectClient", {QString::number(clientId), flag(immediately)});
    }
    void requestServerInfo(const QHostAddress &address, int port) override
    {
        record("requestServerInfo", {address.toString(), QString::number(port)});
    }
    void sendPlayers(bool numbered, const QStringList &names, const QList<int> &colors,
                     const QList<int> &status) override
    {
        // With numbered false, names a and b, colors 0 and 0, and status 1 and 2, the line
        // recorded is "sendPlayers F a,b 0,0 1,2".
        record("sendPlayers",
               {flag(numbered), names.join(QLatin1Char(',')), numbers(colors), numbers(status)});
    }
    void sendPlayerlist(bool, const QList<int> &, const QStringList &, const QList<int> &,
                        const QList<int> &) override
    {
        // Only the operation name is recorded here; the arguments are dropped.
        record("sendPlayerlist");
    }
    void sendChatMessage(bool numbered, int playerNr, const QString &message) override
    {
        record("sendChatMessage", {flag(numbered), QString::number(playerNr), message});
    }
    void relayChatMessage(bool, int, const QString &) override { record("relayChatMessage"); }
    void sendKickRequest(bool numbered, int clientId) override
    {
        record("sendKickRequest", {flag(numbered), QString::number(clientId)});
    }
    void sendKickNotice(bool, int) override { record("sendKickNotice"); }
    void sendStartRequest(bool numbered) override { record("sendStartRequest", {flag(numbered)}); }
    void sendGameStart(bool, int, int, int) override { record("sendGameStart"); }
    void sendRestartRequest(bool numbered) override
    {
        record("sendRestartRequest", {flag(numbered)});
    }
    void sendGameRestart(bool, int) override { record("sendGameRestart"); }
    void sendGameState(bool, int, int, bool, int, const QString &, const QByteArray &,
                       const QList<GameBlock *> &) override
    {
        record("sendGameState");
    }
    void sendInput(bool numbered, const QList<int> &input) override
    {
        record("sendInput", {flag(numbered), numbers(input)});
    }
    void sendNewBlock(bool, GameBlock *) override { record("sendNewBlock"); }
    void sendMoveBlocks(bool, const QList<GameBlock *> &, const QList<int> &) override
    {
        record("sendMoveBlocks");
    }
    void sendMergeBlocks(bool, const QList<GameBlock *> &) override { record("sendMergeBlocks"); }
    void sendPauseRequest(bool numbered) override { record("sendPauseRequest", {flag(numbered)}); }
    void sendGamePause(bool, int, int) override { record("sendGamePause"); }
    void sendGameOver(bool, int, int, const QString &) override { record("sendGameOver"); }
    void sendServerOnline(bool, int) override { record("sendServerOnline"); }
    void sendServerOffline(bool, int) override { record("sendServerOffline"); }
    void checkMasterserver(bool store) override { record("checkMasterserver", {flag(store)}); }
    void requestServerlist(bool store) override { record("requestServerlist", {flag(store)}); }

private:
    static QString flag(bool value) { return value ? QStringLiteral("T") : QStringLiteral("F"); }
    static QString numbers(const QList<int> &values)
    {
        QStringList texts;
        for (int value : values)
            texts.append(QString::number(value));
        // An empty list gives an empty string, so sendInput with no input records "sendInput F "
        // with a trailing space.
        return texts.join(QLatin1Char(','));
    }
    void record(const char *operation, const QStringList &arguments = {})
    {
        QString call = QLatin1String(operation);
        // A call without arguments is recorded as the bare name, which named matches exactly.
        if (!arguments.isEmpty())
            call += QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
        calls.append(call);
    }
};

// The three fake links of one Client, in the order the Client makes them.
struct FakeLinks
{
    FakeLink *tcp = nullptr;
    FakeLink *udp = nullptr;
    FakeLink *master = nullptr;

    ClientEnvironment environment(const QString &directory, QList<int> *quits)
    {
        ClientEnvironment env;
        env.directory = directory;
        // Each link the Client makes is kept under its kind; a later link of the same kind
        // replaces the pointer, which then names the newest one.
        env.linkFactory = [this](ClientEnvironment::LinkKind kind, QObject *parent) {
            auto *link = new FakeLink(parent);
            switch (kind) {
            case ClientEnvironment::LinkKind::GameTcp:
                tcp = link;
                break;
            case ClientEnvironment::LinkKind::GameUdp:
                udp = link;
                break;
            case ClientEnvironment::LinkKind::Master:
                master = link;
                break;
            }
            return link;
        };
        // Exit codes are appended to *quits, so that list must outlive the Client.
        env.quit = [quits](int code) { quits->append(code); };
        return env;
    }
};
