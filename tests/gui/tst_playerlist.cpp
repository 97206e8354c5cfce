// The client's copy of the server's player list: records by slot and by
// connection key, the own slots, the kick list's size and connection order,
// the colours and pings as the lists bring them, and lists that a hostile
// server could send (refused whole, nothing written past a table).

#include "gui/PlayerListView.h"

#include <QPointer>
#include <QTest>

#include <limits>

namespace {

using Status = GamePlayer::PlayerStatus;

// A server's player list: four slots written "connId/name/colour/status",
// separated by blanks; an empty name is an empty slot.
struct WireList
{
    QList<int> connIds;
    QStringList names;
    QList<int> colors;
    QList<Status> status;
};

WireList wire(const QString &text)
{
    WireList list;
    for (const QString &slot : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList f = slot.split(QLatin1Char('/'));
        list.connIds << f.value(0).toInt();
        list.names << f.value(1);
        list.colors << f.value(2).toInt();
        list.status << Status(f.value(3).toInt());
    }
    return list;
}

const QString emptySlot = QStringLiteral("-1//-1/0");

bool apply(PlayerListView &view, const QString &text, int ownId)
{
    const WireList list = wire(text);
    return view.update(list.connIds, list.names, list.colors, list.status, ownId);
}

// "key=name" for every record by key, in key order.
QString keys(const PlayerListView &view)
{
    QStringList items;
    for (auto it = view.playersByKey.cbegin(); it != view.playersByKey.cend(); ++it)
        items << QStringLiteral("%1=%2").arg(it.key()).arg(it.value()->name);
    return items.join(QLatin1Char(' '));
}

// "slot=name" for every record by slot.
QString bySlot(const PlayerListView &view)
{
    QStringList items;
    for (auto it = view.playerSlots.cbegin(); it != view.playerSlots.cend(); ++it)
        items << QStringLiteral("%1=%2").arg(it.key()).arg(it.value()->name);
    return items.join(QLatin1Char(' '));
}

QString joined(const QList<int> &values)
{
    QStringList items;
    for (int v : values)
        items << QString::number(v);
    return items.join(QLatin1Char(' '));
}

} // namespace

