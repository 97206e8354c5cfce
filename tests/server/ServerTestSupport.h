#pragma once

// Fixtures of the server tests: a game client made of the project's own
// client links, a dedicated server process in a scratch working directory,
// a fake master server and a fake statistics service, all on loopback.

#include "model/GameMovement.h"
#include "network/ConnectionSocketAbstract.h"
#include "network/FrameCodec.h"
#include "ServerRunner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QUdpSocket>

#include <functional>
#include <memory>
#include <unistd.h>

namespace server_test {

inline const QHostAddress loopback{QHostAddress::LocalHost};

// Runs the event loop until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    return support::waitUntil(condition, timeoutMs);
}

using soak::freePort;

struct PlayerList
{
    QList<int> ids;
    QStringList names;
    QList<int> colors;
    QList<int> status;
};

// One game client: a TCP and a UDP link as the game program opens them.
class TestClient : public QObject
{
public:
    TestClient()
        : tcp(QString(), 4, false, false, 0, false, -1, false, QString(), 10000,
              LinkRole::GameClient, this),
          udp(QString(), 4, false, false, 0, true, -1, false, QString(), 10000,
              LinkRole::GameClient, this)
    {
        QObject::connect(
            &tcp, &ConnectionInterface::connectionEstablished, this, [this](int id, bool authed) {
                clientId = id;
                host = authed;
                tcpUp = true;
                udp.connectToServer(serverAddress, udpPort > 0 ? udpPort : port, playerCount,
                                    serverId, password, id);
            });
        QObject::connect(&udp, &ConnectionInterface::connectionEstablished, this,
                         [this](int, bool) { udpUp = true; });
        QObject::connect(
            &tcp, &ConnectionInterface::changedCPlayerlist, this,
            [this](QList<int> ids, QStringList names, QList<int> colors, QList<int> status) {
                lists.append({ids, names, colors, status});
            });
        QObject::connect(&udp, &ConnectionInterface::changedCMessage, this,
                         [this](int playerId, QString message) {
                             chats.append({playerId, message});
                         });
        QObject::connect(&tcp, &ConnectionInterface::changedCPlayerKick, this,
                         [this](int id) { kicks.append(id); });
        QObject::connect(&udp, &ConnectionInterface::changedCPlayerKick, this,
                         [this](int id) { udpKicks.append(id); });
        QObject::connect(&tcp, &ConnectionInterface::changedCPlayerDisconnect, this,
                         [this](int id) { left.append(id); });
        QObject::connect(&tcp, &ConnectionInterface::changedCGameStart, this,
                         [this](int, int, int countDown) { countdowns.append(countDown); });
        QObject::connect(&tcp, &ConnectionInterface::changedCGameRestart, this,
                         [this](int id) { restarts.append(id); });
        for (ConnectionInterface *link :
             {static_cast<ConnectionInterface *>(&tcp), static_cast<ConnectionInterface *>(&udp)}) {
            QObject::connect(link, &ConnectionInterface::errorOccured, this,
                             [this](int, ConnectionInterface::ConnectionError error) {
                                 errors.append(int(error));
                             });
        }
    }

    // Opens both links; true when both hellos were answered.
    bool join(int serverPort, int players = 1, const QString &typedPassword = QString(),
              int ownServerId = -1)
    {
        port = serverPort;
        playerCount = players;
        serverId = ownServerId;
        password = QLatin1Char('P') + typedPassword;
        tcp.connectToServer(serverAddress, port, playerCount, serverId, password, -1);
        return waitFor([this] { return (tcpUp && udpUp) || !errors.isEmpty(); }) && tcpUp && udpUp;
    }

    // A CPLR for one local player; the absent second one goes with an empty
    // name, an automatic colour and status 0.
    void announce(const QString &name, int status, int color = -1)
    {
        tcp.sendPlayers(true, {name, QString()}, {color, -1}, {status, 0});
    }
    // Two local players (splitscreen).
    void announce(const QStringList &names, const QList<int> &colors, const QList<int> &status)
    {
        tcp.sendPlayers(true, names, colors, status);
    }

    void chat(int playerNr, const QString &text) { udp.sendChatMessage(true, playerNr, text); }

    void leave()
    {
        tcp.disconnectClient(-1, false);
        udp.disconnectClient(-1, false);
    }

    bool waitForList(const std::function<bool(const PlayerList &)> &accept, int timeoutMs = 5000)
    {
        return waitFor([&] { return !lists.isEmpty() && accept(lists.last()); }, timeoutMs);
    }

    ConnectionSocketTcp tcp;
    ConnectionSocketUdp udp;
    int port = 0;
    QHostAddress serverAddress = loopback;
    int udpPort = 0; // where the UDP link goes (a relay's port); 0: the server's
    int playerCount = 1;
    int serverId = -1;
    QString password;
    int clientId = -1;
    bool host = false;
    bool tcpUp = false;
    bool udpUp = false;
    QList<PlayerList> lists;
    QList<QPair<int, QString>> chats;
    QList<int> kicks;
    QList<int> udpKicks;
    QList<int> left;
    QList<int> countdowns;
    QList<int> restarts;
    QList<int> errors;
};

