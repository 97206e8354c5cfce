// Hostile traffic against a game server on loopback, bounded in time and in
// count, for the flood test and for trying a server by hand:
//
//   flood PORT [SECONDS=5] [--rate N] [--max-tcp N] [--token-kb N]
//         [--min-vanished N] [--seed N]
//
// N of each per second (default 500), sent every 10 ms: junk datagrams
// (random bytes, and frames that are nearly right) from one port; hellos,
// each from a new source port; server-information probes, from the junk port
// and from new ports. A tick that comes late sends what fell due meanwhile,
// but at most four ticks' worth: a loaded machine gets the backlog over the
// next ticks, not as one burst, and the ticks go on until the whole count is
// sent. Besides, up to --max-tcp TCP connections at a time (default 16), in
// turn: an oversized frame (LEN above 64 KiB), random junk, one long token
// without a space (--token-kb, default 256), and a hello answered by
// vanishing without a goodbye; after the time, until each of the first three
// went out once, 10 s more at most. And such vanishing hellos in three lanes,
// one after the other in each (at most one each 100 ms), so that their number
// depends little on how quickly the other connections end, and a server
// that answers slowly still meets more of them within a few seconds: until the time is up and at least
// --min-vanished (default 0) of all vanishing hellos were accepted, or 10 s
// more have passed. Each connection lives at most a second. Only 127.0.0.1 is
// ever addressed.
//
// At the end one line on stdout gives the counts, as name=value pairs.

#include "network/ConnectionMessage.h"
#include "network/FrameCodec.h"
#include "tools/FloodPace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>

namespace {

const QHostAddress loopback(QHostAddress::LocalHost);
constexpr int tickMs = 10;
constexpr int tcpLifetimeMs = 1000;
constexpr int vanishSpacingMs = 100;
constexpr int vanishLanes = 3;
constexpr int vanishOvertimeMs = 10000;
constexpr int maxOpenHelloSockets = 256;
constexpr int oversizedLength = 70000; // above the 64 KiB a frame may have

QByteArray frame(const QString &type, const QString &content, int number = -1)
{
    return FrameCodec::encode(ConnectionMessage(type, content, number));
}

struct Counts
{
    int junk = 0;
    int hellos = 0;
    int helloAnswers = 0;
    int probes = 0;
    int probeAnswers = 0;
    int tcp = 0;
    int tcpRefused = 0;
    int oversized = 0;
    int tcpJunk = 0;
    int longTokens = 0;
    int vanished = 0;
    int vanishAccepted = 0;
    qint64 bytes = 0;
};

class Flood : public QObject
{
public:
    Flood(quint16 port, int seconds, int rate, int maxTcp, int tokenKb, int minVanished,
          quint32 seed)
        : port(port), seconds(seconds),
          pace(qint64(seconds) * rate, qint64(seconds) * 1000, tickMs), maxTcp(maxTcp),
          tokenBytes(tokenKb * 1024), minVanished(minVanished), random(seed)
    {
        junkSocket.bind(loopback, 0);
        connect(&junkSocket, &QUdpSocket::readyRead, this, [this] { drain(&junkSocket); });
        connect(&ticker, &QTimer::timeout, this, &Flood::tick);
    }

    void start()
    {
        clock.start();
        ticker.start(tickMs);
        for (int lane = 0; lane < vanishLanes; ++lane)
            vanish(lane);
    }

    bool finished() const { return done && openTcp == 0 && vanishing == 0; }
    const Counts &counts() const { return count; }

private:
    void tick()
    {
        const qint64 duration = qint64(seconds) * 1000;
        const qint64 elapsed = clock.elapsed();
        for (qint64 round = pace.take(elapsed); round > 0; --round) {
            sendJunk();
            sendHello();
            sendProbe();
        }
        const bool connecting = connectionsWanted(elapsed);
        if (connecting) {
            for (int i = 0; i < 2 && openTcp < maxTcp; ++i)
                openConnection();
        }
        if (elapsed >= duration && pace.finished() && !connecting) {
            ticker.stop();
            done = true;
            helloSockets.clear();
        }
    }

    // While the time runs, and after it until each kind of connection went
    // out once (a starved tool may get none connected in its time), 10 s
    // more at most.
    bool connectionsWanted(qint64 elapsed) const
    {
        const qint64 duration = qint64(seconds) * 1000;
        const bool eachKind = count.oversized > 0 && count.tcpJunk > 0 && count.longTokens > 0;
        return elapsed < duration || (!eachKind && elapsed < duration + vanishOvertimeMs);
    }

    bool vanishersWanted() const
    {
        const qint64 elapsed = clock.elapsed();
        const qint64 duration = qint64(seconds) * 1000;
        return elapsed < duration ||
               (count.vanishAccepted < minVanished && elapsed < duration + vanishOvertimeMs);
    }

