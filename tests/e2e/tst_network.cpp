// A network game between two programs, each on a screen of its own: one
// hosts with a password on a free port at the first press, the other is told
// that a port another program holds is taken and then joins by address
// through the password prompt (wrong first), both chat, one pauses and
// resumes, both play to the end, and at the end both show the same field
// cell for cell.

#include "E2e.h"
#include "model/GameConstants.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>
#include <tuple>

#include <X11/keysym.h>

using namespace e2e;

namespace {

// A port the test holds itself: TCP and UDP on the any address, not shared,
// as the game's server binds them. It is taken from below the system's
// range of ephemeral ports, which the system never hands out by itself: let
// go, it stays free for a game to take unless a program names that very
// number.
class PortHold
{
public:
    bool take()
    {
        int lowest = 32768;
        QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
        if (range.open(QIODevice::ReadOnly))
            lowest = range.readAll().simplified().split(' ').value(0).toInt();
        const int from = std::max(1024, lowest - 12000);
        if (lowest <= from)
            return false;
        for (int attempt = 0; attempt < 200; ++attempt) {
            const int candidate = from + int(QRandomGenerator::global()->bounded(lowest - from));
            if (tcp.listen(QHostAddress::Any, quint16(candidate))) {
                if (udp.bind(QHostAddress::Any, quint16(candidate),
                             QAbstractSocket::DontShareAddress)) {
                    number = candidate;
                    return true;
                }
                tcp.close();
            }
        }
        return false;
    }
    void release()
    {
        tcp.close();
        udp.close();
    }
    int port() const { return number; }

private:
    QTcpServer tcp;
    QUdpSocket udp;
    int number = 0;
};

} // namespace

