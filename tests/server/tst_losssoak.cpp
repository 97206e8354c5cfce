// Three players on the dedicated server program, each through its own relay
// that delays every datagram by 50 ms each way (so resend requests travel a
// real round trip) and loses, duplicates and reorders them, play a game to its end;
// late joiners without loss take snapshots while it runs. Every player's
// picture of the field must agree with the snapshots and, at the end, with
// the others'. After each game's end, the last one included, every player
// is still seated: both links open, back in the lobby in every player's
// list. A second game follows on the same connections. The long version of
// this run is tools/loss-soak.

#include "LossSoak.h"

#include <QTest>

class LossSoakTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void picturesAgreeThroughLoss();
};

void LossSoakTest::picturesAgreeThroughLoss()
{
    soak::SoakConfig config;
    config.serverProgram = QStringLiteral(BRIKWERK_SERVER_PATH);
    config.seed = 20240611;
    config.games = 2;
    config.checkpointMs = 600;
    // Well inside the test's own time limit, so a stuck game is reported
    // with every player's state rather than cut off.
    config.gameTimeoutMs = 40000;
    // Progress lines show on a failure only.
    config.verbose = true;
    const soak::SoakResult result = soak::runLossSoak(config);
    qInfo().noquote() << result.report();

    QVERIFY2(result.failures.isEmpty(), qPrintable(result.failures.join(QLatin1Char('\n'))));
    QCOMPARE(result.games, 2);
    // The run proves something only when loss was survived and checked.
    QVERIFY(result.snapshots > 0);
    QVERIFY(result.statesCompared > result.snapshots);
    QVERIFY(result.toClient.dropped > 0 && result.toServer.dropped > 0);
    QVERIFY(result.toClient.resent > 0);
    QVERIFY(result.toServer.resendRequests > 0);
}

QTEST_GUILESS_MAIN(LossSoakTest)
#include "tst_losssoak.moc"