// A peer that writes raw frames over TCP and UDP (what a hostile program
// would send) and collects what comes back.
class RawPeer
{
public:
    explicit RawPeer(const QHostAddress &from = loopback) : from(from) { udp.bind(from, 0); }

    bool connectTcp(int port, const QHostAddress &to = loopback)
    {
        tcp.bind(from, 0);
        tcp.connectToHost(to, quint16(port));
        serverPort = port;
        serverAddress = to;
        if (!tcp.waitForConnected(3000))
            return false;
        // Frames go out as they are written, not held for an acknowledgement.
        tcp.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return true;
    }

    void send(const QString &tag, const QString &content)
    {
        tcp.write(FrameCodec::encode(ConnectionMessage(tag, content, -1)));
        tcp.flush();
    }

    void sendUdp(const QString &tag, const QString &content, int number = -1)
    {
        udp.writeDatagram(FrameCodec::encode(ConnectionMessage(tag, content, number)),
                          serverAddress, quint16(serverPort));
    }

    // The content of the next TCP message with this tag, "(none)" after timeoutMs.
    QString take(const QString &tag, int timeoutMs = 3000) { return take(tag, timeoutMs, false); }
    QString takeUdp(const QString &tag, int timeoutMs = 3000) { return take(tag, timeoutMs, true); }

    // Says hello on TCP; the answer's content.
    QString hello(const QString &content)
    {
        send(QStringLiteral("CHI"), content);
        return take(QStringLiteral("SHI"));
    }

