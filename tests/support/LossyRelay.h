#pragma once

// A UDP relay between one client and a server on loopback with a base
// latency each way that loses, duplicates and delays datagrams, each
// decision drawn from a seeded generator, and counts what goes through it.

#include "network/ConnectionMessage.h"

#include <QHostAddress>
#include <QObject>
#include <QRandomGenerator>
#include <QUdpSocket>

#include <array>
#include <functional>

struct RelayImpairment
{
    int latencyMs = 50;         // every datagram, each way, impaired or not
    double loss = 0.20;         // share of datagrams dropped
    double duplicates = 0.05;   // share of the rest sent twice
    int reorderMs = 50;         // a held-back datagram is late by 1 .. reorderMs ms
    double reorderShare = 0.10; // share of the rest held back (and so overtaken)
};

class LossyRelay : public QObject
{
public:
    enum Direction
    {
        ToServer = 0,
        ToClient = 1
    };

    struct Figures
    {
        int datagrams = 0; // arrived at the relay
        int dropped = 0;
        int duplicated = 0;
        int delayed = 0;
        int numbered = 0;       // numbered frames among the datagrams
        int resent = 0;         // numbered frames whose number was seen before
        int resendRequests = 0; // BRES frames
        int undecodable = 0;
    };

    // Forwards to serverPort on loopback; the client is whoever sends to port().
    LossyRelay(quint16 serverPort, quint32 seed, const RelayImpairment &impairment,
               QObject *parent = nullptr);

    quint16 port() const { return front.localPort(); }
    bool isBound() const;

    // Off: everything passes unharmed (and is still counted).
    void setImpaired(bool value) { impaired = value; }

    const Figures &figures(Direction direction) const { return counts[direction]; }

    // Told of every frame the relay drops (dropped true) or holds back.
    std::function<void(Direction, const ConnectionMessage &, bool dropped)> onImpaired;
    // Drops what it says yes to, impaired or not (and counts it as dropped).
    std::function<bool(Direction, const ConnectionMessage &)> dropIf;

private:
    void pump(QUdpSocket &socket, Direction direction);
    void send(const QByteArray &datagram, Direction direction);
    void forward(const QByteArray &datagram, Direction direction);

    QUdpSocket front; // faces the client
    QUdpSocket back;  // faces the server
    quint16 serverPort;
    QHostAddress clientAddress;
    quint16 clientPort = 0;
    RelayImpairment impairment;
    QRandomGenerator random;
    bool impaired = true;
    std::array<Figures, 2> counts;
    std::array<qint64, 2> highestNumber{{-1, -1}};
};
