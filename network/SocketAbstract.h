#pragma once

#include "network/ConnectionMessage.h"
#include "network/FrameCodec.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>
#include <QPointer>

class QUdpSocket;

// Puts messages on one Qt socket and takes them off again. Owns the socket.
// A TCP socket is read as a byte stream; a connected UDP socket one datagram
// at a time, each datagram on its own. Sockets only move bytes: the frame
// format lives in FrameCodec.
class SocketAbstract : public QObject
{
    Q_OBJECT

public:
    // Bytes that may wait in the send queue of a peer that does not read;
    // a write beyond them fails, which drops the peer.
    static constexpr qint64 maxQueuedBytes = 256 * 1024;

    SocketAbstract(int id, QAbstractSocket *socket, QObject *parent);
    ~SocketAbstract() override;

    int getId() const { return id; }
    QAbstractSocket *getSocket() const { return socket; }
    // Bytes read from the socket so far (complete frames or not).
    qint64 bytesReceived() const { return received; }

    // Writes one frame. Returns false (and emits gotError with
    // UnknownSocketError) when the socket did not take the whole frame or
    // the frame would queue more than maxQueuedBytes; after release() it
    // writes nothing and returns false.
    virtual bool writeMessage(const QHostAddress &address, int port,
                              const ConnectionMessage &message);

    // Ends this socket's part in a connection: it delivers nothing more to
    // anyone, lets already written data (a refusal, say) reach the peer,
    // then closes and deletes itself (TCP: once the peer has closed its end
    // too, or after two seconds). Returns true when it lingers that way,
    // false when it closed at once. Safe inside a handler of its own
    // signals; the caller keeps the pointer only in a QPointer. Should the
    // parent go first, it takes this object along and the socket is aborted.
    bool release();
    // Closes at once, whatever is still queued, and deletes itself: for a
    // peer that is owed nothing, or a lingering socket whose time is up.
    void closeNow();

Q_SIGNALS:
    void gotConnection(int id);
    void gotMessage(int id, QHostAddress address, int port, ConnectionMessage message);
    void gotError(int id, QAbstractSocket::SocketError error);

protected Q_SLOTS:
    virtual void processConnected();
    virtual void processReadyRead();
    virtual void processSocketError(QAbstractSocket::SocketError error);

protected:
    virtual qint64 writeData(const QHostAddress &address, int port, const QByteArray &frame);
    // Reads the pending datagrams (a bounded number per call; the socket
    // notifies again for the rest), each one whole and on its own.
    void readDatagrams(QUdpSocket *udp);

    int id;
    QPointer<QAbstractSocket> socket;
    FrameCodec::StreamReader reader;
    bool released = false;
    qint64 received = 0;

private:
    void readStream();
    void shutdownWhenWritten();
    void finishRelease();

    QByteArray datagram; // reused receive buffer
};

// An unconnected, bound UDP socket shared by many peers: each frame goes out
// as one datagram to a given address and port, and each message read carries
// its sender's address and port.
class SocketDatagram : public SocketAbstract
{
    Q_OBJECT

public:
    SocketDatagram(int id, QUdpSocket *socket, QObject *parent);

protected Q_SLOTS:
    void processReadyRead() override;

protected:
    qint64 writeData(const QHostAddress &address, int port, const QByteArray &frame) override;
};

// One "address:port" key per peer: IPv4-mapped IPv6 addresses become IPv4.
QHostAddress normalizedAddress(const QHostAddress &address);

// One key per sending machine, as far as an address tells: an IPv4 address,
// or the /64 network of an IPv6 address (one host usually holds a whole /64).
QString sourceKey(const QHostAddress &address);
