// The game program's hosted server waits for a silent player as long as
// BRIKWERK_PEER_TIMEOUT says: the end-to-end games run with 30 s, so that a
// starved machine does not end them. A guest (the suite's scripted client)
// that stalls for longer than the built-in 3 s, as a starved machine stalls
// a program, stays in the host's lobby.

#include "E2e.h"
#include "TestClient.h"
#include "Waiting.h"

#include "model/GamePlayer.h"

#include <QTest>
#include <QThread>

using namespace e2e;

class TestPeerWait : public QObject
{
    Q_OBJECT

private slots:
    void stalledGuestStays()
    {
        const int port = support::freePort();
        QVERIFY(port > 0);
        Game host(QStringLiteral("Alice"), {{QStringLiteral("Server/General/Port"), port}});
        // A reachable master server lets the host start at once.
        FakeMaster master;
        QVERIFY(master.isRunning());
        host.setMasterServer(master.udpPort());
        QVERIFY(host.start());
        const QString lobbyHint = QStringLiteral("Press 'r' when you are ready.");
        E2E_PRESS(host.clickUntil(QStringLiteral("Multiplayer"),
                                  showing(QStringLiteral("Join (direct)"))));
        E2E_PRESS(
            host.clickUntil(QStringLiteral("Host"), showing(QStringLiteral("Use password:"))));
        E2E_PRESS(host.clickUntil(QStringLiteral("Host"), showing(lobbyHint)));

        support::TestClient guest;
        QVERIFY(guest.join(port));
        guest.announce(QStringLiteral("Bob"), GamePlayer::Connected);
        QVERIFY(host.waitForText(QStringLiteral("Bob")));
        // The guest's links answer nothing meanwhile: their thread sleeps.
        QThread::msleep(4000);
        // Two of the server's datagram pings answered since.
        support::pause(2000);
        QVERIFY2(guest.errors.isEmpty() && guest.left.isEmpty() && !guest.closed,
                 qPrintable(QStringLiteral("the guest was dropped: errors %1, left %2, closed %3")
                                .arg(guest.errors.size())
                                .arg(guest.left.size())
                                .arg(guest.closed)));
        QVERIFY(guest.isJoined());
        QVERIFY2(host.latest().shows(QStringLiteral("Bob")), qPrintable(host.latest().allText()));
    }
};

QTEST_GUILESS_MAIN(TestPeerWait)
#include "tst_peerwait.moc"