class TestNetwork : public QObject
{
    Q_OBJECT

private slots:
    void hostedGameWithPasswordToTheEnd()
    {
        // The host's port is held by the test until the press that hosts:
        // then it is free, and the game must host at that first press. The
        // guest's Host form names a port that the test holds throughout.
        PortHold hostPort;
        PortHold held;
        QVERIFY(hostPort.take() && held.take());
        const int port = hostPort.port();
        Game host(QStringLiteral("Alice"),
                  {{QStringLiteral("Server/General/Port"), port},
                   {QStringLiteral("Server/General/Name"), QStringLiteral("Alices game")}});
        Game guest(QStringLiteral("Bob"), {{QStringLiteral("Cache/General/IP"), QString()},
                                           {QStringLiteral("Server/General/Port"), held.port()}});
        // A reachable master server lets the host start at once (without
        // one the host is told so first).
        FakeMaster master;
        QVERIFY(master.isRunning());
        host.setMasterServer(master.udpPort());
        QVERIFY(host.start());
        QVERIFY(guest.start());

        // The host form: a password typed in, then "Host".
        const QString lobbyHint = QStringLiteral("Press 'r' when you are ready.");
        QVERIFY(host.click(QStringLiteral("Multiplayer")));
        QVERIFY(host.waitForText(QStringLiteral("Join (direct)")));
        QVERIFY(host.click(QStringLiteral("Host")));
        QVERIFY(host.waitForText(QStringLiteral("Use password:")));
        QVERIFY(host.click(QStringLiteral("Use password:")));
        QVERIFY(host.click(QStringLiteral("Password:")));
        QVERIFY(host.type(QStringLiteral("Secret7")));
        QVERIFY(host.waitForText(QStringLiteral("*******")));
        QVERIFY(host.keyUntilRecoloured(XK_Return, QStringLiteral("Host")));
        hostPort.release();
        E2E_PRESS(host.clickUntil(QStringLiteral("Host"), showing(lobbyHint)));
        QVERIFY(master.waitForLine(QStringLiteral("online 127.0.0.1:%1").arg(port)));
        const QString address = QStringLiteral("127.0.0.1:%1").arg(port);

        // The guest's port is held by another program: a network game keeps
        // its port and says so at the first press, and its form stays.
        QVERIFY(guest.click(QStringLiteral("Multiplayer")));
        QVERIFY(guest.waitForText(QStringLiteral("Join (direct)")));
        QVERIFY(guest.click(QStringLiteral("Host")));
        QVERIFY(guest.waitForText(QStringLiteral("Use password:")));
        const QString portTaken =
            QStringLiteral("The server could not be started on port %1").arg(held.port());
        E2E_PRESS(guest.clickUntil(QStringLiteral("Host"), showing(portTaken)));
        QVERIFY(guest.waitFor([&](const Frame &f) {
            return f.find(QStringLiteral("Use password:")) && f.find(QStringLiteral("Host")) &&
                   !f.shows(portTaken);
        }));
        E2E_PRESS(guest.keyUntil(XK_Escape, showing(QStringLiteral("Use password:")),
                                 showing(QStringLiteral("Join (direct)"))));

        // The guest joins by address; the server asks for the password.
        QVERIFY(guest.click(QStringLiteral("Join (direct)")));
        QVERIFY(guest.waitForText(QStringLiteral("IP-Address:")));
        QVERIFY(guest.click(QStringLiteral("IP-Address:")));
        QVERIFY(guest.type(address));
        QVERIFY(guest.waitForText(address));
        QVERIFY(guest.keyUntilRecoloured(XK_Return, QStringLiteral("Connect")));
        const QString prompt = QStringLiteral("You need a password to enter this server.");
        E2E_PRESS(guest.clickUntil(QStringLiteral("Connect"), showing(prompt)));
        auto enterPassword = [&](const QString &password, const QString &outcome) {
            QVERIFY(guest.click(QStringLiteral("Password:")));
            QVERIFY(guest.type(password));
            QVERIFY(guest.waitForText(QString(password.size(), QLatin1Char('*'))));
            QVERIFY(guest.keyUntilRecoloured(XK_Return, QStringLiteral("Connect")));
            E2E_PRESS(guest.clickUntil(QStringLiteral("Connect"), showing(outcome)));
        };
        enterPassword(QStringLiteral("secret7"), QStringLiteral("did not accept your password."));
        if (QTest::currentTestFailed())
            return;
        // Back at the prompt after the message: the right password now.
        QVERIFY(guest.waitForText(prompt));
        enterPassword(QStringLiteral("Secret7"), lobbyHint);
        if (QTest::currentTestFailed())
            return;
        for (Game *game : {&host, &guest}) {
            QVERIFY(game->waitFor([](const Frame &f) {
                return f.find(QStringLiteral("Alice")) && f.find(QStringLiteral("Bob"));
            }));
        }

        // Chat both ways.
        QVERIFY(host.key(XK_t));
        QVERIFY(host.waitForText(QStringLiteral("[Alice]")));
        QVERIFY(host.type(QStringLiteral("Hello Bob!")));
        QVERIFY(host.key(XK_Return));
        QVERIFY(guest.waitForText(QStringLiteral("Hello Bob!")));
        QVERIFY(guest.key(XK_t));
        QVERIFY(guest.waitForText(QStringLiteral("[Bob]")));
        QVERIFY(guest.type(QStringLiteral("Hi Alice, ready?")));
        QVERIFY(guest.key(XK_Return));
        QVERIFY(host.waitForText(QStringLiteral("Hi Alice, ready?")));
        // (Pictured once both pings are measured.)
        QVERIFY(host.saveReadmeShot(QStringLiteral("screenshot-lobby"),
                                    [](const Frame &f) { return !f.find(QStringLiteral("999")); }));

        // The game starts once both are ready.
        E2E_PRESS(host.keyUntil(XK_r, showing(lobbyHint),
                                showing(QStringLiteral("Waiting for other players..."))));
        E2E_PRESS(guest.keyUntil(XK_r, showing(lobbyHint), showing(QStringLiteral("Starting in"))));
        for (Game *game : {&host, &guest}) {
            QVERIFY(game->waitFor([](const Frame &f) { return !f.tracked[0].isNull(); }));
            const int spawnY = game->latest().tracked[0].y();
            QVERIFY(game->waitFor([&](const Frame &f) { return f.tracked[0].y() < spawnY; }));
        }

        // The guest's game menu pauses the game for both: for a second and a
        // half and more of recorded frames (a falling block enters the next
        // row, and is sent, every second), from the first that shows the
        // pause to one that a chat line from the host brings to both screens,
        // neither program's block moves and nothing lands. Leaving the menu
        // resumes: the blocks fall again.
        const qint64 hostBefore = host.latest().number;
        const qint64 guestBefore = guest.latest().number;
        E2E_PRESS(guest.keyUntil(XK_Escape, blockMoved(), showing(QStringLiteral("Continue game"))));
        const QString hostPaused = QStringLiteral("Game paused...");
        const QString guestPaused = QStringLiteral("Pausing");
        QVERIFY(host.waitForText(hostPaused));
        QVERIFY(guest.waitForText(guestPaused));
        QTest::qWait(1500);
        const QString line = QStringLiteral("Still there?");
        QVERIFY(host.key(XK_t));
        QVERIFY(host.waitFor([](const Frame &f) {
            return std::any_of(f.texts.cbegin(), f.texts.cend(), [](const Frame::Text &t) {
                return t.text == QStringLiteral("[Alice] ");
            });
        }));
        QVERIFY(host.type(line));
        QVERIFY(host.key(XK_Return));
        QList<Frame> pausedFrames;
        for (auto [game, before, sign] : {std::tuple(&host, hostBefore, hostPaused),
                                          std::tuple(&guest, guestBefore, guestPaused)}) {
            QVERIFY(game->waitFor([&](const Frame &f) {
                return f.find(QStringLiteral("[Alice] ") + line) && f.shows(sign);
            }));
            Frame paused;
            for (const Frame &f : game->framesAfter(before)) {
                if (!paused.isValid() && f.shows(sign))
                    paused = f;
                if (!paused.isValid())
                    continue;
                QVERIFY2(f.tracked[0] == paused.tracked[0] && f.field == paused.field,
                         qPrintable(QStringLiteral("frame %1 (%2, %3) after %4 (%5, %6)")
                                        .arg(f.number)
                                        .arg(f.tracked[0].x())
                                        .arg(f.tracked[0].y())
                                        .arg(paused.number)
                                        .arg(paused.tracked[0].x())
                                        .arg(paused.tracked[0].y())));
                if (f.find(QStringLiteral("[Alice] ") + line))
                    break;
            }
            pausedFrames.append(paused);
        }
        // The resume: the first frame after "Resuming in" that shows the
        // block or the field otherwise shows the block one row lower in its
        // column, over the field as it was.
        const qint64 beforeResume[2] = {host.latest().number, guest.latest().number};
        E2E_PRESS(guest.clickUntil(QStringLiteral("Continue game"),
                                   showing(QStringLiteral("Resuming in"))));
        for (int i = 0; i < 2; ++i) {
            Game &game = i == 0 ? host : guest;
            const Frame &paused = pausedFrames[i];
            Frame moved;
            qint64 seen = beforeResume[i];
            bool resuming = false;
            QVERIFY(waitUntil([&] {
                for (const Frame &f : game.framesAfter(seen)) {
                    seen = f.number;
                    resuming = resuming || f.shows(QStringLiteral("Resuming in"));
                    if (resuming &&
                        (f.tracked[0] != paused.tracked[0] || f.field != paused.field)) {
                        moved = f;
                        return true;
                    }
                }
                return false;
            }));
            QVERIFY2(moved.tracked[0] == paused.tracked[0] - QPoint(0, unitsPerCell) &&
                         moved.field == paused.field,
                     qPrintable(QStringLiteral("paused at (%1, %2) over %3; frame %4 after the "
                                               "resume: (%5, %6) over %7")
                                    .arg(paused.tracked[0].x())
                                    .arg(paused.tracked[0].y())
                                    .arg(QString::fromLatin1(paused.field))
                                    .arg(moved.number)
                                    .arg(moved.tracked[0].x())
                                    .arg(moved.tracked[0].y())
                                    .arg(QString::fromLatin1(moved.field))));
        }

        // Both drop their blocks until the stack reaches the top.
        bool shot = false;
        QVERIFY(waitUntil(
            [&] {
                host.key(XK_space);
                guest.key(XK_space);
                if (!shot && host.latest().landedCells() >= 24)
                    shot = host.saveReadmeShot(QStringLiteral("screenshot-game"));
                return host.latest().shows(QStringLiteral("GAME OVER")) &&
                       guest.latest().shows(QStringLiteral("GAME OVER"));
            },
            60000));
        QVERIFY(shot);
        // The same landed cells on both screens.
        QVERIFY(waitUntil([&] { return host.latest().field == guest.latest().field; }));
        QVERIFY(host.latest().landedCells() > 20);
    }
};

QTEST_GUILESS_MAIN(TestNetwork)
#include "tst_network.moc"
