#pragma once

// A UDP peer on loopback that plays a master server or a game server being
// probed: it records the frames it gets and answers them as a test says.

#include "network/ConnectionMessage.h"
#include "network/FrameCodec.h"
#include "network/MasterProtocol.h"

#include <QHostAddress>
#include <QUdpSocket>

#include <functional>

class FakePeer
{
public:
    FakePeer()
    {
        socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] { read(); });
    }

    int port() const { return socket.localPort(); }

    // The answer to a frame; an empty type sends nothing.
    std::function<ConnectionMessage(const ConnectionMessage &)> answer;
    QList<ConnectionMessage> received;

    int count(const QString &type) const
    {
        int n = 0;
        for (const ConnectionMessage &message : received)
            n += message.getType() == type;
        return n;
    }

    // Server information as a game server signs it.
    static ConnectionMessage serverInfo(const QString &version, bool usePassword,
                                        const QString &name = QStringLiteral("Den"))
    {
        const QString letter = usePassword ? QStringLiteral("T") : QStringLiteral("F");
        const QString signature =
            MasterProtocol::signature(version + QStringLiteral("F") + QStringLiteral("1") +
                                          QStringLiteral("4") + letter + name,
                                      MasterProtocol::defaultSigningSuffix());
        return ConnectionMessage(QStringLiteral("SIN"),
                                 QStringList{version, QStringLiteral("F"), QStringLiteral("1"),
                                             QStringLiteral("4"), letter, name, signature}
                                     .join(QLatin1Char(' ')),
                                 -1);
    }

    // Sends a frame to where the last one came from.
    void reply(const ConnectionMessage &message)
    {
        socket.writeDatagram(FrameCodec::encode(message), lastAddress, lastPort);
    }

private:
    void read()
    {
        while (socket.hasPendingDatagrams()) {
            QByteArray datagram(int(socket.pendingDatagramSize()), Qt::Uninitialized);
            socket.readDatagram(datagram.data(), datagram.size(), &lastAddress, &lastPort);
            const auto message = FrameCodec::decodeDatagram(datagram);
            if (!message)
                continue;
            received.append(*message);
            if (answer) {
                const ConnectionMessage reply = answer(*message);
                if (!reply.getType().isEmpty())
                    this->reply(reply);
            }
        }
    }

    QUdpSocket socket;
    QHostAddress lastAddress;
    quint16 lastPort = 0;
};
