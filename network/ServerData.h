#pragma once

#include <QObject>
#include <QString>
#include <QTime>

// One entry of the server list: what a game server said about itself in its
// signed server information, with the address and port it was reached at and
// the round trip of the probe.
class ServerData : public QObject
{
    Q_OBJECT

public:
    ServerData(const QString &version, const QString &address, const QString &name, int port,
               bool ranked, bool usePassword, int players, int maxPlayers, int ping,
               const QString &timeText, QObject *parent);

    bool usesPassword() const { return usePassword; }
    bool isRanked() const { return ranked; }
    QString getVersion() const { return version; }
    QString getName() const { return name; }
    QString getAddress() const { return address; }
    int getPort() const { return port; }
    int getPlayers() const { return players; }
    bool isEmpty() const { return players == 0; }
    bool isFull() const { return players == maxPlayers; }
    int getMaxPlayers() const { return maxPlayers; }
    int getPing() const { return ping; }
    QTime getTime() const { return time; }
    bool hasSameVersion() const;
    QString getAddressText() const;
    QString getPlayersText() const;

private:
    bool ranked;
    bool usePassword;
    QString version;
    QString address;
    QString name;
    int port;
    int players;
    int maxPlayers;
    int ping;
    QTime time;
};
