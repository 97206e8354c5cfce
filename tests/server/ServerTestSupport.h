#pragma once

// Fixtures of the server tests: the suite's game client (TestClient), raw
// peers, a dedicated server process in a scratch working directory, a fake
// master server and a fake statistics service, all on loopback.

#include "ServerRunner.h"
#include "TestClient.h"
#include "model/GameMovement.h"
#include "network/ConnectionSocketAbstract.h"
#include "network/FrameCodec.h"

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

using support::PlayerList;
using support::TestClient;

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
    explicit FakeMaster(const QHostAddress &address = loopback)
    {
        socket.bind(address, 0);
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
