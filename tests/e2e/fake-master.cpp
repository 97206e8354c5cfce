// A master server for the end-to-end tests, as a process of its own on
// 127.0.0.1: it answers the reachability test, keeps the game servers whose
// signed online message holds (until their signed offline message) and lists
// them. Signatures are checked here independently of the game's code.
//   e2e-fake-master SIGNING_SUFFIX
// Prints "port N" once bound, then one line per event:
//   reachable                  a reachability test answered
//   online ADDRESS:PORT        a server registered (again)
//   offline ADDRESS:PORT       a server gone
//   list N                     a list request answered with N servers
//   refused TAG                a message with a bad signature or form

#include "network/ConnectionMessage.h"
#include "network/FrameCodec.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QStringList>
#include <QUdpSocket>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// SON and SOF: version (two fields), port, ranked letter, time, signature
// over the first five fields joined without separators, then the suffix.
bool presenceHolds(const QStringList &fields, const QString &suffix, int *port)
{
    if (fields.size() != 6)
        return false;
    const QString signedText =
        fields[0] + QLatin1Char(' ') + fields[1] + fields[2] + fields[3] + fields[4] + suffix;
    const QString signature = QString::fromLatin1(
        QCryptographicHash::hash(signedText.toUtf8(), QCryptographicHash::Sha1).toHex());
    bool ok = false;
    *port = fields[2].toInt(&ok);
    return ok && *port > 0 && *port < 65536 && signature == fields[5];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e-fake-master SIGNING_SUFFIX\n");
        return 2;
    }
    const QString suffix = QString::fromLatin1(argv[1]);
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "e2e-fake-master: cannot bind a port\n");
        return 1;
    }
    QStringList servers;
    auto answer = [&](const QString &type, const QString &content, const QHostAddress &to,
                      quint16 port) {
        socket.writeDatagram(FrameCodec::encode(ConnectionMessage(type, content, -1)), to, port);
    };
    QObject::connect(&socket, &QUdpSocket::readyRead, [&] {
        while (socket.hasPendingDatagrams()) {
            QHostAddress from;
            quint16 fromPort = 0;
            QByteArray datagram(int(socket.pendingDatagramSize()), '\0');
            socket.readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
            const auto message = FrameCodec::decodeDatagram(datagram);
            if (!message)
                continue;
            const QString type = message->getType();
            const QStringList fields = message->getData().split(QLatin1Char(' '));
            if (type == QLatin1String("CTS")) {
                answer(QStringLiteral("MTS"), QStringLiteral("T"), from, fromPort);
                say(QStringLiteral("reachable"));
            } else if (type == QLatin1String("CLS")) {
                answer(QStringLiteral("MLS"), servers.join(QLatin1Char(' ')), from, fromPort);
                say(QStringLiteral("list %1").arg(servers.size()));
            } else if (type == QLatin1String("SON") || type == QLatin1String("SOF")) {
                int port = 0;
                if (!presenceHolds(fields, suffix, &port)) {
                    say(QStringLiteral("refused ") + type);
                    continue;
                }
                const QString entry = QHostAddress(from.toIPv4Address()).toString() +
                                      QLatin1Char(':') + QString::number(port);
                servers.removeAll(entry);
                if (type == QLatin1String("SON")) {
                    servers.append(entry);
                    answer(QStringLiteral("MON"), QStringLiteral("T"), from, fromPort);
                    say(QStringLiteral("online ") + entry);
                } else {
                    answer(QStringLiteral("MOF"), QStringLiteral("T"), from, fromPort);
                    say(QStringLiteral("offline ") + entry);
                }
            } else {
                say(QStringLiteral("refused ") + type);
            }
        }
    });
    say(QStringLiteral("port %1").arg(socket.localPort()));
    return QCoreApplication::exec();
}
