#include "network/ServerData.h"

#include "model/GameConstants.h"

ServerData::ServerData(const QString &version, const QString &address, const QString &name,
                       int port, bool ranked, bool usePassword, int players, int maxPlayers,
                       int ping, const QString &timeText, QObject *parent)
    : QObject(parent), ranked(ranked), usePassword(usePassword), version(version),
      address(address), name(name), port(port), players(players), maxPlayers(maxPlayers),
      ping(ping), time(QTime::fromString(timeText, Qt::TextDate))
{
}

bool ServerData::hasSameVersion() const
{
    return version == applicationVersion;
}

QString ServerData::getAddressText() const
{
    // The browser joins by this text: an IPv6 address goes in brackets, or
    // the join would read the port as the address's last group.
    const QString host = address.contains(QLatin1Char(':'))
                             ? QLatin1Char('[') + address + QLatin1Char(']')
                             : address;
    return host + QLatin1Char(':') + QString::number(port);
}

QString ServerData::getPlayersText() const
{
    return QString::number(players) + QLatin1Char('/') + QString::number(maxPlayers);
}
