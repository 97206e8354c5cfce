// The Server in a thread of its own, as the game client hosts it: whole
// games with a late joiner's snapshots, the server made inside the thread or
// made elsewhere and moved into it. Every timer (countdown, main loop,
// pings, timeouts) must run in the server's thread.

#include "LossSoak.h"
#include "Waiting.h"

#include <QRegularExpression>
#include <QTest>

using Place = soak::SoakConfig::ServerPlace;
Q_DECLARE_METATYPE(Place)

class ServerThreadTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholeGame_data();
    void wholeGame();
};

void ServerThreadTest::wholeGame_data()
{
    QTest::addColumn<Place>("place");
    QTest::newRow("created in the thread") << Place::CreatedInThread;
    QTest::newRow("moved into the thread") << Place::MovedIntoThread;
}

void ServerThreadTest::wholeGame()
{
    QFETCH(Place, place);
    // A timer left in the wrong thread only warns; here it fails.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("thread")));
    soak::SoakConfig config;
    config.serverPlace = place;
    config.seed = 7;
    config.players = 2;
    config.games = 1;
    // A game at five times the pace, straight through the relays.
    config.timing = support::fastTiming();
    config.timing.tick = 4;
    config.checkpointMs = 150;
    // Well inside the test's own time limit: a stuck game is reported with
    // every player's state rather than cut off.
    config.gameTimeoutMs = 25000;
    config.verbose = true;
    config.impairment.latencyMs = 0;
    config.impairment.loss = 0.0;
    config.impairment.duplicates = 0.0;
    config.impairment.reorderShare = 0.0;
    const soak::SoakResult result = soak::runLossSoak(config);
    qInfo().noquote() << result.report();

    QVERIFY2(result.failures.isEmpty(), qPrintable(result.failures.join(QLatin1Char('\n'))));
    QCOMPARE(result.games, 1);
    QVERIFY(result.merges > 0);
    QVERIFY(result.snapshots > 0);
}

QTEST_GUILESS_MAIN(ServerThreadTest)
#include "tst_serverthread.moc"
