#include "network/SocketAbstract.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace {

// How long a released TCP socket may take to hand its last bytes to the peer.
constexpr int releaseLingerMs = 2000;

// While a socket reports the peer's close (or a failed read) its descriptor
// is closed already, yet it still says Connected and names the old number,
// which another socket of this process may hold by now. Only a socket
// without an error has a descriptor of its own to shut down.
bool holdsDescriptor(const QAbstractSocket *socket)
{
    return socket->state() == QAbstractSocket::ConnectedState &&
           socket->error() == QAbstractSocket::UnknownSocketError;
}

// Datagrams read per notification; the socket notifies again while more are
// pending, so a flood cannot starve the rest of the event loop.
constexpr int datagramsPerNotification = 64;

} // namespace

SocketAbstract::SocketAbstract(int id, QAbstractSocket *socket, QObject *parent)
    : QObject(parent), id(id), socket(socket)
{
    Q_ASSERT(socket);
    if (!socket)
        return;
    socket->setParent(this);
    connect(socket, &QAbstractSocket::connected, this, &SocketAbstract::processConnected);
    connect(socket, &QAbstractSocket::readyRead, this, &SocketAbstract::processReadyRead);
    connect(socket, &QAbstractSocket::errorOccurred, this, &SocketAbstract::processSocketError);
}

SocketAbstract::~SocketAbstract()
{
    if (socket) {
        // Aborting emits state signals; none may reach this half-destroyed object.
        socket->disconnect(this);
        socket->abort();
    }
}

bool SocketAbstract::writeMessage(const QHostAddress &address, int port,
                                  const ConnectionMessage &message)
{
    if (released)
        return false;
    const QByteArray frame = FrameCodec::encode(message);
    const QPointer<SocketAbstract> guard(this);
    const qint64 written = writeData(address, port, frame);
    if (!guard)
        return false; // a receiver of the socket's own error report deleted us
    if (written != frame.size()) {
        emit gotError(id, QAbstractSocket::UnknownSocketError);
        return false;
    }
    return true;
}

bool SocketAbstract::release()
{
    if (released)
        return false;
    released = true;
    // Nothing of this connection reaches anyone again, in particular not a
    // later peer record that reuses the id.
    disconnect(this, nullptr, nullptr, nullptr);
    if (!socket) {
        deleteLater();
        return false;
    }
    QAbstractSocket *s = socket;
    s->disconnect();

    if (!qobject_cast<QTcpSocket *>(s) || !holdsDescriptor(s)) {
        s->close();
        deleteLater();
        return false;
    }
    // Closing a TCP socket that holds unread bytes resets the connection and
    // drops what is still queued for the peer. So: send everything, then
    // shut down the sending side, discard whatever the peer still sends, and
    // finish when it closes too (or after a while, whatever it does).
    connect(s, &QAbstractSocket::readyRead, this, [s] { s->readAll(); });
    connect(s, &QAbstractSocket::disconnected, this, &SocketAbstract::finishRelease);
    connect(s, &QAbstractSocket::errorOccurred, this, &SocketAbstract::finishRelease);
    connect(s, &QAbstractSocket::bytesWritten, this, &SocketAbstract::shutdownWhenWritten);
    QTimer::singleShot(releaseLingerMs, this, &SocketAbstract::finishRelease);
    s->readAll();
    s->flush();
    shutdownWhenWritten();
    return true;
}

void SocketAbstract::closeNow()
{
    released = true;
    disconnect(this, nullptr, nullptr, nullptr);
    if (socket) {
        socket->disconnect();
        socket->abort(); // the descriptor is free from here on
    }
    deleteLater();
}

void SocketAbstract::shutdownWhenWritten()
{
    if (!socket || !holdsDescriptor(socket) || socket->bytesToWrite() > 0)
        return;
    disconnect(socket, &QAbstractSocket::bytesWritten, this, &SocketAbstract::shutdownWhenWritten);
#ifdef Q_OS_UNIX
    if (::shutdown(int(socket->socketDescriptor()), SHUT_WR) == 0)
        return;
#endif
    socket->disconnectFromHost();
}

void SocketAbstract::finishRelease()
{
    // The destructor aborts the socket; never inside one of its own signals.
    deleteLater();
}

