/*
 * Relays datagrams between one client and a loopback server through two sockets: the front socket
 * faces the client and the back socket faces the server. pump reads each arriving datagram,
 * records who the client is, counts it in that direction's Figures, and lets dropIf and then the
 * seeded impairment decide its fate. send adds the fixed latency and forward writes the datagram
 * out on the opposite socket.
 */
#include "LossyRelay.h"

#include "network/FrameCodec.h"

#include <QTimer>

#include <algorithm>

namespace {
const QHostAddress loopback(QHostAddress::LocalHost);
}

LossyRelay::LossyRelay(quint16 serverPort, quint32 seed, const RelayImpairment &impairment,
                       QObject *parent)
    : QObject(parent), serverPort(serverPort), impairment(impairment), random(seed)
{
    // Port 0 lets the system pick free ports; a failed bind is only visible through isBound().
    front.bind(loopback, 0);
    back.bind(loopback, 0);
    connect(&front, &QUdpSocket::readyRead, this, [this] { pump(front, ToServer); });
    connect(&back, &QUdpSocket::readyRead, this, [this] { pump(back, ToClient); });
}

bool LossyRelay::isBound() const
{
    return front.state() == QAbstractSocket::BoundState &&
           back.state() == QAbstractSocket::BoundState;
}

void LossyRelay::pump(QUdpSocket &socket, Direction direction)
{
    while (socket.hasPendingDatagrams()) {
        // pendingDatagramSize() can report -1, so the size is clamped to 0 before allocating.
        QByteArray datagram(int(std::max<qint64>(0, socket.pendingDatagramSize())),
                            Qt::Uninitialized);
        QHostAddress from;
        quint16 fromPort = 0;
        const qint64 read = socket.readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
        if (read < 0)
            return;
        datagram.resize(read);
        if (direction == ToServer) {
            // Every datagram at the front socket resets the client address, so replies go to
            // whoever sent last.
            clientAddress = from;
            clientPort = fromPort;
        } else if (fromPort != serverPort) {
            // Datagrams from any other port are skipped before they are counted.
            continue; // only the server speaks to the back socket
        }

        Figures &count = counts[direction];
        ++count.datagrams;
        const std::optional<ConnectionMessage> message = FrameCodec::decodeDatagram(datagram);
        if (message) {
            if (message->getType() == QLatin1String("BRES"))
                ++count.resendRequests;
            // A negative number marks an unnumbered frame. A number not above the highest seen so
            // far counts as a resend: with highest 7, frames 5 and 7 both count as resent.
            if (message->getNumber() >= 0) {
                ++count.numbered;
                if (message->getNumber() <= highestNumber[direction])
                    ++count.resent;
                else
                    highestNumber[direction] = message->getNumber();
            }
        } else {
            ++count.undecodable;
        }

        // dropIf sees only decodable frames, and it is checked even while impairment is off.
        if (dropIf && message && dropIf(direction, *message)) {
            ++count.dropped;
            continue;
        }
        if (!impaired) {
            send(datagram, direction);
            continue;
        }
        // Every datagram draws the same three numbers, whatever the outcome,
        // so one seed gives one sequence of decisions.
        const double lossRoll = random.generateDouble();
        const double duplicateRoll = random.generateDouble();
        const double reorderRoll = random.generateDouble();
        // Lateness is drawn whenever reorderMs is above 0, even when the datagram is not held
        // back, so that the draw sequence stays fixed.
        const int lateness =
            impairment.reorderMs > 0 ? int(random.bounded(quint32(impairment.reorderMs))) + 1 : 0;
        if (lossRoll < impairment.loss) {
            ++count.dropped;
            if (onImpaired && message)
                onImpaired(direction, *message, true);
            continue;
        }
        const int copies = duplicateRoll < impairment.duplicates ? 2 : 1;
        count.duplicated += copies - 1;
        // A held-back datagram waits lateness ms and then latencyMs more in send, so later
        // datagrams overtake it.
        if (lateness > 0 && reorderRoll < impairment.reorderShare) {
            ++count.delayed;
            if (onImpaired && message)
                onImpaired(direction, *message, false);
            QTimer::singleShot(lateness, Qt::PreciseTimer, this,
                               [this, datagram, direction, copies] {
                                   for (int i = 0; i < copies; ++i)
                                       send(datagram, direction);
                               });
            continue;
        }
        for (int i = 0; i < copies; ++i)
            send(datagram, direction);
    }
}

void LossyRelay::send(const QByteArray &datagram, Direction direction)
{
    if (impairment.latencyMs > 0) {
        // Equal delays keep the order.
        QTimer::singleShot(impairment.latencyMs, Qt::PreciseTimer, this,
                           [this, datagram, direction] { forward(datagram, direction); });
        return;
    }
    forward(datagram, direction);
}

void LossyRelay::forward(const QByteArray &datagram, Direction direction)
{
    if (direction == ToServer)
        back.writeDatagram(datagram, loopback, serverPort);
    else if (clientPort != 0)
        front.writeDatagram(datagram, clientAddress, clientPort);
}
