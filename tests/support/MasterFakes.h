#pragma once

// Fakes for the master-server exchange and the server probe: a UDP peer on
// loopback that plays a master server or a probed game server (it records
// every frame it gets and may answer), a server information answer signed
// independently of the code under test, the client's master link, and a
// log of what a link sends.

#include "Waiting.h"
#include "model/GameConstants.h"
#include "network/ConnectionSocketAbstract.h"
#include "network/FrameCodec.h"
#include "network/MasterProtocol.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QUdpSocket>
#include <functional>

namespace masterfakes {

inline const QHostAddress loopback(QHostAddress::LocalHost);

inline QString sha1Hex(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

struct Received
{
    ConnectionMessage message;
    QHostAddress address;
    quint16 port;
};

// A UDP peer on loopback that records every frame it gets and may answer.
class FakePeer : public QObject
{
public:
    using Handler = std::function<void(FakePeer *, const Received &)>;

    explicit FakePeer(const QHostAddress &address = loopback)
    {
        if (!socket.bind(address, 0))
            qFatal("cannot bind a loopback port");
        connect(&socket, &QUdpSocket::readyRead, this, [this] {
            while (socket.hasPendingDatagrams()) {
                QHostAddress from;
                quint16 fromPort = 0;
                QByteArray datagram(int(socket.pendingDatagramSize()), '\0');
                socket.readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
                const auto message = FrameCodec::decodeDatagram(datagram);
                if (!message)
                    continue;
                received.append({*message, from, fromPort});
                if (handler)
                    handler(this, received.last());
            }
        });
    }

    quint16 port() const { return socket.localPort(); }
    QString entry() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    void send(const QHostAddress &to, quint16 toPort, const QString &type, const QString &content)
    {
        socket.writeDatagram(FrameCodec::encode(ConnectionMessage(type, content, -1)), to, toPort);
    }
    void reply(const Received &to, const QString &type, const QString &content)
    {
        send(to.address, to.port, type, content);
    }

    int count(const QString &type) const
    {
        int n = 0;
        for (const Received &r : received)
            n += r.message.getType() == type;
        return n;
    }
    QList<Received> ofType(const QString &type) const
    {
        QList<Received> list;
        for (const Received &r : received) {
            if (r.message.getType() == type)
                list.append(r);
        }
        return list;
    }

    QUdpSocket socket;
    QList<Received> received;
    Handler handler;
};

struct ServerInfo
{
    QString version = applicationVersion;
    bool ranked = false;
    int players = 2;
    int maxPlayers = 4;
    bool usePassword = false;
    QString name = QStringLiteral("Fake");
};

inline QString letter(bool value)
{
    return value ? QStringLiteral("T") : QStringLiteral("F");
}

// A SIN content signed the way the format says, computed independently here.
inline QString sinContent(const ServerInfo &info, const QString &suffix)
{
    const QString fields = letter(info.ranked) + QString::number(info.players) +
                           QString::number(info.maxPlayers) + letter(info.usePassword);
    const QString signature = sha1Hex(info.version + fields + info.name + suffix);
    return QStringList{info.version,
                       letter(info.ranked),
                       QString::number(info.players),
                       QString::number(info.maxPlayers),
                       letter(info.usePassword),
                       info.name,
                       signature}
        .join(QLatin1Char(' '));
}

// Stored messages are repeated this often where a test waits for repeats,
// or for their end.
inline constexpr int resend = 40;

inline Timing repeatTiming()
{
    Timing timing = support::fastTiming();
    timing.resendInterval = resend;
    return timing;
}

// The datagrams a link writes on one socket, counted where it writes them,
// and how many went out before it took its first answer. A request repeated
// before the answer arrived is the link's right, however late a loaded
// machine brings that answer; one after it is a fault. (The peer may read a
// datagram later than it was written, so its own count cannot tell.)
class SendLog : public QObject
{
public:
    // `already`: datagrams the socket sent before it could be watched.
    explicit SendLog(QAbstractSocket *socket, int already = 0) : sent(already)
    {
        if (!socket)
            qFatal("no socket to watch");
        clock.start();
        connect(socket, &QIODevice::bytesWritten, this, [this] { ++sent; });
        // After the link's own slot, connected when it made the socket: the
        // link has taken what arrived. (A link that lets the socket go in
        // that slot cuts this off: the caller notes the answer itself.)
        connect(socket, &QIODevice::readyRead, this, &SendLog::noteAnswer);
    }

    void noteAnswer()
    {
        if (beforeAnswer < 0) {
            beforeAnswer = sent;
            answerMs = clock.elapsed();
        }
    }
    bool answered() const { return beforeAnswer >= 0; }
    // Each repeat before the answer came after a resend interval without it:
    // no more of them than the intervals that the wait for the answer held
    // (by half: a coarse timer may fire a little early, and the clock starts
    // after the first request). A loaded machine only makes that wait longer.
    bool repeatsWaited(int interval) const
    {
        return answered() && qint64(beforeAnswer - 1) * interval <= 2 * answerMs;
    }
    QString describe() const
    {
        return QStringLiteral("%1 sent, %2 before the answer, which came after %3 ms")
            .arg(sent)
            .arg(beforeAnswer)
            .arg(answerMs);
    }

    int sent;
    int beforeAnswer = -1;
    qint64 answerMs = -1;

private:
    QElapsedTimer clock;
};

// The links of a game client towards the master server and for probes.
inline ConnectionSocketUdp *makeMasterLink(const Timing &timing = Timing(),
                                           QObject *parent = nullptr)
{
    auto *link = new ConnectionSocketUdp(QString(), 4, false, false, 0, false, -1, false, QString(),
                                         -1, LinkRole::Master, parent);
    link->setTiming(timing);
    return link;
}

} // namespace masterfakes
