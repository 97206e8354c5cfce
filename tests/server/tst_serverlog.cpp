// The console line: its stamp, the escaping of what players typed, and the
// filter that keeps repeated lines from flooding the console.

#include "server/ServerLog.h"

#include <QTest>

class TestServerLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escaped_data();
    void escaped();
    void line();
    void repeatKinds_data();
    void repeatKinds();
    void repeatsHeldBackAndSummarised();
};

void TestServerLog::escaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain text and format markers stay")
        << QStringLiteral("Ann %1 %s 100% \\e") << QStringLiteral("Ann %1 %s 100% \\e");
    QTest::newRow("escape sequence") << QStringLiteral("\x1b[2J") << QStringLiteral("\\e[2J");
    QTest::newRow("line breaks") << QStringLiteral("a\r\nb") << QStringLiteral("a\\r\\nb");
    QTest::newRow("other C0, DEL and C1")
        << QString(QChar(0)) + QChar(7) + QChar(0x1f) + QChar(0x7f) + QChar(0x9b)
        << QStringLiteral("\\x00\\x07\\x1f\\x7f\\x9b");
    QTest::newRow("non-ASCII kept")
        << QStringLiteral("J\u00fcrgen \u00a0\u4e2d") << QStringLiteral("J\u00fcrgen \u00a0\u4e2d");
}

void TestServerLog::escaped()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ServerLog::escaped(text), expected);
}

void TestServerLog::line()
{
    const QDateTime when(QDate(2024, 3, 7), QTime(9, 5, 4));
    QCOMPARE(ServerLog::line(QStringLiteral("New player 'A\nB' at #0."), when),
             QStringLiteral("[07.03.2024, 09:05:04] New player 'A\\nB' at #0."));
}

void TestServerLog::repeatKinds_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    // Numbers and names come off the network: they never make a kind of their own.
    QTest::newRow("error codes and ids")
        << QStringLiteral("ConnectionError (Client) '5' at #0.")
        << QStringLiteral("ConnectionError (Client) '6' at #3.") << true;
    QTest::newRow("names with quotes and digits")
        << QStringLiteral("New player 'Ann' at #0.") << QStringLiteral("New player 'x'1'y' at #2.")
        << true;
    QTest::newRow("templates") << QStringLiteral("ConnectionError (Client) '5' at #0.")
                               << QStringLiteral("ConnectionError (Master) '5' at #-1.") << false;
    QTest::newRow("plain lines") << QStringLiteral("Game started.") << QStringLiteral("Game ended.")
                                 << false;
}

void TestServerLog::repeatKinds()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(ServerLog::RepeatFilter::kindOf(a) == ServerLog::RepeatFilter::kindOf(b), same);
}

void TestServerLog::repeatsHeldBackAndSummarised()
{
    ServerLog::RepeatFilter filter(10000, 3);
    const auto error = [](int id) {
        return QStringLiteral("ConnectionError (Client) '5' at #%1.").arg(id);
    };
    const auto summary = [](int count, const QString &last) {
        return QStringLiteral("%1 lines like this held back within 10 s, the last: %2")
            .arg(count)
            .arg(last);
    };

    // The first three of a kind pass; other kinds are not held up by them.
    QStringList written;
    for (int i = 0; i < 8; ++i) {
        written += filter.add(error(i), 1000 + i);
        written += filter.add(QStringLiteral("Game started."), 1000 + i);
    }
    QCOMPARE(written.filter(QStringLiteral("ConnectionError")),
             QStringList({error(0), error(1), error(2)}));
    QCOMPARE(written.count(QStringLiteral("Game started.")), 3);
    QCOMPARE(filter.nextDue(), qint64(11000));

    // At the end of the window: one summary per kind with the count and the
    // last line held back.
    QVERIFY(filter.flush(10999).isEmpty());
    const QStringList summaries = filter.flush(11000);
    QCOMPARE(summaries.size(), 2);
    QVERIFY(summaries.contains(summary(5, error(7))));
    QVERIFY(summaries.contains(summary(5, QStringLiteral("Game started."))));
    QCOMPARE(filter.nextDue(), qint64(-1));

    // A new window lets lines through again; a window that held nothing back
    // ends without a summary.
    QCOMPARE(filter.add(error(9), 12000), QStringList({error(9)}));
    QVERIFY(filter.flush(30000).isEmpty());

    // A line that arrives after its window ended brings the summary first;
    // at shut-down whatever is held back is told at once.
    for (int i = 0; i < 5; ++i)
        filter.add(error(i), 40000);
    QCOMPARE(filter.add(error(6), 50000), QStringList({summary(2, error(4)), error(6)}));
    for (int i = 0; i < 4; ++i)
        filter.add(error(i), 50001);
    QCOMPARE(filter.flushAll(), QStringList({summary(2, error(3))}));
}

QTEST_GUILESS_MAIN(TestServerLog)
#include "tst_serverlog.moc"