    // In each lane one hello over TCP after the other, each gone without a
    // goodbye once answered (or after its lifetime).
    void vanish(int lane)
    {
        const bool wanted = vanishersWanted();
        if (wanted != laneBusy[lane]) {
            laneBusy[lane] = wanted;
            vanishing += wanted ? 1 : -1;
        }
        if (!wanted)
            return;
        vanishStarted[lane].start();
        connectOnce([this](QTcpSocket *socket) { sayHello(socket); },
                    [this](const QByteArray &answer) { return helloAnswered(answer); },
                    [this, lane] {
                        QTimer::singleShot(
                            std::max<qint64>(0, vanishSpacingMs - vanishStarted[lane].elapsed()),
                            this, [this, lane] { vanish(lane); });
                    });
    }

    void sayHello(QTcpSocket *socket)
    {
        write(socket, frame(QStringLiteral("CHI"), QStringLiteral("-1 1 -1 P")));
        ++count.vanished;
    }

    // A hello answered: the connection goes without a goodbye.
    bool helloAnswered(const QByteArray &answer)
    {
        if (!answer.startsWith("SHI "))
            return false;
        if (!answer.contains(" N -"))
            ++count.vanishAccepted;
        return true;
    }

    // A TCP connection that lives at most tcpLifetimeMs: `greet` writes once
    // connected, `answered` reads what comes and says when it is enough, and
    // `ended` runs once when the connection goes, however it goes.
    void connectOnce(std::function<void(QTcpSocket *)> greet,
                     std::function<bool(const QByteArray &)> answered, std::function<void()> ended)
    {
        auto *socket = new QTcpSocket(this);
        auto closed = std::make_shared<bool>(false);
        auto finish = [socket, closed, ended = std::move(ended)] {
            if (*closed)
                return;
            *closed = true;
            socket->abort();
            socket->deleteLater();
            ended();
        };
        connect(socket, &QTcpSocket::connected, this,
                [socket, greet = std::move(greet)] { greet(socket); });
        connect(socket, &QTcpSocket::readyRead, this,
                [socket, answered = std::move(answered), finish] {
                    if (answered(socket->readAll()))
                        finish();
                });
        connect(socket, &QTcpSocket::errorOccurred, this,
                [this, finish](QAbstractSocket::SocketError error) {
                    if (error == QAbstractSocket::ConnectionRefusedError)
                        ++count.tcpRefused;
                    finish();
                });
        QTimer::singleShot(tcpLifetimeMs, socket, finish);
        socket->connectToHost(loopback, port);
    }

    void send(QUdpSocket &socket, const QByteArray &datagram)
    {
        socket.writeDatagram(datagram, loopback, port);
        count.bytes += datagram.size();
    }

    void sendJunk()
    {
        QByteArray datagram;
        switch (count.junk % 4) {
        case 0:
            datagram = randomBytes(int(random.bounded(1, 1200)));
            break;
        case 1: // a tag and a length that do not fit the rest
            datagram = "SMVE " + QByteArray::number(random.bounded(1, 100000)) + " N " +
                       randomBytes(int(random.bounded(0, 64)));
            break;
        case 2: // a numbered message far ahead of any sequence
            datagram = frame(QStringLiteral("CMSG"), QStringLiteral("0 hi"),
                             int(random.bounded(30, 1000000)));
            break;
        default: // a well-formed frame of a tag a server never takes
            datagram = frame(QStringLiteral("SMRG"), QStringLiteral("1 2 3 4"));
            break;
        }
        send(junkSocket, datagram);
        ++count.junk;
    }

    // A new socket, and so a new source port, for every hello; each stays
    // open a while to take the refusal.
    void sendHello()
    {
        auto socket = std::make_unique<QUdpSocket>();
        if (!socket->bind(loopback, 0))
            return;
        QUdpSocket *s = socket.get();
        connect(s, &QUdpSocket::readyRead, this, [this, s] { drain(s); });
        // A claim of some player's id, or none.
        const int claim = int(random.bounded(-1, 4));
        send(*s, frame(QStringLiteral("CHI"), QStringLiteral("%1 1 -1 P").arg(claim)));
        ++count.hellos;
        helloSockets.push_back(std::move(socket));
        while (int(helloSockets.size()) > maxOpenHelloSockets)
            helloSockets.pop_front();
    }

    void sendProbe()
    {
        const QByteArray probe = frame(QStringLiteral("CIN"), QStringLiteral("I"));
        if (count.probes % 2 == 0) {
            send(junkSocket, probe);
        } else {
            auto socket = std::make_unique<QUdpSocket>();
            if (!socket->bind(loopback, 0))
                return;
            QUdpSocket *s = socket.get();
            connect(s, &QUdpSocket::readyRead, this, [this, s] { drain(s); });
            send(*s, probe);
            helloSockets.push_back(std::move(socket));
        }
        ++count.probes;
    }

