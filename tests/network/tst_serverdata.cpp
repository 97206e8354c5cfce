/*
 * Checks how a server-list entry built from raw fields formats its address and player count,
 * decides empty and full, compares its version with applicationVersion and parses its time text.
 * Each case builds ServerData directly from constructor arguments.
 */
#include "model/GameConstants.h"
#include "network/ServerData.h"

#include <QtTest>

class TestServerData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void texts();
    void occupancy_data();
    void occupancy();
    void versionAndTime();
};

void TestServerData::texts()
{
    // Arguments run version, address, name, port, ranked, password, players, max players, ping,
    // time text and parent, so 2 and 4 print as "2/4".
    const ServerData entry(applicationVersion, QStringLiteral("10.0.0.5"), QStringLiteral("Den"),
                           27403, true, false, 2, 4, 35, QString(), nullptr);
    QCOMPARE(entry.getAddressText(), QStringLiteral("10.0.0.5:27403"));
    QCOMPARE(entry.getPlayersText(), QStringLiteral("2/4"));
    QVERIFY(entry.isRanked());
    QVERIFY(!entry.usesPassword());
    QCOMPARE(entry.getPing(), 35);
}

void TestServerData::occupancy_data()
{
    QTest::addColumn<int>("players");
    QTest::addColumn<int>("maxPlayers");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<bool>("full");
    QTest::newRow("full") << 4 << 4 << false << true;
    QTest::newRow("empty") << 0 << 4 << true << false;
    QTest::newRow("between") << 3 << 4 << false << false;
    // With no seats an entry is both empty and full: 0 players of 0.
    QTest::newRow("no seats") << 0 << 0 << true << true;
}

void TestServerData::occupancy()
{
    QFETCH(int, players);
    QFETCH(int, maxPlayers);
    QFETCH(bool, empty);
    QFETCH(bool, full);
    const ServerData entry(applicationVersion, QStringLiteral("127.0.0.1"), QString(), 1, false,
                           true, players, maxPlayers, 0, QString(), nullptr);
    QCOMPARE(entry.isEmpty(), empty);
    QCOMPARE(entry.isFull(), full);
}

void TestServerData::versionAndTime()
{
    QObject parent;
    // The stack QObject deletes this child when the case ends.
    auto *same = new ServerData(QStringLiteral("Beta 0.92"), QString(), QString(), 1, false, false,
                                0, 4, 0, QString(), &parent);
    QVERIFY(same->hasSameVersion());
    QVERIFY(same->getTime().isNull());
    QCOMPARE(same->parent(), &parent);

    const QTime at(13, 45, 7);
    // The time goes out as Qt::TextDate text and must come back as 13:45:07.
    const ServerData other(QStringLiteral("beta 0.92"), QString(), QString(), 1, false, false, 0, 4,
                           0, at.toString(Qt::TextDate), nullptr);
    // Only the case differs, so the version match is case-sensitive.
    QVERIFY(!other.hasSameVersion());
    QCOMPARE(other.getTime(), at);

    const ServerData garbled(applicationVersion, QString(), QString(), 1, false, false, 0, 4, 0,
                             QStringLiteral("half past"), nullptr);
    // Text that is not a time gives a null QTime, not an error.
    QVERIFY(garbled.getTime().isNull());
}

QTEST_APPLESS_MAIN(TestServerData)
#include "tst_serverdata.moc"