    // True once the server has closed the TCP connection.
    bool isClosedByServer(int timeoutMs = 3000)
    {
        return waitFor(
            [this] {
                poll();
                return tcp.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
    }

    QTcpSocket tcp;
    QUdpSocket udp;
    QList<ConnectionMessage> tcpMessages;
    QList<ConnectionMessage> udpMessages;

private:
    QString take(const QString &tag, int timeoutMs, bool fromUdp)
    {
        QString found = QStringLiteral("(none)");
        waitFor(
            [&] {
                poll();
                QList<ConnectionMessage> &list = fromUdp ? udpMessages : tcpMessages;
                for (qsizetype i = 0; i < list.size(); ++i) {
                    if (list.at(i).getType() == tag) {
                        found = list.takeAt(i).getData();
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    void poll()
    {
        reader.append(tcp.readAll());
        ConnectionMessage message;
        while (reader.next(message) == FrameCodec::StreamReader::GotMessage)
            tcpMessages.append(message);
        while (udp.hasPendingDatagrams()) {
            QByteArray datagram(int(udp.pendingDatagramSize()), Qt::Uninitialized);
            udp.readDatagram(datagram.data(), datagram.size());
            if (const auto m = FrameCodec::decodeDatagram(datagram))
                udpMessages.append(*m);
        }
    }

    QHostAddress from;
    QHostAddress serverAddress{loopback};
    int serverPort = 0;
    FrameCodec::StreamReader reader;
};

#ifdef BRIKWERK_SERVER_PATH
// The dedicated server program in a scratch working directory.
class DedicatedProcess
{
public:
    DedicatedProcess() { process.setWorkingDirectory(dir.path()); }

    ~DedicatedProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    void writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    void start(const QStringList &arguments = {})
    {
        process.start(QStringLiteral(BRIKWERK_SERVER_PATH), arguments);
        QVERIFY(process.waitForStarted(5000));
    }

    // Console lines so far, without their timestamp.
    QStringList lines()
    {
        buffer += process.readAllStandardOutput();
        QStringList result;
        static const QRegularExpression stamp(
            QStringLiteral(R"(^\[\d\d\.\d\d\.\d{4}, \d\d:\d\d:\d\d\] )"));
        for (const QByteArray &raw : buffer.split('\n')) {
            if (raw.isEmpty())
                continue;
            QString line = QString::fromUtf8(raw);
            const auto match = stamp.match(line);
            result.append(match.hasMatch() ? line.mid(match.capturedLength())
                                           : QLatin1String("UNSTAMPED: ") + line);
        }
        return result;
    }

    bool waitForLine(const QString &text, int timeoutMs = 5000)
    {
        return waitFor([&] { return lines().contains(text); }, timeoutMs);
    }

    // The settings file of a server on the port "%PORT" stands for.
    static QByteArray serverIni(const QByteArray &extra = QByteArray())
    {
        return "[Dedicated]\nGeneral\\Port=%PORT\n" + extra;
    }

    // Writes the files ("%PORT" replaced by a free port) and runs the program
    // until it reports that port; a port taken in the meantime by a parallel
    // test gets another try. Returns the port, 0 when the server did not start.
    int startOnFreePort(const QMap<QString, QByteArray> &files, const QStringList &arguments = {})
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int port = freePort();
            for (auto it = files.cbegin(); it != files.cend(); ++it) {
                QByteArray content = it.value();
                writeFile(it.key(), content.replace("%PORT", QByteArray::number(port)));
            }
            buffer.clear();
            start(arguments);
            const QString started = QStringLiteral(" started at port %1.").arg(port);
            waitFor([&] {
                for (const QString &line : lines()) {
                    if (line.startsWith(QLatin1String("Starting server '")) &&
                        line.endsWith(started))
                        return true;
                }
                return process.state() == QProcess::NotRunning;
            });
            if (process.state() == QProcess::Running)
                return port;
            process.waitForFinished(5000);
        }
        return 0;
    }

    int startOnFreePort(const QByteArray &extraSettings = QByteArray())
    {
        return startOnFreePort({{QStringLiteral("server.ini"), serverIni(extraSettings)}});
    }

    // SIGTERM, then the exit code (-1 when it did not end in time).
    int terminate()
    {
        process.terminate();
        if (!process.waitForFinished(10000))
            return -1;
        lines();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QTemporaryDir dir;
    QProcess process;
    QByteArray buffer;
};

#endif

// A master server that records the frames it gets and answers SON and SOF
// the way a real one does, so that the stored messages stop repeating.
class FakeMaster
{
public:
    FakeMaster()
    {
        socket.bind(loopback, 0);
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] { read(); });
    }

    int port() const { return socket.localPort(); }

    QList<ConnectionMessage> of(const QString &type) const
    {
        QList<ConnectionMessage> result;
        for (const ConnectionMessage &message : received) {
            if (message.getType() == type)
                result.append(message);
        }
        return result;
    }

    QList<ConnectionMessage> received;
    bool answer = true;

private:
    void read()
    {
        while (socket.hasPendingDatagrams()) {
            QByteArray datagram(int(socket.pendingDatagramSize()), Qt::Uninitialized);
            QHostAddress from;
            quint16 fromPort = 0;
            socket.readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
            const auto message = FrameCodec::decodeDatagram(datagram);
            if (!message)
                continue;
            received.append(*message);
            const QString reply = message->getType() == QLatin1String("SON") ? QStringLiteral("MON")
                                  : message->getType() == QLatin1String("SOF")
                                      ? QStringLiteral("MOF")
                                      : QString();
            if (answer && !reply.isEmpty()) {
                socket.writeDatagram(
                    FrameCodec::encode(ConnectionMessage(reply, QStringLiteral("O"), -1)), from,
                    fromPort);
            }
        }
    }

    QUdpSocket socket;
};

// A statistics service: answers each GET with a fixed body, or holds the
// first requests unanswered while holdFirst is above 0.
class FakeStats : public QTcpServer
{
public:
    FakeStats() { listen(loopback, 0); }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1/svc").arg(serverPort()); }

    QByteArray body = "true";
    int holdFirst = 0;
    QList<QByteArray> requests; // request line and headers of each request
    QList<QTcpSocket *> held;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        auto data = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, data] {
            data->append(socket->readAll());
            if (!data->contains("\r\n\r\n"))
                return;
            requests.append(data->left(data->indexOf("\r\n\r\n")));
            data->clear();
            if (holdFirst > 0) {
                --holdFirst;
                held.append(socket);
                return;
            }
            reply(socket, body);
        });
    }

public:
    static void reply(QTcpSocket *socket, const QByteArray &content)
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(content.size()) + "\r\nConnection: close\r\n\r\n" +
                      content);
        socket->disconnectFromHost();
    }
};

// Sends this process's stdout into a file while it lives, to read the
// console lines of a server that runs inside the test.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        saved = ::dup(STDOUT_FILENO);
        file.open();
        ::dup2(file.handle(), STDOUT_FILENO);
    }
    // Gives the captured output (the test's own reports among it) back.
    ~StdoutCapture()
    {
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        QFile reader(file.fileName());
        if (reader.open(QIODevice::ReadOnly)) {
            const QByteArray all = reader.readAll();
            std::fwrite(all.constData(), 1, size_t(all.size()), stdout);
            std::fflush(stdout);
        }
    }

    QStringList lines()
    {
        std::fflush(stdout);
        QFile reader(file.fileName());
        reader.open(QIODevice::ReadOnly);
        QStringList result;
        for (const QByteArray &raw : reader.readAll().split('\n')) {
            if (raw.size() > 23 && raw.startsWith('['))
                result.append(QString::fromUtf8(raw.mid(23)));
        }
        return result;
    }

private:
    QTemporaryFile file;
    int saved = -1;
};

} // namespace server_test
