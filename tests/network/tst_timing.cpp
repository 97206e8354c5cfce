// The times that the programs run with: the one record that every link and
// server takes its times from, against the protocol's values.

#include "network/Timing.h"

#include <QTest>

class TestTiming : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsAreTheProtocols()
    {
        const Timing timing;
        QCOMPARE(timing.resendInterval, 250);
        QCOMPARE(timing.registrationTimeout, 10000);
        QCOMPARE(timing.forcedDisconnect, 5000);
        QCOMPARE(timing.streamPingInterval, 10000);
        QCOMPARE(timing.datagramPingInterval, 1000);
        QCOMPARE(timing.serverPeerTimeout, 3000);
        QCOMPARE(timing.clientPeerTimeout, 10000);
        QCOMPARE(timing.countdownStep, 1000);
        QCOMPARE(timing.tick, 20);
        QCOMPARE(timing.heartbeat, 60000);
        QCOMPARE(timing.shutdownGrace, 2000);
    }
};

QTEST_GUILESS_MAIN(TestTiming)
#include "tst_timing.moc"
