#pragma once

// A TCP peer from a loopback address of its own that keeps its end of the
// connection open whatever the other side does with its own: a plain
// socket, which nothing closes on the peer's FIN (a Qt socket would). For
// tests of what a server does with peers that never close.

#include "network/FrameCodec.h"

#include <QElapsedTimer>
#include <QHostAddress>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class HoldingPeer
{
public:
    // Connects from an IPv4 loopback address to a port on 127.0.0.1.
    HoldingPeer(const QHostAddress &from, int port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(from.toIPv4Address());
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(quint16(port));
        remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) != 0) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
    bool isConnected() const { return fd >= 0; }

    ~HoldingPeer()
    {
        if (fd >= 0)
            ::close(fd);
    }
    HoldingPeer(const HoldingPeer &) = delete;
    HoldingPeer &operator=(const HoldingPeer &) = delete;

    void send(const QString &tag, const QString &content)
    {
        const QByteArray frame = FrameCodec::encode(ConnectionMessage(tag, content, -1));
        if (fd >= 0) [[maybe_unused]]
            const ssize_t written = ::write(fd, frame.constData(), frame.size());
    }

    // The content of the next message with this tag, "(none)" after 3 s.
    QString take(const QString &tag)
    {
        QElapsedTimer clock;
        clock.start();
        while (fd >= 0 && clock.elapsed() < 3000) {
            ConnectionMessage message;
            while (reader.next(message) == FrameCodec::StreamReader::GotMessage) {
                if (message.getType() == tag)
                    return message.getData();
            }
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            reader.append(QByteArray(buffer, int(got)));
        }
        return QStringLiteral("(none)");
    }

private:
    int fd = -1;
    FrameCodec::StreamReader reader;
};