    void drain(QUdpSocket *socket)
    {
        while (socket->hasPendingDatagrams()) {
            QByteArray datagram(int(std::max<qint64>(0, socket->pendingDatagramSize())),
                                Qt::Uninitialized);
            const qint64 read = socket->readDatagram(datagram.data(), datagram.size());
            if (read < 0)
                return;
            datagram.resize(read);
            const auto message = FrameCodec::decodeDatagram(datagram);
            if (!message)
                continue;
            if (message->getType() == QLatin1String("SHI"))
                ++count.helloAnswers;
            else if (message->getType() == QLatin1String("SIN"))
                ++count.probeAnswers;
        }
    }

    void openConnection()
    {
        const int kind = count.tcp % 4;
        ++count.tcp;
        ++openTcp;
        const auto greet = [this, kind](QTcpSocket *socket) {
            switch (kind) {
            case 0:
                write(socket,
                      "CHI " + QByteArray::number(oversizedLength) + " N " + QByteArray(1000, 'x'));
                ++count.oversized;
                break;
            case 1:
                write(socket, randomBytes(16 * 1024));
                ++count.tcpJunk;
                break;
            case 2: {
                QByteArray token(tokenBytes, Qt::Uninitialized);
                for (char &c : token)
                    c = char('A' + random.bounded(26));
                write(socket, token);
                ++count.longTokens;
                break;
            }
            default:
                sayHello(socket);
                break;
            }
        };
        connectOnce(greet,
                    [this, kind](const QByteArray &answer) {
                        return kind == 3 && helloAnswered(answer);
                    },
                    [this] { --openTcp; });
    }

    void write(QTcpSocket *socket, const QByteArray &bytes)
    {
        socket->write(bytes);
        count.bytes += bytes.size();
    }

    QByteArray randomBytes(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        return bytes;
    }

    quint16 port;
    int seconds;
    // Rounds of one junk datagram, one hello and one probe.
    FloodPace pace;
    int maxTcp;
    int tokenBytes;
    int minVanished;
    QRandomGenerator random;
    QUdpSocket junkSocket;
    std::deque<std::unique_ptr<QUdpSocket>> helloSockets;
    QTimer ticker;
    QElapsedTimer clock;
    Counts count;
    int openTcp = 0;
    bool done = false;
    int vanishing = 0; // lanes still at work
    bool laneBusy[vanishLanes] = {};
    QElapsedTimer vanishStarted[vanishLanes];
};

int usage(const char *program)
{
    std::fprintf(stderr,
                 "usage: %s PORT [SECONDS=5] [--rate N] [--max-tcp N] [--token-kb N] "
                 "[--min-vanished N] [--seed N]\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QStringList positional;
    int rate = 500;
    int maxTcp = 16;
    int tokenKb = 256;
    int minVanished = 0;
    quint32 seed = 1;
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        bool ok = true;
        if (arg.startsWith(QLatin1String("--")) && i + 1 < args.size()) {
            const int value = args.at(++i).toInt(&ok);
            if (arg == QLatin1String("--rate"))
                rate = value;
            else if (arg == QLatin1String("--max-tcp"))
                maxTcp = value;
            else if (arg == QLatin1String("--token-kb"))
                tokenKb = value;
            else if (arg == QLatin1String("--min-vanished"))
                minVanished = value;
            else if (arg == QLatin1String("--seed"))
                seed = quint32(value);
            else
                ok = false;
        } else if (arg.startsWith(QLatin1String("--"))) {
            ok = false;
        } else {
            positional.append(arg);
        }
        if (!ok)
            return usage(argv[0]);
    }
    bool ok = positional.size() >= 1 && positional.size() <= 2;
    const int port = ok ? positional.at(0).toInt(&ok) : 0;
    const int seconds = ok && positional.size() > 1 ? positional.at(1).toInt(&ok) : 5;
    // Bounded whatever is asked: at most a minute, 5000 per second and kind,
    // 64 connections at a time, tokens of at most 2 MiB.
    if (!ok || port < 1 || port > 65535 || seconds < 1 || seconds > 60 || rate < 100 ||
        rate > 5000 || maxTcp < 0 || maxTcp > 64 || tokenKb < 1 || tokenKb > 2048 ||
        minVanished < 0 || minVanished > 1000)
        return usage(argv[0]);

    Flood flood(quint16(port), seconds, rate, maxTcp, tokenKb, minVanished, seed);
    flood.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (flood.finished())
            app.quit();
    });
    poll.start(20);
    app.exec();

    const Counts &c = flood.counts();
    std::printf("junk=%d hellos=%d helloAnswers=%d probes=%d probeAnswers=%d tcp=%d "
                "tcpRefused=%d oversized=%d tcpJunk=%d longTokens=%d vanished=%d "
                "vanishAccepted=%d bytes=%lld\n",
                c.junk, c.hellos, c.helloAnswers, c.probes, c.probeAnswers, c.tcp, c.tcpRefused,
                c.oversized, c.tcpJunk, c.longTokens, c.vanished, c.vanishAccepted,
                static_cast<long long>(c.bytes));
    return 0;
}