void SocketAbstract::processConnected()
{
    if (qobject_cast<QTcpSocket *>(socket.data()))
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    emit gotConnection(id);
}

void SocketAbstract::processReadyRead()
{
    if (!socket || released)
        return;
    if (auto *udp = qobject_cast<QUdpSocket *>(socket.data()))
        readDatagrams(udp);
    else
        readStream();
}

void SocketAbstract::processSocketError(QAbstractSocket::SocketError error)
{
    emit gotError(id, error);
}

qint64 SocketAbstract::writeData(const QHostAddress &, int, const QByteArray &frame)
{
    if (!socket || !socket->isWritable())
        return -1;
    // Without a bound a peer that never reads would grow this queue for ever.
    if (socket->bytesToWrite() + frame.size() > maxQueuedBytes)
        return -1;
    const qint64 written = socket->write(frame);
    // Handed to the system now, not when the event loop next serves the
    // socket (after the game's next frame). Both ends of a game's stream send
    // without delay (LowDelayOption), or the system would hold each small
    // message back until the peer acknowledged the one before.
    if (written > 0)
        socket->flush();
    return written;
}

void SocketAbstract::readStream()
{
    const QByteArray bytes = socket->readAll();
    received += bytes.size();
    reader.append(bytes);
    const QPointer<SocketAbstract> guard(this);
    const QHostAddress noAddress;
    ConnectionMessage message;
    for (;;) {
        switch (reader.next(message)) {
        case FrameCodec::StreamReader::NeedMore:
            return;
        case FrameCodec::StreamReader::Abort:
            // Beyond repair. The link hears of it at once, so the peer's
            // record does not linger until a later write fails.
            socket->abort();
            emit gotError(id, QAbstractSocket::RemoteHostClosedError);
            return;
        case FrameCodec::StreamReader::GotMessage:
            emit gotMessage(id, noAddress, -1, message);
            if (!guard || released || !socket)
                return;
            break;
        }
    }
}

void SocketAbstract::readDatagrams(QUdpSocket *udp)
{
    const QPointer<SocketAbstract> guard(this);
    for (int i = 0; i < datagramsPerNotification && udp->hasPendingDatagrams(); ++i) {
        // A datagram of size 0 is read (and so removed) like any other.
        const qint64 pending = udp->pendingDatagramSize();
        datagram.resize(pending > 0 ? pending : 0);
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 read = udp->readDatagram(datagram.isEmpty() ? nullptr : datagram.data(),
                                              datagram.size(), &sender, &senderPort);
        if (!guard || released)
            return;
        if (read < 0)
            return; // the socket reports its error itself
        received += read;
        datagram.resize(read);
        const std::optional<ConnectionMessage> message = FrameCodec::decodeDatagram(datagram);
        if (!message)
            continue;
        emit gotMessage(id, normalizedAddress(sender), senderPort, *message);
        if (!guard || released || !socket)
            return;
    }
}

SocketDatagram::SocketDatagram(int id, QUdpSocket *socket, QObject *parent)
    : SocketAbstract(id, socket, parent)
{}

void SocketDatagram::processReadyRead()
{
    if (!socket || released)
        return;
    readDatagrams(static_cast<QUdpSocket *>(socket.data()));
}

qint64 SocketDatagram::writeData(const QHostAddress &address, int port, const QByteArray &frame)
{
    if (!socket || port <= 0 || port > 65535)
        return -1;
    return static_cast<QUdpSocket *>(socket.data())->writeDatagram(frame, address, quint16(port));
}

QString sourceKey(const QHostAddress &address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = normalizedAddress(address).toIPv4Address(&isIpv4);
    if (isIpv4)
        return QHostAddress(ipv4).toString();
    const Q_IPV6ADDR ipv6 = address.toIPv6Address();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(ipv6.c), 8).toHex()) +
           QStringLiteral("/64");
}

QHostAddress normalizedAddress(const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address;
    const Q_IPV6ADDR a = address.toIPv6Address();
    for (int i = 0; i < 10; ++i) {
        if (a[i] != 0)
            return address;
    }
    if (a[10] != 0xff || a[11] != 0xff)
        return address;
    return QHostAddress(quint32(a[12]) << 24 | quint32(a[13]) << 16 | quint32(a[14]) << 8 |
                        quint32(a[15]));
}
