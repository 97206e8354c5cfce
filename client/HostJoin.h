#ifndef BRIKWERK_CLIENT_HOSTJOIN_H
#define BRIKWERK_CLIENT_HOSTJOIN_H

#include "client/ClientSession.h"
#include "client/ClientSettings.h"
#include "client/GuiState.h"
#include "network/ConnectionInterface.h"
#include "network/MasterSettings.h"
#include "network/Timing.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>

class MasterAddress;
class QHostInfo;
class ServerData;
class ServerHost;

// Looks a host name up in the background and hands the result to done in
// the receiver's thread; returns the lookup's id (as QHostInfo::lookupHost).
using HostLookup = std::function<int(const QString &name, QObject *receiver,
                                     std::function<void(const QHostInfo &)> done)>;

// From a menu choice to a connection attempt: hosting a game in a thread
// (ServerHost) and joining it over loopback, joining a server by address
// after a probe with the version and password checks, and the server list of
// the master server. It keeps the server to connect to; the Client makes the
// connection when connectRequested is raised. The Client forwards the other
// signals as its own.
class HostJoin : public QObject
{
    Q_OBJECT

public:
    // linksUp: whether a game link is up; timing: the hosted servers' (the
    // heartbeat aside, which master gives); lookupHost: the joins' name
    // lookups (empty: QHostInfo's).
    HostJoin(ClientSession &session, ClientSettings &settings, ConnectionInterface *masterLink,
             const MasterSettings &master, std::function<bool()> linksUp,
             const Timing &timing = Timing(), HostLookup lookupHost = HostLookup(),
             QObject *parent = nullptr);
    ~HostJoin() override;

    void host(const QString &name, int port, int maxPlayers, bool singleplayer, bool splitscreen,
              bool stats, bool usePassword, const QString &password);
    void join(bool splitscreen, const QString &address, bool saveAddress, const QString &password);
    void requestServerlist();
    void masterReached();
    void masterError();
    // Takes the entry over: the join's answer, or one for the server browser.
    void serverInfo(ServerData *server);

    // A server being started that no connection is under way to yet.
    bool isHostStarting() const;
    // Gives up a pending join; false when none was pending.
    bool abortJoin();
    void stopServer();
    // The program ends: the master link goes at once.
    void closeMasterLink();

    // The server of the next connection.
    QHostAddress serverAddress;
    int serverPort = 0;
    int serverId = -1;
    QString connectPassword;
    bool isJoinPending() const { return joinPending; }

Q_SIGNALS:
    void connectRequested();
    void displayError(QString message, bool leaveGame);
    void resetChat();
    void setGuiBaseState(GuiState state, QString message);
    void setGuiTopState(GuiState state, QString message);
    void setGuiLastState();
    void newServer(ServerData *server);
    void resultMasterserver(MasterserverResult result);

private:
    void hostListening(int port);
    void hostFailed(const QString &error);
    void openMasterLink();
    void probe();
    void cancelLookup();
    void reportAndReturn(const QString &message);

    ClientSession &session;
    ClientSettings &settings;
    ConnectionInterface *masterLink;
    MasterSettings master;
    std::function<bool()> linksUp;
    Timing timing;
    HostLookup lookupHost;
    MasterAddress *masterAddress;
    ServerHost *serverHost;
    bool joinPending = false;
    // A host name of a join being looked up.
    int lookupId = -1;
    // The hosted server listens and waits for the master server's answer.
    bool hostConnectPending = false;
    bool masterLinkOpen = false;
};

#endif
