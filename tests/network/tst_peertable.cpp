// The peer table of a link as data: where records are filed and found,
// connection ids, and which stranger goes first.

#include "network/PeerTable.h"

#include <QTest>

#include <limits>
#include <memory>
#include <vector>

namespace {

// Records as a link makes them, owned here.
class Records
{
public:
    ConnectionInfo *make(PeerTable &table, int state = StateNew)
    {
        owned.push_back(std::make_unique<ConnectionInfo>(table.allocateConnId(), nullptr));
        ConnectionInfo *info = owned.back().get();
        table.addPending(info);
        info->setState(state);
        return info;
    }

private:
    std::vector<std::unique_ptr<ConnectionInfo>> owned;
};

} // namespace

class TestPeerTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordsMoveBetweenTables()
    {
        PeerTable table;
        Records records;
        ConnectionInfo *player = records.make(table);
        ConnectionInfo *master = records.make(table, StateEstablished);
        ConnectionInfo *probe = records.make(table, StateEstablished);
        QCOMPARE(player->getConnId(), 0);
        QCOMPARE(probe->getConnId(), 2);
        QCOMPARE(player->getSerial(), quint64(1));
        QCOMPARE(probe->getSerial(), quint64(3));

        QVERIFY(table.establish(player));
        QCOMPARE(player->getState(), int(StateEstablished));
        QVERIFY(!table.establish(player)); // not pending any more
        QVERIFY(table.makeProbe(probe));
        QVERIFY(!table.makeProbe(player));
        QVERIFY(table.isEstablished(0) && table.isPending(1) && table.isProbe(2));
        QCOMPARE(table.find(0), player);
        QCOMPARE(table.find(2), probe);
        QCOMPARE(table.find(3), nullptr);
        // Master links are the pending peers in state 2.
        QCOMPARE(table.masterLinks(), QList<int>{1});

        bool wasEstablished = false;
        QCOMPARE(table.take(0, &wasEstablished), player);
        QVERIFY(wasEstablished);
        QCOMPARE(table.take(1, &wasEstablished), master);
        QVERIFY(!wasEstablished);
        QCOMPARE(table.take(1), nullptr);
        QCOMPARE(table.size(), 1);
    }

    void clientIdsFindEstablishedPeersOnly()
    {
        PeerTable table;
        Records records;
        ConnectionInfo *pending = records.make(table);
        pending->setClientId(2);
        ConnectionInfo *player = records.make(table);
        player->setClientId(2);
        QCOMPARE(table.connIdOfClient(2), -1);
        QCOMPARE(table.serialOfClient(2), quint64(0));
        table.establish(player);
        QCOMPARE(table.connIdOfClient(2), player->getConnId());
        QCOMPARE(table.serialOfClient(2), player->getSerial());
    }

    // Ids never turn negative, not even past INT_MAX, so no peer can pass for
    // "every peer" or "no host"; an id still in use is passed over; ids start
    // at 0 again when the link does, serials never.
    void connectionIdsStayNonNegative_data()
    {
        QTest::addColumn<int>("next");
        QTest::addColumn<QList<int>>("ids");
        constexpr int top = std::numeric_limits<int>::max();
        QTest::newRow("from zero") << 0 << QList<int>{0, 1, 2};
        QTest::newRow("past the top") << top - 1 << QList<int>{top - 1, top, 0};
        QTest::newRow("a negative count") << -5 << QList<int>{0, 1, 2};
    }

    void connectionIdsStayNonNegative()
    {
        QFETCH(int, next);
        QFETCH(QList<int>, ids);
        PeerTable table;
        Records records;
        table.setNextConnId(next);
        QList<int> got;
        for (int i = 0; i < ids.size(); ++i)
            got.append(records.make(table)->getConnId());
        QCOMPARE(got, ids);
        // 0 is in use now wherever the count stands: it is passed over.
        records.make(table);
        table.setNextConnId(0);
        QVERIFY(records.make(table)->getConnId() > 0);

        const quint64 serial = table.lastSerial();
        table.restart();
        QCOMPARE(table.getNextConnId(), 0);
        QCOMPARE(table.resets(), quint64(1));
        QCOMPARE(table.lastSerial(), serial);
    }

    // Of the strangers (came to us, no client id): the oldest silent one
    // goes first, else the oldest; outgoing records never.
    void strangerToEvict_data()
    {
        QTest::addColumn<QString>("peers"); // per record: s(ilent) or t(alked), o(utgoing)
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("evicted"); // index, -1: none
        QTest::addColumn<int>("count");

        QTest::newRow("oldest silent") << "t s s" << QString() << 1 << 3;
        QTest::newRow("all talked: oldest") << "t t" << QString() << 0 << 2;
        QTest::newRow("outgoing never") << "o o" << QString() << -1 << 0;
        QTest::newRow("of one source, silent before older") << "t s s"
                                                            << "192.0.2.2" << 2 << 2;
        QTest::newRow("none of the source") << "s s"
                                            << "198.51.100.1" << -1 << 0;
    }

    void strangerToEvict()
    {
        QFETCH(QString, peers);
        QFETCH(QString, source);
        QFETCH(int, evicted);
        QFETCH(int, count);
        PeerTable table;
        Records records;
        QList<ConnectionInfo *> made;
        const QStringList kinds = peers.split(QLatin1Char(' '));
        for (int i = 0; i < kinds.size(); ++i) {
            ConnectionInfo *info = records.make(table);
            // Sources alternate between two addresses.
            info->setSource(i % 2 ? QStringLiteral("192.0.2.1") : QStringLiteral("192.0.2.2"));
            if (kinds.at(i) == QLatin1String("t"))
                info->markSpoken();
            info->setOutgoing(kinds.at(i) == QLatin1String("o"));
            made.append(info);
        }
        QCOMPARE(table.strangerCount(source, -1), count);
        QCOMPARE(table.strangerToEvict(source, -1), evicted < 0 ? nullptr : made.at(evicted));
        // The record that is being made room for is never chosen.
        if (evicted >= 0)
            QVERIFY(table.strangerToEvict(source, made.at(evicted)->getConnId()) !=
                    made.at(evicted));
    }
};

QTEST_GUILESS_MAIN(TestPeerTable)
#include "tst_peertable.moc"