class TestPlayerList : public QObject
{
    Q_OBJECT

private slots:
    // One list into an empty view: keys, kick list and own slots.
    void firstList_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("ownId");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("kickConnections");
        QTest::addColumn<QString>("ownSlots");
        QTest::newRow("a splitscreen client in slots 1 and 2 counts once")
            << "3/Me/0/2 1/Ann/1/2 1/Bob/2/2 " + emptySlot << 3 << "10=Ann 11=Bob 30=Me"
            << "1"
            << "0 -1";
        QTest::newRow("only local players: no kick row")
            << "2/Ann/0/2 2/Bob/1/3 " + emptySlot + " " + emptySlot << 2 << "20=Ann 21=Bob"
            << ""
            << "0 1";
        QTest::newRow("kick rows by connection id, not by slot")
            << "3/Cid/0/2 0/Me/1/2 1/Ann/2/3 " + emptySlot << 0 << "0=Me 10=Ann 30=Cid"
            << "1 3"
            << "1 -1";
        QTest::newRow("a server listing a connection three times")
            << "1/A/0/2 1/B/1/2 1/C/2/2 0/Me/3/2" << 0 << "0=Me 10=A 11=C"
            << "1"
            << "3 -1";
    }
    void firstList()
    {
        QFETCH(QString, list);
        QFETCH(int, ownId);
        QFETCH(QString, keys);
        QFETCH(QString, kickConnections);
        QFETCH(QString, ownSlots);
        PlayerListView view;
        QVERIFY(apply(view, list, ownId));
        QCOMPARE(::keys(view), keys);
        QCOMPARE(joined(view.kickConnections(ownId, 4)), kickConnections);
        QCOMPARE(view.countOtherPlayers(ownId, 4), int(view.kickConnections(ownId, 4).size()));
        QCOMPARE(view.kickCount, int(view.kickConnections(ownId, 4).size()));
        QCOMPARE(joined({view.ownSlots[0], view.ownSlots[1]}), ownSlots);
        for (const GamePlayer *record : view.playersByKey)
            QCOMPARE(record->ping, 999);
    }

    // Lists one after another: records are updated in place, an emptied slot
    // loses its record in both maps, and a newcomer gets a record of its own.
    void laterLists()
    {
        PlayerListView view;
        QVERIFY(apply(view, "0/Me/0/2 1/Ann/-9/2 1/Bob/2/2 " + emptySlot, 0));
        QPointer<GamePlayer> ann = view.playerSlots.value(1);
        QPointer<GamePlayer> bob = view.playerSlots.value(2);

        // Ann gets ready and a colour of her own; the server now names slot 1
        // with another connection: the record keeps its connection and key.
        QVERIFY(apply(view, "0/Me/0/3 2/Anna/4/3 1/Bob/2/2 " + emptySlot, 0));
        QCOMPARE(view.playerSlots.value(1), ann.data());
        QCOMPARE(ann->name, QString("Anna"));
        QCOMPARE(ann->connId, 1);
        QCOMPARE(ann->color, 4);
        QVERIFY(!ann->autoColor);
        QCOMPARE(ann->status, int(GamePlayer::Ready));
        QCOMPARE(keys(view), QString("0=Me 10=Anna 11=Bob"));

        // Bob's slot empties: his record goes from both maps.
        QVERIFY(apply(view, "0/Me/0/3 1/Anna/4/3 " + emptySlot + " " + emptySlot, 0));
        QVERIFY(bob.isNull());
        QCOMPARE(keys(view), QString("0=Me 10=Anna"));
        QCOMPARE(bySlot(view), QString("0=Me 1=Anna"));

        // A newcomer in that slot is a new record.
        QVERIFY(apply(view, "0/Me/0/3 1/Anna/4/3 3/Dan/-7/1 " + emptySlot, 0));
        QCOMPARE(keys(view), QString("0=Me 10=Anna 30=Dan"));
        QCOMPARE(view.playerSlots.value(2)->color, 3);
        QVERIFY(view.playerSlots.value(2)->autoColor);
        QCOMPARE(view.countOtherPlayers(0, 4), 2);

        // A list that names the own connection no more leaves the own slots.
        QVERIFY(apply(view, emptySlot + " 1/Anna/4/3 3/Dan/3/1 " + emptySlot, 0));
        QCOMPARE(view.ownSlots[0], 0);
        QVERIFY(!view.playerSlots.contains(0));
    }

    void wireColours_data()
    {
        QTest::addColumn<int>("wire");
        QTest::addColumn<int>("color");
        QTest::addColumn<bool>("automatic");
        QTest::newRow("chosen 3") << 3 << 3 << false;
        QTest::newRow("chosen 0") << 0 << 0 << false;
        QTest::newRow("automatic 2 as -8") << -8 << 2 << true;
        QTest::newRow("automatic 0 as -10") << -10 << 0 << true;
        QTest::newRow("automatic 5 as -5") << -5 << 5 << true;
        // No colour of the table: shown as automatic, never an index past the table.
        QTest::newRow("-1") << -1 << -1 << true;
        QTest::newRow("-4") << -4 << -1 << true;
        QTest::newRow("-11") << -11 << -1 << true;
        QTest::newRow("6, the colourless box") << 6 << -1 << true;
        QTest::newRow("huge") << std::numeric_limits<int>::max() << -1 << true;
    }
    void wireColours()
    {
        QFETCH(int, wire);
        QFETCH(int, color);
        QFETCH(bool, automatic);
        PlayerListView view;
        QVERIFY(view.update({0, -1, -1, -1}, {"Me", "", "", ""}, {wire, -1, -1, -1},
                            {GamePlayer::Connected, {}, {}, {}}, 0));
        QCOMPARE(view.playerSlots.value(0)->color, color);
        QCOMPARE(view.playerSlots.value(0)->autoColor, automatic);
    }

    // A malformed list changes nothing: not one slot of it is written.
    void refusedLists_data()
    {
        QTest::addColumn<QList<int>>("connIds");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("colors");
        QTest::addColumn<int>("statusCount");
        const QList<int> ids{0, 1, 2, -1};
        const QStringList names{"Me", "Ann", "Bob", ""};
        const QList<int> colors{0, 1, 2, -1};
        QTest::newRow("three connection ids") << QList<int>{0, 1, 2} << names << colors << 4;
        QTest::newRow("five names")
            << ids << QStringList{"Me", "Ann", "Bob", "", "Eve"} << colors << 4;
        QTest::newRow("three colours") << ids << names << QList<int>{0, 1, 2} << 4;
        QTest::newRow("two statuses") << ids << names << colors << 2;
        QTest::newRow("all columns of five")
            << QList<int>{0, 1, 2, -1, 3} << QStringList{"Me", "Ann", "Bob", "", "Eve"}
            << QList<int>{0, 1, 2, -1, 3} << 5;
        QTest::newRow("empty") << QList<int>{} << QStringList{} << QList<int>{} << 0;
        QTest::newRow("a player of connection 4")
            << QList<int>{0, 1, 4, -1} << names << colors << 4;
        QTest::newRow("a player of connection -2")
            << QList<int>{0, 1, -2, -1} << names << colors << 4;
        QTest::newRow("a key past int")
            << QList<int>{0, 1, std::numeric_limits<int>::max(), -1} << names << colors << 4;
    }
    void refusedLists()
    {
        QFETCH(QList<int>, connIds);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, colors);
        QFETCH(int, statusCount);
        PlayerListView view;
        QVERIFY(apply(view, "0/Me/0/2 1/Ann/1/2 " + emptySlot + " " + emptySlot, 0));
        const QString before = keys(view);
        QList<Status> status(statusCount, GamePlayer::Ready);
        QVERIFY(!view.update(connIds, names, colors, status, 0));
        QCOMPARE(keys(view), before);
        QCOMPARE(bySlot(view), QString("0=Me 1=Ann"));
        QCOMPARE(view.playerSlots.value(1)->status, int(GamePlayer::Connected));
    }

    void pings_data()
    {
        QTest::addColumn<QList<int>>("connIds");
        QTest::addColumn<QList<int>>("pings");
        QTest::addColumn<QString>("expected"); // pings by key order
        QTest::newRow("both players of a connection")
            << QList<int>{1, 0} << QList<int>{40, 12} << "12 40 40";
        QTest::newRow("an unknown connection changes nothing")
            << QList<int>{3} << QList<int>{5} << "999 999 999";
        QTest::newRow("a connection without a client id")
            << QList<int>{-1, 0} << QList<int>{-1, 7} << "7 999 999";
        QTest::newRow("columns of unequal length are refused")
            << QList<int>{0, 1} << QList<int>{5} << "999 999 999";
        QTest::newRow("an id past int is skipped")
            << QList<int>{std::numeric_limits<int>::max(), 0} << QList<int>{1, 8} << "8 999 999";
    }
    void pings()
    {
        QFETCH(QList<int>, connIds);
        QFETCH(QList<int>, pings);
        QFETCH(QString, expected);
        PlayerListView view;
        QVERIFY(apply(view, "0/Me/0/2 1/Ann/1/2 1/Bob/2/2 " + emptySlot, 0));
        view.updatePings(connIds, pings);
        QList<int> shown;
        for (const GamePlayer *record : std::as_const(view.playersByKey))
            shown << record->ping;
        QCOMPARE(joined(shown), expected);
    }

    void removeConnection_data()
    {
        QTest::addColumn<int>("connId");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("kickCount");
        QTest::newRow("a splitscreen client's two players") << 1 << "0=Me 30=Cid" << 1;
        QTest::newRow("one player") << 3 << "0=Me 10=Ann 11=Bob" << 1;
        QTest::newRow("an unknown connection") << 2 << "0=Me 10=Ann 11=Bob 30=Cid" << 2;
        QTest::newRow("an id past int")
            << std::numeric_limits<int>::max() << "0=Me 10=Ann 11=Bob 30=Cid" << 2;
    }
    void removeConnection()
    {
        QFETCH(int, connId);
        QFETCH(QString, keys);
        QFETCH(int, kickCount);
        PlayerListView view;
        QVERIFY(apply(view, "0/Me/0/2 1/Ann/1/2 1/Bob/2/2 3/Cid/3/2", 0));
        QList<QPointer<GamePlayer>> records;
        for (GamePlayer *record : std::as_const(view.playerSlots))
            records << record;
        view.remove(connId);
        QCOMPARE(::keys(view), keys);
        QCOMPARE(view.countOtherPlayers(0, 4), kickCount);
        // Every record left the slot map with its deletion: none is left
        // behind in either map, none is lost without being freed.
        for (const QPointer<GamePlayer> &record : records)
            QCOMPARE(record.isNull(), !view.playerSlots.values().contains(record.data()));
        QCOMPARE(view.playersByKey.size(), view.playerSlots.size());
    }

    // A connection listed three times, then taken away slot by slot and as a
    // whole: every record is freed once, no key names a freed record.
    void thirdPlayerOfAConnection()
    {
        PlayerListView view;
        QVERIFY(apply(view, "1/A/0/2 1/B/1/2 1/C/2/2 0/Me/3/2", 0));
        QPointer<GamePlayer> b = view.playerSlots.value(1);
        QVERIFY(apply(view, "1/A/0/2 " + emptySlot + " 1/C/2/2 0/Me/3/2", 0));
        QVERIFY(b.isNull());
        QCOMPARE(keys(view), QString("0=Me 10=A 11=C"));
        view.remove(1);
        QCOMPARE(keys(view), QString("0=Me"));
        QCOMPARE(bySlot(view), QString("3=Me"));
    }

    void kickEntry_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("top");
        QTest::addColumn<bool>("tabHeld");
        QTest::addColumn<int>("result");
        QTest::newRow("lobby, only local players") << 0 << 0 << int(GuiLobby) << false << -1;
        QTest::newRow("lobby, past the last row") << 3 << 2 << int(GuiLobby) << false << 1;
        QTest::newRow("lobby, on a row") << 1 << 2 << int(GuiLobby) << false << 1;
        QTest::newRow("game with Tab") << 2 << 1 << int(GuiGame) << true << 0;
        QTest::newRow("game without Tab") << 2 << 1 << int(GuiGame) << false << 2;
        QTest::newRow("in-game menu on top") << 2 << 0 << int(GuiGameMenu) << false << 2;
    }
    void kickEntry()
    {
        QFETCH(int, entry);
        QFETCH(int, count);
        QFETCH(int, top);
        QFETCH(bool, tabHeld);
        QFETCH(int, result);
        QCOMPARE(kickEntryAfterCount(entry, count, GuiState(top), tabHeld), result);
    }
};

QTEST_APPLESS_MAIN(TestPlayerList)
#include "tst_playerlist.moc"
